// The tradesperson's job list on the applicant host: one card per open job with its start or
// complete button, the photo picker, and the quote and invoice forms.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// One open job of the signed-in profile.
struct TradieJobRow {
  std::string ID;
  std::string Title;
  std::string Description;      // empty when none
  std::string Priority;         // low, normal, high, urgent
  std::string Status;           // reported, assigned, in_progress
  std::string PropertyAddress;  // "address_line1, city"
  std::string Landlord;         // the owner's name, else the owner's e-mail
  std::string LandlordPhone;    // empty when none
  std::string LandlordEmail;    // empty when none
  // The tenant who lets the tradesperson in: of the job's tenancy, else the property's current
  // live one; all empty when the property is let to nobody.
  std::string TenantName, TenantPhone, TenantEmail;
  std::chrono::system_clock::time_point CreatedAt{};
};

// A refused post of one job's form: the form ("status", "quote" or "invoice") is drawn open with the
// message under its field and the amount and description as typed.
struct TradieJobRefusal {
  std::string JobID, Form, Field, Message, Amount, Description;
};

struct TradieJobsData {
  std::string Email;     // the profile's address
  std::string FullName;  // empty when none
  std::vector<TradieJobRow> Jobs;
  std::string Flash;  // a catalogue key, "ERR:" before an error's
  std::optional<TradieJobRefusal> Refused;
};

// The colour classes of a priority badge: low grey, high orange, urgent red, anything else blue.
std::string tradiePriorityClass(std::string_view priority);

void TradieJobsPage(Html& h, const http::RequestContext& ctx, const TradieJobsData& d);

}  // namespace html
