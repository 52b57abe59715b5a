// The rent increase wizard.
#include "handler/tenancies/rent_increase.h"

#include <limits>

#include <fmt/format.h>

#include "handler/activity.h"
#include "handler/documents/letter_email.h"
#include "handler/helpers.h"
#include "handler/tenancies/notices.h"
#include "handler/tenancies/tenancy_tx.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/service.h"
#include "model/money.h"
#include "model/money_format.h"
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

// "5 March 2025".
std::string letterDate(rent::Date d) {
  // The casts turn the calendar fields into plain numbers, so the day prints without a leading
  // zero: 2025-03-05 gives "5 March 2025", not "05 March 2025".
  std::chrono::year_month_day ymd{d};
  return fmt::format("{} {} {}", static_cast<unsigned>(ymd.day()), html::monthName(static_cast<unsigned>(ymd.month())),
                     static_cast<int>(ymd.year()));
}

}  // namespace

// Not split into hot and cold parts: GCC 12 gives an empty cold part of a neighbour a zero-length
// unwind entry at the same address as this function's cold part, and lld keeps it, so an exception
// leaving through the cold part (a tenancy that is not the owner's) found no unwind entry and aborted.
[[gnu::optimize("no-reorder-blocks-and-partition")]] html::RentIncreaseData loadRentIncreaseData(
    Handler& h, const http::Request& req, std::string_view ownerID, std::string_view tenancyID) {
  // The data is filled in stages: database rows, then rents and earliest dates, then the posted
  // form. A request that is not a POST stops after the second stage; a post leaves at the first
  // value it can't accept, with ErrMsg set and ShowLetter not yet set.
  html::RentIncreaseData d;
  d.TenancyID = std::string(tenancyID);
  std::string country, state, propertyID;
  struct Row {
    std::string date;
    rent::RentChange rent;
  };
  std::vector<Row> sched;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    // The owner filter means another owner's tenancy gives no row, which is how NotFound arises
    // here. The CASE prefix sorts the tenancy's own tenant_id first and the rest by name: with Zoe
    // as tenant_id beside Ann and Bob, the keys "0Zoe", "1Ann", "1Bob" give "Zoe & Ann & Bob".
    q.QueryRow(
         "SELECT t.start_date::text, p.address_line1 || ', ' || COALESCE(NULLIF(p.suburb, ''), p.city), "
         "COALESCE((SELECT string_agg(n.full_name, ' & ' ORDER BY CASE WHEN n.id = t.tenant_id THEN '0' ELSE '1' END "
         "|| n.full_name) FROM tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
         "WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id), ''), COALESCE(p.country, 'NZ'), "
         "COALESCE(p.state, ''), t.property_id::text FROM tenancies t JOIN properties p ON p.id = t.property_id AND "
         "p.owner_id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
         {tenancyID, q.OwnerID()})
        .Scan(d.StartDate, d.PropertyAddress, d.AllTenantNames, country, state, propertyID);
    // Rent belongs to the property, not the tenancy. The ascending date order matters: the loop
    // over sched lets later rows overwrite earlier ones.
    auto rows =
        q.Query("SELECT effective_date::text, " + std::string(rent::kScheduleRentColumns) +
                    " FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid ORDER BY effective_date",
                {propertyID, q.OwnerID()});
    while (rows.Next()) {
      Row r;
      rows.Scan(r.date, r.rent.weeklyCents, r.rent.periodCents, r.rent.frequency);
      sched.push_back(std::move(r));
    }
    std::optional<std::string> name, company;
    q.QueryRow("SELECT full_name, company_name FROM owners WHERE id = $1::uuid", {q.OwnerID()}).TryScan(name, company);
    d.OwnerName = name.value_or("");
    d.OwnerCompany = company.value_or("");
  });

  const jurisdiction::Config& rules = propertyRules(country, state);
  d.Country = rules.Country;
  d.Zone = rules.Timezone;
  const auto now = rules.Now(h.clock());
  // Today is the date in the property's zone, not the server's; near midnight the two differ, and
  // the rent in force and the notice dates all hang on it.
  const rent::Date today = *rent::ParseDate(now.DateText());
  for (const auto& r : sched) {
    auto dt = rent::ParseDate(r.date);
    if (!dt) continue;
    // Rents as the landlord set them: per period of the row's own frequency.
    const std::string freq = r.rent.periodCents > 0 ? r.rent.frequency : std::string("weekly");
    // A row with a period amount is read in its own frequency, otherwise as weekly. A row of 57692
    // weekly cents and 250000 cents monthly therefore gives 250000, the amount the landlord knows.
    const std::int64_t perPeriod = rent::rentPerPeriod(r.rent, freq);
    // The last row dated today or earlier wins. On 2025-03-05, rows of 50000 from 2024-01-15 and
    // 52000 from 2025-09-01 leave the current rent at 50000, while the last change is the 52000
    // row.
    if (*dt <= today) {
      d.CurrentRentCents = perPeriod;
      d.PaymentFrequency = freq;
    }
    d.LastIncreaseDate = r.date;  // the latest row of all, a future one included
    d.LastIncreaseCents = perPeriod;
    d.LastIncreaseFrequency = freq;
  }
  d.EarliestNoticeDate = rent::FormatDate(today);
  d.NoticePeriod = tenancy::RentIncreaseNoticeText(rules);
  d.Interval = tenancy::RentIncreaseIntervalText(rules);
  d.LegislationRef = rules.RentIncreaseLegRef;
  if (rules.HasRentCap) d.RentCapWarning = rules.RentCapDescription;

  // How the notice is served, asked as the termination notice asks it; its deemed receipt starts
  // the notice period (served in person today until the form says otherwise).
  NoticeFacts facts;
  facts.Rules = &rules;
  facts.Today = d.EarliestNoticeDate;
  const auto local = now.Local();
  // Subtracting the start of the local day leaves the time since midnight, and the cast drops the
  // seconds: 12:30:45 becomes 12:30.
  facts.NowTime = jurisdiction::timeText(
      std::chrono::duration_cast<std::chrono::minutes>(local - std::chrono::floor<std::chrono::days>(local)));
  d.Service = noticeServiceDefaults(facts);
  d.Service.AskTime = true;
  d.Service.Time = facts.NowTime;
  const std::optional<rent::Date> last = rent::ParseDate(d.LastIncreaseDate);
  // Used twice: first with today, for the date the empty form shows, then with the date the posted
  // notice is received. Both calls measure the interval from the same last change, which may lie
  // in the future.
  auto earliestFrom = [&](rent::Date received) {
    d.EarliestEffectiveDate = rent::FormatDate(tenancy::EarliestRentIncrease(rules, received, last));
  };
  earliestFrom(today);
  if (req.method != "POST") return d;

  // Despite the field's name, the amount is per period of PaymentFrequency, so 2,600 on a monthly
  // rent means $2,600 a month. The text is kept as typed, even when it is refused.
  d.NewRentStr = req.FormValue("new_weekly_rent");
  const std::string posted = req.FormValue("effective_date");
  // Holds the raw posted text until the post is accepted; only then is it replaced by the letter's
  // wording, with EffectiveISO carrying the same day as YYYY-MM-DD.
  d.EffectiveDate = posted;
  d.NoticeDate = letterDate(today);
  auto cents = model::ParseTypedMoneyCents(model::TrimSpace(d.NewRentStr));
  // The upper bound matches the one in UIRentIncreaseRecord, so a letter is not drawn up for an
  // amount that recording would refuse.
  if (!cents || *cents <= 0 || *cents > std::numeric_limits<std::int32_t>::max()) {
    d.ErrMsg = html::T(req.ctx, html::perFrequencyKey("ll.notice.rent_invalid", d.PaymentFrequency));
    return d;
  }
  auto effective = rent::ParseDate(model::TrimSpace(posted));
  if (!effective) {
    d.ErrMsg = html::T(req.ctx, "ll.notice.date_invalid");
    return d;
  }
  // A post without the service fields (not one of this page's own) is served as the form's
  // defaults say: in person, today.
  if (req.PostForm().Has("service_date") || req.PostForm().Has("service_method")) {
    // An empty message means the service fields were accepted. Either branch must leave
    // Service.Received as a readable date, because it is dereferenced unchecked just below.
    if (d.ErrMsg = readNoticeService(req, facts, d.Service); !d.ErrMsg.empty()) return d;
  } else {
    d.Service.Received = d.Service.Date;
  }
  const rent::Date received = *rent::ParseDate(d.Service.Received);
  earliestFrom(received);
  d.NewRentCents = *cents;
  // Both amounts are per the same period, and the comparison is with the rent in force today, not
  // with a future row. An equal rent is not a decrease, so it must meet the increase dates.
  d.IsDecrease = d.NewRentCents < d.CurrentRentCents;
  // YYYY-MM-DD text sorts in date order, so comparing strings is enough. The earliest date itself
  // is accepted: with 2025-05-04 as the limit, 2025-05-04 passes and 2025-05-03 is refused.
  if (!d.IsDecrease && rent::FormatDate(*effective) < d.EarliestEffectiveDate) {
    d.ErrMsg = html::Tf(req.ctx, "ll.notice.too_early_received", html::fmtDate(d.Service.Received),
                        html::fmtDate(d.EarliestEffectiveDate));
    return d;
  }
  // The letter carries the day the notice is served, replacing today's date set earlier; the day
  // it counts as received can be a different one.
  d.NoticeDate = letterDate(*rent::ParseDate(d.Service.Date));
  d.EffectiveISO = rent::FormatDate(*effective);
  d.EffectiveDate = letterDate(*effective);
  d.ShowLetter = true;
  return d;
}

// Serves both GET and POST, since loadRentIncreaseData looks at the method. A refused form is
// still an ordinary page with ErrMsg in it, and the rent schedule is not changed here.
void UIRentIncreaseWizard(Handler& h, http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  // A malformed id is turned away before it reaches the uuid cast in the query, where it would
  // fail as a database error and answer 500 instead of 404.
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  html::RentIncreaseData d;
  try {
    d = loadRentIncreaseData(h, req, req.ctx.ownerID, store::NormalizeID(raw));
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIRentIncreaseWizard", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::RentIncreasePage(b, req.ctx, d); });
}

void UIRentIncreaseRecord(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);
  const std::string back = "/app/tenancies/" + id + "/rent-increase?flash=";
  // The limit makes the later cast to 32 bits lossless. Unlike the wizard's form, this one carries
  // whole cents and an explicit frequency, so nothing is parsed as typed money.
  const auto cents = postedWhole(req.FormValue("new_rent_cents"), std::numeric_limits<std::int32_t>::max());
  const auto effective = rent::ParseDate(req.FormValue("effective_date"));
  const std::string frequency = req.FormValue("payment_frequency");
  if (!cents || *cents <= 0 || !effective ||
      (frequency != "weekly" && frequency != "fortnightly" && frequency != "monthly"))
    return uiRedirect(res, req, back + "ERR:flash.invalid_form");
  // A return inside the lambda leaves only the lambda, so the reason is carried out in this string
  // and answered after WithOwner has finished.
  std::string refusal;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The tenancy with its property's place, read once for the whole change.
      std::string propertyID, start, country, state;
      q.QueryRow(
           "SELECT t.property_id::text, t.start_date::text, COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM "
           "tenancies t LEFT JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id WHERE t.id = "
           "$1::uuid AND t.owner_id = $2::uuid",
           {id, q.OwnerID()})
          .Scan(propertyID, start, country, state);
      // The rules and today are worked out again from the stored place, so a form left open past
      // midnight is judged by the day it is posted.
      const jurisdiction::Config& rules = propertyRules(country, state);
      const std::string today = rules.Now(h.clock()).DateText();
      // A change recorded here starts from today or later: the periods already due keep their rent
      // (a correction of past rent is the Edit form's, which says what it re-prices).
      if (rent::FormatDate(*effective) < std::max(today, start.substr(0, 10))) {
        // The later of today and the tenancy's start is the limit: on 2025-03-05, a tenancy
        // starting 2025-04-01 refuses 2025-03-20 and names 2025-04-01.
        refusal = html::Tf(req.ctx, "ll.notice.record_not_before", html::fmtDate(std::max(today, start.substr(0, 10))));
        return;
      }
      recordRentChangeTx(q, rules, propertyID, rent::FormatDate(*effective), static_cast<std::int32_t>(*cents),
                         frequency, h.clock());
      // Logged after the change, so a change that throws leaves no activity entry claiming it
      // happened.
      logActivityTx(q, &req.ctx, req.ctx.ownerID, id, propertyID, "tenancy.rent_change",
                    "Rent set to " + model::FormatMoneyCents(*cents) + " from " + rent::FormatDate(*effective));
    });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIRentIncreaseRecord", {{"err", e.what()}});
    return uiRedirect(res, req, back + "ERR:flash.generic_db_error");
  }
  // The refusal is a finished sentence with spaces and slashed dates, so it must be escaped to fit
  // in the query; the fixed flash keys above need no escaping.
  if (!refusal.empty()) return uiRedirect(res, req, back + http::QueryEscape("ERR:" + refusal));
  uiRedirect(res, req, "/app/tenancies/" + id + "?flash=flash.rent_change_recorded");
}

}  // namespace handler
