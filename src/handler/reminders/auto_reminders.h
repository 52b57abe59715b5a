// The morning jobs of the reminders: the arrears job (stage reminders for the landlord on days 3, 7
// and 14, the informal reminder and the formal demand to the tenant) and the rent-increase
// eligibility job, plus the clean-up of stage reminders once a payment clears the arrears.
// Each job reads "now" from the Handler's clock (tests inject one) and can run any number of times
// a day: what a run files or claims, a rerun finds. The scheduler claims each run in the database
// first (handler::runOnce), so of many nodes one runs it; within a process a mutex keeps two
// calls apart.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

#include "arrears/arrears.h"
#include "handler/handler.h"

namespace handler {

// The stage reminder titles' beginnings, by which a payment's clean-up finds them.
inline constexpr std::string_view kStageDay3 = "Rent overdue (day 3) - ";
inline constexpr std::string_view kStageDay7 = "Overdue notice due (day 7) - ";
inline constexpr std::string_view kStageDay14 = "14-day notice due - ";

struct AutoReminderRun {
  int candidates = 0;
  int remindersCreated = 0;
  int emailsSent = 0;
  bool failed = false;  // a read failed and the run ended early (logged)
};

// The daily arrears job, as of h.clock(). Files the stage reminders of every current, live
// tenancy whose tenant has an e-mail and whose rent is behind; mails the tenant (tenancy's
// automatic reminders on, the owner's bank or ledger data fresh) once more than 3 and more than
// 13 days overdue. A stage the landlord ticked off, or the job completed by mailing the tenant,
// since the first unpaid period began is neither filed again nor mailed. Never throws.
AutoReminderRun SendAutoReminders(Handler& h);

// The same job with the reader of an owner's arrears given (the job's own is loadOwnerArrears):
// tests hand in one that fails, to see that a run without the paid totals files nothing.
using OwnerArrearsReader = std::unordered_map<std::string, arrears::ArrearsResult> (*)(Handler&, std::string_view);
AutoReminderRun SendAutoReminders(Handler& h, OwnerArrearsReader readArrears);

struct RentIncreaseRun {
  int candidates = 0;
  int created = 0;
  bool failed = false;
};

// The monthly rent-increase job, as of h.clock(): one open "Rent increase eligible (<year>) -
// <address>" reminder per current, live tenancy whose property's latest rent entry is at least the
// jurisdiction's months between increases old. Never throws.
RentIncreaseRun SendRentIncreaseReminders(Handler& h);

// After a payment is recorded (and committed): when the tenancy owes nothing as of today in the
// owner's jurisdiction, completes its open stage reminders (completed_at stays empty: the system,
// not the landlord, completed them). Failures are logged, never thrown.
void dismissOverdueReminders(Handler& h, std::string_view ownerID, std::string_view tenancyID);

}  // namespace handler
