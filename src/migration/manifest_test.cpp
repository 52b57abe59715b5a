// The migration manifest: known table hashes, the canonical text, and each verification failure in
// its order with its message.
#include "migration/manifest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>

#include "runtime/encoding.h"

namespace migration {
namespace {

// Runs a callable and returns the message of the IntegrityError it throws, so tests can compare
// exact texts; other exceptions pass through. Key makes repeatable Ed25519 signatures for these
// tests. The first test pins the hashes and the canonical text, and the second alters one thing at
// a time in a signed manifest, its signature, the key or the received tables, in the order
// VerifyAgainst checks them.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const IntegrityError& e) {
    return e.what();
  }
  return "no failure";
}

// An Ed25519 key pair whose 32-byte seed is one repeated byte, so each run gives the same keys and
// signatures.
struct Key {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> k{nullptr, &EVP_PKEY_free};
  explicit Key(char fill) {
    std::string seed(32, fill);
    k.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed.data()),
                                         32));
  }
  std::string pub() const {
    std::string p(32, '\0');
    // In and out: the buffer size going in, the written length coming back.
    size_t n = 32;
    EVP_PKEY_get_raw_public_key(k.get(), reinterpret_cast<unsigned char*>(p.data()), &n);
    return p;
  }
  std::string sign(const Manifest& m) const {
    std::string msg = signedMessage(m), sig(64, '\0');
    size_t n = 64;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument is null, as in Verify, because Ed25519 does its own hashing.
    EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, k.get());
    EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &n,
                   reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
    return runtime::base64Encode(sig);
  }
};

TEST(MigrationManifest, TableHashesAndCanonicalText) {
  // No rows means no input at all, not even a length, so this is the SHA-256 of the empty message.
  EXPECT_EQ(hashTable({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hashTable({R"({"a":1})"}), "37b3e6066c98ad57f90d4c840524b677383e4bc21f1e562e1426b753eb1e08f8");
  // The same bytes split into rows differently hash differently.
  EXPECT_EQ(hashTable({R"({"a":1})", R"({"b":2})"}).substr(0, 8), "b5a6830b");
  // Both calls hash the same 14 row bytes, split 7+7 above and 10+4 here; only the length prefixes
  // differ.
  EXPECT_EQ(hashTable({R"({"a":1}{"b)", R"(":2})"}).substr(0, 8), "5e9ef4d5");

  Manifest m = BuildManifest(1, "cloud", {{"owner", {R"({"id":"o"})"}}, {"properties", {"a", "b", "c"}}});
  EXPECT_EQ(canonicalNoTotal(m), "migsig/1\nv=1\ns=cloud\nt=owner;n=1;h=" + hashTable({R"({"id":"o"})"}) +
                                     "\nt=properties;n=3;h=" + hashTable({"a", "b", "c"}) + "\n");
  EXPECT_EQ(m.Total.size(), 64u);
  EXPECT_EQ(signedMessage(m), canonicalNoTotal(m) + "total=" + m.Total);
}

TEST(MigrationManifest, VerificationFailsAtTheFirstDifference) {
  const Key key('\x07'), other('\x08');
  // The rows are views of string literals, so the altered copies below stay valid.
  std::vector<Table> sent = {{"owner", {R"({"id":"o"})"}}, {"tenancies", {}}, {"transactions", {"t1", "t2", "t3"}}};
  const Manifest m = BuildManifest(1, "self_hosted", sent);
  const std::string sig = key.sign(m);
  EXPECT_EQ(failure([&] { VerifyAgainst(key.pub(), sig, sent, m); }), "no failure");
  EXPECT_TRUE(Verify(key.pub(), sig, m));

  const std::string prefix = "migration integrity check failed: ";
  auto check = [&](std::vector<Table> got, const std::string& want, const Manifest& claimed, const std::string& s,
                   const std::string& pub) {
    EXPECT_EQ(failure([&] { VerifyAgainst(pub, s, got, claimed); }), prefix + want);
  };
  // The key is empty too, which shows that the missing signature is reported before the key is
  // looked at.
  check(sent, "missing manifest signature", m, "", "");
  // A well-formed signature over the right message, but made with another key.
  check(sent, "manifest signature invalid (untrusted or tampered sender)", m, other.sign(m), key.pub());
  check(sent, "manifest signature invalid (untrusted or tampered sender)", m, "not base64!", key.pub());
  // 31 bytes here and 33 in the next check: a key of the wrong length gives the same message as a
  // bad signature.
  check(sent, "manifest signature invalid (untrusted or tampered sender)", m, sig, key.pub().substr(0, 31));
  check(sent, "manifest signature invalid (untrusted or tampered sender)", m, sig, key.pub() + "x");
  auto more = sent;
  // The extra table has no rows, yet the table count alone gives it away.
  more.push_back({"extra", {}});
  check(more, "table set differs (got 4, manifest 3)", m, sig, key.pub());
  auto swappedTables = sent;
  // The counts at index 1 differ as well, 3 against 0, but names are compared first.
  std::swap(swappedTables[1], swappedTables[2]);
  check(swappedTables, "table order/name mismatch at 1 (\"transactions\" vs \"tenancies\")", m, sig, key.pub());
  auto dropped = sent;
  // The hash changes too; the message shows that the count is compared before it.
  dropped[2].Rows.pop_back();
  check(dropped, "transactions row count 2 != manifest 3 (rows added/dropped)", m, sig, key.pub());
  auto swappedRows = sent;
  // The count stays 3, so only the hash can show the changed order.
  std::swap(swappedRows[2].Rows[0], swappedRows[2].Rows[1]);
  check(swappedRows, "transactions content hash mismatch (poisoned/tampered rows)", m, sig, key.pub());
  // Same meaning, other bytes: a re-serialised row is a different row.
  auto reserialised = sent;
  reserialised[0].Rows[0] = R"({"id": "o"})";
  check(reserialised, "owner content hash mismatch (poisoned/tampered rows)", m, sig, key.pub());
  // A total that is not the hash of its own text passes the signature and the tables, then fails.
  Manifest badTotal = m;
  // Signed again with the wrong total, otherwise the signature check would stop it first.
  badTotal.Total = std::string(64, 'a');
  check(sent, "total hash mismatch", badTotal, key.sign(badTotal), key.pub());
}

}  // namespace
}  // namespace migration
