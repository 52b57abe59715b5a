// A bank statement imported into a bench portfolio through the import's handlers, as the owner's
// browser drives them: the upload, the preview, the confirm, then the import to its end (its lines
// stored slice by slice and the rent matcher run over them). Prints the milliseconds from the
// confirm to the import's end, and the lines stored. The portfolio is changed: run it on a copy
// (bench/import_sizes.sh does).
//
//   import_portfolio <database file | PostgreSQL URL> <owner id> [lines] [first]
//
// The statement is bench/load.sh's: each line its own payment, "PAYMENT FROM TENANT NUMBER i", for
// i from first (default 0), so that imports in a row with their own first numbers store lines of
// their own.
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "handler/banking/csv_import.h"
#include "handler/banking/csv_import_cases.h"
#include "handler/handler.h"
#include "open_store.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/go.h"

namespace {

std::string statement(int lines, int first) {
  std::string s = "Date,Description,Amount,Reference\n";
  char line[128];
  for (int i = first; i < first + lines; ++i) {
    std::snprintf(line, sizeof line, "%02d/%02d/2025,PAYMENT FROM TENANT NUMBER %d,%d.00,REF%d\n", 1 + i % 28,
                  1 + i % 12, i, 1000 + i, i);
    s += line;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <database file | PostgreSQL URL> <owner id> [lines] [first]\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1], owner = argv[2];
  const int lines = argc > 3 ? std::atoi(argv[3]) : 100000;
  const int first = argc > 4 ? std::atoi(argv[4]) : 0;
  try {
    std::unique_ptr<store::Store> db = benchdata::OpenStore(target);
    runtime::Config cfg;
    handler::Handler h;
    h.DB = db.get();
    h.Cfg = &cfg;
    http::Request up = csvtest::upload(owner, "statement.csv", statement(lines, first));
    http::Response res;
    handler::UICSVImportPreview(h, up, res);
    const std::string loc = csvtest::location(res);
    if (csvtest::importIDOf(loc).empty()) {
      std::fprintf(stderr, "import_portfolio: the upload answered %d %s\n", res.status, loc.c_str());
      return 1;
    }
    http::Request get = csvtest::getImport(owner, loc);
    http::Response page;
    handler::UICSVImportStaged(h, get, page);
    http::Values form = csvtest::formOf(page.body, "/app/transactions/import/confirm");
    http::Request post = csvtest::post(owner, "/app/transactions/import/confirm", form);
    http::Response done;
    const auto t0 = std::chrono::steady_clock::now();
    handler::UICSVImportConfirm(h, post, done);
    runtime::WaitForBackgroundTasks(std::chrono::minutes(30));
    const auto t1 = std::chrono::steady_clock::now();
    std::int64_t stored = 0;
    db->WithOwner(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(SUM(imported_count), 0) FROM statement_imports WHERE owner_id = $1::uuid",
                 {q.OwnerID()})
          .Scan(stored);
    });
    std::printf("import %d lines: %.0f ms after the confirm, %lld stored\n", lines,
                std::chrono::duration<double, std::milli>(t1 - t0).count(), static_cast<long long>(stored));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "import_portfolio: %s\n", e.what());
    return 1;
  }
  return 0;
}
