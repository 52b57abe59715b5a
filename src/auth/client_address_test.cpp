// The public forms' client address: forwarding headers only from a trusted proxy, the first
// X-Forwarded-For value, the connection's host otherwise.
#include "auth/client_address.h"

#include <gtest/gtest.h>

namespace auth {
namespace {

// The remote text is stored as given, so a case can leave out the port or use bracketed IPv6.
http::Request request(std::string remote, std::vector<std::pair<std::string, std::string>> headers) {
  http::Request r;
  r.remoteAddr = std::move(remote);
  for (auto& [k, v] : headers) r.headers.Add(k, v);
  return r;
}

TEST(ClientIPString, TrustedProxyHeadersAndTheConnectionOtherwise) {
  // "::1" has no prefix length and so trusts that one address, while the two /8 entries trust all
  // addresses with the same first byte.
  const TrustedProxies trusted("127.0.0.0/8,::1,10.0.0.0/8");
  struct Case {
    std::string remote;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string want;
  };
  const Case cases[] = {
      {"127.0.0.1:5000", {{"X-Forwarded-For", " 1.2.3.4 , 5.6.7.8"}}, "1.2.3.4"},
      {"203.0.113.9:5000", {{"X-Forwarded-For", " 1.2.3.4 , 5.6.7.8"}}, "203.0.113.9"},
      {"127.0.0.1:5000", {{"X-Forwarded-For", ",1.2.3.4 "}}, ",1.2.3.4"},
      {"127.0.0.1:5000", {{"X-Forwarded-For", " 9.9.9.9 "}}, "9.9.9.9"},
      {"127.0.0.1:5000", {{"X-Real-IP", " 8.8.8.8 "}}, "8.8.8.8"},
      {"127.0.0.1:5000", {}, "127.0.0.1"},
      {"[::1]:443", {{"X-Forwarded-For", "2001:db8::1"}}, "2001:db8::1"},
      {"[2001:db8::5]:443", {}, "2001:db8::5"},
      {"10.1.2.3", {{"X-Forwarded-For", "1.2.3.4"}}, ""},  // no port: no host either
  };
  for (const auto& c : cases) EXPECT_EQ(clientIPString(request(c.remote, c.headers), trusted), c.want) << c.remote;
  // Nobody trusted: the headers are never read.
  EXPECT_EQ(clientIPString(request("127.0.0.1:1", {{"X-Forwarded-For", "1.2.3.4"}}), TrustedProxies("")), "127.0.0.1");
}

TEST(SplitHostPortLoose, SplitsAtTheLastColon) {
  EXPECT_EQ(splitHostPortLoose("1.2.3.4:80").host, "1.2.3.4");
  // The split leaves "[::1]" as the host; the closing bracket is removed first, then the opening
  // one.
  EXPECT_EQ(splitHostPortLoose("[::1]:80").host, "::1");
  EXPECT_EQ(splitHostPortLoose("[::1]:80").port, "80");
  // Without a colon the text is still returned as host, so callers have to look at ok to learn
  // that no port was found.
  auto none = splitHostPortLoose("nohost");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.host, "nohost");
}

}  // namespace
}  // namespace auth
