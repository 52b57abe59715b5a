// The kept figures against their definitions on SQLite.
#include <set>
#include "kept/kept_cases_test.h"
#include "kept/kept_parity_test.h"

#include "store/testing/testdb.h"

TEST(Kept, MovesKeepEveryFigure) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  kepttest::RunMovesKeepEveryFigure(db.db(), a, b);
}

TEST(Kept, CheckReportsAndRebuildRepairs) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  kepttest::RunCheckReportsAndRebuildRepairs(db.db(), a, b);
}

// Every kept figure is listed once; one with a definition names its keys and figures.
TEST(Kept, RegistryListsEachFigureOnce) {
  std::set<std::string> seen;
  for (const auto& f : kept::Registry()) {
    EXPECT_TRUE(seen.insert(f.table).second) << f.table;
    EXPECT_FALSE(f.feeds.empty()) << f.table;
    EXPECT_EQ(f.definition.empty(), f.mark) << f.table;
    if (!f.mark) {
      EXPECT_FALSE(f.figures.empty()) << f.table;
    }
  }
}

TEST(Kept, EachFigureCorruptedIsReportedAndRebuilt) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  kepttest::RunEachFigureCorruptedIsReportedAndRebuilt(db.db(), a, b);
}

// The parity test's reading of triggers finds the fault it is there for: a figure whose triggers
// fire on a line's amount, status and date but not its owner (nor, through a WHEN that keeps only
// those changes, on an owner the OF list names), while a figure reached through a function and the
// triggers of a table it writes is found fed.
TEST(Kept, ParityFindsAColumnWhoseUpdateFiresNoUpkeep) {
  keptparity::Schema s;
  s.tables = {"transactions", "tenancy_day_income", "tenancy_payment_totals", "tenancy_income_since_start"};
  s.functions["income_add"] = "begin insert into tenancy_day_income (tenancy_id) values (new.id); end";
  auto add = [&](const std::string& name, const std::string& sql) {
    keptparity::Trigger t;
    t.name = name;
    keptparity::parseHeader(sql.substr(0, sql.find(" BEGIN")), t);
    const size_t when = sql.find(" WHEN ");
    if (when != std::string::npos) t.when = keptparity::lower(sql.substr(when, sql.find(" BEGIN") - when));
    t.body = keptparity::lower(sql.substr(sql.find(" BEGIN")));
    s.triggers.push_back(t);
  };
  add("totals_txn_update",
      "CREATE TRIGGER totals_txn_update AFTER UPDATE OF amount_cents, match_status, txn_date ON transactions BEGIN "
      "UPDATE tenancy_payment_totals SET paid_cents = 0; END");
  add("day_txn_update",
      "CREATE TRIGGER day_txn_update AFTER UPDATE OF owner_id, amount_cents ON transactions WHEN "
      "OLD.amount_cents IS NOT NEW.amount_cents BEGIN SELECT income_add(NEW.id); END");
  add("since_start",
      "CREATE TRIGGER since_start AFTER INSERT OR UPDATE ON tenancy_day_income BEGIN "
      "UPDATE tenancy_income_since_start SET income_cents = 0; END");
  keptparity::Reaches reach;
  EXPECT_TRUE(keptparity::fires(s, reach, "transactions", "amount_cents", "tenancy_payment_totals"));
  EXPECT_FALSE(keptparity::fires(s, reach, "transactions", "owner_id", "tenancy_payment_totals"));
  EXPECT_TRUE(keptparity::fires(s, reach, "transactions", "amount_cents", "tenancy_income_since_start"));
  EXPECT_FALSE(keptparity::fires(s, reach, "transactions", "owner_id", "tenancy_day_income"));
  EXPECT_FALSE(keptparity::fires(s, reach, "transactions", "txn_date", "tenancy_day_income"));
}
