/*
 * Checks the reminder texts from the amounts up to the law cited in the formal demand. The tests
 * fill ReminderFigures by hand, build a stage's text and look for exact pieces of it, so a change
 * of wording has to be made here too. The law comes from the struct's defaults, from values set in
 * the test, or from a jurisdiction's record through reminderLawOf. Cases of that last kind also
 * depend on the days, names and flags in those records.
 */
#include "tenancy/arrears_reminder.h"

#include "jurisdiction/config.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace tenancy;

// The smallest 64-bit value is included because its magnitude doesn't fit in a signed 64-bit
// integer, so a formatter that simply negated it would overflow.
TEST(FormatCents, TheOneMoneyFormat) {
  struct {
    std::int64_t in;
    const char* out;
  } cases[] = {{0, "$0"},
               {5, "$0.05"},
               {45000, "$450"},
               {123456, "$1,234.56"},
               {-35000, "-$350"},
               {-1, "-$0.01"},
               {std::numeric_limits<std::int64_t>::min(), "-$92,233,720,368,547,758.08"}};
  for (const auto& c : cases) EXPECT_EQ(formatCents(c.in), c.out) << c.in;
}

TEST(BuildAutoReminder, FriendlyStageText) {
  // The values follow the order of the struct's fields. The law is left out and keeps its
  // defaults, which a day3 text doesn't read.
  ReminderFigures f{"Ann Adams", "12 Main Street, Wellington", 45000, 0, 45000, 9, "Olive Owner"};
  AutoReminder r = buildAutoReminder("day3", f);
  EXPECT_EQ(r.subject, "Rent payment reminder - 12 Main Street, Wellington");
  // The start and end of the body are pinned as well as the middle, which fixes the greeting, the
  // blank lines and the signature without repeating the full letter.
  EXPECT_TRUE(
      r.body.starts_with("Dear Ann Adams,\n\nThis is a friendly reminder that the rent payment for your "
                         "tenancy at 12 Main Street, Wellington appears to be outstanding.\n\n"));
  EXPECT_NE(r.body.find("Expected: $450\nReceived: $0\nBalance due: $450\nDays overdue: 9\n\n"), std::string::npos);
  EXPECT_TRUE(r.body.ends_with("discuss options.\n\nKind regards,\nOlive Owner"));
  EXPECT_THROW(buildAutoReminder("day99", f), std::invalid_argument);
}

TEST(BuildAutoReminder, SecondReminderAndDemandCiteTheirLaw) {
  // Part payment: 120000 expected less 40000 received leaves 80000, shown as "$800". With the law
  // left at its defaults, the first day14 text cites New Zealand's Act.
  ReminderFigures f{"Ann Adams", "12 Main Street, Wellington", 120000, 40000, 80000, 15, "Olive Owner"};
  AutoReminder second = buildAutoReminder("day7", f);
  EXPECT_EQ(second.subject, "Second reminder: Rent payment overdue - 12 Main Street, Wellington");
  AutoReminder nz = buildAutoReminder("day14", f);
  EXPECT_EQ(nz.subject, "Formal notice: Rent 15 days overdue - 12 Main Street, Wellington");
  EXPECT_NE(nz.body.find("Expected: $1,200\nReceived: $400\nBalance due: $800\nDays overdue: 15"), std::string::npos);
  EXPECT_NE(nz.body.find("apply to the Tenancy Tribunal when rent is 21 days or more in arrears."), std::string::npos);
  // Replaces the whole law with three values; endsTenancy falls back to false, which selects the
  // notice to remedy wording with 7 days.
  f.law = {false, "Queensland Civil and Administrative Tribunal (QCAT)", 7};
  AutoReminder qld = buildAutoReminder("day14", f);
  EXPECT_NE(qld.body.find("a notice to remedy giving you 7 days to pay, a landlord may apply to the Queensland Civil "
                          "and Administrative Tribunal (QCAT)."),
            std::string::npos);
  EXPECT_EQ(qld.body.find("Residential Tenancies Act"), std::string::npos);
  EXPECT_TRUE(qld.body.ends_with("Kind regards,\nOlive Owner"));
}

// The formal demand states each state's own notice about unpaid rent, from its record: a notice to
// remedy where the law asks for the rent within its days, and where the notice ends the tenancy
// (New South Wales' termination notice, Victoria's notice to vacate) that notice, when it may be
// given and whether paying keeps the tenancy; never a notice to remedy there.
TEST(BuildAutoReminder, DemandStatesEachStatesNoticeAboutUnpaidRent) {
  // The three records reach the three wordings: a notice to remedy, a notice on overdue days that
  // payment cures, and a notice on rent owed that payment doesn't cure.
  struct {
    const char* code;
    const char* says;
  } cases[] = {
      {"QLD", "after a notice to remedy giving you 7 days to pay, a landlord may apply to the Queensland Civil"},
      {"NSW",
       "Once rent is 14 days overdue, a landlord may give you a termination notice ending the tenancy at least 14 "
       "days later (paying all the rent owing before you leave keeps the tenancy); if you have not left by then, the "
       "landlord may apply to the NSW Civil and Administrative Tribunal"},
      {"VIC",
       "Once you owe 14 days' rent, a landlord may give you a notice to vacate ending the tenancy at least 14 days "
       "later; if you have not left by then, the landlord may apply to the Victorian Civil and Administrative "
       "Tribunal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ReminderFigures f{"Ann Adams", "3 Gum Street", 120000, 0, 120000, 20, "Olive Owner"};
    // Goes through the record, so this covers the copying in reminderLawOf as well as the sentence
    // built from it.
    f.law = reminderLawOf(jurisdiction::GetByCode(c.code));
    const AutoReminder r = buildAutoReminder("day14", f);
    EXPECT_NE(r.body.find(c.says), std::string::npos) << r.body;
    // Wrapped in a string_view to compare the characters; two plain char pointers would be
    // compared by address.
    if (std::string_view(c.code) != "QLD") {
      EXPECT_EQ(r.body.find("notice to remedy"), std::string::npos) << r.body;
    }
  }
  // With 20 days overdue the sentence still says 21, since that number belongs to the fixed text
  // and not to the figures.
  ReminderFigures nz{"Ann Adams", "12 Main Street, Wellington", 120000, 0, 120000, 20, "Olive Owner"};
  nz.law = reminderLawOf(jurisdiction::GetByCode("NZ"));
  EXPECT_NE(buildAutoReminder("day14", nz).body.find("when rent is 21 days or more in arrears."), std::string::npos);
}
