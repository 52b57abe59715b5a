// The tenancy's transactional routines, run inside a caller's owner scope: creating a tenancy with
// its co-tenants, opening rent, rent matching and automatic reminders; activating a draft; and the
// automatic reminders themselves.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rent/changes.h"
#include "rent/periods.h"
#include "runtime/clock.h"

namespace store {
class Querier;
}
namespace jurisdiction {
struct Config;
}

namespace handler {

// A property, tenant or co-tenant id that is not one of the scope owner's rows. Nothing is written.
class ReferenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The input of createTenancyTx.
struct TenancyParams {
  std::string PropertyID;
  std::string TenantID;  // the primary tenant
  std::string StartDate;
  std::optional<std::string> EndDate;
  std::int32_t BondCents = 0;
  bool BondLodged = false;
  std::optional<std::string> BondReference;
  std::int32_t PetBondCents = 0;  // 0: none (stored as NULL)
  bool PetBondLodged = false;
  std::optional<std::string> PetBondReference;
  std::string TenancyType;       // "fixed" or "periodic"
  std::string PaymentFrequency;  // of the opening rent row
  // The opening rent as set, per period of PaymentFrequency; when 0, WeeklyRentCents converted
  // stands in (rent::ConvertRentCents). Both 0: no rent recorded.
  std::int32_t RentCentsPerPeriod = 0;
  std::int32_t WeeklyRentCents = 0;
  std::optional<std::string> Notes;
  std::vector<std::string> CoTenantIDs;
  // What the new-tenancy form shows besides; stored as given (the columns' defaults when unset).
  std::optional<std::string> ArrearsFrom;
  bool AutoReminders = false;
  bool PaymentNotifications = false;
  bool LLAutoReceipt = false;
  bool InsuranceRequired = false;
  std::optional<std::string> InsuranceProvider;
  std::optional<std::string> InsurancePolicy;
  std::optional<std::string> InsuranceExpiry;
};

enum class Activation { Live, Draft };

// The rules a property is let under (jurisdiction::ForProperty): an Australian state's own, the
// Australian default for an Australian property without a known state, New Zealand otherwise.
const jurisdiction::Config& propertyRules(std::string_view country, std::string_view state);

// The property's rules, read in the scope (New Zealand's when the property cannot be read).
const jurisdiction::Config& rulesOfProperty(store::Querier& q, std::string_view propertyID);

// Creates the tenancy in the caller's owner scope and returns its id: the row (owner = the scope's
// owner; live tenancies stamped with the clock's time), the primary tenant (added by the database)
// and the co-tenants, the property's opening rent row at the start date with rent matching when the
// rent is above 0, and for a live tenancy the automatic reminders under the property's rules.
// Throws ReferenceError for a property or tenant that is not the owner's, the store's errors for a
// failing insert ("co-tenant: ..." and "rent_schedule: ..." on the way); matching and reminders
// never fail it. Validates nothing else: required fields and limits belong to the callers.
std::string createTenancyTx(store::Querier& tx, const TenancyParams& p, Activation activation,
                            const runtime::Clock& clock);

// Makes a draft live: stamps activated_at with the clock's time and creates the automatic reminders
// from the stored values. Nothing happens for a tenancy that is already live. Throws
// store::NotFound for an id that is not one of the scope owner's tenancies.
void activateTenancyTx(store::Querier& tx, std::string_view tenancyID, const runtime::Clock& clock);

// A change of the property's rent from a date, as every page that records one writes it: the rent
// schedule row at the date (rent::RecordChange, a row already at the date corrected; the periods
// before it keep their rent), rent matching again, and the rent reminders of the property's live
// tenancies moved to follow it. A date before the property's today that re-prices periods already
// due throws rent::ChangeToConfirm unless `confirmed` answers for it; a property that is not the
// scope owner's throws rent::NotTheAccounts. Throws the store's errors.
void recordRentChangeTx(store::Querier& q, std::string_view propertyID, std::string_view effectiveDate,
                        std::int32_t centsPerPeriod, std::string_view frequency, const runtime::Clock& clock,
                        const rent::Confirmation& confirmed = {});
// The same under the property's rules as the caller read them (rulesOfProperty), read once a change.
void recordRentChangeTx(store::Querier& q, const jurisdiction::Config& rules, std::string_view propertyID,
                        std::string_view effectiveDate, std::int32_t centsPerPeriod, std::string_view frequency,
                        const runtime::Clock& clock, const rent::Confirmation& confirmed = {});
// The rent reminders (review and notice deadline) of the property's live tenancies, moved to follow
// its latest rent change; a failure is logged and undone, never the caller's.
void refreshRentReminders(store::Querier& q, std::string_view propertyID, const runtime::Clock& clock);

// ---- automatic reminders ----
// Each keeps one reminder of its title per tenancy (a completed one is the landlord's answer and
// is left alone). They run in the caller's transaction and report nothing: a failure is undone
// (savepoint) and logged, and never fails the caller.

// The rules a reminder is computed under, with today's date in their zone.
struct ReminderRules {
  const jurisdiction::Config& rules;
  rent::Date today;
};
ReminderRules reminderRulesNow(const jurisdiction::Config& rules, const runtime::Clock& clock);
// refreshRentReminders under rules the caller read.
void refreshRentReminders(store::Querier& q, std::string_view propertyID, const ReminderRules& r);

// No end date deletes the open reminder instead.
void ensureFixedTermReminder(store::Querier& q, std::string_view tenancyID, const std::optional<std::string>& endDate,
                             const ReminderRules& r);
void ensureRentReviewReminder(store::Querier& q, std::string_view tenancyID, std::string_view startDate,
                              const ReminderRules& r);
void ensureRentNoticeDeadlineReminder(store::Querier& q, std::string_view tenancyID, std::string_view startDate,
                                      const ReminderRules& r);
void ensureInspectionReminder(store::Querier& q, std::string_view tenancyID, std::string_view startDate,
                              const ReminderRules& r);
void ensureBondLodgementReminder(store::Querier& q, std::string_view tenancyID, std::string_view startDate,
                                 const ReminderRules& r);
void removeBondLodgementReminder(store::Querier& q, std::string_view tenancyID);

}  // namespace handler
