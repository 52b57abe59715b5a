// The two databases hold one logical schema: every table and column of the embedded database's
// migrations exists in the cloud database's, with the PostgreSQL type its SQLite type maps to and
// the same NOT NULL rule, and nothing more.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "store/migrations/migrate.h"
#include "store/postgres/migrate.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace store {
namespace {

struct Column {
  std::string type;
  bool notNull = false;
  bool primaryKey = false;
};
using Schema = std::map<std::string, std::map<std::string, Column>>;

// SQLite's full-text tables (FTS5 virtual tables): a text index is each database's own machinery
// under one name (on PostgreSQL a table of the texts with a trigram index), not a table of the
// shared schema.
std::set<std::string> sqliteTextIndexes() {
  auto path = std::filesystem::temp_directory_path() / ("tb_schema_fts_" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  migrations::Migrate(db);
  std::set<std::string> out;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'virtual'", -1, &st,
                     nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) out.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::filesystem::remove(path);
  return out;
}

// The bookkeeping tables of the two migration runners.
const std::set<std::string> kRunnerTables = {"schema_version", "schema_migrations"};

Schema sqliteSchema() {
  auto path = std::filesystem::temp_directory_path() / ("tb_schema_" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  migrations::Migrate(db);
  Schema out;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(
      db,
      "SELECT m.name, p.name, upper(p.type), p.\"notnull\", p.pk FROM sqlite_master m, pragma_table_info(m.name) p "
      "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' "
      // A full-text index and its shadow tables are SQLite's own machinery (PostgreSQL
      // has an index there), not tables of the shared schema.
      "AND m.name IN (SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table')",
      -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (kRunnerTables.count(table)) continue;
    out[table][reinterpret_cast<const char*>(sqlite3_column_text(st, 1))] = {reinterpret_cast<const char*>(
                                                                                 sqlite3_column_text(st, 2)),
                                                                             sqlite3_column_int(st, 3) != 0,
                                                                             sqlite3_column_int(st, 4) != 0};
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::filesystem::remove(path);
  return out;
}

Schema postgresSchema() {
  std::string url = pgtest::NewDatabase("schema");
  MigratePostgres(url);
  PostgresOptions o;
  o.url = url;
  auto db = PostgresStore::Open(o);
  Schema out;
  auto rows = db->QueryNoRLS(
      "SELECT c.table_name, c.column_name, c.data_type, c.is_nullable = 'NO', "
      "EXISTS (SELECT 1 FROM information_schema.key_column_usage k JOIN information_schema.table_constraints t "
      "ON t.constraint_name = k.constraint_name AND t.table_name = k.table_name "
      "WHERE t.constraint_type = 'PRIMARY KEY' AND k.table_name = c.table_name AND k.column_name = c.column_name) "
      "FROM information_schema.columns c JOIN information_schema.tables tb "
      "ON tb.table_name = c.table_name AND tb.table_schema = c.table_schema "
      "WHERE c.table_schema = 'public' AND tb.table_type = 'BASE TABLE'");
  while (rows.Next()) {
    std::string table, col;
    Column c;
    rows.Scan(table, col, c.type, c.notNull, c.primaryKey);
    if (kRunnerTables.count(table)) continue;
    out[table][col] = c;
  }
  return out;
}

// The PostgreSQL types a SQLite declared type stands for (a text array is held as JSON text).
bool typesMatch(const std::string& sqlite, const std::string& pg) {
  static const std::map<std::string, std::set<std::string>> kMap = {
      {"TEXT", {"text", "uuid", "date", "timestamp with time zone", "ARRAY"}},
      {"DATETIME", {"timestamp with time zone"}},
      {"INTEGER", {"integer", "bigint", "boolean"}},
      {"REAL", {"double precision"}},
      {"BLOB", {"bytea"}},
  };
  auto it = kMap.find(sqlite);
  return it != kMap.end() && it->second.count(pg) > 0;
}

TEST(Schema, BothDatabasesHoldTheSameTablesAndColumns) {
  Schema lite = sqliteSchema();
  Schema pg = postgresSchema();
  ASSERT_GT(lite.size(), 50u);
  std::vector<std::string> problems;
  for (const auto& [table, cols] : lite) {
    auto t = pg.find(table);
    if (t == pg.end()) {
      problems.push_back("table " + table + " is missing in PostgreSQL");
      continue;
    }
    for (const auto& [name, c] : cols) {
      auto p = t->second.find(name);
      if (p == t->second.end()) {
        problems.push_back(table + "." + name + " is missing in PostgreSQL");
        continue;
      }
      if (!typesMatch(c.type, p->second.type))
        problems.push_back(table + "." + name + ": SQLite " + c.type + " but PostgreSQL " + p->second.type);
      // A PostgreSQL primary key is NOT NULL by itself; SQLite's only when declared so.
      if (c.notNull != p->second.notNull && !p->second.primaryKey)
        problems.push_back(table + "." + name + ": NOT NULL differs");
    }
    for (const auto& [name, c] : t->second)
      if (!cols.count(name)) problems.push_back(table + "." + name + " is missing in SQLite");
  }
  const std::set<std::string> textIndexes = sqliteTextIndexes();
  EXPECT_TRUE(textIndexes.count("transactions_text"));
  for (const auto& [table, cols] : pg)
    if (!lite.count(table) && !textIndexes.count(table)) problems.push_back("table " + table + " is missing in SQLite");
  EXPECT_TRUE(problems.empty()) << problems.size() << " differences:\n" << ::testing::PrintToString(problems);
}

}  // namespace
}  // namespace store
