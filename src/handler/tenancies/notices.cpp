// The statutory notice pages of a tenancy: the shared read of its facts, the service fields, and
// the termination notice and the notice of entry.
#include "handler/tenancies/notices.h"

#include <algorithm>
#include <stdexcept>

#include "handler/documents/letters.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "jurisdiction/config.h"
#include "jurisdiction/service.h"
#include "model/money.h"
#include "model/property.h"
#include "model/text.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "tenancy/rent_increase.h"

namespace handler {
namespace {

// Stands in for the tenants' names in loadNoticeFacts, so pages and letters have a text to show
// where a tenancy has no tenants listed.
constexpr std::string_view kNoTenants = "(no tenants on record)";

// The notices' own texts as the forms post them (an unknown breach type or reason for entry is a
// text of the landlord's, shown as typed).
constexpr input::Field kExtraDetails{"extra_details", "Additional details", input::kNotesChars},
    kEntryReason{"entry_reason", "Reason for entry", 200},
    kExtraNotes{"extra_notes", "Additional notes", input::kNotesChars}, kResponseBy{"response_by", "Respond by", 20},
    kBreachType{"breach_type", "Type of breach", 100},
    kBreachDetails{"breach_details", "Details of the breach", input::kNotesChars},
    kRemedyAction{"remedy_action", "Action required", input::kNotesChars};

// The first refusal's message, or "".
std::string refusalText(const input::Check& c) { return c.refusal() ? c.refusal()->message : std::string(); }

// The form's method values: the service methods, with e-mail split at 17:00 local time.
std::vector<std::string> methodValues(const jurisdiction::Config& rules) {
  // The order of the service methods is kept, since serviceDefaults takes the first as the form's
  // preset.
  std::vector<std::string> out;
  for (auto m : jurisdiction::serviceMethods(rules)) {
    out.emplace_back(jurisdiction::serviceMethodValue(m));
    // The extra value goes directly after the e-mail entry. It exists in the form only: it isn't a
    // service method, so readService has to handle it before parsing the method. Other countries
    // get a single e-mail entry.
    if (m == jurisdiction::ServiceMethod::Email && rules.Country == "NZ") out.emplace_back("email_late");
  }
  return out;
}

// Fills the state readService depends on: Today as the lower limit of the service date and Methods
// as the accepted values. It must therefore run before a post is read.
html::NoticeService serviceDefaults(const NoticeFacts& f) {
  html::NoticeService s;
  s.Today = f.Today;
  s.Date = f.Today;
  s.Methods = methodValues(*f.Rules);
  // Needs at least one method in the jurisdiction's list, as front() of an empty vector is
  // undefined.
  s.Method = s.Methods.front();
  s.PostNotOffered = !jurisdiction::offersService(*f.Rules, jurisdiction::ServiceMethod::Post);
  // Tells the page that e-mail is split into two choices, derived from the list itself so that the
  // two can't disagree.
  s.EmailCutOff = std::find(s.Methods.begin(), s.Methods.end(), "email_late") != s.Methods.end();
  return s;
}

// Reads service_date and service_method (and service_time where the form asks for it) into s and
// sets s.Received; the refusal text otherwise.
std::string readService(const http::Request& req, const NoticeFacts& f, html::NoticeService& s) {
  // The entries go into s before any test, so a refused form is drawn again with what was typed.
  s.Date = model::TrimSpace(req.FormValue("service_date"));
  s.Method = model::TrimSpace(req.FormValue("service_method"));
  auto date = jurisdiction::parseDate(s.Date);
  if (!date) return html::T(req.ctx, "ll.notice.service_date_invalid");
  // This compares texts, which follows the calendar for year-first dates. Service today is
  // accepted, and so is a later day.
  if (s.Date < s.Today) return html::Tf(req.ctx, "ll.notice.service_before_today", html::fmtDate(s.Today));
  if (std::find(s.Methods.begin(), s.Methods.end(), s.Method) == s.Methods.end())
    return html::T(req.ctx, "ll.notice.service_method_invalid");
  // The time of service, where the form asks for it; none given counts from the end of the day.
  std::optional<std::chrono::minutes> at;
  if (s.AskTime) {
    s.Time = model::TrimSpace(req.FormValue("service_time"));
    // The assignment inside the condition is intended: at gets the parsed time, and the refusal
    // follows only if a time was typed and didn't parse. A blank time leaves at empty.
    if (!s.Time.empty() && !(at = jurisdiction::parseTimeOfDay(s.Time)))
      return html::T(req.ctx, "ll.notice.service_time_invalid");
  }
  // An e-mail's time decides its receipt: the method's "before 5 pm" or "at or after 5 pm" must
  // agree with it.
  constexpr std::chrono::minutes kFivePM{17 * 60};
  const bool email = s.Method == "email" || s.Method == "email_late";
  // Only applies where the form offers both e-mail choices and a time was given. For example,
  // 16:30 with "email_late" is refused as too early, and 17:00 with "email" as too late, because
  // 17:00 itself belongs to the later choice.
  if (email && at && std::find(s.Methods.begin(), s.Methods.end(), "email_late") != s.Methods.end() &&
      (*at >= kFivePM) != (s.Method == "email_late"))
    return html::T(req.ctx, *at >= kFivePM ? "ll.notice.service_email_late" : "ll.notice.service_email_early");
  // Begins as an e-mail at 09:00, a time before the cut-off, so plain "email" without a typed time
  // counts as sent before 17:00. The lines below change the time for "email_late" or replace the
  // method.
  jurisdiction::Service svc{*date, jurisdiction::ServiceMethod::Email, std::chrono::hours{9}};
  if (s.Method == "email_late") svc.TimeOfDay = kFivePM;
  else svc.Method = *jurisdiction::parseServiceMethod(s.Method);
  // A typed time takes the place of the assumed 09:00 or 17:00. For the other methods the time
  // isn't used in working out the receipt.
  if (email && at) svc.TimeOfDay = *at;
  std::optional<jurisdiction::Date> received;
  try {
    // Working out the receipt can run past the end of the known calendar, which is thrown as
    // out_of_range. It is turned into a message naming the calendar's last day, so the page
    // doesn't end in a server error.
    received = jurisdiction::deemedReceipt(*f.Rules, svc);
  } catch (const std::out_of_range&) {
    return html::Tf(req.ctx, "ll.notice.service_beyond_calendar",
                    html::fmtDate(jurisdiction::dateText(jurisdiction::nzCalendarEnd())));
  }
  if (!received) return html::T(req.ctx, "ll.notice.service_method_invalid");
  s.Received = jurisdiction::dateText(*received);
  if (s.AskTime) {
    // Set after the receipt has been worked out, because the hours of notice are counted
    // differently: with no time typed they run from 24:00 on the service day, not from the assumed
    // 09:00. Served is filled only where AskTime is set.
    svc.TimeOfDay = at.value_or(std::chrono::hours{24});
    s.Served = svc;
  }
  // An empty text means accepted, and then s.Date and s.Received both hold dates that parse. The
  // callers dereference their parsed values on the strength of this.
  return {};
}

// A notice page: the tenancy's data read for the owner (404 for none of theirs), then drawn.
template <class Data>
void servePage(Handler& h, http::Request& req, http::Response& res, const char* name,
               Data (*load)(Handler&, const http::Request&, std::string_view),
               void (*page)(html::Html&, const http::RequestContext&, const Data&)) {
  // The loader and the page are passed as functions sharing one Data type, which must be
  // default-constructible. The id is tested before any read, and a malformed one gets the same 404
  // as a tenancy that isn't the owner's.
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  Data d;
  try {
    // The normalised id is a temporary that lives only for this call, so a loader must copy it if
    // its result keeps it, as loadNoticeFacts does.
    d = load(h, req, store::NormalizeID(raw));
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    // The name serves only to identify the handler in the log; the browser gets a general message.
    logging::Error(name, {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { page(b, req.ctx, d); });
}

}  // namespace

// Joins the two times as typed, for example "10:00 to 12:00".
std::string entryWindowText(std::string_view from, std::string_view to) {
  return std::string(from) + " to " + std::string(to);
}

// Returns an empty text for an acceptable window. Times that don't parse are refused first, as the
// check itself works on parsed values; after that each fault gets its own message with the limit
// that was missed.
std::string entryWindowRefusal(const http::RequestContext& ctx, const jurisdiction::Config& rules,
                               const jurisdiction::LocalMoment& earliest, jurisdiction::Date day, std::string_view from,
                               std::string_view to) {
  const auto a = jurisdiction::parseTimeOfDay(from), b = jurisdiction::parseTimeOfDay(to);
  if (!a || !b) return html::T(ctx, "ll.entry.window_invalid");
  using Fault = jurisdiction::EntryWindowFault;
  switch (jurisdiction::checkEntryWindow(rules, earliest, day, *a, *b)) {
    case Fault::None: return {};
    case Fault::Order: return html::T(ctx, "ll.entry.window_order");
    case Fault::OutsideHours:
      return html::Tf(ctx, "ll.entry.window_hours", jurisdiction::timeText(std::chrono::hours{rules.EntryHoursStart}),
                      jurisdiction::timeText(std::chrono::hours{rules.EntryHoursEnd}));
    case Fault::BeforeEarliest:
      return html::Tf(ctx, "ll.entry.window_too_early", html::fmtDate(jurisdiction::dateText(earliest.Day)),
                      jurisdiction::timeText(earliest.Time));
  }
  return {};
}

// An agreed day passes whatever the bar is, so the tenant's agreement lifts both the Sunday and
// the holiday rule. It has no effect on the hours, which entryWindowRefusal tests separately.
std::string entryDayRefusal(const http::RequestContext& ctx, const jurisdiction::Config& rules, jurisdiction::Date day,
                            bool tenantAgreed) {
  using Bar = jurisdiction::EntryDayBar;
  const Bar bar = jurisdiction::entryDayBar(rules, day);
  if (bar == Bar::None || tenantAgreed) return {};
  return html::Tf(ctx, bar == Bar::Sunday ? "ll.entry.day_sunday" : "ll.entry.day_holiday",
                  html::fmtDate(jurisdiction::dateText(day)), rules.EntryDaysLegRef);
}

// Gives code outside this file the same defaults as the notices here, as serviceDefaults is local
// to the file.
html::NoticeService noticeServiceDefaults(const NoticeFacts& f) { return serviceDefaults(f); }

// Any ground other than "antisocial" gets the overdue reference, so a caller must first make sure
// that the ground is one decided by the Tribunal.
std::string tribunalGroundLegRef(const jurisdiction::Config& rules, std::string_view ground) {
  return ground == "antisocial" ? rules.AntiSocialLegRef : rules.OverdueLegRef;
}

// Returns an empty text when the application can still be made, and hands the last day back
// through applyBy. A third notice dated after the service day is refused; one dated the same day
// is accepted.
std::string tribunalWindow(const http::RequestContext& ctx, const jurisdiction::Config& rules,
                           std::string_view thirdNotice, jurisdiction::Date served, std::string& applyBy) {
  const auto third = jurisdiction::parseDate(thirdNotice);
  if (!third) return html::T(ctx, "ll.termin.third_notice_invalid");
  if (jurisdiction::daysBetween(served, *third) > 0)
    return html::Tf(ctx, "ll.termin.third_notice_after_service", html::fmtDate(jurisdiction::dateText(served)));
  const jurisdiction::Date by = jurisdiction::tribunalApplicationBy(rules, *third);
  // Set before the test below, because the refusal names this date too. The caller therefore finds
  // applyBy filled even when the window has closed.
  applyBy = jurisdiction::dateText(by);
  // Service on the last day itself still passes: with 10 June as the last day, service on 10 June
  // gives 0, and on 11 June gives -1 and is refused.
  if (jurisdiction::daysBetween(served, by) < 0)
    return html::Tf(ctx, "ll.termin.window_closed", std::to_string(rules.TribunalApplicationDays),
                    html::fmtDate(applyBy));
  return {};
}

std::string readNoticeService(const http::Request& req, const NoticeFacts& f, html::NoticeService& s) {
  return readService(req, f, s);
}

// The common read behind the notice pages, done in one owner-scoped read so that the facts fit
// together. A tenancy that isn't the owner's surfaces as store::NotFound, which the page handlers
// turn into a 404. The rent part is skipped unless asked for.
NoticeFacts loadNoticeFacts(Handler& h, std::string_view ownerID, std::string_view tenancyID, WithRent rent) {
  NoticeFacts f;
  f.TenancyID = std::string(tenancyID);
  // Not part of the result; it is needed for the rent queries, since the schedule is looked up by
  // property and not by tenancy.
  std::string propertyID;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    // The tenancy's own tenant_id comes first among the names and the rest follow by name, then
    // id. Missing texts are read as empty strings, a missing country as NZ, so the string fields
    // can be scanned directly. An empty end date marks a tenancy without a fixed end.
    q.QueryRow(
         "SELECT " + model::PostalAddressSQL("p") +
             ", "
             "COALESCE((SELECT string_agg(n.full_name, ', ' ORDER BY CASE WHEN n.id = t.tenant_id THEN 0 ELSE 1 END, "
             "n.full_name, n.id) FROM tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
             "WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id), ''), COALESCE(o.full_name, ''), "
             "COALESCE(o.email, ''), COALESCE(o.phone, ''), COALESCE(o.company_name, ''), COALESCE(p.country, 'NZ'), "
             "COALESCE(p.state, ''), t.start_date::text, COALESCE(t.end_date::text, ''), p.id::text "
             "FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
             "JOIN owners o ON o.id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
         {tenancyID, q.OwnerID()})
        .Scan(f.PropertyAddress, f.TenantNames, f.LandlordName, f.LandlordEmail, f.LandlordPhone, f.LandlordCompany,
              f.Country, f.State, f.StartDate, f.EndDate, propertyID);
    // A pointer into the jurisdiction's configuration is kept, not a copy. Today and the time
    // below are those of the property's place, which may differ from the server's date.
    f.Rules = &jurisdiction::ForProperty(f.Country, f.State);
    const auto now = f.Rules->Now(h.clock());
    f.Today = now.DateText();
    const auto local = now.Local();
    // Subtracting the day's midnight leaves the time of day, and the cast drops the seconds:
    // 14:05:30 becomes 845 minutes, shown as 14:05.
    f.NowTime = jurisdiction::timeText(
        std::chrono::duration_cast<std::chrono::minutes>(local - std::chrono::floor<std::chrono::days>(local)));
    if (rent == WithRent::No) return;
    rent::RentChange inForce;
    // The rent in force is the latest row dated today or earlier. TryScan allows for a property
    // with no such row yet, for example when its first rent starts in the future.
    q.QueryRow("SELECT " + std::string(rent::kScheduleRentColumns) +
                   " FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid AND "
                   "effective_date <= $3::date ORDER BY effective_date DESC LIMIT 1",
               {propertyID, q.OwnerID(), f.Today})
        .TryScan(inForce.weeklyCents, inForce.periodCents, inForce.frequency);
    std::optional<std::string> last;
    // Unlike the query above this includes future rows, as an increase already scheduled counts
    // towards the interval between increases. MAX gives one row even for an empty schedule,
    // holding NULL, hence the plain Scan into an optional.
    q.QueryRow(
         "SELECT MAX(effective_date)::text FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid",
         {propertyID, q.OwnerID()})
        .Scan(last);
    f.CurrentRentCents = inForce.weeklyCents;
    f.PaymentFrequency = inForce.frequency.empty() ? "weekly" : inForce.frequency;
    // The frequency has to be settled first, as the amount per period is worked out for it.
    f.RentCentsPerPeriod = rent::rentPerPeriod(inForce, f.PaymentFrequency);
    f.LastRentChangeDate = last.value_or("");
  });
  // The name list is empty when the tenancy has no linked tenants, since the query replaces NULL
  // with an empty string.
  if (f.TenantNames.empty()) f.TenantNames = kNoTenants;
  return f;
}

// Builds the page in stages and returns early at the first thing that stops a letter, so
// ShowLetter stays unset and the form is drawn with the entries read so far. ErrMsg is filled only
// when there is something to tell the landlord.
html::TerminationNoticeData loadTerminationNotice(Handler& h, const http::Request& req, std::string_view tenancyID) {
  const NoticeFacts f = loadNoticeFacts(h, req.ctx.ownerID, tenancyID);
  html::TerminationNoticeData d;
  d.TenancyID = f.TenancyID;
  d.Zone = f.Rules->Timezone;
  d.PropertyAddress = f.PropertyAddress;
  d.TenantNames = f.TenantNames;
  d.LandlordName = f.LandlordName;
  d.LandlordEmail = f.LandlordEmail;
  d.LandlordPhone = f.LandlordPhone;
  d.LandlordCompany = f.LandlordCompany;
  d.IsNZ = f.Rules->Country == "NZ";
  d.PrimaryAct = f.Rules->NoticeTexts().PrimaryAct;
  d.Service = serviceDefaults(f);
  d.TribunalName = f.Rules->TribunalName;
  d.ApplicationDays = f.Rules->TribunalApplicationDays;
  // The letter is made for New Zealand properties only; a post for any other is answered with the
  // same data as a plain visit.
  if (req.method != "POST" || !d.IsNZ) return d;

  d.Ground = model::TrimSpace(req.FormValue("ground"));
  d.ExtraDetails = model::TrimSpace(req.FormValue("extra_details"));
  d.ThirdNoticeDate = model::TrimSpace(req.FormValue("third_notice_date"));
  // Must precede the lookups below, which are asked only about known grounds. An unknown ground
  // brings the form back without a message.
  if (!html::terminationGroundKnown(d.Ground)) return d;
  d.NoticeDays = html::terminationGroundDays(d.Ground);
  d.RequiresTribunal = html::terminationGroundByTribunal(d.Ground);
  if (d.ErrMsg = refusalText(input::Check{}.Text(kExtraDetails, d.ExtraDetails)); !d.ErrMsg.empty()) return d;
  d.ErrMsg = readService(req, f, d.Service);
  if (!d.ErrMsg.empty()) return d;
  if (d.RequiresTribunal) {
    // Only the Tribunal ends the tenancy on these grounds: the letter says the landlord will apply,
    // and by when, and names no day to leave.
    d.GroundLegRef = tribunalGroundLegRef(*f.Rules, d.Ground);
    // The service date can be dereferenced because readService has just accepted it. ApplyBy is
    // filled by the call.
    d.ErrMsg =
        tribunalWindow(req.ctx, *f.Rules, d.ThirdNoticeDate, *jurisdiction::parseDate(d.Service.Date), d.ApplyBy);
    if (!d.ErrMsg.empty()) return d;
  } else {
    // The days run from the deemed receipt and not from the day of service, so a slower method
    // moves the end of the tenancy back by the same delay.
    d.TerminationDate = jurisdiction::dateText(
        jurisdiction::noticePeriodEnd(*jurisdiction::parseDate(d.Service.Received), d.NoticeDays));
  }
  d.ShowLetter = true;
  return d;
}

// Works in the same stages as the termination notice, but counts in hours: the time of service
// matters, and the earliest moment of entry is worked out from it before the wanted day and window
// are tested.
html::EntryNoticeData loadEntryNotice(Handler& h, const http::Request& req, std::string_view tenancyID) {
  const NoticeFacts f = loadNoticeFacts(h, req.ctx.ownerID, tenancyID);
  html::EntryNoticeData d;
  d.TenancyID = f.TenancyID;
  d.Zone = f.Rules->Timezone;
  d.PropertyAddress = f.PropertyAddress;
  d.TenantNames = f.TenantNames;
  d.LandlordName = f.LandlordName;
  d.LandlordEmail = f.LandlordEmail;
  d.LandlordPhone = f.LandlordPhone;
  d.LandlordCompany = f.LandlordCompany;
  const auto texts = f.Rules->NoticeTexts();
  d.PrimaryAct = texts.PrimaryAct;
  // Both start as the general period for the empty form. NoticePeriod is replaced once a posted
  // reason is known, while GeneralNoticePeriod keeps this value.
  d.NoticePeriod = d.GeneralNoticePeriod = texts.InspectionNoticePeriod;
  d.RepairsNoticePeriod =
      jurisdiction::noticeHoursText(jurisdiction::entryNoticeHours(*f.Rules, jurisdiction::EntryPurpose::Repairs));
  d.Service = serviceDefaults(f);
  // Must be set before readService runs, because only then does it fill Service.Served, which the
  // count of hours below dereferences.
  d.Service.AskTime = true;
  d.Service.Time = f.NowTime;
  d.EntryHoursText =
      html::Tf(req.ctx, "ll.entry.hours_hint", jurisdiction::timeText(std::chrono::hours{f.Rules->EntryHoursStart}),
               jurisdiction::timeText(std::chrono::hours{f.Rules->EntryHoursEnd}));
  if (req.method != "POST") return d;

  d.EntryReason = model::TrimSpace(req.FormValue("entry_reason"));
  d.EntryDate = model::TrimSpace(req.FormValue("entry_date"));
  d.EntryFrom = model::TrimSpace(req.FormValue("entry_from"));
  d.EntryTo = model::TrimSpace(req.FormValue("entry_to"));
  d.ExtraNotes = model::TrimSpace(req.FormValue("extra_notes"));
  d.TenantAgreed = req.FormValue("tenant_agreed") == "1";
  // The notice the reason needs (repairs their own period) and whether the letter asks consent.
  const auto purpose = jurisdiction::entryPurposeOf(d.EntryReason);
  const int noticeHours = jurisdiction::entryNoticeHours(*f.Rules, purpose);
  d.NoticePeriod = jurisdiction::noticeHoursText(noticeHours);
  d.AsksConsent = jurisdiction::entryNeedsConsent(*f.Rules, purpose);
  input::Check c;
  c.Text(kEntryReason, d.EntryReason).Text(kExtraNotes, d.ExtraNotes);
  if (d.ErrMsg = refusalText(c); !d.ErrMsg.empty()) return d;
  // An incomplete form is returned without a message, and without judging the service fields yet.
  if (d.EntryReason.empty() || d.EntryDate.empty() || d.EntryFrom.empty() || d.EntryTo.empty()) return d;
  d.ErrMsg = readService(req, f, d.Service);
  if (!d.ErrMsg.empty()) return d;
  // The notice's hours counted from the time of service, within the allowed hours of entry.
  const auto earliest =
      jurisdiction::earliestEntry(*f.Rules, *d.Service.Served, *jurisdiction::parseDate(d.Service.Received),
                                  d.AsksConsent ? 0 : noticeHours);
  // Stored before the entry date is tested, so the page can show the earliest moment even when the
  // wanted day or window is refused.
  d.EarliestEntry = jurisdiction::dateText(earliest.Day);
  d.EarliestEntryTime = jurisdiction::timeText(earliest.Time);
  const auto day = jurisdiction::parseDate(d.EntryDate);
  if (!day) {
    d.ErrMsg = html::T(req.ctx, "ll.entry.date_invalid");
    return d;
  }
  d.ErrMsg = entryWindowRefusal(req.ctx, *f.Rules, earliest, *day, d.EntryFrom, d.EntryTo);
  if (!d.ErrMsg.empty()) return d;
  // The day is tested after the window, so when both are at fault the message is about the window.
  d.ErrMsg = entryDayRefusal(req.ctx, *f.Rules, *day, d.TenantAgreed);
  if (!d.ErrMsg.empty()) return d;
  // At this point a barred day can only be one the tenant agreed to, as the test above has refused
  // the others. The flag lets the letter mention that agreement.
  d.DayNeedsAgreement = jurisdiction::entryDayBar(*f.Rules, *day) != jurisdiction::EntryDayBar::None;
  d.EntryWindow = entryWindowText(d.EntryFrom, d.EntryTo);
  d.ShowLetter = true;
  return d;
}

namespace {

// "1 April 2025".
std::string longDate(jurisdiction::Date d) {
  // The calendar types convert to numbers only by explicit cast. The day has no leading zero.
  return std::to_string(static_cast<unsigned>(d.day())) + " " +
         std::string(html::monthName(static_cast<unsigned>(d.month()))) + " " +
         std::to_string(static_cast<int>(d.year()));
}

constexpr std::int64_t kMaxWeeklyRentCents = 100'000'000;  // $1,000,000 a week

// A new weekly rent for a change: the house money reader, above 0 and in range.
std::optional<std::int64_t> newRent(const std::string& typed) {
  // Nothing is returned for an unreadable amount, zero, a negative one or one above the limit.
  // Exactly 100,000,000 cents is accepted, 100,000,001 is not.
  auto cents = model::ParseTypedMoneyCents(typed);
  if (!cents || *cents <= 0 || *cents > kMaxWeeklyRentCents) return std::nullopt;
  return cents;
}

}  // namespace

// Gives nothing for a tenancy without an end date, which UIFixedTermNotice answers with a
// redirect. Otherwise it first fills the facts and dates as if served today, then, for a post,
// reads the offers, checks them and works the dates out again from the actual service.
std::optional<html::FixedTermNoticeData> loadFixedTermNotice(Handler& h, const http::Request& req,
                                                             std::string_view tenancyID) {
  const NoticeFacts f = loadNoticeFacts(h, req.ctx.ownerID, tenancyID, WithRent::Yes);
  if (f.EndDate.empty()) return std::nullopt;
  const jurisdiction::Config& rules = *f.Rules;
  html::FixedTermNoticeData d;
  d.TenancyID = f.TenancyID;
  d.Zone = f.Rules->Timezone;
  d.PropertyAddress = f.PropertyAddress;
  d.AllTenantNames = f.TenantNames;
  d.EndDate = f.EndDate;
  d.CurrentRentCents = f.CurrentRentCents;
  d.RentCentsPerPeriod = f.RentCentsPerPeriod;
  d.PaymentFrequency = f.PaymentFrequency;
  d.LastRentChangeDate = f.LastRentChangeDate;
  d.OwnerName = f.LandlordName;
  d.OwnerCompany = f.LandlordCompany;
  d.OwnerEmail = f.LandlordEmail;
  d.Country = rules.Country;
  d.TenantPeriodicNoticeDays = rules.TenantPeriodicNoticeDays;
  d.BondAuthorityName = rules.BondAuthorityName;
  d.RentIncreaseNoticePeriod = tenancy::RentIncreaseNoticeText(rules);
  d.RentIncreaseFreqMonths = rules.RentIncreaseFreqMonths;
  d.LegislationRef = rules.NoticeTexts().PrimaryAct;
  d.Service = serviceDefaults(f);
  // The time of an e-mail decides its receipt, as on the other notice forms.
  d.Service.AskTime = true;
  d.Service.Time = f.NowTime;

  const jurisdiction::Date today = *jurisdiction::parseDate(f.Today);
  d.TodayFormatted = longDate(today);
  // The end date is tested again after parsing, and the dates derived from it stay blank if it
  // can't be read.
  const auto end = jurisdiction::parseDate(f.EndDate);
  if (end) {
    d.EndDateFormatted = longDate(*end);
    d.NextStartFormatted = longDate(jurisdiction::Date{tenancy::DayAfterTermEnd(rent::Date{*end})});
    d.DaysUntilEnd = jurisdiction::daysBetween(today, *end);
  }
  // The jurisdiction's interval between increases (12 months; the Northern Territory 6), from the
  // last change, future rows included. An offer may be served before it has passed: its increase
  // then takes effect once it has (and the notice has run).
  const auto last = jurisdiction::parseDate(f.LastRentChangeDate);
  if (last) {
    const jurisdiction::Date anniversary{tenancy::RentIncreaseAllowedFrom(rules, *last)};
    // Shown only while it lies ahead. If the interval ends on 10 March, a page drawn on 9 March
    // names that date and one drawn on 10 March leaves it blank.
    if (jurisdiction::daysBetween(today, anniversary) > 0) d.EarliestRentIncreaseDate = longDate(anniversary);
  }
  // Returns the long form and also sets the ISO form in d, so the two describe the same day. It
  // reads end and last from above: with an end date the increase is placed relative to the term's
  // end, otherwise at the earliest day allowed.
  auto effective = [&](jurisdiction::Date received) {
    const rent::Date on = end ? tenancy::RentIncreaseAtTermEnd(rules, *end, received, last)
                              : tenancy::EarliestRentIncrease(rules, received, last);
    d.RentIncreaseEffectiveISO = rent::FormatDate(on);
    return longDate(on);
  };
  // An estimate for the empty form, taking today as the day of receipt. An accepted post replaces
  // it.
  d.RentIncreaseEffectiveDate = effective(today);
  if (req.method != "POST") return d;

  d.OfferPeriodic = req.FormValue("offer_periodic") == "1";
  d.OfferFixedTerm = req.FormValue("offer_fixed_term") == "1";
  const std::string months = model::TrimSpace(req.FormValue("new_fixed_term_months"));
  d.PeriodicRentChange = model::TrimSpace(req.FormValue("periodic_rent_change"));
  d.FixedRentChange = model::TrimSpace(req.FormValue("fixed_rent_change"));
  // A blank choice means the rent stays, which also spares the checks of the new amount below.
  if (d.PeriodicRentChange.empty()) d.PeriodicRentChange = "same";
  if (d.FixedRentChange.empty()) d.FixedRentChange = "same";
  d.PeriodicNewRent = model::TrimSpace(req.FormValue("periodic_new_weekly_rent"));
  d.FixedNewRent = model::TrimSpace(req.FormValue("fixed_new_weekly_rent"));
  d.ResponseBy = model::TrimSpace(req.FormValue("response_by"));
  // A text that isn't a date just leaves the formatted one blank here; the refusal comes from the
  // field check below.
  if (auto r = jurisdiction::parseDate(d.ResponseBy)) d.ResponseByFormatted = longDate(*r);

  // Returns a copy of d with the message set, so the form comes back with the entries read so far
  // and without ShowLetter.
  auto refuse = [&](std::string msg) {
    d.ErrMsg = std::move(msg);
    return d;
  };
  if (auto r = input::Check{}.Date(kResponseBy, d.ResponseBy).refusal()) return refuse(r->message);
  // The choice is tested only for an offer that was ticked, so a stray value under the other offer
  // doesn't block the letter.
  for (const auto& [offered, change] :
       {std::pair{d.OfferPeriodic, d.PeriodicRentChange}, std::pair{d.OfferFixedTerm, d.FixedRentChange}}) {
    if (offered && change != "same" && change != "increase" && change != "decrease")
      return refuse(html::T(req.ctx, "ll.ftn.change_invalid"));
  }
  if (d.OfferPeriodic && d.PeriodicRentChange != "same") {
    auto cents = newRent(d.PeriodicNewRent);
    // The message's key depends on the payment frequency, so the wording fits the way this rent is
    // paid.
    if (!cents) return refuse(html::T(req.ctx, html::perFrequencyKey("ll.ftn.rent_invalid", d.PaymentFrequency)));
    d.PeriodicNewRentCents = *cents;
  }
  if (d.OfferFixedTerm) {
    int m = 0;
    // Reads digits one by one and turns anything else into 1000, which then sticks because m is
    // above 60. "12" goes 1, 12; "6x" goes 6, 1000; "999" goes 9, 99, 1000. As digits are added
    // only while m is at most 60, it can't exceed 1000 and long input can't overflow.
    for (char c : months) m = (c >= '0' && c <= '9' && m <= 60) ? m * 10 + (c - '0') : 1000;
    // Also catches a blank field, which leaves m at 0.
    if (m < 1 || m > 60) return refuse(html::T(req.ctx, "ll.ftn.months_invalid"));
    d.NewFixedTermMonths = m;
    if (d.FixedRentChange != "same") {
      auto cents = newRent(d.FixedNewRent);
      if (!cents) return refuse(html::T(req.ctx, html::perFrequencyKey("ll.ftn.rent_invalid", d.PaymentFrequency)));
      d.FixedNewRentCents = *cents;
    }
  }
  const std::string msg = readService(req, f, d.Service);
  if (!msg.empty()) return refuse(msg);
  // Worked out again from the actual day of receipt, which may be later than today and so push the
  // increase back.
  d.RentIncreaseEffectiveDate = effective(*jurisdiction::parseDate(d.Service.Received));
  // The letter bears the day of service, not the day the form was filled in.
  d.TodayFormatted = longDate(*jurisdiction::parseDate(d.Service.Date));
  d.ShowLetter = true;
  return d;
}

// Doesn't go through servePage because its loader can return nothing, a case that needs a redirect
// of its own. The handling of ids and errors is the same.
void UIFixedTermNotice(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);
  std::optional<html::FixedTermNoticeData> d;
  try {
    d = loadFixedTermNotice(h, req, id);
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIFixedTermNotice", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The tenancy exists but has no fixed term to end, so the landlord is sent to its edit page,
  // where a flash message is shown.
  if (!d) {
    res.Redirect("/app/tenancies/" + id + "/edit?flash=flash.periodic_tenancy_no_end", 303);
    return;
  }
  render(res, req, [&](html::Html& b) { html::FixedTermNoticePage(b, req.ctx, *d); });
}

// The rent is read too, as the notice data carries it. The number of days, the legal reference and
// whether the notice ends the tenancy all come from the jurisdiction's texts.
html::BreachNoticeData loadBreachNotice(Handler& h, const http::Request& req, std::string_view tenancyID) {
  const NoticeFacts f = loadNoticeFacts(h, req.ctx.ownerID, tenancyID, WithRent::Yes);
  html::BreachNoticeData d;
  d.TenancyID = f.TenancyID;
  d.Zone = f.Rules->Timezone;
  d.PropertyAddress = f.PropertyAddress;
  d.TenantNames = f.TenantNames;
  d.WeeklyRentCents = f.CurrentRentCents;
  d.RentCentsPerPeriod = f.RentCentsPerPeriod;
  d.PaymentFrequency = f.PaymentFrequency;
  d.LandlordName = f.LandlordName;
  d.LandlordEmail = f.LandlordEmail;
  d.LandlordPhone = f.LandlordPhone;
  d.LandlordCompany = f.LandlordCompany;
  const auto texts = f.Rules->NoticeTexts();
  d.BreachLegRef = texts.BreachLegRef;
  d.BreachNoticeDays = texts.BreachNoticeDays;
  d.TribunalName = texts.TribunalName;
  d.EndsTenancy = texts.BreachNoticeEndsTenancy;
  d.Country = f.Rules->Country;
  d.Today = f.Today;
  d.Service = serviceDefaults(f);
  // The preset for a post that leaves out the service fields: receipt on the service date, which
  // is today. Without it the end date below would have nothing to parse.
  d.Service.Received = d.Service.Date;
  d.SignState = signingAvailability(h);
  if (req.method != "POST") return d;
  d.BreachType = model::TrimSpace(req.FormValue("breach_type"));
  d.BreachDetails = model::TrimSpace(req.FormValue("breach_details"));
  d.RemedyAction = model::TrimSpace(req.FormValue("remedy_action"));
  input::Check c;
  c.Text(kBreachType, d.BreachType).Text(kBreachDetails, d.BreachDetails).Text(kRemedyAction, d.RemedyAction);
  if (d.ErrMsg = refusalText(c); !d.ErrMsg.empty()) return d;
  // Its days run from receipt. A post without the service fields (not one of this page's own) is
  // served as the form's defaults say: in person, today.
  if (req.PostForm().Has("service_date") || req.PostForm().Has("service_method")) {
    // One of the two fields is enough to have the service read in full, so a post with only one of
    // them is checked and can be refused.
    if (d.ErrMsg = readService(req, f, d.Service); !d.ErrMsg.empty()) return d;
  }
  // Only where the notice itself ends the tenancy is a last day worked out, counted from receipt.
  // Elsewhere TerminationDate stays empty.
  if (d.EndsTenancy)
    d.TerminationDate = jurisdiction::dateText(
        jurisdiction::noticePeriodEnd(*jurisdiction::parseDate(d.Service.Received), d.BreachNoticeDays));
  // The letter needs both a description of the breach and the action required. If either is blank,
  // the form returns without a message.
  d.ShowLetter = !d.BreachDetails.empty() && !d.RemedyAction.empty();
  return d;
}

void UIBreachNotice(Handler& h, http::Request& req, http::Response& res) {
  servePage(h, req, res, "UIBreachNotice", loadBreachNotice, html::BreachNoticePage);
}

// Unlike the notices above it has no service to read: nothing runs from its delivery, so an
// accepted post leads straight to the letter.
html::WelcomeLetterData loadWelcomeLetter(Handler& h, const http::Request& req, std::string_view tenancyID) {
  const NoticeFacts f = loadNoticeFacts(h, req.ctx.ownerID, tenancyID, WithRent::Yes);
  html::WelcomeLetterData d;
  d.TenancyID = f.TenancyID;
  d.Zone = f.Rules->Timezone;
  d.PropertyAddress = f.PropertyAddress;
  d.TenantNames = f.TenantNames;
  d.WeeklyRentCents = f.CurrentRentCents;
  d.RentCentsPerPeriod = f.RentCentsPerPeriod;
  d.PaymentFrequency = f.PaymentFrequency;
  if (auto start = jurisdiction::parseDate(f.StartDate)) d.StartDate = longDate(*start);
  d.Today = f.Today;
  d.LandlordName = f.LandlordName;
  d.LandlordEmail = f.LandlordEmail;
  d.LandlordPhone = f.LandlordPhone;
  d.LandlordCompany = f.LandlordCompany;
  d.Country = f.Rules->Country;
  d.SignState = signingAvailability(h);
  if (req.method != "POST") return d;
  input::Check c;
  // Pairs each form field and its length limit with the member that stores it, so a new text needs
  // one entry here. The first pair is spelled out because the list's type is deduced from it.
  // Inside the loop f is the form field and hides the tenancy's facts.
  for (auto [f, field] :
       {std::pair{input::Field{"payment_details", "Rent payments", 2000}, &d.PaymentDetails},
        {input::Field{"body_corp_rules", "Building rules", input::kNotesChars}, &d.BodyCorpRules},
        {input::Field{"utilities_info", "Utilities", 2000}, &d.UtilitiesInfo},
        {input::Field{"rubbish_info", "Rubbish and recycling", 2000}, &d.RubbishInfo},
        {input::Field{"building_manager", "Building manager", 200}, &d.BuildingManager},
        {input::Field{"parking_info", "Parking", 2000}, &d.ParkingInfo},
        {input::Field{"emergency_contact", "Emergency contacts", 2000}, &d.EmergencyContact},
        {input::Field{"additional_notes", "Additional information", input::kNotesChars}, &d.AdditionalNotes}}) {
    *field = model::TrimSpace(req.FormValue(f.name));
    c.Text(f, *field);
  }
  // Tested after the loop, so all the texts are stored before a refusal and the form comes back
  // complete.
  if (d.ErrMsg = refusalText(c); !d.ErrMsg.empty()) return d;
  d.ShowLetter = true;
  return d;
}

void UIWelcomeLetter(Handler& h, http::Request& req, http::Response& res) {
  servePage(h, req, res, "UIWelcomeLetter", loadWelcomeLetter, html::WelcomeLetterPage);
}

void UIEntryNotice(Handler& h, http::Request& req, http::Response& res) {
  servePage(h, req, res, "UIEntryNotice", loadEntryNotice, html::EntryNoticePage);
}

void UITerminationNotice(Handler& h, http::Request& req, http::Response& res) {
  servePage(h, req, res, "UITerminationNotice", loadTerminationNotice, html::TerminationNoticePage);
}

}  // namespace handler
