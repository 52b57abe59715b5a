// The RealMe client: authorisation address, code exchange, key set and ID-token check.
#include "oidc/realme.h"

#include <curl/curl.h>
#include <openssl/sha.h>

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "auth/token.h"
#include "crypto/jws.h"
#include "http/url.h"
#include "runtime/ids.h"
#include "runtime/sha256.h"

namespace oidc {
namespace {

using json = nlohmann::json;
using TimePoint = std::chrono::system_clock::time_point;

// Carries a RealMe sign-in through free functions that take their settings on each call. The
// caller first sends the user to realMeAuthorizeURL() with a state, a nonce and the challenge of a
// verifier, then passes the returned code and that same verifier to realMeTokenExchange(), and
// last gives the ID token and the same nonce to verifyRealMeIDToken(). The caller must therefore
// keep the nonce and verifier between the steps. What the functions share is a process-wide cache
// of signing keys, one entry per issuer, guarded by cacheMu.
constexpr size_t kRealmeMaxBody = 1u << 20;
// A set younger than this is used without any request; the lifetime is fixed and does not follow
// the provider's Cache-Control.
constexpr auto kFresh = std::chrono::hours(1);
// How old a cached set may be and still stand in for a downloaded one that held no usable RSA key.
constexpr auto kStale = std::chrono::hours(24);

// tooLarge is recorded separately because curl reports the aborted transfer just as a write error,
// which would hide the reason.
struct RealmeAnswer {
  long status = 0;
  std::string body, error;
  bool tooLarge = false;
};

size_t realmeCollect(char* p, size_t s, size_t n, void* u) {
  auto* a = static_cast<RealmeAnswer*>(u);
  if (a->body.size() + s * n > kRealmeMaxBody) {
    a->tooLarge = true;
    // Taking fewer bytes than offered makes curl stop the transfer.
    return 0;
  }
  a->body.append(p, s * n);
  return s * n;
}

// Sends a POST when form is not empty, otherwise a GET. After a failure error is set, body is
// empty and status is 0, so callers look at error first.
RealmeAnswer realmeFetch(const std::string& url, std::chrono::milliseconds timeout, const std::string& form = {}) {
  RealmeAnswer a;
  std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) {
    a.error = "curl init failed";
    return a;
  }
  curl_slist* hdrs = curl_slist_append(nullptr, "Accept: application/json");
  hdrs = curl_slist_append(hdrs, "Expect:");
  if (!form.empty()) hdrs = curl_slist_append(hdrs, "Content-Type: application/x-www-form-urlencoded");
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  if (!form.empty()) {
    // The form is not copied by curl and must stay alive until the transfer is over.
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, form.data());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  }
  curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, hdrs);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, realmeCollect);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &a);
  // A value of 0 would switch curl's time limit off, so the least passed is 1 ms.
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, timeout.count())));
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  const CURLcode rc = curl_easy_perform(c.get());
  curl_slist_free_all(hdrs);
  // Tested before rc, since an oversized body also leaves rc as an error and its general text
  // would win.
  if (a.tooLarge) {
    a.error = "answer larger than 1 MiB";
    a.body.clear();
    return a;
  }
  if (rc != CURLE_OK) {
    a.error = curl_easy_strerror(rc);
    a.body.clear();
    return a;
  }
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &a.status);
  return a;
}

// Removes one trailing slash at most, so that joining a path that starts with '/' does not double
// it.
std::string trimSlash(std::string_view s) {
  if (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

// Refuses an empty string as well as '=', '+' and '/', which belong to padded or ordinary base64.
bool base64URLAlphabet(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_')) return false;
  return true;
}

using KeyMap = std::map<std::string, crypto::PublicKey>;
// The map is const and shared: a verification that holds it can go on reading after a newer set
// has replaced the entry.
struct CacheEntry {
  std::shared_ptr<const KeyMap> keys;
  TimePoint fetchedAt;
};
// Held while an entry is copied, stored or cleared, not during a download. Two callers may
// therefore fetch the same issuer at once, and the later store stays.
std::mutex cacheMu;
// A static inside the function is built on first use, so the map exists whenever it is first asked
// for.
std::map<std::string, CacheEntry>& cache() {
  static std::map<std::string, CacheEntry> c;
  return c;
}

TimePoint nowOf(const RealMeSettings& s) { return (s.clock ? *s.clock : runtime::SystemClock()).Now(); }

// The issuer's keys: the cached set while fresh (unless forced), else a new set read through the
// discovery document; the cached set stands in when discovery fails, or (up to a day old) when the
// new set holds no RSA key.
std::shared_ptr<const KeyMap> keySet(const RealMeSettings& s, bool force) {
  // The trimmed form is the cache key, so an issuer written with or without its last slash shares
  // one entry.
  const std::string issuer = trimSlash(s.issuerURL);
  std::optional<CacheEntry> entry;
  {
    std::lock_guard lock(cacheMu);
    if (auto it = cache().find(issuer); it != cache().end()) entry = it->second;
  }
  // Taken before the downloads, so the age of a new set counts from the start of the fetch.
  const TimePoint now = nowOf(s);
  // A set 59 minutes old is returned here; at exactly 60 minutes it is fetched again.
  if (entry && !force && now - entry->fetchedAt < kFresh) return entry->keys;
  const RealmeAnswer d = realmeFetch(realMeDiscoveryURL(s.tokenURL, issuer), s.timeout);
  if (!d.error.empty() || d.status != 200) {
    if (entry) return entry->keys;
    throw Error(d.error.empty() ? "discovery status " + std::to_string(d.status) : "discovery: " + d.error);
  }
  json doc = json::parse(d.body, nullptr, false);
  if (!doc.is_object()) throw Error("discovery: not JSON");
  const std::string jwksURI = doc.value("jwks_uri", "");
  if (jwksURI.empty()) throw Error("discovery missing jwks_uri");
  const RealmeAnswer k = realmeFetch(jwksURI, s.timeout);
  if (!k.error.empty()) throw Error("jwks: " + k.error);
  if (k.status != 200) throw Error("jwks status " + std::to_string(k.status));
  json set = json::parse(k.body, nullptr, false);
  if (!set.is_object() || !set.contains("keys") || !set["keys"].is_array()) throw Error("jwks: not a key set");
  auto keys = std::make_shared<KeyMap>();
  for (const auto& j : set["keys"]) {
    if (!j.is_object() || j.value("kty", "") != "RSA") continue;
    // A key without a kid is filed under the empty name, which verifyRealMeIDToken does not look
    // up because it refuses an empty kid.
    const std::string n = j.value("n", ""), e = j.value("e", ""), kid = j.value("kid", "");
    if (!base64URLAlphabet(n) || !base64URLAlphabet(e)) continue;  // "=" padding is refused
    // A key that cannot be built is left out on its own, and the rest of the set still counts.
    try {
      (*keys)[kid] = crypto::RSAPublicKeyFromJWK(n, e);
    } catch (const std::exception&) {
    }
  }
  // Only a set with at least one key replaces the cached one, so an empty answer does not push out
  // keys that still work.
  if (!keys->empty()) {
    std::lock_guard lock(cacheMu);
    cache()[issuer] = {keys, now};
    return keys;
  }
  // fetchedAt is left as it was, so the next call after the fresh hour tries the download again.
  if (entry && now - entry->fetchedAt < kStale) return entry->keys;
  throw Error("jwks contained no RSA keys");
}

std::string realmeStr(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Only the JSON boolean true sets a flag; a missing claim or the text "true" reads as false.
bool flag(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// The client secret is not part of the test, so a configuration without one still counts as
// enabled.
bool realMeEnabled(const RealMeSettings& s) {
  return !s.clientID.empty() && !s.authorizeURL.empty() && !s.tokenURL.empty() && !s.issuerURL.empty() &&
         !s.callbackURL.empty();
}

// The argument counts random bytes, not characters: 32 bytes give 43 characters, as no padding is
// added.
std::string randomURLSafe(size_t bytes) {
  std::string raw(bytes, '\0');
  runtime::RandomBytes(raw.data(), raw.size());
  return auth::Base64URLRaw(raw);
}

// The S256 challenge hashes the verifier's text as it will be sent, not the bytes it may have been
// encoded from.
std::string pkceChallenge(std::string_view verifier) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  runtime::Sha256(verifier, d);
  return auth::Base64URLRaw(std::string_view(reinterpret_cast<const char*>(d), sizeof d));
}

// The tenant and policy path in front of "/oauth2/" is kept: host/t/p/oauth2/v2.0/token gives
// host/t/p/v2.0/.well-known/openid-configuration. Without that segment the issuer is the base.
std::string realMeDiscoveryURL(std::string_view tokenURL, std::string_view issuer) {
  const size_t at = tokenURL.find("/oauth2/");
  if (at != std::string_view::npos && at > 0)
    return std::string(tokenURL.substr(0, at)) + "/v2.0/.well-known/openid-configuration";
  return trimSlash(issuer) + "/.well-known/openid-configuration";
}

std::string realMeAuthorizeURL(const RealMeSettings& s, std::string_view state, std::string_view nonce,
                               std::string_view challenge) {
  // The views point into s and the arguments, which outlive the loop below. Values are escaped
  // there; the names are plain constants that need no escaping.
  const std::pair<std::string_view, std::string_view> q[] = {{"acr_values", "urn:RealMe:OIDC:LowStrength"},
                                                             {"client_id", s.clientID},
                                                             {"code_challenge", challenge},
                                                             {"code_challenge_method", "S256"},
                                                             {"nonce", nonce},
                                                             {"redirect_uri", s.callbackURL},
                                                             {"response_type", "code"},
                                                             {"scope", "openid profile"},
                                                             {"state", state}};
  // The '?' is added unconditionally, so authorizeURL must come without a query of its own.
  std::string out = s.authorizeURL + "?";
  bool first = true;
  for (auto [k, v] : q) {
    if (!first) out += "&";
    first = false;
    out += std::string(k) + "=" + http::QueryEscape(v);
  }
  return out;
}

// The order is fixed as name, birthdate, gender, and the list is empty when nothing is disputed.
std::vector<std::string> disputedFieldList(const RealMeClaims& c) {
  std::vector<std::string> out;
  if (c.nameDisputed) out.emplace_back("name");
  if (c.birthdateDisputed) out.emplace_back("birthdate");
  if (c.genderDisputed) out.emplace_back("gender");
  return out;
}

// The provider hashes code_verifier and compares it with the challenge from the authorisation
// step, so it must be the verifier of this same sign-in. redirect_uri likewise repeats the address
// sent then.
std::string realMeTokenExchange(const RealMeSettings& s, std::string_view code, std::string_view verifier) {
  const std::string form = "client_id=" + http::QueryEscape(s.clientID) +
                           "&client_secret=" + http::QueryEscape(s.clientSecret) + "&code=" + http::QueryEscape(code) +
                           "&code_verifier=" + http::QueryEscape(verifier) +
                           "&grant_type=authorization_code&redirect_uri=" + http::QueryEscape(s.callbackURL);
  const RealmeAnswer a = realmeFetch(s.tokenURL, s.timeout, form);
  if (!a.error.empty()) throw Error("token endpoint: " + a.error);
  if (a.status != 200) throw Error("token endpoint status " + std::to_string(a.status) + ": " + a.body);
  json j = json::parse(a.body, nullptr, false);
  if (!j.is_object()) throw Error("parse token response: not JSON");
  // The member may be absent, but if present it must be an integer; its value is not used
  // afterwards.
  if (j.contains("id_token_expires_in") && !j["id_token_expires_in"].is_number_integer())
    throw Error("parse token response: id_token_expires_in is not a number");
  const std::string idToken = realmeStr(j, "id_token");
  if (idToken.empty()) throw Error("token response missing id_token");
  return idToken;
}

// Loads the keys before looking at the token, so an unreachable provider is reported ahead of a
// malformed token. Claims are read into the result after the signature, times, issuer, audience
// and nonce have passed.
RealMeClaims verifyRealMeIDToken(const RealMeSettings& s, std::string_view token, std::string_view nonce) {
  auto keys = keySet(s, false);
  const size_t d1 = token.find('.'), d2 = d1 == std::string_view::npos ? d1 : token.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos)
    throw Error("parse id token: not a compact JWS");
  auto h = auth::DecodeBase64URLRaw(token.substr(0, d1)),
       p = auth::DecodeBase64URLRaw(token.substr(d1 + 1, d2 - d1 - 1)),
       sig = auth::DecodeBase64URLRaw(token.substr(d2 + 1));
  if (!h || !p || !sig) throw Error("parse id token: not base64url");
  json header = json::parse(*h, nullptr, false), claims = json::parse(*p, nullptr, false);
  if (!header.is_object() || !claims.is_object()) throw Error("parse id token: not JSON");
  if (realmeStr(header, "alg") != "RS256") throw Error("parse id token: alg not RS256");
  const std::string kid = realmeStr(header, "kid");
  if (kid.empty()) throw Error("parse id token: id token missing kid header");
  auto key = keys->find(kid);
  if (key == keys->end()) {
    keys = keySet(s, true);  // a rotated set: looked for once more
    // The iterator from the first lookup belongs to the old map, so the search has to be repeated
    // in the new one. The local keys pointer keeps that map alive while key is in use.
    key = keys->find(kid);
    if (key == keys->end()) throw Error("parse id token: no matching jwk for kid " + kid);
  }
  // The signed text is the encoded header and payload with the dot between them, exactly as
  // received.
  if (!crypto::VerifyRSASignature(key->second.get(), "RS256", token.substr(0, d2), *sig))
    throw Error("parse id token: signature invalid");
  const double now = std::chrono::duration<double>(nowOf(s).time_since_epoch()).count();
  // No leeway is given: an exp equal to the current time is already expired, while an nbf equal to
  // it is valid.
  if (auto exp = claims.find("exp"); exp != claims.end() && (!exp->is_number() || exp->get<double>() <= now))
    throw Error("parse id token: token is expired");
  if (auto nbf = claims.find("nbf"); nbf != claims.end() && (!nbf->is_number() || nbf->get<double>() > now))
    throw Error("parse id token: token is not valid yet");
  // Compared with issuerURL exactly as configured. keySet() ignores a trailing slash but this test
  // does not, so the setting has to match the token's iss to the character.
  if (realmeStr(claims, "iss") != s.issuerURL)
    throw Error("iss mismatch: got \"" + realmeStr(claims, "iss") + "\" want \"" + s.issuerURL + "\"");
  bool audOK = false;
  if (auto aud = claims.find("aud"); aud != claims.end()) {
    if (aud->is_string()) audOK = aud->get<std::string>() == s.clientID;
    else if (aud->is_array())
      for (const auto& a : *aud) audOK = audOK || (a.is_string() && a.get<std::string>() == s.clientID);
  }
  if (!audOK) throw Error("aud does not contain client_id");
  // An absent nonce claim reads as "", so without the empty test an empty expected nonce would
  // match it.
  if (realmeStr(claims, "nonce") != nonce || nonce.empty()) throw Error("nonce mismatch");
  RealMeClaims c;
  c.sub = realmeStr(claims, "sub");
  if (c.sub.empty()) throw Error("id token missing sub");
  // From here on a claim that is absent or not a string is left empty without an error; sub is the
  // one profile value that must be there.
  c.fit = realmeStr(claims, "fit");
  c.acr = realmeStr(claims, "acr");
  c.givenName = realmeStr(claims, "given_name");
  c.middleName = realmeStr(claims, "middle_name");
  c.familyName = realmeStr(claims, "family_name");
  c.birthdate = realmeStr(claims, "birthdate");
  c.gender = realmeStr(claims, "gender");
  c.nameDisputed = flag(claims, "name_disputed");
  c.birthdateDisputed = flag(claims, "birthdate_disputed");
  c.genderDisputed = flag(claims, "gender_disputed");
  return c;
}

// Drops the keys of all issuers, so the next check downloads them again. A verification already
// running keeps the set it holds.
void resetRealMeKeyCache() {
  std::lock_guard lock(cacheMu);
  cache().clear();
}

}  // namespace oidc
