// The tribunal evidence bundle's own pages, drawn with the letter kit.
#include "pdf/tribunal.h"

#include <fmt/format.h>

#include <array>
#include <functional>

#include "model/money_format.h"
#include "pdf/letter.h"

namespace pdf {
namespace {

using W = LetterPDF;

// The first n bytes of s, backed off to a whole UTF-8 character.
std::string cut(const std::string& s, size_t n) {
  // Besides saving work, this guarantees that s[n] exists in the loop below. That byte is the
  // first one dropped: if it is a continuation byte, the cut would fall inside a character and has
  // to move back.
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// Keeps the order of ex: picking the first and third of A, B and C gives "Exhibit A, Exhibit C".
// Nothing picked gives an empty string, which callers use to leave the sentence out.
std::string joinExhibits(const std::vector<ExhibitRef>& ex, const std::function<bool(const ExhibitRef&)>& pick) {
  std::string out;
  for (const auto& e : ex)
    if (pick(e)) out += (out.empty() ? "" : ", ") + ("Exhibit " + e.Letter);
  return out;
}

// Draws at the current height and does not move down, so callers add the space on both sides with
// ln. The defaults suit pages with 20 mm margins; the ledger, with 15 mm margins, passes 15 and
// 195.
void tribunalRule(W& p, double x1 = 20, double x2 = 190) {
  p.setDrawColor(200, 200, 200);
  p.line(x1, p.y(), x2, p.y());
}

// Adds its own gap above the rule, so callers should count these 6 mm in their spacing. It makes
// no page check of its own.
void footerLine(W& p, const Stamp& s, double x1 = 20, double x2 = 190) {
  p.ln(6);
  tribunalRule(p, x1, x2);
  p.ln(4);
  p.setFont(Font::Sans, 7);
  p.setTextColor(150, 150, 150);
  p.cell(0, 4, "Generated with " + s.Domain + " on " + s.ShortTime, Align::Center, true);
}

// The statement's writer: numbered paragraphs running through the whole document, lettered orders.
struct Statement {
  // Held by reference and not owned: the PDF must outlive the writer.
  W& p;
  // Raised before it is printed, so the first paragraph is 1. One Statement must serve the whole
  // document, since a second would start again at 1.
  int para = 0;
  // Moves on with each order printed. The longest list built here has four orders, (a) to (d).
  char order = 'a';
  // Called before a block is drawn, so that its number or letter and the start of its text land on
  // the same page. It looks only at where the block starts, not at how tall it will be.
  void check() {
    if (p.y() > 260) p.addPage();
  }
  void heading(std::string_view t) {
    check();
    p.ln(2);
    p.setFont(Font::SansBold, 11);
    p.setTextColor(0, 0, 0);
    p.cell(0, 7, t, Align::Left, true);
    p.ln(2);
  }
  // Takes raw text and cleans it here, so callers need not call sanitizePDF. The number's cell
  // does not end the line, which lets the text start beside it.
  void paragraph(const std::string& t) {
    check();
    p.setFont(Font::Sans, 10);
    p.setTextColor(0, 0, 0);
    p.cell(10, 5, std::to_string(++para) + ".", Align::Left, false);
    p.multiCell(150, 5, sanitizePDF(t), Align::Left);
    p.ln(3);
  }
  // Sets no text colour and relies on the black left by the paragraph before it. Bullets carry no
  // number and leave the paragraph count alone.
  void bullet(const std::string& t) {
    check();
    p.setFont(Font::Sans, 10);
    p.setX(35);
    p.cell(5, 5, "-", Align::Left, false);
    p.multiCell(140, 5, sanitizePDF(t), Align::Left);
    p.ln(1);
  }
  void orders(const std::vector<std::string>& list) {
    heading("ORDERS SOUGHT");
    p.setFont(Font::Sans, 10);
    p.multiCell(0, 5, "The applicant requests that the Tenancy Tribunal:", Align::Left);
    p.ln(2);
    for (const auto& o : list) {
      check();
      p.setFont(Font::Sans, 10);
      p.setX(30);
      // Starting from a std::string makes each + append: order is a char, so it goes in as a
      // letter, giving "(a)". Adding it to a bare literal would move a pointer instead.
      p.cell(10, 5, std::string("(") + order++ + ")", Align::Left, false);
      p.multiCell(140, 5, sanitizePDF(o), Align::Left);
      p.ln(1);
    }
  }
};

std::string served(const NoticeRecord& n) {
  return fmt::format("A {} was served on {} ({}).", n.Type, n.Date, n.ExhibitRef);
}

// Builds the argument in order: late payments, the sum owed, payment habits, the last payment, the
// s56 notice, then the orders. Paragraphs without data are skipped, and because numbers are given
// only when a paragraph is drawn, no gap appears in the numbering.
void arrearsSection(Statement& st, const TribunalClaimData& d) {
  // Kept apart from the other notices because it has its own paragraph further down. The pointers
  // here and in overdue refer into d.Notices, which must not change while they are in use.
  const NoticeRecord* s56 = nullptr;
  for (const auto& n : d.Notices)
    if (n.Type == "s56 Arrears Notice") s56 = &n;
  std::vector<const NoticeRecord*> overdue;
  for (const auto& n : d.Notices)
    if (&n != s56) overdue.push_back(&n);
  const auto& s = d.Stats;
  st.heading("PARTICULARS OF CLAIM");
  // With notices to list, the sentence ends in a colon and bullets follow; with late payments but
  // no such notices it is a plain sentence; with neither it is left out.
  if (!overdue.empty()) {
    st.paragraph(
        fmt::format("The respondent has failed to pay rent on time on {} occasion(s). Notices of Overdue Rent "
                    "pursuant to section 55(1)(aa) of the Residential Tenancies Act 1986 were served on:",
                    s.Late));
    for (const auto* n : overdue) st.bullet(fmt::format("{} ({})", n->Date, n->ExhibitRef));
  } else if (s.Late > 0) {
    st.paragraph(fmt::format("The respondent has failed to pay rent on time on {} occasion(s).", s.Late));
  }
  st.paragraph(
      fmt::format("As at the date of this application, the respondent is {} days in arrears in the amount of {}.",
                  s.DaysInArrears, claimCentsStr(s.ArrearsCents)));
  const std::string pct = fmt::format("{}%", s.PctOnTime());
  const std::string avg = fmt::format(
      "The respondent has paid rent late on average {} days after each due date. Only {} "
      "of payments were made on time.",
      s.AvgDaysLateWhole(), pct);
  // Found by the exact description, so the text given to the ledger exhibit elsewhere must match
  // this one. The first match counts.
  std::string ledger;
  for (const auto& e : d.Exhibits)
    if (e.Description == "Rent Payment Ledger") {
      ledger = "Exhibit " + e.Letter;
      break;
    }
  // Without a ledger exhibit only the averages are stated, so the claim never points to a ledger
  // that is not among the exhibits.
  st.paragraph(ledger.empty()
                   ? avg
                   : fmt::format("The attached rent ledger ({}) shows the complete payment history. {}", ledger, avg));
  if (!d.LastPaymentDate.empty())
    st.paragraph(fmt::format("The last rent payment was received on {}.", d.LastPaymentDate));
  // The sentence on the elapsed working days is added only when the notice's record says so;
  // nothing is counted here.
  if (s56)
    st.paragraph(
        fmt::format("A Notice of Intention to Apply to the Tenancy Tribunal pursuant to section 56 was served on "
                    "{} ({}).{}",
                    s56->Date, s56->ExhibitRef,
                    s56->WorkingDaysElapsed ? " The required 10 working days have elapsed." : ""));
  st.paragraph(
      "The respondent has made no attempt to resolve the outstanding arrears or enter into a repayment arrangement.");
  std::vector<std::string> orders;
  // Only a lodged bond with a positive amount is set against the arrears. With arrears of $1,200
  // and a bond of $800 the orders ask for the $800 and the remaining $400; with arrears of $500
  // they ask for the bond alone.
  if (d.BondLodged && d.BondAmountCents > 0) {
    orders.push_back(fmt::format("Order release of the bond of {} to the applicant to offset arrears;",
                                 claimCentsStr(d.BondAmountCents)));
    if (s.ArrearsCents > d.BondAmountCents)
      orders.push_back(fmt::format("Order the respondent to pay the remaining arrears of {};",
                                   claimCentsStr(s.ArrearsCents - d.BondAmountCents)));
  } else {
    // No bond to set off, so the whole of the arrears is claimed.
    orders.push_back(fmt::format("Order the respondent to pay overdue rent of {};", claimCentsStr(s.ArrearsCents)));
  }
  // The order of these calls fixes the letters: money orders come first, and these two follow in
  // either case.
  orders.push_back("Terminate the tenancy;");
  orders.push_back("Order the respondent to pay the outstanding balance within 14 days.");
  st.orders(orders);
}

void damagesSection(Statement& st, const TribunalClaimData& d) {
  st.heading("PARTICULARS OF CLAIM");
  st.paragraph("The respondent has caused damage to the premises beyond normal wear and tear.");
  // Chosen by the exhibit's flag, not by its description; without such exhibits the evidence
  // paragraph is dropped.
  std::string ev = joinExhibits(d.Exhibits, [](const ExhibitRef& e) { return e.PhotoOrInspection; });
  if (!ev.empty())
    st.paragraph(
        fmt::format("Evidence of the damage is set out in the attached inspection reports and photographs ({}).", ev));
  for (const auto& n : d.Notices) st.paragraph(served(n));
  std::vector<std::string> orders{"Order the respondent to pay compensation for damage to the premises;",
                                  "Terminate the tenancy;"};
  // The bond is asked for in full with nothing subtracted, as this claim states no sum for the
  // damage.
  if (d.BondLodged && d.BondAmountCents > 0)
    orders.push_back(
        fmt::format("Order release of the bond of {} to the applicant;", claimCentsStr(d.BondAmountCents)));
  st.orders(orders);
}

void bondSection(Statement& st, const TribunalClaimData& d) {
  st.heading("PARTICULARS OF CLAIM");
  // Unlike the arrears and damage sections, this one looks at the amount alone, so a bond that was
  // not lodged is stated too.
  if (d.BondAmountCents > 0)
    st.paragraph(fmt::format("A bond of {} was held for this tenancy.", claimCentsStr(d.BondAmountCents)));
  st.paragraph("The applicant seeks an order for release of the bond.");
  for (const auto& n : d.Notices) st.paragraph(served(n));
  std::vector<std::string> orders;
  if (d.BondAmountCents > 0)
    orders.push_back(
        fmt::format("Order release of the bond of {} to the applicant;", claimCentsStr(d.BondAmountCents)));
  // Added whatever the bond amount, so the list of orders is never empty.
  orders.push_back("Make such further orders as the Tribunal considers just.");
  st.orders(orders);
}

// Takes each case type without a section of its own, among them the cover page's "notice" and
// "antisocial", and states only the notices served.
void genericSection(Statement& st, const TribunalClaimData& d) {
  st.heading("PARTICULARS OF CLAIM");
  for (const auto& n : d.Notices) st.paragraph(served(n));
  st.orders({"Make such orders as the Tribunal considers just."});
}

void titleLine(W& p, std::string_view t, double size, double h) {
  p.setFont(Font::SansBold, size);
  p.setTextColor(0, 0, 0);
  p.cell(0, h, t, Align::Center, true);
}

}  // namespace

// The money figures of the statement and of the ledger both pass through here, so the same sum
// reads alike in the two documents.
std::string claimCentsStr(std::int64_t cents) { return model::FormatMoneyCents(cents); }

// Counts as spreadsheet columns do: 0 is A, 25 is Z, 26 is AA, 701 is ZZ and 702 is AAA. The index
// must not be negative, since the remainder would then give characters before 'A'.
std::string exhibitLetter(int i) {
  std::string out;
  // Letters come out last first, hence the insert at the front. For 27 the remainder 1 gives B,
  // then 27 / 26 - 1 = 0 gives A: "AB". The - 1 is needed because A is a full digit and not a
  // zero; without it 26 would come out as "BA".
  for (int n = i;; n = n / 26 - 1) {
    out.insert(out.begin(), static_cast<char>('A' + n % 26));
    if (n < 26) break;
  }
  return out;
}

// Draws the heading and the parties straight onto the page, then hands over to one Statement for
// the numbered part, and returns to direct drawing for the date, signature and footer.
std::string buildStatementOfClaim(const TribunalClaimData& d, const Stamp& s) {
  auto p = newLetterPDF();
  titleLine(*p, "STATEMENT OF CLAIM", 16, 10);
  p->ln(6);
  tribunalRule(*p);
  p->ln(4);
  // The label's cell does not end the line, so the value follows in the regular font at a fixed 30
  // mm.
  auto party = [&](std::string_view label, const std::string& value) {
    p->setFont(Font::SansBold, 10);
    p->setTextColor(0, 0, 0);
    p->cell(30, 6, label, Align::Left, false);
    p->setFont(Font::Sans, 10);
    p->cell(0, 6, sanitizePDF(value), Align::Left, true);
    p->ln(1);
  };
  // A company comes first with the person in brackets, as in "Owner Holdings Ltd (Olive Owner)";
  // without one the name stands alone.
  const std::string applicant =
      d.LandlordCompany.empty() ? d.LandlordName : d.LandlordCompany + " (" + d.LandlordName + ")";
  party("Between:", applicant + " (Applicant)");
  party("And:", d.TenantNames + " (Respondent)");
  party("Property:", d.PropertyAddress);
  p->ln(2);
  tribunalRule(*p);
  p->ln(6);
  // Passed on to the section chosen below, so that its paragraphs carry on from the numbers used
  // under BACKGROUND.
  Statement st{*p};
  st.heading("BACKGROUND");
  // Carries its own leading space and brackets, so the sentence still closes properly when there
  // is no such exhibit and this stays empty.
  std::string agreement;
  for (const auto& e : d.Exhibits)
    if (e.Description == "Tenancy Agreement") {
      agreement = " (Exhibit " + e.Letter + ")";
      break;
    }
  // Any tenancy type other than "fixed" is written as periodic.
  st.paragraph(fmt::format("The tenancy at {} commenced on {} pursuant to a {} tenancy agreement{}.", d.PropertyAddress,
                           d.TenancyStartDate, d.TenancyType == "fixed" ? "fixed-term" : "periodic", agreement));
  if (d.BondLodged)
    st.paragraph(fmt::format("A bond of {} was lodged with Tenancy Services.", claimCentsStr(d.BondAmountCents)));
  else if (d.BondAmountCents > 0)
    st.paragraph(fmt::format("A bond of {} was collected.", claimCentsStr(d.BondAmountCents)));
  // An empty or unknown frequency reads as weekly, the same fallback periodsApprox has on
  // receipts.
  const char* per = d.PaymentFrequency == "monthly"       ? "month"
                    : d.PaymentFrequency == "fortnightly" ? "fortnight"
                                                          : "week";
  st.paragraph(fmt::format("The agreed rent is {} per {}.", claimCentsStr(d.RentCentsPerPeriod), per));
  if (d.CaseType == "bond") bondSection(st, d);
  else if (d.CaseType == "damage") damagesSection(st, d);
  else if (d.CaseType == "rent_arrears" || d.CaseType == "combined") arrearsSection(st, d);
  else genericSection(st, d);
  p->ln(4);
  // Comes after the gap, so the test sees the height at which the date line will really start.
  st.check();
  p->setFont(Font::Sans, 10);
  p->setTextColor(0, 0, 0);
  p->cell(0, 6, "Dated: " + s.LongDate, Align::Left, true);
  p->ln(8);
  // The rules above left the drawing colour grey; the signature line is to be black.
  p->setDrawColor(0, 0, 0);
  p->line(20, p->y(), 90, p->y());
  p->ln(2);
  p->setFont(Font::Sans, 10);
  p->cell(0, 5, sanitizePDF(d.LandlordName), Align::Left, true);
  if (!d.LandlordCompany.empty()) p->cell(0, 5, sanitizePDF(d.LandlordCompany), Align::Left, true);
  p->setFont(Font::Sans, 9);
  p->setTextColor(100, 100, 100);
  p->cell(0, 5, "Applicant", Align::Left, true);
  footerLine(*p, s);
  return p->finish();
}

std::string buildEvidenceCoverPage(const CoverData& d, const Stamp& s) {
  auto p = newLetterPDF();
  titleLine(*p, "TENANCY TRIBUNAL", 18, 10);
  titleLine(*p, "EVIDENCE BUNDLE", 14, 8);
  p->ln(8);
  tribunalRule(*p);
  p->ln(8);
  static const std::pair<const char*, const char*> kTypes[] = {
      {"rent_arrears", "Rent Arrears"}, {"damage", "Property Damage"}, {"combined", "Rent Arrears & Damages"},
      {"bond", "Bond Dispute"},         {"notice", "Notice Dispute"},  {"antisocial", "Anti-Social Behaviour"}};
  // Starts as the raw code, so a case type missing from the table is printed as it stands instead
  // of leaving the row blank.
  std::string type = d.CaseType;
  for (const auto& [k, v] : kTypes)
    if (d.CaseType == k) type = v;
  auto row = [&](std::string_view label, const std::string& value) {
    p->setFont(Font::SansBold, 10);
    p->setTextColor(0, 0, 0);
    p->cell(50, 6, std::string(label) + ":", Align::Left, false);
    p->setFont(Font::Sans, 10);
    p->cell(0, 6, sanitizePDF(value), Align::Left, true);
    p->ln(2);
  };
  row("Case type", type);
  // The application number may not exist yet; the row is then left out entirely.
  if (!d.TTNumber.empty()) row("TT application no.", d.TTNumber);
  row("Property", d.PropertyAddress);
  row("Tenant(s)", d.TenantNames);
  row("Landlord", d.OwnerName);
  row("Date prepared", s.LongDate);
  row("Documents included", std::to_string(d.Documents));
  p->ln(10);
  p->setFont(Font::Sans, 9);
  p->setTextColor(100, 100, 100);
  p->multiCell(0, 5,
               "This evidence bundle was prepared using TallowBrook NZ (" + s.Domain +
                   "). All included documents are in chronological order. Each page is stamped with the exhibit letter "
                   "and page number for easy reference.",
               Align::Left);
  footerLine(*p, s);
  return p->finish();
}

std::string buildTableOfContents(const std::vector<ExhibitRef>& exhibits, const Stamp& s) {
  auto p = newLetterPDF();
  titleLine(*p, "TABLE OF CONTENTS", 14, 8);
  p->ln(4);
  tribunalRule(*p);
  p->ln(8);
  for (const auto& e : exhibits) {
    // Entries take 8 mm each, so they may start lower than the statement's blocks do. Pages after
    // the first carry no title.
    if (p->y() > 270) p->addPage();
    p->setFont(Font::SansBold, 10);
    p->setTextColor(0, 0, 0);
    p->cell(30, 6, "Exhibit " + e.Letter + ":", Align::Left, false);
    p->setFont(Font::Sans, 10);
    p->cell(0, 6, sanitizePDF(e.Description), Align::Left, true);
    p->ln(2);
  }
  p->ln(2);  // with footerLine's 6 mm: 8 mm down to the rule
  footerLine(*p, s);
  return p->finish();
}

// Draws one table row for each tracked period and then a summary taken from stats. The totals are
// not added up from the rows, so periods and stats must describe the same tenancy and the same
// day.
std::string buildRentLedgerPDF(const std::vector<rent::RentPeriodRow>& periods, const std::string& address,
                               const std::string& tenants, const model::TribunalStats& stats, const std::string& today,
                               const Stamp& s) {
  LetterOptions o;
  o.marginLeft = 15;
  o.marginRight = 15;
  auto p = newLetterPDF(o);
  titleLine(*p, "RENT PAYMENT LEDGER", 14, 8);
  p->ln(2);
  p->setFont(Font::Sans, 10);
  p->cell(0, 5, sanitizePDF(address), Align::Center, true);
  p->setFont(Font::Sans, 9);
  p->setTextColor(100, 100, 100);
  p->cell(0, 5, "Tenant(s): " + sanitizePDF(tenants), Align::Center, true);
  p->ln(4);
  tribunalRule(*p, 15, 195);
  p->ln(4);
  // The widths add up to 180 mm, the 210 mm page less two margins of 15. A changed width has to be
  // made up in another column, or the table no longer meets the rules at 15 and 195.
  static constexpr double kW[] = {28, 30, 28, 22, 28, 44};
  // The order matters: the fill goes first because it would cover borders and text drawn before
  // it. The final cell stays on the line and so moves on to the next column; the caller ends the
  // row with an ln of the same height.
  auto bordered = [&](double w, double h, const std::string& text, Align a, int r, int g, int b) {
    const double x = p->x(), y = p->y();
    p->setFillColor(r, g, b);
    p->fillRect(x, y, w, h);
    p->setDrawColor(0, 0, 0);
    p->line(x, y, x + w, y);
    p->line(x, y + h, x + w, y + h);
    p->line(x, y, x, y + h);
    p->line(x + w, y, x + w, y + h);
    p->cell(w, h, text, a, false);
  };
  // Leaves a bold font and white text behind, which is why each row below sets its font and colour
  // again.
  auto header = [&] {
    p->setFont(Font::SansBold, 8);
    p->setTextColor(255, 255, 255);
    const char* names[] = {"Due Date", "Amount Due", "Date Paid", "Days Late", "Status", "Notes"};
    for (int i = 0; i < 6; ++i) bordered(kW[i], 6, names[i], Align::Center, 75, 85, 99);
    p->ln(6);
  };
  header();
  for (const auto& r : periods) {
    // Skipped before the page check, so that a period that is not printed cannot start a new page.
    if (r.PreTracking) continue;
    // Repeats the column names on each new page, so that the rows there can be read alone.
    if (p->y() > 270) {
      p->addPage();
      header();
    }
    // Compares text, so today must be written in the same form as DueDate.
    const bool dueToday = r.DueDate == today && !r.Paid;
    std::string paid, late, status;
    // This pale red stays for the unpaid case; the other two branches replace it.
    std::array<int, 3> fill{254, 242, 242};
    if (r.Paid) {
      paid = shortDate(r.PaidDate);
      if (paid == r.PaidDate) paid.clear();  // a date that does not read
      late = r.DaysLate > 0 ? std::to_string(r.DaysLate) : "0";
      // One day late still counts as on time, though the column shows the 1: a DaysLate of 1 gives
      // "1", "On time" and green, 2 gives "2", "Late" and yellow.
      status = r.DaysLate > 1 ? "Late" : "On time";
      fill = r.DaysLate > 1 ? std::array<int, 3>{254, 252, 232} : std::array<int, 3>{240, 253, 244};
    } else if (dueToday) {
      // Due today is neither late nor missed, so the days column stays empty and the row white.
      status = "Due today";
      fill = {255, 255, 255};
    } else {
      late = r.DaysLate > 0 ? std::to_string(r.DaysLate) : "";
      status = "UNPAID";
    }
    std::string notes = sanitizePDF(r.Notes);
    // Measured after sanitizing, which can change the length. Lengths are in bytes: a note of 30
    // stays whole, one of 31 becomes at most 27 plus three dots, so it never exceeds 30. The cut
    // may fall shorter to spare a multi-byte character.
    if (notes.size() > 30) notes = cut(notes, 27) + "...";
    p->setFont(Font::Sans, 7);
    p->setTextColor(0, 0, 0);
    // Cells, alignments, widths and column names are matched by position alone; a new column needs
    // an entry in all four and a higher loop bound.
    const std::string cells[] = {shortDate(r.DueDate), claimCentsStr(r.DueAmountCents), paid, late, status, notes};
    const Align aligns[] = {Align::Center, Align::Right, Align::Center, Align::Center, Align::Center, Align::Left};
    for (int i = 0; i < 6; ++i) bordered(kW[i], 5, cells[i], aligns[i], fill[0], fill[1], fill[2]);
    // Equals the height of the cells above, so the rows touch without a gap.
    p->ln(5);
  }
  p->ln(2);
  tribunalRule(*p, 15, 195);
  p->ln(4);
  p->setFont(Font::SansBold, 9);
  p->setTextColor(0, 0, 0);
  p->cell(0, 6, "SUMMARY", Align::Left, true);
  p->ln(2);
  auto sum = [&](std::string_view label, const std::string& value) {
    p->setFont(Font::SansBold, 9);
    p->setTextColor(100, 100, 100);
    p->cell(50, 5, std::string(label) + ":", Align::Left, false);
    p->setFont(Font::Sans, 9);
    p->setTextColor(0, 0, 0);
    p->cell(0, 5, value, Align::Left, true);
    p->ln(1);
  };
  sum("Total rent due", claimCentsStr(stats.DueCents));
  sum("Total rent paid", claimCentsStr(stats.PaidCents));
  sum("Total arrears", claimCentsStr(stats.ArrearsCents));
  sum("Days in arrears", std::to_string(stats.DaysInArrears));
  // An average or a percentage over no payments would mean nothing, so these rows appear only once
  // something was paid.
  if (stats.Paid > 0) {
    sum("Average days late", fmt::format("{:.1f}", stats.AvgDaysLate()));
    sum("On-time percentage", fmt::format("{}%", stats.PctOnTime()));
    sum("Total late payments", std::to_string(stats.Late));
  }
  footerLine(*p, s, 15, 195);
  return p->finish();
}

std::string buildCRMLogPage(const std::vector<CRMEntry>& entries, const Stamp& s) {
  auto p = newLetterPDF();
  titleLine(*p, "COMMUNICATIONS LOG", 14, 8);
  p->ln(4);
  tribunalRule(*p);
  p->ln(6);
  // Entries are printed in the order given; nothing is sorted here.
  for (const auto& e : entries) {
    if (p->y() > 260) p->addPage();
    p->setFont(Font::SansBold, 9);
    p->setTextColor(0, 0, 0);
    p->cell(30, 5, e.Date, Align::Left, false);
    // Changes the colour in the middle of a line: the date before it is black, the type after it
    // grey. The body sets black again.
    p->setTextColor(100, 100, 100);
    p->cell(30, 5, sanitizePDF(e.Type), Align::Left, false);
    p->ln(5);
    std::string body = sanitizePDF(e.Body);
    // The dots come on top of the 500 bytes, so a shortened body may reach 503, unlike the
    // ledger's notes, where they are counted in.
    if (body.size() > 500) body = cut(body, 500) + "...";
    p->setFont(Font::Sans, 9);
    p->setTextColor(0, 0, 0);
    p->multiCell(0, 4, body, Align::Left);
    p->ln(3);
  }
  // Drawn here and not by footerLine because this footer names the domain without a time.
  p->ln(4);
  tribunalRule(*p);
  p->ln(4);
  p->setFont(Font::Sans, 7);
  p->setTextColor(150, 150, 150);
  p->cell(0, 4, "Generated with " + s.Domain, Align::Center, true);
  return p->finish();
}

std::string buildPictureCaptionPage(const std::string& fileName, double captionY) {
  auto p = newLetterPDF();
  // captionY counts from the top of the page, and a fresh page is taken to start 20 mm down: a
  // captionY of 250 moves the caption 230 mm further. The 20 must follow the top margin if that
  // changes.
  p->ln(captionY - 20);
  p->setFont(Font::Sans, 8);
  p->setTextColor(100, 100, 100);
  p->cell(0, 4, sanitizePDF(fileName), Align::Center, true);
  return p->finish();
}

}  // namespace pdf
