// Single writes on a bench portfolio, as their pages make them: a rent change, a payment to a
// tenancy (and the same payments all to one tenancy), a hand-entered credit for the matcher, an
// expense, each in its own transaction of the owner, in turn over the owner's let properties; a
// new tenancy, each of a property and tenant added for it beforehand (not timed); and a property
// and a tenant as their forms add them. Prints each write's p50 and p99 in milliseconds over the
// writes after the first, and the first's own time; on SQLite also the median of the writer's
// statements a write runs and of the virtual machine's steps they take (the generated upkeep's
// triggers with the statements that fire them), figures that the machine's load does not move.
// The portfolio is changed: run it on a copy.
//
//   writes_portfolio <database file | PostgreSQL URL> <owner id> [repetitions] [write,...]
//
// The last argument names the writes to time ("payment,new tenancy"); without it, every one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "handler/activity.h"
#include "handler/ledger/transactions.h"
#include "handler/money/expenses.h"
#include "handler/properties/properties.h"
#include "handler/tenancies/tenancy_tx.h"
#include "handler/tenants/tenants.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "model/expense.h"
#include "model/tenant.h"
#include "open_store.h"
#include "runtime/clock.h"
#include "runtime/ids.h"
#include "store/sqlite/sqlite_store.h"
#include "store/store.h"

namespace {

// The statements the SQLite writer finishes and the steps they take, summed from when it is set.
struct StepCount {
  std::int64_t statements = 0, steps = 0;
  static int onProfile(unsigned, void* self, void* stmt, void*) {
    auto* c = static_cast<StepCount*>(self);
    ++c->statements;
    c->steps += sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt), SQLITE_STMTSTATUS_VM_STEP, 1);
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <database file | PostgreSQL URL> <owner id> [repetitions] [write,...]\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1], owner = argv[2];
  const int reps = argc > 3 ? std::atoi(argv[3]) : 200;
  const std::string only = argc > 4 ? "," + std::string(argv[4]) + "," : "";
  try {
    std::unique_ptr<store::Store> db = benchdata::OpenStore(target);
    const runtime::Clock& clock = runtime::SystemClock();
    StepCount count;
    auto* lite = dynamic_cast<store::SQLiteStore*>(db.get());
    if (lite)
      lite->WithRawDB(
          [&](sqlite3* raw) { sqlite3_trace_v2(raw, SQLITE_TRACE_PROFILE, &StepCount::onProfile, &count); });
    struct Let {
      std::string property, tenancy;
    };
    std::vector<Let> lets;
    db->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT property_id::text, id::text FROM tenancies WHERE owner_id = $1::uuid AND end_date IS NULL "
          "AND activated_at IS NOT NULL ORDER BY id LIMIT $2",
          {q.OwnerID(), std::int64_t(reps)});
      while (rows.Next()) {
        Let& l = lets.emplace_back();
        rows.Scan(l.property, l.tenancy);
      }
    });
    if (lets.empty()) {
      std::fprintf(stderr, "writes_portfolio: the owner has no open tenancy\n");
      return 1;
    }
    const auto todays = jurisdiction::Todays::At(clock.Now(), jurisdiction::GetByCode("NZ"));
    const std::string today = todays.Account();
    auto timed = [&](const char* name, const std::function<void(store::Querier&, int)>& write,
                     const std::function<void(store::Querier&, int)>& before = {}) {
      if (!only.empty() && only.find("," + std::string(name) + ",") == std::string::npos) return;
      std::vector<double> ms;
      std::vector<std::int64_t> statements, steps;
      for (int i = 0; i < reps; ++i) {
        if (before) db->WithOwner(owner, [&](store::Querier& q) { before(q, i); });
        const StepCount was = count;
        const auto t0 = std::chrono::steady_clock::now();
        db->WithOwner(owner, [&](store::Querier& q) { write(q, i); });
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        statements.push_back(count.statements - was.statements);
        steps.push_back(count.steps - was.steps);
      }
      // The first of a write on the connection is told apart: it compiles the trigger functions
      // that write fires (on PostgreSQL), as only a connection's first such write does.
      const double first = ms.front();
      if (ms.size() > 1) ms.erase(ms.begin());
      std::sort(ms.begin(), ms.end());
      std::printf("%-16s p50 %.2f ms  p99 %.2f ms  (%d; the first %.2f ms)", name, ms[ms.size() / 2],
                  ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], reps, first);
      if (lite) {
        std::sort(statements.begin(), statements.end());
        std::sort(steps.begin(), steps.end());
        std::printf("  statements %lld  steps %lld", static_cast<long long>(statements[statements.size() / 2]),
                    static_cast<long long>(steps[steps.size() / 2]));
      }
      std::printf("\n");
    };
    timed("rent change", [&](store::Querier& q, int i) {
      const Let& l = lets[size_t(i) % lets.size()];
      handler::recordRentChangeTx(q, l.property, today, 50000 + (i % 7) * 1000, "weekly", clock);
    });
    timed("payment", [&](store::Querier& q, int i) {
      const Let& l = lets[size_t(i) % lets.size()];
      handler::recordTransactionTx(q, {today, "Rent", 50000 + i, "CREDIT", "", l.tenancy}, todays);
    });
    // The same payments to one tenancy, as a day's payments posted on its page: what a payment reads
    // of its tenancy's earlier lines shows as they grow.
    timed("payment to one", [&](store::Querier& q, int i) {
      handler::recordTransactionTx(q, {today, "Rent", 50000 + i, "CREDIT", "", lets.front().tenancy}, todays);
    });
    timed("unmatched credit", [&](store::Querier& q, int i) {
      handler::recordTransactionTx(q, {today, "Payment " + std::to_string(i), 70000 + i, "CREDIT", "", ""}, todays);
    });
    timed("expense", [&](store::Querier& q, int i) {
      model::Expense e;
      e.PropertyID = lets[size_t(i) % lets.size()].property;
      e.Category = "repairs";
      e.Description = "Tap washer";
      e.AmountCents = 4500 + i;
      e.ExpenseDate = today;
      handler::createExpenseTx(q, e);
    });
    // A let of a property of its own, with its tenant, as the new-tenancy form posts it.
    std::string property, tenant;
    timed(
        "new tenancy",
        [&](store::Querier& q, int) {
          handler::TenancyParams p;
          p.PropertyID = property;
          p.TenantID = tenant;
          p.StartDate = today;
          p.TenancyType = "periodic";
          p.PaymentFrequency = "weekly";
          p.RentCentsPerPeriod = 60000;
          p.WeeklyRentCents = 60000;
          handler::rulesOfProperty(q, property);
          const std::string id = handler::createTenancyTx(q, p, handler::Activation::Live, clock);
          handler::logActivityTx(q, nullptr, owner, id, property, "tenancy.create", "Created tenancy");
        },
        [&](store::Querier& q, int i) {
          model::PropertyRequest r;
          r.AddressLine1 = std::to_string(i + 1) + " Bench Let Road " + runtime::New().substr(0, 8);
          r.City = "Hamilton";
          r.Postcode = "3200";
          r.Country = "NZ";
          r.PropertyType = "house";
          property = handler::createPropertyTx(q, r, clock.Now())->ID;
          tenant = runtime::New();
          q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)",
                 {tenant, q.OwnerID(), "Bench Tenant " + std::to_string(i)});
        });
    // A property and a tenant as their forms add them, each with its activity line.
    timed("property", [&](store::Querier& q, int i) {
      model::PropertyRequest r;
      r.AddressLine1 = std::to_string(i + 1) + " Bench Added Street " + runtime::New().substr(0, 8);
      r.Suburb = "Frankton";
      r.City = "Hamilton";
      r.Postcode = "3204";
      r.Country = "NZ";
      r.PropertyType = "residential";
      r.Bedrooms = 3;
      const std::string id = handler::createPropertyTx(q, r, clock.Now())->ID;
      handler::logActivityTx(q, nullptr, owner, "", id, "property.create", "Created property");
    });
    timed("tenant", [&](store::Querier& q, int i) {
      model::Tenant t;
      t.FullName = "Bench Added Tenant " + std::to_string(i);
      t.Email = "added-tenant-" + std::to_string(i) + "@example.com";
      t.Phone = "021 555 " + std::to_string(1000 + i);
      handler::createTenantTx(q, t);
      handler::logActivityTx(q, nullptr, owner, "", "", "tenant.create", "Created tenant: " + t.FullName);
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "writes_portfolio: %s\n", e.what());
    return 1;
  }
  return 0;
}
