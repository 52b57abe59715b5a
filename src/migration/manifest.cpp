// The migration manifest: table hashes, the canonical text, the signature check.
#include "migration/manifest.h"

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

#include "runtime/encoding.h"
#include "runtime/sha256.h"

namespace migration {
namespace {

// Digests a migration's rows table by table, lays the digests out as canonical text and checks an
// Ed25519 signature over that text. BuildManifest hashes each table with hashTable and fills the
// total from canonicalNoTotal; signedMessage joins the two. VerifyAgainst checks the signature
// first, so the claimed manifest is authenticated before it is compared with one rebuilt from the
// received rows.
std::string hex(const unsigned char* d, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) out += {kHex[d[i] >> 4], kHex[d[i] & 15]};
  return out;
}

}  // namespace

std::string hashTable(const std::vector<std::string_view>& rows) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> c(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!c || EVP_DigestInit_ex(c.get(), EVP_sha256(), nullptr) != 1) throw std::runtime_error("migration: sha256 init");
  for (auto row : rows) {
    unsigned char len[8];
    std::uint64_t n = row.size();
    // Fills from the last byte back, so 258 ends in 1, 2. Without the length, rows "ab","c" and
    // "a","bc" would hash alike.
    for (int i = 7; i >= 0; --i, n >>= 8) len[i] = static_cast<unsigned char>(n & 0xff);
    EVP_DigestUpdate(c.get(), len, sizeof len);
    EVP_DigestUpdate(c.get(), row.data(), row.size());
  }
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(c.get(), d, &n);
  return hex(d, n);
}

Manifest BuildManifest(std::int64_t version, std::string_view source, const std::vector<Table>& tables) {
  Manifest m;
  m.Version = version;
  m.Source = std::string(source);
  m.Tables.reserve(tables.size());
  for (const auto& t : tables)
    m.Tables.push_back({t.Name, static_cast<std::int64_t>(t.Rows.size()), hashTable(t.Rows)});
  // The tables must be filled in first, since the total covers their lines.
  m.Total = runtime::Sha256Hex(canonicalNoTotal(m));
  return m;
}

std::string canonicalNoTotal(const Manifest& m) {
  // Signer and receiver must produce this text byte for byte; any change to it invalidates
  // existing signatures.
  std::string out = fmt::format("migsig/1\nv={}\ns={}\n", m.Version, m.Source);
  for (const auto& t : m.Tables) out += fmt::format("t={};n={};h={}\n", t.Name, t.Count, t.SHA256);
  return out;
}

std::string signedMessage(const Manifest& m) { return canonicalNoTotal(m) + "total=" + m.Total; }

bool Verify(std::string_view pubKey, std::string_view sigBase64, const Manifest& m) {
  auto sig = runtime::base64Decode(sigBase64);
  // Ed25519 has 32-byte public keys and 64-byte signatures; other sizes are refused before OpenSSL
  // is called.
  if (!sig || pubKey.size() != 32 || sig->size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(pubKey.data()),
                                  pubKey.size()),
      &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  const std::string msg = signedMessage(m);
  // Ed25519 hashes internally, so the digest argument is null and the one-shot call is used. Only
  // 1 means a match; errors may be negative.
  bool ok = key && md && EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                             reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
  // A failed call leaves entries in the thread's OpenSSL error queue, where later code could take
  // them for its own.
  ERR_clear_error();
  return ok;
}

void VerifyAgainst(std::string_view pubKey, std::string_view sigBase64, const std::vector<Table>& actual,
                   const Manifest& claimed) {
  if (sigBase64.empty()) throw IntegrityError("missing manifest signature");
  if (!Verify(pubKey, sigBase64, claimed))
    throw IntegrityError("manifest signature invalid (untrusted or tampered sender)");
  const Manifest rebuilt = BuildManifest(claimed.Version, claimed.Source, actual);
  // Equal sizes keep the index below in range for both lists.
  if (rebuilt.Tables.size() != claimed.Tables.size())
    throw IntegrityError(
        fmt::format("table set differs (got {}, manifest {})", rebuilt.Tables.size(), claimed.Tables.size()));
  for (size_t i = 0; i < claimed.Tables.size(); ++i) {
    const auto& got = rebuilt.Tables[i];
    const auto& want = claimed.Tables[i];
    if (got.Name != want.Name)
      throw IntegrityError(fmt::format("table order/name mismatch at {} (\"{}\" vs \"{}\")", i, got.Name, want.Name));
    // Compared before the hash, so a dropped row is reported as a count difference.
    if (got.Count != want.Count)
      throw IntegrityError(
          fmt::format("{} row count {} != manifest {} (rows added/dropped)", want.Name, got.Count, want.Count));
    if (got.SHA256 != want.SHA256) throw IntegrityError(want.Name + " content hash mismatch (poisoned/tampered rows)");
  }
  // With all tables equal, only a claimed total that is not the hash of its own text gets here.
  if (rebuilt.Total != claimed.Total) throw IntegrityError("total hash mismatch");
}

}  // namespace migration
