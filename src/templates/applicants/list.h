// The landlord's applicant list: the invite card, how inviting works, and one card per applicant.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "handler/applicants/pipeline.h"
#include "http/context.h"
#include "templates/html.h"

namespace html {

// A readiness chip: green when done, else red when required, else grey.
void checklistDot(Html& h, const http::RequestContext& ctx, bool done, std::string_view label, bool required);
// A three-state chip: green when verified, amber when only self-reported, else red.
void checklistDotTriState(Html& h, const http::RequestContext& ctx, bool verified, bool selfReported,
                          std::string_view label);
// "Job at Employer", the one of them present, or the status label.
std::string employmentSummary(const http::RequestContext& ctx, const applicants::ApplicantCard& c);

// A refused invitation: the form drawn open with its message and the address and name as typed.
struct ApplicantInviteRefusal {
  std::string Message, Email, Name;
};

// unshared: the applications whose applicant shares no profile, shown before the shares' cards.
void ApplicantViewListPage(Html& h, const http::RequestContext& ctx,
                           const std::vector<applicants::ApplicantCard>& cards, std::string_view next,
                           std::string_view flash, const ApplicantInviteRefusal* refused = nullptr,
                           const std::vector<applicants::ApplicationCard>& unshared = {});

}  // namespace html
