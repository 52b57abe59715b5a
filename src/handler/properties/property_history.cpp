// Anonymous rent and expense history.
#include "handler/properties/property_history.h"

#include <fmt/format.h>

#include <optional>

#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// Appends rent and expense amounts to history tables keyed by national address id, with no owner,
// tenancy or property id in the row. Both recorders check keepsHistory, read the address id within
// the owner's scope, then insert outside it. Dates travel as zero-padded text that the insert
// casts, so 5 March 2024 becomes 2024-03-05. Database failures never reach the caller.
std::string propertyHistoryDateText(std::chrono::sys_days d) {
  std::chrono::year_month_day ymd{d};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

// Needs a database and an instance that is not self-hosted; a missing configuration counts as not
// self-hosted.
bool keepsHistory(const Handler& h) { return h.DB && !(h.Cfg && h.Cfg->IsSelfHosted()); }

}  // namespace

void recordRentIncome(Handler& h, std::string_view ownerID, std::string_view tenancyID, std::int64_t amountCents,
                      std::chrono::sys_days date) {
  if (!keepsHistory(h)) return;
  std::optional<std::int64_t> linz;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      // The tenancy leads to its property, and the owner must match on both rows.
      q.QueryRow(
           "SELECT p.linz_address_id FROM tenancies t JOIN properties p ON p.id = t.property_id AND "
           "p.owner_id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
           {store::NormalizeID(tenancyID), q.OwnerID()})
          .TryScan(linz);
    });
  } catch (const std::exception&) {
    return;
  }
  // Covers an unknown tenancy as well as a property without an address id.
  if (!linz) return;
  try {
    h.DB->ExecNoRLS("INSERT INTO rent_history (linz_address_id, amount_cents, txn_date) VALUES ($1, $2, $3::date)",
                    {*linz, amountCents, propertyHistoryDateText(date)});
  } catch (const std::exception& e) {
    logging::Debug("recordRentIncome: insert failed", {{"linz_id", static_cast<long long>(*linz)}, {"err", e.what()}});
  }
}

void recordExpenseHistory(Handler& h, std::string_view ownerID, std::string_view propertyID, std::string_view category,
                          std::int64_t amountCents, std::chrono::sys_days date) {
  if (!keepsHistory(h)) return;
  std::optional<std::int64_t> linz;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      q.QueryRow("SELECT linz_address_id FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {store::NormalizeID(propertyID), q.OwnerID()})
          .TryScan(linz);
    });
  } catch (const std::exception&) {
    return;
  }
  // With no address id there is no key to file the expense under, so nothing is recorded.
  if (!linz) return;
  try {
    h.DB->ExecNoRLS(
        "INSERT INTO expense_history (linz_address_id, category, amount_cents, expense_date) VALUES ($1, $2, $3, $4::date)",
        {*linz, std::string(category), amountCents, propertyHistoryDateText(date)});
  } catch (const std::exception& e) {
    logging::Debug("recordExpenseHistory: insert failed",
                   {{"linz_id", static_cast<long long>(*linz)}, {"err", e.what()}});
  }
}

}  // namespace handler
