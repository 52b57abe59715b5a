// The rent roll: the managed current tenancies with their arrears, as a page and as CSV.
#include "handler/pm/rentroll.h"

#include "handler/activity.h"
#include "handler/csv_download.h"
#include "handler/helpers.h"
#include "handler/pm/managed_tenancies.h"
#include "jurisdiction/config.h"
#include "money/csv.h"
#include "runtime/log.h"
#include "templates/pm/rentroll.h"

namespace handler {

void UIPMRentRoll(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::PMRentRollRow> rows;
  try {
    for (auto& t : loadManagedTenancies(h, req.ctx.ownerID)) {
      rows.push_back({t.ID, t.PropertyID, t.PropertyAddress, t.AllTenantNames, t.EndDate, t.WeeklyRentCents, t.ArrearsCents,
                      t.ContactID, t.ContactName});
    }
  } catch (const std::exception& e) {
    logging::Error("UIPMRentRoll query", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::PMRentRollPage(b, req.ctx, rows, req.Query("flash")); });
}

std::string pmRentRollCSV(Handler& h, std::string_view managerID, std::string_view currencyCode) {
  using money::csvField;
  using money::CSVSource;
  std::string out = money::csvRecord({"Landlord", "Property", "Tenants", "Weekly Rent (" + std::string(currencyCode) + ")",
                                      "Payment Frequency", "Tenancy Start", "Tenancy End"});
  for (const auto& t : loadManagedTenancies(h, managerID))
    out += money::csvRecord({csvField(t.ContactName, CSVSource::Outside), csvField(t.PropertyAddress, CSVSource::Outside),
                             csvField(t.AllTenantNames, CSVSource::Outside), money::csvAmount(t.WeeklyRentCents),
                             csvField(t.PaymentFrequency), csvField(t.StartDate), csvField(t.EndDate.value_or(""))});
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
