// Local time of the jurisdictions: zones, today, start of day, tax years, the start-up check.
#include <gtest/gtest.h>

#include <stdexcept>

#include "jurisdiction/config.h"

namespace jurisdiction {
namespace {
using namespace std::chrono;

// An instant given in UTC.
TimePoint utc(year_month_day d, hours h = hours(0), minutes m = minutes(0)) { return sys_days(d) + h + m; }

TEST(LocalTime, TaxYearOfDatesAndOfInstantsReadInTheZone) {
  const Config& nz = GetByCode("NZ");
  const Config& qld = GetByCode("QLD");
  EXPECT_EQ(nz.TaxYearForDate(2025y / March / 31), 2025);
  EXPECT_EQ(nz.TaxYearForDate(2025y / April / 1), 2026);
  EXPECT_EQ(nz.TaxYearForDate(2025y / July / 1), 2026);
  EXPECT_EQ(qld.TaxYearForDate(2025y / June / 30), 2025);
  EXPECT_EQ(qld.TaxYearForDate(2025y / July / 1), 2026);
  EXPECT_EQ(qld.TaxYearForDate(2025y / January / 15), 2025);

  // 31 March 12:00 UTC is already 1 April in Auckland; 30 June 14:00 UTC is 1 July in Brisbane.
  EXPECT_EQ(nz.TaxYearForDate(utc(2025y / March / 31, 12h)), 2026);
  EXPECT_EQ(nz.TaxYearForDate(utc(2025y / March / 31, 10h)), 2025);
  EXPECT_EQ(qld.TaxYearForDate(utc(2025y / June / 30, 14h)), 2026);
  EXPECT_EQ(qld.TaxYearForDate(utc(2025y / June / 30, 13h, 59min)), 2025);
}

TEST(LocalTime, TaxYearBoundsHoldEveryDayOfTheYear) {
  const Config& nz = GetByCode("NZ");
  TaxYearRange y = nz.TaxYearBounds(2025);
  // 1 April 2024 00:00 NZDT, 31 March 2025 00:00 NZDT, 1 April 2025 00:00 NZDT.
  EXPECT_EQ(y.Start, utc(2024y / March / 31, 11h));
  EXPECT_EQ(y.LastDay, utc(2025y / March / 30, 11h));
  EXPECT_EQ(y.End, utc(2025y / March / 31, 11h));
  EXPECT_TRUE(y.Contains(y.Start));
  EXPECT_FALSE(y.Contains(y.Start - seconds(1)));
  EXPECT_TRUE(y.Contains(utc(2025y / March / 31, 10h, 59min)));  // 23:59 on the last day
  EXPECT_FALSE(y.Contains(y.End));
  EXPECT_EQ(nz.Location().DateText(y.Start), "2024-04-01");
  EXPECT_EQ(nz.Location().DateText(y.LastDay), "2025-03-31");
  EXPECT_EQ(nz.Location().DateText(y.End), "2025-04-01");
  // Every instant belongs to the year its bounds say.
  for (TimePoint t : {y.Start, y.LastDay, y.End - seconds(1)}) EXPECT_EQ(nz.TaxYearForDate(t), 2025);
  EXPECT_EQ(nz.TaxYearForDate(y.End), 2026);

  TaxYearRange q = GetByCode("QLD").TaxYearBounds(2025);
  EXPECT_EQ(q.Start, utc(2024y / June / 30, 14h));
  EXPECT_EQ(q.End, utc(2025y / June / 30, 14h));
  EXPECT_EQ(q.End - q.Start, days(365));
  // Across both clock changes of Sydney the year still spans 365 whole local days.
  TaxYearRange nsw = GetByCode("NSW").TaxYearBounds(2025);
  EXPECT_EQ(nsw.End - nsw.Start, days(365));
}

TEST(LocalTime, StartOfDayAndNowUseTheZoneAndTheInjectedClock) {
  const Config& nz = GetByCode("NZ");
  // 16 January 04:30 NZDT -> midnight 16 January NZDT.
  EXPECT_EQ(nz.StartOfDay(utc(2025y / January / 15, 15h, 30min)), utc(2025y / January / 15, 11h));
  // On the day the clocks go forward (29 Sep 2024) midnight is still NZST (+12).
  EXPECT_EQ(nz.StartOfDay(utc(2024y / September / 29, 3h)), utc(2024y / September / 28, 12h));

  runtime::FakeClock clock(utc(2025y / June / 30, 14h, 30min));
  ZonedTime now = GetByCode("QLD").Now(clock);
  EXPECT_EQ(now.Instant, clock.Now());
  EXPECT_EQ(now.DateText(), "2025-07-01");
  EXPECT_EQ(now.Zone.Name(), "Australia/Brisbane");
  EXPECT_EQ(GetByCode("WA").Now(clock).DateText(), "2025-06-30");  // 22:30 in Perth
  EXPECT_EQ(GetByCode("QLD").StartOfDay(now), utc(2025y / June / 30, 14h));
  EXPECT_EQ(GetByCode("QLD").TaxYearForDate(now), 2026);
}

TEST(LocalTime, WallClockTimesTheClockChangeSkipsOrRepeats) {
  Zone z = GetByCode("NZ").Location();
  // 02:30 on 29 Sep 2024 never happens in Auckland: the change itself (03:00 NZDT).
  LocalTime skipped(local_days(2024y / September / 29).time_since_epoch() + hours(2) + minutes(30));
  EXPECT_EQ(z.FromLocal(skipped), utc(2024y / September / 28, 14h));
  // 02:30 on 6 Apr 2025 happens twice: the earlier one (NZDT).
  LocalTime repeated(local_days(2025y / April / 6).time_since_epoch() + hours(2) + minutes(30));
  EXPECT_EQ(z.FromLocal(repeated), utc(2025y / April / 5, 13h, 30min));
}

TEST(LocalTime, ZoneThatCannotBeLoadedWorksInUTC) {
  Config c = GetByCode("NZ");
  c.Timezone = "Nowhere/Land";
  EXPECT_TRUE(c.Location().IsUTC());
  EXPECT_EQ(c.Location().Name(), "UTC");
  EXPECT_EQ(c.StartOfDay(utc(2025y / January / 15, 15h)), utc(2025y / January / 15));
  EXPECT_EQ(c.TaxYearBounds(2025).Start, utc(2024y / April / 1));
  runtime::FakeClock clock(utc(2025y / January / 15, 23h));
  EXPECT_EQ(c.Now(clock).DateText(), "2025-01-15");
}

TEST(LocalTime, StartUpCheckFailsLoudlyWithoutTheZones) {
  EXPECT_NO_THROW(CheckTimeZones());
  Config broken = GetByCode("NZ");
  broken.Timezone = "Nowhere/Land";
  const Config* records[] = {&GetByCode("QLD"), &broken};
  try {
    CheckTimeZones(records);
    FAIL() << "a missing zone was accepted";
  } catch (const std::runtime_error& e) {
    std::string msg = e.what();
    EXPECT_EQ(msg.rfind("jurisdiction: time zones: cannot load \"Nowhere/Land\" for NZ: ", 0), 0u) << msg;
    EXPECT_NE(msg.find("tzdata"), std::string::npos) << msg;
  }
}

}  // namespace
}  // namespace jurisdiction
