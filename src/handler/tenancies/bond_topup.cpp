// The bond top-up request: the tenant is asked by mail to bring the bond up to the legal maximum of
// the owner's jurisdiction; the request is logged only when the mail went out.
#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "handler/activity.h"
#include "handler/crm.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/config.h"
#include "model/money_format.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"
#include "tenancy/reminder_rules.h"

namespace handler {
namespace {

// Plain values copied out of the read scope, so that the cap, the mail and the log can be worked
// out after the database scope has closed. The bond is held in cents.
struct TopupData {
  std::string tenantEmail, tenantName, address;
  std::int64_t bond = 0;
  // Stays empty when no schedule row has taken effect yet; without a rent no cap is computed and
  // the request ends in a plain redirect.
  std::optional<rent::RentChange> rent;  // the schedule row in force today
  std::string ownerEmail, ownerName, country, state, propertyID;
};

}  // namespace

void UIBondTopupNotify(Handler& h, http::Request& req, http::Response& res) {
  std::string rawID = req.Param("id");
  // A malformed id gets the same 404 as an unknown tenancy and is stopped before the ::uuid cast,
  // where it would surface as a database error and a 500.
  if (!runtime::Valid(rawID)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(rawID);
  const std::string& owner = req.ctx.ownerID;
  // The law and today are the property's.
  const jurisdiction::Config* rules = nullptr;
  std::string today;

  TopupData d;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // The LEFT JOIN keeps a tenancy that has no tenant row: its email comes back as an empty
      // string and leads to the no-email message below instead of a 404. A missing tenancy throws
      // NotFound from Scan.
      q.QueryRow(
           "SELECT COALESCE(tn.email, ''), COALESCE(tn.full_name, ''), p.address_line1 || ', ' || p.city, "
           "t.bond_amount_cents, COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), p.id::text "
           "FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
           "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
           "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
           {id, q.OwnerID()})
          .Scan(d.tenantEmail, d.tenantName, d.address, d.bond, d.country, d.state, d.propertyID);
      // Needs the country and state from the query above. The pointer is used after the scope
      // ends, which holds because both catch branches return before it is dereferenced.
      rules = &jurisdiction::ForProperty(d.country, d.state);
      today = rules->Now(h.clock()).DateText();
      rent::RentChange row;
      // Picks the newest row that is not in the future: with rows effective ten days ago and five
      // days from now, the first one counts. TryScan reports a missing row as false, so a tenancy
      // without a schedule is not an error.
      if (q.QueryRow("SELECT " + std::string(rent::kScheduleRentColumns) +
                         " FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid AND "
                         "effective_date <= $3::date ORDER BY effective_date DESC LIMIT 1",
                     {d.propertyID, q.OwnerID(), today})
              .TryScan(row.weeklyCents, row.periodCents, row.frequency))
        d.rent = row;
      q.QueryRow("SELECT email, COALESCE(full_name, '') FROM owners WHERE id = $1::uuid", {q.OwnerID()})
          .Scan(d.ownerEmail, d.ownerName);
    });
  } catch (const store::NotFound&) {
    return res.Error("404 page not found", 404);
  } catch (const std::exception& e) {
    logging::Error("UIBondTopupNotify: db load failed", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  const std::string back = "/app/tenancies/" + id;
  if (d.tenantEmail.empty()) return uiRedirect(res, req, back + "?flashErr=flash.bond_topup_notify_no_email");

  // The cap can be missing for two reasons, no rent in force or no cap from the rules; both go
  // back without a message.
  const auto cap = d.rent ? tenancy::BondCapAt(*rules, *d.rent) : std::nullopt;
  if (!cap) return uiRedirect(res, req, back);
  const std::int64_t required = cap->cents;
  // All amounts are cents: a cap of 200000 against a bond of 150000 asks for 50000. A bond at or
  // above the cap gives zero or less, and no mail is sent.
  const std::int64_t topup = required - d.bond;
  if (topup <= 0) return uiRedirect(res, req, back);
  // Months win over weeks when both are set. One month reads "one month's rent", two read "2
  // months rent", and zero months with four weeks read "4 weeks rent".
  const std::string maximum = cap->months > 0 ? (cap->months == 1 ? std::string("one month's rent")
                                                                  : fmt::format("{} months rent", cap->months))
                                              : fmt::format("{} weeks rent", cap->weeks);

  // Names and the address come from people: escaped before they enter the mail's markup.
  const std::string body = fmt::format(
      "<p>Hi {},</p><p>Your landlord {} has requested a bond top-up for {}.</p><p>Current bond: {}<br>Required "
      "bond: {}<br>Top-up amount: {}</p><p>Under the {}, your landlord may request the bond be increased to the "
      "maximum {} at any time. Please arrange the top-up with the relevant bond authority.</p><p>If you "
      "have any questions please contact {} at {}.</p>",
      html::Escape(d.tenantName), html::Escape(d.ownerName), html::Escape(d.address), model::FormatMoneyCents(d.bond),
      model::FormatMoneyCents(required), model::FormatMoneyCents(topup), html::Escape(rules->PrimaryLegislation),
      maximum, html::Escape(d.ownerName), html::Escape(d.ownerEmail));
  const std::string subject = "Bond top-up request - " + d.address;

  EmailSpec spec;
  spec.OwnerID = owner;
  // This key changes when the property's date does, while the dedupe key below carries no date and
  // a 24 hour window. A second request shortly after midnight therefore has a new message key but
  // the same dedupe key.
  spec.MessageKey = fmt::format("bond-topup:{}:{}", id, today);
  spec.To = d.tenantEmail;
  spec.CC = d.ownerEmail;
  spec.Subject = subject;
  // The fragment goes out inside the notification layout, so the mail reads as HTML.
  spec.Body = notifEmail(subject, subject, body, "", "", "", h.cfg().AppDomain).HTML;
  spec.Dedupe = {"bond-topup:" + id, std::chrono::hours(24)};
  spec.UnsubKind = "tenancy";
  spec.UnsubVal = id;
  SendResult sent = SendEmail(h, spec);
  if (!sent.Sent) {
    logging::Warn("UIBondTopupNotify: send issue", {{"reason", sent.Status}, {"err", sent.Error}});
    // These two statuses mean the request was a repeat, so the user is told it went out recently
    // rather than that it failed. Either way the return skips the CRM entry.
    const bool recent = sent.Status == "deduped" || sent.Status == "already_sent";
    return uiRedirect(
        res, req, back + "?flashErr=" + (recent ? "flash.bond_topup_notify_recent" : "flash.bond_topup_notify_failed"));
  }
  // Logs the bare fragment, not the version wrapped in the mail layout.
  logCommToCRM(h, owner, id, "Bond top-up request sent to tenant", body);
  uiRedirect(res, req, back + "?flash=flash.bond_topup_notify_ok");
}

}  // namespace handler
