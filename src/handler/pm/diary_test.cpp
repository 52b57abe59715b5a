// The viewing diary and the enquiry pipeline on a migrated SQLite database.
#include "handler/pm/diary_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

struct DiaryEnv {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  Handler h;
  std::string a = t.AddOwner("a@example.com", "NZ", "pm"), b = t.AddOwner("b@example.com", "NZ", "pm");
  DiaryEnv() {
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
};

TEST(PMDiary, Viewings) {
  DiaryEnv e;
  diarycases::diary(e.h, e.clock, e.t.db(), e.a, e.b);
}

TEST(PMDiary, ViewingFormPicksFromManyPropertiesBySearch) {
  DiaryEnv e;
  diarycases::viewingPicker(e.h, e.clock, e.t.db(), e.a, e.b);
}

TEST(PMDiary, Pipeline) {
  DiaryEnv e;
  diarycases::pipeline(e.h, e.t.db(), e.a, e.b);
}

TEST(PMDiary, ViewingRequestInThePropertysZone) {
  DiaryEnv e;
  diarycases::viewingRequest(e.h, e.t.db(), e.a, e.b);
}

TEST(PMDiary, TimesInTheManagersZone) {
  auto nz = jurisdiction::Zone::Named("Pacific/Auckland");
  using namespace std::chrono;
  // 01:30 UTC shows 1:30pm in winter and 2:30pm in summer; midnight and noon on the 12-hour clock.
  EXPECT_EQ(fmtDatetime(sys_days{year{2025} / 6 / 2} + hours{1} + minutes{30}, nz), "Mon 2 Jun 2025, 1:30pm");
  EXPECT_EQ(fmtDatetime(sys_days{year{2025} / 1 / 6} + hours{1} + minutes{30}, nz), "Mon 6 Jan 2025, 2:30pm");
  EXPECT_EQ(fmtDatetime(sys_days{year{2025} / 6 / 1} + hours{12} + minutes{5}, nz), "Mon 2 Jun 2025, 12:05am");
  EXPECT_EQ(fmtDatetime(sys_days{year{2025} / 6 / 2}, nz), "Mon 2 Jun 2025, 12:00pm");
  // 2:30 on the spring-forward night does not exist: the instant of the change (14:00 UTC).
  EXPECT_EQ(parseViewingTime("2025-09-28T02:30", nz), sys_days{year{2025} / 9 / 27} + hours{14});
  for (const char* bad :
       {"", "2025-07-01 10:00", "2025-07-01T1:00", "2025-07-01T24:00", "2025-13-01T10:00", "x2025-07-01T10:00"})
    EXPECT_FALSE(parseViewingTime(bad, nz)) << bad;
}

}  // namespace
}  // namespace handler
