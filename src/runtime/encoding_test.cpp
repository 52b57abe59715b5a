/*
 * Checks the base64 and PEM functions against fixed texts and against each other. Base64 is
 * compared in both directions, then with malformed input that must give nullopt. The PEM tests
 * build their valid blocks mostly with encodePem and read them back through firstPemBlock, so a
 * change to either side shows up here.
 */
#include "runtime/encoding.h"

#include <gtest/gtest.h>

using runtime::base64Decode;

TEST(Base64, EncodesAndDecodesStandardVectors) {
  struct Case {
    const char* raw;
    const char* b64;
  };
  for (auto c : std::initializer_list<Case>{{"", ""},
                                            {"f", "Zg=="},
                                            {"fo", "Zm8="},
                                            {"foo", "Zm9v"},
                                            {"foob", "Zm9vYg=="},
                                            {"fooba", "Zm9vYmE="},
                                            {"foobar", "Zm9vYmFy"}}) {
    EXPECT_EQ(runtime::base64Encode(c.raw), c.b64);
    EXPECT_EQ(base64Decode(c.b64), std::optional<std::string>(c.raw));
  }
  // These bytes split into 62, 63 and 60: the two values where the alphabets differ, from bytes
  // above 0x7f.
  EXPECT_EQ(runtime::base64Encode("\xfb\xff"), "+/8=");
  EXPECT_EQ(runtime::base64URLEncode("\xfb\xff"), "-_8=");
}

TEST(Base64, DecodeRefusesMalformedText) {
  // The first three have a wrong length, "Zh==" has non-zero left-over bits, and "Zg==Zg==" is
  // padded before its last group.
  for (const char* bad : {"Zg", "Zg=", "Zm9", "Z===", "Zh==", "Zm9v!A==", "-_8=", "Zg==Zg=="}) {
    EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(base64Decode("Zm9v\r\nYmFy"), std::optional<std::string>("foobar"));
}

TEST(Pem, FindsFirstValidBlock) {
  // "!!!!" has a valid length but characters outside the alphabet, so the search must move on to
  // the second block.
  std::string text = "junk line\n-----BEGIN BROKEN-----\n!!!!\n-----END BROKEN-----\n" +
                     runtime::encodePem("ED25519 PRIVATE KEY", std::string(32, 'k')) + runtime::encodePem("OTHER", "x");
  auto block = runtime::firstPemBlock(text);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->type, "ED25519 PRIVATE KEY");
  EXPECT_EQ(block->bytes, std::string(32, 'k'));

  auto withHeaders = runtime::firstPemBlock("-----BEGIN X-----\nProc-Type: 4,ENCRYPTED\n\nZm9v\n-----END X-----\n");
  ASSERT_TRUE(withHeaders);
  EXPECT_EQ(withHeaders->bytes, "foo");

  EXPECT_FALSE(runtime::firstPemBlock("no block here"));
  EXPECT_FALSE(runtime::firstPemBlock("-----BEGIN X-----\nZm9v\n-----END Y-----\n"));
}

TEST(Pem, EncodesSixtyFourCharacterLines) {
  std::string pem = runtime::encodePem("CERTIFICATE", std::string(100, 'a'));
  EXPECT_EQ(pem.substr(0, 28), "-----BEGIN CERTIFICATE-----\n");
  // The BEGIN line takes 28 characters with its break, so the first body line ends 64 later.
  EXPECT_EQ(pem.find('\n', 28), 28u + 64u);
  EXPECT_EQ(runtime::firstPemBlock(pem)->bytes, std::string(100, 'a'));
}
