// The enquiry pipeline page: stage chips and one card per lead.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "jurisdiction/config.h"
#include "runtime/clock.h"
#include "templates/html.h"

namespace html {

struct PMLeadRow {
  std::string ID, Name, Email, Phone, Suburb;
  std::optional<std::int64_t> RentSoughtCents;
  std::string MoveInDate;  // "14 Mar 2025", empty when none
  std::string Message;
  std::optional<std::int64_t> EstimatedAnnualCents;
  runtime::TimePoint CreatedAt{};
  std::string Stage, Source, SourceSlug;
  // A viewing request: the time asked for in its property's zone ("Fri 14 Mar 2025, 10:30am"),
  // empty when none was given, and the property asked about (empty when unknown).
  std::string PreferredViewing, PropertyID;
};

struct PMEnquiriesData {
  std::vector<PMLeadRow> Leads;
  std::map<std::string, long long> StageCounts;
  std::string ActiveStage;
  std::string Flash;
  jurisdiction::Zone Zone;  // the account's: each enquiry's time is shown in it
};

std::string pmStageChipClass(std::string_view stage, bool active);
// "mailto:" and the address percent-encoded, then the reply subject.
std::string leadReplyHref(std::string_view email);
void pmEnquiryCard(Html& h, const http::RequestContext& ctx, const PMLeadRow& lead, const jurisdiction::Zone& zone);
void PMEnquiriesPage(Html& h, const http::RequestContext& ctx, const PMEnquiriesData& d);

}  // namespace html
