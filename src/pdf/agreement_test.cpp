/*
 * Draws the agreement twice and searches the text read back from each PDF. The first pass is a
 * fixed term with a bond and a verification address; the second changes the same data and options
 * in place to reach the other branches, so the order of the two passes matters.
 */
#include "pdf/agreement.h"

#include <gtest/gtest.h>

#include "pdf/pdf_inspect_testing.h"

using namespace pdf;

TEST(AgreementPDF, StatesTheTenancy) {
  // The values follow the struct's field order. RentCentsPerPeriod is left at 0, which is why a
  // fortnightly tenancy is expected to show "$650 per week". The curly apostrophe in the tenant's
  // name should come out as a plain one.
  TenancyAgreementData d{"1 Main St, Napier",
                         "Olive Owner",
                         "Ann \xE2\x80\x99<Lee>",
                         "ann@example.com",
                         "5 March 2026",
                         "5 March 2027",
                         "fixed",
                         65000,
                         260000,
                         "fortnightly"};
  LetterOptions o{.verifyBase = "https://tallowbrook.test",
                  .documentID = "0b7c1e7e-0000-4000-8000-000000000001",
                  .footerDomain = "tallowbrook.test",
                  .today = "2026-03-01"};
  auto r = pdftest::inspect(buildTenancyAgreementPDF(d, o));
  EXPECT_EQ(r.check, 0);
  for (const char* want :
       {"RESIDENTIAL TENANCY AGREEMENT", "Pursuant to the Residential Tenancies Act 1986", "Date: 1 March 2026",
        "Ann '<Lee>", "Fixed-term tenancy", "5 March 2027", "$650 per week", "In advance, fortnightly", "$2,600",
        "lodged with Tenancy Services", "Tenant: Ann '<Lee> - signed electronically", "[Signed electronically]",
        "https://tallowbrook.test/verify/doc/0b7c1e7e-0000-4000-8000-000000000001"})
    EXPECT_NE(r.text.find(want), std::string::npos) << want << "\n" << r.text;

  // The capital letter makes the type miss "fixed". EndDate is still set, so its absence below
  // shows that the periodic branch leaves it out.
  d.TenancyType = "Fixed";
  d.BondCents = 0;
  d.PaymentFreq = "";
  o.verifyBase.clear();
  r = pdftest::inspect(buildTenancyAgreementPDF(d, o));
  EXPECT_NE(r.text.find("Periodic tenancy"), std::string::npos);
  EXPECT_EQ(r.text.find("5 March 2027"), std::string::npos);
  EXPECT_NE(r.text.find("No bond"), std::string::npos);
  EXPECT_EQ(r.text.find("lodged with"), std::string::npos);
  EXPECT_NE(r.text.find("In advance, weekly"), std::string::npos);
  EXPECT_EQ(r.text.find("verify"), std::string::npos);
}
