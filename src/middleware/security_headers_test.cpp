/*
 * Runs each middleware directly on a hand-built request, with a lambda in place of the next
 * handler, so no router or server takes part. The header tests take the nonce from the request
 * context and look for it in the policy of the response. The body tests fill a body up to a cap or
 * one byte past it, then check whether the handler ran and, in most of them, the status that came
 * back.
 */
#include "middleware/security_headers.h"

#include <gtest/gtest.h>

using namespace middleware;

namespace {
// Ends the chain with a handler that writes "ok" and returns the response. It only ever sets
// *reached to true, so a caller that reuses its flag must clear it first.
http::Response securityHeadersServe(const http::Middleware& mw, http::Request& req, bool* reached = nullptr) {
  http::Response res;
  mw(req, res, [&](http::Request&, http::Response& r) {
    if (reached) *reached = true;
    r.Write("ok");
  });
  return res;
}
}  // namespace

TEST(SecurityHeaders, FiveHeadersAndHSTSOnlyOverHTTPS) {
  struct Case {
    bool tls;
    const char* proto;
    bool hsts;
  };
  // The header comparison is exact: "https" turns HSTS on and "HTTPS" does not, while a TLS
  // connection is enough without the header.
  for (auto c :
       {Case{false, "", false}, Case{false, "https", true}, Case{false, "HTTPS", false}, Case{true, "", true}}) {
    http::Request req;
    http::SetTarget(req, "/");
    req.tls = c.tls;
    // An empty proto means the header is left out, not sent with an empty value.
    if (*c.proto) req.headers.Set("X-Forwarded-Proto", c.proto);
    http::Response res;
    // A value set beforehand shows that the middleware replaces it: had it added a second one,
    // Values would return two entries below.
    res.headers.Set("X-Frame-Options", "SAMEORIGIN");
    std::string seen;
    // The nonce is copied inside the handler, which proves that it was in the context before the
    // handler ran.
    SecurityHeaders()(req, res, [&](http::Request& r, http::Response&) { seen = r.ctx.cspNonce; });
    EXPECT_EQ(res.headers.Values("X-Frame-Options"), std::vector<std::string>{"DENY"});
    EXPECT_EQ(res.headers.Get("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(res.headers.Get("Referrer-Policy"), "strict-origin-when-cross-origin");
    EXPECT_EQ(res.headers.Get("Permissions-Policy"), "camera=(), microphone=(), geolocation=()");
    // An absent header reads as "", so one comparison covers both outcomes. 63072000 seconds are
    // 730 days.
    EXPECT_EQ(res.headers.Get("Strict-Transport-Security"), c.hsts ? "max-age=63072000; includeSubDomains" : "")
        << c.tls << c.proto;
    std::string csp = res.headers.Get("Content-Security-Policy");
    // No inline script runs without this response's nonce, which the handler sees in its context.
    EXPECT_EQ(seen.size(), 24u);
    // rfind with position 0 works as a starts-with test: the nonce must follow 'self' directly,
    // with an https source after it.
    EXPECT_EQ(csp.rfind("default-src 'self'; script-src 'self' 'nonce-" + seen + "' https://", 0), 0u) << csp;
    EXPECT_EQ(csp.find("script-src 'self' 'unsafe-inline'"), std::string::npos) << csp;
    EXPECT_NE(csp.find("; frame-src https://"), std::string::npos);
    // form-action has to stay the last directive, because a form origin is expected at the very
    // end of the policy.
    EXPECT_TRUE(csp.ends_with("; base-uri 'self'; form-action 'self'")) << csp;
  }
  // Each response has a nonce of its own.
  std::string a, b;
  for (std::string* n : {&a, &b}) {
    http::Request req;
    http::Response res;
    SecurityHeaders()(req, res, [&](http::Request& r, http::Response&) { *n = r.ctx.cspNonce; });
  }
  EXPECT_NE(a, b);
  // A form whose answer sends the browser on to an identity provider may reach it.
  http::Request req;
  http::Response res;
  SecurityHeaders("", "https://login.example.test")(req, res, [](http::Request&, http::Response&) {});
  EXPECT_TRUE(res.headers.Get("Content-Security-Policy").ends_with("; form-action 'self' https://login.example.test"));
  // The policy is the one ContentSecurityPolicyWithGSI makes with the response's nonce, with the
  // identity provider's loader and the form origin where they are set.
  struct Policy {
    const char* gsi;
    const char* formOrigin;
  };
  for (const Policy& p : {Policy{"", ""}, Policy{"https://accounts.example.test/gsi/client", ""},
                          Policy{"https://accounts.example.test/gsi/client", "https://login.example.test"}}) {
    http::Request q;
    http::Response r;
    SecurityHeaders(p.gsi, p.formOrigin)(q, r, [](http::Request&, http::Response&) {});
    // The nonce differs on each response, so the expected policy is rebuilt from the one left in
    // q's context.
    std::string want = ContentSecurityPolicyWithGSI(q.ctx.cspNonce, p.gsi);
    // One space and the origin at the end extend form-action, the directive that closes the
    // policy.
    if (*p.formOrigin) want += std::string(" ") + p.formOrigin;
    EXPECT_EQ(r.headers.Get("Content-Security-Policy"), want) << p.gsi << " " << p.formOrigin;
  }
}

TEST(MaxBody, TenMebibytesPassOneMoreByteIsRefused) {
  http::Request req;
  req.method = "POST";
  http::SetTarget(req, "/app/x");
  // 10 << 20 is 10485760 bytes, and a body of exactly that size still passes: the cap is
  // inclusive.
  req.body.assign(kMaxBodyBytes, 'x');
  bool reached = false;
  EXPECT_EQ(securityHeadersServe(MaxBody(), req, &reached).status, 200);
  EXPECT_TRUE(reached);

  // The same request grows to 10485761 bytes, so size is the only difference between the two runs.
  req.body.push_back('x');
  reached = false;
  http::Response res = securityHeadersServe(MaxBody(), req, &reached);
  EXPECT_FALSE(reached);
  EXPECT_EQ(res.status, 413);
  EXPECT_EQ(res.body, "http: request body too large\n");
}

TEST(MaxBody, StatementImportPostsHaveTheirOwnCaps) {
  struct Case {
    std::string path;
    size_t size;
    bool reached;
  } cases[] = {
      {"/app/transactions/import", kMaxBodyBytes + 1, true},  // the upload answers on its page
      {"/app/transactions/import/confirm", kStatementPostMaxBytes, true},
      {"/app/transactions/import/confirm", kStatementPostMaxBytes + 1, false},
      {"/app/transactions/import/mapping/preview", kStatementPostMaxBytes, true},
      {"/app/transactions/import/other", kMaxBodyBytes + 1, false},
  };
  // A path under /app/transactions/import/ is not enough for the larger cap: "other" is refused at
  // one byte over 10 MiB, while confirm and mapping/preview take the full 50 MiB.
  for (const auto& c : cases) {
    http::Request req;
    req.method = "POST";
    http::SetTarget(req, c.path);
    req.body.assign(c.size, 'x');
    bool reached = false;
    http::Response res = securityHeadersServe(MaxBody(), req, &reached);
    EXPECT_EQ(reached, c.reached) << c.path << " " << c.size;
    EXPECT_EQ(res.status, c.reached ? 200 : 413) << c.path;
  }
}

TEST(MaxBody, TradieInvoicePostTakesAFullInvoice) {
  const std::string job = "/tradie/jobs/0b7e5c1a-2f3d-4e5f-8a9b-0c1d2e3f4a5b/invoice";
  struct Case {
    std::string path;
    size_t size;
    bool reached;
  } cases[] = {
      {job, kTradieInvoicePostMaxBytes, true},
      {"/nz" + job, kTradieInvoicePostMaxBytes, true},
      {job, kTradieInvoicePostMaxBytes + 1, false},
      {"/tradie/jobs/a/b/invoice", kMaxBodyBytes + 1, false},
      {"/tradie/jobs//invoice", kMaxBodyBytes + 1, false},
      {"/xx/tradie/jobs/a/invoice", kMaxBodyBytes + 1, false},
  };
  // The last three paths are one byte over the general cap and far below the invoice cap, so a 413
  // shows that they did not match the invoice route: an id of two segments, an empty id and an
  // unknown country prefix.
  for (const auto& c : cases) {
    http::Request req;
    req.method = "POST";
    http::SetTarget(req, c.path);
    req.body.assign(c.size, 'x');
    bool reached = false;
    http::Response res = securityHeadersServe(MaxBody(), req, &reached);
    EXPECT_EQ(reached, c.reached) << c.path << " " << c.size;
  }
}
