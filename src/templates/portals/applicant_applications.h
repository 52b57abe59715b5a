// The applicant's applications page: the submission form and one card per application with its
// status, landlord's note, bundle chip, co-applicants and (while undecided) the withdraw form.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct ApplicantCoApplicant {
  std::string ID, FullName, Email, Relationship;
};

struct ApplicantApplication {
  std::string ID, Status, LandlordEmail, LandlordName, Notes;
  std::string CreatedAt;  // "05 Mar 2025", New Zealand date
  std::string PropertyAddress, DecisionReason;
  std::string DecidedAt;  // as CreatedAt; empty when undecided
  std::string BundleID;
  long long BundleSize = 0;  // applications of the profile sharing the bundle id; 0 without one
  std::vector<ApplicantCoApplicant> CoApplicants;
};

// A refused post: the application form (ApplicationID empty) or one application's co-applicant form,
// drawn open with the message and what was typed.
struct ApplicantApplicationsRefusal {
  std::string ApplicationID, Message, LandlordEmail, Notes, FullName, Email, Relationship;
};

// flash: a flash key ("ERR:" ones shown red).
void ApplicantApplicationsPage(Html& h, const http::RequestContext& ctx, std::string_view flash,
                               const std::vector<ApplicantApplication>& apps,
                               const ApplicantApplicationsRefusal* refused = nullptr);

}  // namespace html
