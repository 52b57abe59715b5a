// The rent roll: the managed current tenancies with their arrears, as a page and as CSV.
#include "handler/pm/rentroll.h"

#include <algorithm>
#include <span>

#include "handler/activity.h"
#include "handler/csv_download.h"
#include "handler/helpers.h"
#include "handler/pm/managed_tenancies.h"
#include "handler/pm/reach.h"
#include "jurisdiction/config.h"
#include "money/csv.h"
#include "rent/periods.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/list_pages.h"
#include "templates/pm/rentroll.h"

namespace handler {

html::PMRentRollData loadPMRentRollPage(Handler& h, std::string_view managerID, int page) {
  html::PMRentRollData d;
  d.View.Path = "/app/pm/rentroll";
  // Every row is counted for the roll's figures and its order, those that may owe read in full and
  // the others made from their kept rows; only the page's rows are made whole and get their rent as
  // set and their names, in the same transaction.
  ManagedRollPage roll;
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
    roll = readManagedRollPage(q, h.clock(), managerID, page, html::kListPageSize);
    completeManagedRent(q, managerID, roll.Rows);
    fillManagedTenantNames(q, managerID, roll.Rows);
  });
  d.View.Matched = d.View.All = roll.Totals.Tenancies;
  html::listPagesFor(d.View, roll.Page);
  d.Tenancies = roll.Totals.Tenancies;
  d.WeeklyRentCents = roll.Totals.WeeklyRentCents;
  d.InArrears = roll.Totals.InArrears;
  d.ArrearsCents = roll.Totals.ArrearsCents;
  size_t run = 0;
  for (size_t i = 0; i < roll.Rows.size(); ++run) {
    // The contact's run of the roll: its figures over the whole roll, its rows on this page.
    html::PMRentRollGroup& g = d.Groups.emplace_back();
    g.LandlordContactID = roll.Rows[i].ContactID;
    g.LandlordContactName = roll.Rows[i].ContactName;
    if (run < roll.ContactRuns.size()) {
      g.Tenancies = roll.ContactRuns[run].Tenancies;
      g.WeeklyRentCents = roll.ContactRuns[run].WeeklyRentCents;
      g.ArrearsCents = roll.ContactRuns[run].ArrearsCents;
    }
    for (; i < roll.Rows.size() && roll.Rows[i].ContactID == g.LandlordContactID; ++i) {
      auto& t = roll.Rows[i];
      g.Rows.push_back({t.ID, t.PropertyID, std::move(t.PropertyAddress), std::move(t.AllTenantNames), t.EndDate,
                        t.WeeklyRentCents, t.RentCentsPerPeriod, std::move(t.PaymentFrequency), t.ArrearsCents,
                        t.ContactID, t.ContactName});
    }
  }
  return d;
}

void UIPMRentRoll(Handler& h, http::Request& req, http::Response& res) {
  html::PMRentRollData d;
  try {
    d = loadPMRentRollPage(h, req.ctx.ownerID, html::listPageNumber(req.Query("page")));
  } catch (const std::exception& e) {
    logging::Error("UIPMRentRoll query", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  d.Flash = req.Query("flash");
  render(res, req, [&](html::Html& b) { html::PMRentRollPage(b, req.ctx, d); });
}

void pmRentRollCSV(Handler& h, std::string_view managerID, std::string_view currencyCode, CSVDownload& out) {
  using money::csvField;
  using money::CSVSource;
  // The rent as set, per period of the payment frequency beside it.
  out += money::csvRecord({"Landlord", "Property", "Tenants", "Rent (" + std::string(currencyCode) + ")",
                           "Payment Frequency", "Tenancy Start", "Tenancy End"});
  // The roll's rows with their tenants' names, read with the tenancies themselves: each running
  // tenancy's names looked up once as its row is read, rather than every row looked up again by its
  // id, its property and its primary tenant in a statement of its own (at 2,000 rows that second
  // statement was about half of the download on either database).
  std::vector<ManagedTenancy> rows;
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
    rows = readManagedTenancies(q, h.clock(), managerID, ManagedDetail::Names);
  });
  // Each record goes to the download's bounded buffer as it is made, not into one string.
  for (const auto& t : rows) {
    const std::int64_t perPeriod =
        rent::rentPerPeriod({{}, t.WeeklyRentCents, t.RentCentsPerPeriod, t.PaymentFrequency}, t.PaymentFrequency);
    out +=
        money::csvRecord({csvField(t.ContactName, CSVSource::Outside), csvField(t.PropertyAddress, CSVSource::Outside),
                          csvField(t.AllTenantNames, CSVSource::Outside), money::csvAmount(perPeriod),
                          csvField(t.PaymentFrequency), csvField(t.StartDate), csvField(t.EndDate.value_or(""))});
  }
}

void UIPMRentRollCSV(Handler& h, http::Request& req, http::Response& res) {
  const jurisdiction::Config& rules = ownerJurisdiction(h, req.ctx.ownerID);
  CSVDownload body(res, "rent-roll-" + rules.Now(h.clock()).DateText() + ".csv");
  try {
    pmRentRollCSV(h, req.ctx.ownerID, rules.CurrencyCode.empty() ? "NZD" : rules.CurrencyCode, body);
  } catch (const http::StreamClosed&) {
    throw;  // the client took no more: the server ends the answer
  } catch (const std::exception& e) {
    logging::Error("UIPMRentRollCSV query", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  body.Send();
}

}  // namespace handler
