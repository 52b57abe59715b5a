// Expiring signed tokens and document links.
#include "store/localdocs/signed_link.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>

#include "runtime/encoding.h"
#include "runtime/ids.h"

namespace localdocs {
namespace {

// EVP_MAX_MD_SIZE has room for the longest digest OpenSSL makes; SHA-256 fills 32 bytes of it, so
// only the first len bytes are encoded, giving 64 characters.
std::string hmacHex(std::string_view secret, std::string_view msg) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(msg.data()),
       msg.size(), mac, &len);
  return runtime::Hex(std::string_view(reinterpret_cast<char*>(mac), len));
}

// The base64url alphabet has no dot, so a payload may hold dots itself without upsetting the split
// in VerifySignedToken.
std::string b64urlNoPad(std::string_view bytes) {
  std::string s = runtime::base64URLEncode(bytes);
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

std::optional<std::string> decodeB64urlNoPad(std::string_view s) {
  // One character left over after groups of four carries six bits, less than a byte, so no encoder
  // produces such a length.
  if (s.size() % 4 == 1) return std::nullopt;
  // The variable named std does not disturb std::nullopt below: a name before :: is looked up
  // among namespaces and types only.
  std::string std;
  std.reserve(s.size() + 3);
  for (char c : s) {
    if (c == '-') std += '+';
    else if (c == '_') std += '/';
    else if (c == '+' || c == '/' || c == '=' || c == '\r' || c == '\n') return std::nullopt;
    else std += c;
  }
  while (std.size() % 4 != 0) std += '=';
  // The padding is back by now: "QQ" has become "QQ==", which decodes to "A".
  return runtime::base64Decode(std);
}

// The key comes last, so colons inside it cannot be mistaken for the method's.
std::string linkPayload(LinkMethod method, std::string_view key) {
  std::string p = method == LinkMethod::Get ? "doc:GET:" : "doc:PUT:";
  p.append(key);
  return p;
}

}  // namespace

std::string SignedToken(std::string_view secret, std::string_view payload, TimePoint expiry) {
  long long exp = std::chrono::duration_cast<std::chrono::seconds>(expiry.time_since_epoch()).count();
  std::string head = b64urlNoPad(payload) + "." + std::to_string(exp);
  return head + "." + hmacHex(secret, head);
}

std::optional<std::string> VerifySignedToken(std::string_view secret, std::string_view token, TimePoint now) {
  size_t d1 = token.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  size_t d2 = token.find('.', d1 + 1);
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) return std::nullopt;
  std::string_view head = token.substr(0, d2), mac = token.substr(d2 + 1);
  std::string want = hmacHex(secret, head);
  // The lengths are compared first because CRYPTO_memcmp reads want.size() bytes from both sides.
  if (mac.size() != want.size() || CRYPTO_memcmp(mac.data(), want.data(), want.size()) != 0) return std::nullopt;
  std::string_view expText = token.substr(d1 + 1, d2 - d1 - 1);
  long long exp = 0;
  auto [end, ec] = std::from_chars(expText.data(), expText.data() + expText.size(), exp);
  // The number must fill the whole field: "100x" stops early and is refused.
  if (ec != std::errc() || end != expText.data() + expText.size() || expText.empty()) return std::nullopt;
  long long nowSec = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // With an expiry of 100 the token still passes at 100.9 seconds, which truncates to 100, and
  // fails at 101.
  if (exp < nowSec) return std::nullopt;
  return decodeB64urlNoPad(token.substr(0, d1));
}

std::string SignLink(std::string_view secret, LinkMethod method, std::string_view key, TimePoint expiry) {
  return SignedToken(secret, linkPayload(method, key), expiry);
}

bool VerifyLink(std::string_view secret, LinkMethod method, std::string_view key, std::string_view token,
                TimePoint now) {
  if (secret.empty()) return false;
  auto payload = VerifySignedToken(secret, token, now);
  return payload && *payload == linkPayload(method, key);
}

}  // namespace localdocs
