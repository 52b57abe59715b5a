/*
 * Checks both subjects, with and without a city, and the summary with blank, missing and full
 * parts. The expected subjects are the English texts, so the locale is set and rewording those
 * translations breaks the test.
 */
#include "templates/mail/enquiry.h"

#include <gtest/gtest.h>

using namespace html;

TEST(EnquirySubjects, CityOptionalAndSummaryParts) {
  http::RequestContext ctx;
  ctx.locale = "en";
  EXPECT_EQ(PMCuratedEnquiryEmailSubject(ctx, "Harbour PM", "Napier", "Ann"),
            "New landlord enquiry: Harbour PM (Napier) - Ann");
  EXPECT_EQ(PMCuratedEnquiryEmailSubject(ctx, "Harbour PM", "", "Ann"), "New landlord enquiry: Harbour PM - Ann");
  EXPECT_EQ(PMEnquiryEmailSubject(ctx, "Jo Agent", "Ann"), "New enquiry: Jo Agent - Ann");
  EXPECT_EQ(curatedPropertySummary("", " 3 ", ""), "3-bed");
  EXPECT_EQ(curatedPropertySummary("House", "3", "Ahuriri"), "House, 3-bed, Ahuriri");
  EXPECT_EQ(curatedPropertySummary(" ", "", ""), "-");
}
