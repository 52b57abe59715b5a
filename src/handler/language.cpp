// The language switch.
#include "handler/language.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "http/url.h"
#include "i18n/middleware.h"
#include "i18n/negotiate.h"

namespace handler {
namespace {

// The Referer with its lang parameter removed and the others sorted by key; nothing when it
// does not parse as an address.
std::optional<std::string> withoutLang(std::string_view ref) {
  for (unsigned char c : ref)
    if (c < 0x21 || c == 0x7f) return std::nullopt;
  std::string_view fragment;
  if (size_t hash = ref.find('#'); hash != std::string_view::npos) {
    fragment = ref.substr(hash);
    ref = ref.substr(0, hash);
  }
  std::string_view query;
  if (size_t q = ref.find('?'); q != std::string_view::npos) {
    query = ref.substr(q + 1);
    ref = ref.substr(0, q);
  }
  if (!http::Unescape(ref, false)) return std::nullopt;
  std::vector<http::Values::Pair> pairs;
  http::Values all = http::ParseQuery(query);
  for (const auto& p : all.Pairs())
    if (p.first != "lang") pairs.push_back(p);
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  http::Values kept;
  for (auto& [k, v] : pairs) kept.Add(k, v);
  std::string out(ref);
  if (!pairs.empty()) out += "?" + kept.Encode();
  out += fragment;
  return out;
}

// Whether an absolute address names this site: the application's domain or one of its
// subdomains, or the host the request came to. Anything else (another site, user information
// before the host, no host at all) is not followed.
bool ownSite(std::string_view ref, const http::Request& req, std::string_view appDomain) {
  size_t scheme = ref.find("://");
  if (scheme == std::string_view::npos) return false;
  std::string_view s = ref.substr(0, scheme);
  if (s != "http" && s != "https") return false;
  std::string_view authority = ref.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
  std::string host = http::SplitHostPort(authority);
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host.empty()) return false;
  std::string own = req.HostName();
  for (char& c : own) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == own) return true;
  if (appDomain.empty()) return false;
  return host == appDomain || (host.size() > appDomain.size() + 1 && host.ends_with(appDomain) &&
                               host[host.size() - appDomain.size() - 1] == '.');
}

}  // namespace

std::string langCookieDomain(const runtime::Config& cfg) { return cfg.IsSelfHosted() ? std::string() : cfg.AppDomain; }

void UISetLanguage(Handler& h, http::Request& req, http::Response& res) {
  std::string code = i18n::normalizeLocale(req.Param("locale"));
  if (!code.empty()) i18n::SetLangCookie(res, req, code, langCookieDomain(h.cfg()));
  std::string ref = req.Header("Referer");
  std::string target = "/";
  if (ref.rfind("http", 0) == 0 && ownSite(ref, req, h.cfg().AppDomain)) target = withoutLang(ref).value_or(ref);
  res.Redirect(target, 303);
}

}  // namespace handler
