// Tribunal cases of the cloud edition: the register, a new case, the case page with its arrears
// schedule and payment statistics, its update, damage items and the printable report. Only
// tenancies of New Zealand properties are offered or accepted (the texts cite the NZ Act); every
// route of the self-hosted edition answers 303 to /app/. Every statement names the owner and an id
// from a request that is not the owner's answers 404.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "model/tribunal.h"
#include "rent/ledger.h"

namespace store {
class Querier;
}

namespace handler {

// "Dates must be YYYY-MM-DD and amounts in dollars, e.g. 1200.50."
inline constexpr std::string_view kTribunalBadInput = "ERR:flash.tribunal_bad_input";

// The schedule rows of a ledger: tracked periods with rent above 0, the running balance of paid
// minus due; a period without any payment has DaysLate -1 and no payment date.
std::vector<model::RentArrearsRow> tribunalArrearsRows(const std::vector<rent::RentPeriodRow>& periods);
// The one definition of the payment statistics (case page, statement, ledger): over the periods
// that are tracked, due before today ("YYYY-MM-DD") and charge rent above 0.
model::TribunalStats tribunalStats(const std::vector<rent::RentPeriodRow>& periods, std::string_view today);

// A case as read for the owner with its tenancy, property and tenants (sorted, distinct); no
// damage items or arrears. Nothing for an id that is not one of the owner's cases.
struct CaseRecord {
  model::TribunalCase Case;
  std::string PropertyID;
  std::string AddressLine1;
  std::string City;
  std::string Country;  // "NZ" when null
  std::string State;
  std::string OwnerName;
  std::string OwnerCompany;
  std::string TenancyType;
  std::int64_t BondAmountCents = 0;
  bool BondLodged = false;
};
std::optional<CaseRecord> loadTribunalCase(store::Querier& q, const std::string& caseID);
// The damage items of a case, oldest first, their derived fields and labels filled.
void loadDamageItems(store::Querier& q, model::TribunalCase& c, model::Instant now);
// Arrears rows, totals and statistics of the case from its tenancy's rent ledger; nothing set when
// the ledger cannot be built. Gives the ledger's data (periods empty on failure).
struct LedgerView {
  bool Loaded = false;
  std::vector<rent::RentPeriodRow> Periods;
  rent::RentSummaryStats Stats;
  std::int32_t WeeklyRentCents = 0;
  std::int64_t RentCentsPerPeriod = 0;  // the same rent per period of PaymentFrequency, as set
  std::string PaymentFrequency = "weekly";
  std::string Today;
};
LedgerView populateTribunalArrears(Handler& h, std::string_view ownerID, model::TribunalCase& c);

// The property's jurisdiction date ("YYYY-MM-DD") from the handler's clock.
std::string tribunalToday(Handler& h, std::string_view country, std::string_view state);
// The case id of the path, lower-cased; empty (and 404 answered) when it is not a well-formed id.
std::string tribunalPathID(http::Request& req, http::Response& res, std::string_view name = "id");
// True (and 303 to /app/ answered) in the self-hosted edition.
bool tribunalSelfHosted(http::Request& req, http::Response& res);

// The statements of the case tenancy search ($1 the owner, $2 the earliest end date a case tenancy
// may have). By the search index: the case tenancies of the properties $3 whose address holds the
// LIKE pattern $4, with those of the tenants $5 (whose names hold it) at the addresses after $6 up to
// $7 (each bound left out when NULL), by address and id.
const std::string& caseTenanciesOfSQL();
// In address order: the case tenancies (with withText, a last column of 1 for those whose address
// or a tenant's name holds the LIKE pattern $3, else 0) at the addresses from the next parameter (after it, when after)
// up to the one after it, by address and id.
std::string caseTenancySpanSQL(bool withText, bool after);

// GET /app/tribunal, /app/tribunal/new; POST /app/tribunal
void UITribunalList(Handler& h, http::Request& req, http::Response& res);
void UITribunalNew(Handler& h, http::Request& req, http::Response& res);
// GET /app/tribunal/tenancies/search?q=text: the tenancies a new case may be about (New Zealand
// properties', current or ended in the last six months) whose address or tenant names hold the
// text, ignoring case, at most kSearchResults, as the pickers' JSON [{"id","name","detail"}].
void UITribunalTenancySearch(Handler& h, http::Request& req, http::Response& res);
void UITribunalCreate(Handler& h, http::Request& req, http::Response& res);
// GET, POST /app/tribunal/{id}
void UITribunalView(Handler& h, http::Request& req, http::Response& res);
void UITribunalUpdate(Handler& h, http::Request& req, http::Response& res);
// POST /app/tribunal/{id}/damage, /app/tribunal/{id}/damage/{item_id}/delete
void UITribunalDamageAdd(Handler& h, http::Request& req, http::Response& res);
void UITribunalDamageDelete(Handler& h, http::Request& req, http::Response& res);
// GET /app/tribunal/{id}/report
void UITribunalReport(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
