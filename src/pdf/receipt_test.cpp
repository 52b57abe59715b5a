/*
 * Checks the receipt's wording helpers directly and its PDF through outside tools. For the PDF, a
 * record goes through buildReceiptPDF, the bytes go to a temporary file, and the output of
 * pdftotext, pdffonts, pdfinfo and qpdf is searched for expected or absent text. These programs
 * must therefore be on the PATH, or the searches for expected text find nothing and fail. Dates
 * are passed in as fixed strings, so the results do not depend on the day of the run.
 */
#include "pdf/receipt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pdf/letter.h"

using namespace pdf;

namespace {
// Collects the command's standard output to its end. The exit status is dropped and a failed popen
// gives an empty string, so a missing tool shows up only as missing text.
std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

struct Inspected {
  std::string text, fonts, pages;
  // Starts at -1 so that a check that never ran cannot pass for qpdf's success, which is 0.
  int qpdf = -1;
};

// What poppler and qpdf read in the bytes.
Inspected inspect(const std::string& bytes) {
  // The process id keeps test programs running side by side apart. Within one process the name
  // repeats, so calls must follow one another, each removing its file before the next.
  auto path = std::filesystem::temp_directory_path() / ("tb-receipt-" + std::to_string(::getpid()) + ".pdf");
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before the tools open it.
  std::ofstream(path, std::ios::binary) << bytes;
  Inspected r;
  r.text = run("pdftotext -layout " + path.string() + " - 2>/dev/null");
  r.fonts = run("pdffonts " + path.string() + " 2>/dev/null");
  r.pages = run("pdfinfo " + path.string() + " 2>/dev/null");
  // This is the status from std::system, compared only with 0; qpdf also exits non-zero for mere
  // warnings, so 0 asks for a file without them.
  r.qpdf = std::system(("qpdf --check " + path.string() + " >/dev/null 2>&1").c_str());
  std::filesystem::remove(path);
  return r;
}

// A matched payment of exactly one week's rent, with no company and no amount per period. Tests
// change single fields of their own copy.
RentReceiptData fixture() {
  RentReceiptData d;
  d.TxnID = "1a2b3c4d-0000-4000-8000-000000000001";
  d.TxnDate = "2025-03-05";
  // The dash and curly quotes are there to be replaced by plain ones in the PDF. The literal is
  // split because a hex escape runs on through hex digits, and the f of "flat" would be taken into
  // \x9C.
  d.Description =
      "Rent \xE2\x80\x94 \xE2\x80\x9C"
      "flat 2\xE2\x80\x9D";
  d.AmountCents = 45000;
  d.TenancyID = "t";
  d.PropertyAddress = "Flat 2, 12 Main Street, Wellington 6011";
  d.WeeklyRentCents = 45000;
  d.TenantNames = "Ann Adams, Bob Brown, Cy Clarke";
  d.LandlordName = "Olive Owner";
  return d;
}
}  // namespace

TEST(RentReceipt, NumbersWeeksAndDates) {
  EXPECT_EQ(receiptNumber("1a2b3c4d-0000-4000-8000-000000000001"), "RR-1a2b3c4d");
  EXPECT_EQ(receiptNumber("abc"), "RR-abc");

  struct W {
    std::int32_t amount;
    std::optional<std::int32_t> rent;
    const char* want;
  };
  // The rows sit on both sides of the bands: 1.1 is still "1 week" but 1.11 is not, and 35600 over
  // 40000 is 0.89, just under the band, so it prints as "0.9 weeks". The last four have no
  // positive rent or amount and give empty text.
  for (const W& c : {W{44000, 40000, "1 week"}, W{44400, 40000, "1.1 weeks"}, W{80000, 40000, "2 weeks"},
                     W{120000, 40000, "3.0 weeks"}, W{160000, 40000, "4 weeks"}, W{35600, 40000, "0.9 weeks"},
                     W{60000, 40000, "1.5 weeks"}, W{45000, 0, ""}, W{45000, std::nullopt, ""}, W{0, 40000, ""},
                     W{-35000, 40000, ""}})
    EXPECT_EQ(weeksApprox(c.amount, c.rent), c.want) << c.amount;

  EXPECT_EQ(fmtDateDisplay("2025-03-05"), "5 March 2025");
  EXPECT_EQ(fmtDateDisplay("2024-02-29"), "29 February 2024");
  EXPECT_EQ(fmtDateForFile("2025-03-05"), "2025-03-05");
  // Wrong shape, month 13, days that February lacks, a trailing character, nothing, and wrong
  // separators: each must come back untouched from both functions.
  for (const char* bad : {"5/3/2025", "2025-13-01", "2025-02-30", "2025-02-29", "2025-03-05x", "", "2025/03/05"}) {
    EXPECT_EQ(fmtDateDisplay(bad), bad);
    EXPECT_EQ(fmtDateForFile(bad), bad);
  }
  // Whole dollars print without cents, and the minus sign stands before the dollar sign.
  EXPECT_EQ(centsStr(45000), "$450");
  EXPECT_EQ(centsStr(905), "$9.05");
  EXPECT_EQ(centsStr(5), "$0.05");
  EXPECT_EQ(centsStr(123456), "$1,234.56");
  EXPECT_EQ(centsStr(-35000), "-$350");
  // Typographic dashes, quotes and the ellipsis become ASCII, while the macron letter is kept. The
  // literals are split so that b, c and d are not read as part of the hex escapes before them.
  EXPECT_EQ(sanitizePDF("a\xE2\x80\x94"
                        "b\xE2\x80\x93"
                        "c \xE2\x80\x98"
                        "q\xE2\x80\x99 \xE2\x80\x9C"
                        "d\xE2\x80\x9D e\xE2\x80\xA6 \xC4\x81"),
            "a-b-c 'q' \"d\" e... \xC4\x81");
}

TEST(RentReceipt, PDFStatesThePayment) {
  const Inspected r = inspect(buildReceiptPDF(fixture(), "tallowbrook.test", "2026-03-01"));
  EXPECT_EQ(r.qpdf, 0);
  EXPECT_NE(r.pages.find("Pages:           1\n"), std::string::npos) << r.pages;
  EXPECT_NE(r.pages.find("595.276 x 841.89"), std::string::npos) << r.pages;  // A4
  EXPECT_NE(r.fonts.find("LiberationSans"), std::string::npos) << r.fonts;
  // These are substring searches, so "$450" is also met by the exact form "$450.00" that the
  // receipt prints.
  for (const char* want : {"RENT RECEIPT", "Receipt #: RR-1a2b3c4d", "Date: 5 March 2025", "Received from:",
                           "Ann Adams, Bob Brown, Cy Clarke", "Property:", "12 Main Street, Wellington 6011",
                           "Amount:", "$450", "Weekly rent:", "Rent - \"flat 2\"", "Olive Owner", "Landlord / Agent",
                           "Generated with tallowbrook.test on 1 Mar 2026"})
    EXPECT_NE(r.text.find(want), std::string::npos) << want << "\n" << r.text;

  // Unmatched, with a company and an unparsable date: no tenant, property or rent fields.
  RentReceiptData d;
  d.TxnID = "abc";
  d.TxnDate = "5/3/2025";
  d.AmountCents = 905;
  d.LandlordName = "Olive Owner";
  d.LandlordCompany = "Owner Holdings Ltd";
  // With an empty footer domain the footer falls back to a fixed name, which the list below
  // expects.
  const Inspected u = inspect(buildReceiptPDF(d, "", "2026-03-01"));
  EXPECT_EQ(u.qpdf, 0);
  for (const char* want :
       {"Receipt #: RR-abc", "Date: 5/3/2025", "$9.05", "Owner Holdings Ltd", "Generated with TallowBrook"})
    EXPECT_NE(u.text.find(want), std::string::npos) << want << "\n" << u.text;
  for (const char* absent : {"Received from", "Property", "Weekly rent", "Description"})
    EXPECT_EQ(u.text.find(absent), std::string::npos) << absent;
  // Both names were found above, so this compares real positions: the company stands before the
  // signature's name.
  EXPECT_LT(u.text.find("Owner Holdings Ltd"), u.text.find("Olive Owner"));
}

TEST(RentReceipt, RentAsSetPerItsOwnPeriod) {
  // $2,500 a month and $1,234.57 a fortnight print as set, with what the payment covers in months
  // or fortnights; without an amount per period the weekly rent stands.
  RentReceiptData d = fixture();
  d.AmountCents = 250000;
  // 57692 is 250000 times 12 over 52, the same rent by the week. It differs from the monthly sum,
  // so a mix-up of the two fields would show.
  d.WeeklyRentCents = 57692;
  d.RentCentsPerPeriod = 250000;
  d.PaymentFrequency = "monthly";
  const Inspected m = inspect(buildReceiptPDF(d, "tallowbrook.test", "2026-03-01"));
  EXPECT_NE(m.text.find("Monthly rent:"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("$2,500"), std::string::npos) << m.text;
  EXPECT_EQ(m.text.find("Weekly rent"), std::string::npos) << m.text;

  struct Case {
    std::int32_t amount, perPeriod;
    const char* freq;
    const char* label;
    const char* covered;
  } cases[] = {{250000, 250000, "monthly", "Monthly rent", "1 month"},
               {500000, 250000, "monthly", "Monthly rent", "2 months"},
               {123457, 123457, "fortnightly", "Fortnightly rent", "1 fortnight"},
               {185186, 123457, "fortnightly", "Fortnightly rent", "1.5 fortnights"},
               {45000, 45000, "weekly", "Weekly rent", "1 week"}};
  // The first 45000 cents of rent in the weekly row come from the fixture's WeeklyRentCents, which
  // receiptRent uses there. For 185186 over 123457 the quotient is just under 1.5 and rounds to
  // "1.5 fortnights".
  for (const auto& c : cases) {
    RentReceiptData r = fixture();
    r.RentCentsPerPeriod = c.perPeriod;
    r.PaymentFrequency = c.freq;
    auto rent = receiptRent(r);
    ASSERT_TRUE(rent.has_value());
    EXPECT_EQ(rent->label, c.label);
    // The std::string makes this a comparison of text; two const char pointers would compare
    // addresses.
    EXPECT_EQ(rent->cents, c.freq == std::string("weekly") ? 45000 : c.perPeriod);
    EXPECT_EQ(periodsApprox(c.amount, c.perPeriod, c.freq), c.covered) << c.amount;
  }
  RentReceiptData none = fixture();
  none.WeeklyRentCents.reset();
  EXPECT_FALSE(receiptRent(none).has_value());
}
