// A reminder as the pages that list it read it, and the action an automatic reminder offers.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace model {

struct Reminder {
  std::string ID;
  std::string OwnerID;
  std::string PropertyID;  // optional texts: "" when unset
  std::string TenantID;
  std::string TenancyID;
  std::string Title;
  std::string Body;
  bool HasBody = false;  // false: body NULL (Body is then "")
  std::string DueDate;   // "YYYY-MM-DD"
  bool Completed = false;
  std::optional<std::chrono::system_clock::time_point> CompletedAt;
  std::chrono::system_clock::time_point CreatedAt{};
  std::chrono::system_clock::time_point UpdatedAt{};
  // Display only, from joins: the address line of the reminder's tenancy's property, else of its
  // own property; the main tenant of its tenancy, else its own tenant.
  std::string PropertyAddress;
  std::string TenantName;
};

// The page that does what an automatic reminder asks, for a reminder with a tenancy:
// "Bond lodgement overdue", "Routine inspection due", "Rent review eligibility" and
// "Fixed-term tenancy ending soon" lead to the tenancy's bond-lodge, inspections, rent-increase
// and fixed-term-notice pages. "" for any other title or without a tenancy.
std::string reminderActionURL(const Reminder& r);
// The catalogue key of that action's label, by the title alone ("" for other titles).
std::string reminderActionLabelKey(const Reminder& r);
// The catalogue key of the title to show on `today` ("YYYY-MM-DD") where the stored title would say
// what is not yet so: "Bond lodgement overdue" before its due date has passed reads as the bond to
// lodge by then. "" where the stored title stands.
std::string reminderTitleKey(const Reminder& r, std::string_view today);

}  // namespace model
