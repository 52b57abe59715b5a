// The letter e-mail: the six letter types, each rebuilt from the posted fields, drawn by its PDF
// builder and mailed through the letter kit.
#include "handler/documents/letter_email.h"

#include <fmt/format.h>

#include <cctype>
#include <functional>
#include <optional>
#include <stdexcept>

#include "handler/activity.h"
#include "handler/documents/letters.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/tenancies/notices.h"
#include "http/url.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "jurisdiction/service.h"
#include "model/property.h"
#include "model/text.h"
#include "pdf/letters.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/tenancies/notices.h"
#include "tenancy/rent_increase.h"

namespace handler {
namespace {

constexpr std::int64_t kMaxCents = 100'000'000'000;  // $1,000,000,000.00
constexpr std::int64_t kMaxCount = 1'000'000;

// The facts of one tenancy that every letter reads.
struct Facts {
  std::string TenantEmail, TenantName, Address, PropertyID, OwnerEmail, OwnerName, Country, State;
  std::string PostalAddress;  // the whole address the letter is addressed to (model::PostalAddressSQL)
  std::string AllTenantNames, OwnerCompany, OwnerPhone;  // what the notices name and sign with
  std::string EndDate, LastRentChange;                   // "YYYY-MM-DD" or empty: the fixed-term notice's dates
};

// What a letter type makes of the post: how to draw it and how to mail it, or why not.
struct Built {
  std::function<std::string(const pdf::LetterOptions&)> Draw;
  std::string Subject, Body, Filename, Desc, Refusal;
};

// The letter pages post back the texts they drew: each is read as text of at most maxChars
// characters, named in a refusal by its field ("breach_details" reads "Breach details").
struct Posted {
  const http::Request& req;
  // Download PDF: the notice is served as its page says; else (Email tenant) by this mail, now.
  bool download = false;
  bool bad = false;
  input::Check check;
  std::string text(std::string_view k, std::size_t maxChars = input::kNotesChars) {
    std::string v = req.FormValue(k);
    std::string label(k);
    for (char& c : label)
      if (c == '_') c = ' ';
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    check.Text({k, label, maxChars}, v);
    return v;
  }
  std::int64_t cents(std::string_view k) { return whole(k, kMaxCents); }
  int count(std::string_view k) { return static_cast<int>(whole(k, kMaxCount)); }
  std::int64_t whole(std::string_view k, std::int64_t max) {
    auto v = postedWhole(req.FormValue(k), max);
    if (!v) bad = true;
    return v.value_or(0);
  }
};

Built refuse(std::string msg) {
  Built b;
  b.Refusal = std::move(msg);
  return b;
}

// How a notice is served: its method, day and time, its deemed receipt, and as the letter states them.
struct Mailed {
  jurisdiction::Service Service;  // with the local time
  jurisdiction::Date Served;
  jurisdiction::Date Received;
  pdf::NoticeServiceText Text;
};

// A notice mailed now is served by e-mail at this instant, read in the property's zone (so from
// 17:00 a New Zealand notice is received the next working day). Nothing when its receipt falls
// past the known New Zealand calendar.
std::optional<Mailed> mailedNow(Handler& h, const jurisdiction::Config& rules) {
  const auto now = rules.Now(h.clock());
  const auto local = now.Local();
  const auto midnight = std::chrono::floor<std::chrono::days>(local);
  jurisdiction::Service s{now.Date(), jurisdiction::ServiceMethod::Email,
                          std::chrono::duration_cast<std::chrono::minutes>(local - midnight)};
  std::optional<jurisdiction::Date> received;
  try {
    received = jurisdiction::deemedReceipt(rules, s);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
  Mailed m{s, s.Served, *received, {}};
  m.Text = {"by e-mail", jurisdiction::dateText(m.Served), jurisdiction::dateText(m.Received)};
  return m;
}

std::string beyondCalendarText() {
  return "New Zealand working days are known to " +
         html::fmtDate(jurisdiction::dateText(jurisdiction::nzCalendarEnd())) + " only: this notice cannot be dated.";
}

std::string english(std::string_view prefix, const std::string& value) {
  const std::string key = std::string(prefix) + value;
  std::string name = i18n::T("en", key);
  return name == key ? value : name;
}

// A notice downloaded is served as its page says: the page's service fields (date, method, and
// time where the page asks it) read again as the page read them, refused as the page refuses them.
std::optional<Mailed> pageServed(Handler& h, Posted& f, const jurisdiction::Config& rules, std::string& why) {
  NoticeFacts facts;
  facts.Rules = &rules;
  const auto now = rules.Now(h.clock());
  facts.Today = now.DateText();
  const auto local = now.Local();
  facts.NowTime = jurisdiction::timeText(
      std::chrono::duration_cast<std::chrono::minutes>(local - std::chrono::floor<std::chrono::days>(local)));
  html::NoticeService s = noticeServiceDefaults(facts);
  s.AskTime = f.req.PostForm().Has("service_time");
  if (why = readNoticeService(f.req, facts, s); !why.empty()) return std::nullopt;
  Mailed m;
  m.Served = *jurisdiction::parseDate(s.Date);
  m.Received = *jurisdiction::parseDate(s.Received);
  if (s.Served) {
    m.Service = *s.Served;
  } else {
    m.Service.Served = m.Served;
    m.Service.Method =
        s.Method == "email_late" ? jurisdiction::ServiceMethod::Email : *jurisdiction::parseServiceMethod(s.Method);
    m.Service.TimeOfDay = s.Method == "email_late" ? std::chrono::minutes{17 * 60} : std::chrono::minutes{9 * 60};
  }
  m.Text = {english("ll.notice.served_by.", s.Method), s.Date, s.Received};
  return m;
}

// How the notice of this post is served: as its page says when downloaded, else by this mail.
// Nothing, with the reason in why, when it cannot be.
std::optional<Mailed> serveNotice(Handler& h, Posted& f, const jurisdiction::Config& rules, std::string& why) {
  if (f.download) return pageServed(h, f, rules, why);
  auto m = mailedNow(h, rules);
  if (!m) why = beyondCalendarText();
  return m;
}

// The day a notice ends the tenancy: the page's date (posted as `field`, "YYYY-MM-DD") while the
// service still gives the notice's days before it, else the earliest day this service allows when
// the page gave none. Sets `day` and returns "", or the refusal.
std::string endingDay(Posted& f, std::string_view field, std::string_view what, const Mailed& m, int days,
                      std::string& day) {
  const jurisdiction::Date earliest = jurisdiction::noticePeriodEnd(m.Received, days);
  day = jurisdiction::dateText(earliest);
  const std::string shown = model::TrimSpace(f.text(field, 10));
  if (shown.empty()) return {};
  const auto page = jurisdiction::parseDate(shown);
  if (!page) return "The letter's " + std::string(what) + " must be a date (YYYY-MM-DD).";
  if (jurisdiction::daysBetween(*page, earliest) > 0)
    return html::Tf(f.req.ctx, "ll.notice.vacate_too_early_received", html::fmtDate(m.Text.ReceivedDate),
                    html::fmtDate(day), html::fmtDate(shown));
  day = shown;
  return {};
}

// The rent's payment frequency a letter page posted with its amounts: "monthly", "fortnightly",
// else "weekly".
std::string postedFrequency(Posted& f) {
  const std::string freq = f.text("payment_frequency");
  return freq == "monthly" || freq == "fortnightly" ? freq : "weekly";
}

Built breachEmail(Handler& h, Posted& f, const Facts& t, const jurisdiction::Config& rules) {
  const auto nt = rules.NoticeTexts();
  pdf::BreachNoticeData d;
  d.BreachType = html::breachTypeName(f.text("breach_type"));  // the ground's label, not its key
  d.BreachDetails = f.text("breach_details");
  d.RemedyAction = f.text("remedy_action");
  d.LandlordName = f.text("landlord_name");
  d.WeeklyRentCents = f.cents("weekly_rent_cents");
  d.RentCentsPerPeriod = f.cents("rent_cents_per_period");
  d.PaymentFrequency = postedFrequency(f);
  if (d.BreachDetails.empty()) return refuse("Breach details are required");
  if (d.RemedyAction.empty()) return refuse("Remedy action is required");
  d.PropertyAddress = t.PostalAddress;
  d.TenantNames = t.TenantName;
  d.BreachLegRef = nt.BreachLegRef;
  d.BreachNoticeDays = nt.BreachNoticeDays;
  d.TribunalName = nt.TribunalName;
  d.EndsTenancy = nt.BreachNoticeEndsTenancy;
  // Its days run from receipt: the letter states how and when it is served.
  std::string why;
  const auto m = serveNotice(h, f, rules, why);
  if (!m) return refuse(why);
  d.Service = m->Text;
  if (d.EndsTenancy) {
    // A termination notice: its date at least the notice's days after it is given.
    why = endingDay(f, "termination_date", "termination date", *m, d.BreachNoticeDays, d.TerminationDate);
    if (!why.empty()) return refuse(why);
  }
  const std::string name = d.EndsTenancy ? "Termination Notice" : "Notice to Remedy";
  std::string body = fmt::format("Dear {},\n\nPlease find attached a {} regarding your tenancy at {}.\n\n{}\n\n",
                                 t.TenantName, name, t.Address, d.BreachDetails);
  body += d.EndsTenancy ? fmt::format("The agreement is terminated on {}. Action required: {}",
                                      pdf::longDate(d.TerminationDate), d.RemedyAction)
                        : "Action required: " + d.RemedyAction;
  return {[d](const pdf::LetterOptions& o) { return pdf::buildBreachNoticePDF(d, o); },
          name + " - " + t.Address,
          body,
          name + " - " + t.Address + ".pdf",
          name,
          ""};
}

Built welcomeEmail(Posted& f, const Facts& t) {
  pdf::WelcomeLetterData d;
  d.StartDate = f.text("start_date");
  d.PaymentFrequency = f.text("payment_frequency");
  d.LandlordName = f.text("landlord_name");
  d.PaymentDetails = f.text("payment_details");
  d.BodyCorpRules = f.text("body_corp_rules");
  d.UtilitiesInfo = f.text("utilities_info");
  d.RubbishInfo = f.text("rubbish_info");
  d.ParkingInfo = f.text("parking_info");
  d.BuildingManager = f.text("building_manager");
  d.EmergencyContact = f.text("emergency_contact");
  d.AdditionalNotes = f.text("additional_notes");
  d.WeeklyRentCents = f.cents("weekly_rent_cents");
  d.RentCentsPerPeriod = f.cents("rent_cents_per_period");
  d.PropertyAddress = t.PostalAddress;
  d.TenantNames = t.TenantName;
  return {
      [d](const pdf::LetterOptions& o) { return pdf::buildWelcomeLetterPDF(d, o); },
      "Welcome to " + t.Address,
      fmt::format("Dear {},\n\nWelcome to your new home at {}! Please find attached the welcome letter with all the "
                  "information you need.",
                  t.TenantName, t.Address),
      "Welcome Letter - " + t.Address + ".pdf",
      "Welcome Letter",
      ""};
}

Built rentIncreaseEmail(Handler& h, Posted& f, const Facts& t, const jurisdiction::Config& rules) {
  const auto nt = rules.NoticeTexts();
  pdf::RentIncreaseData d;
  d.NoticeDate = f.text("notice_date");
  d.EffectiveDate = f.text("effective_date");
  d.OwnerName = f.text("owner_name");
  d.CurrentRentCents = f.cents("current_rent_cents");
  d.NewRentCents = f.cents("new_rent_cents");
  d.PaymentFrequency = postedFrequency(f);
  d.IsDecrease = d.CurrentRentCents > d.NewRentCents;
  d.LegislationRef = nt.RentIncreaseLegRef;
  d.NoticePeriod = tenancy::RentIncreaseNoticeText(rules);
  if (d.NewRentCents == 0) return refuse("New rent amount is required");
  if (d.EffectiveDate.empty()) return refuse("Effective date is required");
  // Served by this mail: its notice period counts from the mail's deemed receipt, and an increase
  // may not take effect before that period ends (nor before increases are allowed again).
  std::string why;
  const auto m = serveNotice(h, f, rules, why);
  if (!m) return refuse(why);
  d.Service = m->Text;
  d.NoticeDate = pdf::longDate(m->Text.ServiceDate);
  if (!d.IsDecrease) {
    const auto effective = rent::ParseDate(f.text("effective_date_iso", 10));
    if (!effective) return refuse("Effective date is required");
    const rent::Date earliest = tenancy::EarliestRentIncrease(rules, m->Received, rent::ParseDate(t.LastRentChange));
    if (*effective < earliest)
      return refuse(html::Tf(f.req.ctx, "ll.notice.too_early_received", html::fmtDate(m->Text.ReceivedDate),
                             html::fmtDate(rent::FormatDate(earliest))));
  }
  d.PropertyAddress = t.PostalAddress;
  d.AllTenantNames = t.TenantName;
  const std::string label = d.IsDecrease ? "Rent Decrease" : "Rent Increase";
  return {[d](const pdf::LetterOptions& o) { return pdf::buildRentIncreasePDF(d, o); },
          label + " Notice - " + t.Address,
          fmt::format("Dear {},\n\nPlease find attached a {} Notice for your tenancy at {}.\n\nYour new {} rent of {} "
                      "will take effect on {}.",
                      t.TenantName, label, t.Address, pdf::periodWords(d.PaymentFrequency).adjective,
                      pdf::centsStr(d.NewRentCents), d.EffectiveDate),
          label + " Notice - " + t.Address + ".pdf",
          label + " Notice",
          ""};
}

Built overdueEmail(Posted& f, const Facts& t, const jurisdiction::Config& rules) {
  pdf::OverdueNoticeData d;
  d.OverdueSince = f.text("overdue_since");
  d.LandlordName = f.text("landlord_name");
  d.ArrearsCents = f.cents("arrears_cents");
  d.DaysInArrears = f.count("days_in_arrears");
  d.WeeklyRentCents = f.cents("weekly_rent_cents");
  d.RentCentsPerPeriod = f.cents("rent_cents_per_period");
  d.PaymentFrequency = postedFrequency(f);
  d.NoticeNumber = f.count("notice_number");
  if (d.ArrearsCents == 0) return refuse("Arrears amount is required");
  d.PropertyAddress = t.PostalAddress;
  d.TenantNames = t.TenantName;
  const auto nt = rules.NoticeTexts();
  d.NewZealand = rules.Country != "AU";
  d.OverdueLegRef = nt.OverdueLegRef;
  d.TribunalName = nt.TribunalName;
  return {[d](const pdf::LetterOptions& o) { return pdf::buildOverdueNoticePDF(d, o); },
          "Notice of Overdue Rent - " + t.Address,
          fmt::format("Dear {},\n\nPlease find attached a Notice of Overdue Rent for your tenancy at {}.\n\nAmount "
                      "overdue: {}\n\nPlease arrange payment immediately.",
                      t.TenantName, t.Address, pdf::centsStr(d.ArrearsCents)),
          fmt::format("Overdue Notice #{} - {}.pdf", d.NoticeNumber, t.Address),
          fmt::format("Overdue Notice #{}", d.NoticeNumber),
          ""};
}

Built fixedTermEmail(Handler& h, Posted& f, const Facts& t, const jurisdiction::Config& rules) {
  pdf::FixedTermNoticeData d;
  d.ResponseByFormatted = f.text("response_by_formatted");
  d.OwnerName = f.text("owner_name");
  d.OfferPeriodic = f.text("offer_periodic") == "true";
  d.OfferFixedTerm = f.text("offer_fixed_term") == "true";
  d.OfferVacate = f.text("offer_vacate") == "true";
  d.PeriodicRentChange = f.text("periodic_rent_change");
  d.FixedRentChange = f.text("fixed_rent_change");
  d.CurrentRentCents = f.cents("current_rent_cents");  // per period of the frequency posted with it
  d.PaymentFrequency = postedFrequency(f);
  d.PeriodicNewRentCents = f.cents("periodic_new_rent_cents");
  d.FixedNewRentCents = f.cents("fixed_new_rent_cents");
  d.NewFixedTermMonths = f.count("new_fixed_term_months");
  if (!d.OfferPeriodic && !d.OfferFixedTerm && !d.OfferVacate) return refuse("At least one option must be offered");
  auto changes = [](const std::string& c) { return c == "increase" || c == "decrease"; };
  // A changed rent needs the new amount (the letter would otherwise offer "$0.00/week").
  if ((d.OfferPeriodic && changes(d.PeriodicRentChange) && d.PeriodicNewRentCents <= 0) ||
      (d.OfferFixedTerm && changes(d.FixedRentChange) && d.FixedNewRentCents <= 0))
    return refuse("New rent amount is required");
  // The term's end is the tenancy's own; the notice is served by this mail and its dates count
  // from then, as the page counts them from the service it was given.
  const auto end = jurisdiction::parseDate(t.EndDate);
  if (!end) return refuse("This tenancy has no fixed term to end");
  std::string why;
  const auto m = serveNotice(h, f, rules, why);
  if (!m) return refuse(why);
  const bool raises =
      (d.OfferPeriodic && d.PeriodicRentChange == "increase") || (d.OfferFixedTerm && d.FixedRentChange == "increase");
  d.EndDateFormatted = pdf::longDate(t.EndDate);
  d.TodayFormatted = pdf::longDate(m->Text.ServiceDate);
  d.Service = m->Text;
  d.LegislationRef = rules.NoticeTexts().PrimaryAct;
  d.RentIncreaseNoticePeriod = tenancy::RentIncreaseNoticeText(rules);
  // An increase takes effect once the notice served by this mail has run and the interval since the
  // last change has passed. The letter keeps the date its page showed while this mail still reaches
  // it; a page served otherwise (in person, or by e-mail before 5 pm) may show an earlier date than
  // the mail can give, and the mail is refused with the reason rather than carrying another date.
  rent::Date effective = tenancy::RentIncreaseAtTermEnd(rules, *end, m->Received, rent::ParseDate(t.LastRentChange));
  if (raises) {
    const std::string shown = f.text("rent_increase_effective_iso", 10);
    if (!shown.empty()) {
      const auto page = rent::ParseDate(shown);
      if (!page) return refuse("The letter's effective date must be a date (YYYY-MM-DD).");
      if (*page < effective)
        return refuse(html::Tf(f.req.ctx, "ll.notice.too_early_received", html::fmtDate(m->Text.ReceivedDate),
                               html::fmtDate(rent::FormatDate(effective))));
      effective = *page;
    }
  }
  d.RentIncreaseEffectiveDate = rent::FormatDate(effective);
  d.PropertyAddress = t.PostalAddress;
  d.AllTenantNames = t.TenantName;
  return {
      [d](const pdf::LetterOptions& o) { return pdf::buildFixedTermNoticePDF(d, o); },
      "End of Fixed-Term Notice - " + t.Address,
      fmt::format("Dear {},\n\nPlease find attached an End of Fixed-Term Notice for your tenancy at {}.\n\nYour fixed "
                  "term ends on {}. Please review the options provided{}.",
                  t.TenantName, t.Address, d.EndDateFormatted,
                  d.ResponseByFormatted.empty() ? "" : " and respond by " + d.ResponseByFormatted),
      "Fixed-Term Notice - " + t.Address + ".pdf",
      "End of Fixed-Term Notice",
      ""};
}

// The sentence a notice of intention to apply states in its page, PDF and mail: the Tribunal
// decides, and by when the landlord must apply.
std::string tribunalSentence(const pdf::TerminationNoticeData& d) {
  return i18n::Tf("en", "ll.termin.tribunal_decides", d.TribunalName, d.GroundLegRef, std::to_string(d.ApplicationDays),
                  pdf::longDate(d.ThirdNoticeDate), pdf::longDate(d.ApplyBy));
}

// The property, every tenant and the landlord's signature block of a served notice.
template <class NoticeData>
void setParties(NoticeData& d, const Facts& t) {
  d.PropertyAddress = t.PostalAddress;
  d.TenantNames = t.AllTenantNames;
  d.LandlordName = t.OwnerName;
  d.LandlordCompany = t.OwnerCompany;
  d.LandlordPhone = t.OwnerPhone;
  d.LandlordEmail = t.OwnerEmail;
}

Built terminationEmail(Handler& h, Posted& f, const Facts& t, const jurisdiction::Config& rules) {
  if (rules.Country != "NZ") return refuse("Termination notices here are for New Zealand tenancies");
  pdf::TerminationNoticeData d;
  const std::string ground = model::TrimSpace(f.text("ground"));
  if (!html::terminationGroundKnown(ground)) return refuse("Choose a ground for termination");
  d.NoticeDays = html::terminationGroundDays(ground);
  d.GroundName = english("ll.termin.ground.", ground);
  d.ExtraDetails = model::TrimSpace(f.text("extra_details"));
  d.PrimaryAct = rules.NoticeTexts().PrimaryAct;
  std::string why;
  const auto mailed = serveNotice(h, f, rules, why);
  if (!mailed) return refuse(why);
  const Mailed& m = *mailed;
  d.Service = m.Text;
  setParties(d, t);
  if (html::terminationGroundByTribunal(ground)) {
    // The landlord's notice of intention to apply: the Tribunal decides, and the letter names no day
    // to leave.
    d.ByTribunal = true;
    d.TribunalName = rules.TribunalName;
    d.GroundLegRef = tribunalGroundLegRef(rules, ground);
    d.ApplicationDays = rules.TribunalApplicationDays;
    d.ThirdNoticeDate = model::TrimSpace(f.text("third_notice_date", 10));
    if (std::string refusal = tribunalWindow(f.req.ctx, rules, d.ThirdNoticeDate, m.Served, d.ApplyBy);
        !refusal.empty())
      return refuse(refusal);
    d.TribunalSentence = tribunalSentence(d);
    return {[d](const pdf::LetterOptions& o) { return pdf::buildTerminationNoticePDF(d, o); },
            "Notice of Intention to Apply to the Tribunal - " + t.Address,
            fmt::format("Dear {},\n\nPlease find attached a notice of my intention to apply to the {} to end your "
                        "tenancy at {} on the ground of {}.\n\nThis notice is served {} on {} and deemed received on "
                        "{}.\n\n{}",
                        t.TenantName, d.TribunalName, t.Address, d.GroundName, m.Text.Method,
                        pdf::longDate(m.Text.ServiceDate), pdf::longDate(m.Text.ReceivedDate), d.TribunalSentence),
            "Notice of Intention to Apply - " + t.Address + ".pdf",
            "Notice of Intention to Apply to the Tribunal",
            ""};
  }
  // The notice period runs from this mail's receipt. The letter keeps the date its page showed
  // while this mail still gives that much notice; a page served otherwise (in person, or by e-mail
  // before 5 pm) may show an earlier date than the mail can, and the mail is refused with the reason.
  why = endingDay(f, "vacate_date", "vacate date", m, d.NoticeDays, d.VacateDate);
  if (!why.empty()) return refuse(why);
  return {
      [d](const pdf::LetterOptions& o) { return pdf::buildTerminationNoticePDF(d, o); },
      "Notice to Terminate Tenancy - " + t.Address,
      fmt::format("Dear {},\n\nPlease find attached a notice to terminate your tenancy at {} on the ground of {}.\n\n"
                  "This notice is served {} on {} and deemed received on {}. You must vacate by {}.",
                  t.TenantName, t.Address, d.GroundName, m.Text.Method, pdf::longDate(m.Text.ServiceDate),
                  pdf::longDate(m.Text.ReceivedDate), pdf::longDate(d.VacateDate)),
      "Termination Notice - " + t.Address + ".pdf",
      "Notice to Terminate Tenancy",
      ""};
}

Built entryEmail(Handler& h, Posted& f, const Facts& t, const jurisdiction::Config& rules) {
  pdf::EntryNoticeData d;
  const std::string reason = model::TrimSpace(f.text("entry_reason"));
  d.EntryDate = model::TrimSpace(f.text("entry_date"));
  const std::string from = model::TrimSpace(f.text("entry_from", 5)), to = model::TrimSpace(f.text("entry_to", 5));
  d.ExtraNotes = model::TrimSpace(f.text("extra_notes"));
  if (reason.empty() || from.empty() || to.empty()) return refuse("Reason and time of entry are required");
  auto entry = jurisdiction::parseDate(d.EntryDate);
  if (!entry) return refuse("The date of entry must be a date (YYYY-MM-DD).");
  std::string why;
  const auto mailed = serveNotice(h, f, rules, why);
  if (!mailed) return refuse(why);
  const Mailed& m = *mailed;
  // Served by this mail: the window is checked again against the notice it now gives.
  const auto purpose = jurisdiction::entryPurposeOf(reason);
  const int hours = jurisdiction::entryNoticeHours(rules, purpose);
  const bool asks = jurisdiction::entryNeedsConsent(rules, purpose);
  const auto earliest = jurisdiction::earliestEntry(rules, m.Service, m.Received, asks ? 0 : hours);
  if (std::string why = entryWindowRefusal(f.req.ctx, rules, earliest, *entry, from, to); !why.empty())
    return refuse(why);
  if (std::string why = entryDayRefusal(f.req.ctx, rules, *entry, f.text("tenant_agreed") == "1"); !why.empty())
    return refuse(why);
  d.EntryWindow = entryWindowText(from, to);
  // The letter's own words, as its page states them: a notice, or a request for consent.
  const auto words =
      html::entryLetterWords("en", asks, rules.NoticeTexts().PrimaryAct, jurisdiction::noticeHoursText(hours));
  d.Title = words.Title;
  d.Opening = words.Opening;
  d.ReasonName = english("ll.entry.reason.", reason);
  d.Service = m.Text;
  setParties(d, t);
  return {[d](const pdf::LetterOptions& o) { return pdf::buildEntryNoticePDF(d, o); },
          words.Title + " - " + t.Address,
          fmt::format("Dear {},\n\nPlease find attached {} to {} on {} ({}) for: {}.\n\n{}\n\nThis {} is served {} "
                      "on {} and deemed received on {}.",
                      t.TenantName, asks ? "a request for your consent to entry" : "a notice of entry", t.Address,
                      pdf::longDate(d.EntryDate), d.EntryWindow, d.ReasonName, words.Opening,
                      asks ? "request" : "notice", m.Text.Method, pdf::longDate(m.Text.ServiceDate),
                      pdf::longDate(m.Text.ReceivedDate)),
          (asks ? "Entry Consent Request - " : "Entry Notice - ") + t.Address + ".pdf",
          words.Title,
          ""};
}

Built commTemplateEmail(Posted& f, const Facts& t) {
  pdf::CommTemplateFillData d;
  d.LandlordName = f.text("landlord_name");
  d.FilledSubject = f.text("filled_subject");
  d.FilledBody = f.text("filled_body", 50'000);
  if (d.FilledBody.empty()) return refuse("Letter body is required");
  d.PropertyAddress = t.PostalAddress;
  d.TenantName = t.TenantName;
  return {[d](const pdf::LetterOptions& o) { return pdf::buildCommTemplatePDF(d, o); },
          d.FilledSubject.empty() ? "Correspondence - " + t.Address : d.FilledSubject,
          d.FilledBody,
          "Correspondence - " + t.Address + ".pdf",
          "Correspondence",
          ""};
}

std::string plusBlanks(std::string s) {
  for (char& c : s)
    if (c == ' ') c = '+';
  return s;
}

}  // namespace

std::optional<std::int64_t> postedWhole(std::string_view s, std::int64_t max) {
  if (s.empty()) return 0;
  if (s.size() > 19) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > max) return std::nullopt;
  }
  return v;
}

namespace {

// One letter of the tenancy built from the post: the tenancy's facts, its rules and how to draw
// it. Both the mail and the download draw it this way; the mail serves a notice by e-mail now, the
// download as the letter's page says (its method, service date and deemed receipt).
struct PostedLetter {
  Facts t;
  const jurisdiction::Config* rules = nullptr;
  Built b;
};

// Reads the facts and builds the letter of the post; false when the answer has been given (404, or
// back to the tenancy page with the reason).
bool buildPostedLetter(Handler& h, http::Request& req, http::Response& res, const std::string& id, const char* feature,
                       bool download, PostedLetter& out) {
  const std::string& owner = req.ctx.ownerID;
  const std::string back = "/app/tenancies/" + id + "?flash=";
  const std::string type = req.FormValue("letter_type");
  Facts& t = out.t;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT COALESCE(tn.email, ''), tn.full_name, p.address_line1 || ', ' || COALESCE(p.city, ''), "
           "p.id::text, COALESCE(o.email, ''), COALESCE(o.full_name, ''), COALESCE(p.country, 'NZ'), "
           "COALESCE(p.state, ''), COALESCE((SELECT string_agg(n.full_name, ', ' ORDER BY CASE WHEN n.id = "
           "t.tenant_id THEN 0 ELSE 1 END, n.full_name, n.id) FROM tenancy_tenants tt JOIN tenants n ON n.id = "
           "tt.tenant_id AND n.owner_id = tt.owner_id WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id), ''), "
           "COALESCE(o.company_name, ''), COALESCE(o.phone, ''), COALESCE(t.end_date::text, ''), "
           "COALESCE((SELECT MAX(rs.effective_date)::text FROM rent_schedule rs WHERE rs.property_id = p.id AND "
           "rs.owner_id = t.owner_id), ''), " +
               model::PostalAddressSQL("p") +
               " FROM tenancies t "
               "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
               "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
               "JOIN owners o ON o.id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
           {id, q.OwnerID()})
          .Scan(t.TenantEmail, t.TenantName, t.Address, t.PropertyID, t.OwnerEmail, t.OwnerName, t.Country, t.State,
                t.AllTenantNames, t.OwnerCompany, t.OwnerPhone, t.EndDate, t.LastRentChange, t.PostalAddress);
    });
  } catch (const store::NotFound&) {
    res.Error("404 page not found", 404);  // not the owner's tenancy
    return false;
  } catch (const std::exception& e) {
    logging::Error(std::string(feature) + ": load tenancy data", {{"err", e.what()}});
    uiRedirect(res, req, back + "ERR:flash.could_not_load_tenancy");
    return false;
  }

  // The statutory texts are the property's, as on the letter pages.
  const jurisdiction::Config& rules = jurisdiction::ForProperty(t.Country, t.State);
  out.rules = &rules;
  Posted f{req};
  f.download = download;
  Built& b = out.b;
  if (type == "breach_notice") b = breachEmail(h, f, t, rules);
  else if (type == "welcome_letter") b = welcomeEmail(f, t);
  else if (type == "rent_increase") b = rentIncreaseEmail(h, f, t, rules);
  else if (type == "overdue_notice") b = overdueEmail(f, t, rules);
  else if (type == "fixed_term_notice") b = fixedTermEmail(h, f, t, rules);
  else if (type == "comm_template") b = commTemplateEmail(f, t);
  else if (type == "termination_notice") b = terminationEmail(h, f, t, rules);
  else if (type == "entry_notice") b = entryEmail(h, f, t, rules);
  else {
    uiRedirect(res, req, back + "ERR:flash.unknown_letter_type");
    return false;
  }
  if (f.bad) {
    uiRedirect(res, req, back + "ERR:flash.invalid_form");
    return false;
  }
  if (f.check.refusal()) {
    uiRedirect(res, req, back + http::QueryEscape("ERR:" + f.check.refusal()->message));
    return false;
  }
  if (!b.Refusal.empty()) {
    uiRedirect(res, req, back + "ERR:" + plusBlanks(b.Refusal));
    return false;
  }
  return true;
}

}  // namespace

void EmailLetter(Handler& h, http::Request& req, http::Response& res) {
  const std::string rawID = req.Param("id");
  if (!runtime::Valid(rawID)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(rawID);
  const std::string& owner = req.ctx.ownerID;
  const std::string back = "/app/tenancies/" + id + "?flash=";
  const std::string type = req.FormValue("letter_type");
  PostedLetter built;
  if (!buildPostedLetter(h, req, res, id, "EmailLetter", false, built)) return;
  const Facts& t = built.t;
  const jurisdiction::Config& rules = *built.rules;
  const Built& b = built.b;
  if (t.TenantEmail.empty()) return uiRedirect(res, req, back + "ERR:flash.no_email_on_file");

  LetterToFile l;
  l.OwnerID = owner;
  l.PropertyID = t.PropertyID;
  l.TenancyID = id;
  l.Filename = letterFileName(b.Filename);
  l.Description = b.Desc;
  l.SharedWithTenant = true;  // the mail tells the tenant it is in their documents
  l.Today = rules.Now(h.clock()).DateText();
  l.SignerName = t.OwnerName;
  l.SignerEmail = t.OwnerEmail;
  l.SignerIP = req.remoteAddr.empty() ? req.ctx.clientIP : req.remoteAddr;
  l.Metadata = {{"context", "letter_email"}, {"letter_type", type}, {"tenancy_id", id}};
  l.Feature = "EmailLetter";
  l.Draw = b.Draw;
  FiledLetter filed;
  try {
    filed = fileAndNotariseLetter(h, l);
  } catch (const std::exception& e) {
    logging::Error("EmailLetter: pdf", {{"err", e.what()}});
    return uiRedirect(res, req, back + "ERR:flash.pdf_gen_failed");
  }

  std::string body = b.Body;
  if (filed.Filed) body += "\n\nThis letter is also available in your tenancy documents.";
  body += fmt::format("\n\n - {}\nvia TallowBrook", t.OwnerName);
  LetterEmail m{owner,         fmt::format("letter:{}:{}:{}", type, id, filed.DocumentID),
                t.TenantEmail, t.OwnerEmail,
                t.OwnerName,   t.TenantName,
                t.Address,     b.Subject,
                body,          b.Desc,
                l.Filename,    filed.Bytes,
                filed.Filed};
  std::string failure;
  if (!sendLetterEmail(h, req.ctx, m, &failure))
    return uiRedirect(res, req, back + http::QueryEscape(letterNotEmailedFlash(h, t.TenantName, failure)));
  logActivity(h, &req.ctx, owner, id, "", "letter.email",
              fmt::format("Emailed {} to {} ({})", b.Desc, t.TenantName, t.TenantEmail));
  const bool unsignedAfterTrying = filed.Filed && !filed.Signed && filed.NotaryFailed;
  const std::string flash =
      html::Tf(req.ctx, unsignedAfterTrying ? "flash.letter_emailed_unsigned" : "flash.letter_emailed", t.TenantName);
  res.Redirect("/app/tenancies/" + id + "?flash=" + http::QueryEscape(flash), 303);
}

void DownloadLetterPDF(Handler& h, http::Request& req, http::Response& res) {
  const std::string rawID = req.Param("id");
  if (!runtime::Valid(rawID)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(rawID);
  PostedLetter built;
  if (!buildPostedLetter(h, req, res, id, "DownloadLetterPDF", true, built)) return;
  std::string bytes;
  try {
    // Drawn as the mail draws it, served as its page says; not filed, so not signed.
    bytes = built.b.Draw(unfiledLetterOptions(h, built.rules->Now(h.clock()).DateText()));
    if (bytes.empty()) throw std::runtime_error("letter: draw failed");
  } catch (const std::exception& e) {
    logging::Error("DownloadLetterPDF: pdf", {{"err", e.what()}});
    return uiRedirect(res, req, "/app/tenancies/" + id + "?flash=ERR:flash.pdf_gen_failed");
  }
  answerPDFDownload(res, letterFileName(built.b.Filename), std::move(bytes));
}

}  // namespace handler
