// Single writes on a bench portfolio, as their pages make them: a rent change, a payment to a
// tenancy, a hand-entered credit for the matcher, an expense, each in its own transaction of the
// owner, in turn over the owner's let properties. Prints each write's p50 and p99 in milliseconds.
// The portfolio is changed: run it on a copy.
//
//   writes_portfolio <database file | PostgreSQL URL> <owner id> [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "handler/ledger/transactions.h"
#include "handler/money/expenses.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "model/expense.h"
#include "open_store.h"
#include "runtime/clock.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <database file | PostgreSQL URL> <owner id> [repetitions]\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1], owner = argv[2];
  const int reps = argc > 3 ? std::atoi(argv[3]) : 200;
  try {
    std::unique_ptr<store::Store> db = benchdata::OpenStore(target);
    const runtime::Clock& clock = runtime::SystemClock();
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
    auto timed = [&](const char* name, const std::function<void(store::Querier&, int)>& write) {
      std::vector<double> ms;
      for (int i = 0; i < reps; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        db->WithOwner(owner, [&](store::Querier& q) { write(q, i); });
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      }
      std::sort(ms.begin(), ms.end());
      std::printf("%-16s p50 %.2f ms  p99 %.2f ms  (%d)\n", name, ms[ms.size() / 2],
                  ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], reps);
    };
    timed("rent change", [&](store::Querier& q, int i) {
      const Let& l = lets[size_t(i) % lets.size()];
      handler::recordRentChangeTx(q, l.property, today, 50000 + (i % 7) * 1000, "weekly", clock);
    });
    timed("payment", [&](store::Querier& q, int i) {
      const Let& l = lets[size_t(i) % lets.size()];
      handler::recordTransactionTx(q, {today, "Rent", 50000 + i, "CREDIT", "", l.tenancy}, todays);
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
  } catch (const std::exception& e) {
    std::fprintf(stderr, "writes_portfolio: %s\n", e.what());
    return 1;
  }
  return 0;
}
