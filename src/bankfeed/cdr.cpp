// Open-banking provider: the account-information API and the consent and authorisation flow.
#include "bankfeed/cdr.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "auth/token.h"
#include "bankfeed/http.h"
#include "crypto/jws.h"
#include "model/money.h"
#include "runtime/log.h"
#include "runtime/sha256.h"
#include "store/store.h"

namespace bankfeed {
namespace {

using json = nlohmann::json;

// Also accepts a value that is not an object, which lets callers read nested members such as Links
// or Amount without checking their type first.
std::string cdrStr(const json& o, const char* key) {
  if (!o.is_object()) return {};
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Writes two lower-case digits per byte, high half first: 0xAF becomes "af".
std::string hex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += d[p[i] >> 4], out += d[p[i] & 15];
  return out;
}

// The result is the 32 raw digest bytes, not text; it may hold zero bytes, so its length is given
// explicitly.
std::string sha256(std::string_view s) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  runtime::Sha256(s, md);
  return std::string(reinterpret_cast<char*>(md), sizeof md);
}

std::string rfc3339(TimePoint t) { return RFC3339(t); }

// Whole seconds, the unit of the iat, nbf and exp claims.
long long unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A position past the end counts as a failure, so callers may pass text shorter than the positions
// they ask for.
bool digitsAt(std::string_view s, std::initializer_list<size_t> at) {
  for (size_t i : at)
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Checks the shape of the text before parsing it. Text that begins with a date but has no readable
// time after it falls back to the date alone; without a leading date there is no result.
std::optional<TimePoint> bookingTime(const std::string& s) {
  // The length test comes first because the dash checks index the string directly.
  bool dateShape = s.size() >= 10 && digitsAt(s, {0, 1, 2, 3, 5, 6, 8, 9}) && s[4] == '-' && s[7] == '-';
  if (!dateShape) return std::nullopt;
  if (s.size() >= 19 && s[10] == 'T' && digitsAt(s, {11, 12, 14, 15, 17, 18}) && s[13] == ':' && s[16] == ':') {
    // With a zone, or without one (UTC); either may carry a fraction of a second.
    if (auto t = store::ParseTime(s)) return t;
  }
  return store::ParseTime(s.substr(0, 10));
}

// The unpadded URL alphabet that the parts of a JWT and a PKCE challenge use.
std::string b64(std::string_view s) { return auth::Base64URLRaw(s); }

}  // namespace

// n bytes give 2n characters. A failing random source throws, so predictable bytes are not handed
// on as an identifier.
std::string randHex(size_t n) {
  std::string b(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(n)) != 1)
    throw Error("random source failed");
  return hex(reinterpret_cast<const unsigned char*>(b.data()), n);
}

// 16 bytes, 32 hex characters; it supplies the jti of a client assertion and the nonce of a
// request object.
std::string randomID() { return randHex(16); }

// Hashes the verifier's text as sent, not the random bytes behind it, because the bank repeats
// this over the text it receives. The 32-byte digest becomes 43 characters.
std::string PKCEChallenge(const std::string& verifier) { return b64(sha256(verifier)); }

// Turns one bank line into a ledger line, throwing on an amount or date it can't use;
// FetchTransactions catches that and drops just the one line.
BankTxn convertTransaction(const std::string& accountID, const ApiTransaction& t) {
  auto cents64 = model::ParseMoneyCents(t.Amount);
  if (!cents64) throw Error("parse amount " + Quote(t.Amount) + ": not a decimal amount");
  std::int64_t c = *cents64;
  BankTxn out;
  // The match is exact. Any other indicator, a missing one included, is a credit and keeps the
  // sign of its amount.
  if (t.CreditDebitIndicator == "Debit") {
    out.Type = "DEBIT";
    // "25.00" and "-25.00" both become -2500.
    c = -std::llabs(c);
  } else {
    out.Type = "CREDIT";
  }
  // Checked on the 64-bit value, before the cast could cut it down to a different amount.
  if (c > std::numeric_limits<std::int32_t>::max() || c < std::numeric_limits<std::int32_t>::min())
    throw Error("parse amount " + Quote(t.Amount) + ": beyond the ledger's range");
  out.AmountCents = static_cast<std::int32_t>(c);
  auto when = bookingTime(t.BookingDateTime);
  if (!when) throw Error("parse date " + Quote(t.BookingDateTime) + ": not a date");
  out.Date = *when;
  out.DateText = NZDate(*when);
  // The hash identifies the line, so the fields, their order and their format must stay fixed or
  // the same line would hash differently. A debit might give "acc_1|t9|2024-05-02|12.50|-1250".
  // The amount goes in as the bank wrote it, so "12.5" and "12.50" differ.
  std::string in = accountID + "|" + t.TransactionID + "|" + out.DateText + "|" + t.Amount + "|" + std::to_string(c);
  std::string d = sha256(in);
  out.Hash = hex(reinterpret_cast<const unsigned char*>(d.data()), d.size());
  out.ProviderID = t.TransactionID;
  out.Description = t.TransactionInformation;
  // An empty reference is not copied, leaving the field at its default.
  if (!t.TransactionReference.empty()) out.Reference = t.TransactionReference;
  return out;
}

// Without a key the provider can still be built and read accounts; the methods that sign throw
// later. A key that is given must parse as RSA, or construction fails.
CdrProvider::CdrProvider(CdrConfig cfg) : cfg_(std::move(cfg)) {
  while (!cfg_.BaseURL.empty() && cfg_.BaseURL.back() == '/') cfg_.BaseURL.pop_back();
  if (!cfg_.PrivateKeyPEM.empty()) {
    // The BIO reads the PEM text in place, so cfg_ must hold it unchanged while the key is parsed.
    std::unique_ptr<BIO, void (*)(BIO*)> bio(BIO_new_mem_buf(cfg_.PrivateKeyPEM.data(),
                                                             static_cast<int>(cfg_.PrivateKeyPEM.size())),
                                             BIO_free_all);
    EVP_PKEY* k = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    // Until key_ takes it over below, the parsed key must be freed by hand on this path.
    if (!k || EVP_PKEY_base_id(k) != EVP_PKEY_RSA) {
      if (k) EVP_PKEY_free(k);
      throw Error("cdr: private key is not an RSA private key in PEM form");
    }
    key_.reset(k, EVP_PKEY_free);
  }
}

CdrProvider::~CdrProvider() = default;

// This name also goes into the Provider field of the accounts returned below.
std::string CdrProvider::Name() const { return cfg_.ProviderName.empty() ? "cdr" : cfg_.ProviderName; }
std::string CdrProvider::DisplayName() const {
  return cfg_.ProviderDisplayName.empty() ? "Open Banking (NZ)" : cfg_.ProviderDisplayName;
}

// Derived from the base URL, already without its trailing slash. The third address is the one
// BuildAuthorizeURLSigned tries first.
OAuthConfig CdrProvider::OAuth() const {
  return {cfg_.BaseURL + "/oauth/v2.0/authorize",
          cfg_.BaseURL + "/oauth/v2.0/token",
          cfg_.BaseURL + "/oauth/v2.0/par",
          {"openid", "accounts"}};
}

// ---- account information ----

std::string CdrProvider::apiGet(const Context& ctx, const std::string& url, const std::string& token,
                                long& status) const {
  // Passes the HTTP status back through the parameter and throws just when there was no answer, so
  // each caller decides what a 401 or 404 means. The bearer token goes to whatever URL is given.
  HttpRequest r;
  r.url = url;
  r.timeout = cfg_.Timeout;
  r.headers = {{"Authorization", "Bearer " + token},
               {"Accept", "application/json"},
               {"x-fapi-financial-id", cfg_.ClientID}};
  // The header is left out entirely when no key is configured.
  if (!cfg_.SubscriptionKey.empty()) r.headers.emplace_back("Ocp-Apim-Subscription-Key", cfg_.SubscriptionKey);
  HttpResponse a = Send(ctx, r);
  if (a.status == 0) throw Error("http: " + a.error);
  status = a.status;
  return std::move(a.body);
}

namespace {

// The name falls back from nickname to description to the id itself, so an account that has an id
// has something to show.
AccountInfo accountInfo(const json& a, const std::string& provider) {
  AccountInfo i;
  i.AccountID = cdrStr(a, "AccountId");
  i.AccountName = cdrStr(a, "Nickname");
  if (i.AccountName.empty()) i.AccountName = cdrStr(a, "Description");
  if (i.AccountName.empty()) i.AccountName = i.AccountID;
  i.Provider = provider;
  return i;
}

// Turns the parser's exception into an Error whose prefix tells which answer was bad.
json decode(const std::string& body, const char* prefix = "decode: ") {
  try {
    return json::parse(body);
  } catch (const std::exception& e) {
    throw Error(prefix + std::string(e.what()));
  }
}

}  // namespace

AccountInfo CdrProvider::VerifyAndGetAccount(const Context& ctx, const std::string& token,
                                             const std::string& accountID) const {
  long status = 0;
  std::string body = apiGet(ctx, cfg_.BaseURL + "/open-banking-nz/v2.3/accounts/" + Escape(accountID), token, status);
  // Separated from other failures by its error code, so callers can recognise a lost authorisation
  // without reading the text.
  if (status == 401 || status == 403) throw Error("unauthorized: token may be revoked", ErrorCode::Unauthorized);
  if (status != 200) throw Error("CDR API returned " + std::to_string(status) + ": " + body);
  json j = decode(body);
  // Points into j, so j must outlive it. It stays null if any level is missing or of the wrong
  // type.
  const json* acc = nullptr;
  if (j.is_object())
    if (auto d = j.find("Data"); d != j.end() && d->is_object())
      if (auto a = d->find("Account"); a != d->end() && a->is_object()) acc = &*a;
  if (!acc) throw Error("no account data returned");
  return accountInfo(*acc, Name());
}

// Data.Account is a list here, where VerifyAndGetAccount reads a single object. A missing level
// gives an empty list, and entries that are not objects are passed over.
std::vector<AccountInfo> CdrProvider::ListAccounts(const Context& ctx, const std::string& token) const {
  long status = 0;
  std::string body = apiGet(ctx, cfg_.BaseURL + "/open-banking-nz/v2.3/accounts", token, status);
  if (status != 200) throw Error("CDR API returned " + std::to_string(status) + ": " + body);
  json j = decode(body);
  std::vector<AccountInfo> out;
  if (j.is_object())
    if (auto d = j.find("Data"); d != j.end() && d->is_object())
      if (auto a = d->find("Account"); a != d->end() && a->is_array())
        for (const auto& x : *a)
          if (x.is_object()) out.push_back(accountInfo(x, Name()));
  return out;
}

std::vector<BankTxn> CdrProvider::FetchTransactions(const Context& ctx, const std::string& token,
                                                    const std::string& accountID, TimePoint since) const {
  std::vector<BankTxn> out;
  // Fixed from the configured base before the loop, so that links in the answers are compared with
  // the configuration and not with one another.
  const std::string origin = Origin(cfg_.BaseURL);
  std::string url = cfg_.BaseURL + "/open-banking-nz/v2.3/accounts/" + Escape(accountID) +
                    "/transactions?fromBookingDateTime=" + rfc3339(since);
  for (int page = 0; !url.empty(); ++page) {
    // Stops before the 101st request, which also ends a chain of links that loops.
    if (page == 100) throw Error("more than 100 pages of transactions");
    long status = 0;
    std::string body = apiGet(ctx, url, token, status);
    if (status == 401 || status == 403) throw Error("unauthorized: token may be revoked", ErrorCode::Unauthorized);
    if (status != 200) throw Error("CDR API returned " + std::to_string(status) + ": " + body);
    // Logs the size of the body, not the account data in it.
    logging::Info("cdr: transactions response", {{"status", status}, {"body_len", static_cast<long>(body.size())}});
    json j = decode(body);
    url.clear();
    if (!j.is_object()) throw Error("decode: not an object");
    if (auto d = j.find("Data"); d != j.end() && d->is_object())
      if (auto list = d->find("Transaction"); list != d->end() && list->is_array())
        for (const auto& x : *list) {
          if (!x.is_object()) continue;
          ApiTransaction t;
          t.TransactionID = cdrStr(x, "TransactionId");
          t.TransactionReference = cdrStr(x, "TransactionReference");
          t.CreditDebitIndicator = cdrStr(x, "CreditDebitIndicator");
          t.Status = cdrStr(x, "Status");
          t.BookingDateTime = cdrStr(x, "BookingDateTime");
          t.TransactionInformation = cdrStr(x, "TransactionInformation");
          // The amount is an object whose own Amount member holds the decimal text; a bare JSON
          // number there is not read.
          if (auto a = x.find("Amount"); a != x.end()) t.Amount = cdrStr(*a, "Amount");
          if (t.Status == "Pending") continue;  // booked later under its own id
          // One unusable line is logged and skipped, while a failing page or a bad link aborts the
          // listing.
          try {
            out.push_back(convertTransaction(accountID, t));
          } catch (const std::exception& e) {
            logging::Warn("cdr: skip transaction", {{"id", t.TransactionID}, {"err", e.what()}});
          }
        }
    std::string next;
    if (auto l = j.find("Links"); l != j.end()) next = cdrStr(*l, "Next");
    if (next.empty()) break;
    // The next request would carry the bearer token, so a link to another scheme, host or port is
    // refused before it is followed.
    if (Origin(next) != origin) throw Error("Links.Next points outside " + origin + ": " + next);
    url = next;
  }
  return out;
}

// ---- signing ----

namespace {

// Builds header.claims, signs that text with RSA-PSS over SHA-512 and appends the signature. The
// signed text is the very string returned; serialising the JSON again could change its bytes and
// break the signature.
std::string signJWT(EVP_PKEY* key, const json& header, const json& claims) {
  std::string input = b64(header.dump()) + "." + b64(claims.dump());
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_PKEY_CTX* pctx = nullptr;
  size_t len = 0;
  // The order matters: the init call supplies pctx, and the padding must be PSS before a salt
  // length can be set. PS512 uses a salt as long as its hash, 64 bytes. pctx belongs to md and is
  // not freed separately. The last call, with no output buffer, asks just for the size needed.
  if (!md || EVP_DigestSignInit(md.get(), &pctx, EVP_sha512(), nullptr, key) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 64) != 1 ||
      EVP_DigestSign(md.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1)
    throw Error("sign: openssl failed");
  std::string sig(len, '\0');
  if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1)
    throw Error("sign: openssl failed");
  // The first length was an upper bound; this keeps the bytes actually written. A 2048-bit key
  // gives 256 bytes, 342 characters once encoded.
  sig.resize(len);
  return input + "." + b64(sig);
}

}  // namespace

// Proves the client's identity to one endpoint: the audience must be the address the assertion is
// sent to, so token and PAR requests each build their own.
std::string CdrProvider::buildClientAssertionJWT(const std::string& audience) const {
  if (!key_) throw Error("private key not configured");
  const long long now = unixNow();
  // Issuer and subject are both the client. A fresh jti tells assertions apart, and each one
  // expires after 300 seconds.
  json claims = {{"iss", cfg_.ClientID}, {"sub", cfg_.ClientID}, {"aud", audience}, {"jti", randomID()},
                 {"iat", now},           {"nbf", now},           {"exp", now + 300}};
  return signJWT(key_.get(), {{"alg", "PS512"}, {"typ", "JWT"}, {"kid", cfg_.KeyID}}, claims);
}

std::pair<std::string, std::string> CdrProvider::buildRequestObjectJWT(const OAuthConfig& o,
                                                                       const std::string& redirectURI,
                                                                       const std::string& state,
                                                                       const std::string& consentID,
                                                                       const PKCE& p) const {
  // Returns the nonce with the signed object because the fallback URL in BuildAuthorizeURLSigned
  // has to repeat the same value.
  if (!key_) throw Error("private key not configured");
  const long long now = unixNow();
  std::string scope;
  // Joins with single spaces and none in front: "openid accounts".
  for (const auto& s : o.Scopes) scope += (scope.empty() ? "" : " ") + s;
  const std::string nonce = randomID();
  // Ties the authorisation to one consent by naming its id as an essential claim. The object is
  // valid for 1800 seconds, half an hour, in which the customer must reach the bank.
  json claims = {{"iss", cfg_.ClientID},
                 {"client_id", cfg_.ClientID},
                 {"response_type", cfg_.HybridFlow ? "code id_token" : "code"},
                 {"scope", scope},
                 {"redirect_uri", redirectURI},
                 {"aud", o.AuthorizeURL},
                 {"state", state},
                 {"nonce", nonce},
                 {"iat", now},
                 {"nbf", now},
                 {"exp", now + 1800},
                 {"claims",
                  {{"id_token",
                    {{"ConsentId", {{"value", consentID}, {"essential", true}}},
                     {"acr", {{"value", "urn:openbanking:nz:ca"}, {"essential", true}}}}}}}};
  // Asks the bank to send its answer as a signed JWT, the form VerifyJARM checks.
  if (cfg_.UseJARM) claims["response_mode"] = "jwt";
  // Just the challenge travels here; the verifier stays with the caller until ExchangeCode.
  if (cfg_.UsePKCE) {
    claims["code_challenge"] = p.Challenge;
    claims["code_challenge_method"] = p.Method;
  }
  return {signJWT(key_.get(), {{"alg", "PS512"}, {"typ", "JWT"}, {"kid", cfg_.KeyID}}, claims), nonce};
}

// ---- consent and authorisation ----

std::string CdrProvider::GetClientToken(const Context& ctx, const OAuthConfig& o) const {
  std::string assertion;
  try {
    // The audience is the token endpoint, since that is where this assertion goes.
    assertion = buildClientAssertionJWT(o.TokenURL);
  } catch (const std::exception& e) {
    throw Wrap("build client assertion: ", e);
  }
  HttpRequest r;
  r.method = "POST";
  r.url = o.TokenURL;
  r.timeout = cfg_.Timeout;
  // The bank expects this body as written, the assertion type's colons unencoded.
  r.body =
      "grant_type=client_credentials&scope=accounts&client_assertion_type=urn:ietf:params:oauth:client-assertion-"
      "type:jwt-bearer&client_assertion=" +
      assertion + "&client_id=" + cfg_.ClientID;
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  HttpResponse a = Send(ctx, r);
  if (a.status == 0) throw Error("http: " + a.error);
  if (a.status != 200) throw Error("client credentials returned " + std::to_string(a.status) + ": " + a.body);
  // An answer without a text access_token gives an empty string.
  return cdrStr(decode(a.body), "access_token");
}

// Opens a consent for a year of read access, under the client's own token and not a customer's.
// The id returned is what the request object later refers to.
ConsentResponse CdrProvider::CreateConsent(const Context& ctx, const std::string& clientToken) const {
  // Members in the bank's documented order, so the JSON is written by hand.
  const auto exp = std::chrono::system_clock::now();
  // Splits the moment into day and time of day, so the year can be added on the calendar and the
  // time put back afterwards.
  auto day = std::chrono::floor<std::chrono::days>(exp);
  std::chrono::year_month_day ymd{day};
  ymd = ymd + std::chrono::years{1};
  // A 29 February has no counterpart a year on: 2024-02-29 becomes the invalid 2025-02-29 and then
  // 2025-02-28.
  if (!ymd.ok()) ymd = ymd.year() / ymd.month() / std::chrono::last;
  const std::string expiry = rfc3339(std::chrono::sys_days{ymd} + (exp - day));
  std::string body =
      R"({"Data":{"Consent":{"Permissions":["ReadAccountsBasic","ReadAccountsDetail","ReadBalances",)"
      R"("ReadTransactionsBasic","ReadTransactionsDetail","ReadTransactionsCredits","ReadTransactionsDebits"],)"
      R"("ExpirationDateTime":")" +
      expiry + R"("}},"Risk":{}})";
  HttpRequest r;
  r.method = "POST";
  r.url = cfg_.BaseURL + "/open-banking-nz/v2.3/account-access-consents";
  r.timeout = cfg_.Timeout;
  r.body = body;
  r.headers = {{"Content-Type", "application/json"},
               {"Authorization", "Bearer " + clientToken},
               {"Accept", "application/json"}};
  if (!cfg_.SubscriptionKey.empty()) r.headers.emplace_back("Ocp-Apim-Subscription-Key", cfg_.SubscriptionKey);
  HttpResponse a = Send(ctx, r);
  if (a.status == 0) throw Error("http: " + a.error);
  // Creation may be answered with 201 as well as 200.
  if (a.status != 200 && a.status != 201)
    throw Error("consent creation returned " + std::to_string(a.status) + ": " + a.body);
  json j = decode(a.body, "decode consent response: ");
  ConsentResponse c;
  // Without Data both fields stay empty. cdrStr copes with a Data that is not an object.
  if (j.is_object() && j.contains("Data")) {
    c.ConsentID = cdrStr(j["Data"], "ConsentId");
    c.Status = cdrStr(j["Data"], "Status");
  }
  return c;
}

// The verifier must be kept until the code is exchanged, because the challenge can't be turned
// back into it.
PKCE CdrProvider::GeneratePKCE() {
  unsigned char b[32];
  if (RAND_bytes(b, sizeof b) != 1) throw Error("generate verifier: random source failed");
  PKCE p;
  // 32 random bytes encode to 43 characters, the shortest verifier PKCE allows.
  p.Verifier = b64(std::string_view(reinterpret_cast<char*>(b), sizeof b));
  p.Challenge = PKCEChallenge(p.Verifier);
  return p;
}

// The unsigned form, with the parameters in plain view and no consent id.
std::string CdrProvider::BuildAuthorizeURL(const OAuthConfig& o, const std::string& redirectURI,
                                           const std::string& state, const PKCE& p) const {
  std::string scope;
  for (const auto& s : o.Scopes) scope += (scope.empty() ? "" : " ") + s;
  std::vector<std::pair<std::string, std::string>> kv = {{"client_id", cfg_.ClientID}};
  // Inserted at this point, the two PKCE fields keep the parameter names in alphabetical order.
  if (cfg_.UsePKCE) kv.insert(kv.end(), {{"code_challenge", p.Challenge}, {"code_challenge_method", p.Method}});
  kv.insert(kv.end(), {{"redirect_uri", redirectURI},
                       {"response_type", cfg_.HybridFlow ? "code id_token" : "code"},
                       {"scope", scope},
                       {"state", state}});
  return o.AuthorizeURL + "?" + FormEncode(kv);
}

std::string CdrProvider::pushAuthorizationRequest(const OAuthConfig& o, const std::string& requestObject) const {
  std::string assertion;
  try {
    // Aimed at the PAR endpoint, so the assertion made for the token endpoint would not do.
    assertion = buildClientAssertionJWT(o.PARURL);
  } catch (const std::exception& e) {
    throw Wrap("build client assertion: ", e);
  }
  HttpRequest r;
  r.method = "POST";
  r.url = o.PARURL;
  r.timeout = cfg_.Timeout;
  r.body = FormEncode({{"client_assertion", assertion},
                       {"client_assertion_type", "urn:ietf:params:oauth:client-assertion-type:jwt-bearer"},
                       {"client_id", cfg_.ClientID},
                       {"request", requestObject}});
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  // There is no caller's context to pass on, so a default one is used along with the request's own
  // timeout.
  HttpResponse a = Send(Context{}, r);
  if (a.status == 0) throw Error("PAR http: " + a.error);
  if (a.status != 200 && a.status != 201) throw Error("PAR returned " + std::to_string(a.status) + ": " + a.body);
  json j = decode(a.body, "decode PAR response: ");
  std::string uri = cdrStr(j, "request_uri");
  // Without this reference there is nothing to put in the address, so an otherwise successful
  // answer is still a failure.
  if (uri.empty()) throw Error("PAR response missing request_uri: " + a.body);
  logging::Info("cdr: PAR successful", {{"request_uri", uri}});
  return uri;
}

// Signs the request first, then tries to leave it with the bank so that the browser carries a
// short reference. A signing failure is final; a PAR failure is not.
std::string CdrProvider::BuildAuthorizeURLSigned(const OAuthConfig& o, const std::string& redirectURI,
                                                 const std::string& state, const std::string& consentID,
                                                 const PKCE& p) const {
  std::pair<std::string, std::string> ro;
  try {
    ro = buildRequestObjectJWT(o, redirectURI, state, consentID, p);
  } catch (const std::exception& e) {
    throw Wrap("build request object: ", e);
  }
  if (!o.PARURL.empty()) {
    try {
      std::string uri = pushAuthorizationRequest(o, ro.first);
      return o.AuthorizeURL + "?" + FormEncode({{"client_id", cfg_.ClientID}, {"request_uri", uri}});
    } catch (const std::exception& e) {
      // Any PAR error ends up here, network failures and refusals alike, and the same signed
      // object then goes into the address itself.
      logging::Warn("cdr: PAR failed, falling back to request param", {{"err", e.what()}});
    }
  }
  std::string scope;
  for (const auto& s : o.Scopes) scope += (scope.empty() ? "" : " ") + s;
  // The plain parameters repeat what the signed object says and must agree with it, the nonce
  // included.
  return o.AuthorizeURL + "?" +
         FormEncode({{"client_id", cfg_.ClientID},
                     {"nonce", ro.second},
                     {"redirect_uri", redirectURI},
                     {"request", ro.first},
                     {"response_type", cfg_.HybridFlow ? "code id_token" : "code"},
                     {"scope", scope},
                     {"state", state}});
}

TokenResponse CdrProvider::doTokenRequest(const Context& ctx, const std::string& tokenURL,
                                          std::vector<std::pair<std::string, std::string>> fields) const {
  // The fields came by value, so sorting them leaves the caller's list alone and gives the body a
  // fixed order whatever order they were listed in.
  std::sort(fields.begin(), fields.end());
  HttpRequest r;
  r.method = "POST";
  r.url = tokenURL;
  r.timeout = cfg_.Timeout;
  r.body = FormEncode(fields);
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  // The form carries the code, verifier and tokens: only its size is logged.
  logging::Info("cdr: token request", {{"url", tokenURL}, {"params_len", static_cast<long>(r.body.size())}});
  HttpResponse a = Send(ctx, r);
  if (a.status == 0) throw Error("http: " + a.error);
  if (a.status != 200) throw Error("token endpoint returned " + std::to_string(a.status) + ": " + a.body);
  json j = decode(a.body, "decode token response: ");
  TokenResponse t;
  t.AccessToken = cdrStr(j, "access_token");
  t.RefreshToken = cdrStr(j, "refresh_token");
  t.TokenType = cdrStr(j, "token_type");
  // Taken just when it is a JSON integer; a quoted "3600" or a missing member leaves the default.
  if (j.is_object())
    if (auto e = j.find("expires_in"); e != j.end() && e->is_number_integer()) t.ExpiresIn = e->get<long long>();
  t.Scope = cdrStr(j, "scope");
  t.IDToken = cdrStr(j, "id_token");
  return t;
}

// The redirect address and verifier must be the ones the authorisation began with, as OAuth has
// the bank compare them. Every exchange signs a new assertion.
TokenResponse CdrProvider::ExchangeCode(const Context& ctx, const OAuthConfig& o, const std::string& code,
                                        const std::string& redirectURI, const std::string& verifier) const {
  std::string assertion;
  try {
    assertion = buildClientAssertionJWT(o.TokenURL);
  } catch (const std::exception& e) {
    throw Wrap("build client assertion: ", e);
  }
  return doTokenRequest(ctx, o.TokenURL,
                        {{"grant_type", "authorization_code"},
                         {"code", code},
                         {"redirect_uri", redirectURI},
                         {"code_verifier", verifier},
                         {"client_assertion", assertion},
                         {"client_assertion_type", "urn:ietf:params:oauth:client-assertion-type:jwt-bearer"},
                         {"client_id", cfg_.ClientID}});
}

// Takes the same path as ExchangeCode with another grant. RefreshToken in the result is empty if
// the bank sends no new one, which tells the caller there is no replacement to store.
TokenResponse CdrProvider::RefreshToken(const Context& ctx, const OAuthConfig& o,
                                        const std::string& refreshToken) const {
  std::string assertion;
  try {
    assertion = buildClientAssertionJWT(o.TokenURL);
  } catch (const std::exception& e) {
    throw Wrap("build client assertion: ", e);
  }
  return doTokenRequest(ctx, o.TokenURL,
                        {{"grant_type", "refresh_token"},
                         {"refresh_token", refreshToken},
                         {"client_assertion", assertion},
                         {"client_assertion_type", "urn:ietf:params:oauth:client-assertion-type:jwt-bearer"},
                         {"client_id", cfg_.ClientID}});
}

}  // namespace bankfeed

// ---- signed authorisation responses (JARM) ----

namespace bankfeed {
namespace {

// Fetches a public document, so no token is sent. With status 0 the message carries the
// transport's reason in place of a status.
json getJSON(const Context& ctx, const std::string& url, std::chrono::milliseconds timeout, const char* what) {
  HttpRequest r;
  r.url = url;
  r.headers = {{"Accept", "application/json"}};
  r.timeout = timeout;
  HttpResponse a = Send(ctx, r);
  if (a.status != 200)
    throw Error(std::string(what) + ": " + (a.status ? "status " + std::to_string(a.status) : a.error));
  // With exceptions off, bad JSON parses to a discarded value, which fails the object test on the
  // next line.
  json j = json::parse(a.body, nullptr, false);
  if (!j.is_object()) throw Error(std::string(what) + ": not a JSON object");
  return j;
}

}  // namespace

// Returns the claims after the issuer, algorithm, signature, audience and expiry checks have
// passed; each failure throws. The keys come from the bank's own metadata, not from anything the
// token names.
std::string CdrProvider::VerifyJARM(const Context& ctx, const std::string& token, TimePoint now) const {
  // With no first dot the second search starts at npos and finds nothing either, so one test
  // covers both. In "ab.cde.f" the dots are at 2 and 6, and the middle part is 3 characters from
  // position 3.
  const size_t d1 = token.find('.'), d2 = token.find('.', d1 == std::string::npos ? d1 : d1 + 1);
  if (d1 == std::string::npos || d2 == std::string::npos) throw Error("invalid JWT");
  auto h = auth::DecodeBase64URLRaw(std::string_view(token).substr(0, d1));
  auto c = auth::DecodeBase64URLRaw(std::string_view(token).substr(d1 + 1, d2 - d1 - 1));
  auto sig = auth::DecodeBase64URLRaw(std::string_view(token).substr(d2 + 1));
  if (!h || !c || !sig) throw Error("invalid JWT: not base64url");
  json header = json::parse(*h, nullptr, false), claims = json::parse(*c, nullptr, false);
  if (!header.is_object() || !claims.is_object()) throw Error("invalid JWT: not JSON objects");
  json meta = getJSON(ctx, cfg_.BaseURL + "/.well-known/openid-configuration", cfg_.Timeout, "openid metadata");
  const std::string issuer = cdrStr(meta, "issuer");
  // An empty issuer is refused outright, or metadata and token both lacking one would count as
  // equal.
  if (issuer.empty() || cdrStr(claims, "iss") != issuer) throw Error("iss: not this bank's issuer");
  const std::string alg = cdrStr(header, "alg"), kid = cdrStr(header, "kid");
  // The header is not yet verified, so its algorithm is held to this list; "none" and the HMAC
  // family are turned away.
  if (alg != "PS256" && alg != "PS512" && alg != "RS256") throw Error("alg " + Quote(alg) + " not accepted");
  const std::string jwksURI = cdrStr(meta, "jwks_uri");
  // Plain http is accepted when the key address shares the configured base URL's origin, as with a
  // bank served on loopback.
  if (jwksURI.rfind("https://", 0) != 0 && Origin(jwksURI) != Origin(cfg_.BaseURL)) throw Error("jwks_uri: not https");
  json jwks = getJSON(ctx, jwksURI, cfg_.Timeout, "jwks");
  bool verified = false;
  if (auto keys = jwks.find("keys"); keys != jwks.end() && keys->is_array())
    for (const auto& k : *keys) {
      // A token without a kid is tried against every RSA key listed; with one, just the keys of
      // that id are considered.
      if (!k.is_object() || cdrStr(k, "kty") != "RSA" || (!kid.empty() && cdrStr(k, "kid") != kid)) continue;
      // A key with no stated use is allowed, one marked for encryption is not.
      if (cdrStr(k, "use") != "" && cdrStr(k, "use") != "sig") continue;
      crypto::PublicKey key = crypto::RSAPublicKeyFromJWK(cdrStr(k, "n"), cdrStr(k, "e"));
      // Checks the text as received up to the second dot, since the signature covers the encoded
      // form and not the decoded JSON.
      if (crypto::VerifyRSASignature(key.get(), alg, std::string_view(token).substr(0, d2), *sig)) {
        verified = true;
        break;
      }
    }
  if (!verified) throw Error("signature does not verify under the bank's published keys");
  bool audOK = false;
  // The audience may be one string or a list; in a list, a single entry equal to the client id is
  // enough.
  if (auto aud = claims.find("aud"); aud != claims.end()) {
    if (aud->is_string()) audOK = aud->get<std::string>() == cfg_.ClientID;
    if (aud->is_array())
      for (const auto& a : *aud) audOK = audOK || (a.is_string() && a.get<std::string>() == cfg_.ClientID);
  }
  if (!audOK) throw Error("aud: not this client");
  auto exp = claims.find("exp");
  const long long nowUnix = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // A missing or non-numeric exp counts as expired, and so does one equal to the current second:
  // with now at 1000, 1000 is refused and 1001 passes.
  if (exp == claims.end() || !exp->is_number() || exp->get<double>() <= static_cast<double>(nowUnix))
    throw Error("exp: expired");
  return claims.dump();
}

}  // namespace bankfeed
