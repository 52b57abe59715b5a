// The signed token, the honeypot and the proof of work of the public forms.
#include "antispam/antispam.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "runtime/ids.h"
#include "runtime/sha256.h"
#include "templates/helpers.h"

namespace antispam {
namespace {

// Held in milliseconds and atomic, so SetMinAge may store while request threads load it in
// verifyToken.
std::atomic<long long> minAgeMs{2000};

// Tokens that have passed once, with the time they were spent. A token is valid for at most
// kMaxAge after it was issued (never later than it was spent), so an entry older than that can go.
struct MemorySpentTokens final : SpentTokens {
  std::mutex mu;
  std::unordered_map<std::string, runtime::TimePoint> at;
  // Starts at the epoch, so under a present-day clock the first Spend prunes at once, on an empty
  // map.
  runtime::TimePoint lastPrune{};

  bool Spend(std::string_view token, runtime::TimePoint now) override {
    // The lock covers both the pruning and the insert, so when two threads post the same token at
    // once, one of them gets true and the other false.
    std::lock_guard lock(mu);
    // Pruning walks the whole map, so it is held to about once a minute of the caller's time
    // instead of every post.
    if (now - lastPrune > std::chrono::minutes(1)) {
      std::erase_if(at, [&](const auto& e) { return now - e.second > kMaxAge; });
      lastPrune = now;
    }
    // emplace leaves an existing entry untouched and reports false, so the test and the record are
    // a single step and a replay does not renew the stored time.
    return at.emplace(std::string(token), now).second;
  }
};

// Challenge and verifyToken both sign through here, so a change to the digest or its encoding
// invalidates the tokens already handed out.
std::string sign(std::string_view secret, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &len);
  return runtime::Hex(std::string_view(reinterpret_cast<const char*>(mac), len));
}

long long millis(runtime::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// A signed 64-bit hexadecimal number, the whole text (an optional sign, then hex digits).
bool parseHex64(std::string_view s, long long& out) {
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  // Sixteen digits can still exceed the signed range: ffffffffffffffff passes here and is refused
  // by the errno test below.
  if (digits.empty() || digits.size() > 16) return false;
  // strtoll alone would also accept leading spaces and a 0x prefix, so the digits are checked
  // first.
  for (char c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  // strtoll sets errno on overflow but does not clear it on success; a stale value would look like
  // a failure.
  errno = 0;
  std::string text(s);
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 16);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

std::string escapeAttr(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

void SetMinAge(std::chrono::milliseconds age) { minAgeMs.store(age.count()); }
std::chrono::milliseconds MinAge() { return std::chrono::milliseconds(minAgeMs.load()); }

std::string formatDuration(std::chrono::milliseconds d) {
  long long ms = d.count();
  if (ms == 0) return "0s";
  std::string sign = ms < 0 ? "-" : "";
  // Unsigned subtraction gives the magnitude even of the most negative value, whose signed
  // negation would overflow.
  unsigned long long u = ms < 0 ? 0ULL - static_cast<unsigned long long>(ms) : static_cast<unsigned long long>(ms);
  if (u < 1000) return sign + std::to_string(u) + "ms";
  // For 3723000 ms: h is 1, m is 62 % 60 = 2, s is 3723 % 60 = 3 and frac is 0, giving 1h2m3s.
  unsigned long long h = u / 3600000, m = u / 60000 % 60, s = u / 1000 % 60, frac = u % 1000;
  std::string out = sign;
  if (h) out += std::to_string(h) + "h";
  // Minutes print after hours even when zero, as in 1h0m5s.
  if (h || m) out += std::to_string(m) + "m";
  out += std::to_string(s);
  if (frac) {
    std::string f = std::to_string(frac);
    // Padding comes before trimming: 1050 ms has frac 50, which becomes 050 and then 05, so it
    // prints 1.05s and not 1.5s.
    f = std::string(3 - f.size(), '0') + f;
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out + "s";
}

std::string Challenge(std::string_view secret, const runtime::Clock& clock) {
  char ts[32];
  std::snprintf(ts, sizeof ts, "%llx", static_cast<unsigned long long>(millis(clock.Now())));
  // The random part keeps two tokens issued in the same millisecond apart, which matters because
  // Spend tells tokens apart by their text alone.
  unsigned char nonce[8];
  runtime::RandomBytes(nonce, sizeof nonce);
  std::string payload = std::string(ts) + "." + runtime::Hex(std::string_view(reinterpret_cast<char*>(nonce), 8));
  return payload + "." + sign(secret, payload);
}

// The token is escaped before it enters the double-quoted attribute. Of the fields written here,
// Verify reads hp, _tok and _pow; the age comes from the time inside the token, not from _ts.
html::SafeHtml HiddenFields(std::string_view token) {
  if (token.empty()) return {};
  const std::string tok = escapeAttr(token);
  std::string s =
      "<!-- antispam: honeypot -->"
      "<div style=\"position:absolute;left:-9999px;opacity:0;height:0;overflow:hidden\" aria-hidden=\"true\">"
      "<label for=\"antispam-hp\">Leave this field empty</label>"
      "<input type=\"text\" id=\"antispam-hp\" name=\"hp\" value=\"\" tabindex=\"-1\" autocomplete=\"off\"></div>"
      "<!-- antispam: server-signed token + pow answer -->"
      "<input type=\"hidden\" name=\"_tok\" id=\"antispam-tok\" value=\"" +
      tok +
      "\">"
      "<input type=\"hidden\" name=\"_pow\" id=\"antispam-pow\" value=\"\">"
      "<input type=\"hidden\" name=\"_ts\" id=\"antispam-ts\" value=\"\">"
      "<script src=\"" +
      html::staticURL("/static/antispam.js") + "\" defer></script>";
  return html::SafeHtml::Trusted(std::move(s));
}

// The signature is checked before the timestamp is parsed, so the age rests only on a time signed
// under this secret. Nothing is recorded here; single use is left to Verify.
std::string verifyToken(std::string_view secret, std::string_view token, runtime::TimePoint now) {
  size_t a = token.find('.');
  if (a == std::string_view::npos) return "malformed";
  size_t b = token.find('.', a + 1);
  if (b == std::string_view::npos) return "malformed";
  const std::string_view payload = token.substr(0, b), sig = token.substr(b + 1);
  const std::string want = sign(secret, payload);
  // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how much
  // matched. It reads want.size() bytes from both sides, hence the length test first.
  if (sig.size() != want.size() || CRYPTO_memcmp(sig.data(), want.data(), want.size()) != 0) return "bad signature";
  long long issued = 0;
  if (!parseHex64(token.substr(0, a), issued)) return "bad timestamp";
  const long long age = millis(now) - issued;
  // Loaded once, so the comparison and the message use the same limit.
  const long long minAge = minAgeMs.load();
  if (age < minAge)
    return "submitted after only " + formatDuration(std::chrono::milliseconds(age)) + " (min " +
           formatDuration(std::chrono::milliseconds(minAge)) + ")";
  const long long maxAge = std::chrono::duration_cast<std::chrono::milliseconds>(kMaxAge).count();
  if (age > maxAge) {
    // Rounded to the minute, halves away from zero.
    long long minutes = (age + 30000) / 60000;
    // An age of 1830000 ms (30m30s) becomes 1860000 / 60000 = 31 and prints 31m0s. An age equal to
    // either limit passes.
    return "token expired after " + formatDuration(std::chrono::minutes(minutes));
  }
  return "";
}

// Two zero bytes are 16 bits, about 65,536 tries on average for the solver against one hash here.
// The token is part of the hashed text, which ties the answer to it.
bool verifyPoW(std::string_view token, std::string_view answer) {
  if (answer.empty()) return false;
  std::string text = std::string(token) + ":" + std::string(answer);
  unsigned char d[SHA256_DIGEST_LENGTH];
  runtime::Sha256(text, d);
  return d[0] == 0 && d[1] == 0;
}

SpentTokens& ProcessSpentTokens() {
  static MemorySpentTokens* s = new MemorySpentTokens();  // never destroyed: request threads may outlive main
  return *s;
}

// Spend comes last because it records the token: a post that fails an earlier check leaves the
// token usable for another try.
std::string Verify(const http::Request& req, std::string_view secret, const runtime::Clock& clock, SpentTokens& spent) {
  if (!req.FormValue("hp").empty()) return "honeypot triggered";
  const std::string tok = req.FormValue("_tok");
  if (std::string err = verifyToken(secret, tok, clock.Now()); !err.empty()) return "token: " + err;
  if (!verifyPoW(tok, req.FormValue("_pow"))) return "proof-of-work invalid or missing";
  // One solved token, one post: a replayed form is refused like a forged one.
  if (!spent.Spend(tok, clock.Now())) return "token: already used";
  return "";
}

}  // namespace antispam
