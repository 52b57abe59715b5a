// Loopback fakes of Akahu and of an open-banking bank.
#include "bankfeed/testing/fakes.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <chrono>

#include "auth/token.h"
#include "http/request.h"
#include "http/response.h"
#include "http/server.h"
#include "http/url.h"

namespace bankfake {

// Serves HTTP on a loopback port and plays two remote services for tests: Akahu and an
// open-banking bank. Loopback records a request in seen_ and then calls the handle of the derived
// class, which answers from fields the test sets. FakeBank answers many malformed requests anyway
// and notes what was wrong in problems_, so a test can read that list at the end. Its flow has
// state: the authorize step stores the challenge and redirect address that the later code exchange
// is compared with. mu_ guards the records, as several worker threads run handle.
Loopback::Loopback() = default;

void Loopback::start() {
  http::ServerOptions o;
  o.address = "127.0.0.1";
  // Port 0 lets the system pick a free port, which origin() reads back, so several fakes can run
  // side by side.
  o.port = 0;
  o.tls = false;
  o.ioThreads = 1;
  o.workerThreads = 4;
  srv_ = std::make_unique<http::Server>(o, [this](http::Request& req, http::Response& res) {
    Seen s{req.method, req.target, req.body, {}};
    for (const char* h :
         {"authorization", "x-akahu-id", "accept", "x-fapi-financial-id", "ocp-apim-subscription-key", "content-type"})
      if (std::string v = req.Header(h); !v.empty()) s.headers[h] = v;
    {
      // This lock ends with its block, because handle takes mu_ itself.
      std::lock_guard<std::mutex> lock(mu_);
      seen_.push_back(std::move(s));
    }
    res.headers.Set("Content-Type", "application/json");
    handle(req, res);
  });
  srv_->Listen();
  loop_ = std::thread([this] { srv_->Serve(); });
}

void Loopback::stop() {
  // Derived destructors and the base one both call stop; the reset srv_ makes the second call
  // return at once.
  if (!srv_) return;
  // Shutdown has to precede join, since loop_ ends only once Serve returns.
  srv_->Shutdown(std::chrono::milliseconds(500));
  loop_.join();
  srv_.reset();
}

Loopback::~Loopback() { stop(); }

std::string Loopback::origin() const { return "http://127.0.0.1:" + std::to_string(srv_->Port()); }

std::vector<Seen> Loopback::requests() {
  std::lock_guard<std::mutex> lock(mu_);
  return seen_;
}

void Loopback::clear() {
  std::lock_guard<std::mutex> lock(mu_);
  seen_.clear();
}

// ---- Akahu ----

FakeAkahu::FakeAkahu() { start(); }
// Stops the server while the FakeAkahu part still exists; in the base destructor its fields and
// its handle would already be gone.
FakeAkahu::~FakeAkahu() { stop(); }

json FakeAkahu::Line(const std::string& id, const std::string& date, double amount, const std::string& type,
                     const std::string& description, const std::string& particulars, const std::string& reference,
                     const std::string& hash) {
  return {{"_id", id},
          {"_account", "acc_1"},
          {"hash", hash},
          {"date", date},
          {"description", description},
          {"amount", amount},
          {"type", type},
          {"meta", {{"particulars", particulars}, {"code", ""}, {"reference", reference}}}};
}

void FakeAkahu::handle(http::Request& req, http::Response& res) {
  // A unique_lock rather than a lock_guard, since the delay below releases it midway.
  std::unique_lock<std::mutex> lock(mu_);
  // All three headers must match exactly; forbidUnknown switches the refusal from 401 to 403.
  if (req.Header("Authorization") != "Bearer " + userToken || req.Header("X-Akahu-ID") != appToken ||
      req.Header("Accept") != "application/json") {
    res.status = forbidUnknown ? 403 : 401;
    res.body = R"({"success":false,"message":"Unauthorized"})";
    return;
  }
  const std::string& p = req.path;
  if (p == "/v1/accounts") {
    res.status = accountsStatus;
    if (accountsStatus == 200) res.body = json{{"success", true}, {"items", accounts}}.dump();
    return;
  }
  const std::string prefix = "/v1/accounts/";
  // 13 is the length of "/transactions". For "/v1/accounts/acc_1/transactions" (31 characters) the
  // id is the 31 - 13 - 13 = 5 characters "acc_1"; the size test keeps the subtraction from going
  // below zero.
  if (p.rfind(prefix, 0) != 0 || p.size() < prefix.size() + 13 || p.substr(p.size() - 13) != "/transactions") {
    res.status = 404;
    res.body = "{}";
    return;
  }
  const std::string id = p.substr(prefix.size(), p.size() - prefix.size() - 13);
  if (int d = delayMs; d > 0) {
    // Sleeping without the lock lets other requests and the test's own calls go on meanwhile; it
    // is taken again before more fields are read.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(d));
    lock.lock();
  }
  if (txnStatus != 200) {
    res.status = txnStatus;
    res.body = txnStatus == 204 ? "" : R"({"success":false})";
    return;
  }
  size_t page = 0;
  const std::string cursor = req.Query("cursor");
  if (cursor.size() > 1 && cursor[0] == 'p') page = std::stoul(cursor.substr(1));
  if (static_cast<int>(page) == failPage || page >= pages.size()) {
    res.status = 500;
    res.body = R"({"success":false})";
    return;
  }
  if (badJSON && page == 0) {
    res.body = "{not json";
    return;
  }
  json next = nullptr;
  // With two pages, page 0 links to cursor=p1 and page 1 keeps null, or "" with emptyNext. The
  // link is a path without host and without the /v1 prefix.
  if (page + 1 < pages.size()) next = "/accounts/" + id + "/transactions?cursor=p" + std::to_string(page + 1);
  else if (emptyNext) next = "";
  // Replaces the link of the first page only, even when no second page exists.
  if (page == 0 && !foreignNext.empty()) next = foreignNext;
  res.body = json{{"success", true}, {"items", pages[page]}, {"cursor", {{"next", next}}}}.dump();
}

// ---- the bank ----

namespace {

std::string sha256(std::string_view s) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), md);
  return std::string(reinterpret_cast<char*>(md), sizeof md);
}

bool verifyPS512(const std::string& publicPEM, std::string_view input, std::string_view sig) {
  // The BIO reads publicPEM in place without copying, so the string must outlive it.
  std::unique_ptr<BIO, void (*)(BIO*)> bio(BIO_new_mem_buf(publicPEM.data(), static_cast<int>(publicPEM.size())),
                                           BIO_free_all);
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                     EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_PKEY_CTX* pctx = nullptr;
  if (EVP_DigestVerifyInit(md.get(), &pctx, EVP_sha512(), nullptr, key.get()) != 1) return false;
  if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1) return false;
  // PS512 requires a salt as long as the SHA-512 digest, 64 bytes; another salt length fails
  // verification.
  if (EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 64) != 1) return false;
  // The result can be 1, 0 or negative on an error, so only an exact 1 counts as verified.
  return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
}

}  // namespace

// The pair is private key first, public key second, both PEM; the private one is unencrypted since
// no cipher is passed.
std::pair<std::string, std::string> NewRSAKey() {
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> k(EVP_RSA_gen(2048), EVP_PKEY_free);
  auto pem = [&](bool priv) {
    std::unique_ptr<BIO, void (*)(BIO*)> b(BIO_new(BIO_s_mem()), BIO_free_all);
    if (priv) PEM_write_bio_PrivateKey(b.get(), k.get(), nullptr, nullptr, 0, nullptr, nullptr);
    else PEM_write_bio_PUBKEY(b.get(), k.get());
    char* p = nullptr;
    // p points into the BIO's own buffer, so the text is copied before b is freed.
    long n = BIO_get_mem_data(b.get(), &p);
    return std::string(p, static_cast<size_t>(n));
  };
  return {pem(true), pem(false)};
}

FakeBank::FakeBank(std::string id, std::string pub) : clientID(std::move(id)), publicKeyPEM(std::move(pub)) {
  // Both keys exist before start, because a request may need them as soon as the server runs.
  // bankKey_ signs and its public half is served under /jwks; otherKey_ is never published.
  bankKey_ = NewRSAKey();
  otherKey_ = NewRSAKey();
  start();
}

namespace {

std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> readKey(const std::string& pem, bool priv) {
  std::unique_ptr<BIO, void (*)(BIO*)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free_all);
  EVP_PKEY* k = priv ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                     : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  return {k, EVP_PKEY_free};
}

std::string b64u(std::string_view s) { return auth::Base64URLRaw(s); }

// The number as big-endian bytes without leading zeros, the form a JWK uses after base64url: the
// exponent 65537 gives 01 00 01, hence "AQAB".
std::string bnParam(EVP_PKEY* k, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(k, name, &bn);
  std::string out(static_cast<size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

// A compact JWS signed PS256 (salt the digest's length) with the private key.
std::string signPS256(const std::string& privatePEM, const json& header, const json& claims) {
  auto key = readKey(privatePEM, true);
  const std::string input = b64u(header.dump()) + "." + b64u(claims.dump());
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_PKEY_CTX* pctx = nullptr;
  size_t len = 0;
  EVP_DigestSignInit(md.get(), &pctx, EVP_sha256(), nullptr, key.get());
  EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING);
  EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST);
  // With a null buffer the call only reports the largest signature size; the second call signs and
  // sets len to the real one.
  EVP_DigestSign(md.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  std::string sig(len, '\0');
  EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                 reinterpret_cast<const unsigned char*>(input.data()), input.size());
  sig.resize(len);
  return input + "." + b64u(sig);
}

}  // namespace

// Builds the signed authorization response. A jarmFault spoils a single property and leaves the
// rest valid, so a test can tell which check rejected it.
std::string FakeBank::jarm(const std::string& state) {
  const long long now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  json claims = {{"iss", jarmFault == JARMFault::OtherIssuer ? "https://other.example" : origin()},
                 {"aud", jarmFault == JARMFault::WrongAudience ? "someone-else" : clientID},
                 {"exp", jarmFault == JARMFault::Expired ? 1 : now + 600},
                 {"state", state}};
  if (deny) claims["error"] = "access_denied";
  else claims["code"] = "c1";
  // The foreign key is used under the same kid, so a client finds bank-1 in /jwks and the
  // signature is what does not match.
  return signPS256(jarmFault == JARMFault::OtherKey ? otherKey_.first : bankKey_.first,
                   {{"alg", "PS256"}, {"kid", "bank-1"}, {"typ", "JWT"}}, claims);
}
FakeBank::~FakeBank() { stop(); }

json FakeBank::Txn(const std::string& id, const std::string& indicator, const std::string& amount,
                   const std::string& booking, const std::string& info, const std::string& status) {
  return {{"AccountId", "acc-1"},
          {"TransactionId", id},
          {"TransactionReference", ""},
          {"CreditDebitIndicator", indicator},
          {"Status", status},
          {"BookingDateTime", booking},
          {"TransactionInformation", info},
          {"Amount", {{"Amount", amount}, {"Currency", "NZD"}}}};
}

// Takes no lock: the caller holds mu_, as handle does throughout.
void FakeBank::problem(std::string p) { problems_.push_back(std::move(p)); }

std::vector<std::string> FakeBank::problems() {
  std::lock_guard<std::mutex> lock(mu_);
  return problems_;
}
std::string FakeBank::lastConsentBody() {
  std::lock_guard<std::mutex> lock(mu_);
  return consentBody_;
}
std::string FakeBank::lastTokenBody() {
  std::lock_guard<std::mutex> lock(mu_);
  return tokenBody_;
}

// Returns null when the token cannot be read at all. A wrong header, key order or signature is
// noted but the claims still come back, so later checks can add their own findings.
json FakeBank::verify(const std::string& jwt, const std::string& what) {
  // For "aa.bb.cc" d1 is 2 and d2 is 5; equal positions mean a single dot.
  auto d1 = jwt.find('.'), d2 = jwt.rfind('.');
  if (d1 == std::string::npos || d1 == d2) {
    problem(what + ": not a compact JWS");
    return nullptr;
  }
  auto h = auth::DecodeBase64URLRaw(jwt.substr(0, d1));
  auto c = auth::DecodeBase64URLRaw(jwt.substr(d1 + 1, d2 - d1 - 1));
  auto s = auth::DecodeBase64URLRaw(jwt.substr(d2 + 1));
  if (!h || !c || !s) {
    problem(what + ": bad base64url");
    return nullptr;
  }
  json header = json::parse(*h, nullptr, false), claims = json::parse(*c, nullptr, false);
  if (!header.is_object() || !claims.is_object()) {
    problem(what + ": bad JSON");
    return nullptr;
  }
  if (header.value("alg", "") != "PS512" || header.value("typ", "") != "JWT" || header.value("kid", "?") != keyID)
    problem(what + ": header " + header.dump());
  // dump() writes compact text with keys sorted, so a difference from the decoded text means, for
  // instance, another key order or extra whitespace.
  if (header.dump() != *h || claims.dump() != *c) problem(what + ": members not in ascending key order");
  // Checked over the text as received, header and claims with their dot, since re-encoding could
  // change bytes.
  if (!verifyPS512(publicKeyPEM, jwt.substr(0, d2), *s)) problem(what + ": signature does not verify");
  return claims;
}

void FakeBank::handle(http::Request& req, http::Response& res) {
  // Held for the whole request, which is why problem() needs no lock and why problems() must not
  // be called from here.
  std::lock_guard<std::mutex> lock(mu_);
  const std::string& p = req.path;
  const std::string base = origin();
  auto fail = [&](int status, const std::string& body) {
    res.status = status;
    res.body = body;
  };
  auto checkAssertion = [&](const http::Values& f, const std::string& aud, const std::string& what) {
    if (f.Get("client_assertion_type") != "urn:ietf:params:oauth:client-assertion-type:jwt-bearer")
      problem(what + ": client_assertion_type");
    if (f.Get("client_id") != clientID) problem(what + ": client_id");
    json c = verify(f.Get("client_assertion"), what + " assertion");
    if (c.is_null()) return;
    if (c.value("iss", "") != clientID || c.value("sub", "") != clientID) problem(what + ": iss/sub");
    if (c.value("aud", "") != aud) problem(what + ": aud " + c.value("aud", ""));
    if (!c.contains("jti") || c["jti"].get<std::string>().size() != 32) problem(what + ": jti");
    // The differing defaults 0 and -1 make a token that lacks both claims fail the comparison.
    if (c.value("nbf", 0LL) != c.value("iat", -1LL)) problem(what + ": nbf");
    if (c.value("exp", 0LL) - c.value("iat", 0LL) != 300) problem(what + ": exp-iat");
  };

  if (p == "/oauth/v2.0/token" && req.method == "POST") {
    tokenBody_ = req.body;
    http::Values f = http::ParseQuery(req.body);
    const std::string grant = f.Get("grant_type");
    if (grant == "client_credentials") {
      // Searches the raw body, as parsing would hide whether the colons were percent-encoded.
      if (req.body.find("client_assertion_type=urn:ietf:params:oauth:client-assertion-type:jwt-bearer") ==
          std::string::npos)
        problem("client credentials: assertion type not written as is");
      if (f.Get("scope") != "accounts") problem("client credentials: scope");
      checkAssertion(f, base + "/oauth/v2.0/token", "client credentials");
      // The failure a test asks for comes after the checks, so problems are recorded even when the
      // request is refused.
      if (clientCredsFail) return fail(401, "invalid_client");
      res.body = R"({"access_token":"cc-1","token_type":"Bearer","expires_in":600})";
      return;
    }
    // Form-encoded bodies: keys in ascending order.
    std::vector<std::string> keys;
    for (const auto& [k, v] : f.Pairs()) keys.push_back(k);
    if (!std::is_sorted(keys.begin(), keys.end())) problem(grant + ": keys not in ascending order");
    checkAssertion(f, base + "/oauth/v2.0/token", grant);
    if (tokenFail) return fail(400, R"({"error":"invalid_grant"})");
    if (grant == "authorization_code") {
      if (f.Get("code") != "c1") return fail(400, R"({"error":"invalid_grant"})");
      if (f.Get("redirect_uri") != redirectURI_) problem("code: redirect_uri " + f.Get("redirect_uri"));
      // PKCE with S256: the challenge is the base64url SHA-256 of the verifier. An empty
      // challenge_ means the request object carried none, so nothing is compared.
      if (!challenge_.empty() && auth::Base64URLRaw(sha256(f.Get("code_verifier"))) != challenge_)
        problem("code: verifier does not match the challenge");
      res.body = json{{"access_token", accessToken}, {"refresh_token", "rt-1"},    {"token_type", "Bearer"},
                      {"expires_in", 3600},          {"scope", "openid accounts"}, {"id_token", "x"}}
                     .dump();
      return;
    }
    if (grant == "refresh_token") {
      // The suffix makes the renewed token distinct; the account endpoints accept both.
      json j = {{"access_token", accessToken + "-renewed"}, {"token_type", "Bearer"}, {"expires_in", 3600}};
      if (!refreshWithoutRefresh) j["refresh_token"] = "rt-2";
      res.body = j.dump();
      return;
    }
    return fail(400, R"({"error":"unsupported_grant_type"})");
  }

  if (p == "/open-banking-nz/v2.3/account-access-consents" && req.method == "POST") {
    consentBody_ = req.body;
    if (req.Header("Authorization") != "Bearer cc-1") return fail(401, "no client token");
    if (!req.Header("x-fapi-financial-id").empty()) problem("consent: x-fapi-financial-id sent");
    // This answer has a 2xx status but carries no ConsentId.
    if (consent202) return fail(202, R"({"Data":{"Status":"Pending"}})");
    res.status = 201;
    res.body = json{{"Data", {{"ConsentId", consentID_}, {"Status", "AwaitingAuthorisation"}}}}.dump();
    return;
  }

  auto checkRequestObject = [&](const std::string& jwt) {
    json c = verify(jwt, "request object");
    if (c.is_null()) return;
    if (c.value("aud", "") != base + "/oauth/v2.0/authorize") problem("request object: aud");
    if (c.value("exp", 0LL) - c.value("iat", 0LL) != 1800) problem("request object: exp-iat");
    try {
      // operator[] adds null for a missing member, which then differs from the expected text; on a
      // value that is not an object it throws, hence the catch.
      if (c["claims"]["id_token"]["ConsentId"]["value"] != consentID_) problem("request object: ConsentId");
      if (c["claims"]["id_token"]["acr"]["value"] != "urn:openbanking:nz:ca") problem("request object: acr");
    } catch (const std::exception&) {
      problem("request object: claims");
    }
    // Remembered for the authorization_code grant, which compares its verifier and redirect_uri
    // with them.
    challenge_ = c.value("code_challenge", "");
    redirectURI_ = c.value("redirect_uri", "");
    return;
  };

  if (p == "/oauth/v2.0/par" && req.method == "POST") {
    http::Values f = http::ParseQuery(req.body);
    checkAssertion(f, base + "/oauth/v2.0/par", "par");
    if (par400) return fail(400, R"({"error":"invalid_request"})");
    if (parNoURI) return fail(201, R"({"expires_in":90})");
    const std::string uri = "urn:fake:par:" + std::to_string(++parCount_);
    parRequests_[uri] = f.Get("request");
    res.status = 201;
    res.body = json{{"request_uri", uri}, {"expires_in", 90}}.dump();
    return;
  }

  if (p == "/.well-known/openid-configuration") {
    res.body = json{{"issuer", base}, {"jwks_uri", base + "/jwks"}}.dump();
    return;
  }
  if (p == "/jwks") {
    auto k = readKey(bankKey_.second, false);
    res.body = json{{"keys", json::array({{{"kty", "RSA"},
                                           {"kid", "bank-1"},
                                           {"use", "sig"},
                                           {"n", b64u(bnParam(k.get(), OSSL_PKEY_PARAM_RSA_N))},
                                           {"e", b64u(bnParam(k.get(), OSSL_PKEY_PARAM_RSA_E))}}})}}
                   .dump();
    return;
  }
  if (p == "/oauth/v2.0/authorize" && req.method == "GET") {
    std::string ro = req.Query("request");
    // A pushed request wins over an inline one; the entry stays in the map, so the same URI can be
    // used again.
    if (std::string uri = req.Query("request_uri"); !uri.empty()) {
      auto it = parRequests_.find(uri);
      if (it == parRequests_.end()) return fail(400, "unknown request_uri");
      ro = it->second;
    }
    checkRequestObject(ro);
    // A second verification, to read the state: a faulty object is therefore reported under both
    // labels.
    json c = verify(ro, "request object (state)");
    const std::string state = c.is_object() ? c.value("state", "") : "";
    // A redirect address that already has a query, as in /cb?x=1, is extended with "&".
    std::string target = redirectURI_ + (redirectURI_.find('?') == std::string::npos ? "?" : "&");
    // In jwt mode code, state or error travel inside one signed parameter, which needs no escaping
    // as base64url and dots are URL-safe.
    if (c.is_object() && c.value("response_mode", "") == "jwt") target += "response=" + jarm(state);
    else
      target +=
          deny ? "error=access_denied&state=" + http::QueryEscape(state) : "code=c1&state=" + http::QueryEscape(state);
    res.status = 302;
    res.headers.Set("Location", target);
    res.body.clear();
    return;
  }

  const std::string api = "/open-banking-nz/v2.3/accounts";
  if (p.rfind(api, 0) == 0 && req.method == "GET") {
    if (req.Header("Authorization") != "Bearer " + accessToken &&
        req.Header("Authorization") != "Bearer " + accessToken + "-renewed")
      return fail(401, "token unknown");
    if (req.Header("Accept") != "application/json") problem("api: Accept");
    if (req.Header("x-fapi-financial-id") != clientID) problem("api: x-fapi-financial-id");
    if (req.Header("Ocp-Apim-Subscription-Key") != subscriptionKey) problem("api: Ocp-Apim-Subscription-Key");
    if (p == api) {
      if (accounts403) return fail(403, "consent does not cover accounts");
      res.body = json{{"Data", {{"Account", accounts}}}}.dump();
      return;
    }
    std::string rest = p.substr(api.size());  // "/", "/{id}" or "/{id}/transactions"
    const std::string tx = "/transactions";
    // Strictly longer, so a bare "/transactions" is not taken for a page request but as an account
    // id.
    if (rest.size() > tx.size() && rest.substr(rest.size() - tx.size()) == tx) {
      if (txnStatus != 200) return fail(txnStatus, "bank says no");
      size_t page = 0;
      if (std::string pg = req.Query("page"); !pg.empty()) page = std::stoul(pg);
      // Only the first page must name the start date; the Next links built below carry nothing but
      // page.
      if (page == 0 && req.Query("fromBookingDateTime").empty()) problem("transactions: fromBookingDateTime");
      if (page >= pages.size()) return fail(500, "no such page");
      std::string next;
      // An absolute URL, unlike the Akahu fake's path; on the last page Next is an empty string.
      if (page + 1 < pages.size()) next = base + p + "?page=" + std::to_string(page + 1);
      if (page == 0 && !foreignNext.empty()) next = foreignNext;
      res.body =
          json{{"Data", {{"Transaction", pages[page]}}}, {"Links", {{"Self", base + req.target}, {"Next", next}}}}
              .dump();
      return;
    }
    if (accountNull) {
      res.body = R"({"Data":{"Account":null}})";
      return;
    }
    // A bare "/" leaves id empty, and the loop then returns the first account.
    const std::string id = rest.size() > 1 ? rest.substr(1) : "";
    for (const auto& a : accounts)
      if (id.empty() || a.value("AccountId", "") == id) {
        res.body = json{{"Data", {{"Account", a}}}}.dump();
        return;
      }
    return fail(404, "no such account");
  }
  fail(404, "not found");
}

}  // namespace bankfake
