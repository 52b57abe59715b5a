// The evidence bundle on SQLite.
#include <openssl/sha.h>

#include "handler/tribunal/evidence_cases.h"
#include "store/testing/testdb.h"

namespace tribunaltest {
namespace {

TEST(TribunalEvidence, PageBuildReplaceDownloadAndIsolation) {
  EvidenceEnv e;
  // The database is given a pointer to e's clock, so e is declared first and destroyed last.
  storetest::TestDB t{store::SQLiteOptions{&e.clock}};
  e.startEvidence(&t.db());
  t->ExecNoRLS(
      "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
      {kA, kB});
  evidenceCases(e);
}

}  // namespace
}  // namespace tribunaltest
