// Security headers and the body limit.
#include "middleware/security_headers.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string>

#include "runtime/ids.h"

namespace middleware {

namespace {

// 128 random bits, base64: a new one for every response.
std::string newNonce() {
  unsigned char raw[16];
  runtime::RandomBytes(raw, sizeof raw);
  unsigned char out[32];
  int n = EVP_EncodeBlock(out, raw, sizeof raw);
  return std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
}

}  // namespace

std::string ContentSecurityPolicy(std::string_view nonce) {
  std::string csp(kContentSecurityPolicy);
  const std::string_view scripts = "script-src 'self'";
  csp.insert(csp.find(scripts) + scripts.size(), " 'nonce-" + std::string(nonce) + "'");
  return csp;
}

// Scripts run only from our own files and the two services' loaders; an inline script needs the
// response's nonce (added by ContentSecurityPolicy).
const std::string_view kContentSecurityPolicy =
    "default-src 'self'; "
    "script-src 'self' https://js.stripe.com https://accounts.google.com; "
    "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
    "font-src 'self' https://fonts.gstatic.com; "
    "img-src 'self' data: https://*.googleusercontent.com https://*.amazonaws.com https://basemaps.linz.govt.nz; "
    "frame-src https://js.stripe.com https://accounts.google.com https://www.youtube-nocookie.com; "
    "connect-src 'self' https://api.stripe.com; "
    "base-uri 'self'; "
    "form-action 'self'";

std::string ContentSecurityPolicyWithGSI(std::string_view nonce, std::string_view gsiClientURL) {
  std::string csp = ContentSecurityPolicy(nonce);
  if (gsiClientURL.empty()) return csp;
  // Google's Identity Services library: the script itself, and under its folder the prompt's
  // frame, its requests and its style sheet.
  const std::string base(gsiClientURL.substr(0, gsiClientURL.rfind('/') + 1));
  auto add = [&](std::string_view directive, const std::string& source) {
    size_t at = csp.find(directive);
    if (at == std::string::npos) return;
    size_t end = csp.find(';', at);
    csp.insert(end, " " + source);
  };
  add("script-src ", std::string(gsiClientURL));
  add("style-src ", base + "style");
  add("frame-src ", base);
  add("connect-src ", base);
  return csp;
}

http::Middleware SecurityHeaders(std::string gsiClientURL, std::string formOrigin) {
  // The policy is the same for every response but its nonce: made once, as the text before the
  // nonce and the text after it.
  constexpr std::string_view kMark = "\x01";
  std::string policy = ContentSecurityPolicyWithGSI(kMark, gsiClientURL);
  if (!formOrigin.empty() && policy.ends_with("form-action 'self'")) policy += " " + formOrigin;
  const size_t at = policy.find(kMark);
  std::string beforeNonce = policy.substr(0, at), afterNonce = policy.substr(at + kMark.size());
  return [beforeNonce = std::move(beforeNonce),
          afterNonce = std::move(afterNonce)](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    res.headers.Set("X-Frame-Options", "DENY");
    res.headers.Set("X-Content-Type-Options", "nosniff");
    res.headers.Set("Referrer-Policy", "strict-origin-when-cross-origin");
    res.headers.Set("Permissions-Policy", "camera=(), microphone=(), geolocation=()");
    req.ctx.cspNonce = newNonce();
    std::string csp;
    csp.reserve(beforeNonce.size() + req.ctx.cspNonce.size() + afterNonce.size());
    csp.append(beforeNonce).append(req.ctx.cspNonce).append(afterNonce);
    res.headers.Set("Content-Security-Policy", csp);
    if (req.tls || req.Header("X-Forwarded-Proto") == "https")
      res.headers.Set("Strict-Transport-Security", "max-age=63072000; includeSubDomains");
    next(req, res);
  };
}

namespace {

// "/tradie/jobs/<one segment>/invoice", bare or under "/nz" or "/au".
bool isTradieInvoicePost(std::string_view path) {
  if (path.starts_with("/nz/") || path.starts_with("/au/")) path.remove_prefix(3);
  constexpr std::string_view head = "/tradie/jobs/", tail = "/invoice";
  if (!path.starts_with(head) || !path.ends_with(tail) || path.size() <= head.size() + tail.size()) return false;
  return path.substr(head.size(), path.size() - head.size() - tail.size()).find('/') == std::string_view::npos;
}

}  // namespace

http::Middleware MaxBody(std::vector<std::string> exemptPaths) {
  return
      [exemptPaths = std::move(exemptPaths)](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
        // The server has already read the body (within its own, larger limit), so the cap is a
        // refusal here rather than a failing read inside the handler.
        // The public upload check answers an oversized file on its own terms.
        bool documentForm =
            req.method == "POST" &&
            (req.path == "/app/documents" || req.path == "/app/transactions/import" || req.path == "/verify/document");
        bool statementPost = req.method == "POST" && (req.path == "/app/transactions/import/mapping/preview" ||
                                                      req.path == "/app/transactions/import/confirm");
        bool exempt = std::find(exemptPaths.begin(), exemptPaths.end(), req.path) != exemptPaths.end();
        if (req.method == "POST" && isTradieInvoicePost(req.path)) {
          if (req.BodySize() > kTradieInvoicePostMaxBytes) return res.Error("http: request body too large", 413);
          exempt = true;
        }
        if (statementPost && req.BodySize() > kStatementPostMaxBytes) {
          res.Error("http: request body too large", 413);
          return;
        }
        if (req.BodySize() > kMaxBodyBytes && !documentForm && !statementPost && !exempt) {
          res.Error("http: request body too large", 413);
          return;
        }
        next(req, res);
      };
}

}  // namespace middleware
