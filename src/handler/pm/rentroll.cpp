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
  // the others made from their kept rows; only the page's rows get their rent as set and their
  // names, in the same transaction.
  std::vector<ManagedTenancy> roll;
  size_t first = 0, last = 0;
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
    ManagedReachCounts counts;
    roll = readManagedArrears(q, h.clock(), managerID, counts, {-1, true, true});
    d.View.Matched = d.View.All = static_cast<std::int64_t>(roll.size());
    html::listPagesFor(d.View, page);
    first = std::min(roll.size(), static_cast<size_t>(html::listPageOffset(d.View)));
    last = std::min(roll.size(), first + html::kListPageSize);
    completeManagedRent(q, managerID, std::span(roll).subspan(first, last - first));
    fillManagedTenantNames(q, managerID, std::span(roll).subspan(first, last - first));
  });
  const ManagedTotals all = managedTotals(roll);
  d.Tenancies = all.Tenancies;
  d.WeeklyRentCents = all.WeeklyRentCents;
  d.InArrears = all.InArrears;
  d.ArrearsCents = all.ArrearsCents;
  for (size_t i = first; i < last;) {
    // The contact's whole run of the roll, which may start on an earlier page and go on to a later one.
    size_t from = i, to = i;
    while (from > 0 && roll[from - 1].ContactID == roll[i].ContactID) --from;
    while (to < roll.size() && roll[to].ContactID == roll[i].ContactID) ++to;
    const ManagedTotals run = managedTotals(std::span(roll).subspan(from, to - from));
    html::PMRentRollGroup& g = d.Groups.emplace_back();
    g.LandlordContactID = roll[i].ContactID;
    g.LandlordContactName = roll[i].ContactName;
    g.Tenancies = run.Tenancies;
    g.WeeklyRentCents = run.WeeklyRentCents;
    g.ArrearsCents = run.ArrearsCents;
    for (; i < std::min(to, last); ++i) {
      auto& t = roll[i];
      g.Rows.push_back({t.ID, t.PropertyID, std::move(t.PropertyAddress), std::move(t.AllTenantNames), t.EndDate,
                        t.WeeklyRentCents, t.RentCentsPerPeriod, std::move(t.PaymentFrequency), t.ArrearsCents, t.ContactID,
                        t.ContactName});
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

std::string pmRentRollCSV(Handler& h, std::string_view managerID, std::string_view currencyCode) {
  using money::csvField;
  using money::CSVSource;
  // The rent as set, per period of the payment frequency beside it.
  std::string out = money::csvRecord({"Landlord", "Property", "Tenants", "Rent (" + std::string(currencyCode) + ")",
                                      "Payment Frequency", "Tenancy Start", "Tenancy End"});
  for (const auto& t : loadManagedTenancies(h, managerID)) {
    const std::int64_t perPeriod =
        rent::rentPerPeriod({{}, t.WeeklyRentCents, t.RentCentsPerPeriod, t.PaymentFrequency}, t.PaymentFrequency);
    out += money::csvRecord({csvField(t.ContactName, CSVSource::Outside), csvField(t.PropertyAddress, CSVSource::Outside),
                             csvField(t.AllTenantNames, CSVSource::Outside), money::csvAmount(perPeriod),
                             csvField(t.PaymentFrequency), csvField(t.StartDate), csvField(t.EndDate.value_or(""))});
  }
  return out;
}

void UIPMRentRollCSV(Handler& h, http::Request& req, http::Response& res) {
  const jurisdiction::Config& rules = ownerJurisdiction(h, req.ctx.ownerID);
  std::string records;
  try {
    records = pmRentRollCSV(h, req.ctx.ownerID, rules.CurrencyCode.empty() ? "NZD" : rules.CurrencyCode);
  } catch (const std::exception& e) {
    logging::Error("UIPMRentRollCSV query", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  sendCSV(res, "rent-roll-" + rules.Now(h.clock()).DateText() + ".csv", records);
}

}  // namespace handler
