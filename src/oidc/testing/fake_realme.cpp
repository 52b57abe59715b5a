// The loopback fake of RealMe's OpenID Connect service.
#include "oidc/testing/fake_realme.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include "auth/token.h"
#include "http/request.h"
#include "http/response.h"
#include "http/server.h"
#include "http/url.h"
#include "runtime/ids.h"

namespace oidcfake {
namespace {

using json = nlohmann::json;

// Serves a sign-in over loopback HTTP. /authorize or issueCode files a PKCE challenge, a nonce and
// claims under a random code; the token request takes that record out, checks the verifier against
// the challenge and signs the claims. One RSA key, made in the constructor, lasts as long as the
// object and is published as k1. handle first logs the request and copies the mode under mu_, and
// the copy decides which answer is spoilt, so a mode change touches later requests only. mu_ also
// guards the claims, codes and log.
std::string fakeRealmeB64(std::string_view s) { return auth::Base64URLRaw(s); }

std::string fakeRealmeBnParam(EVP_PKEY* k, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(k, name, &bn) != 1) throw std::runtime_error("fake realme: key param");
  std::string out(static_cast<size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

void answer(http::Response& res, int status, const json& body) {
  res.status = status;
  res.headers.Set("Content-Type", "application/json");
  res.body = body.dump();
}

std::string fakeRealmeRandomHex(size_t n) {
  std::string b(n, '\0');
  runtime::RandomBytes(b.data(), n);
  return runtime::Hex(b);
}

}  // namespace

FakeRealMe::FakeRealMe(std::string clientID, std::string clientSecret, const runtime::Clock* clock)
    : clientID_(std::move(clientID)), clientSecret_(std::move(clientSecret)), clock_(clock) {
  EVP_PKEY* k = EVP_RSA_gen(2048);
  if (!k) throw std::runtime_error("fake realme: keygen");
  // The pointer is held as void, so the deleter casts it back before freeing, as mint does before
  // signing. k stays usable below because key_ keeps the key alive.
  key_ = std::shared_ptr<void>(k, [](void* p) { EVP_PKEY_free(static_cast<EVP_PKEY*>(p)); });
  n_ = fakeRealmeB64(fakeRealmeBnParam(k, OSSL_PKEY_PARAM_RSA_N));
  e_ = fakeRealmeB64(fakeRealmeBnParam(k, OSSL_PKEY_PARAM_RSA_E));
  claims_ = {{"sub", "realme-sub-1"},
             {"given_name", "Jane"},
             {"middle_name", "Anne"},
             {"family_name", "Doe"},
             {"birthdate", "1990-05-01"},
             {"gender", "F"},
             {"acr", "urn:RealMe:OIDC:LowStrength"},
             {"fit", "fit-1"}};
  http::ServerOptions o;
  o.address = "127.0.0.1";
  o.port = 0;
  o.tls = false;
  o.ioThreads = 1;
  o.workerThreads = 2;
  // The key and claims are set by now, as workers may call handle as soon as the server runs.
  srv_ = std::make_unique<http::Server>(o, [this](http::Request& req, http::Response& res) { handle(req, res); });
  srv_->Listen();
  loop_ = std::thread([this] { srv_->Serve(); });
}

FakeRealMe::~FakeRealMe() {
  // Shutdown makes Serve return; joining first would wait forever.
  srv_->Shutdown(std::chrono::milliseconds(500));
  loop_.join();
}

std::string FakeRealMe::origin() const { return "http://127.0.0.1:" + std::to_string(srv_->Port()); }

void FakeRealMe::setMode(std::string mode) {
  std::lock_guard lock(mu_);
  mode_ = std::move(mode);
}

void FakeRealMe::setClaims(json claims) {
  std::lock_guard lock(mu_);
  claims_ = std::move(claims);
}

// Lets a test skip /authorize and give a code claims of its own, leaving claims_ as it is for
// other sign-ins.
std::string FakeRealMe::issueCode(const std::string& challenge, const std::string& nonce, const json& claims) {
  std::lock_guard lock(mu_);
  const std::string code = fakeRealmeRandomHex(16);
  codes_[code] = {challenge, nonce, claims};
  return code;
}

std::vector<std::string> FakeRealMe::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

// Compares the whole entry, method, space and path, so "GET /jwks" counts key set fetches.
int FakeRealMe::count(const std::string& what) const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const auto& r : requests_) n += r == what;
  return n;
}

// kid is only a label: the same key signs in any case, so a token marked k9 carries a valid
// signature under a name the key set lacks.
std::string FakeRealMe::mint(const json& claims, const std::string& kid) const {
  json header = {{"alg", "RS256"}, {"kid", kid}, {"typ", "JWT"}};
  const std::string input = fakeRealmeB64(header.dump()) + "." + fakeRealmeB64(claims.dump());
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  auto* key = static_cast<EVP_PKEY*>(key_.get());
  size_t len = 0;
  if (EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(md.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1)
    throw std::runtime_error("fake realme: sign");
  std::string sig(len, '\0');
  if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1)
    throw std::runtime_error("fake realme: sign");
  sig.resize(len);
  return input + "." + fakeRealmeB64(sig);
}

void FakeRealMe::handle(http::Request& req, http::Response& res) {
  const std::string& p = req.path;
  std::string mode;
  {
    std::lock_guard lock(mu_);
    // Logged before an answer is chosen, so refused, unknown and /_test requests appear as well.
    requests_.push_back(req.method + " " + p);
    mode = mode_;
  }
  // These are the two endings realMeDiscoveryURL can build, from the issuer or from a token
  // address containing "/oauth2/".
  if (p == "/.well-known/openid-configuration" || p == "/v2.0/.well-known/openid-configuration") {
    if (mode == "discovery500") return answer(res, 500, {{"error", "down"}});
    return answer(res, 200, {{"jwks_uri", origin() + "/jwks"}});
  }
  if (p == "/jwks") {
    if (mode == "jwks500") return answer(res, 500, {{"error", "down"}});
    // The EC key bears the RSA key's kid, so a client that goes by kid alone finds a key it cannot
    // use for RS256.
    if (mode == "jwks_ec_only")
      return answer(res, 200,
                    {{"keys",
                      json::array({{{"kty", "EC"}, {"kid", "k1"}, {"crv", "P-256"}, {"x", "AA"}, {"y", "AA"}}})}});
    // The 256 bytes of the modulus make 342 characters without padding. One "=" makes 343, a
    // length that neither unpadded nor fully padded base64url has.
    const std::string n = mode == "jwks_padded_n" ? n_ + "=" : n_;
    return answer(res, 200,
                  {{"keys", json::array({{{"kty", "RSA"}, {"kid", "k1"}, {"use", "sig"}, {"n", n}, {"e", e_}}})}});
  }
  if (p == "/authorize") {
    std::string code;
    {
      std::lock_guard lock(mu_);
      // The code is made in place because mu_ is already held to read claims_, and issueCode would
      // lock it again.
      code = fakeRealmeRandomHex(16);
      codes_[code] = {req.Query("code_challenge"), req.Query("nonce"), claims_};
    }
    const std::string redirect = req.Query("redirect_uri");
    res.Redirect(redirect + (redirect.find('?') == std::string::npos ? "?" : "&") + "code=" + code +
                     "&state=" + http::QueryEscape(req.Query("state")),
                 302);
    return;
  }
  if (p == "/_test/mode" && req.method == "POST") {
    setMode(req.FormValue("mode"));
    return answer(res, 200, {{"ok", true}});
  }
  if (p == "/_test/code" && req.method == "POST") {
    // An empty field counts as {}, which gives a token with just the six base claims and so no
    // sub.
    json claims = json::parse(req.FormValue("claims").empty() ? "{}" : req.FormValue("claims"), nullptr, false);
    return answer(res, 200, {{"code", issueCode(req.FormValue("challenge"), req.FormValue("nonce"), claims)}});
  }
  if (p == "/_test/requests") return answer(res, 200, requests());
  if (p == "/token" && req.method == "POST") {
    // Refused before the code is looked up, so the code can still be redeemed once the mode
    // changes.
    if (mode == "token400") return answer(res, 400, {{"error", "invalid_grant"}});
    const http::Values form = http::ParseQuery(req.body);
    // The client sends its fields sorted by name, its secret in the body.
    static const char* kOrder[] = {"client_id", "client_secret", "code", "code_verifier", "grant_type", "redirect_uri"};
    std::string expected;
    for (const char* k : kOrder) expected += std::string(expected.empty() ? "" : "&") + k + "=";
    std::string got;
    for (std::string_view part : {std::string_view(req.body)}) got = std::string(part);
    // Each search starts after the previous match, which enforces the order: a body with
    // client_secret ahead of client_id is refused with client_secret as the missing field.
    size_t at = 0;
    for (const char* k : kOrder) {
      const size_t pos = got.find(std::string(k) + "=", at);
      if (pos == std::string::npos) return answer(res, 400, {{"error", "invalid_request"}, {"missing", k}});
      at = pos + 1;
    }
    Code c;
    {
      std::lock_guard lock(mu_);
      auto it = codes_.find(form.Get("code"));
      if (it == codes_.end()) return answer(res, 400, {{"error", "invalid_grant"}});
      c = it->second;
      // Removed before the checks below, so a wrong verifier or secret spends the code too, and a
      // repeat gets invalid_grant.
      codes_.erase(it);
    }
    const std::string verifier = form.Get("code_verifier");
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), d);
    // The S256 check: the 32 hash bytes become 43 characters, compared with the challenge filed
    // with the code.
    if (fakeRealmeB64(std::string_view(reinterpret_cast<const char*>(d), sizeof d)) != c.challenge ||
        form.Get("client_id") != clientID_ || form.Get("client_secret") != clientSecret_ ||
        form.Get("grant_type") != "authorization_code")
      return answer(res, 400, {{"error", "invalid_grant"}, {"error_description", "PKCE or client check failed"}});
    const auto now = (clock_ ? *clock_ : runtime::SystemClock()).Now();
    const long long t = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // With the clock at 1000, nbf is 995 and exp 1600. The five seconds allow for a client clock
    // slightly behind, as verifyRealMeIDToken gives nbf no leeway.
    json claims = {{"iss", origin()}, {"aud", clientID_}, {"exp", t + 600},
                   {"nbf", t - 5},    {"iat", t},         {"nonce", c.nonce}};
    // The filed claims win over the six above, so a test can replace iss, aud or nonce, while a
    // null drops a claim: {"exp": null} leaves no expiry.
    for (auto& [k, v] : c.claims.items()) {
      if (v.is_null()) claims.erase(k);
      else claims[k] = v;
    }
    json out = {{"access_token", "x"},
                {"token_type", "Bearer"},
                {"id_token", mint(claims, mode == "unknown_kid" ? "k9" : "k1")},
                {"id_token_expires_in", 600}};
    // These modes alter the finished answer, so the code is already spent when the client finds
    // the token absent or the lifetime given as a string.
    if (mode == "token_no_id_token") out.erase("id_token");
    if (mode == "token_string_expires") out["id_token_expires_in"] = "600";
    return answer(res, 200, out);
  }
  res.status = 404;
  res.body = "not found";
}

}  // namespace oidcfake
