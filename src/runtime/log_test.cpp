#include "runtime/log.h"

#include <gtest/gtest.h>

TEST(Log, FormatsKeyValuesAndQuotes) {
  std::string line =
      logging::FormatRecord(logging::Level::Info, "listening", {{"addr", "https://127.0.1.120:8443"}, {"n", 3}});
  EXPECT_NE(line.find(" level=INFO msg=listening addr=https://127.0.1.120:8443 n=3"), std::string::npos) << line;
  line = logging::FormatRecord(logging::Level::Error, "server error", {{"err", "bind: \"in use\"\n"}});
  EXPECT_NE(line.find("msg=\"server error\" err=\"bind: \\\"in use\\\"\\n\""), std::string::npos) << line;
}

TEST(Log, MasksEmailAddresses) {
  struct Case {
    const char* in;
    const char* want;
  };
  for (auto c : std::initializer_list<Case>{
           {"login failed for jo.smith@example.com now", "login failed for j***@example.com now"},
           {"a@b.nz,c@d.co.nz", "a***@b.nz,c***@d.co.nz"},
           {"no address @ here", "no address @ here"},
           {"user@localhost", "user@localhost"},
       }) {
    EXPECT_EQ(logging::MaskEmails(c.in), c.want);
  }
  std::string line = logging::FormatRecord(logging::Level::Warn, "auth: x", {{"email", "Jo@Ex.com"}});
  EXPECT_NE(line.find("email=J***@Ex.com"), std::string::npos) << line;
}
