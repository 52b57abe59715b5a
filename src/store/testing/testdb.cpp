// Test databases.
#include "store/testing/testdb.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "runtime/ids.h"
#include "store/migrations/migrate.h"

namespace storetest {

namespace {

std::string newTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tb-testdb-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("testdb: mkdtemp failed");
  return buf.data();
}

// The carried migration files' fingerprint, as hex: a template made from other files is not used.
std::string migrationsFingerprint() {
  char hex[17];
  const std::uint64_t fp = embed::Fingerprint(migrations::Files()) * 31 + embed::Fingerprint(migrations::UpkeepFiles());
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fp));
  return hex;
}

// A process's own template folder, removed when the process ends.
struct OwnFolder {
  std::string dir;
  ~OwnFolder() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

// A database file migrated to the newest version, made once and copied for each test's database
// (migrating takes most of a second; a copy, milliseconds). Under a test run (TB_BUILD_DIR set)
// it is kept in the build tree, one per set of migrations, for every test process of the build;
// otherwise in a folder of the process's own.
const std::string& migratedTemplate() {
  static std::once_flag once;
  static std::string path;
  static OwnFolder own;
  std::call_once(once, [] {
    std::string dir;
    if (const char* b = std::getenv("TB_BUILD_DIR"); b && *b) {
      dir = std::string(b) + "/testdb-templates";
      std::filesystem::create_directories(dir);
    } else {
      own.dir = newTempDir();
      dir = own.dir;
    }
    std::string file = dir + "/migrated-" + migrationsFingerprint() + ".db";
    if (!std::filesystem::exists(file)) {
      // Built under a name of this process's own and renamed into place, so a process never
      // copies a half-made template.
      std::string building = file + ".building-" + std::to_string(::getpid());
      {
        store::SQLiteOptions o;
        o.readers = 0;
        auto db = store::SQLiteStore::Open(building, o);
        migrations::Migrate(db->RawDB());
        // Everything into the main file, which is all that is copied.
        if (sqlite3_exec(db->RawDB(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK) {
          throw std::runtime_error(std::string("testdb: checkpoint: ") + sqlite3_errmsg(db->RawDB()));
        }
      }
      std::filesystem::rename(building, file);
      // Templates of earlier migration sets are of no further use.
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::string n = e.path().filename().string();
        if (n.rfind("migrated-", 0) == 0 && e.path().string() != file && n.find(".building-") == std::string::npos) {
          std::filesystem::remove(e.path(), ec);
        }
      }
    }
    path = file;
  });
  return path;
}

}  // namespace

void CopyMigratedDatabase(const std::string& path) { std::filesystem::copy_file(migratedTemplate(), path); }

TestDB::TestDB(store::SQLiteOptions opts) {
  dir_ = newTempDir();
  path_ = dir_ + "/tallowbrook.db";
  std::filesystem::copy_file(migratedTemplate(), path_);
  db_ = store::SQLiteStore::Open(path_, opts);
  db_->ResetStatements();
}

TestDB::~TestDB() {
  db_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string TestDB::AddOwner(const std::string& email, const std::string& jurisdiction,
                             const std::string& accountType) {
  std::string id = runtime::New();
  db_->ExecNoRLS("INSERT INTO owners (id, email, full_name, jurisdiction, account_type) VALUES ($1, $2, $3, $4, $5)",
                 {id, email, "Owner " + email, jurisdiction, accountType});
  return id;
}

}  // namespace storetest
