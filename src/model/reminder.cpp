// The actions of the automatic reminders.
#include "model/reminder.h"

#include <string_view>

namespace model {
namespace {

struct Action {
  std::string_view title, path, labelKey;
};
// Titles are matched exactly against Reminder::Title. The bond row must stay first, because
// reminderTitleKey reads it by index.
constexpr Action kActions[] = {
    {"Bond lodgement overdue", "bond-lodge", "ll.reminders.action_lodge_bond"},
    {"Routine inspection due", "inspections", "ll.reminders.action_schedule_inspection"},
    {"Rent review eligibility", "rent-increase", "ll.reminders.action_set_new_rent"},
    {"Fixed-term tenancy ending soon", "fixed-term-notice", "ll.reminders.action_renew_or_end"},
};

// The pointer leads into the static table, so it stays valid; callers must handle nullptr for an
// unlisted title.
const Action* find(const Reminder& r) {
  for (const auto& a : kActions)
    if (a.title == r.Title) return &a;
  return nullptr;
}

}  // namespace

std::string reminderActionURL(const Reminder& r) {
  const Action* a = find(r);
  if (!a || r.TenancyID.empty()) return "";
  return "/app/tenancies/" + r.TenancyID + "/" + std::string(a->path);
}

std::string reminderTitleKey(const Reminder& r, std::string_view today) {
  // Dates in "YYYY-MM-DD" form sort as text. Due on 2026-03-10, the key is still given on that day
  // and no longer on 2026-03-11.
  if (r.Title == kActions[0].title && !r.Completed && r.DueDate >= today) return "ll.reminders.title_bond_due";
  return "";
}

std::string reminderActionLabelKey(const Reminder& r) {
  const Action* a = find(r);
  return a ? std::string(a->labelKey) : "";
}

}  // namespace model
