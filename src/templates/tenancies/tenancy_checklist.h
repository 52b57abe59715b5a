// The move-in checklist of a tenancy: its record, the step vocabulary, the progress rule and the
// page with its step cards.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// A document of the property's library linked from a step.
struct ChecklistDoc {
  std::string S3Key;
  std::string Filename;
  std::string URL;  // download address; empty when none could be made
};

struct TenancyChecklistData {
  std::string TenancyID, PropertyID, PropertyAddress, AllTenantNames, Flash;
  // The property's rules: New Zealand shows the Healthy Homes and insulation steps and the
  // lodgement reference; elsewhere the bond texts name the state's bond authority.
  bool IsNZ = true;
  std::string BondAuthority;
  std::optional<std::string> TenancyAgreementSignedAt, BondReceivedAt;
  std::optional<std::int32_t> BondAmountCents;
  std::optional<std::string> BondLodgedAt, BondLodgementRef, HealthyHomesStatementAt, InsulationStatementAt,
      SmokeAlarmsCheckedAt, MeterReadingsAt, MeterNotes, KeysHandedAt, KeysNotes, ConditionReportAt,
      ConditionReportNotes, TenantInfoPackAt, GeneralNotes, SkippedSteps;
  std::map<std::string, ChecklistDoc> LinkedDocs;  // by document type
};

// One step of the move-in checklist.
struct ChecklistStep {
  std::string_view key;
  std::string_view dateField;  // the column and the form field
  std::string_view docType;    // "" for none
  bool nzOnly;
};
// The ten steps in page order.
extern const ChecklistStep checklistSteps[10];
// The document types the steps link to, in step order.
extern const std::string_view checklistDocTypes[4];

// The stored date of a step (by its date field).
const std::optional<std::string>& checklistDate(const TenancyChecklistData& d, std::string_view dateField);
// Whether the key is one of the comma-separated skip list's entries (blanks around them ignored).
bool checklistIsSkipped(std::string_view key, const TenancyChecklistData& d);
// The steps done (skipped, or dated) among the steps shown: ten in New Zealand, eight elsewhere.
int checklistStepsDone(const TenancyChecklistData& d);
int checklistStepsTotal(const TenancyChecklistData& d);
// Stored cents as the bond input's value: "" when absent, else dollars with two decimals.
std::string checklistBondDollars(const std::optional<std::int32_t>& cents);

void TenancyChecklistPage(Html& h, const http::RequestContext& ctx, const TenancyChecklistData& d);

}  // namespace html
