// The loopback fake of Google's OpenID Connect service.
#include "oidc/testing/fake_google.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <chrono>

#include "auth/token.h"
#include "http/request.h"
#include "http/response.h"
#include "http/server.h"
#include "http/url.h"
#include "runtime/ids.h"

namespace oidcfake {

// Runs an HTTP server on a loopback port and plays the provider's side of a sign-in.
// authorizeQuery files a code with its nonce and a copy of the current identity, the token request
// redeems it, and claims followed by mint turn the record into a signed token. The key set answer
// publishes the public halves of the pair whose first key mint signs with. Tests may change the
// identity, keys and denial while server workers read them, so mu_ guards these and the codes; the
// fetch counters are atomic instead. mu_ is not recursive, so code holding it must not call mint,
// setIdentity or authorizeQuery.
struct FakeGoogle::Key {
  std::string kid, n, e, pem;
  std::shared_ptr<EVP_PKEY> pkey;
};

namespace {

std::string b64(std::string_view s) { return auth::Base64URLRaw(s); }

// Returns the number as big-endian bytes without leading zeros, the form that n and e of a JWK
// take before base64url. The exponent 65537 comes out as the bytes 1, 0, 1 and encodes as AQAB.
// OpenSSL allocates bn because it is passed in null, so it has to be freed here.
std::string bnParam(EVP_PKEY* k, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(k, name, &bn) != 1) throw std::runtime_error("fake google: key param");
  std::string out(static_cast<size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

std::shared_ptr<EVP_PKEY> newRSA() {
  EVP_PKEY* k = EVP_RSA_gen(2048);
  if (!k) throw std::runtime_error("fake google: keygen");
  return std::shared_ptr<EVP_PKEY>(k, EVP_PKEY_free);
}

std::string randomHex(size_t n) {
  std::string b(n, '\0');
  runtime::RandomBytes(b.data(), n);
  static const char* hex = "0123456789abcdef";
  std::string out;
  // The byte is unsigned so that values from 128 up shift to an index of 8 to 15, not to a
  // negative one; 0xAF gives "af".
  for (unsigned char c : b) out += hex[c >> 4], out += hex[c & 15];
  return out;
}

void jsonAnswer(http::Response& res, int status, const json& body) {
  res.status = status;
  res.headers.Set("Content-Type", "application/json; charset=utf-8");
  res.body = body.dump();
}

}  // namespace

FakeGoogle::FakeGoogle(std::string clientID, std::string clientSecret, const runtime::Clock* clock)
    : clientID_(std::move(clientID)), clientSecret_(std::move(clientSecret)), clock_(clock) {
  // Keys must exist before the server takes requests, since mint and publicKeyPEM read keys_[0]
  // without checking for an empty list.
  rotateKeys();
  http::ServerOptions o;
  o.address = "127.0.0.1";
  o.port = 0;
  o.tls = false;
  o.ioThreads = 1;
  o.workerThreads = 4;
  srv_ = std::make_unique<http::Server>(o, [this](http::Request& req, http::Response& res) { handle(req, res); });
  // Listening starts here and not on the thread, so the port is known when the constructor returns
  // and origin can be called at once.
  srv_->Listen();
  loop_ = std::thread([this] { srv_->Serve(); });
}

FakeGoogle::~FakeGoogle() {
  // The thread stays in Serve until the server is shut down, so the join has to come second.
  // Leaving it out would end the process, as destroying a joinable std::thread does.
  srv_->Shutdown(std::chrono::milliseconds(500));
  loop_.join();
}

std::string FakeGoogle::origin() const { return "http://127.0.0.1:" + std::to_string(srv_->Port()); }

void FakeGoogle::setIdentity(Identity id) {
  std::lock_guard lock(mu_);
  identity_ = std::move(id);
}

void FakeGoogle::denyNext() {
  std::lock_guard lock(mu_);
  deny_ = true;
}

// Builds the new pair in a local list and puts it in place last, so a failed generation throws
// with the old keys still served. mu_ is held throughout, so requests for the key set or a token
// wait meanwhile. Nothing of the old pair is kept: tokens signed earlier match no published key
// afterwards.
void FakeGoogle::rotateKeys() {
  std::vector<std::shared_ptr<Key>> ks;
  std::lock_guard lock(mu_);
  ++keyGeneration_;
  for (int i = 0; i < 2; ++i) {
    auto k = std::make_shared<Key>();
    k->pkey = newRSA();
    // The generation is raised before use, so the constructor's pair starts with kid-1-0 and
    // kid-1-1, each followed by eight random hex digits.
    k->kid = "kid-" + std::to_string(keyGeneration_) + "-" + std::to_string(i) + "-" + randomHex(4);
    k->n = b64(bnParam(k->pkey.get(), OSSL_PKEY_PARAM_RSA_N));
    k->e = b64(bnParam(k->pkey.get(), OSSL_PKEY_PARAM_RSA_E));
    std::unique_ptr<BIO, void (*)(BIO*)> bio(BIO_new(BIO_s_mem()), BIO_free_all);
    PEM_write_bio_PUBKEY(bio.get(), k->pkey.get());
    char* data = nullptr;
    long len = BIO_get_mem_data(bio.get(), &data);
    // data points into the BIO's own buffer, which has no terminating zero and is freed with the
    // BIO, so the text is copied by length.
    k->pem.assign(data, static_cast<size_t>(len));
    ks.push_back(std::move(k));
  }
  keys_ = std::move(ks);
}

std::string FakeGoogle::authorize(const std::string& url) {
  size_t q = url.find('?');
  return authorizeQuery(http::ParseQuery(q == std::string::npos ? "" : url.substr(q + 1)));
}

std::string FakeGoogle::authorizeQuery(const http::Values& q) {
  const std::string redirect = q.Get("redirect_uri"), state = q.Get("state");
  std::string code;
  bool deny = false;
  {
    std::lock_guard lock(mu_);
    deny = deny_;
    // Cleared on each call, so one denyNext refuses a single authorisation; a refused one files no
    // code.
    deny_ = false;
    if (!deny) {
      code = "4/0A" + randomHex(16);
      // The identity is copied into the record, so a setIdentity between the redirect and the
      // token request does not change who signs in.
      codes_[code] = Code{q.Get("client_id"), redirect, q.Get("nonce"), identity_, false};
    }
  }
  // A redirect address with a query of its own is extended: "/cb?x=1" goes on with "&state=",
  // "/cb" with "?state=".
  const std::string sep = redirect.find('?') == std::string::npos ? "?" : "&";
  if (deny) return redirect + sep + "error=access_denied&state=" + http::QueryEscape(state);
  return redirect + sep + "state=" + http::QueryEscape(state) + "&code=" + http::QueryEscape(code) +
         "&scope=email+profile+openid&authuser=0&prompt=none";
}

std::string FakeGoogle::publicKeyPEM() const {
  std::lock_guard lock(mu_);
  return keys_[0]->pem;
}

json FakeGoogle::claims(const Identity& id, const std::string& nonce, const json& overrides) const {
  const auto now = (clock_ ? *clock_ : runtime::SystemClock()).Now();
  // JWT times are whole seconds since the epoch; with the clock at 1000 the token has iat 1000 and
  // exp 4600.
  const long long t = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  json c = {{"iss", origin()},
            {"azp", clientID_},
            {"aud", clientID_},
            {"sub", id.sub},
            {"email", id.email},
            {"email_verified", id.emailVerified},
            {"at_hash", "HK6E_P6Dh8Y93mRNtsDB1Q"},
            {"name", id.name},
            {"iat", t},
            {"exp", t + 3600}};
  if (!nonce.empty()) c["nonce"] = nonce;
  if (id.name.empty()) c.erase("name");
  // Overrides run last, so they win over the nonce and name as well. {"aud": "other", "exp": null}
  // swaps the audience and leaves the token without an expiry.
  for (auto& [k, v] : overrides.items()) {
    if (v.is_null()) c.erase(k);
    else c[k] = v;
  }
  return c;
}

// The first key signs whatever kid says, so a chosen kid changes only the header. An alg other
// than none or HS256 is likewise written to the header as given, over an RSA signature with
// SHA-256.
std::string FakeGoogle::mint(const json& claims, const std::string& alg, const std::string& kid) const {
  std::shared_ptr<Key> key;
  {
    std::lock_guard lock(mu_);
    // Sharing ownership lets the signing run without the lock and keeps the key alive if
    // rotateKeys replaces it meanwhile.
    key = keys_[0];
  }
  json header = {{"alg", alg}, {"kid", kid.empty() ? key->kid : kid}, {"typ", "JWT"}};
  const std::string input = b64(header.dump()) + "." + b64(claims.dump());
  if (alg == "none") return input + ".";
  // The HMAC key is the exact text publicKeyPEM returns, which makes a token that only a verifier
  // taking the RSA public key for a shared secret would accept.
  if (alg == "HS256") return input + "." + b64(auth::HmacSHA256(key->pem, input));
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t len = 0;
  // With a null output EVP_DigestSign only reports the size needed, 256 bytes for these 2048-bit
  // keys. The second call signs and sets len to the bytes written, hence the resize after it.
  if (EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key->pkey.get()) != 1 ||
      EVP_DigestSign(md.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1)
    throw std::runtime_error("fake google: sign");
  std::string sig(len, '\0');
  if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1)
    throw std::runtime_error("fake google: sign");
  sig.resize(len);
  return input + "." + b64(sig);
}

void FakeGoogle::handle(http::Request& req, http::Response& res) {
  const std::string& p = req.path;
  if (p == "/.well-known/openid-configuration") {
    ++discovery_;
    res.headers.Set("Cache-Control", "public, max-age=3600");
    jsonAnswer(res, 200,
               {{"issuer", origin()},
                {"authorization_endpoint", origin() + "/o/oauth2/v2/auth"},
                {"token_endpoint", origin() + "/token"},
                {"userinfo_endpoint", origin() + "/v1/userinfo"},
                {"jwks_uri", origin() + "/oauth2/v3/certs"},
                {"response_types_supported", {"code", "token", "id_token", "code id_token"}},
                {"subject_types_supported", {"public"}},
                {"id_token_signing_alg_values_supported", {"RS256"}},
                {"scopes_supported", {"openid", "email", "profile"}},
                {"token_endpoint_auth_methods_supported", {"client_secret_post", "client_secret_basic"}},
                {"claims_supported", {"aud", "email", "email_verified", "exp", "iat", "iss", "name", "sub"}},
                {"code_challenge_methods_supported", {"plain", "S256"}},
                {"grant_types_supported", {"authorization_code", "refresh_token"}}});
    return;
  }
  if (p == "/oauth2/v3/certs") {
    ++jwks_;
    json keys = json::array();
    {
      std::lock_guard lock(mu_);
      for (const auto& k : keys_)
        keys.push_back({{"kty", "RSA"}, {"use", "sig"}, {"alg", "RS256"}, {"kid", k->kid}, {"n", k->n}, {"e", k->e}});
    }
    res.headers.Set("Cache-Control", "public, max-age=21600, must-revalidate, no-transform");
    jsonAnswer(res, 200, {{"keys", keys}});
    return;
  }
  if (p == "/o/oauth2/v2/auth") {
    res.Redirect(authorizeQuery(req.QueryValues()), 302);
    return;
  }
  if (p == "/token" && req.method == "POST") {
    ++token_;
    // The client is checked before the code is looked up, so a wrong secret leaves the code
    // unspent.
    if (req.FormValue("client_id") != clientID_ || req.FormValue("client_secret") != clientSecret_) {
      jsonAnswer(res, 401, {{"error", "invalid_client"}, {"error_description", "Unauthorized"}});
      return;
    }
    // Filled under the lock and used after it, because mint takes mu_ itself and would deadlock if
    // it were still held.
    Code c;
    {
      std::lock_guard lock(mu_);
      auto it = codes_.find(req.FormValue("code"));
      // The comparison with end must stay ahead of the tests that dereference it. A refusal here
      // does not mark the code, so a request with a wrong redirect_uri can be repeated with the
      // right one.
      if (req.FormValue("grant_type") != "authorization_code" || it == codes_.end() || it->second.used ||
          it->second.clientID != clientID_ || it->second.redirectURI != req.FormValue("redirect_uri")) {
        jsonAnswer(res, 400, {{"error", "invalid_grant"}, {"error_description", "Bad Request"}});
        return;
      }
      // Marked under the same lock as the lookup, so of two simultaneous requests for a code just
      // one gets a token.
      it->second.used = true;
      c = it->second;
    }
    jsonAnswer(res, 200,
               {{"access_token", "ya29.a0" + randomHex(20)},
                {"expires_in", 3599},
                {"id_token", mint(claims(c.id, c.nonce))},
                {"scope",
                 "openid https://www.googleapis.com/auth/userinfo.email "
                 "https://www.googleapis.com/auth/userinfo.profile"},
                {"token_type", "Bearer"}});
    return;
  }
  if (p == "/gsi/client") {
    res.headers.Set("Content-Type", "text/javascript; charset=utf-8");
    res.body = gsiScript();
    return;
  }
  if (p == "/gsi/prompt") {
    // The stand-in's prompt: a token for the client and nonce initialize was given.
    ++prompts_;
    Identity id;
    {
      std::lock_guard lock(mu_);
      id = identity_;
    }
    // The script runs in a page of another origin, and without this header the browser would
    // withhold the answer from it.
    res.headers.Set("Access-Control-Allow-Origin", "*");
    json c = claims(id, req.Query("nonce"));
    // claims has filled in the fake's own client id; the one the page gave to initialize replaces
    // it in both places.
    c["aud"] = req.Query("client_id");
    c["azp"] = req.Query("client_id");
    jsonAnswer(res, 200, {{"credential", mint(c)}, {"name", id.name}, {"email", id.email}});
    return;
  }
  if (p == "/_test/identity" && req.method == "POST") {
    json j = json::parse(req.body, nullptr, false);
    // Starts from the default identity and not the current one, so fields left out go back to
    // their defaults, and a body that is no JSON object resets them all.
    Identity id;
    if (j.is_object()) {
      id.sub = j.value("sub", id.sub);
      id.email = j.value("email", id.email);
      id.name = j.value("name", id.name);
      // Kept as JSON without conversion, so the string "true" reaches the token as a string.
      if (j.contains("email_verified")) id.emailVerified = j["email_verified"];
    }
    setIdentity(id);
    jsonAnswer(res, 200, {{"ok", true}});
    return;
  }
  if (p == "/_test/counts") {
    jsonAnswer(res, 200,
               {{"jwks", jwks_.load()},
                {"discovery", discovery_.load()},
                {"token", token_.load()},
                {"prompts", prompts_.load()}});
    return;
  }
  // A known path with the wrong method ends here too, such as GET on /token.
  jsonAnswer(res, 404, {{"error", "not_found"}});
}

// prompt does nothing until initialize has stored a config. It then fetches a token at once but
// passes it to the callback only on a click, so the prompt count rises even when the button is
// left alone.
std::string FakeGoogle::gsiScript() const {
  return "(function () {\n"
         "  var base = '" +
         origin() +
         "';\n"
         "  var cfg = null;\n"
         "  window.google = window.google || {};\n"
         "  window.google.accounts = window.google.accounts || {};\n"
         "  window.google.accounts.id = {\n"
         "    initialize: function (c) { cfg = c; },\n"
         "    prompt: function () {\n"
         "      if (!cfg) return;\n"
         "      fetch(base + '/gsi/prompt?client_id=' + encodeURIComponent(cfg.client_id) + '&nonce=' +\n"
         "            encodeURIComponent(cfg.nonce || ''))\n"
         "        .then(function (r) { return r.json(); })\n"
         "        .then(function (a) {\n"
         "          var box = document.createElement('div');\n"
         "          box.id = 'credential_picker_container';\n"
         "          box.setAttribute('role', 'dialog');\n"
         "          box.setAttribute('aria-label', 'Sign in with Google');\n"
         "          var b = document.createElement('button');\n"
         "          b.type = 'button';\n"
         "          b.id = 'gsi-continue';\n"
         "          b.textContent = 'Continue as ' + a.name;\n"
         "          b.addEventListener('click', function () {\n"
         "            box.remove();\n"
         "            cfg.callback({ credential: a.credential, select_by: 'user' });\n"
         "          });\n"
         "          box.appendChild(b);\n"
         "          document.body.appendChild(box);\n"
         "        });\n"
         "    },\n"
         "    cancel: function () {},\n"
         "    disableAutoSelect: function () {}\n"
         "  };\n"
         "})();\n";
}

}  // namespace oidcfake
