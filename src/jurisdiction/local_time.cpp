// Local time of a jurisdiction on the system time-zone database: zones, today, start of day,
// tax years, and the start-up check that the database is there.
#include <date/tz.h>
#include <fmt/format.h>

#include <stdexcept>

#include "jurisdiction/config.h"

namespace jurisdiction {
namespace chr = std::chrono;

namespace {

// Loads a zone completely (the library reads a zone's file on first use), so that a later
// conversion cannot fail. Throws what the library throws.
const date::time_zone* loadZone(std::string_view name) {
  // Throws for a name the database does not have. The zone belongs to the library's database, so
  // callers hold the pointer without freeing it.
  const date::time_zone* tz = date::locate_zone(name);
  (void)tz->get_info(date::sys_seconds{});
  return tz;
}

// These two only change the type around the same count since the epoch; no offset is applied.
LocalTime toStd(date::local_time<TimePoint::duration> t) { return LocalTime(t.time_since_epoch()); }
date::local_time<TimePoint::duration> toDate(LocalTime t) {
  return date::local_time<TimePoint::duration>(t.time_since_epoch());
}

}  // namespace

// A failed load gives a Zone without tz_, which the other methods treat as UTC. CheckTimeZones is
// what turns the same failure into an error.
Zone Zone::Named(std::string_view name) {
  try {
    return Zone(loadZone(name));
  } catch (const std::exception&) {
    return Zone();
  }
}

std::string_view Zone::Name() const { return tz_ ? std::string_view(tz_->name()) : "UTC"; }

LocalTime Zone::ToLocal(TimePoint t) const {
  if (!tz_) return LocalTime(t.time_since_epoch());
  return toStd(tz_->to_local(t));
}

// Without a choice the library throws for a wall time that is skipped or repeated. With earliest,
// 02:30 on 29 September 2024 in Auckland gives the change itself, 14:00 UTC the day before, and a
// repeated time gives its first occurrence.
TimePoint Zone::FromLocal(LocalTime t) const {
  if (!tz_) return TimePoint(t.time_since_epoch());
  return tz_->to_sys(toDate(t), date::choose::earliest);
}

// Floor matters before 1970, where counts are negative: 23:00 on 31 December 1969 would truncate
// to 1 January.
chr::year_month_day Zone::DateOf(TimePoint t) const { return chr::year_month_day(chr::floor<chr::days>(ToLocal(t))); }

std::string Zone::DateText(TimePoint t) const {
  chr::year_month_day d = DateOf(t);
  return fmt::format("{:04}-{:02}-{:02}", int(d.year()), unsigned(d.month()), unsigned(d.day()));
}

TimePoint Zone::StartOf(chr::year_month_day d) const {
  return FromLocal(LocalTime(chr::local_days(d).time_since_epoch()));
}

std::string Zone::Abbrev(TimePoint t) const {
  if (!tz_) return "UTC";
  return tz_->get_info(t).abbrev;
}

Zone Config::Location() const { return Zone::Named(Timezone); }

ZonedTime Config::Now(const runtime::Clock& clock) const { return {clock.Now(), Location()}; }

// Goes through the local date because the offset at midnight can differ from the one at t: 03:00
// UTC on 29 September 2024 is read at +13 in Auckland, but that day began at +12.
TimePoint Config::StartOfDay(TimePoint t) const {
  Zone z = Location();
  return z.StartOf(z.DateOf(t));
}

// A tax year is named after the calendar year it ends in: with start month 4, March 2025 gives
// 2025 and April 2025 gives 2026. Comparing the month is enough while the records all start on day
// 1.
int Config::TaxYearForDate(chr::year_month_day d) const {
  int year = int(d.year());
  return int(unsigned(d.month())) < TaxYearStartMonth ? year : year + 1;
}

int Config::TaxYearForDate(TimePoint t) const { return TaxYearForDate(Location().DateOf(t)); }

TaxYearRange Config::TaxYearBounds(int year) const {
  Zone z = Location();
  auto first = [&](int y) {
    return chr::year_month_day(chr::year(y), chr::month(unsigned(TaxYearStartMonth)),
                               chr::day(unsigned(TaxYearStartDay)));
  };
  chr::sys_days next(first(year));
  TaxYearRange r;
  r.Start = z.StartOf(first(year - 1));
  // Local midnight at the start of the last day, stepped back on the calendar so that month
  // lengths and clock changes don't matter. End is the first instant of the next tax year and lies
  // outside the range.
  r.LastDay = z.StartOf(chr::year_month_day(next - chr::days(1)));
  r.End = z.StartOf(first(year));
  return r;
}

void CheckTimeZones(std::span<const Config* const> records) {
  for (const Config* c : records) {
    try {
      (void)loadZone(c->Timezone);
    } catch (const std::exception& e) {
      // Trailing line breaks and spaces would split the message before the hint that follows the
      // cause.
      std::string cause = e.what();
      while (!cause.empty() && (cause.back() == '\n' || cause.back() == ' ')) cause.pop_back();
      throw std::runtime_error(
          fmt::format("jurisdiction: time zones: cannot load \"{}\" for {}: {} (is the tzdata package "
                      "installed?)",
                      c->Timezone, c->Code, cause));
    }
  }
}

}  // namespace jurisdiction
