// The arrears page and the reminder it sends.
#include "handler/ledger/arrears.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>

#include "handler/activity.h"
#include "handler/crm.h"
#include "handler/helpers.h"
#include "handler/law_choice.h"
#include "handler/mail/mail.h"
#include "handler/tenancies/tenancies.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/ledger/arrears.h"
#include "templates/list_pages.h"
#include "tenancy/arrears_reminder.h"

namespace handler {

// Loads one page of rows plus the account-wide totals, then the law, and renders only when both
// succeeded.
void UIArrearsPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  std::string flash = req.Query("flash");
  // The ERR: prefix marks the text as an error: flash=x&flashErr=Oops gives ERR:Oops and the x is
  // dropped.
  if (std::string err = req.Query("flashErr"); !err.empty()) flash = "ERR:" + err;
  ArrearsOverview overview;
  html::LawChoice law;  // the guide states the law of every jurisdiction the account holds
  try {
    overview = loadArrearsOverview(h, owner, html::listPageNumber(req.Query("page")));
    law = accountLawChoice(h, req);
  } catch (const std::exception& e) {
    logging::Error("UIArrearsPage: load rows failed", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The strings are moved out of overview.Rows, so the rows must not be read after this loop; the
  // totals and the page number used below are untouched by it.
  std::vector<html::ArrearsItem> items;
  items.reserve(overview.Rows.size());
  for (auto& r : overview.Rows)
    items.push_back({r.Tenancy.ID, std::move(r.PropertyAddress), std::move(r.AllTenantNames), r.WeeklyRentCents,
                     std::move(r.PaymentFrequency), r.ArrearsCents, r.DaysInArrears, r.RentCentsPerPeriod});
  // Totals come from the overview, not from items, which holds just the current page: with 52
  // tenancies the tile says 52 on page 2 as well.
  const html::ArrearsFigures figures{overview.Active, overview.InArrears, overview.ArrearsCents};
  render(res, req,
         [&](html::Html& out) { html::ArrearsPage(out, req.ctx, figures, items, flash, overview.Page, law.Held); });
}

// Checks run from cheap to costly: the ID's form, the arrears, the addresses, then the mail. Each
// refusal after the 404s returns to the list with its own flash key.
void UIArrearsRemindNow(Handler& h, http::Request& req, http::Response& res) {
  const std::string rawID = req.Param("tenancyID");
  // A malformed ID stops here; further on it would fail the ::uuid cast and be answered as a
  // database error.
  if (!runtime::Valid(rawID)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(rawID);
  const std::string& owner = req.ctx.ownerID;

  // The figures the page shows for this tenancy, worked out for it alone: only a current tenancy of
  // this owner with rent qualifies.
  std::optional<arrears::ArrearsResult> owed;
  try {
    owed = loadTenancyArrears(h, owner, id);
  } catch (const std::exception& e) {
    logging::Error("UIArrearsRemindNow: load arrears failed", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // A tenancy of another owner gets the same 404 as one that does not exist.
  if (!owed) return res.Error("404 page not found", 404);
  // Zero or a negative amount means paid up or ahead. The list may have been loaded before a
  // payment came in, so the amount is checked again at the press.
  if (owed->ArrearsCents < 1)
    return uiRedirect(res, req, "/app/arrears?flash=ERR:flash.arrears_remind_now_not_overdue");

  std::string tenantEmail, tenantName, address, country, state, ownerEmail, ownerName;
  try {
    // The LEFT JOIN keeps a tenancy without a primary tenant, and COALESCE turns its missing
    // address into "", which the check below answers.
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT COALESCE(tn.email, ''), COALESCE(tn.full_name, ''), p.address_line1 || ', ' || p.city, "
           "COALESCE(p.country, 'NZ'), COALESCE(p.state, '') "
           "FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
           "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
           "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
           {id, q.OwnerID()})
          .Scan(tenantEmail, tenantName, address, country, state);
      q.QueryRow("SELECT COALESCE(email, ''), COALESCE(full_name, '') FROM owners WHERE id = $1::uuid", {q.OwnerID()})
          .Scan(ownerEmail, ownerName);
    });
  } catch (const std::exception& e) {
    logging::Error("UIArrearsRemindNow: db load failed", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (tenantEmail.empty()) return uiRedirect(res, req, "/app/arrears?flash=ERR:flash.arrears_remind_now_no_email");

  // The day3 text is used however late the rent is. The arrears stand as both the expected amount
  // and the balance, with 0 received: 45000 cents owed reads Expected $450, Received $0, Balance
  // due $450.
  const tenancy::AutoReminder text =
      tenancy::buildAutoReminder("day3", {tenantName, address, owed->ArrearsCents, 0, owed->ArrearsCents,
                                          owed->DaysInArrears, ownerName});
  EmailSpec spec;
  spec.OwnerID = owner;
  // The tenancy's local date, in its property's jurisdiction: the key allows one reminder a day as
  // the tenancy's days are counted.
  spec.MessageKey = fmt::format("manual-remind:{}:{}", id, propertyToday(h, country, state));
  spec.To = tenantEmail;
  spec.CC = ownerEmail;
  spec.Subject = text.subject;
  spec.Body = text.body;
  // The date in the message key changes at midnight; this second key has no date and adds a limit
  // counted in hours.
  spec.Dedupe = {"rent-overdue-manual:" + id, std::chrono::hours(12)};
  spec.UnsubKind = "tenancy";
  spec.UnsubVal = id;
  const SendResult sent = SendEmail(h, spec);
  if (sent.Sent) {
    // Logged only after a successful send, so refused or repeated presses leave no entry in the
    // communications log.
    logCommToCRM(h, owner, id, "Manual rent reminder sent", text.body);
    return uiRedirect(res, req, "/app/arrears?flash=flash.arrears_remind_now_ok");
  }
  logging::Warn("UIArrearsRemindNow: reminder not sent",
                {{"tenancy", id}, {"reason", sent.Status}, {"err", sent.Error}});
  // A status not matched below keeps the general "failed" text. The two statuses for a repeat
  // share one key, since the owner needs to know only that a reminder has already gone.
  std::string key = "failed";
  if (sent.Status == "already_sent" || sent.Status == "deduped") key = "dupe";
  else if (sent.Status == "unsubscribed") key = "unsub";
  else if (sent.Status == "smtp_disabled") key = "smtp";
  uiRedirect(res, req, "/app/arrears?flash=ERR:flash.arrears_remind_now_" + key);
}

}  // namespace handler
