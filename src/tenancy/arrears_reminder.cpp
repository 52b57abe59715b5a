// The arrears reminder texts.
#include "tenancy/arrears_reminder.h"
#include "model/money_format.h"

#include <fmt/format.h>

#include <stdexcept>

namespace tenancy {

std::string formatCents(std::int64_t cents) { return model::FormatMoneyCents(cents); }

// The result holds its own strings, so it doesn't depend on rules staying alive. A country other
// than "NZ" gets the Australian wording in the formal demand.
ReminderLaw reminderLawOf(const jurisdiction::Config& rules) {
  return {.newZealand = rules.Country == "NZ",
          .tribunalName = rules.TribunalName,
          .remedyNoticeDays = rules.RentArrearsNoticeDays,
          .endsTenancy = rules.ArrearsNoticeEndsTenancy,
          .noticeName = rules.ArrearsNoticeName,
          .onRentOwed = rules.ArrearsNoticeOnRentOwed,
          .paymentCures = rules.ArrearsPaymentCures};
}

namespace {

// The tenant's formal demand's sentence of an Australian state's law.
std::string australianLaw(const ReminderLaw& law) {
  // In this branch noticeName, onRentOwed and paymentCures are not read; they matter just where
  // the notice ends the tenancy.
  if (!law.endsTenancy)
    return fmt::format(
        "If rent remains unpaid after a notice to remedy giving you {} days to pay, a landlord may apply to the {}.",
        law.remedyNoticeDays, law.tribunalName);
  // The same number of days serves as the threshold here and as the length of the notice below: 14
  // gives "Once you owe 14 days' rent" and "at least 14 days later".
  const std::string when = law.onRentOwed ? fmt::format("Once you owe {} days' rent", law.remedyNoticeDays)
                                          : fmt::format("Once rent is {} days overdue", law.remedyNoticeDays);
  // Where payment doesn't keep the tenancy, the bracketed remark becomes an empty string and the
  // semicolon follows "later" directly, so the remark brings its own leading space.
  return fmt::format(
      "{}, a landlord may give you a {} ending the tenancy at least {} days later{}; if you have not left by then, the "
      "landlord may apply to the {}.",
      when, law.noticeName, law.remedyNoticeDays,
      law.paymentCures ? " (paying all the rent owing before you leave keeps the tenancy)" : "", law.tribunalName);
}

}  // namespace

// Formats the three amounts once, then picks the text by an exact match on the stage. The figures
// are printed as given: the balance is not worked out from expected less received, and the stage
// is not checked against daysOverdue, so "day3" with 9 days overdue is accepted.
AutoReminder buildAutoReminder(std::string_view stage, const ReminderFigures& f) {
  const std::string expected = formatCents(f.expectedCents), received = formatCents(f.receivedCents),
                    balance = formatCents(f.arrearsCents);
  AutoReminder r;
  if (stage == "day3") {
    r.subject = "Rent payment reminder - " + f.propertyAddress;
    r.body = fmt::format(
        "Dear {},\n\nThis is a friendly reminder that the rent payment for your tenancy at {} appears to be "
        "outstanding.\n\nExpected: {}\nReceived: {}\nBalance due: {}\nDays overdue: {}\n\nIf you have already made "
        "this payment, it may not have cleared yet - please disregard this message.\n\nIf you are experiencing "
        "difficulties, please contact me so we can discuss options.\n\nKind regards,\n{}",
        f.tenantName, f.propertyAddress, expected, received, balance, f.daysOverdue, f.ownerName);
  } else if (stage == "day7") {
    r.subject = "Second reminder: Rent payment overdue - " + f.propertyAddress;
    r.body = fmt::format(
        "Dear {},\n\nThis is a second reminder regarding your overdue rent for the property at {}.\n\nExpected: "
        "{}\nReceived: {}\nBalance due: {}\nDays overdue: {}\n\nPlease arrange payment as soon as possible. If there "
        "are circumstances preventing payment, I would like to discuss a payment arrangement before formal action is "
        "required.\n\nKind regards,\n{}",
        f.tenantName, f.propertyAddress, expected, received, balance, f.daysOverdue, f.ownerName);
  } else if (stage == "day14") {
    r.subject = fmt::format("Formal notice: Rent {} days overdue - {}", f.daysOverdue, f.propertyAddress);
    // The law is read in this stage alone. New Zealand's sentence is fixed text with its own 21
    // days and takes nothing from remedyNoticeDays.
    const std::string law =
        f.law.newZealand
            ? std::string(
                  "Under the Residential Tenancies Act, a landlord may apply to the Tenancy Tribunal when rent "
                  "is 21 days or more in arrears.")
            : australianLaw(f.law);
    // The arguments fill the placeholders in order, with the law as a paragraph of its own between
    // the figures and the request to pay. Braces inside a name or address are printed as they are,
    // since fmt parses the format string and not its arguments.
    r.body = fmt::format(
        "Dear {},\n\nDespite previous reminders, the rent for your tenancy at {} remains overdue.\n\nExpected: "
        "{}\nReceived: {}\nBalance due: {}\nDays overdue: {}\n\n{}\n\nPlease arrange payment immediately. If you "
        "wish to discuss a payment plan, please contact me urgently.\n\nKind regards,\n{}",
        f.tenantName, f.propertyAddress, expected, received, balance, f.daysOverdue, law, f.ownerName);
  } else {
    // An unknown stage throws, so a caller doesn't receive a reminder with an empty subject and
    // body.
    throw std::invalid_argument("buildAutoReminder: unknown stage " + std::string(stage));
  }
  return r;
}

}  // namespace tenancy
