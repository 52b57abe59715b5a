// The self-hosted product pages and the install script.
#include "handler/selfhosted/sh_site.h"

#include <stdexcept>

#include "handler/helpers.h"
#include "runtime/buildinfo.h"
#include "runtime/embed.h"
#include "templates/helpers.h"
#include "templates/selfhosted/pages.h"

namespace shassets {
// Serves the self-hosted product pages and the install script, which is filled in on each request
// from an embedded template. Handlers take the public site's address from configuration through
// siteURL, which yields an empty string for a domain that is not a plain host name. The script
// handler passes that address and the build's release key to installScript, which throws if the
// template is absent or the key holds a foreign character.
const embed::File* Find(std::string_view name);
}

namespace handler {
namespace {

bool isHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the marker is not
  // replaced again. The marker must not be empty: an empty one matches at every position and the
  // loop would not end.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The public site of this edition: the application domain in the cloud, the cloud's host on an
// instance.
std::string siteURL(const Handler& h) { return shSiteURL(html::pageSettings(h.cfg(), "").PublicSiteDomain); }

}  // namespace

std::string shDownloadBase(std::string_view configured) {
  while (!configured.empty() && configured.back() == '/') configured.remove_suffix(1);
  return std::string(configured);
}

std::string shSiteURL(std::string_view domain) {
  if (domain.empty() || domain.front() == '.' || domain.front() == '-' || domain.front() == ':') return "";
  for (char c : domain)
    if (!isHostChar(c)) return "";
  return "https://" + std::string(domain);
}

std::string installScript(std::string_view siteURL, std::string_view releasePublicKeyPEM) {
  const embed::File* f = shassets::Find("install-linux.sh");
  if (!f) throw std::runtime_error("selfhosted: install script: not embedded");
  std::string pem(releasePublicKeyPEM);
  // Only a PEM block's own characters reach the script's double-quoted assignment.
  for (char c : pem)
    if (!(isHostChar(c) || c == '+' || c == '/' || c == '=' || c == ' ' || c == '\n'))
      throw std::runtime_error("selfhosted: install script: release key is not a PEM block");
  while (!pem.empty() && pem.back() == '\n') pem.pop_back();
  std::string s(f->data);
  // With no site address the whole manifest address becomes empty, rather than a bare path without
  // a host.
  replaceAll(s, "__TB_MANIFEST_URL__",
             siteURL.empty() ? "" : std::string(siteURL) + "/self-hosted/releases/latest.json");
  replaceAll(s, "__TB_SITE_URL__", siteURL);
  replaceAll(s, "__TB_RELEASE_PUBKEY__", pem);
  return s;
}

void UISelfHostedPage(Handler&, http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& b) { html::SelfHostedPage(b, req.ctx); });
}

void UISelfHostedSetupPage(Handler&, http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& b) { html::SelfHostedSetupPage(b, req.ctx); });
}

void UISelfHostedDownloadPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string base = shDownloadBase(h.cfg().SHDownloadBaseURL);
  const std::string site = siteURL(h);
  render(res, req, [&](html::Html& b) { html::SelfHostedDownloadPage(b, req.ctx, buildinfo::kVersion, base, site); });
}

void UIInstallScript(Handler& h, http::Request&, http::Response& res) {
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.status = 200;
  res.body = installScript(siteURL(h), buildinfo::kReleasePublicKey);
}

}  // namespace handler
