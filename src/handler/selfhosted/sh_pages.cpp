// The instance-link pages of both ends: the cloud owner's instances and link codes, and the
// instance's cloud page with linking.
#include <nlohmann/json.hpp>

#include "cloudlink/link.h"
#include "cloudlink/loops.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/selfhosted/sh_cloud.h"
#include "handler/selfhosted/sh_link.h"
#include "http/url.h"
#include "mailer/mailer.h"
#include "runtime/buildinfo.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/selfhosted/link.h"

namespace handler {

namespace {

// Serves both ends of a link: owners list, add and remove instances here, and an instance shows
// its link state and trades a code for a link. loadInstances feeds the plain list as well as the
// page with a new code, and gives a disabled page without rows where linking is not served. On the
// instance, linking and the status page share state through stored config keys. Linking checks the
// code, makes a signed call, saves the account and then checks in, each step resting on the one
// before.
html::InstancesPageData loadInstances(Handler& h, const std::string& owner) {
  html::InstancesPageData d;
  d.Enabled = shLinkServed(h);
  if (!d.Enabled) return d;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    // The LEFT JOIN keeps an instance with no machine row: its version reads '', its counts 0 and
    // its last_seen_at null. Matching owner_id as well keeps out figures from a machine row under
    // another owner. The id breaks ties in created_at, so the order stays the same between loads.
    auto rows = q.Query(
        "SELECT i.id::text, i.machine_key, COALESCE(m.last_version, ''), m.last_seen_at, "
        "COALESCE(m.telemetry_properties, 0), COALESCE(m.telemetry_tenants, 0), COALESCE(m.telemetry_tenancies, 0), "
        "COALESCE(m.telemetry_documents, 0) FROM sh_instances i LEFT JOIN self_hosted_machines m "
        "ON m.pub_key = i.machine_key AND m.owner_id = i.owner_id WHERE i.owner_id = $1::uuid ORDER BY i.created_at, i.id",
        {q.OwnerID()});
    while (rows.Next()) {
      html::LinkedInstanceRow r;
      std::string key;
      std::optional<runtime::TimePoint> seen;
      rows.Scan(r.ID, key, r.Version, seen, r.Properties, r.Tenants, r.Tenancies, r.Documents);
      // The page gets only the first eight characters of the key; substr also accepts a shorter
      // key.
      r.ShortID = key.substr(0, 8);
      if (seen) r.LastSeen = store::FormatTime(*seen).substr(0, 16);
      d.Rows.push_back(std::move(r));
    }
  });
  return d;
}

}  // namespace

// Everything is loaded before rendering starts, so a failed load can still answer a plain 500
// instead of half a page.
void UIInstancesPage(Handler& h, http::Request& req, http::Response& res) {
  html::InstancesPageData d;
  try {
    d = loadInstances(h, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("instances page: load failed", {{"err", e.what()}});
    return res.Error("Could not load your instances", 500);
  }
  render(res, req, [&](html::Html& o) { html::InstancesPage(o, req.ctx, d); });
}

// Answers with the page itself instead of redirecting after the POST: the code is carried only in
// d.NewCode, and a redirect would lose it.
void UIInstanceLinkCode(Handler& h, http::Request& req, http::Response& res) {
  if (!shLinkServed(h)) return uiRedirect(res, req, "/app/settings/instances");
  html::InstancesPageData d;
  try {
    std::string code = createLinkCode(h, req.ctx.ownerID);
    d = loadInstances(h, req.ctx.ownerID);
    d.NewCode = code;
  } catch (const std::exception& e) {
    logging::Error("instances page: link code failed", {{"err", e.what()}});
    return uiRedirect(res, req, "/app/settings/instances?flashErr=Could+not+make+a+link+code+-+please+retry");
  }
  // The code is shown once, on this answer only; nothing caches it.
  res.headers.Set("Cache-Control", "no-store");
  render(res, req, [&](html::Html& o) { html::InstancesPage(o, req.ctx, d); });
}

// A malformed id, an unknown one and one of another owner all give the same 404, so the answer
// does not tell them apart.
void UIInstanceRemove(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = store::NormalizeID(req.Param("id"));
  // Malformed text must stop here; at the ::uuid cast it would raise a database error and be shown
  // as a failed removal.
  if (!shLinkServed(h) || !runtime::Valid(id)) return res.Error("Not found", 404);
  bool removed = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      std::string key;
      // The key has to be read before the deletes, because it is what finds the machine row. The
      // return on no match leaves only the lambda: removed stays false and the 404 follows.
      if (!q.QueryRow("SELECT machine_key FROM sh_instances WHERE id = $1::uuid AND owner_id = $2::uuid",
                      {id, q.OwnerID()})
               .TryScan(key))
        return;
      q.Exec("DELETE FROM self_hosted_machines WHERE pub_key = $1 AND owner_id = $2::uuid", {key, q.OwnerID()});
      // Counts as removed only if this statement deleted the row. If another request got there
      // first, the count is 0 and the answer is 404.
      removed = q.Exec("DELETE FROM sh_instances WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()}) == 1;
    });
  } catch (const std::exception& e) {
    logging::Error("instances page: remove failed", {{"err", e.what()}});
    return uiRedirect(res, req, "/app/settings/instances?flashErr=Could+not+remove+the+instance");
  }
  if (!removed) return res.Error("Not found", 404);
  uiRedirect(res, req, "/app/settings/instances?flash=Instance+removed");
}

// The order decides: a configured SMTP host is named even when the relay is available too.
// MailRelay may be null, so it is tested before use.
std::string mailTransportName(const Handler& h) {
  if (!h.cfg().SMTPHost.empty()) return "SMTP";
  if (h.MailRelay && h.MailRelay->Available()) return "Cloud relay";
  return "None";
}

// The link details are stored values, with no call to the cloud made for them, so they are as old
// as the last check-in or link attempt.
void UISHCloudPage(Handler& h, http::Request& req, http::Response& res) {
  html::SHCloudPageData d;
  d.Account = cloudlink::tbConfigGet(*h.DB, cloudlink::kAccountKey);
  d.LastCheckin = cloudlink::tbConfigGet(*h.DB, cloudlink::kLastCheckinKey);
  d.GrantExpires = cloudlink::tbConfigGet(*h.DB, cloudlink::kGrantExpKey);
  d.LastError = cloudlink::tbConfigGet(*h.DB, cloudlink::kLastErrorKey);
  d.Transport = mailTransportName(h);
  d.CloudURL = h.cfg().CloudBaseURL;
  render(res, req, [&](html::Html& o) { html::SHCloudPage(o, req.ctx, d); });
}

void UISHCloudLink(Handler& h, http::Request& req, http::Response& res) {
  constexpr std::string_view kBack = "/app/sh/cloud";
  const std::string code = normalizeLinkCode(req.FormValue("code"));
  // A code of the wrong length gets the same message as one the cloud refuses, without a call
  // being made.
  if (code.size() != 8) return uiRedirect(res, req, std::string(kBack) + "?flashErr=This+link+code+is+not+valid.");
  if (h.MachinePrivKey.size() != 64 || h.cfg().CloudBaseURL.empty())
    return uiRedirect(res, req, std::string(kBack) + "?flashErr=This+instance+has+no+machine+key+or+cloud+address");
  // Dumped once and kept as text, because the signature below covers these very bytes. Changing
  // the body after it is signed would break the match.
  const std::string body =
      nlohmann::json{{"code", code}, {"instance_id", cloudlink::tbConfigGet(*h.DB, "instance_id")}}.dump();
  cloudlink::HttpAnswer a;
  try {
    const auto unix = std::chrono::duration_cast<std::chrono::seconds>(h.clock().Now().time_since_epoch()).count();
    cloudlink::HttpCall call;
    call.method = "POST";
    call.url = cloudlink::CloudURL(h.cfg().CloudBaseURL, "/api/sh/register");
    // The method and path given here have to agree with call.method and call.url; change them
    // together.
    call.headers = {{"Authorization",
                     cloudlink::MachineAuthorization(h.MachinePrivKey, "POST", "/api/sh/register", body, unix)},
                    {"Content-Type", "application/json"}};
    call.body = body;
    call.timeout = std::chrono::seconds(20);
    call.maxBody = 65536;
    a = cloudlink::Do(call);
  } catch (const std::exception& e) {
    // A throw becomes an answer with an error text, so thrown and returned failures share the
    // reporting below.
    a.error = e.what();
  }
  // Only 400 is read as a bad code, which the user can correct by typing it again. It is not
  // stored as the last cloud error.
  if (a.status == 400) {
    logging::Warn("sh link: code refused by the cloud");
    return uiRedirect(res, req, std::string(kBack) + "?flashErr=This+link+code+is+not+valid.");
  }
  std::string account;
  if (a.status == 200) {
    auto j = nlohmann::json::parse(a.body, nullptr, false);
    // The null default covers a missing account, and is_string one of the wrong type. Either way
    // account stays empty and the attempt counts as failed, even with status 200.
    if (j.is_object() && j.value("account", nlohmann::json()).is_string()) account = j["account"];
  }
  if (account.empty()) {
    // Status 0 stands for no HTTP answer at all. A 200 without a usable account is reported as
    // "cloud answered 200".
    std::string err = a.status == 0 ? "cloud unreachable: " + a.error : "cloud answered " + std::to_string(a.status);
    try {
      // Saving the error is best effort; if it fails as well, the user still gets the redirect and
      // the log its line.
      cloudlink::tbConfigSet(*h.DB, cloudlink::kLastErrorKey, "link: " + err);
    } catch (const std::exception&) {
    }
    logging::Warn("sh link: failed", {{"err", err}});
    return uiRedirect(res, req,
                      std::string(kBack) + "?flashErr=Could+not+link+to+the+cloud+-+see+the+last+cloud+error");
  }
  try {
    // Stored only once the cloud has named the account, so a failed attempt leaves an earlier
    // value untouched.
    cloudlink::tbConfigSet(*h.DB, cloudlink::kAccountKey, account);
  } catch (const std::exception& e) {
    logging::Error("sh link: store failed", {{"err", e.what()}});
    return uiRedirect(res, req, std::string(kBack) + "?flashErr=Could+not+save+the+link+-+please+retry");
  }
  // Check in at once, so the grant (and with it relayed mail) is there when the page shows.
  cloudlink::LinkDeps deps{h.DB, h.cfg().CloudBaseURL, h.MachinePrivKey, std::string(buildinfo::kVersion), h.Clock};
  cloudlink::doHeartbeat(deps);
  logging::Info("sh link: linked", {{"account", account}});
  // The account comes from the cloud's answer and may hold characters such as & or +, which would
  // garble the query string unescaped. The fixed messages above are written already escaped.
  uiRedirect(res, req, std::string(kBack) + "?flash=" + http::QueryEscape("Linked to " + account));
}

}  // namespace handler
