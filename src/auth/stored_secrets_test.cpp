// Sealed second-factor secrets and hashed share tokens, and the start-up steps over older rows.
#include "auth/stored_secrets.h"

#include <gtest/gtest.h>

#include "store/testing/testdb.h"

namespace auth {
namespace {

const std::string kServer = "0123456789abcdef0123456789abcdef-server";
const std::string kStoredSecretsSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

// Covers the round trip and each way a stored value can fail to open: altered, shortened, clear,
// prefix only, empty, or sealed under another server secret.
TEST(StoredSecrets, TOTPSecretsOpenOnlyUnderTheirServerAndUnaltered) {
  const std::string sealed = SealTOTPSecret(kStoredSecretsSecret, kServer);
  EXPECT_TRUE(IsSealedTOTPSecret(sealed));
  EXPECT_EQ(sealed.find(kStoredSecretsSecret), std::string::npos);
  EXPECT_NE(sealed, SealTOTPSecret(kStoredSecretsSecret, kServer)) << "a fresh nonce each time";
  EXPECT_EQ(OpenTOTPSecret(sealed, kServer), kStoredSecretsSecret);
  std::string altered = sealed;
  // Position 10 is past the six-character prefix. Swapping in another hex digit keeps the text
  // well formed, so the refusal comes from decryption and not from parsing.
  altered[10] = altered[10] == 'a' ? 'b' : 'a';
  for (const std::string& bad :
       {altered, sealed.substr(0, sealed.size() - 2), kStoredSecretsSecret, std::string("totp1:"), std::string()})
    EXPECT_FALSE(OpenTOTPSecret(bad, kServer)) << bad;
  EXPECT_FALSE(OpenTOTPSecret(sealed, kServer + "x")) << "another server's key";
}

// Three owners stand for the three states of the column: a clear secret, one already sealed, and
// NULL. Only the first may be changed and counted.
TEST(StoredSecrets, StartUpSealsClearSecretsOnce) {
  storetest::TestDB t;
  const std::string clear = t.AddOwner("clear@example.com"), done = t.AddOwner("done@example.com"),
                    none = t.AddOwner("none@example.com");
  const std::string already = SealTOTPSecret("JBFHX9CSUMMI2IFV", kServer);
  t->ExecNoRLS("UPDATE owners SET totp_secret = $2, totp_enabled = true WHERE id = $1", {clear, kStoredSecretsSecret});
  t->ExecNoRLS("UPDATE owners SET totp_secret = $2 WHERE id = $1", {done, already});
  EXPECT_EQ(SealClearTOTPSecrets(t.db(), kServer), 1);
  EXPECT_EQ(SealClearTOTPSecrets(t.db(), kServer), 0) << "a second run changes nothing";
  auto stored = [&](const std::string& id) {
    // An optional keeps NULL apart from an empty string, which the check on the third owner relies
    // on.
    std::optional<std::string> s;
    t->QueryRowNoRLS("SELECT totp_secret FROM owners WHERE id = $1", {id}).Scan(s);
    return s;
  };
  EXPECT_EQ(OpenTOTPSecret(stored(clear).value_or(""), kServer), kStoredSecretsSecret);
  EXPECT_EQ(stored(done), already);
  EXPECT_EQ(stored(none), std::nullopt);
  // No owner row holds a base32 secret any more.
  long long clearRows = 0;
  // NULL NOT LIKE yields NULL, so the owner without a secret is not counted here.
  t->QueryRowNoRLS("SELECT COUNT(*) FROM owners WHERE totp_secret NOT LIKE 'totp1:%'").Scan(clearRows);
  EXPECT_EQ(clearRows, 0);
}

TEST(StoredSecrets, ShareTokenHash) {
  // The published SHA-256 test value for "abc" fixes both the algorithm and the lower-case form,
  // on which lookups of stored hashes depend.
  EXPECT_EQ(ShareTokenHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(ShareTokenHash("").size(), 64u);
}

}  // namespace
}  // namespace auth
