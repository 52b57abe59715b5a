// The letter kit and the letters drawn with it, read back by poppler and qpdf.
#include "pdf/letter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <thread>
#include <vector>

#include "pdf/certificate.h"
#include "pdf/letters.h"
#include "pdf/pdf_inspect_testing.h"
#include "pdf/qpdf.h"

using namespace pdf;
using pdftest::inspect;
using pdftest::mm;

namespace {

// Draws letters, certificates and merged files with the production builders and checks the
// finished PDFs, mostly through inspect(), which hands back the text, words with their boxes,
// fonts and page count. Small fixtures supply the signing options and a breach record, and has()
// and hasFlat() search the extracted text. Positions are compared in millimetres or points worked
// out from the kit's cell geometry, so a change to an inset, baseline or font size shows up as a
// number. The tests share no mutable state and can run in any order.
const std::string kDoc = "0b7c1e7e-0000-4000-8000-000000000001";

// The default id makes the signing note carry its QR block; passing an empty string keeps
// verifyBase set and so selects the upload line instead. The fixed day in today keeps the letter's
// date and the footer predictable.
LetterOptions signedOptions(std::string id = kDoc) {
  return {.verifyBase = "https://example.test",
          .documentID = std::move(id),
          .footerDomain = "example.test",
          .today = "2026-03-07"};
}

// Service is left unset, so the notice takes its date from the options and prints no "Served ..."
// sentence. The address holds a two-byte UTF-8 letter, the a with a macron, to show that text
// outside ASCII survives drawing and extraction.
BreachNoticeData breach() {
  BreachNoticeData d;
  d.PropertyAddress = "12 Main St, T\xC4\x81maki";
  d.TenantNames = "Jane Doe";
  d.WeeklyRentCents = 55000;
  d.BreachType = "damage";
  d.BreachDetails = "The fence was damaged.";
  d.RemedyAction = "Repair the fence.";
  d.LandlordName = "Olive Owner";
  return d;
}

// Matches the extracted text exactly, line breaks included, so it suits strings that stay on one
// line; a sentence that may wrap needs hasFlat().
bool has(const pdftest::Inspected& r, const std::string& s) { return r.text.find(s) != std::string::npos; }
// The text with every run of white space as one space: a sentence that wraps is still found.
bool hasFlat(const pdftest::Inspected& r, const std::string& s) {
  std::string flat;
  for (char c : r.text) {
    // The form feed counts as white space because text extraction puts one between pages, so a
    // sentence that runs over a page break is matched as well. White space at the very start is
    // dropped: "\n a \n b" becomes "a b".
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\f';
    if (space && (flat.empty() || flat.back() == ' ')) continue;
    flat += space ? ' ' : c;
  }
  return flat.find(s) != std::string::npos;
}

}  // namespace

TEST(LetterKit, AmountsAndCharacters) {
  EXPECT_EQ(centsStr(950), "$9.50");
  // Whole dollars drop the cents (100000 gives "$1,000"), while any remainder prints two digits
  // (950 gives "$9.50"); the minus sign stands before the dollar sign.
  EXPECT_EQ(centsStr(100000), "$1,000");
  EXPECT_EQ(centsStr(0), "$0");
  EXPECT_EQ(centsStr(-950), "-$9.50");
  EXPECT_EQ(sanitizePDF("\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x94 it\xE2\x80\x99s\xE2\x80\xA6"), "\"Hi\" - it's...");
  EXPECT_EQ(longDate("2026-03-07"), "7 March 2026");
  EXPECT_EQ(shortDate("2026-03-07"), "7 Mar 2026");
  // Text that is not in YYYY-MM-DD form must come back as it was, because the builders pass dates
  // through these functions without checking them first.
  EXPECT_EQ(shortDate("7/3/2026"), "7/3/2026");
}

// A PDF's bytes but for its creation date and the file's id, which differ from one drawing to the next.
std::string withoutDateAndID(const std::string& pdf) {
  // The patterns are static so that they are compiled once; initialisation of a local static is
  // thread-safe and matching only reads them, which matters because the threaded test calls this
  // from eight threads. Both file identifiers are replaced, as either may change between drawings.
  static const std::regex date(R"(/CreationDate \(D:[0-9Z+'-]+\))"),
      id(R"(/ID \[ ?<[0-9a-fA-F]+> ?<[0-9a-fA-F]+> ?\])");
  return std::regex_replace(std::regex_replace(pdf, date, "/CreationDate ()"), id, "/ID []");
}

// Letters drawn on several threads at once (each thread with fonts of its own) are the letters
// drawn on one: the same fonts, glyphs and line breaks, every time.
TEST(LetterKit, DrawnAtOnceOnThreadsAsOnOne) {
  // The reference letter is drawn before the threads start, and its text is checked so that the
  // comparison below cannot pass on 33 equally empty strings.
  const std::string alone = withoutDateAndID(buildBreachNoticePDF(breach(), signedOptions()));
  ASSERT_TRUE(has(inspect(alone), "The fence was damaged."));
  // The vector gets its full size of 32 up front so that it does not reallocate while the threads
  // write. Each thread fills four slots of its own, t * 4 + i: thread 2 writes 8 to 11. No lock is
  // needed as no two threads touch the same element.
  std::vector<std::string> drawn(8 * 4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < 4; ++i)
        drawn[t * 4 + i] = withoutDateAndID(buildBreachNoticePDF(breach(), signedOptions()));
    });
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], alone) << "letter " << i;
}

// The breach notice with a document id: the note's QR block, the link, the footer, the fonts.
TEST(LetterKit, SignedNoteWithQRCodeOnTheLastPage) {
  const std::string bytes = buildBreachNoticePDF(breach(), signedOptions());
  // rfind with position 0 can match only at the start, so this asks whether the bytes begin with
  // the PDF signature without searching the rest.
  ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
  auto r = inspect(bytes);
  EXPECT_EQ(r.check, 0);
  EXPECT_EQ(r.fonts.find(" no "), std::string::npos) << r.fonts;  // every font embedded
  EXPECT_NE(r.fonts.find("LiberationMono"), std::string::npos) << r.fonts;
  EXPECT_TRUE(has(r, "T\xC4\x81maki")) << r.text;
  for (const char* want :
       {"NOTICE TO REMEDY", "Date: 7 March 2026", "Landlord / Agent", "[Signed electronically]",
        "Scan to verify this document online", "Generated with example.test on 7 Mar 2026",
        "Under section 56 of the Residential Tenancies Act 1986, you are required to remedy", "within 14"})
    EXPECT_TRUE(has(r, want)) << want << "\n" << r.text;
  // Passing r.pages limits the search to the last page, where the note belongs.
  const pdftest::Word* scan = r.word("Scan", r.pages);
  ASSERT_NE(scan, nullptr);
  // The text beside the QR code sits in a cell that starts at 44 mm, plus the cell's inset:
  // 45.000125 mm x 72 / 25.4 is about 127.56 pt.
  EXPECT_NEAR(scan->xMin, (44 + 1.000125) * 72 / 25.4, 0.5);
  const std::string url = "https://example.test/verify/doc/" + kDoc;
  const pdftest::Word* link = r.word(url, r.pages);
  ASSERT_NE(link, nullptr) << r.text;
  // A monospaced glyph advances 0.6 of the font size, so the 68 characters of the URL take 68 x
  // 0.6 x 6 = 244.8 pt. A fallback font or a wrapped URL would miss this.
  EXPECT_NEAR(link->xMax - link->xMin, url.size() * 0.6 * 6, 0.5) << "mono 6 pt";
  // The visible URL and the clickable link are separate things in a PDF, so the link target is
  // looked for on its own in the file's expanded form.
  EXPECT_NE(r.qdf.find("/URI (" + url + ")"), std::string::npos);
}

TEST(LetterKit, NoteWithoutIdOrDomain) {
  auto noID = inspect(buildBreachNoticePDF(breach(), signedOptions("")));
  EXPECT_TRUE(has(noID, "[Signed electronically]"));
  EXPECT_TRUE(has(noID, "Upload this file to https://example.test/verify/document to validate its signature."))
      << noID.text;
  EXPECT_FALSE(has(noID, "Scan to verify"));
  LetterOptions plain = signedOptions();
  // Only the base is cleared and documentID stays set, which shows that the base alone decides
  // whether the note is drawn; the footer must remain either way.
  plain.verifyBase.clear();
  auto none = inspect(buildBreachNoticePDF(breach(), plain));
  EXPECT_FALSE(has(none, "Signed electronically"));
  EXPECT_FALSE(has(none, "verify"));
  EXPECT_TRUE(has(none, "Generated with example.test on 7 Mar 2026"));
}

// Lines break at spaces only and a paragraph that reaches the break goes on at the top margin.
TEST(LetterKit, ParagraphsWrapAndBreakPages) {
  auto p = newLetterPDF({.today = "2026-03-07"});
  p->setFont(Font::Sans, 10);
  std::string text;
  for (int i = 0; i < 60; ++i) text += "Word" + std::to_string(i) + " alpha beta gamma delta epsilon ";
  text += "Supercalifragilisticexpialidocious-and-then-some-more-characters-without-any-space-at-all-to-break-it-up";
  // From the top margin this moves down to 240 mm, which leaves room for seven 5 mm lines ending
  // at 275 mm. The eighth would end at 280 mm, past the 276.9975 mm limit, and so opens page two.
  p->ln(220);
  p->paragraph(text);
  EXPECT_EQ(p->pages(), 2);
  auto r = inspect(p->bytes());
  EXPECT_EQ(r.pages, 2);
  // The start values lose to any real word, so lastOnFirst ends as the lowest bottom edge of the
  // "Word..." items on page one and firstOnSecond as the highest top edge on page two.
  double lastOnFirst = 0, firstOnSecond = 1e9;
  for (const auto& w : r.words) {
    if (w.page == 1 && w.text.rfind("Word", 0) != std::string::npos) lastOnFirst = std::max(lastOnFirst, w.yMax);
    if (w.page == 2) firstOnSecond = std::min(firstOnSecond, w.yMin);
  }
  EXPECT_LE(mm(lastOnFirst), 276.9975);
  // The first line's box top is the baseline less the font's ascent: 20 + 2.5 + 1.058 - 3.193 =
  // 20.37 mm. The 2.5 is half the 5 mm line, 1.058 is 0.3 of 10 pt in mm, and 0.905 is the ascent
  // as a share of the font size.
  EXPECT_NEAR(mm(firstOnSecond), 20 + 2.5 + 0.3 * 10 * 25.4 / 72 - 0.905 * 10 * 25.4 / 72, 0.5);
  EXPECT_NE(
      r.word(
          "Supercalifragilisticexpialidocious-and-then-some-more-characters-without-any-space-at-all-to-break-it-up"),
      nullptr);
  // A justified line ends at the right margin (less the inset).
  double right = 0;
  // Page one holds none of the paragraph's last line, which is left unjustified, so its rightmost
  // word must touch the limit: 210 - 20 - 1.000125 = 188.999875 mm.
  for (const auto& w : r.words)
    if (w.page == 1) right = std::max(right, w.xMax);
  EXPECT_NEAR(mm(right), 190 - 1.000125, 0.3);
}

TEST(LetterKit, LetterDefaultsAndOptions) {
  LetterOptions o{.footerDomain = "example.test", .today = "2026-03-07"};
  ArrearsSummary s{"1 Main St, Napier", "Ann Lee", 50000, 150000, 21};
  // The empty legislation, zero days and empty tribunal name ask for the built-in wording: section
  // 56, 14 days and the Tenancy Tribunal. With no company given, the landlord's own name signs.
  auto arrears = inspect(buildArrearsNoticePDFFromSummary(s, "Olive Owner", "", "", 0, "", o));
  for (const char* want :
       {"NOTICE OF RENT ARREARS", "may apply to the Tenancy Tribunal",
        "Pursuant to section 56, Residential Tenancies Act 1986", "within 14 days", "$1,500", "Olive Owner"})
    EXPECT_TRUE(hasFlat(arrears, want)) << want << "\n" << arrears.text;
  auto company = inspect(buildArrearsNoticePDFFromSummary(s, "Olive Owner", "Owner Ltd", "", 0, "", o));
  EXPECT_TRUE(has(company, "Owner Ltd"));

  FixedTermNoticeData f;
  f.TodayFormatted = "7 March 2026";
  f.OfferFixedTerm = true;
  f.FixedRentChange = "increase";
  f.FixedNewRentCents = 65000;
  f.OfferPeriodic = true;
  // The capital letter is deliberate input for the exact comparison in the builder: "Increase" is
  // not "increase", so Option A reads "No change" while Option B shows the new rent and the notice
  // sentence.
  f.PeriodicRentChange = "Increase";
  f.LegislationRef = "Residential Tenancies Act 1986";
  f.RentIncreaseNoticePeriod = "60 days";
  f.RentIncreaseEffectiveDate = "2026-05-07";
  f.Service = {"by e-mail", "2026-03-07", "2026-03-09"};
  auto fixed = inspect(buildFixedTermNoticePDF(f, o));
  for (const char* want :
       {"Option A: Convert to Periodic Tenancy", "No change", "Option B: Renew Fixed Term (12 months)", "$650/week",
        "This letter constitutes 60 days' written notice of rent increase as required under the "
        "Residential Tenancies Act 1986. The increased rent will take effect from 7 May 2026.",
        "Served by e-mail on 7 March 2026, deemed received 9 March 2026."})
    EXPECT_TRUE(hasFlat(fixed, want)) << want << "\n" << fixed.text;
  EXPECT_FALSE(has(fixed, "from the date of this letter"));

  OverdueNoticeData nz;
  nz.ArrearsCents = 950;
  auto nzText = inspect(buildOverdueNoticePDF(nz, o));
  EXPECT_FALSE(has(nzText, "21 days"));
  EXPECT_TRUE(hasFlat(nzText, "within 28 days after the third notice")) << nzText.text;
  EXPECT_TRUE(hasFlat(nzText, "You have the right to challenge this notice"));
  // A recorded notice states its period and the notices given in it before.
  OverdueNoticeData second = nz;
  second.WindowStart = "2025-03-01";
  // The list holds the notices before this one, so one entry makes the letter call itself notice 2
  // and use the singular "1 other notice was given".
  second.EarlierNotices = {"2025-03-01"};
  auto secondText = inspect(buildOverdueNoticePDF(second, o));
  EXPECT_TRUE(hasFlat(secondText, "This is notice 2 in the 90-day period that began on 1 March 2025."))
      << secondText.text;
  EXPECT_TRUE(hasFlat(secondText, "1 other notice was given in this period, on 1 March 2025."));
  OverdueNoticeData au = nz;
  // The flag alone does not switch the wording: the builder also needs a non-empty OverdueLegRef,
  // set on the next line, before it leaves the New Zealand text.
  au.NewZealand = false;
  au.OverdueLegRef = "section 325 of the Residential Tenancies and Rooming Accommodation Act 2008";
  au.TribunalName = "Queensland Civil and Administrative Tribunal (QCAT)";
  auto auText = inspect(buildOverdueNoticePDF(au, o));
  EXPECT_FALSE(has(auText, "21 days"));
  EXPECT_FALSE(has(auText, "1986"));
  EXPECT_TRUE(has(auText, "Rooming Accommodation Act 2008")) << auText.text;

  RentIncreaseData down{.IsDecrease = true,
                        .NoticeDate = "7 March 2026",
                        .CurrentRentCents = 60000,
                        .NewRentCents = 55000};
  auto dec = inspect(buildRentIncreasePDF(down, o));
  EXPECT_TRUE(has(dec, "NOTICE OF RENT REDUCTION"));
  EXPECT_FALSE(has(dec, "written notice"));
  RentIncreaseData up{.NoticeDate = "7 March 2026", .CurrentRentCents = 55000, .NewRentCents = 60000};
  EXPECT_TRUE(has(inspect(buildRentIncreasePDF(up, o)),
                  "Under the Residential Tenancies Act, a landlord is required to give at least 60 days"));
  // Rents per period of the tenancy's own frequency.
  RentIncreaseData monthly{.NoticeDate = "7 March 2026",
                           .CurrentRentCents = 250000,
                           .NewRentCents = 260000,
                           .PaymentFrequency = "monthly"};
  auto m = inspect(buildRentIncreasePDF(monthly, o));
  EXPECT_TRUE(has(m, "$2,500/month")) << m.text;
  EXPECT_TRUE(has(m, "$2,600/month"));
  EXPECT_FALSE(has(m, "/week"));
  FixedTermNoticeData ftn;
  ftn.TodayFormatted = "7 March 2026";
  ftn.CurrentRentCents = 123457;
  ftn.PaymentFrequency = "fortnightly";
  ftn.OfferPeriodic = true;
  ftn.PeriodicRentChange = "decrease";
  ftn.PeriodicNewRentCents = 120000;
  // The rent line of the notices: the weekly figure unless the rent per period is known.
  struct RL {
    std::int64_t weekly, perPeriod;
    const char *freq, *label, *amount;
  } lines[] = {{55000, 0, "monthly", "Weekly rent", "$550"},
               {57692, 250000, "monthly", "Monthly rent", "$2,500"},
               {61729, 123457, "fortnightly", "Fortnightly rent", "$1,234.57"},
               {55000, 55000, "weekly", "Weekly rent", "$550"},
               {55000, 55000, "", "Weekly rent", "$550"}};
  for (const auto& l : lines) {
    auto r = rentLine(l.weekly, l.perPeriod, l.freq);
    EXPECT_EQ(r.label, l.label) << l.perPeriod;
    EXPECT_EQ(r.amount, l.amount) << l.perPeriod;
  }
  OverdueNoticeData od;
  od.WeeklyRentCents = 57692;
  od.RentCentsPerPeriod = 250000;
  od.PaymentFrequency = "monthly";
  od.ArrearsCents = 250000;
  EXPECT_TRUE(hasFlat(inspect(buildOverdueNoticePDF(od, o)), "Monthly rent: $2,500"));
  BreachNoticeData bd = breach();
  bd.RentCentsPerPeriod = 123457;
  bd.PaymentFrequency = "fortnightly";
  EXPECT_TRUE(hasFlat(inspect(buildBreachNoticePDF(bd, o)), "Fortnightly rent: $1,234.57"));
  auto fn = inspect(buildFixedTermNoticePDF(ftn, o));
  EXPECT_TRUE(has(fn, "$1,234.57/fortnight")) << fn.text;
  EXPECT_TRUE(has(fn, "$1,200/fortnight"));
}

TEST(Certificate, BlocksPagesAndHashWidth) {
  const std::string hash(64, 'a');
  auto cert = [&](int n) {
    std::vector<CertSigInfo> sigs;
    for (int i = 1; i <= n; ++i)
      sigs.push_back({"Signer" + std::to_string(i), "s@x.nz", i == 1 ? "owner" : "agent", "5 Mar 2025 14:07 NZDT",
                      "sig-" + std::to_string(i)});
    return inspect(buildCertificatePage("Lease.pdf", hash, sigs, "https://example.test"));
  };
  auto one = cert(1);
  EXPECT_EQ(one.check, 0);
  EXPECT_EQ(one.pages, 1);
  const pdftest::Word* h = one.word(hash);
  ASSERT_NE(h, nullptr);
  // Sixty-four characters of 0.6 em at 8 pt take 307.2 pt, or 108.4 mm. Finding the hash as one
  // word also shows that it was not wrapped.
  EXPECT_NEAR(mm(h->xMax - h->xMin), 108.4, 0.3);
  for (const char* want :
       {"Owner", "https://example.test/verify/sig-1",
        "upload the original document (without this certificate) at:", "https://example.test/verify/document"})
    EXPECT_TRUE(has(one, want)) << want;
  auto nine = cert(9);
  EXPECT_EQ(nine.pages, 2);
  // Block k starts at 75 + 25(k-1) mm: its first line's box sits the same distance below.
  const double first = mm(nine.word("Signer1")->yMin);
  EXPECT_NEAR(first - 75, 0.9, 0.5);
  // Eight blocks fit on page one: the eighth starts at 75 + 25 x 7 = 250 mm and ends at 275 mm. A
  // ninth would end at 300 mm, so it starts again at the 20 mm top margin, 55 mm higher than the
  // first block.
  for (int k = 2; k <= 8; ++k) {
    const pdftest::Word* w = nine.word("Signer" + std::to_string(k), 1);
    ASSERT_NE(w, nullptr) << k;
    EXPECT_NEAR(mm(w->yMin) - first, 25.0 * (k - 1), 0.05) << k;
  }
  const pdftest::Word* ninth = nine.word("Signer9", 2);
  ASSERT_NE(ninth, nullptr);
  EXPECT_NEAR(mm(ninth->yMin) - first, 20 - 75, 0.05);
  EXPECT_TRUE(has(nine, "Signer")) << "role label";
  // Seven blocks still fit on the first page, but the certificate as a whole then needs a second;
  // six signers are the most that fit on one page.
  EXPECT_EQ(cert(7).pages, 2);
  EXPECT_EQ(cert(8).pages, 2);
  EXPECT_EQ(cert(6).pages, 1);
}

TEST(Qpdf, MergeCountAndRepair) {
  auto page = [](const std::string& t) {
    auto p = newLetterPDF({.today = "2026-03-07"});
    p->title(t);
    return p->bytes();
  };
  std::string a = page("AAA"), b = page("BBB");
  // The inputs are passed in reverse so that the order check below can tell argument order from
  // the order of creation.
  std::string merged = mergePDFs({b, a});
  EXPECT_EQ(pageCount(merged), 2);
  auto r = inspect(merged);
  EXPECT_LT(r.text.find("BBB"), r.text.find("AAA"));
  // One unreadable input fails the whole merge with an exception; no partial file is returned.
  EXPECT_THROW(mergePDFs({a, "hello"}), QpdfError);
  EXPECT_THROW(pageCount("hello"), QpdfError);
  // A letter with a link (the note's verification URL) comes out sound.
  auto linked = inspect(buildBreachNoticePDF(breach(), signedOptions()));
  EXPECT_EQ(linked.check, 0);
}
