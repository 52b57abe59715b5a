// The HTTP OpenID Connect client: discovery and key set cached by Cache-Control, the code
// exchange, and the ID-token check.
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "auth/token.h"
#include "crypto/jws.h"
#include "http/url.h"
#include "oidc/oidc.h"
#include "runtime/log.h"

namespace oidc {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::system_clock;
// Builds the sign-in redirect, trades the returned code for an ID token over curl, and checks that
// token's signature and claims. All three public calls start from discovery(), which supplies the
// endpoints and the issuer; the token check then asks keyFor() for the key its kid names. The
// discovery document and the key set live in the HTTPClient object and are shared by its callers.
// Two mutexes guard them: fetchMu_ is held across a download, mu_ just long enough to copy or
// replace the cached data. Where both are held, fetchMu_ is taken first, so readers of a valid
// cache do not wait on the network.
constexpr size_t kMaxBody = 1u << 20;
constexpr long long kMaxCacheSeconds = 24 * 3600;

struct Answer {
  long status = 0;
  std::string body, cacheControl, error;
};

// curl's body callback. Returning less than it was handed makes curl abort the transfer, so a body
// that would pass 1 MiB ends as an error in fetch() and not as a cut-off document.
size_t collect(char* p, size_t s, size_t n, void* u) {
  auto* out = static_cast<std::string*>(u);
  if (out->size() + s * n > kMaxBody) return 0;
  out->append(p, s * n);
  return s * n;
}

// curl hands over one header line at a time, without a terminating zero, so the length is checked
// before the comparison. "Cache-Control: max-age=60\r\n" leaves "max-age=60"; a later
// Cache-Control line replaces an earlier one.
size_t header(char* p, size_t s, size_t n, void* u) {
  std::string_view line(p, s * n);
  constexpr std::string_view name = "cache-control:";
  if (line.size() > name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
    line.remove_prefix(name.size());
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    *static_cast<std::string*>(u) = std::string(line);
  }
  return s * n;
}

// A non-empty form makes the request a POST, an empty one a GET. On a transport failure error is
// set, body is empty and status stays 0, so callers test error before status. Redirects are not
// followed: a 3xx comes back as its own status, which the callers refuse as not 200.
Answer fetch(const std::string& url, std::chrono::milliseconds timeout, const std::string& form = {}) {
  Answer a;
  std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) {
    a.error = "curl init failed";
    return a;
  }
  curl_slist* hdrs = curl_slist_append(nullptr, "Accept: application/json");
  // A header name with no value removes curl's own Expect header, so a POST does not wait for a
  // 100 Continue.
  hdrs = curl_slist_append(hdrs, "Expect:");
  if (!form.empty()) hdrs = curl_slist_append(hdrs, "Content-Type: application/x-www-form-urlencoded");
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  if (!form.empty()) {
    // curl keeps this pointer without copying the data, so form has to outlive the perform call
    // below.
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, form.data());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  }
  curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, hdrs);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &a.cacheControl);
  // curl reads a timeout of 0 as no limit, hence the floor of 1 ms.
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, timeout.count())));
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  CURLcode rc = curl_easy_perform(c.get());
  // curl uses the list during the transfer, so it can be freed only once perform has returned.
  curl_slist_free_all(hdrs);
  if (rc != CURLE_OK) {
    a.error = curl_easy_strerror(rc);
    a.body.clear();
    return a;
  }
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &a.status);
  return a;
}

// A missing member and one that is not a string both give "", so callers refuse either with a
// single empty test.
std::string str(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Discovery {
  std::string issuer, authorizationEndpoint, tokenEndpoint, jwksURI;
  Clock::time_point expires{};
};

struct KeySet {
  std::map<std::string, crypto::PublicKey> keys;
  Clock::time_point expires{}, fetchedAt{};
  bool loaded = false;
};

class HTTPClient final : public Client {
 public:
  explicit HTTPClient(Settings s) : s_(std::move(s)) {}

  // The first call may fetch the discovery document, so building this address can block and can
  // throw Error. An endpoint that already carries a query is extended with '&'.
  std::string AuthorizationURL(const AuthRequest& r) override {
    Discovery d = discovery();
    std::string url = d.authorizationEndpoint;
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += "access_type=online&client_id=" + http::QueryEscape(s_.clientID) + "&nonce=" + http::QueryEscape(r.nonce) +
           "&redirect_uri=" + http::QueryEscape(r.redirectURI) +
           "&response_type=code&scope=openid+email+profile&state=" + http::QueryEscape(r.state);
    return url;
  }

  std::string ExchangeCode(std::string_view code, std::string_view redirectURI) override {
    if (code.empty()) throw Error("token: no authorisation code");
    Discovery d = discovery();
    const std::string form = "grant_type=authorization_code&code=" + http::QueryEscape(code) +
                             "&redirect_uri=" + http::QueryEscape(redirectURI) +
                             "&client_id=" + http::QueryEscape(s_.clientID) +
                             "&client_secret=" + http::QueryEscape(s_.clientSecret);
    Answer a = fetch(d.tokenEndpoint, s_.timeout, form);
    if (!a.error.empty()) throw Error("token: " + a.error);
    // Parsing without exceptions yields a discarded value for bad JSON, which is_object() reports
    // as false. It runs before the status test so that a refusal can carry the provider's "error"
    // code in its message.
    json j = json::parse(a.body, nullptr, false);
    if (a.status != 200) {
      std::string e = j.is_object() ? str(j, "error") : "";
      throw Error("token: status " + std::to_string(a.status) + (e.empty() ? "" : " " + e));
    }
    if (!j.is_object()) throw Error("token: not a JSON object");
    std::string id = str(j, "id_token");
    if (id.empty()) throw Error("token: no id_token");
    return id;
  }

  // Cheap checks of shape and header come first, then the key and signature, then the claims. The
  // profile checks run last, so a ProfileError means that the signature, issuer, audience, times
  // and nonce have already passed.
  Identity VerifyIDToken(std::string_view token, std::string_view expectedNonce) override {
    const size_t d1 = token.find('.');
    // A missing first dot carries npos into d2, so one test covers both; "a.b" stops here with d2
    // at npos.
    const size_t d2 = d1 == std::string_view::npos ? d1 : token.find('.', d1 + 1);
    if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos)
      throw Error("id_token: not three parts");
    auto h = auth::DecodeBase64URLRaw(token.substr(0, d1));
    auto c = auth::DecodeBase64URLRaw(token.substr(d1 + 1, d2 - d1 - 1));
    auto sig = auth::DecodeBase64URLRaw(token.substr(d2 + 1));
    if (!h || !c || !sig) throw Error("id_token: not base64url");
    json header = json::parse(*h, nullptr, false), claims = json::parse(*c, nullptr, false);
    if (!header.is_object() || !claims.is_object()) throw Error("id_token: not JSON objects");
    const std::string alg = str(header, "alg");
    // The algorithm is fixed here rather than taken from the token, so "none" or "HS256" is
    // refused before a key is looked up.
    if (alg != "RS256") throw Error("id_token: alg \"" + alg + "\" not accepted");
    if (header.contains("crit")) throw Error("id_token: crit not supported");
    const std::string kid = str(header, "kid");
    if (kid.empty()) throw Error("id_token: no kid");
    Discovery d = discovery();
    crypto::PublicKey key = keyFor(d, kid);
    // The signature covers the encoded text up to the second dot, not the decoded JSON, so that
    // exact slice of the token is passed.
    if (!crypto::VerifyRSASignature(key.get(), alg, token.substr(0, d2), *sig))
      throw Error("id_token: signature does not verify");

    const std::string iss = str(claims, "iss");
    // Google's tokens may name the issuer with or without the scheme; the short form is accepted
    // only when discovery gave Google's full issuer.
    if (iss.empty() ||
        (iss != d.issuer && !(d.issuer == "https://accounts.google.com" && iss == "accounts.google.com")))
      throw Error("id_token: iss \"" + iss + "\" is not the issuer");
    bool audOK = false;
    auto aud = claims.find("aud");
    if (aud != claims.end() && aud->is_string()) audOK = aud->get<std::string>() == s_.clientID;
    if (aud != claims.end() && aud->is_array()) {
      for (const auto& a : *aud) audOK = audOK || (a.is_string() && a.get<std::string>() == s_.clientID);
      // An array can name several clients, so azp must also say that the token was issued to this
      // one. With a plain string aud, azp may be absent, but the next check refuses it if present
      // and different.
      audOK = audOK && str(claims, "azp") == s_.clientID;
    }
    if (claims.contains("azp") && str(claims, "azp") != s_.clientID) audOK = false;
    if (!audOK) throw Error("id_token: aud is not this client");
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
    const long long leeway = s_.leeway.count();
    auto exp = claims.find("exp"), iat = claims.find("iat");
    // With the default leeway of 60 and now at 1000, an exp of 940 is expired and 941 passes. An
    // iat of 1060 still passes below, 1061 does not.
    if (exp == claims.end() || !exp->is_number() ||
        exp->get<double>() + static_cast<double>(leeway) <= static_cast<double>(now))
      throw Error("id_token: expired");
    if (iat == claims.end() || !iat->is_number() || iat->get<double>() > static_cast<double>(now + leeway))
      throw Error("id_token: issued in the future");
    // str() gives "" for an absent nonce, so an empty expected nonce has to be refused or it would
    // match a token without one.
    if (expectedNonce.empty() || str(claims, "nonce") != expectedNonce) throw Error("id_token: nonce does not match");

    Identity id{str(claims, "sub"), str(claims, "email"), str(claims, "name")};
    if (id.sub.empty() || id.email.empty())
      throw ProfileError(ProfileError::Kind::Incomplete, "id_token: no sub or email");
    auto verified = claims.find("email_verified");
    // Only the JSON boolean true counts; the text "true" is refused as unverified.
    if (verified == claims.end() || !verified->is_boolean() || !verified->get<bool>())
      throw ProfileError(ProfileError::Kind::Unverified, "id_token: email not verified by the provider");
    return id;
  }

 private:
  Clock::time_point now_() const { return (s_.clock ? *s_.clock : runtime::SystemClock()).Now(); }

  json getJSON(const std::string& url, const char* what, std::string& cacheControl) {
    if (!AllowedURL(url)) throw Error(std::string(what) + ": not an https address");
    Answer a = fetch(url, s_.timeout);
    if (!a.error.empty()) throw Error(std::string(what) + ": " + a.error);
    if (a.status != 200) throw Error(std::string(what) + ": status " + std::to_string(a.status));
    json j = json::parse(a.body, nullptr, false);
    if (!j.is_object()) throw Error(std::string(what) + ": not a JSON object");
    cacheControl = a.cacheControl;
    return j;
  }

  // Looks at the cache, queues on fetchMu_, then looks again, because the caller ahead may have
  // fetched the document meanwhile. A failed fetch throws before disc_ is assigned.
  Discovery discovery() {
    {
      std::lock_guard lock(mu_);
      if (!disc_.issuer.empty() && now_() < disc_.expires) return disc_;
    }
    std::lock_guard fetching(fetchMu_);
    {
      std::lock_guard lock(mu_);
      if (!disc_.issuer.empty() && now_() < disc_.expires) return disc_;
    }
    std::string cc;
    json j = getJSON(s_.discoveryURL, "discovery", cc);
    Discovery d{str(j, "issuer"), str(j, "authorization_endpoint"), str(j, "token_endpoint"), str(j, "jwks_uri")};
    // The issuer must be the one whose well-known address was asked, since VerifyIDToken later
    // compares iss with it.
    if (d.issuer.empty() || s_.discoveryURL != d.issuer + "/.well-known/openid-configuration")
      throw Error("discovery: issuer does not match the discovery address");
    for (const std::string* u : {&d.authorizationEndpoint, &d.tokenEndpoint, &d.jwksURI})
      if (!AllowedURL(*u)) throw Error("discovery: an endpoint is missing or not https");
    // With no usable max-age this is the current time: the document serves this call and the next
    // one fetches again.
    d.expires = now_() + std::chrono::seconds(CacheSeconds(cc));
    std::lock_guard lock(mu_);
    disc_ = d;
    return d;
  }

  crypto::PublicKey keyFor(const Discovery& d, const std::string& kid) {
    // The cached set answers without waiting for a fetch another request may be running.
    auto cached = [&](Clock::time_point now) -> crypto::PublicKey {
      std::lock_guard lock(mu_);
      if (!keys_.loaded || now >= keys_.expires) return nullptr;
      if (auto it = keys_.keys.find(kid); it != keys_.keys.end()) return it->second;
      // An unknown kid may be a key the provider has just rotated in: fetch again, at most so often.
      if (now - keys_.fetchedAt < s_.unknownKidRefetch) throw Error("id_token: unknown kid");
      return nullptr;
    };
    if (auto k = cached(now_())) return k;
    std::lock_guard fetching(fetchMu_);
    // Read again because waiting for fetchMu_ may have taken as long as a whole download.
    const auto now = now_();
    if (auto k = cached(now)) return k;
    std::string cc;
    json j = getJSON(d.jwksURI, "jwks", cc);
    KeySet ks;
    ks.loaded = true;
    ks.fetchedAt = now;
    ks.expires = now + std::chrono::seconds(CacheSeconds(cc));
    if (auto arr = j.find("keys"); arr != j.end() && arr->is_array())
      for (const auto& k : *arr) {
        // use and alg are optional in a key, so they rule it out only when present with another
        // value; kty and kid are required.
        if (!k.is_object() || str(k, "kty") != "RSA" || str(k, "kid").empty()) continue;
        if (!str(k, "use").empty() && str(k, "use") != "sig") continue;
        if (!str(k, "alg").empty() && str(k, "alg") != "RS256") continue;
        // A key that cannot be built is logged and skipped, so the others in the set stay usable.
        try {
          crypto::PublicKey key = crypto::RSAPublicKeyFromJWK(str(k, "n"), str(k, "e"));
          if (crypto::KeyBits(key) < 2048) {
            logging::Warn("oidc: key under 2048 bits ignored", {{"kid", str(k, "kid")}});
            continue;
          }
          ks.keys[str(k, "kid")] = std::move(key);
        } catch (const std::exception& e) {
          logging::Warn("oidc: key ignored", {{"kid", str(k, "kid")}, {"err", e.what()}});
        }
      }
    std::lock_guard lock(mu_);
    // Stored before the lookup, so that even a set without this kid renews fetchedAt and holds
    // back the next refetch.
    keys_ = std::move(ks);
    auto it = keys_.keys.find(kid);
    if (it == keys_.keys.end()) throw Error("id_token: unknown kid");
    return it->second;
  }

  Settings s_;
  std::mutex mu_;       // guards disc_ and keys_
  std::mutex fetchMu_;  // one fetch of the provider's documents at a time
  Discovery disc_;
  KeySet keys_;
};

}  // namespace

bool AllowedURL(std::string_view url) {
  if (url.starts_with("https://")) return url.size() > 8;
  if (!url.starts_with("http://")) return false;
  std::string_view rest = url.substr(7);
  // The host ends at the first '/', '?' or '#' and is compared whole, so "127.0.0.1.evil.test"
  // does not pass as loopback.
  std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  // The bracketed form is handled before the port is cut off, because cutting at the first ':'
  // would leave just "[".
  if (host.starts_with("[::1]")) return host.size() == 5 || host[5] == ':';
  host = host.substr(0, host.find(':'));
  return host == "127.0.0.1" || host == "localhost";
}

long long CacheSeconds(std::string_view cc) {
  std::string lower(cc);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower.find("no-store") != std::string::npos || lower.find("no-cache") != std::string::npos) return 0;
  size_t at = lower.find("max-age=");
  if (at == std::string::npos) return 0;
  long long v = 0;
  for (size_t i = at + 8; i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i])); ++i) {
    v = v * 10 + (lower[i] - '0');
    // Stopping at the cap also keeps v from overflowing on a long number: 9999999 returns 86400 at
    // its fifth digit.
    if (v > kMaxCacheSeconds) return kMaxCacheSeconds;
  }
  return v;
}

std::shared_ptr<Client> NewHTTPClient(Settings s) { return std::make_shared<HTTPClient>(std::move(s)); }

}  // namespace oidc
