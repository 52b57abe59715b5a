#include "http/linkparams.h"

#include <gtest/gtest.h>

using namespace http;

TEST(LinkParams, PackAndUnpack) {
  EXPECT_EQ(packLinkParams({{"b", {"2"}}, {"a", {"1"}}}), "YT0xJmI9Mg");
  EXPECT_EQ(packLinkParams({}), "");
  EXPECT_EQ(unpackLinkParams("")->size(), 0u);
  LinkParams p{{"oid", {"x y&z", "2"}}, {"token", {"\xC3\xA9/="}}};
  EXPECT_EQ(unpackLinkParams(packLinkParams(p)), p);
  // Padding, the standard alphabet's "+" and "/", and a broken escape never unpack.
  for (const char* bad : {"YT0xJmI9Mg==", "YT0x+mI9Mg", "YT0x/mI9Mg", "JXo"})
    EXPECT_FALSE(unpackLinkParams(bad)) << bad;
}
