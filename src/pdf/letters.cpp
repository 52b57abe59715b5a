// The letter and notice builders.
#include "pdf/letters.h"

#include <cctype>

#include <fmt/format.h>

#include "model/dates.h"

namespace pdf {
namespace {

// Turns filled-in records into finished letters and returns each one as PDF bytes. Each PDF
// builder opens a LetterPDF, has its pieces drawn from top to bottom (each piece moves the write
// position down, so the order of calls is the order on the page) and ends with bytes(), which may
// be called once and adds the signing note and footer; the summary variant only fills a record and
// passes it on. Small helpers hold the wording and blocks that several letters share, and rent
// labels come from periodWords() and rentLine(). Nothing is kept between calls. Failed drawing
// reaches the caller as an empty string from bytes().
std::string today(const LetterOptions& o) { return longDate(o.today); }

// A letter's title as its heading prints it: "NOTICE OF ENTRY".
std::string upperCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void tenancyDetails(LetterPDF& p, std::string_view address, std::string_view tenants) {
  p.heading("Tenancy Details");
  p.field("Property", address);
  p.field("Tenant(s)", tenants);
}

// The possessive apostrophe is added after the period, so the period must be a plural such as "60
// days", which reads "at least 60 days' written notice". Either argument may be empty and then
// gets its general wording.
std::string increaseSentence(std::string_view legRef, std::string_view period) {
  return fmt::format("Under {}, a landlord is required to give at least {}' written notice of any rent increase.",
                     legRef.empty() ? std::string_view("the Residential Tenancies Act") : legRef,
                     period.empty() ? std::string_view("60 days") : period);
}

// Needs no check by the caller: longDate() hands an empty date back unchanged and field() draws
// nothing for an empty value, so an unset date leaves no line.
void serviceFields(LetterPDF& p, const NoticeServiceText& s) {
  p.field("Notice served", longDate(s.ServiceDate));
  p.field("Deemed received", longDate(s.ReceivedDate));
}

// Expects a method that reads on from "Served", such as "by e-mail", and both dates filled in. It
// puts them into the sentence without testing them, so builders whose letter can exist before it
// is served test ServiceDate first.
std::string servedSentence(const NoticeServiceText& s) {
  return fmt::format("Served {} on {}, deemed received {}.", s.Method, longDate(s.ServiceDate),
                     longDate(s.ReceivedDate));
}

void signOff(LetterPDF& p, std::string_view name, std::string_view company, std::string_view phone,
             std::string_view email) {
  p.paragraph("Yours sincerely,");
  p.signatureLine(name);
  // Each contact line is its own paragraph, and empty ones are skipped because paragraph() would
  // otherwise still be asked to draw a blank.
  for (std::string_view line : {company, phone, email})
    if (!line.empty()) p.paragraph(line);
}

}  // namespace

std::string buildTerminationNoticePDF(const TerminationNoticeData& d, const LetterOptions& o) {
  auto p = newLetterPDF(o);
  p->title(d.ByTribunal ? "NOTICE OF INTENTION TO APPLY TO THE TRIBUNAL" : "NOTICE TO TERMINATE TENANCY");
  // The letter is dated by its service and not by o.today, so the date at the top agrees with the
  // "Notice served" line and the served sentence below.
  p->date(longDate(d.Service.ServiceDate));
  tenancyDetails(*p, d.PropertyAddress, d.TenantNames);
  p->gap(4);
  p->heading("Notice");
  // On a ground only the Tribunal ends a tenancy on, the notice names no day to leave: it says the
  // landlord will apply, and by when.
  if (d.ByTribunal)
    p->paragraph(fmt::format(
        "I give you notice that I intend to apply to the {} for an order ending this tenancy on the ground of {} ({}).",
        d.TribunalName, d.GroundName, d.GroundLegRef));
  else
    p->paragraph(
        fmt::format("In accordance with the {}, I am giving you written notice to terminate this tenancy on the "
                    "ground of {}. The required notice period is {} days.",
                    d.PrimaryAct, d.GroundName, d.NoticeDays));
  p->field("Ground", d.GroundName);
  serviceFields(*p, d.Service);
  // These fields follow the same split as the opening paragraph: a Tribunal notice shows the third
  // notice and the last day to apply, any other the day to leave. Keep the two branches in step,
  // or the letter would contradict itself.
  if (d.ByTribunal) {
    p->field("Third notice given", longDate(d.ThirdNoticeDate));
    p->field("Application by", longDate(d.ApplyBy));
  } else {
    p->field("You must vacate by", longDate(d.VacateDate));
  }
  p->gap(2);
  p->paragraph(servedSentence(d.Service));
  if (d.ByTribunal) p->paragraph(d.TribunalSentence);
  if (!d.ExtraDetails.empty()) p->paragraph(d.ExtraDetails);
  // The text on handing back the property and keys is left out of a Tribunal notice, since that
  // letter sets no day to leave.
  if (!d.ByTribunal)
    p->paragraph(
        "Please ensure the property is vacated and returned in the condition required by the tenancy agreement "
        "by the date above. Contact me to arrange the final inspection and return of keys.");
  signOff(*p, d.LandlordName, d.LandlordCompany, d.LandlordPhone, d.LandlordEmail);
  return p->bytes();
}

std::string buildEntryNoticePDF(const EntryNoticeData& d, const LetterOptions& o) {
  auto p = newLetterPDF(o);
  // The record's title is used twice, in capitals at the top and as written for the section
  // heading, so both change together.
  p->title(upperCase(d.Title));
  p->date(longDate(d.Service.ServiceDate));
  tenancyDetails(*p, d.PropertyAddress, d.TenantNames);
  p->gap(4);
  p->heading(d.Title);
  p->paragraph(d.Opening);
  p->field("Purpose", d.ReasonName);
  p->field("Date", longDate(d.EntryDate));
  p->field("Time", d.EntryWindow);
  serviceFields(*p, d.Service);
  p->gap(2);
  p->paragraph(servedSentence(d.Service));
  if (!d.ExtraNotes.empty()) p->paragraph(d.ExtraNotes);
  p->paragraph(
      "If this time is not suitable, please contact me as soon as possible so we can arrange an alternative. "
      "Entry will be at a reasonable time and I will respect your quiet enjoyment of the property.");
  signOff(*p, d.LandlordName, d.LandlordCompany, d.LandlordPhone, d.LandlordEmail);
  return p->bytes();
}

std::string buildBreachNoticePDF(const BreachNoticeData& d, const LetterOptions& o) {
  auto p = newLetterPDF(o);
  p->title(d.EndsTenancy ? "TERMINATION NOTICE" : "NOTICE TO REMEDY");
  // A served notice carries its service date; a draft with none takes the letter's today.
  p->date(d.Service.ServiceDate.empty() ? today(o) : longDate(d.Service.ServiceDate));
  tenancyDetails(*p, d.PropertyAddress, d.TenantNames);
  const RentLine rent = rentLine(d.WeeklyRentCents, d.RentCentsPerPeriod, d.PaymentFrequency);
  p->field(rent.label, rent.amount);
  p->gap(4);
  p->heading("Breach Details");
  p->field("Type", d.BreachType);
  p->paragraph(d.BreachDetails);
  p->heading("Action Required");
  p->paragraph(d.RemedyAction);
  // This branch is a complete letter with its own signature and return, so the remedy wording
  // further down is not added to it. Of its inputs only the tribunal name has a fallback here; the
  // legislation, number of days and termination date are printed as the record gives them.
  if (d.EndsTenancy) {
    const std::string tribunal = d.TribunalName.empty() ? std::string("tribunal") : d.TribunalName;
    p->field("Termination date", longDate(d.TerminationDate));
    p->paragraph(fmt::format(
        "This is a termination notice under {} for the breach above. The agreement is terminated on {}, at least {} "
        "days after the day this notice is given, and vacant possession is to be given by then. If you do not give "
        "vacant possession, the landlord may apply to the {} for a termination order; the Tribunal decides whether "
        "the breach justifies ending the agreement.",
        d.BreachLegRef, longDate(d.TerminationDate), d.BreachNoticeDays, tribunal));
    if (!d.Service.ServiceDate.empty()) p->paragraph(servedSentence(d.Service));
    p->signatureLine(d.LandlordName);
    return p->bytes();
  }
  // Each missing value has its own fallback: with nothing set, the sentence reads "Under section
  // 56 of the Residential Tenancies Act 1986 ... within 14 days ... to the relevant tenancy
  // tribunal". Zero days means not set.
  p->paragraph(fmt::format(
      "Under {}, you are required to remedy this breach within {} days of receiving this notice. Failure to do so may "
      "result in an application to the {}.",
      d.BreachLegRef.empty() ? std::string("section 56 of the Residential Tenancies Act 1986") : d.BreachLegRef,
      d.BreachNoticeDays == 0 ? 14 : d.BreachNoticeDays,
      d.TribunalName.empty() ? std::string("relevant tenancy tribunal") : d.TribunalName));
  if (!d.Service.ServiceDate.empty()) p->paragraph(servedSentence(d.Service));
  p->signatureLine(d.LandlordName);
  return p->bytes();
}

std::string buildWelcomeLetterPDF(const WelcomeLetterData& d, const LetterOptions& o) {
  auto p = newLetterPDF(o);
  p->title("WELCOME TO YOUR NEW HOME");
  p->date(today(o));
  tenancyDetails(*p, d.PropertyAddress, d.TenantNames);
  // The period rent is shown when it is known and the frequency is monthly or fortnightly. In all
  // other cases the weekly figure is printed under a weekly label, so an amount is not paired with
  // the wrong period.
  if (d.RentCentsPerPeriod > 0 && (d.PaymentFrequency == "monthly" || d.PaymentFrequency == "fortnightly"))
    p->field("Rent",
             centsStr(d.RentCentsPerPeriod) + (d.PaymentFrequency == "monthly" ? " per month" : " per fortnight"));
  else p->field("Weekly rent", centsStr(d.WeeklyRentCents));
  p->field("Start date", d.StartDate);
  p->field("Payment frequency", d.PaymentFrequency);
  // The array holds pointers to the record's own strings, which stay valid as d outlives the loop.
  // Its order is the printing order, and empty sections are dropped together with their headings.
  const std::pair<const char*, const std::string*> sections[] = {{"Payment Information", &d.PaymentDetails},
                                                                 {"Building / Body Corporate Rules", &d.BodyCorpRules},
                                                                 {"Utilities", &d.UtilitiesInfo},
                                                                 {"Rubbish & Recycling", &d.RubbishInfo},
                                                                 {"Parking", &d.ParkingInfo},
                                                                 {"Building Manager", &d.BuildingManager},
                                                                 {"Emergency Contact", &d.EmergencyContact},
                                                                 {"Additional Information", &d.AdditionalNotes}};
  for (const auto& [head, text] : sections) {
    if (text->empty()) continue;
    // Compares addresses, not text, to single out the payment section; another section with
    // identical words would not match. The extra 2 mm therefore appears only when payment details
    // are given.
    if (text == &d.PaymentDetails) p->gap(2);
    p->heading(head);
    p->paragraph(*text);
  }
  p->signatureLine(d.LandlordName);
  return p->bytes();
}

// Matches are exact and lower case; any other text, the empty string included, gives the weekly
// words. Both words are non-empty in every case, which rentLine() relies on when it capitalises
// the first letter.
PeriodWords periodWords(std::string_view frequency) {
  if (frequency == "monthly") return {"monthly", "month"};
  if (frequency == "fortnightly") return {"fortnightly", "fortnight"};
  return {"weekly", "week"};
}

RentLine rentLine(std::int64_t weeklyCents, std::int64_t centsPerPeriod, std::string_view frequency) {
  // With no period rent, the frequency is ignored on purpose: the amount is then a weekly one, and
  // calling it "Monthly rent" would be wrong. For example 55000, 0, "monthly" gives "Weekly rent"
  // $550, while 57692, 250000, "monthly" gives "Monthly rent" $2,500.
  if (centsPerPeriod <= 0) return {"Weekly rent", centsStr(weeklyCents)};
  std::string adjective = periodWords(frequency).adjective;
  adjective[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(adjective[0])));
  return {adjective + " rent", centsStr(centsPerPeriod)};
}

std::string buildRentIncreasePDF(const RentIncreaseData& d, const LetterOptions& o) {
  auto p = newLetterPDF(o);
  p->title(d.IsDecrease ? "NOTICE OF RENT REDUCTION" : "NOTICE OF RENT INCREASE");  // as its page heads it
  // NoticeDate, and EffectiveDate below, are printed as they come, so the caller supplies them
  // already worded, such as "7 March 2026". The service dates are different: they go through
  // longDate().
  p->date(d.NoticeDate);
  tenancyDetails(*p, d.PropertyAddress, d.AllTenantNames);
  // Rents per period of the tenancy's frequency, as the landlord set them.
  const PeriodWords words = periodWords(d.PaymentFrequency);
  const std::string per = "/" + words.noun;
  p->field("Current rent", centsStr(d.CurrentRentCents) + per);
  p->gap(4);
  p->heading("Rent Adjustment");
  p->field("New rent", centsStr(d.NewRentCents) + per);
  p->field("Effective date", d.EffectiveDate);
  if (!d.Service.ServiceDate.empty()) serviceFields(*p, d.Service);
  p->gap(2);
  if (!d.Service.ServiceDate.empty()) p->paragraph(servedSentence(d.Service));
  // A reduction is only confirmed. The statutory notice period and the limit on how often rent may
  // rise are stated for increases alone.
  if (d.IsDecrease) {
    p->paragraph("This notice confirms a decrease in your " + words.adjective + " rent as detailed above.");
  } else {
    p->paragraph(increaseSentence(d.LegislationRef, d.NoticePeriod));
    p->paragraph(
        "Rent may only be increased once per the period required by law, counted from the later of the tenancy start "
        "date or the date the most recent rent increase took effect.");
  }
  p->signatureLine(d.OwnerName);
  return p->bytes();
}

std::string buildOverdueNoticePDF(const OverdueNoticeData& d, const LetterOptions& o) {
  auto p = newLetterPDF(o);
  p->title("NOTICE OF OVERDUE RENT");
  p->date(today(o));
  tenancyDetails(*p, d.PropertyAddress, d.TenantNames);
  const RentLine rent = rentLine(d.WeeklyRentCents, d.RentCentsPerPeriod, d.PaymentFrequency);
  p->field(rent.label, rent.amount);
  p->field("Notice number", std::to_string(d.NoticeNumber));
  p->gap(4);
  p->heading("Overdue Rent");
  p->field("Amount overdue", centsStr(d.ArrearsCents));
  // A recorded notice counts what the Act counts: working days.
  p->field(d.WindowStart.empty() ? "Days in arrears" : "Working days in arrears", std::to_string(d.DaysInArrears));
  // A filled WindowStart marks a recorded notice, whose OverdueSince is a YYYY-MM-DD date to be
  // spelled out; without it the text is taken as already formatted. The same test picks the label
  // for the day count above.
  p->field("Overdue since", d.WindowStart.empty() ? d.OverdueSince : longDate(d.OverdueSince));
  p->gap(2);
  // The New Zealand wording is also the fallback when no other legislation is named, because the
  // other branch builds its sentence around OverdueLegRef.
  if (d.NewZealand || d.OverdueLegRef.empty()) {
    if (!d.WindowStart.empty()) {
      std::string period = fmt::format("This is notice {} in the 90-day period that began on {}.",
                                       d.EarlierNotices.size() + 1, longDate(d.WindowStart));
      if (d.EarlierNotices.empty()) {
        period += " No other notice has been given in this period.";
      } else {
        std::string dates;
        for (size_t i = 0; i < d.EarlierNotices.size(); ++i)
          dates += (i == 0 ? "" : i + 1 == d.EarlierNotices.size() ? " and " : ", ") + longDate(d.EarlierNotices[i]);
        period += fmt::format(" {} other {} given in this period, on {}.", d.EarlierNotices.size(),
                              d.EarlierNotices.size() == 1 ? "notice was" : "notices were", dates);
      }
      p->paragraph(period);
    }
    p->paragraph(
        "Under section 55(1)(aa) of the Residential Tenancies Act 1986, when rent has been at least 5 working days in "
        "arrear on 3 separate occasions within 90 days and a notice was given for each, the landlord may apply to the "
        "Tenancy Tribunal to end the tenancy within 28 days after the third notice.");
    p->paragraph(
        "You have the right to challenge this notice by applying to the Tenancy Tribunal. If you believe this notice "
        "was issued incorrectly, or you have already paid the overdue rent, you may dispute it through the Tribunal. "
        "Visit www.tenancy.govt.nz or call Tenancy Services on 0800 836 262.");
  } else {
    p->paragraph(fmt::format(
        "Under {}, rent is overdue when it has not been paid by the due date. If it remains unpaid, the landlord may "
        "take the further steps that legislation allows, including an application to the {}.",
        d.OverdueLegRef, d.TribunalName.empty() ? std::string("tribunal") : d.TribunalName));
  }
  p->paragraph(
      "Please arrange payment of the overdue amount immediately. If you are experiencing financial difficulty, please "
      "contact us to discuss a payment arrangement.");
  p->signatureLine(d.LandlordName);
  return p->bytes();
}

std::string buildFixedTermNoticePDF(const FixedTermNoticeData& d, const LetterOptions& o) {
  // The period must be a plural such as "60 days", because the notice sentence below adds the
  // possessive apostrophe to it.
  const std::string noticePeriod = d.RentIncreaseNoticePeriod.empty() ? "60 days" : d.RentIncreaseNoticePeriod;
  const std::string act = d.LegislationRef.empty() ? "Residential Tenancies Act" : d.LegislationRef;
  auto p = newLetterPDF(o);
  p->title("END OF FIXED-TERM NOTICE");
  p->date(d.TodayFormatted);
  tenancyDetails(*p, d.PropertyAddress, d.AllTenantNames);
  // Rents per period of the tenancy's frequency, as the landlord set them.
  const PeriodWords words = periodWords(d.PaymentFrequency);
  const std::string per = "/" + words.noun;
  p->field("Current rent", centsStr(d.CurrentRentCents) + per);
  p->field("Fixed term ends", d.EndDateFormatted);
  p->gap(4);
  p->heading("Options Available");
  // Draws one option: a bold line, then the rent under it. A null change means the option has no
  // rent to state, as when the tenant leaves. The lambda refers to the builder's locals and must
  // not outlive this call.
  auto option = [&](const std::string& line, const std::string* change, std::int64_t newRent) {
    p->setFont(Font::SansBold, 10);
    p->cell(0, 6, line, Align::Left, true);
    if (change) {
      // The comparison is exact, so any value but lower-case "increase" or "decrease" prints "No
      // change" and newRent is not used. Only an increase adds the notice paragraph, with its
      // starting date when one is recorded.
      if (*change == "increase" || *change == "decrease") p->field("New rent", centsStr(newRent) + per);
      else p->field("Rent", "No change");
      // The notice of the increase, as the letter's page words it.
      if (*change == "increase") {
        std::string notice = fmt::format(
            "This letter constitutes {}' written notice of rent increase as required "
            "under the {}.",
            noticePeriod, act);
        if (!d.RentIncreaseEffectiveDate.empty())
          notice += " The increased rent will take effect from " + longDate(d.RentIncreaseEffectiveDate) + ".";
        p->paragraph(notice);
      }
    }
    p->gap(2);
  };
  // The letters A, B and C belong to the kind of option and are not renumbered: a notice that
  // offers only a renewal shows "Option B" by itself. A renewal length of zero or less prints as
  // 12 months.
  if (d.OfferPeriodic) option("Option A: Convert to Periodic Tenancy", &d.PeriodicRentChange, d.PeriodicNewRentCents);
  if (d.OfferFixedTerm)
    option(fmt::format("Option B: Renew Fixed Term ({} months)", d.NewFixedTermMonths > 0 ? d.NewFixedTermMonths : 12),
           &d.FixedRentChange, d.FixedNewRentCents);
  if (d.OfferVacate) option("Option C: Vacate the property", nullptr, 0);
  if (!d.Service.ServiceDate.empty()) p->paragraph(servedSentence(d.Service));
  if (!d.ResponseByFormatted.empty())
    p->paragraph("Please respond in writing by " + d.ResponseByFormatted + " indicating your preferred option.");
  p->signatureLine(d.OwnerName);
  return p->bytes();
}

std::string buildCommTemplatePDF(const CommTemplateFillData& d, const LetterOptions& o) {
  auto p = newLetterPDF(o);
  p->title(d.FilledSubject);
  p->date(today(o));
  // A template letter goes to one person, so it uses its own "To" line in place of the shared
  // tenancy block. Subject and body arrive with their placeholders already filled and are printed
  // as given.
  p->field("Property", d.PropertyAddress);
  p->field("To", d.TenantName);
  p->gap(4);
  p->paragraph(d.FilledBody);
  p->signatureLine(d.LandlordName);
  return p->bytes();
}

// Works out all wording that depends on the record, without drawing anything. Title, citation,
// amount and rent are set first for both kinds of notice; one that ends the tenancy then replaces
// the title and returns early with its own demand and warning, and VacateBy is filled on that path
// alone.
ArrearsNoticeText arrearsNoticeText(const ArrearsNoticeData& d) {
  ArrearsNoticeText t;
  t.Tribunal = d.TribunalName.empty() ? "Tenancy Tribunal" : d.TribunalName;
  const std::string legRef = d.ArrearsLegRef.empty() ? "section 56, Residential Tenancies Act 1986" : d.ArrearsLegRef;
  // Zero means that no period was given and becomes 14. The same number feeds the demand, the
  // warning and the vacate date, so they cannot disagree.
  t.Days = d.ArrearsNoticeDays == 0 ? 14 : d.ArrearsNoticeDays;
  t.Title = "NOTICE OF RENT ARREARS";
  t.Pursuant = "Pursuant to " + legRef;
  t.Amount = centsStr(d.ArrearsCents);
  // The rent as the landlord set it, per period of the tenancy's frequency.
  const RentLine rent = rentLine(d.WeeklyRentCents, d.RentCentsPerPeriod, d.PaymentFrequency);
  t.RentLabel = rent.label;
  t.Rent = rent.amount;
  if (d.EndsTenancy) {
    // The law's notice for unpaid rent ends the tenancy: it names the day to leave, not a day to pay.
    const std::string name = d.NoticeName.empty() ? std::string("termination notice") : d.NoticeName;
    t.Title = upperCase(name + " - rent arrears");
    // An unreadable NoticeDate is not an error: VacateBy stays empty and the sentences below fall
    // back to "14 days after the date of this notice" and "that date".
    if (auto given = model::ParseDate(d.NoticeDate)) {
      // Days are added to a point in time and only then split into year, month and day, so month
      // and year ends carry over: 2026-03-25 plus 14 days gives 2026-04-08. The result is written
      // back as YYYY-MM-DD because longDate() reads that form.
      const std::chrono::year_month_day by{std::chrono::floor<std::chrono::days>(*given) + std::chrono::days{t.Days}};
      t.VacateBy = longDate(fmt::format("{:04}-{:02}-{:02}", static_cast<int>(by.year()),
                                        static_cast<unsigned>(by.month()), static_cast<unsigned>(by.day())));
    }
    const std::string when = t.VacateBy.empty()
                                 ? fmt::format("{} days after the date of this notice", t.Days)
                                 : fmt::format("{}, {} days after the date of this notice", t.VacateBy, t.Days);
    t.Demand = fmt::format(
        "This is a {} for rent of {} that remains unpaid. It ends the tenancy: you are required to vacate the "
        "premises by {}.",
        name, t.Amount, when);
    // The way to keep the tenancy by paying is promised only when the record says that payment
    // cures the breach; it is added to the demand so that it follows the order to vacate directly.
    if (d.PaymentCures)
      t.Demand +=
          " The tenancy does not end under this notice if, before you vacate, you pay all the rent owing or enter into "
          "and keep to a repayment plan agreed with the landlord.";
    t.Warning = fmt::format(
        "If you do not vacate the premises by {}, the landlord may apply to the {} for an order for possession of the "
        "premises and for payment of the outstanding rent.",
        t.VacateBy.empty() ? "that date" : t.VacateBy, t.Tribunal);
    return t;
  }
  t.Demand =
      fmt::format("You are required to pay the outstanding amount of {} within {} days of receiving this notice.",
                  t.Amount, t.Days);
  t.Warning = fmt::format(
      "If the outstanding rent is not paid in full within {} days, the landlord may apply to the {} for an order "
      "terminating the tenancy and/or for payment of the outstanding rent.",
      t.Days, t.Tribunal);
  return t;
}

std::string buildArrearsNoticePDF(const ArrearsNoticeData& d, const LetterOptions& o) {
  const ArrearsNoticeText t = arrearsNoticeText(d);
  auto p = newLetterPDF(o);
  p->title(t.Title);
  // The citation is drawn with cell() instead of one of the kit's pieces, so font, colour and the
  // cleaning of dashes and quotes have to be handled here.
  p->setFont(Font::SansItalic, 9);
  p->setTextColor(100, 100, 100);
  p->cell(0, 5, sanitizePDF(t.Pursuant), Align::Center, true);
  p->gap(4);
  // The printed date comes from the options, while VacateBy was counted from d.NoticeDate; the two
  // agree when the caller passes the same day in both.
  p->date(today(o));
  tenancyDetails(*p, d.PropertyAddress, d.TenantNames);
  p->field(t.RentLabel, t.Rent);
  p->gap(4);
  p->heading("Arrears Details");
  p->field("Amount in arrears", t.Amount);
  p->field("Days overdue", std::to_string(d.DaysInArrears));
  p->gap(2);
  p->paragraph(t.Demand);
  p->paragraph(t.Warning);
  // A company, when there is one, signs in place of the landlord's name, not beside it.
  p->signatureLine(d.LandlordCompany.empty() ? d.LandlordName : d.LandlordCompany);
  return p->bytes();
}

std::string buildArrearsNoticePDFFromSummary(const ArrearsSummary& s, std::string_view landlordName,
                                             std::string_view landlordCompany, std::string_view arrearsLegRef,
                                             int arrearsNoticeDays, std::string_view tribunalName,
                                             const LetterOptions& o) {
  // Fields that the summary does not supply keep the record's defaults. Empty texts and zero days
  // are passed on as they are, since arrearsNoticeText() replaces them with its standard wording;
  // repeating those defaults here would let the two drift apart.
  ArrearsNoticeData d;
  d.PropertyAddress = s.PropertyAddress;
  d.TenantNames = s.AllTenantNames;
  d.ArrearsCents = s.TotalArrearsCents;
  d.DaysInArrears = s.DaysInArrears;
  d.WeeklyRentCents = s.WeeklyRentCents;
  d.LandlordName = landlordName;
  d.LandlordCompany = landlordCompany;
  d.ArrearsLegRef = arrearsLegRef;
  d.ArrearsNoticeDays = arrearsNoticeDays;
  d.TribunalName = tribunalName;
  return buildArrearsNoticePDF(d, o);
}

}  // namespace pdf
