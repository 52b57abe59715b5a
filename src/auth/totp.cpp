// TOTP through liboath.
#include "auth/totp.h"

#include <liboath/oath.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "http/url.h"
#include "runtime/ids.h"

namespace auth {
namespace {

// call_once lets concurrent callers share a single oath_init; decodeSecret calls this first, so
// the library is set up before it decodes or generates.
void initOath() {
  static std::once_flag once;
  std::call_once(once, [] { oath_init(); });
}

// Bytes enter acc from the right and leave in groups of five bits, high bits first. One byte 0xFF
// gives 31 ('7') and leaves three bits, which the last step shifts left by two to 28 ('4'): "74".
std::string base32NoPad(std::string_view bytes) {
  static constexpr char kAlpha[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out += kAlpha[(acc >> bits) & 31];
    }
  }
  if (bits > 0) out += kAlpha[(acc << (5 - bits)) & 31];
  return out;
}

// Gives nothing for a secret that fails to decode or decodes to no bytes. liboath allocates the
// output buffer, so both paths out release it with free.
std::optional<std::string> decodeSecret(std::string_view secretBase32) {
  initOath();
  std::string in(secretBase32);
  // liboath wants whole 8-character groups.
  while (in.size() % 8) in += '=';
  char* out = nullptr;
  size_t len = 0;
  if (oath_base32_decode(in.c_str(), in.size(), &out, &len) != OATH_OK || !out) {
    std::free(out);
    return std::nullopt;
  }
  std::string s(out, len);
  std::free(out);
  if (s.empty()) return std::nullopt;
  return s;
}

// step * 30 is the first second of that step, which liboath divides by 30 again to reach the same
// counter. A failure gives an empty string.
std::string codeFor(const std::string& key, std::int64_t step) {
  char buf[16] = {};
  if (oath_totp_generate(key.data(), key.size(), static_cast<time_t>(step * kTOTPStepSeconds), kTOTPStepSeconds, 0, 6,
                         buf) != OATH_OK)
    return {};
  return buf;
}

}  // namespace

TOTPKey totpGenerateSecret(std::string_view email) { return totpGenerateSecret(email, kTOTPIssuer); }

TOTPKey totpGenerateSecret(std::string_view email, std::string_view issuer) {
  if (email.empty()) throw std::runtime_error("generate TOTP: empty account name");
  // 20 bytes are 160 bits, exactly 32 base32 characters with no bits left over.
  std::string raw(20, '\0');
  try {
    runtime::RandomBytes(raw.data(), raw.size());
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("generate TOTP: ") + e.what());
  }
  return totpKeyOf(base32NoPad(raw), email, issuer);
}

TOTPKey totpKeyOf(std::string secretBase32, std::string_view email, std::string_view issuer) {
  TOTPKey k;
  k.secret = std::move(secretBase32);
  // The digits and period are literals here and must agree with the 6 in codeFor and with
  // kTOTPStepSeconds, or an authenticator would compute other codes.
  k.uri = "otpauth://totp/" + http::PathEscape(std::string(issuer) + ":" + std::string(email)) +
          "?algorithm=SHA1&digits=6&issuer=" + http::PathEscape(issuer) +
          "&period=30&secret=" + http::PathEscape(k.secret);
  return k;
}

std::int64_t TOTPStep(runtime::TimePoint t) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  // Rounds down for negative times too: -1 gives (-1 - 29) / 30 = -1, where plain division would
  // give 0.
  return secs >= 0 ? secs / kTOTPStepSeconds : (secs - kTOTPStepSeconds + 1) / kTOTPStepSeconds;
}

std::string TOTPCode(std::string_view secretBase32, std::int64_t step) {
  auto key = decodeSecret(secretBase32);
  if (!key) return {};
  return codeFor(*key, step);
}

std::optional<std::int64_t> MatchTOTPStep(std::string_view secretBase32, std::string_view code,
                                          runtime::TimePoint now) {
  // The comparison below reads six bytes of code, so the length must be settled first.
  if (code.size() != 6) return std::nullopt;
  for (char c : code)
    if (c < '0' || c > '9') return std::nullopt;
  auto key = decodeSecret(secretBase32);
  if (!key) return std::nullopt;
  const std::int64_t cur = TOTPStep(now);
  std::optional<std::int64_t> match;
  // Every candidate is computed and compared, so the time taken does not tell which one matched.
  for (std::int64_t step : {cur - 1, cur, cur + 1}) {
    std::string want = codeFor(*key, step);
    // If two steps share a code, the earliest one is kept.
    if (want.size() == 6 && CRYPTO_memcmp(want.data(), code.data(), 6) == 0 && !match) match = step;
  }
  return match;
}

}  // namespace auth
