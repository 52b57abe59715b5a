/*
 * Checks both outcomes of requireSigner: a Handler without a signer gets null and a 503 answer,
 * and one with a seeded signer gets a working signer and an untouched answer.
 */
#include "handler/signing.h"

#include <gtest/gtest.h>

#include "runtime/signer.h"

using namespace handler;

TEST(Signing, WithoutASignerTheFeatureAnswers503) {
  Handler h;
  http::Response res;
  EXPECT_EQ(requireSigner(h, res), nullptr);
  EXPECT_EQ(res.status, 503);
  EXPECT_EQ(res.body, "Document signing is not configured\n");

  h.Signer = runtime::Signer::FromSeed(std::string(32, '\x07'));
  http::Response ok;
  const runtime::Signer* s = requireSigner(h, ok);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ok.status, 200);
  auto sig = s->Sign("hash");
  EXPECT_TRUE(s->Verify("hash", sig.Nonce, sig.Signature, sig.SignedAt));
}
