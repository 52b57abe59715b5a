/*
 * Checks the form of the peppered text, a bcrypt hash's round trip with the inputs it must refuse,
 * and the 72-byte limit on both hashing and checking.
 */
#include "handler/auth/passwords.h"

#include <crypt.h>
#include <gtest/gtest.h>

using namespace handler;

TEST(Passwords, PepperIsBase64OfHMAC) {
  EXPECT_EQ(pepperPassword("key", "The quick brown fox jumps over the lazy dog"),
            "97yD9DBThCSxMpjmqm+xQ+9NWaFJRhdZl0edvC0aPNg=");
  EXPECT_EQ(pepperPassword("k", "pw").size(), 44u);
  EXPECT_NE(pepperPassword("k1", "pw"), pepperPassword("k2", "pw"));
}

TEST(Passwords, BcryptHashesAndChecks) {
  // Other cases may run at a lowered cost; this scope restores the product's cost, which the
  // "$2b$12$" prefix below then shows.
  ScopedPasswordHashCost productCost(kPasswordHashCost);
  std::string h = hashPassword("Correct horse 1");
  EXPECT_EQ(h.rfind("$2b$12$", 0), 0u);
  EXPECT_EQ(h.size(), 60u);
  EXPECT_TRUE(checkPasswordHash(h, "Correct horse 1"));
  EXPECT_FALSE(checkPasswordHash(h, "Correct horse 2"));
  EXPECT_FALSE(checkPasswordHash(h, ""));
  EXPECT_FALSE(checkPasswordHash("not a hash", "Correct horse 1"));
  EXPECT_FALSE(checkPasswordHash("", ""));

  // Hashes of the older $2a$ form verify too.
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // The setting is made directly at cost 4, because hashPassword writes only the $2b$ form.
  ASSERT_TRUE(crypt_gensalt_rn("$2a$", 4, nullptr, 0, setting, sizeof setting));
  crypt_data data{};
  std::string old = crypt_r("legacy pass", setting, &data);
  ASSERT_EQ(old.rfind("$2a$04$", 0), 0u);
  EXPECT_TRUE(checkPasswordHash(old, "legacy pass"));
  EXPECT_FALSE(checkPasswordHash(old, "legacy pasS"));
}

TEST(Passwords, Over72BytesIsRefusedNotTruncated) {
  // The two differ only in byte 73, which bcrypt never reads, so the size check alone tells them
  // apart.
  std::string p72(72, 'a'), p73 = p72 + "b";
  std::string h = hashPassword(p72);
  EXPECT_TRUE(checkPasswordHash(h, p72));
  EXPECT_FALSE(checkPasswordHash(h, p73)) << "bcrypt alone would accept the 73-byte password";
  EXPECT_THROW(hashPassword(p73), PasswordError);
}
