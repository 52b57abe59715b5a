// Property-manager assignment: one active row per manager and property, the manager told by mail.
#include "handler/properties/pm_assign.h"

#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "mailer/mailer.h"
#include "mailer/wording.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"

namespace handler {
namespace {

// Lets a landlord hand a property to a manager's account and take it back, with outcomes reported
// as a flash key on the property's summary page. Assigning checks the id, the session, the account
// type and ownership before it looks at the form, then finds the manager, writes the row and sends
// the notice. Each step answers and stops on failure, so a later step can rely on the earlier
// ones. Revoking puts an end date on the landlord's open rows and leaves them in the table as
// history.
void back(http::Response& res, const std::string& id, std::string_view flash = {}) {
  std::string to = "/app/properties/" + id + "/summary";
  if (!flash.empty()) to += "?flash=" + std::string(flash);
  res.Redirect(to, 303);  // a plain 303, partial-page requests included
}

// The manager's notice; failures are logged.
void notifyManager(Handler& h, const std::string& to, const std::string& managerName, const std::string& address) {
  // The assignment is already written when this runs, so a missing transport is logged and dropped
  // like a failed send; the landlord still sees the assignment succeed.
  auto sender = mailSender(h, "pm_assign");
  if (!sender) {
    logging::Warn("UIPropertyAssignPM: notify PM email failed", {{"pm", maskEmail(to)}, {"err", "no mail transport"}});
    return;
  }
  std::string base = h.cfg().PublicBase();
  // With no public base there is no absolute address to offer, so link stays empty and both bodies
  // leave the line out.
  std::string link = base.empty() ? std::string() : base + "/app/pm/properties";
  html::Html m;
  m.Markup(
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"></head><body style=\"font-family:Arial,sans-serif\">"
      "<p>");
  m.Text(mailer::greeting("Hi", managerName))
      .Markup("</p><p>A landlord has assigned their property to your TallowBrook account.</p><p><b>Property:</b> ");
  m.Text(address).Markup("</p><p>You can now view this property in your PM dashboard.</p>");
  if (!link.empty()) m.Markup("<p><a").URLAttr("href", link).Markup(">View your properties &rarr;</a></p>");
  m.Markup("<p style=\"font-size:12px;color:#6b7280\">TallowBrook</p></body></html>");
  // The plain-text body says the same as the HTML above; a change of wording has to be made in
  // both.
  std::string text = mailer::greeting("Hi", managerName) + "\n\nA landlord has assigned their property (" + address +
                     ") to your TallowBrook account.";
  if (!link.empty()) text += "\n\nView your properties: " + link;
  try {
    sender->SendHTML(to, "A landlord has assigned their property to you on TallowBrook", m.str(), text);
  } catch (const std::exception& e) {
    logging::Warn("UIPropertyAssignPM: notify PM email failed", {{"pm", maskEmail(to)}, {"err", e.what()}});
  }
}

}  // namespace

void UIPropertyAssignPM(Handler& h, http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw), owner = store::NormalizeID(req.ctx.ownerID);
  if (owner.empty()) return res.Redirect("/login", 303);
  // A manager's account cannot assign; it goes back to the summary without a message.
  if (req.ctx.ownerAccountType == "pm") return back(res, id);
  // The property is the account's before anything posted is looked at.
  std::string address;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // No matching row is thrown as NotFound out of the transaction, so an unknown id and another
      // landlord's property get the same 404.
      if (!q.QueryRow("SELECT address_line1 FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid", {id, owner})
               .TryScan(address))
        throw store::NotFound();
    });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIPropertyAssignPM: verify property", {{"err", e.what()}});
    return back(res, id, "ERR:flash.generic_db_error");
  }
  std::string email = model::TrimSpace(req.FormValue("pm_email"));
  if (email.empty()) return back(res, id, "flash.pm_email_required");
  // Only the exact value "1" counts as consent; the "on" a checkbox sends by default is refused.
  if (req.FormValue("consent_confirmed") != "1") return back(res, id, "flash.pm_consent_required");

  std::string pm, pmName;
  try {
    // Read outside row-level security because the manager's account is not the landlord's. An
    // account with no type counts as a landlord and is not matched, and the oldest account wins if
    // several fit.
    if (!h.DB->QueryRowNoRLS("SELECT id::text, COALESCE(full_name, '') FROM owners WHERE email = $1 AND "
                             "COALESCE(account_type, 'landlord') = 'pm' ORDER BY created_at LIMIT 1",
                             {email})
             .TryScan(pm, pmName))
      return back(res, id, "flash.pm_not_found");
  } catch (const std::exception& e) {
    logging::Error("UIPropertyAssignPM: lookup PM", {{"err", e.what()}});
    return back(res, id, "ERR:flash.generic_db_error");
  }
  bool added = false;
  try {
    // One active row per manager and property: a second assignment to the same manager adds nothing.
    h.DB->WithOwner(pm, [&](store::Querier& q) {
      // $3 fills both pm_owner_id and owner_id, so the row belongs to the manager, and granted_by
      // keeps the landlord. The conflict rule covers open rows only: a manager whose earlier
      // assignment has ended can be assigned again. Exec gives 1 for a new row and 0 for a repeat,
      // and a repeat sends no second mail.
      added =
          q.Exec(
              "INSERT INTO pm_property_assignments (id, property_id, pm_owner_id, granted_by, owner_id, assigned_at) "
              "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $3::uuid, $5) ON CONFLICT (property_id, pm_owner_id) "
              "WHERE ended_at IS NULL DO NOTHING",
              {runtime::New(), id, pm, owner, h.clock().Now()}) == 1;
    });
  } catch (const std::exception& e) {
    logging::Error("UIPropertyAssignPM: insert assignment", {{"err", e.what()}});
    return back(res, id, "ERR:flash.generic_db_error");
  }
  logging::Info("UIPropertyAssignPM: assigned", {{"property", id}, {"ll", owner}, {"pm", pm}});
  if (added) notifyManager(h, email, pmName, address);
  back(res, id, "flash.pm_assigned");
}

// Ends whatever open assignment this landlord granted on the property, without naming the manager.
// Ownership is not looked up first: a property with no such row changes nothing and still gets the
// pm_revoked answer.
void UIPropertyRevokePM(Handler& h, http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw), owner = store::NormalizeID(req.ctx.ownerID);
  if (owner.empty()) return res.Redirect("/login", 303);
  if (req.ctx.ownerAccountType == "pm") return back(res, id);
  try {
    // The rows carry the manager's id as owner_id, so this runs as admin and not in the landlord's
    // scope. That makes the granted_by condition the one thing limiting it to the landlord's own
    // grants.
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "UPDATE pm_property_assignments SET ended_at = $3, ended_reason = 'self_managed' WHERE property_id = $1::uuid "
          "AND granted_by = $2::uuid AND ended_at IS NULL",
          {id, owner, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPropertyRevokePM: update", {{"err", e.what()}});
    return back(res, id, "ERR:flash.generic_db_error");
  }
  logging::Info("UIPropertyRevokePM: revoked", {{"property", id}, {"ll", owner}});
  back(res, id, "flash.pm_revoked");
}

}  // namespace handler
