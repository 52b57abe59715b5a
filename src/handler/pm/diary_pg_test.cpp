// The viewing diary and the enquiry pipeline on PostgreSQL with row-level security.
#include "handler/pm/diary_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Fixed ids in UUID form, handed to the database opener, which creates the two accounts under
// them.
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

// The clock is declared before the database because the database is opened with its address, and
// members are built in that order. The handler holds plain pointers to the others, so the whole
// must outlive its calls.
struct Env {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8}};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;
  explicit Env(const std::string& name) : db(pgtest::OpenWithTwoOwners(name, kA, kB, &clock)) {
    // Run outside row-level security so that one statement turns both accounts into managers.
    db->ExecNoRLS("UPDATE owners SET account_type = 'pm'", {});
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
};

TEST(PMDiaryPG, Viewings) {
  Env e("pmdiary");
  diarycases::diary(e.h, e.clock, *e.db, kA, kB);
}

TEST(PMDiaryPG, ViewingFormPicksFromManyPropertiesBySearch) {
  Env e("pmdiarypick");
  diarycases::viewingPicker(e.h, e.clock, *e.db, kA, kB);
}

TEST(PMDiaryPG, Pipeline) {
  Env e("pmpipeline");
  diarycases::pipeline(e.h, *e.db, kA, kB);
}

TEST(PMDiaryPG, ViewingRequestInThePropertysZone) {
  Env e("pmviewreq");
  diarycases::viewingRequest(e.h, *e.db, kA, kB);
}

}  // namespace
}  // namespace handler
