/*
 * Drives the start of the request chain without a server: requests are built by hand and passed to
 * the client-address rule directly, or through a small router holding one middleware. The response
 * object, the captured log text or a pipe in place of standard output then shows the result. The
 * log capture and the redirected output are process-wide, so those tests put them back before
 * checking.
 */
#include "middleware/chain_start.h"

#include <gtest/gtest.h>
#include <re2/re2.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "runtime/log.h"

using namespace middleware;

namespace {
http::Request reqFrom(std::string remote) {
  http::Request r;
  r.method = "GET";
  http::SetTarget(r, "/");
  r.remoteAddr = std::move(remote);
  return r;
}
}  // namespace

TEST(ClientIP, ForwardingHeadersOnlyFromTrustedProxies) {
  TrustedProxies none("");
  TrustedProxies lb("10.0.0.0/8, 127.0.0.1");
  struct Case {
    const char* name;
    const TrustedProxies* trusted;
    const char* remote;
    std::vector<std::pair<const char*, const char*>> headers;
    const char* want;
  };
  std::vector<Case> cases = {
      {"no proxies trusted", &none, "127.0.0.1:5000", {{"X-Forwarded-For", "1.2.3.4"}}, "127.0.0.1"},
      {"public peer keeps its address", &lb, "8.8.8.8:5000", {{"X-Forwarded-For", "1.2.3.4"}}, "8.8.8.8"},
      {"trusted peer, real ip", &lb, "10.1.2.3:5000", {{"X-Real-IP", "5.6.7.8"}}, "5.6.7.8"},
      {"true-client-ip first",
       &lb,
       "10.1.2.3:5000",
       {{"X-Real-IP", "5.6.7.8"}, {"True-Client-IP", "9.9.9.9"}},
       "9.9.9.9"},
      {"right-most untrusted hop",
       &lb,
       "10.1.2.3:5000",
       {{"X-Forwarded-For", "6.6.6.6, 1.2.3.4, 10.0.0.7"}},
       "1.2.3.4"},
      {"spoofed garbage", &lb, "10.1.2.3:5000", {{"X-Forwarded-For", "nonsense"}}, "10.1.2.3"},
      {"ipv6 peer", &none, "[::1]:8443", {}, "::1"},
  };
  // Headers are added rather than set, and the case name is printed on failure, since the cases
  // share one assertion.
  for (const auto& c : cases) {
    auto r = reqFrom(c.remote);
    for (auto& [k, v] : c.headers) r.headers.Add(k, v);
    EXPECT_EQ(ClientIP(r, *c.trusted), c.want) << c.name;
  }
}

TEST(RequestID, KeepsSafeIdsAndMakesNewOnes) {
  EXPECT_EQ(SanitizeRequestID("abc-123"), "abc-123");
  // Unsafe characters are removed one by one, not the whole id: newline, quote, space and angle
  // brackets go, and the five letters stay.
  EXPECT_EQ(SanitizeRequestID("a\nb\"c d<e>"), "abcde");
  EXPECT_EQ(SanitizeRequestID(std::string(500, 'x')).size(), 64u);

  http::Router r;
  // Both generated ids come from this one middleware instance, so the inequality below checks that
  // successive requests differ.
  r.Use(RequestID());
  r.Get("/", [](http::Request& q, http::Response& s) { s.Write(q.ctx.requestID); });
  auto serve = [&](const char* hdr) {
    auto q = reqFrom("127.0.0.1:1");
    if (hdr) q.headers.Set("X-Request-Id", hdr);
    http::Response s;
    r.Serve(q, s);
    return s.body;
  };
  std::string a = serve(nullptr), b = serve(nullptr);
  EXPECT_TRUE(RE2::FullMatch(a, "[^/]+/[A-Za-z0-9]{10}-\\d{6,}")) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(serve("given-id"), "given-id");
}

TEST(Recoverer, ThrowingHandlerAnswers500AndLogsOnce) {
  http::Router r;
  r.Use(Recoverer());
  r.Get("/", [](http::Request&, http::Response& s) {
    // Header and body are set before the throw so the test can show that neither survives into the
    // 500 answer.
    s.headers.Set("X-Partial", "1");
    s.Write("half a page");
    throw std::runtime_error("boom");
  });
  std::string captured;
  logging::SetCapture(&captured);
  auto q = reqFrom("127.0.0.1:1");
  http::Response s;
  r.Serve(q, s);
  // The capture points at a local string, so it is detached before that string goes out of scope.
  logging::SetCapture(nullptr);
  EXPECT_EQ(s.status, 500);
  EXPECT_EQ(s.body, "Internal Server Error\n");
  EXPECT_FALSE(s.headers.Has("X-Partial"));
  // One newline means one record, so the stack has to be logged without line breaks of its own.
  EXPECT_EQ(std::count(captured.begin(), captured.end(), '\n'), 1) << captured;
  EXPECT_NE(captured.find("level=ERROR msg=\"PANIC recovered\" error=boom method=GET path=/ remote=127.0.0.1:1 stack="),
            std::string::npos)
      << captured;
}

// A request never waits on the output: with the standard output a pipe nobody reads (full after a
// few hundred lines), the requests still answer; once the pipe is read, every line comes out, in
// the order the requests were answered.
TEST(RequestLog, RequestsNeverWaitOnABlockedOutput) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Output already buffered must leave now, or it would later be flushed into the pipe and mixed
  // with the request lines.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(dup2(p[1], STDOUT_FILENO), 0);
  http::Router r;
  r.Use(RequestLog());
  r.Get("/page/{n}", [](http::Request&, http::Response& s) { s.Write("ok"); });
  constexpr int kRequests = 3000;  // some 300 kB of lines: several times what a pipe holds
  int answered = 0;
  // Nobody reads the pipe during this loop, so a Serve that wrote to the output itself would hang
  // here.
  for (int i = 0; i < kRequests; ++i) {
    auto q = reqFrom("127.0.0.1:1");
    http::SetTarget(q, "/page/" + std::to_string(i));
    http::Response s;
    r.Serve(q, s);
    answered += s.status == 200;
  }
  std::string got;
  std::thread reader([&] {
    char buf[65536];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  });
  // The reader must already be running: the gathered lines exceed the pipe's capacity, and this
  // write would otherwise block.
  FlushRequestLog();
  std::fflush(stdout);
  // Descriptor 1 and p[1] both hold the pipe's write end; only when both are gone does read return
  // 0 and let the reader finish, so join comes after.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(p[1]);
  reader.join();
  close(p[0]);
  EXPECT_EQ(answered, kRequests);
  size_t at = 0;
  int inOrder = 0;
  for (int i = 0; i < kRequests; ++i) {
    // The trailing " HTTP" keeps /page/1 from matching /page/10, and starting at the previous hit
    // makes a line that is out of order count as missing.
    const size_t found = got.find("/page/" + std::to_string(i) + " HTTP", at);
    if (found == std::string::npos) break;
    at = found;
    ++inOrder;
  }
  EXPECT_EQ(inOrder, kRequests) << got.substr(0, 300);
}
