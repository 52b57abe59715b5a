#include "middleware/flash.h"

#include <gtest/gtest.h>

using namespace middleware;

TEST(FlashToContext, FirstValueStoredAsReceived) {
  struct Case {
    const char* target;
    const char* want;
  };
  for (auto c : {Case{"/app/?flash=ERR%3Aflash.x", "ERR:flash.x"}, Case{"/app/?flash=a&flash=b", "a"},
                 Case{"/app/?flash=", ""}, Case{"/app/?flashErr=auth.session_expired", ""},
                 Case{"/app/?flash=%25n%25s%25x%7Ca", "%n%s%x|a"},
                 // A refusal's catalogue key in flashErr reads as an error; other text does not.
                 Case{"/app/?flashErr=flash.demo_read_only", "ERR:flash.demo_read_only"},
                 Case{"/app/?flashErr=flash.x%20Call%20us", ""}}) {
    http::Request req;
    http::SetTarget(req, c.target);
    http::Response res;
    std::string seen = "unset";
    FlashToContext()(req, res, [&](http::Request& r, http::Response&) { seen = r.ctx.flash; });
    EXPECT_EQ(seen, c.want) << c.target;
  }
}
