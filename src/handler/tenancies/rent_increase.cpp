// The rent increase wizard.
#include "handler/tenancies/rent_increase.h"

#include <limits>

#include <fmt/format.h>

#include "handler/helpers.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "jurisdiction/service.h"
#include "model/money.h"
#include "model/text.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/display.h"
#include "templates/helpers.h"

namespace handler {
namespace {


// "5 March 2025".
std::string letterDate(rent::Date d) {
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  std::chrono::year_month_day ymd{d};
  return fmt::format("{} {} {}", static_cast<unsigned>(ymd.day()), kMonths[static_cast<unsigned>(ymd.month()) - 1],
                     static_cast<int>(ymd.year()));
}

}  // namespace

html::RentIncreaseData loadRentIncreaseData(Handler& h, const http::Request& req, std::string_view ownerID,
                                            std::string_view tenancyID) {
  html::RentIncreaseData d;
  d.TenancyID = std::string(tenancyID);
  std::string country, state, propertyID;
  struct Row {
    std::string date;
    rent::RentChange rent;
  };
  std::vector<Row> sched;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    q.QueryRow(
         "SELECT t.start_date::text, p.address_line1 || ', ' || COALESCE(NULLIF(p.suburb, ''), p.city), "
         "COALESCE((SELECT string_agg(n.full_name, ' & ' ORDER BY CASE WHEN n.id = t.tenant_id THEN '0' ELSE '1' END "
         "|| n.full_name) FROM tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
         "WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id), ''), COALESCE(p.country, 'NZ'), "
         "COALESCE(p.state, ''), t.property_id::text FROM tenancies t JOIN properties p ON p.id = t.property_id AND "
         "p.owner_id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
         {tenancyID, q.OwnerID()})
        .Scan(d.StartDate, d.PropertyAddress, d.AllTenantNames, country, state, propertyID);
    auto rows = q.Query("SELECT effective_date::text, " + std::string(rent::kScheduleRentColumns) +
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
  const rent::Date today = *rent::ParseDate(rules.Now(h.clock()).DateText());
  for (const auto& r : sched) {
    auto dt = rent::ParseDate(r.date);
    if (!dt) continue;
    // Rents as the landlord set them: per period of the row's own frequency.
    const std::string freq = r.rent.periodCents > 0 ? r.rent.frequency : std::string("weekly");
    const std::int64_t perPeriod = rent::rentPerPeriod(r.rent, freq);
    if (*dt <= today) {
      d.CurrentRentCents = perPeriod;
      d.PaymentFrequency = freq;
    }
    d.LastIncreaseDate = r.date;  // the latest row of all, a future one included
    d.LastIncreaseCents = perPeriod;
    d.LastIncreaseFrequency = freq;
  }
  d.EarliestNoticeDate = rent::FormatDate(today);
  // Notice given today: the period ends, and the increase may take effect, on today + the notice
  // days (the termination page counts its periods the same way).
  rent::Date earliest = jurisdiction::noticePeriodEnd(std::chrono::year_month_day{today}, rules.RentIncreaseNoticeDays);
  if (auto last = rent::ParseDate(d.LastIncreaseDate)) {
    rent::Date freqEnd = rent::AddMonths(*last, rules.RentIncreaseFreqMonths);
    if (freqEnd > earliest) earliest = freqEnd;
  }
  d.EarliestEffectiveDate = rent::FormatDate(earliest);
  d.NoticeDays = rules.RentIncreaseNoticeDays;
  d.FreqMonths = rules.RentIncreaseFreqMonths;
  d.LegislationRef = rules.RentIncreaseLegRef;
  if (rules.HasRentCap) d.RentCapWarning = rules.RentCapDescription;

  if (req.method != "POST") return d;
  d.NewRentStr = req.FormValue("new_weekly_rent");
  const std::string posted = req.FormValue("effective_date");
  d.EffectiveDate = posted;
  d.NoticeDate = letterDate(today);
  auto cents = model::ParseMoneyCents(model::TrimSpace(d.NewRentStr));
  if (!cents || *cents <= 0 || *cents > std::numeric_limits<std::int32_t>::max()) {
    d.ErrMsg = html::T(req.ctx, html::perFrequencyKey("ll.notice.rent_invalid", d.PaymentFrequency));
    return d;
  }
  auto effective = rent::ParseDate(model::TrimSpace(posted));
  if (!effective) {
    d.ErrMsg = html::T(req.ctx, "ll.notice.date_invalid");
    return d;
  }
  d.NewRentCents = *cents;
  d.IsDecrease = d.NewRentCents < d.CurrentRentCents;
  if (!d.IsDecrease && *effective < earliest) {
    d.ErrMsg = html::Tf(req.ctx, "ll.notice.too_early", d.EarliestEffectiveDate);
    return d;
  }
  d.EffectiveDate = letterDate(*effective);
  d.ShowLetter = true;
  return d;
}

void UIRentIncreaseWizard(Handler& h, http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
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

}  // namespace handler
