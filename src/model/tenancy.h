// The tenancy record: one row of the tenancies table as lists, the form and the JSON API read it,
// its fixed column list and scanner, and its JSON form.
#pragma once
#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "store/store.h"

namespace runtime {
class JSONWriter;
}

namespace model {

struct Tenancy {
  std::string ID;
  std::string OwnerID;
  std::string PropertyID;
  std::string TenantID;   // the primary tenant
  std::string StartDate;  // "YYYY-MM-DD"
  std::optional<std::string> EndDate;
  std::int32_t BondAmountCents = 0;
  bool BondLodged = false;
  std::optional<std::string> BondReference;
  std::optional<std::int32_t> PetBondCents;
  bool PetBondLodged = false;
  std::optional<std::string> PetBondReference;
  std::string TenancyType;  // "fixed" or "periodic"
  std::optional<std::string> NoticeGivenDate;
  std::optional<std::string> TribunalCaseRef;
  std::optional<std::string> ArrearsFrom;
  std::optional<std::string> Notes;
  bool AutoReminders = false;
  bool PaymentNotifications = false;
  bool InsuranceRequired = false;
  std::optional<std::string> InsuranceProvider;
  std::optional<std::string> InsurancePolicy;
  std::optional<std::string> InsuranceExpiry;
  std::string TenantReceiptPref;  // "unset", "receive" or "do_not_receive"
  std::optional<std::chrono::system_clock::time_point> TenantReceiptPrefSetAt;
  std::optional<std::string> TenantReceiptPrefSetBy;
  bool LLAutoReceipt = false;

  // Whether a matched rent payment gets the automatic receipt: the tenant's own choice ("receive",
  // "do_not_receive") wins; any other preference ("unset" included) leaves it to LLAutoReceipt.
  bool ShouldSendReceipt() const {
    if (TenantReceiptPref == "receive") return true;
    if (TenantReceiptPref == "do_not_receive") return false;
    return LLAutoReceipt;
  }
  std::chrono::system_clock::time_point CreatedAt{};
  std::chrono::system_clock::time_point UpdatedAt{};
};

// The 29 columns every statement that fills a Tenancy selects (or returns), in scan order, ids and
// dates as text; the two timestamps sit between notes and arrears_from. With an alias each column
// is qualified ("t.id::text, ..."); without one they are bare (for RETURNING).
std::string tenancyColumns(std::string_view alias = {});

// Fills t from a row read with tenancyColumns, followed by any further columns the statement selects
// into `extra` in order. Null optional columns stay absent. Throws the store's errors unchanged.
template <class... Extra>
void scanTenancy(Tenancy& t, store::Row& row, Extra&... extra) {
  row.Scan(t.ID, t.OwnerID, t.PropertyID, t.TenantID, t.StartDate, t.EndDate, t.BondAmountCents, t.BondLodged,
           t.BondReference, t.PetBondCents, t.PetBondLodged, t.PetBondReference, t.TenancyType, t.NoticeGivenDate,
           t.TribunalCaseRef, t.Notes, t.CreatedAt, t.UpdatedAt, t.ArrearsFrom, t.AutoReminders, t.PaymentNotifications,
           t.InsuranceRequired, t.InsuranceProvider, t.InsurancePolicy, t.InsuranceExpiry, t.TenantReceiptPref,
           t.TenantReceiptPrefSetAt, t.TenantReceiptPrefSetBy, t.LLAutoReceipt, extra...);
}

// The record as the JSON API answers it: optional members left out when absent, timestamps in
// RFC 3339 (UTC, with the fraction of a second when there is one).
nlohmann::json tenancyJSON(const Tenancy& t);
// The same record written as JSON text (a list writes one per row without building documents).
void writeTenancyJSON(runtime::JSONWriter& w, const Tenancy& t);
// RFC 3339 text of an instant in UTC: "2026-03-01T10:00:00Z", "2026-03-01T10:00:00.25Z".
std::string rfc3339(std::chrono::system_clock::time_point t);

}  // namespace model
