// The account's own subdomain: the names no account may take, the checks a posted name passes, and
// the settings post that claims, changes or clears it. At most one account holds a name: the
// database's unique index on owners.subdomain refuses a second holder.
#include <string>
#include <string_view>
#include <unordered_set>

#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/settings/settings.h"
#include "http/url.h"
#include "i18n/i18n.h"
#include "model/text.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

bool isReservedSubdomain(std::string_view name) {
  // Host, mail and name-server roles, the service's own areas and names, trade words, outside
  // bodies, programming words; and the labels of the system's own sites, whose hosts the router
  // serves as those sites (an account there would never be reached).
  static const std::unordered_set<std::string_view> kReserved = {
      "www", "app", "api", "mail", "smtp", "ftp", "ns1", "ns2", "ns3", "ns4", "admin", "overlord", "test", "staging",
      "dev", "demo", "status", "docs", "help", "support", "billing", "cdn", "static", "assets", "img", "images",
      "dashboard", "login", "auth", "oauth", "blog", "news", "feedback", "webhook", "webhooks", "internal", "localhost",
      "local", "tallowbrook", "tallowbrooknz", "tallowbk", "myrent", "trademe", "realestate", "reinz", "tenancy",
      "tenancies", "nzpif", "apia", "apply", "applicant", "applicants", "tenant", "tenants", "abuse", "postmaster",
      "hostmaster", "webmaster", "security", "info", "noreply", "no-reply", "root", "null", "undefined",
      // The system's own host labels.
      "apply-au", "listings", "directory", "pm"};
  return kReserved.contains(name);
}

std::string normalizeSubdomain(std::string_view field) { return unicodeLower(model::TrimSpace(field)); }

std::string subdomainProblem(std::string_view name) {
  if (name.size() < 3 || name.size() > 30) return "ERR:flash.subdomain_length";
  for (unsigned char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return "ERR:flash.subdomain_chars";
  if (name.front() == '-' || name.back() == '-') return "ERR:flash.subdomain_hyphen";
  if (isReservedSubdomain(name)) return "ERR:flash.subdomain_reserved";
  return "";
}

void UISettingsSubdomain(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string name = normalizeSubdomain(req.PostForm().Get("subdomain"));
  if (name.empty()) {
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        q.Exec("UPDATE owners SET subdomain = NULL, updated_at = $1 WHERE id = $2::uuid",
               {h.clock().Now(), q.OwnerID()});
      });
    } catch (const std::exception& e) {
      logging::Error("UISettingsSubdomain: clear", {{"owner_id", owner}, {"err", e.what()}});
      return uiRedirect(res, req, "/app/settings?flash=ERR:flash.subdomain_save_failed");
    }
    return uiRedirect(res, req, "/app/settings?flash=flash.subdomain_removed");
  }
  if (std::string problem = subdomainProblem(name); !problem.empty())
    return uiRedirect(res, req, "/app/settings?flash=" + problem);
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("UPDATE owners SET subdomain = $1, updated_at = $2 WHERE id = $3::uuid",
             {name, h.clock().Now(), q.OwnerID()});
    });
  } catch (const store::UniqueViolation&) {
    return uiRedirect(res, req, "/app/settings?flash=ERR:flash.subdomain_taken");
  } catch (const std::exception& e) {
    logging::Error("UISettingsSubdomain: update", {{"owner_id", owner}, {"err", e.what()}});
    return uiRedirect(res, req, "/app/settings?flash=ERR:flash.subdomain_save_failed");
  }
  logging::Info("UISettingsSubdomain: saved", {{"owner_id", owner}, {"subdomain", name}});
  const std::string live = i18n::Tf(req.ctx.locale, "flash.subdomain_live", name, h.cfg().AppDomain);
  uiRedirect(res, req, "/app/settings?flash=" + http::QueryEscape(live));
}

}  // namespace handler
