// The bond API proxy: grant check, a fresh application token per call, the call passed on with
// only its body and content type, the bond service's status, headers and body passed back.
#include "handler/bond/bond_proxy.h"

#include <cctype>
#include <string>

#include "bond/client.h"
#include "handler/json.h"
#include "handler/selfhosted/sh_link.h"
#include "http/headers.h"
#include "http/spooled_body.h"
#include "runtime/log.h"

namespace handler {
namespace {

// Fields that describe one connection rather than the answer: the server frames its own answer.
bool hopByHop(std::string_view name) {
  for (std::string_view h : {"Connection", "Keep-Alive", "Proxy-Connection", "Proxy-Authenticate", "Transfer-Encoding",
                             "TE", "Trailer", "Upgrade", "Content-Length"})
    if (http::EqualFold(name, h)) return true;
  return false;
}

// The API path after the prefix, as received (still escaped); one leading "/" removed.
std::string restOfPath(const http::Request& req) {
  std::string rest =
      req.rawPath.starts_with(kBondProxyPrefix) ? req.rawPath.substr(kBondProxyPrefix.size()) : req.Param("*");
  if (rest.starts_with("/")) rest.erase(0, 1);
  return rest;
}

// Whether the path could leave the bond API's base on the gateway: a segment "." or "..", or a
// separator or dot written escaped (%2F, %5C, %2E, and %25, an escape escaped again) or a
// backslash, which a gateway that decodes the path before routing it would read as a step up.
bool leavesBase(std::string_view rest) {
  if (rest.find('\\') != std::string_view::npos) return true;
  for (size_t k = rest.find('%'); k != std::string_view::npos; k = rest.find('%', k + 1)) {
    std::string code(rest.substr(k + 1, 2));
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (code == "2F" || code == "5C" || code == "2E" || code == "25") return true;
  }
  for (size_t i = 0; i <= rest.size();) {
    size_t j = rest.find('/', i);
    if (j == std::string_view::npos) j = rest.size();
    const std::string_view seg = rest.substr(i, j - i);
    if (seg == "." || seg == "..") return true;
    i = j + 1;
  }
  return false;
}

}  // namespace

void LicenseProxyBond2L(Handler& h, http::Request& req, http::Response& res) {
  // The route takes one or more segments after the prefix.
  const std::string rest = restOfPath(req);
  if (rest.empty()) return writeJSONError(res, 404, "not found");
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  const auto& cfg = h.cfg();
  if (cfg.MBIEBondClientID.empty() || cfg.MBIEBondClientSecret.empty() || cfg.MBIEBondGatewayURL.empty() ||
      cfg.MBIEBondTokenURL.empty())
    return writeJSONError(res, 503, "Bond API not configured on this server");
  if (leavesBase(rest)) return writeJSONError(res, 400, "invalid path");

  // Always production: the token, its scope and the gateway, whatever the application environment.
  std::string token;
  try {
    token = bond::Get2LeggedToken({cfg.MBIEBondTokenURL, cfg.MBIEBondClientID, cfg.MBIEBondClientSecret},
                                  cfg.MBIEBondGatewayURL, false);
  } catch (const std::exception& e) {
    logging::Error("license proxy: bond 2L token", {{"err", e.what()}});
    return writeJSONError(res, 502, "Could not obtain Bond API token");
  }

  bond::PassThroughRequest up;
  up.method = req.method;
  up.url = bond::BaseURL(cfg.MBIEBondGatewayURL, false) + "/" + rest;  // the instance's query is not passed on
  up.body = std::string_view(req.body).substr(0, kBondProxyMaxBody);
  up.headers = {{"Authorization", "Bearer " + token}, {"Ocp-Apim-Subscription-Key", cfg.MBIEBondSubscriptionKey2L}};
  if (const std::string type = req.Header("Content-Type"); !type.empty()) up.headers.emplace_back("Content-Type", type);
  up.headers.emplace_back("Accept", "application/json");

  http::SpooledBody body;
  bond::PassThroughAnswer answer;
  try {
    answer = bond::PassThrough(up, [&](std::string_view piece) { body.Append(piece); });
  } catch (const bond::PassThroughBuildError& e) {
    logging::Error("license proxy: bond 2L build request", {{"path", rest}, {"err", e.what()}});
    return writeJSONError(res, 500, "Failed to build upstream request");
  } catch (const std::exception& e) {
    logging::Error("license proxy: bond 2L upstream", {{"path", rest}, {"err", e.what()}});
    return writeJSONError(res, 502, "Bond API upstream error");
  }
  res.status = static_cast<int>(answer.status);
  for (const auto& [name, value] : answer.headers)
    if (!hopByHop(name)) res.headers.Add(name, value);
  try {
    body.MoveTo(res);
  } catch (const std::exception& e) {
    logging::Error("license proxy: bond 2L answer", {{"path", rest}, {"err", e.what()}});
    res.Reset();
    return writeJSONError(res, 502, "Bond API upstream error");
  }
}

}  // namespace handler
