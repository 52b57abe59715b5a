// Signed bearer tokens: signing and verification of every kind.
#include "auth/token.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace auth {
namespace {

// A fixed text, so each token signed here begins with the same first part. verifySigned parses the
// header and compares only alg.
constexpr std::string_view kHeader = R"({"alg":"HS256","typ":"JWT"})";
// The position of a character is its 6-bit value; DecodeBase64URLRaw computes the same order by
// ranges, so the two must stay in step.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The two owner-link kinds at the end share the pending lifetime but not its key, see KeyFor.
std::int64_t lifetimeOf(TokenKind k) {
  switch (k) {
    case TokenKind::Session: return kSessionLifetime;
    case TokenKind::Pending: return kPendingLifetime;
    case TokenKind::Device: return kDeviceLifetime;
    case TokenKind::Admin: return kAdminLifetime;
    case TokenKind::AdminPending: return kAdminPendingLifetime;
    case TokenKind::Impersonate: return kImpersonateLifetime;
    case TokenKind::Applicant: return kApplicantLifetime;
    case TokenKind::XeroOwner: return kPendingLifetime;
    case TokenKind::TradeOwner: return kPendingLifetime;
  }
  // Reached only by a value outside the enumerators. With a lifetime of 0, exp equals iat and
  // verify refuses the token from the start.
  return 0;
}

// Fractions of a second are dropped, so iat can lie up to a second before the moment of signing.
std::int64_t unixSeconds(runtime::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Signs the claims of one token. ss, sg and imp are written only for the kinds that carry them.
std::string sign(TokenKind kind, std::string_view subject, std::string_view secretKey, std::int64_t sessionStart,
                 std::string_view adminID, const runtime::Clock& clock, std::int64_t generation = 0,
                 std::int64_t lifetime = 0, std::string_view adminSession = {}) {
  const std::int64_t now = unixSeconds(clock.Now());
  // The ordered object writes claims in the order they are added, so equal inputs at the same
  // second give the same token text.
  nlohmann::ordered_json claims = nlohmann::ordered_json::object();
  // An empty subject leaves the claim out, and verifySigned refuses a token without a sub.
  if (!subject.empty()) claims["sub"] = std::string(subject);
  // A positive lifetime replaces that of the kind. With now = 1000 and lifetime 600 the token
  // expires at 1600; with 0 the kind's own applies.
  claims["exp"] = now + (lifetime > 0 ? lifetime : lifetimeOf(kind));
  claims["iat"] = now;
  if ((kind == TokenKind::Impersonate || kind == TokenKind::Applicant) && !adminID.empty())
    claims["imp"] = std::string(adminID);
  if (!adminSession.empty()) claims["as"] = std::string(adminSession);
  // A sessionStart of 0 means the session begins with this token. A caller renewing a session
  // passes the old start, so ss stays put while iat moves on.
  if (kind == TokenKind::Session) claims["ss"] = sessionStart != 0 ? sessionStart : now;
  // Generation 0 is not written; it reads back as 0 through the default in Verified, so both forms
  // mean the same.
  if ((kind == TokenKind::Session || kind == TokenKind::Applicant) && generation != 0) claims["sg"] = generation;
  std::string input = Base64URLRaw(kHeader) + "." + Base64URLRaw(claims.dump());
  // The HMAC covers the encoded text of header and claims including the dot between them, which is
  // exactly the part verifySigned hashes again.
  return input + "." + Base64URLRaw(HmacSHA256(KeyFor(kind, secretKey), input));
}

// The claims of a token whose signature held, not yet checked against the clock. Absent optional
// claims keep these defaults; hasIat tells a missing iat from one that is 0.
struct Verified {
  std::string sub;
  std::int64_t ss = 0;
  std::int64_t sg = 0;
  std::int64_t iat = 0;
  bool hasIat = false;
  std::string imp;
  std::string as;  // the console session an operator's view came from
  std::int64_t exp = 0;
  std::optional<std::int64_t> nbf;
};

// A JSON number as whole seconds (fractions are cut); nothing for any other value.
std::optional<std::int64_t> numericDate(const nlohmann::json& v) {
  // Whole numbers are taken as they stand, without a detour through double that could round large
  // ones.
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Up to 9.0e15, just under 2^53, a double holds whole numbers exactly and the cast to 64 bits
    // cannot overflow. 1700000000.9 becomes 1700000000.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(std::floor(d));
  }
  return std::nullopt;
}

// Everything of a verification but the clock: layout, algorithm, signature and claims. The
// answer depends on the kind, the secret key and the token text alone.
std::optional<Verified> verifySigned(TokenKind kind, std::string_view token, std::string_view secretKey) {
  // Exactly two dots are required, giving three parts. In "aa.bb.cc" d1 is 2 and d2 is 5; a
  // missing or a third dot ends the check before anything is decoded.
  const size_t d1 = token.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  const size_t d2 = token.find('.', d1 + 1);
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view h64 = token.substr(0, d1), c64 = token.substr(d1 + 1, d2 - d1 - 1), s64 = token.substr(d2 + 1);
  auto headerText = DecodeBase64URLRaw(h64);
  if (!headerText) return std::nullopt;
  // With exceptions off, bad JSON gives a discarded value, which is not an object and so is
  // refused by the next line.
  nlohmann::json header = nlohmann::json::parse(*headerText, nullptr, false);
  if (!header.is_object()) return std::nullopt;
  // Only the algorithm this system signs with; "none", RSA, EC and the other HMAC sizes are
  // refused before any key is used.
  auto alg = header.find("alg");
  if (alg == header.end() || !alg->is_string() || alg->get<std::string>() != "HS256") return std::nullopt;

  auto sig = DecodeBase64URLRaw(s64);
  // The length must be settled first, because the comparison below reads 32 bytes from both
  // buffers.
  if (!sig || sig->size() != 32) return std::nullopt;
  // Hashes the received text up to the second dot, not a re-encoded copy, so spacing or claim
  // order in the JSON makes no difference.
  const std::string want = HmacSHA256(KeyFor(kind, secretKey), token.substr(0, d2));
  // Runs in the same time wherever the first difference lies, so timing does not tell how many
  // bytes of a guess were right.
  if (CRYPTO_memcmp(want.data(), sig->data(), 32) != 0) return std::nullopt;

  // The claims are decoded only now, after the signature held, so nothing below works on text that
  // was not signed with this key.
  auto claimsText = DecodeBase64URLRaw(c64);
  if (!claimsText) return std::nullopt;
  nlohmann::json claims = nlohmann::json::parse(*claimsText, nullptr, false);
  if (!claims.is_object()) return std::nullopt;

  Verified v;
  // Every token this system signs expires; one without an expiry is refused.
  auto exp = claims.find("exp");
  if (exp == claims.end()) return std::nullopt;
  auto expSec = numericDate(*exp);
  if (!expSec) return std::nullopt;
  v.exp = *expSec;
  // nbf may be absent, but one that is present and not a number refuses the token instead of being
  // ignored. iat is handled the same way.
  if (auto nbf = claims.find("nbf"); nbf != claims.end()) {
    v.nbf = numericDate(*nbf);
    if (!v.nbf) return std::nullopt;
  }

  auto sub = claims.find("sub");
  if (sub == claims.end() || !sub->is_string()) return std::nullopt;
  v.sub = sub->get<std::string>();
  if (v.sub.empty()) return std::nullopt;
  if (auto iat = claims.find("iat"); iat != claims.end()) {
    auto iatSec = numericDate(*iat);
    if (!iatSec) return std::nullopt;
    v.iat = *iatSec;
    v.hasIat = true;
  }
  // Stricter than the dates: ss and sg must be integers, and a fraction is refused where
  // numericDate would cut it.
  if (auto ss = claims.find("ss"); ss != claims.end()) {
    if (!ss->is_number_integer()) return std::nullopt;
    v.ss = ss->get<std::int64_t>();
  }
  if (auto sg = claims.find("sg"); sg != claims.end()) {
    if (!sg->is_number_integer()) return std::nullopt;
    v.sg = sg->get<std::int64_t>();
  }
  if (auto imp = claims.find("imp"); imp != claims.end()) {
    if (!imp->is_string()) return std::nullopt;
    v.imp = imp->get<std::string>();
  }
  if (auto as = claims.find("as"); as != claims.end()) {
    if (!as->is_string()) return std::nullopt;
    v.as = as->get<std::string>();
  }
  // An operator's view names the operator and the console session it came from.
  if (kind == TokenKind::Impersonate && (v.imp.empty() || v.as.empty())) return std::nullopt;
  // An applicant token without imp is the applicant's own. With imp it is an operator's view and
  // must also name the console session.
  if (kind == TokenKind::Applicant && !v.imp.empty() && v.as.empty()) return std::nullopt;
  return v;
}

// The tokens this thread verified lately, with what their signed part said. A browser sends the
// same session cookie with every request, and more than one link of a request verifies it: a
// repeat skips the two JSON parses and the HMAC. An entry answers only for the same kind, the same
// secret key and the same token text, byte for byte (a forged token is never in it: only tokens
// whose signature verified are kept); the clock is checked on every use, so an expired token
// fails as before. Direct-mapped: a new token takes the slot of its hash.
class VerifiedTokens {
 public:
  // The pointer leads into the slot and holds until keep overwrites it, so verify copies the
  // claims at once.
  const Verified* find(TokenKind kind, std::string_view token, std::string_view secretKey) const {
    const Entry& e = slots_[slotOf(kind, token)];
    // The token is a credential: its text is compared in constant time, as the signature was.
    if (e.used && e.kind == kind && e.token.size() == token.size() && e.secret == secretKey &&
        CRYPTO_memcmp(e.token.data(), token.data(), token.size()) == 0)
      return &e.v;
    return nullptr;
  }
  void keep(TokenKind kind, std::string_view token, std::string_view secretKey, const Verified& v) {
    // Longer tokens are verified in full each time, which bounds the memory the table can hold per
    // thread.
    if (token.size() > kMaxToken) return;
    // Whatever was in the slot is replaced without a check. That costs the displaced token one
    // full verification at its next use and nothing else.
    Entry& e = slots_[slotOf(kind, token)];
    e.used = true;
    e.kind = kind;
    e.token.assign(token);
    e.secret.assign(secretKey);
    e.v = v;
  }

 private:
  static constexpr size_t kSlots = 64;
  static constexpr size_t kMaxToken = 2048;
  struct Entry {
    bool used = false;
    TokenKind kind{};
    std::string token;
    std::string secret;
    Verified v;
  };
  // Two tokens may share a slot; find compares every field, so a collision is a miss and not a
  // wrong answer. The kind is mixed in so that one text checked under two kinds usually lands in
  // two slots.
  static size_t slotOf(TokenKind kind, std::string_view token) {
    return (std::hash<std::string_view>{}(token) ^ static_cast<size_t>(kind)) % kSlots;
  }
  std::array<Entry, kSlots> slots_{};
};

std::optional<Verified> verify(TokenKind kind, std::string_view token, std::string_view secretKey,
                               const runtime::Clock& clock) {
  // One table per thread, so neither lookup nor update needs a lock.
  thread_local VerifiedTokens recent;
  std::optional<Verified> v;
  if (const Verified* hit = recent.find(kind, token, secretKey)) {
    v = *hit;
  } else {
    v = verifySigned(kind, token, secretKey);
    if (!v) return std::nullopt;
    // Kept before the clock is read, so a token that is expired or not yet valid may sit in the
    // table. The two checks below run for hits and misses alike.
    recent.keep(kind, token, secretKey, *v);
  }
  const runtime::TimePoint now = clock.Now();
  // The expiry second itself is already too late: with exp 1000 a token passes at 999.9 and fails
  // at 1000. nbf is the other way round, valid from its own second on.
  if (!(now < runtime::TimePoint(std::chrono::seconds(v->exp)))) return std::nullopt;
  if (v->nbf && now < runtime::TimePoint(std::chrono::seconds(*v->nbf))) return std::nullopt;
  return v;
}

// Verification never throws: an HMAC failure is as good as an invalid token.
std::optional<Verified> verifySafe(TokenKind kind, std::string_view token, std::string_view secretKey,
                                   const runtime::Clock& clock) {
  try {
    return verify(kind, token, secretKey, clock);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// For the kinds whose callers need just the subject. A bad signature, an expired token and an HMAC
// failure all give the same empty answer.
std::optional<std::string> subjectOf(TokenKind kind, std::string_view token, std::string_view secretKey,
                                     const runtime::Clock& clock) {
  auto v = verifySafe(kind, token, secretKey, clock);
  if (!v) return std::nullopt;
  return v->sub;
}

}  // namespace

// Each kind signs with the secret plus its own suffix, and a session with the bare secret. A
// pending or device token offered as a session therefore fails at the signature, and no claim has
// to name the kind. Changing a suffix invalidates all tokens of that kind.
std::string KeyFor(TokenKind kind, std::string_view secretKey) {
  std::string key(secretKey);
  switch (kind) {
    case TokenKind::Session: break;
    case TokenKind::Pending: key += "tb:pending"; break;
    case TokenKind::Device: key += "tb:device"; break;
    case TokenKind::Admin: key += "tb:admin"; break;
    case TokenKind::AdminPending: key += "tb:adminpending"; break;
    case TokenKind::Impersonate: key += "tb:impersonate"; break;
    case TokenKind::Applicant: key += "tb:applicant"; break;
    case TokenKind::XeroOwner: key += "tb:xero-owner"; break;
    case TokenKind::TradeOwner: key += "tb:trademe-owner"; break;
  }
  return key;
}

namespace {

// HMAC-SHA256 contexts already keyed, a few per thread. OpenSSL 3's one-shot HMAC looks the
// algorithm up on every call (a shared lock and a table search); copying a keyed context costs
// less than half of that, and every signed-in request verifies a token.
class KeyedMACs {
 public:
  // The object is thread_local in HmacSHA256, so this runs when its thread ends.
  ~KeyedMACs() {
    for (auto& k : keyed_) EVP_MAC_CTX_free(k.ctx);
  }
  // A keyed context for key (owned here), or null when OpenSSL refuses.
  EVP_MAC_CTX* get(std::string_view key) {
    for (auto& k : keyed_)
      if (k.key == key) return k.ctx;
    // Fetched once for the process and shared by all threads; the initialisation of a
    // function-local static is thread-safe in C++.
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    // An empty key is turned away here and served by the one-shot HMAC call in HmacSHA256.
    if (!mac || key.empty()) return nullptr;
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
                           OSSL_PARAM_construct_end()};
    if (!ctx || EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.data()), key.size(), params) != 1) {
      EVP_MAC_CTX_free(ctx);
      return nullptr;
    }
    // With eight keys held, the one added first makes room, however recently it was used. Its
    // context is freed by hand because erasing the entry drops only the pointer.
    if (keyed_.size() >= kMax) {
      EVP_MAC_CTX_free(keyed_.front().ctx);
      keyed_.erase(keyed_.begin());
    }
    // The key text is copied, as the caller's view may end before the entry does.
    keyed_.push_back({std::string(key), ctx});
    return ctx;
  }

 private:
  static constexpr size_t kMax = 8;
  struct Keyed {
    std::string key;
    EVP_MAC_CTX* ctx;
  };
  std::vector<Keyed> keyed_;
};

}  // namespace

// Returns the 32 raw bytes of the MAC, not hex. Throws when OpenSSL fails; verifySafe turns that
// into a refused token, while signing passes it on.
std::string HmacSHA256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  thread_local KeyedMACs macs;
  if (EVP_MAC_CTX* keyed = macs.get(key)) {
    // Works on a copy, since update and final would use up the keyed state that the next call
    // needs.
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_dup(keyed);
    size_t n = 0;
    const bool ok = ctx && EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1 &&
                    EVP_MAC_final(ctx, out, &n, sizeof out) == 1;
    // Freed ahead of the throw so a failure leaks nothing; freeing a null context does nothing.
    EVP_MAC_CTX_free(ctx);
    if (!ok) throw std::runtime_error("auth: sign: HMAC-SHA256 failed");
    return std::string(reinterpret_cast<char*>(out), n);
  }
  // The way for an empty key, or when no keyed context could be made.
  unsigned int len = 0;
  // HMAC accepts an empty key only through a non-null pointer.
  static const unsigned char kEmpty = 0;
  const void* k = key.empty() ? static_cast<const void*>(&kEmpty) : key.data();
  if (!HMAC(EVP_sha256(), k, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), out, &len))
    throw std::runtime_error("auth: sign: HMAC-SHA256 failed");
  return std::string(reinterpret_cast<char*>(out), len);
}

// Writes no "=" padding, so the length alone tells how many bytes the last group holds: two
// characters for one byte, three for two.
std::string Base64URLRaw(std::string_view bytes) {
  std::string out;
  // This is 4n/3 rounded up: 2, 3 and 4 characters for 1, 2 and 3 bytes.
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes make one 24-bit number that is read back in four 6-bit steps: "Man" is 0x4d616e
    // and becomes "TWFu". The unsigned casts stop bytes from 0x80 up from spreading their sign
    // bit.
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  if (bytes.size() - i == 1) {
    // The lone byte sits at the top of the 24 bits and the rest is zero: "M" gives 19 and 16,
    // hence "TQ".
    unsigned v = (unsigned char)bytes[i] << 16;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
  } else if (bytes.size() - i == 2) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
  }
  return out;
}

// Refuses padding, the "+" and "/" of plain base64 and white space, since val knows none of them.
// An empty text decodes to an empty string, not to nothing.
std::optional<std::string> DecodeBase64URLRaw(std::string_view text) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  // One character past a multiple of four carries 6 bits, too few for a byte, so no encoder
  // produces that length.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = val(c);
    if (v < 0) return std::nullopt;
    // High bits that were already written out are shifted off the top, which is well defined for
    // unsigned. For "TQ" acc becomes 19 * 64 + 16 = 1232, the upper 8 of 12 bits give 77, "M", and
    // the 4 left over are zero. "TR" leaves 1 there and is refused.
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // Leftover bits must be zero, so each text has exactly one decoding.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string SignToken(std::string_view ownerID, std::string_view secretKey, std::int64_t sessionStart,
                      const runtime::Clock& clock, std::int64_t generation) {
  return sign(TokenKind::Session, ownerID, secretKey, sessionStart, {}, clock, generation);
}
std::optional<std::string> VerifyToken(std::string_view token, std::string_view secretKey,
                                       const runtime::Clock& clock) {
  return subjectOf(TokenKind::Session, token, secretKey, clock);
}
// Also gives the claims a caller needs to judge the session beyond its signature and expiry;
// comparing start or generation with stored values is left to the caller.
std::optional<SessionClaims> VerifyTokenWithIssuedAt(std::string_view token, std::string_view secretKey,
                                                     const runtime::Clock& clock) {
  auto v = verifySafe(TokenKind::Session, token, secretKey, clock);
  if (!v) return std::nullopt;
  SessionClaims c;
  c.ownerID = v->sub;
  c.sessionStart = v->ss;
  c.generation = v->sg;
  // Stays at its default when the token has no iat, rather than pointing to 1970.
  if (v->hasIat) c.issuedAt = runtime::TimePoint(std::chrono::seconds(v->iat));
  return c;
}

std::string SignPendingToken(std::string_view ownerID, std::string_view secretKey, const runtime::Clock& clock) {
  return sign(TokenKind::Pending, ownerID, secretKey, 0, {}, clock);
}
std::optional<std::string> VerifyPendingToken(std::string_view token, std::string_view secretKey,
                                              const runtime::Clock& clock) {
  return subjectOf(TokenKind::Pending, token, secretKey, clock);
}

std::string SignXeroOwnerToken(std::string_view ownerID, std::string_view secretKey, const runtime::Clock& clock) {
  return sign(TokenKind::XeroOwner, ownerID, secretKey, 0, {}, clock);
}
std::optional<std::string> VerifyXeroOwnerToken(std::string_view token, std::string_view secretKey,
                                                const runtime::Clock& clock) {
  return subjectOf(TokenKind::XeroOwner, token, secretKey, clock);
}

std::string SignTradeOwnerToken(std::string_view ownerID, std::string_view secretKey, const runtime::Clock& clock) {
  return sign(TokenKind::TradeOwner, ownerID, secretKey, 0, {}, clock);
}
std::optional<std::string> VerifyTradeOwnerToken(std::string_view token, std::string_view secretKey,
                                                 const runtime::Clock& clock) {
  return subjectOf(TokenKind::TradeOwner, token, secretKey, clock);
}

std::string SignDeviceToken(std::string_view ownerID, std::string_view secretKey, const runtime::Clock& clock) {
  return sign(TokenKind::Device, ownerID, secretKey, 0, {}, clock);
}
std::optional<std::string> VerifyDeviceToken(std::string_view token, std::string_view secretKey,
                                             const runtime::Clock& clock) {
  return subjectOf(TokenKind::Device, token, secretKey, clock);
}

// Here the operator is the subject. In an impersonation token the subject is the owner and the
// operator goes into imp.
std::string SignPendingAdminToken(std::string_view adminID, std::string_view secretKey, const runtime::Clock& clock) {
  return sign(TokenKind::AdminPending, adminID, secretKey, 0, {}, clock);
}
std::optional<std::string> VerifyPendingAdminToken(std::string_view token, std::string_view secretKey,
                                                   const runtime::Clock& clock) {
  return subjectOf(TokenKind::AdminPending, token, secretKey, clock);
}

// Both adminID and adminSession must be non-empty: an empty one is left out of the claims, and
// verifySigned then refuses the token.
std::string SignImpersonateToken(std::string_view ownerID, std::string_view adminID, std::string_view adminSession,
                                 std::string_view secretKey, const runtime::Clock& clock) {
  return sign(TokenKind::Impersonate, ownerID, secretKey, 0, adminID, clock, 0, 0, adminSession);
}
std::optional<ImpersonateClaims> VerifyImpersonateToken(std::string_view token, std::string_view secretKey,
                                                        const runtime::Clock& clock) {
  auto v = verifySafe(TokenKind::Impersonate, token, secretKey, clock);
  if (!v) return std::nullopt;
  return ImpersonateClaims{v->sub, v->imp, v->as};
}

std::string SignApplicantToken(std::string_view profileID, std::string_view secretKey, const runtime::Clock& clock,
                               std::int64_t generation) {
  return sign(TokenKind::Applicant, profileID, secretKey, 0, {}, clock, generation);
}
std::optional<ApplicantClaims> VerifyApplicantClaims(std::string_view token, std::string_view secretKey,
                                                     const runtime::Clock& clock) {
  auto v = verifySafe(TokenKind::Applicant, token, secretKey, clock);
  if (!v) return std::nullopt;
  // A token signed without a generation reports 0 here; empty imp and as mean the applicant signed
  // in personally.
  return ApplicantClaims{v->sub, v->sg, v->imp, v->as};
}
// Same kind and key as the applicant's own token, so both verifiers below and above accept it; it
// differs in imp, as and its separate lifetime.
std::string SignApplicantOperatorToken(std::string_view profileID, std::string_view adminID,
                                       std::string_view adminSession, std::string_view secretKey,
                                       const runtime::Clock& clock, std::int64_t generation) {
  return sign(TokenKind::Applicant, profileID, secretKey, 0, adminID, clock, generation, kApplicantOperatorLifetime,
              adminSession);
}
// Gives the profile alone and does not tell an operator's view from the applicant's own; a caller
// that must know uses VerifyApplicantClaims.
std::optional<std::string> VerifyApplicantToken(std::string_view token, std::string_view secretKey,
                                                const runtime::Clock& clock) {
  return subjectOf(TokenKind::Applicant, token, secretKey, clock);
}

}  // namespace auth
