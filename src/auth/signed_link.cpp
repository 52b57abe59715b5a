// Expiring signed links and invite references.
#include "auth/signed_link.h"

#include <openssl/crypto.h>

#include <charconv>

#include "auth/input_rules.h"
#include "auth/token.h"
#include "runtime/ids.h"

namespace auth {
namespace {

std::int64_t unixNow(const runtime::Clock& clock) {
  // Fractions of a second are dropped, so expiry is decided in whole seconds.
  return std::chrono::duration_cast<std::chrono::seconds>(clock.Now().time_since_epoch()).count();
}

std::optional<std::string> fromHex(std::string_view h) {
  if (h.size() % 2) return std::nullopt;
  std::string out(h.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(h.data() + 2 * i, h.data() + 2 * i + 2, v, 16);
    // from_chars stops quietly at the first character that is no hex digit: "5x" yields 5 without
    // an error, and only the pointer shows that one character was left over.
    if (ec != std::errc() || p != h.data() + 2 * i + 2) return std::nullopt;
    out[i] = static_cast<char>(v);
  }
  return out;
}

}  // namespace

std::string pmSignedToken(std::string_view secret, std::string_view payload, std::int64_t lifetimeSeconds,
                          const runtime::Clock& clock) {
  // The expiry is part of the signed text, so changing it breaks the MAC. The base64url alphabet
  // has no ".", which keeps the separators unambiguous whatever the payload holds.
  std::string head = Base64URLRaw(payload) + "." + std::to_string(unixNow(clock) + lifetimeSeconds);
  return head + "." + runtime::Hex(HmacSHA256(secret, head));
}

std::string pmVerifySignedToken(std::string_view secret, std::string_view token, const runtime::Clock& clock) {
  size_t a = token.find('.');
  // When there is no first dot, b becomes npos too, so the next test covers tokens with none, one,
  // or more than two dots.
  size_t b = a == std::string_view::npos ? a : token.find('.', a + 1);
  if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos)
    throw SignedLinkError("bad token format");
  auto mac = fromHex(token.substr(b + 1));
  const std::string want = HmacSHA256(secret, token.substr(0, b));
  // The lengths are compared first because CRYPTO_memcmp reads want.size() bytes from both sides.
  // Its running time does not depend on where the bytes differ, unlike that of ==.
  if (!mac || mac->size() != want.size() || CRYPTO_memcmp(mac->data(), want.data(), want.size()) != 0)
    throw SignedLinkError("bad token mac");
  std::string_view expText = token.substr(a + 1, b - a - 1);
  std::int64_t exp = 0;
  auto [p, ec] = std::from_chars(expText.data(), expText.data() + expText.size(), exp);
  if (expText.empty() || ec != std::errc() || p != expText.data() + expText.size())
    throw SignedLinkError("bad token exp");
  // Expiry is looked at only after the MAC has matched, so "token expired" is reported only for
  // tokens signed with this secret.
  if (exp < unixNow(clock)) throw SignedLinkError("token expired");
  auto payload = DecodeBase64URLRaw(token.substr(0, a));
  if (!payload) throw SignedLinkError("bad token payload");
  return *payload;
}

std::string generateShortToken() {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out;
  while (out.size() < 8) {
    // Sixteen bytes are drawn for eight characters, so another round is needed only when more than
    // eight of them are rejected.
    unsigned char buf[16];
    runtime::RandomBytes(buf, sizeof buf);
    for (unsigned char b : buf) {
      // 248 = 4 x 62: bytes from 248 up would favour the first eight characters, so they are drawn again.
      if (b >= 248) continue;
      out += kAlphabet[b % 62];
      if (out.size() == 8) break;
    }
  }
  return out;
}

std::string obscureEmail(std::string_view address) {
  const size_t at = address.find('@');
  // With a single character before the "@", keeping the first byte would show the whole local
  // part.
  if (at == std::string_view::npos || at < 2) return "***";
  return std::string(1, address[0]) + "***" + std::string(address.substr(at));
}

std::string invitePrefillToken(std::string_view secret, std::string_view email, std::string_view name,
                               const runtime::Clock& clock) {
  return pmSignedToken(secret, "prefill:" + normalizeEmail(email) + "|" + std::string(trimSpace(name)),
                       kPrefillLifetime, clock);
}

Prefill verifyInvitePrefillToken(std::string_view secret, std::string_view token, const runtime::Clock& clock) {
  const std::string payload = pmVerifySignedToken(secret, token, clock);
  constexpr std::string_view prefix = "prefill:";
  // pmVerifySignedToken accepts any payload signed under the same secret, so this check is what
  // keeps a token such as "claim:x|y" from being read as a prefill.
  if (!std::string_view(payload).starts_with(prefix)) throw SignedLinkError("prefill: wrong token kind");
  std::string_view rest = std::string_view(payload).substr(prefix.size());
  // Splitting at the first bar lets the name hold further ones.
  size_t bar = rest.find('|');
  if (bar == std::string_view::npos) throw SignedLinkError("prefill: bad payload format");
  return {std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

std::string refHash(std::string_view email, std::string_view secretKey) {
  // The suffix gives these hashes a different HMAC key from the signed tokens made with the same
  // secret.
  return runtime::Hex(HmacSHA256(std::string(secretKey) + ":invite-ref", email)).substr(0, 6);
}

std::string InviteRefToken(std::string_view tenantEmail, std::string_view landlordEmail, std::string_view secretKey) {
  // Each half is always six characters, so the joined form can be split without a separator.
  return refHash(tenantEmail, secretKey) + refHash(landlordEmail, secretKey);
}

std::string InviteRefPath(std::string_view tenantEmail, std::string_view landlordEmail, std::string_view secretKey) {
  return refHash(tenantEmail, secretKey) + "/" + refHash(landlordEmail, secretKey);
}

}  // namespace auth
