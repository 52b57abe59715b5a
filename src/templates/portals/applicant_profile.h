// The applicant's profile page (personal, household and employment form; address history with
// its months and gaps; referees) and the completeness panel every signed-in applicant page loads.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "model/applicant_profile.h"
#include "templates/html.h"

namespace html {

struct RentalHistoryEntry {
  std::string ID, Address, LandlordName, LandlordEmail, LandlordPhone, StartDate, EndDate, WeeklyRentDollars,
      ReasonForLeaving, CreatedAt;
};

struct ReferenceEntry {
  std::string ID, RefType, Name, Email, Phone, Relationship, Notes, CreatedAt;
};

// The profile form's values: as stored, or as typed when a save was refused.
struct ApplicantProfileData {
  std::string FullName, Phone, Email;
  bool GoogleLinked = false, AppleLinked = false, EmailVerified = false;
  std::string Flash, ErrMsg;
  std::string DateOfBirth, CurrentAddress, CurrentAddressSince;
  int AddressHistoryMonths = 0;
  std::string EmploymentStatus, EmployerName, JobTitle, AnnualIncomeDollars, EmploymentStartDate, Bio, Pets;
  bool Smoker = false;
  std::string VehicleCount = "0", PeopleCount = "1", PreferredMoveDate;
  bool RealMeVerified = false;
  std::vector<RentalHistoryEntry> RentalHistory;
  std::vector<ReferenceEntry> References;
  std::vector<model::AddressGap> AddressGaps;
  // A refused address or referee: its form drawn open holding what was typed.
  std::optional<RentalHistoryEntry> TypedHistory;
  std::optional<ReferenceEntry> TypedReference;
};

// "Employer", "Landlord", "Personal", else "Other" (exact match).
std::string refTypeLabel(const http::RequestContext& ctx, std::string_view refType);

void ApplicantProfilePage(Html& h, const http::RequestContext& ctx, const ApplicantProfileData& d);

// The panel: the percentage, its bar and a chip per missing item (a bare fragment).
void ProfileCompletenessBar(Html& h, const http::RequestContext& ctx, int pct, const std::vector<std::string>& missing);

}  // namespace html
