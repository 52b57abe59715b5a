// For tests: a fresh, fully migrated database in a temporary folder, and small row builders.
#pragma once
#include <memory>
#include <string>

#include "store/sqlite/sqlite_store.h"

namespace storetest {

// Writes a database file at path migrated to the newest version (a copy of the template the test
// databases are made from), for a server under test that would otherwise migrate one from nothing.
void CopyMigratedDatabase(const std::string& path);

class TestDB {
 public:
  // A new database file under a new temporary folder, migrated to the newest version.
  explicit TestDB(store::SQLiteOptions opts = {});
  ~TestDB();
  store::SQLiteStore& db() { return *db_; }
  store::SQLiteStore* operator->() { return db_.get(); }
  const std::string& path() const { return path_; }

  // Inserts an owner row and returns its id.
  std::string AddOwner(const std::string& email, const std::string& jurisdiction = "NZ",
                       const std::string& accountType = "landlord");

 private:
  std::string dir_;
  std::string path_;
  std::unique_ptr<store::SQLiteStore> db_;
};

}  // namespace storetest
