// Address-history gaps and the completeness rule, against the cases applicants meet.
#include "model/applicant_profile.h"

#include <gtest/gtest.h>

#include <functional>

namespace model {
namespace {

// Runs gap detection and the completeness rule against worked cases. Each gap case passes this
// fixed today, so the cut-off is 2023-03-15 and the results do not depend on the clock. The
// completeness test first fills one field, then completes a second profile item by item, and
// finally undoes two items to check the thresholds and the order of the missing keys.
constexpr std::string_view kToday = "2025-03-15";

TEST(ApplicantProfile, AddressGaps) {
  auto gaps = detectAddressGaps("2023-11-01", {{"2022-06-01", "2023-08-31"}}, kToday);
  ASSERT_EQ(gaps.size(), 1u);
  // 31 August to 1 November is little more than two months by days, but 3 by month numbers.
  EXPECT_EQ(gaps[0].months, 3);
  EXPECT_EQ(gaps[0].from, "Aug 2023");
  EXPECT_EQ(gaps[0].to, "Nov 2023");
  // Straddling the cut-off: counted from the cut-off's month.
  gaps = detectAddressGaps("2023-06-01", {{"2020-01-01", "2022-12-31"}}, kToday);
  ASSERT_EQ(gaps.size(), 1u);
  // The old address ended in December 2022, so the gap is reported from the cut-off's month
  // instead.
  EXPECT_EQ(gaps[0].from, "Mar 2023");
  EXPECT_EQ(gaps[0].to, "Jun 2023");
  EXPECT_EQ(gaps[0].months, 3);
  // No gap: touching, one month apart, closed before the cut-off, a single span, nothing.
  EXPECT_TRUE(detectAddressGaps("2023-09-01", {{"2021-01-01", "2023-08-31"}}, kToday).empty());
  // The new address starts on the day the old one ends, and a gap needs a start strictly after the
  // end.
  EXPECT_TRUE(detectAddressGaps("2023-08-31", {{"2021-01-01", "2023-08-31"}}, kToday).empty());
  // This hole of several months closed on 2022-06-01, before the cut-off.
  EXPECT_TRUE(detectAddressGaps("2022-06-01", {{"2020-01-01", "2021-12-31"}}, kToday).empty());
  EXPECT_TRUE(detectAddressGaps("2020-01-01", {}, kToday).empty());
  // Neither entry has a start, so no span is built at all.
  EXPECT_TRUE(detectAddressGaps("", {{"", "2024-01-01"}}, kToday).empty());
  // Two months: from the end's month to the start's.
  gaps = detectAddressGaps("2024-03-01", {{"2022-01-01", "2024-01-31"}}, kToday);
  ASSERT_EQ(gaps.size(), 1u);
  // Two is the smallest count reported; the case from 31 August to 1 September above counts as 1
  // and is left out.
  EXPECT_EQ(gaps[0].months, 2);
  EXPECT_EQ(gaps[0].from, "Jan 2024");
  // Nesting: the short span's end against the later start, although the long span covers it.
  gaps = detectAddressGaps("2024-10-01", {{"2023-01-01", "2024-12-31"}, {"2023-06-01", "2023-07-31"}}, kToday);
  // Sorted by start, the first two spans overlap; the second ends in July 2023 and is compared
  // only with the October 2024 start.
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].from, "Jul 2023");
  EXPECT_EQ(gaps[0].to, "Oct 2024");
}

TEST(ApplicantProfile, CompletenessOneRule) {
  CompletenessInput p;
  EXPECT_EQ(calcProfileCompletenessDetails(p).percent, 0);
  EXPECT_EQ(calcProfileCompletenessDetails(p).missing.size(), 12u);
  p.fullName = "Ann";
  auto c = calcProfileCompletenessDetails(p);
  // 100 / 12 is 8.33, truncated to 8.
  EXPECT_EQ(c.percent, 8);
  ASSERT_EQ(c.missing.size(), 11u);
  EXPECT_EQ(c.missing.front(), "phone");
  EXPECT_EQ(c.missing.back(), "income_proof");
  // Items done one by one: 0, 8, 16, ... 91, 100.
  const int expected[] = {8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91, 100};
  CompletenessInput q;
  auto steps = std::vector<std::function<void()>>{[&] { q.fullName = "A"; },
                                                  [&] { q.phone = "1"; },
                                                  [&] { q.dateOfBirth = "2000-01-01"; },
                                                  [&] { q.currentAddress = "x"; },
                                                  [&] { q.bio = "b"; },
                                                  [&] { q.employmentStatus = "employed"; },
                                                  [&] { q.annualIncomeCents = 1; },
                                                  [&] { q.addressHistoryMonths = 24; },
                                                  [&] { q.referenceCount = 1; },
                                                  [&] { q.emailVerified = true; },
                                                  [&] { q.hasIDDoc = true; },
                                                  [&] { q.hasIncomeProof = true; }};
  // The steps all change the same q, so each percentage includes the items done before it.
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i]();
    EXPECT_EQ(calcProfileCompletenessDetails(q).percent, expected[i]) << i;
  }
  EXPECT_TRUE(calcProfileCompletenessDetails(q).missing.empty());
  q.annualIncomeCents = 0;
  q.addressHistoryMonths = 23;
  // An income of 0 does not count, and 23 months is one short of the 24 required.
  EXPECT_EQ(calcProfileCompletenessDetails(q).missing, (std::vector<std::string>{"annual_income", "address_history"}));
  EXPECT_EQ(missingItemLink("about_me"), "/apply/profile#bio");
  EXPECT_EQ(missingItemLink("id_document"), "/apply/documents");
  EXPECT_EQ(missingItemLink("nope"), "/apply/profile");
}

}  // namespace
}  // namespace model
