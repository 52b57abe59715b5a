// The `kept` command: opens the database the server would (DATABASE_URL, else the self-hosted data
// directory's file), migrated, and checks or rebuilds every registered kept figure per owner, and
// the text indexes.
#include "cmd/self_hosted/kept_command.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/self_hosted/cloud.h"
#include "kept/kept.h"
#include "kept/sample.h"
#include "runtime/settings.h"
#include "store/migrations/migrate.h"
#include "store/postgres/migrate.h"
#include "store/postgres/pg_store.h"
#include "store/sqlite/sqlite_store.h"

namespace cmd {
namespace {

// Gives the planner statistics for every table that has none. A database just restored from a dump
// has none until autovacuum reaches it, and some definitions are then planned as a scan of the
// owner's lines for each of its rows (tenancy_income_since_start ran past the statement timeout at
// 2,000 properties); with them the whole check takes seconds. Returns how many tables it analysed.
size_t analyzeTablesWithoutStatistics(store::Store& db) {
  std::vector<std::string> tables;
  db.WithAdmin([&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT quote_ident(relname) FROM pg_stat_user_tables WHERE schemaname = current_schema() AND "
        "last_analyze IS NULL AND last_autoanalyze IS NULL ORDER BY relname",
        {});
    while (rows.Next()) tables.emplace_back(rows.Get(0).s);
    std::string list;
    for (const auto& t : tables) list += (list.empty() ? "" : ", ") + t;
    if (!list.empty()) q.Exec("ANALYZE " + list, {});
  });
  return tables.size();
}

// A figure of an owner rebuilt: one taken in slices a slice at a time, as the sample check repairs
// it, each slice its own write. Whole, a large owner's rebuild writes every row in one statement,
// and the upkeep that statement fires for the figures summed from it (working out each of its rows'
// shares in one go) ran past the statement timeout at 2,000 properties on PostgreSQL.
template <class SlicesOf>
void rebuildFigure(store::Store& db, const kept::Figure& f, const std::string& owner, SlicesOf&& slicesOf) {
  if (f.scope != kept::Scope::Owner || !kept::TakenInSlices(f)) {
    kept::Rebuild(db, f, owner);
    return;
  }
  for (const auto& s : slicesOf(owner)) kept::Rebuild(db, f, owner, s);
}

int usage(const char* exe) {
  std::fprintf(stderr, "usage: %s kept check|rebuild [--owner ID]\n", exe);
  return 2;
}

}  // namespace

int KeptCommand(int argc, char** argv) {
  if (argc < 3) return usage(argv[0]);
  const std::string_view action = argv[2];
  if (action != "check" && action != "rebuild") return usage(argv[0]);
  std::string owner;
  if (argc == 5 && std::string_view(argv[3]) == "--owner") owner = argv[4];
  else if (argc != 3) return usage(argv[0]);

  const char* urlEnv = std::getenv("DATABASE_URL");
  const std::string url = urlEnv ? urlEnv : "";
  std::unique_ptr<store::PostgresStore> pg;
  std::unique_ptr<store::SQLiteStore> lite;
  try {
    if (url.empty()) {
      const std::string path = (std::filesystem::path(runtime::selfHostedDataDir()) / "tallowbrook.db").string();
      if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "no database at %s (set TALLOWBROOK_DATA_DIR or DATABASE_URL)\n", path.c_str());
        return 1;
      }
      lite = store::SQLiteStore::Open(path);
    } else if (cloud::DatabaseKind(url) == cloud::Database::Postgres) {
      store::MigratePostgres(url);
      store::PostgresOptions o;
      o.url = url;
      o.poolSize = 2;
      o.statementTimeout = std::chrono::minutes(5);
      pg = store::PostgresStore::Open(o);
    } else if (cloud::DatabaseKind(url) == cloud::Database::SQLite) {
      lite = store::SQLiteStore::Open(url.substr(7));
    } else {
      std::fprintf(stderr, "DATABASE_URL must be a postgres:// or postgresql:// URL, or sqlite:PATH\n");
      return 1;
    }
    if (lite) {
      migrations::Migrate(lite->RawDB());
      lite->ResetStatements();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot open database: %s\n", e.what());
    return 1;
  }
  store::Store& db = pg ? static_cast<store::Store&>(*pg) : static_cast<store::Store&>(*lite);

  try {
    if (pg) {
      const size_t analyzed = analyzeTablesWithoutStatistics(db);
      if (analyzed > 0) std::fprintf(stderr, "analyzed %zu tables that had no planner statistics\n", analyzed);
    }
    std::vector<std::string> owners;
    if (!owner.empty()) owners.push_back(store::NormalizeID(owner));
    else owners = kept::Owners(db);
    // Each owner's slices, read once for all its figures.
    std::map<std::string, std::vector<kept::Slice>> slices;
    const auto slicesOf = [&](const std::string& o) -> const std::vector<kept::Slice>& {
      auto it = slices.find(o);
      if (it == slices.end()) it = slices.emplace(o, kept::OwnerSlices(db, o)).first;
      return it->second;
    };
    // Each owner's figures for each owner; the platform's figures once, on a run over every owner.
    // A check leaves out the marks (nothing to compare) and the figures a scheduled job works out
    // in full (stale by design between its runs), and says how many of the latter it left.
    size_t differences = 0, checked = 0, scheduled = 0;
    for (const auto& f : kept::Registry()) {
      const bool platform = f.scope == kept::Scope::Platform;
      if (platform && !owner.empty()) continue;
      if (f.mark && action == "check") continue;
      if (f.scheduled && action == "check") {
        ++scheduled;
        continue;
      }
      ++checked;
      const std::vector<std::string> scopes = platform ? std::vector<std::string>{""} : owners;
      for (const auto& o : scopes) {
        if (action == "rebuild") {
          rebuildFigure(db, f, o, slicesOf);
          continue;
        }
        for (const auto& d : kept::Check(db, f, o)) {
          ++differences;
          const std::string whose = platform ? "platform" : "owner " + d.ownerID;
          std::printf("%s %s [%s]: kept %s, worked out %s\n", d.table.c_str(), whose.c_str(), d.key.c_str(),
                      d.kept.empty() ? "(no row)" : d.kept.c_str(), d.worked.empty() ? "(no row)" : d.worked.c_str());
        }
      }
    }
    // The text indexes once, as the platform's figures, on a run over every owner: each is every
    // account's rows in one index, which its check (FTS5's, of the whole table) and rebuild take
    // whole. Each exists where its entry says.
    const kept::Dialect dialect = pg ? kept::Dialect::Postgres : kept::Dialect::SQLite;
    size_t indexes = 0;
    for (const auto& t : kept::TextIndexes()) {
      if (!owner.empty() || !kept::In(t, dialect)) continue;
      ++indexes;
      if (action == "rebuild") {
        kept::Rebuild(db, t, dialect);
        continue;
      }
      const std::string problem = kept::Check(db, t, dialect);
      if (problem.empty()) continue;
      ++differences;
      std::printf("%s: differs from %s: %s\n", t.table.c_str(), t.content.c_str(), problem.c_str());
    }
    const char* ownerWord = owners.size() == 1 ? "owner" : "owners";
    const std::string andIndexes =
        indexes == 0 ? "" : " and " + std::to_string(indexes) + (indexes == 1 ? " text index" : " text indexes");
    if (action == "rebuild") {
      std::printf("rebuilt %zu figures%s for %zu %s\n", checked, andIndexes.c_str(), owners.size(), ownerWord);
      return 0;
    }
    std::printf("%zu differences in %zu figures%s for %zu %s", differences, checked, andIndexes.c_str(), owners.size(),
                ownerWord);
    if (scheduled > 0) std::printf(" (%zu worked out by a scheduled job, not checked)", scheduled);
    std::printf("\n");
    return differences == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kept %s failed: %s\n", std::string(action).c_str(), e.what());
    return 1;
  }
}

}  // namespace cmd
