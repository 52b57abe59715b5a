// The evidence bundle on PostgreSQL with row-level security, as the application role.
#include <openssl/sha.h>

#include "handler/tribunal/evidence_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace tribunaltest {
namespace {

TEST(TribunalEvidenceOnPostgres, PageBuildReplaceDownloadAndIsolation) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  EvidenceEnv e;
  auto pg = pgtest::OpenWithTwoOwners("tribunal_evidence", kA, kB, &e.clock);
  e.startEvidence(pg.get());
  evidenceCases(e);
}

}  // namespace
}  // namespace tribunaltest
