// The tribunal bundle's pages and stamps, read back by poppler and qpdf.
#include "pdf/tribunal.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "pdf/bundle.h"
#include "pdf/letter.h"
#include "pdf/pdf_inspect_testing.h"

using namespace pdf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Builds the bundle's pages, reads them back through command line tools and checks their words,
// page counts and stamp positions. The statement, ledger and contents go from builder to
// pdftest::inspect, while the stamping test writes small made-up PDFs to a temporary directory,
// merges them and then stamps the merged file. The builders get their dates as arguments, from
// this one fixed stamp and from literals, so the expected text does not change with the day the
// tests run.
const Stamp kStamp{"tallowbrook.test", "3 February 2025", "3 Feb 2025 11:00 NZDT"};

// The process id in the name keeps test processes running at once out of each other's files. The
// destructor deletes the whole directory, so a path from write is good only while the object
// lives.
struct TempDir {
  std::filesystem::path p = std::filesystem::temp_directory_path() / ("tb-bundle-test-" + std::to_string(::getpid()));
  TempDir() { std::filesystem::create_directories(p); }
  ~TempDir() { std::filesystem::remove_all(p); }
  std::string write(const std::string& name, const std::string& bytes) {
    auto f = (p / name).string();
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the path is returned. Reusing a name replaces the old file, as the second page size
    // in the stamping test does.
    std::ofstream(f, std::ios::binary) << bytes;
    return f;
  }
};

// A PDF of n pages of w x h points, each page showing its own number.
std::string pages(int n, double w = 595.28, double h = 841.89) {
  QPDF q;
  q.emptyPDF();
  QPDFPageDocumentHelper doc(q);
  for (int i = 1; i <= n; ++i) {
    // Helvetica is one of PDF's standard fonts, so nothing has to be embedded for pdftotext to
    // read the text back.
    auto font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    auto page = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + std::to_string(w) +
                                                             " " + std::to_string(h) + "] /Resources << /Font << /F1 " +
                                                             font.unparse() + " >> >> >>"));
    // The text sits well inside the page, clear of stamps at the edges, and has no space, so
    // "body2" reads back as one word and never as a lone digit.
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(&q, "BT /F1 20 Tf 100 400 Td (body" + std::to_string(i) + ") Tj ET"));
    // False appends the page; true would put each one in front and reverse the numbering.
    doc.addPage(QPDFPageObjectHelper(page), false);
  }
  QPDFWriter wr(q);
  wr.setOutputMemory();
  wr.write();
  auto buf = wr.getBufferSharedPointer();
  // The size is passed because PDF bytes may hold zeros, which would cut a C string short.
  return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

// Pages count from 1. Error output is dropped, so a failed read shows up as missing text in the
// caller's expectations.
std::string pageText(const std::string& file, int page) {
  return pdftest::run("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + file +
                      " - 2>/dev/null");
}

TEST(TribunalPDF, MoneyAndLetters) {
  // Cents appear only when they are not zero, and the minus sign goes before the dollar sign.
  const std::pair<std::int64_t, const char*> money[] = {{0, "$0"},
                                                        {5, "$0.05"},
                                                        {99999, "$999.99"},
                                                        {100000, "$1,000"},
                                                        {123456, "$1,234.56"},
                                                        {123456789, "$1,234,567.89"},
                                                        {-5, "-$0.05"},
                                                        {100000000, "$1,000,000"}};
  for (auto [c, s] : money) EXPECT_EQ(claimCentsStr(c), s) << c;
  // The cases sit on both sides of each change of length: 26 single letters and 26 x 26 = 676
  // pairs make 702 names, so 701 is "ZZ" and 702 the first with three letters.
  const std::pair<int, const char*> letters[] = {{0, "A"},   {25, "Z"},   {26, "AA"},  {51, "AZ"},
                                                 {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
  for (auto [i, s] : letters) EXPECT_EQ(exhibitLetter(i), s) << i;
}

// Cover 1, statement 2, contents 1 and exhibit A of 3 pages: seven pages, stamped in one pass.
TEST(TribunalPDF, StampsEveryPageInOnePass) {
  TempDir dir;
  // A4 and US Letter: the right stamp has to follow the width of the page, not a fixed one.
  for (auto [w, h] : {std::pair{595.28, 841.89}, std::pair{612.0, 792.0}}) {
    std::vector<std::string> files = {dir.write("c.pdf", pages(1, w, h)), dir.write("s.pdf", pages(2, w, h)),
                                      dir.write("t.pdf", pages(1, w, h)), dir.write("a.pdf", pages(3, w, h))};
    int total = 0;
    for (const auto& f : files) total += pageCountFile(f);
    ASSERT_EQ(total, 7);
    // Ranges are in pages of the merged file, from 1, both ends included. Page 6 lies in 5 to 7,
    // so it reads 6 - 5 + 1 = 2 of 3. Page 1 is in no range and gets only the bundle's own count.
    // An empty letter makes the title the label.
    const std::vector<ExhibitRange> ranges = {{"", "Statement of Claim", 2, 3},
                                              {"", "Table of Contents", 4, 4},
                                              {"A", "x", 5, 7}};
    const std::string merged = (dir.p / "merged.pdf").string(), out = (dir.p / "out.pdf").string();
    // The order of files must match the ranges above, which know the documents only by page
    // number.
    mergeFiles(files, merged);
    stampFile(merged, ranges, total, out);
    EXPECT_EQ(std::system(("qpdf --check " + out + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(pageCountFile(out), 7);
    const std::string p1 = pageText(out, 1), p3 = pageText(out, 3), p6 = pageText(out, 6);
    EXPECT_THAT(p1, HasSubstr("pg 1 of 7"));
    EXPECT_THAT(p1, Not(HasSubstr("Exhibit")));
    EXPECT_THAT(p1, Not(HasSubstr("Statement")));
    EXPECT_THAT(p1, HasSubstr("body1"));
    EXPECT_THAT(p3, HasSubstr("Statement of Claim - pg 2 of 2"));
    EXPECT_THAT(p6, HasSubstr("Exhibit A - pg 2 of 3"));
    EXPECT_THAT(p6, HasSubstr("pg 6 of 7"));
    // The left stamp 15 pt in from the left edge; the right one ends 15 pt from the right.
    const std::string bbox = pdftest::run("pdftotext -f 6 -l 6 -bbox " + out + " - 2>/dev/null");
    std::smatch m;
    // A failed match has to stop the test here, since std::stod throws on the empty capture.
    ASSERT_TRUE(std::regex_search(
        bbox, m,
        std::regex(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">Exhibit</word>)re")));
    EXPECT_NEAR(std::stod(m[1]), 15, 1) << w;
    EXPECT_NEAR(std::stod(m[2]), 8, 2) << w;
    // Only the right stamp of page 6 ends in 7, "pg 6 of 7"; the left one reads "pg 2 of 3".
    ASSERT_TRUE(std::regex_search(bbox, m, std::regex(R"re(xMax="([\d.]+)" yMax="[\d.]+">7</word>)re")));
    EXPECT_NEAR(std::stod(m[1]), w - 15, 1.5) << w;
  }
}

TEST(TribunalPDF, StatementLedgerAndContents) {
  // These figures agree with the ledger rows further down: four counted periods of $500 make
  // $2,000, payments of $500, $500 and $250 make $1,250, and 3 + 14 + 7 = 24 days late over 4
  // periods average 6.
  model::TribunalStats s;
  s.Counted = 4;
  s.Paid = 2;
  s.OnTime = 1;
  s.Late = 3;
  s.SumDaysLate = 24;
  s.MaxDaysLate = 14;
  s.DueCents = 200000;
  s.PaidCents = 125000;
  s.ArrearsCents = 75000;
  s.DaysInArrears = 14;
  TribunalClaimData d;
  d.CaseType = "rent_arrears";
  d.PropertyAddress = "12 Rata Street, Wellington";
  d.TenantNames = "Ana Ngata & Tia Roa";
  d.LandlordName = "Jane Smith";
  d.LandlordCompany = "Acme Ltd";
  d.TenancyStartDate = "6 January 2025";
  d.RentCentsPerPeriod = 50000;
  d.Stats = s;
  d.ArrearsCase = true;
  d.LastPaymentDate = "20 January 2025";
  d.Notices = {{"10 January 2025", "s55(1)(aa) Overdue Notice", "Exhibit C", false},
               {"27 January 2025", "s56 Arrears Notice", "", false}};
  d.Exhibits = {{"A", "Tenancy Agreement"}, {"B", "Bond Lodgement Form"}, {"C", "n.pdf"}, {"D", "Rent Payment Ledger"}};
  d.BondLodged = true;
  d.BondAmountCents = 150000;
  // Raised above the $1,500 bond so that something remains to be ordered: $2,300 - $1,500 = $800.
  // Only the copy in d changes; s keeps $750 for the ledger.
  d.Stats.ArrearsCents = 230000;
  auto st = pdftest::inspect(buildStatementOfClaim(d, kStamp));
  EXPECT_EQ(st.check, 0);
  std::string text = st.text;
  // A sentence may wrap anywhere, so line breaks become spaces and runs of spaces become one
  // before phrases are searched for.
  for (auto& c : text)
    if (c == '\n') c = ' ';
  std::string flat;
  for (char c : text)
    if (!(c == ' ' && !flat.empty() && flat.back() == ' ')) flat += c;
  for (const char* want :
       {"Acme Ltd (Jane Smith) (Applicant)", "tenancy agreement (Exhibit A).", "on 3 occasion(s).",
        "14 days in arrears in the amount of $2,300.", "on average 6 days", "Only 25% of payments",
        "received on 20 January 2025.", "(b) Order the respondent to pay the remaining arrears of $800;",
        "The attached rent ledger (Exhibit D)", "10 January 2025 (Exhibit C)"})
    EXPECT_THAT(flat, HasSubstr(want)) << want;
  EXPECT_THAT(flat, Not(HasSubstr("working days have elapsed")));
  d.Notices[1].WorkingDaysElapsed = true;
  // Without the tenancy agreement the statement must drop its reference. The other exhibits carry
  // their own letters and do not move up.
  d.Exhibits.erase(d.Exhibits.begin());
  auto st2 = pdftest::inspect(buildStatementOfClaim(d, kStamp));
  EXPECT_THAT(st2.text, HasSubstr("The required 10 working days have elapsed."));
  EXPECT_THAT(st2.text, Not(HasSubstr("(Exhibit A)")));

  std::vector<rent::RentPeriodRow> periods(5);
  const char* due[] = {"2025-01-06", "2025-01-13", "2025-01-20", "2025-01-27", "2025-02-03"};
  for (int i = 0; i < 5; ++i) {
    // The last due date equals the today passed below, so that row reads "Due today" and total
    // rent due is $2,000, not $2,500.
    periods[i].DueDate = due[i];
    periods[i].DueAmountCents = 50000;
  }
  periods[0] = {"2025-01-06", 50000, 50000, "2025-01-06", 0, true, false, "rent"};
  periods[1] = {"2025-01-13", 50000, 50000, "2025-01-16", 3, true, false, ""};
  // Half paid and still open: 20 January to 3 February is 14 days late.
  periods[2].PaidAmountCents = 25000;
  periods[2].DaysLate = 14;
  periods[3].DaysLate = 7;
  auto ledger =
      pdftest::inspect(buildRentLedgerPDF(periods, d.PropertyAddress, d.TenantNames, s, "2025-02-03", kStamp));
  EXPECT_EQ(ledger.check, 0);
  // Each wanted text becomes a pattern: its special characters are escaped, then ": " accepts any
  // white space, since label and value may be set apart. "Total arrears: $750" turns into "Total
  // arrears:\s+\$750".
  for (const char* want :
       {"Total rent due: $2,000", "Total rent paid: $1,250", "Total arrears: $750", "Average days late: 6.0",
        "On-time percentage: 25%", "Total late payments: 3", "Due today", "UNPAID", "On time", "Late"})
    EXPECT_TRUE(
        std::regex_search(ledger.text,
                          std::regex(std::regex_replace(std::regex_replace(want, std::regex(R"([$.()])"), R"(\$&)"),
                                                        std::regex(": "), R"(:\s+)"))))
        << want;
  std::vector<ExhibitRef> many;
  for (int i = 0; i < 40; ++i) many.push_back({exhibitLetter(i), "Document " + std::to_string(i)});
  auto toc = pdftest::inspect(buildTableOfContents(many, kStamp));
  EXPECT_EQ(toc.pages, 2);
  // The last of the 40 is index 39, and 39 - 26 = 13 gives "AN", so the list is complete across
  // the page break.
  EXPECT_THAT(toc.text, HasSubstr("Exhibit AN:"));
}

// The particulars and orders of the other case types.
TEST(TribunalPDF, StatementByCaseType) {
  auto flatText = [](const std::string& pdf) {
    std::string t = pdftest::inspect(pdf).text, out;
    for (char c : t) {
      if (c == '\n') c = ' ';
      if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    }
    return out;
  };
  TribunalClaimData base;
  base.PropertyAddress = "2 Main St, Napier";
  base.TenantNames = "Ann Lee";
  base.LandlordName = "Jane Smith";
  base.TenancyStartDate = "1 March 2024";
  base.TenancyType = "fixed";
  base.RentCentsPerPeriod = 250000;
  base.PaymentFrequency = "monthly";
  base.Notices = {{"5 May 2024", "Notice", "Exhibit C", false}};
  // Orders are lettered as they are used: with no bond the closing order is (a), with one it moves
  // to (b). Only exhibits flagged as photo or inspection count as evidence of damage, hence D and
  // F but not A.
  const struct {
    std::string type;
    std::int64_t bond;
    bool lodged;
    std::vector<ExhibitRef> exhibits;
    std::vector<std::string> want, wantNot;
  } cases[] = {
      {"bond",
       0,
       false,
       {},
       {"(a) Make such further orders as the Tribunal considers just.", "fixed-term", "per month"},
       {"A bond of", "(b)"}},
      {"bond",
       120000,
       true,
       {},
       {"A bond of $1,200 was held for this tenancy.", "(b) Make such further orders",
        "A bond of $1,200 was lodged with Tenancy Services."},
       {}},
      {"damage",
       0,
       false,
       {{"A", "Tenancy Agreement"}, {"D", "p.jpg", true}, {"F", "r.pdf", true}},
       {"beyond normal wear and tear", "(Exhibit D, Exhibit F)", "A Notice was served on 5 May 2024 (Exhibit C).",
        "(b) Terminate the tenancy;"},
       {"(c)"}},
      {"damage", 5000, false, {}, {"A bond of $50 was collected."}, {"Evidence of the damage"}},
      {"notice",
       0,
       false,
       {},
       {"(a) Make such orders as the Tribunal considers just.", "A Notice was served on 5 May 2024"},
       {"(b)", "tenancy agreement (Exhibit"}},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so no bond or exhibit carries over to the next.
    TribunalClaimData d = base;
    d.CaseType = c.type;
    d.BondAmountCents = c.bond;
    d.BondLodged = c.lodged;
    d.Exhibits = c.exhibits;
    const std::string text = flatText(buildStatementOfClaim(d, kStamp));
    for (const auto& w : c.want) EXPECT_THAT(text, HasSubstr(w)) << c.type << ": " << w;
    for (const auto& w : c.wantNot) EXPECT_THAT(text, Not(HasSubstr(w))) << c.type << ": " << w;
  }
}

// Sixty weekly periods run onto a second page whose first row is the header again.
TEST(TribunalPDF, LedgerRunsOntoASecondPage) {
  std::vector<rent::RentPeriodRow> periods;
  // Stepping in whole days leaves month ends and the leap day to the calendar types. The sixtieth
  // period falls on 17 February 2025, before the today passed below.
  auto day = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
  for (int i = 0; i < 60; ++i, day += std::chrono::days{7}) {
    const std::chrono::year_month_day ymd{day};
    rent::RentPeriodRow r;
    r.DueDate = fmt::format("{:04d}-{:02d}-{:02d}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
    r.DueAmountCents = 50000;
    r.PaidAmountCents = 50000;
    r.PaidDate = r.DueDate;
    r.Paid = true;
    // The first two periods, 1 and 8 January, predate tracking; the check for "1 Jan 2024" below
    // proves that the first gets no row.
    r.PreTracking = i < 2;
    periods.push_back(r);
  }
  auto in = pdftest::inspect(buildRentLedgerPDF(periods, "2 Main St", "Ann Lee", {}, "2025-06-01", kStamp));
  EXPECT_EQ(in.pages, 2);
  EXPECT_EQ(in.check, 0);
  // pdftotext ends each page with a form feed, so this starts at page two.
  const std::string p2 = in.text.substr(in.text.find('\f'));
  EXPECT_THAT(p2, HasSubstr("Due Date"));
  EXPECT_THAT(in.text, Not(HasSubstr("1 Jan 2024")));
}

}  // namespace
