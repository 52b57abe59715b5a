// Category unsubscribe links.
#include "handler/mail/category_links.h"

#include <openssl/crypto.h>

#include <charconv>
#include <chrono>

#include "auth/token.h"
#include "http/linkparams.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

// The keyed hash covers owner, category and expiry, so changing any of them in a link breaks its
// token. GenerateUnsubscribeURL and ValidateUnsubscribeToken both rely on this exact format;
// altering it voids links already sent.
std::string ComputeUnsubscribeToken(std::string_view ownerID, std::string_view category, std::string_view secret,
                                    std::int64_t expiry) {
  const std::string mac =
      auth::HmacSHA256(secret, std::string(ownerID) + ":" + std::string(category) + ":" + std::to_string(expiry));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Half of the 32-byte hash is used, which gives 32 hex characters.
  for (size_t i = 0; i < 16; ++i) {
    // Without the cast a signed char above 0x7f would give a negative index. Byte 0xaf becomes
    // "a", then "f".
    out += kHex[static_cast<unsigned char>(mac[i]) >> 4];
    out += kHex[static_cast<unsigned char>(mac[i]) & 15];
  }
  return out;
}

// Returns the owner's secret, creating it on first use, or an empty string on failure. Callers
// must never sign with the empty value.
std::string getOrCreateUnsubscribeSecret(Handler& h, std::string_view ownerID) {
  auto read = [&] {
    std::string secret;
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(unsubscribe_secret, '') FROM owners WHERE id = $1::uuid", {ownerID}).Scan(secret);
    });
    return secret;
  };
  try {
    if (std::string s = read(); !s.empty()) return s;
  } catch (const std::exception&) {
  }
  try {
    // Only where it is still null: of two first uses, the first sets it and both read it.
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec("UPDATE owners SET unsubscribe_secret = $2 WHERE id = $1::uuid AND unsubscribe_secret IS NULL",
             {ownerID, runtime::New()});
    });
  } catch (const std::exception& e) {
    logging::Error("getOrCreateUnsubscribeSecret: update", {{"owner", std::string(ownerID)}, {"err", e.what()}});
    return {};
  }
  // Read again instead of returning the generated value, since the update may have matched no row.
  try {
    return read();
  } catch (const std::exception&) {
    return {};
  }
}

// Returns an empty string when the category, public base or secret is missing, so callers must be
// ready to have no link.
std::string GenerateUnsubscribeURL(Handler& h, std::string_view ownerID, std::string_view category) {
  if (category.empty()) return {};
  const std::string base = h.cfg().PublicBase();
  if (base.empty()) return {};
  const std::string secret = getOrCreateUnsubscribeSecret(h, ownerID);
  if (secret.empty()) return {};
  // Seven days are 604800 seconds: a link made at 1741392000 expires at 1741996800.
  const std::int64_t exp =
      std::chrono::duration_cast<std::chrono::seconds>(h.clock().Now().time_since_epoch()).count() + 7 * 86400;
  return base + "/notifications/unsubscribe/" +
         http::packLinkParams({{"oid", {std::string(ownerID)}},
                               {"cat", {std::string(category)}},
                               {"exp", {std::to_string(exp)}},
                               {"token", {ComputeUnsubscribeToken(ownerID, category, secret, exp)}}});
}

bool ValidateUnsubscribeToken(Handler& h, std::string_view ownerID, std::string_view category, std::string_view expiry,
                              std::string_view token) {
  if (ownerID.empty() || category.empty() || expiry.empty() || token.empty()) return false;
  std::int64_t exp = 0;
  // The whole text must be a number that fits: "123x", "+123" and an overflowing value are all
  // refused.
  auto [end, ec] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), exp);
  if (ec != std::errc() || end != expiry.data() + expiry.size()) return false;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(h.clock().Now().time_since_epoch()).count();
  // A link is still valid in the very second it expires.
  if (exp < now) return false;
  const std::string secret = getOrCreateUnsubscribeSecret(h, ownerID);
  if (secret.empty()) return false;
  const std::string want = ComputeUnsubscribeToken(ownerID, category, secret, exp);
  // The length is compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides. Its running time does not reveal where they differ.
  return token.size() == want.size() && CRYPTO_memcmp(token.data(), want.data(), want.size()) == 0;
}

}  // namespace handler
