// Utility recharges: list, form, create, detail, send and mark paid. Every recharge is looked up
// by its id, its tenancy and the owner.
#include "handler/tenants/recharges.h"

#include <limits>

#include <fmt/format.h>

#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "jurisdiction/config.h"
#include "mailer/mailer.h"
#include "model/money.h"
#include "model/text.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/tenants/recharges.h"

namespace handler {
namespace {

// The path's ids, lower-cased; false (after answering 404) when one is not a UUID.
bool pathIDs(http::Request& req, http::Response& res, std::string& tenancy, std::string* recharge = nullptr) {
  // Both ids are checked here because the queries cast them with ::uuid; a malformed id would
  // otherwise fail inside the database and be answered as 500 instead of 404.
  std::string t = req.Param("id");
  if (!runtime::Valid(t)) return res.Error(kNotFound, 404), false;
  tenancy = store::NormalizeID(t);
  // Pages without a recharge in their path pass no pointer, and "rid" is then not read. On a bad
  // "rid" the tenancy has already been written, so callers must stop on false and not use it.
  if (recharge) {
    std::string r = req.Param("rid");
    if (!runtime::Valid(r)) return res.Error(kNotFound, 404), false;
    *recharge = store::NormalizeID(r);
  }
  return true;
}

// The tenancy's property address and primary tenant; throws store::NotFound for a tenancy that is
// not the owner's.
void tenancyHeader(store::Querier& q, const std::string& tenancy, std::string& address, std::string& name,
                   std::string* email = nullptr, std::string* propertyID = nullptr) {
  // The tenant is left-joined, so name and email can be NULL when the tenancy has no tenant. The
  // property is an inner join and must exist under the same owner for a row to come back.
  std::optional<std::string> n, e;
  std::string prop;
  q.QueryRow(
       "SELECT p.address_line1 || ', ' || p.city, tn.full_name, tn.email, t.property_id::text FROM tenancies t "
       "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
       "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
       "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
       {tenancy, q.OwnerID()})
      .Scan(address, n, e, prop);
  // A missing tenant and a tenant without an address both reach the caller as an empty email.
  name = n.value_or("");
  if (email) *email = e.value_or("");
  if (propertyID) *propertyID = prop;
}

// "05 Mar 2025" or "05 Mar 2025 03:07pm" in New Zealand time.
std::string nzTime(runtime::TimePoint t, bool withTime) {
  // Static, so the zone is looked up once, on the first call.
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  auto local = nz.ToLocal(t);
  // The day is taken after the shift to local time, so it can differ from the UTC day: 14:07 UTC
  // on 4 March 2025 prints as 05 Mar 2025 03:07am.
  auto day = std::chrono::floor<std::chrono::days>(local);
  std::chrono::year_month_day ymd{day};
  std::string out = fmt::format("{:02d} {} {}", static_cast<unsigned>(ymd.day()),
                                html::monthShortName(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year()));
  if (!withTime) return out;
  // Seconds are cut, so 15:07:59 still prints as 03:07pm.
  std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::minutes>(local - day)};
  int hour = static_cast<int>(hms.hours().count());
  // On the 12-hour clock both 0 and 12 print as 12: 00:05 becomes 12:05am and 12:05 becomes
  // 12:05pm, while 15 becomes 03.
  return out + fmt::format(" {:02d}:{:02d}{}", hour % 12 == 0 ? 12 : hour % 12, hms.minutes().count(),
                           hour < 12 ? "am" : "pm");
}

// Collects the values of a repeated form field. The query string is used only when the body has no
// such field at all; the two are never merged, which would shift the indexes that pair up a line's
// fields.
std::vector<std::string> values(const http::Request& req, std::string_view name) {
  auto v = req.PostForm().All(name);
  if (v.empty()) v = req.QueryValues().All(name);
  return v;
}

// One recharge joined with the names and addresses its pages and mail need. A missing tenant name,
// email or owner name is held as an empty string, and an unset time means that the step has not
// happened.
struct Recharge {
  std::string periodStart, periodEnd, status, propertyAddress, tenantName, tenantEmail, ownerName;
  std::int64_t totalCents = 0;
  std::optional<runtime::TimePoint> sentAt, paidAt;
};

// The recharge of the tenancy and owner; throws store::NotFound when there is none.
Recharge loadRecharge(store::Querier& q, const std::string& tenancy, const std::string& id) {
  Recharge r;
  std::optional<std::string> name, email, owner;
  // Tenant and email are read through the tenancy at the time of the call, not from the recharge,
  // so a corrected address applies to a draft that already exists. The columns must stay in the
  // order that Scan takes them.
  q.QueryRow(
       "SELECT r.period_start::text, r.period_end::text, r.status, r.total_cents::bigint, r.sent_at, r.paid_at, "
       "p.address_line1 || ', ' || p.city, tn.full_name, tn.email, o.full_name FROM tenant_recharges r "
       "JOIN tenancies t ON t.id = r.tenancy_id AND t.owner_id = r.owner_id "
       "JOIN properties p ON p.id = r.property_id AND p.owner_id = r.owner_id "
       "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
       "LEFT JOIN owners o ON o.id = r.owner_id "
       "WHERE r.id = $1::uuid AND r.tenancy_id = $2::uuid AND r.owner_id = $3::uuid",
       {id, tenancy, q.OwnerID()})
      .Scan(r.periodStart, r.periodEnd, r.status, r.totalCents, r.sentAt, r.paidAt, r.propertyAddress, name, email,
            owner);
  r.tenantName = name.value_or("");
  r.tenantEmail = email.value_or("");
  r.ownerName = owner.value_or("");
  return r;
}

// Reads the lines in order of entry, which rests on the staggered created_at values written at
// creation. It checks the owner but not the tenancy, so callers run loadRecharge first. NULL kinds
// and descriptions come back as empty strings.
std::vector<html::TenantRechargeItem> loadItems(store::Querier& q, const std::string& id) {
  std::vector<html::TenantRechargeItem> items;
  auto rows = q.Query(
      "SELECT vendor, COALESCE(bill_kind, ''), COALESCE(description, ''), amount_cents::bigint FROM "
      "tenant_recharge_items WHERE recharge_id = $1::uuid AND owner_id = $2::uuid ORDER BY created_at, id",
      {id, q.OwnerID()});
  while (rows.Next()) {
    html::TenantRechargeItem i;
    rows.Scan(i.Vendor, i.BillKind, i.Description, i.AmountCents);
    items.push_back(std::move(i));
  }
  return items;
}

// Carries no query string, so callers can append "?flash=" or "?flashErr=" directly.
std::string detailURL(const std::string& tenancy, const std::string& id) {
  return "/app/tenancies/" + tenancy + "/recharges/" + id;
}

}  // namespace

void UITenancyRechargesList(Handler& h, http::Request& req, http::Response& res) {
  std::string tenancy;
  if (!pathIDs(req, res, tenancy)) return;
  html::TenantRechargeListData d;
  d.TenancyID = tenancy;
  d.Flash = req.Query("flash");
  // An error wins over a plain flash when both are given. The prefix marks it for the page:
  // flashErr=flash.recharge_no_email becomes "ERR:flash.recharge_no_email".
  if (std::string err = req.Query("flashErr"); !err.empty()) d.Flash = "ERR:" + err;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // Runs before the list query because it throws for a tenancy that is not the owner's; the
      // list query alone would just return no rows and show an empty page.
      tenancyHeader(q, tenancy, d.PropertyAddress, d.TenantName, &d.TenantEmail);
      // Latest period first. Creation time and then the id break ties, so recharges for the same
      // period keep a steady order between page loads.
      auto rows = q.Query(
          "SELECT id::text, period_start::text, period_end::text, status, total_cents::bigint FROM "
          "tenant_recharges WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid "
          "ORDER BY period_start DESC, created_at DESC, id",
          {tenancy, q.OwnerID()});
      while (rows.Next()) {
        html::TenantRechargeRow r;
        rows.Scan(r.ID, r.PeriodStart, r.PeriodEnd, r.Status, r.TotalCents);
        d.Recharges.push_back(std::move(r));
      }
    });
  } catch (const store::NotFound&) {
    // Catch clauses are tried in order, so this one stays ahead of the general one to answer a
    // missing tenancy with 404 rather than 500.
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyRechargesList: load", {{"err", e.what()}});
    return res.Error("server error", 500);
  }
  render(res, req, [&](html::Html& b) { html::TenantRechargeListPage(b, req.ctx, d); });
}

void UITenancyRechargeNew(Handler& h, http::Request& req, http::Response& res) {
  std::string tenancy;
  if (!pathIDs(req, res, tenancy)) return;
  html::TenantRechargeFormData d;
  d.TenancyID = tenancy;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID,
                        [&](store::Querier& q) { tenancyHeader(q, tenancy, d.PropertyAddress, d.TenantName); });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyRechargeNew: load", {{"err", e.what()}});
    return res.Error("server error", 500);
  }
  render(res, req, [&](html::Html& b) { html::TenantRechargeFormPage(b, req.ctx, d); });
}

// Checks the form completely before writing anything. A refusal renders the same form again with
// status 422 and the rows as typed; success stores the recharge and its lines and redirects to the
// detail page.
void UITenancyRechargeCreate(Handler& h, http::Request& req, http::Response& res) {
  std::string tenancy;
  if (!pathIDs(req, res, tenancy)) return;
  const std::string& owner = req.ctx.ownerID;
  html::TenantRechargeFormData d;
  d.TenancyID = tenancy;
  try {
    // Loaded before the form is looked at: a refused form needs the address and name to render
    // again, and another owner's tenancy must get 404 rather than a validation message.
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { tenancyHeader(q, tenancy, d.PropertyAddress, d.TenantName); });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyRechargeCreate: load", {{"err", e.what()}});
    return res.Error("server error", 500);
  }
  d.PeriodStart = model::TrimSpace(req.FormValue("period_start"));
  d.PeriodEnd = model::TrimSpace(req.FormValue("period_end"));
  // Four parallel lists, matched by index: entry i of each belongs to line i. The vendor list sets
  // the number of lines.
  const auto vendors = values(req, "vendor"), kinds = values(req, "bill_kind"), descs = values(req, "description"),
             amounts = values(req, "amount");
  // A list shorter than the vendors reads as empty text instead of running past its end.
  auto at = [](const std::vector<std::string>& v, size_t i) { return i < v.size() ? v[i] : std::string(); };
  std::vector<html::TenantRechargeItem> items;
  // Holds the first problem found. The loop carries on after it so that d.Rows still receives
  // every line for the form.
  std::string refusal;
  for (size_t i = 0; i < vendors.size(); ++i) {
    // The untrimmed text goes back to the form, while the trimmed copy is what gets checked and
    // stored.
    html::RechargeFormRow typed{vendors[i], at(kinds, i), at(descs, i), at(amounts, i)};
    d.Rows.push_back(typed);
    html::TenantRechargeItem item{model::TrimSpace(typed.Vendor), model::TrimSpace(typed.BillKind),
                                  model::TrimSpace(typed.Description), 0};
    // Runs even for lines that are dropped below, so an overlong description is refused although
    // its line has no vendor.
    if (refusal.empty())
      if (auto r = input::Check{}
                       .Text({"vendor", "Vendor", 200}, item.Vendor)
                       .Text({"bill_kind", "Bill", 100}, item.BillKind)
                       .Text({"description", "Description", 500}, item.Description)
                       .Text({"amount", "Amount", 50}, typed.Amount)
                       .refusal())
        refusal = r->message;
    const std::string amount = model::TrimSpace(typed.Amount);
    // An incomplete line is dropped without a message: a vendor with no amount, an amount with no
    // vendor, or a blank row of the form. If nothing remains, the check for empty items below
    // answers.
    if (item.Vendor.empty() || amount.empty()) continue;
    auto cents = model::ParseTypedMoneyCents(amount);
    // The ceiling for a line is 2147483647 cents, or $21,474,836.47. An amount above it gets the
    // same message as one that cannot be read.
    if (!cents || *cents > std::numeric_limits<std::int32_t>::max()) {
      if (refusal.empty()) refusal = html::Tf(req.ctx, "recharge.amount_invalid", item.Vendor);
      continue;
    }
    // Zero and negative amounts can be read, so they get a message of their own.
    if (*cents <= 0) {
      if (refusal.empty()) refusal = html::Tf(req.ctx, "recharge.amount_not_positive", item.Vendor);
      continue;
    }
    item.AmountCents = *cents;
    items.push_back(std::move(item));
  }
  // Captures d by reference, so the form shows the dates and rows collected so far along with the
  // message.
  auto again = [&](std::string msg) {
    d.ErrMsg = std::move(msg);
    res.status = 422;
    render(res, req, [&](html::Html& b) { html::TenantRechargeFormPage(b, req.ctx, d); });
  };
  // Date problems are reported ahead of line problems, even though the lines have already been
  // read by now: a missing date together with a bad amount shows only the date message.
  if (d.PeriodStart.empty() || d.PeriodEnd.empty()) return again(html::T(req.ctx, "flash.recharge_dates_required"));
  auto start = rent::ParseDate(d.PeriodStart), end = rent::ParseDate(d.PeriodEnd);
  if (!start || !end) return again(html::T(req.ctx, "recharge.dates_invalid"));
  // Equal dates pass, so a period of a single day is allowed.
  if (*end < *start) return again(html::T(req.ctx, "recharge.end_before_start"));
  if (!refusal.empty()) return again(refusal);
  if (items.empty()) return again(html::T(req.ctx, "flash.recharge_no_items"));
  std::int64_t total = 0;
  for (const auto& i : items) total += i.AmountCents;

  // Made here rather than by the database, because the lines refer to it and the redirect needs it
  // after the write.
  const std::string id = runtime::New();
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      std::string address, name, email, propertyID;
      // Read again inside the write callback to get the property id. It also catches a tenancy
      // that has gone since the first read, which then ends as 404.
      tenancyHeader(q, tenancy, address, name, &email, &propertyID);
      // No status is given, so the column's default applies; sending later requires it to be
      // 'draft'.
      q.Exec(
          "INSERT INTO tenant_recharges (id, owner_id, tenancy_id, property_id, period_start, period_end, total_cents) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, $6::date, $7)",
          {id, q.OwnerID(), tenancy, propertyID, d.PeriodStart, d.PeriodEnd, total});
      // Lines keep the order of entry: each a microsecond after the one before.
      const auto now = h.clock().Now();
      // The clock is read once and line n gets n microseconds added, so three lines are stored at
      // T, T+1 and T+2. PostgreSQL keeps timestamps to the microsecond, so a smaller step would be
      // lost and the order would fall to the random ids.
      for (size_t n = 0; n < items.size(); ++n) {
        const auto& i = items[n];
        // An empty kind or description is stored as NULL, which loadItems turns back into an empty
        // string.
        q.Exec(
            "INSERT INTO tenant_recharge_items (id, recharge_id, owner_id, vendor, bill_kind, description, "
            "amount_cents, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7, $8)",
            {runtime::New(), id, q.OwnerID(), i.Vendor,
             i.BillKind.empty() ? std::optional<std::string>() : std::optional<std::string>(i.BillKind),
             i.Description.empty() ? std::optional<std::string>() : std::optional<std::string>(i.Description),
             i.AmountCents, now + std::chrono::microseconds(static_cast<long>(n))});
      }
    });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyRechargeCreate: insert", {{"err", e.what()}});
    return res.Error("server error", 500);
  }
  uiRedirect(res, req, detailURL(tenancy, id) + "?flash=flash.recharge_created");
}

void UITenancyRechargeView(Handler& h, http::Request& req, http::Response& res) {
  std::string tenancy, id;
  if (!pathIDs(req, res, tenancy, &id)) return;
  html::TenantRechargeDetailData d;
  d.TenancyID = tenancy;
  d.RechargeID = id;
  d.Flash = req.Query("flash");
  if (std::string err = req.Query("flashErr"); !err.empty()) d.Flash = "ERR:" + err;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // Comes first because it ties the recharge to this tenancy and owner; loadItems does not
      // look at the tenancy.
      Recharge r = loadRecharge(q, tenancy, id);
      d.PeriodStart = r.periodStart;
      d.PeriodEnd = r.periodEnd;
      d.Status = r.status;
      d.TotalCents = r.totalCents;
      d.PropertyAddress = r.propertyAddress;
      d.TenantName = r.tenantName;
      d.TenantEmail = r.tenantEmail;
      // Left blank while the recharge has not been sent, and likewise below for paid.
      if (r.sentAt) d.SentAt = nzTime(*r.sentAt, true);
      if (r.paidAt) d.PaidAt = nzTime(*r.paidAt, true);
      d.Items = loadItems(q, id);
    });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyRechargeView: load", {{"err", e.what()}});
    return res.Error("server error", 500);
  }
  render(res, req, [&](html::Html& b) { html::TenantRechargeDetailPage(b, req.ctx, d); });
}

// Works in three steps: claim the draft in the database, mail it once that call has returned, and
// undo the claim if mailing throws. Claiming first is what stops two simultaneous requests from
// both mailing the tenant.
void UITenancyRechargeSend(Handler& h, http::Request& req, http::Response& res) {
  std::string tenancy, id;
  if (!pathIDs(req, res, tenancy, &id)) return;
  const std::string& owner = req.ctx.ownerID;
  const std::string back = detailURL(tenancy, id);
  // The callback only records what happened, and the answer is chosen after it returns. Each path
  // that does not claim must overwrite the initial Claimed, or the mail would go out without a
  // claim.
  enum class Outcome { Claimed, NotDraft, NoEmail, NoSender } outcome = Outcome::Claimed;
  Recharge r;
  std::vector<html::TenantRechargeItem> items;
  std::shared_ptr<mailer::Sender> sender = mailSender(h, "recharge");
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      r = loadRecharge(q, tenancy, id);
      // The order decides which message wins: a recharge already sent reports that, even if the
      // address or the transport is missing too.
      if (r.status != "draft") {
        outcome = Outcome::NotDraft;
        return;
      }
      if (r.tenantEmail.empty()) {
        outcome = Outcome::NoEmail;
        return;
      }
      // Tested before the claim, so a missing transport leaves the draft untouched and there is
      // nothing to undo.
      if (!sender) {
        outcome = Outcome::NoSender;
        return;
      }
      // Read before the update, so a failure here is raised while the recharge is still unclaimed.
      items = loadItems(q, id);
      // The claim: only one request turns this draft into "sent".
      if (q.Exec("UPDATE tenant_recharges SET status = 'sent', sent_at = NOW(), updated_at = NOW() WHERE id = $1::uuid "
                 "AND tenancy_id = $2::uuid AND owner_id = $3::uuid AND status = 'draft'",
                 {id, tenancy, q.OwnerID()}) != 1)
        outcome = Outcome::NotDraft;
    });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyRechargeSend: db", {{"err", e.what()}});
    return res.Error("server error", 500);
  }
  // NotDraft has two sources: the status read at the start, or an update that matched no row
  // because another request claimed the draft in between.
  switch (outcome) {
    case Outcome::NotDraft: return uiRedirect(res, req, back + "?flash=flash.recharge_not_draft");
    case Outcome::NoEmail: return uiRedirect(res, req, back + "?flashErr=flash.recharge_no_email");
    case Outcome::NoSender:
      logging::Warn("UITenancyRechargeSend: no mail transport configured", {{"recharge_id", id}});
      return uiRedirect(res, req, back + "?flashErr=flash.recharge_send_failed");
    case Outcome::Claimed: break;
  }
  try {
    // Building the body sits inside the try as well, so a failure there also gives the claim back.
    // The recharge and its lines were copied out of the callback for use here.
    html::Html body;
    html::TenantRechargeEmail(body, r.tenantName, r.propertyAddress, r.periodStart, r.periodEnd, r.totalCents, items,
                              r.ownerName);
    // The plain text part is derived from the same HTML, so both parts carry the same figures.
    const std::string htmlBody = body.str();
    sender->SendHTML(r.tenantEmail, fmt::format("Utility recharge for {} - {}", r.periodStart, r.propertyAddress),
                     htmlBody, stripHTMLForText(htmlBody));
  } catch (const std::exception& e) {
    logging::Error("UITenancyRechargeSend: send", {{"err", e.what()}, {"to", r.tenantEmail}});
    // Has its own try so that a failing undo is logged and the user still gets the redirect below.
    try {
      // The condition on 'sent' keeps the undo from pulling back a recharge that was marked paid
      // while the mail was being tried.
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        q.Exec(
            "UPDATE tenant_recharges SET status = 'draft', sent_at = NULL, updated_at = NOW() WHERE id = $1::uuid "
            "AND tenancy_id = $2::uuid AND owner_id = $3::uuid AND status = 'sent'",
            {id, tenancy, q.OwnerID()});
      });
    } catch (const std::exception& undo) {
      logging::Error("UITenancyRechargeSend: undo claim", {{"err", undo.what()}, {"recharge_id", id}});
    }
    return uiRedirect(res, req, back + "?flashErr=flash.recharge_send_failed");
  }
  uiRedirect(res, req, back + "?flash=flash.recharge_sent");
}

void UITenancyRechargeMarkPaid(Handler& h, http::Request& req, http::Response& res) {
  std::string tenancy, id;
  if (!pathIDs(req, res, tenancy, &id)) return;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // Called only for its exception; the update below would match no row for an unknown id and
      // the request would look successful.
      loadRecharge(q, tenancy, id);  // NotFound: 404
      // A draft can be marked paid without being sent. A recharge already paid matches no row, so
      // its first paid_at stays, and repeating the request gives the same redirect.
      q.Exec(
          "UPDATE tenant_recharges SET status = 'paid', paid_at = COALESCE(paid_at, NOW()), updated_at = NOW() "
          "WHERE id = $1::uuid AND tenancy_id = $2::uuid AND owner_id = $3::uuid AND status IN ('sent', 'draft')",
          {id, tenancy, q.OwnerID()});
    });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyRechargeMarkPaid: db", {{"err", e.what()}});
    return res.Error("server error", 500);
  }
  uiRedirect(res, req, detailURL(tenancy, id) + "?flash=flash.recharge_marked_paid");
}

}  // namespace handler
