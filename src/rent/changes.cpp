// The rent schedule's writes: opening rent, changes from a date (with the rule for those dated in
// the past), a deleted property's rows and a transferred property's rows.
#include "rent/changes.h"

#include <algorithm>
#include <vector>

#include "runtime/ids.h"
#include "store/store.h"

namespace rent {
namespace {

// A step with its date read, its frequency chosen and both rent figures worked out.
struct Resolved {
  Date date{};
  std::int64_t periodCents = 0, weeklyCents = 0;
  std::string frequency;
};

void checkProperty(store::Querier& q, std::string_view ownerID, const std::string& propertyID) {
  bool mine = false;
  q.QueryRow("SELECT EXISTS (SELECT 1 FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid)",
             {propertyID, std::string(ownerID)})
      .Scan(mine);
  if (!mine) throw NotTheAccounts("rent: property not found");
}

Resolved resolve(store::Querier& q, std::string_view ownerID, const std::string& propertyID, const Step& step) {
  Resolved r;
  auto date = ParseDate(step.effectiveDate);
  if (!date) throw std::invalid_argument("rent: the effective date is not a date");
  r.date = *date;
  if (step.frequency && !step.frequency->empty()) {
    r.frequency = *step.frequency;
  } else {
    r.frequency = "weekly";
    q.QueryRow(
         "SELECT payment_frequency FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid "
         "ORDER BY CASE WHEN effective_date <= $3::date THEN 0 ELSE 1 END, "
         "CASE WHEN effective_date <= $3::date THEN effective_date END DESC, effective_date LIMIT 1",
         {propertyID, std::string(ownerID), FormatDate(r.date)})
        .TryScan(r.frequency);
  }
  // An amount per period sets the row as entered; a weekly figure alone is converted.
  r.periodCents =
      step.centsPerPeriod > 0 ? step.centsPerPeriod : ConvertRentCents(step.weeklyCents, "weekly", r.frequency);
  r.weeklyCents =
      step.centsPerPeriod > 0 ? ConvertRentCents(step.centsPerPeriod, r.frequency, "weekly") : step.weeklyCents;
  if (r.periodCents <= 0 && r.weeklyCents <= 0) throw std::invalid_argument("rent: no rent");
  return r;
}

std::vector<RentChange> loadSchedule(store::Querier& q, std::string_view ownerID, const std::string& propertyID) {
  std::vector<RentChange> out;
  auto rows =
      q.Query("SELECT effective_date::text, " + std::string(kScheduleRentColumns) +
                  " FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid ORDER BY effective_date",
              {propertyID, std::string(ownerID)});
  while (rows.Next()) {
    std::string date;
    RentChange c;
    rows.Scan(date, c.weeklyCents, c.periodCents, c.frequency);
    if (auto d = ParseDate(date.substr(0, std::min<size_t>(date.size(), 10)))) {
      c.date = *d;
      out.push_back(std::move(c));
    }
  }
  return out;
}

std::string tokenOf(const Resolved& r) {
  return FormatDate(r.date) + ":" + std::to_string(r.periodCents) + ":" + r.frequency;
}

std::optional<ToConfirm> reprices(store::Querier& q, std::string_view ownerID, const std::string& propertyID,
                                  const Resolved& step, Date today) {
  if (step.date >= today) return std::nullopt;
  struct Term {
    Date start{};
    std::optional<Date> end;
  };
  std::vector<Term> live;
  {
    // Only a live tenancy has periods due; one that starts today or later has none yet.
    auto rows = q.Query(
        "SELECT start_date::text, end_date::text FROM tenancies WHERE property_id = $1::uuid AND "
        "owner_id = $2::uuid AND activated_at IS NOT NULL AND start_date < $3::date ORDER BY start_date",
        {propertyID, std::string(ownerID), FormatDate(today)});
    while (rows.Next()) {
      std::string start;
      std::optional<std::string> end;
      rows.Scan(start, end);
      auto s = ParseDate(start.substr(0, std::min<size_t>(start.size(), 10)));
      if (!s) continue;
      Term t{*s, std::nullopt};
      if (end) t.end = ParseDate(end->substr(0, std::min<size_t>(end->size(), 10)));
      live.push_back(t);
    }
  }
  if (live.empty()) return std::nullopt;
  const std::vector<RentChange> before = loadSchedule(q, ownerID, propertyID);
  // A step dated before every row sets the first rent of the periods up to the first row: they
  // were charged nothing, so nothing is re-priced (as a tenancy's opening rent asks nothing).
  if (before.empty() || step.date < before.front().date) return std::nullopt;
  std::vector<RentChange> after;
  for (const auto& c : before)
    if (c.date != step.date) after.push_back(c);
  after.push_back({step.date, step.weeklyCents, step.periodCents, step.frequency});
  std::sort(after.begin(), after.end(), [](const auto& x, const auto& y) { return x.date < y.date; });
  for (const auto& t : live) {
    // The ledger counts a tenancy's periods by the frequency of the row in force today (or at its start).
    const Date on = std::max(today, t.start);
    const Repricing rp = RepricedPeriods(t.start, t.end, step.date, FrequencyOn(before, on), before,
                                         FrequencyOn(after, on), after, today);
    if (rp.Periods > 0) return ToConfirm{rp, tokenOf(step)};
  }
  return std::nullopt;
}

// A year of a row's rent, written with it: what the kept figures that sum a year of rent read.
std::int64_t annualOf(std::int64_t weekly, std::int64_t perPeriod, std::string_view frequency) {
  return AnnualRentOf({Date{}, weekly, perPeriod, std::string(frequency)});
}

// The row at the date put in, or the one there corrected (another owner's is left alone). An
// insert that leaves a row at the date alone, then the row's update, rather than one upsert: an
// insert that may update fires the table's update upkeep as well on PostgreSQL (its statement
// triggers fire for the update it might have made), and a new let's opening rent updates nothing.
// A row taken away by another transaction between the two is put in after all.
void upsert(store::Querier& q, std::string_view ownerID, const std::string& propertyID, std::string_view date,
            std::int64_t weekly, std::int64_t perPeriod, std::string_view frequency) {
  const std::int64_t annual = annualOf(weekly, perPeriod, frequency);
  const auto put = [&] {
    return q.Exec(
               "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents, "
               "rent_cents_per_period, payment_frequency, annual_rent_cents) VALUES ($1::uuid, $2::uuid, $3::uuid, "
               "$4::date, $5, $6, $7, $8) ON CONFLICT (property_id, effective_date) DO NOTHING",
               {runtime::New(), std::string(ownerID), propertyID, std::string(date), weekly, perPeriod,
                std::string(frequency), annual}) > 0;
  };
  if (put()) return;
  if (q.Exec("UPDATE rent_schedule SET weekly_rent_cents = $4, rent_cents_per_period = $5, payment_frequency = $6, "
             "annual_rent_cents = $7 WHERE property_id = $1::uuid AND effective_date = $3::date AND owner_id = "
             "$2::uuid",
             {propertyID, std::string(ownerID), std::string(date), weekly, perPeriod, std::string(frequency),
              annual}) == 0)
    put();
}

// A new row; store::UniqueViolation when the property has one at the date. Returns its id.
std::string insert(store::Querier& q, std::string_view ownerID, const std::string& propertyID, std::string_view date,
                   std::int64_t weekly, std::int64_t perPeriod, std::string_view frequency, bool gst,
                   const std::optional<std::string>& notes) {
  const std::string id = runtime::New();
  q.Exec(
      "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents, "
      "rent_cents_per_period, payment_frequency, gst_inclusive, notes, annual_rent_cents) VALUES ($1::uuid, "
      "$2::uuid, $3::uuid, $4::date, $5, $6, $7, $8, $9, $10)",
      {id, std::string(ownerID), propertyID, std::string(date), weekly, perPeriod, std::string(frequency), gst, notes,
       annualOf(weekly, perPeriod, frequency)});
  return id;
}

}  // namespace

std::optional<ToConfirm> WhatChangeReprices(store::Querier& q, std::string_view ownerID, std::string_view propertyIDIn,
                                            const Step& step, Date today) {
  const std::string propertyID = store::NormalizeID(propertyIDIn);
  checkProperty(q, ownerID, propertyID);
  return reprices(q, ownerID, propertyID, resolve(q, ownerID, propertyID, step), today);
}

std::string RecordChange(store::Querier& q, std::string_view ownerID, std::string_view propertyIDIn, const Step& step,
                         SameDate same, Date today, const Confirmation& confirmed) {
  const std::string propertyID = store::NormalizeID(propertyIDIn);
  checkProperty(q, ownerID, propertyID);
  const Resolved r = resolve(q, ownerID, propertyID, step);
  const std::string date = FormatDate(r.date);
  if (same == SameDate::Refuse) {
    // Refused before anything else is asked: no confirmation makes this write possible.
    bool held = false;
    q.QueryRow(
         "SELECT EXISTS (SELECT 1 FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid AND "
         "effective_date = $3::date)",
         {propertyID, std::string(ownerID), date})
        .Scan(held);
    if (held) throw store::UniqueViolation("rent: the property has a row at that date");
  }
  if (auto ask = reprices(q, ownerID, propertyID, r, today);
      ask && !confirmed.whatItReprices && confirmed.token != ask->token)
    throw ChangeToConfirm(ask->repricing, ask->token);
  if (same == SameDate::Correct) {
    upsert(q, ownerID, propertyID, date, r.weeklyCents, r.periodCents, r.frequency);
    std::string id;
    q.QueryRow(
         "SELECT id::text FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid AND "
         "effective_date = $3::date",
         {propertyID, std::string(ownerID), date})
        .Scan(id);
    return store::NormalizeID(id);
  }
  return insert(q, ownerID, propertyID, date, r.weeklyCents, r.periodCents, r.frequency, step.gstInclusive, step.notes);
}

void SetOpeningRent(store::Querier& q, std::string_view ownerID, std::string_view tenancyID,
                    std::int64_t centsPerPeriod, std::string_view frequency, SameDate same) {
  std::string propertyID, start;
  if (!q.QueryRow(
            "SELECT property_id::text, start_date::text FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid",
            {store::NormalizeID(tenancyID), std::string(ownerID)})
           .TryScan(propertyID, start))
    throw NotTheAccounts("rent: tenancy not found");
  if (centsPerPeriod <= 0) throw std::invalid_argument("rent: no rent");
  const std::string date = start.substr(0, std::min<size_t>(start.size(), 10));
  const std::int64_t weekly = ConvertRentCents(centsPerPeriod, frequency, "weekly");
  if (same == SameDate::Correct)
    return upsert(q, ownerID, store::NormalizeID(propertyID), date, weekly, centsPerPeriod, frequency);
  insert(q, ownerID, store::NormalizeID(propertyID), date, weekly, centsPerPeriod, frequency, false, std::nullopt);
}

void DeletePropertySchedule(store::Querier& q, std::string_view ownerID, std::string_view propertyIDIn) {
  const std::string propertyID = store::NormalizeID(propertyIDIn);
  checkProperty(q, ownerID, propertyID);
  q.Exec("DELETE FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid",
         {propertyID, std::string(ownerID)});
}

std::int64_t MoveScheduleToOwner(store::Querier& q, std::string_view fromOwner, std::string_view propertyIDIn,
                                 std::string_view toOwner) {
  const std::string propertyID = store::NormalizeID(propertyIDIn);
  checkProperty(q, toOwner, propertyID);
  return q.Exec("UPDATE rent_schedule SET owner_id = $2::uuid WHERE property_id = $1::uuid AND owner_id = $3::uuid",
                {propertyID, std::string(toOwner), std::string(fromOwner)});
}

}  // namespace rent
