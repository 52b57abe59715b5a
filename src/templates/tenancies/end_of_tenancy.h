// The move-out checklist of a tenancy: its record, the eight steps, the progress rules and the page.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct EndOfTenancyData {
  std::string TenancyID;
  std::string StartDate;
  std::optional<std::string> EndDate;
  std::string PropertyAddress;
  std::string AllTenantNames;
  std::string Flash;
  // The property's rules: outside New Zealand the notice, bond and belongings hints give way to
  // texts naming the state's bond authority.
  bool IsNZ = true;
  std::string BondAuthority;
  int TenantNoticeDays = 0;  // the tenant's notice to end a periodic tenancy, from the record
  std::optional<std::string> NoticeGivenAt, NoticeBy, NoticeNotes, FinalInspectionAt, InspectionNotes, KeysReturnedAt,
      KeysNotes, UtilitiesTransferredAt, UtilitiesNotes, BondClaimSubmittedAt;
  std::optional<std::int32_t> BondClaimAmountCents;
  std::optional<std::string> BondReleasedAt;
  std::optional<std::int32_t> BondReleasedAmountCents;
  std::optional<std::string> BondNotes, MeterReadingsRecordedAt, MeterNotes, ForwardingAddressGotAt, GeneralNotes,
      SkippedSteps;
};

// The eight steps in page order, each with its date field.
struct EotStep {
  std::string_view key;
  std::string_view dateField;
};
extern const EotStep eotSteps[8];

const std::optional<std::string>& eotDate(const EndOfTenancyData& d, std::string_view dateField);
bool eotIsSkipped(std::string_view key, const EndOfTenancyData& d);
// Skipped, or dated; the notice step also when only how the tenancy ends is recorded.
bool eotStepDone(std::string_view key, const std::optional<std::string>& date, const EndOfTenancyData& d);
int eotStepsComplete(const EndOfTenancyData& d);
// done * 100 / 8, the fraction dropped.
int eotProgressPct(const EndOfTenancyData& d);
// An amount input's value: "" for none or 0, else dollars with two decimals.
std::string eotCentsToDollars(const std::optional<std::int32_t>& cents);

void EndOfTenancyPage(Html& h, const http::RequestContext& ctx, const EndOfTenancyData& d);

}  // namespace html
