// Test databases.
#include "store/testing/testdb.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "runtime/ids.h"
#include "store/migrations/migrate.h"

namespace storetest {

TestDB::TestDB(store::SQLiteOptions opts) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tb-testdb-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("testdb: mkdtemp failed");
  dir_ = buf.data();
  path_ = dir_ + "/tallowbrook.db";
  db_ = store::SQLiteStore::Open(path_, opts);
  migrations::Migrate(db_->RawDB());
  db_->ResetStatements();
}

TestDB::~TestDB() {
  db_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string TestDB::AddOwner(const std::string& email, const std::string& jurisdiction, const std::string& accountType) {
  std::string id = runtime::New();
  db_->ExecNoRLS("INSERT INTO owners (id, email, full_name, jurisdiction, account_type) VALUES ($1, $2, $3, $4, $5)",
                 {id, email, "Owner " + email, jurisdiction, accountType});
  return id;
}

}  // namespace storetest
