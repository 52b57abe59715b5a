// Rent receipts, receipt preference links and payment notices on PostgreSQL with row-level
// security, as the application role.
#include <gtest/gtest.h>

#include "handler/ledger/receipts_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "runtime/clock.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {
// Runs the shared receipt scenarios against a PostgreSQL store opened with two owners. Each test
// checks that a cluster is configured, builds its own harness under a distinct name, wraps it in a
// World and passes that to a scenario function, which holds the assertions.
const std::string kReceiptsPgA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kReceiptsPgB = "bbbbbbbb-0000-4000-8000-000000000002";

struct ReceiptsPgPG {
  // The store and the handler both keep a pointer to this clock. Members are destroyed in reverse
  // order, so declaring it first keeps it alive until they are gone.
  runtime::FakeClock clock{tenancytest::kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  receipttest::MemoryDocs docs;
  explicit ReceiptsPgPG(const std::string& name) {
    db = pgtest::OpenWithTwoOwners(name, kReceiptsPgA, kReceiptsPgB, &clock);
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = "test-secret";
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
    h.DocumentStore = &docs;
  }
  std::string ownerEmail() {
    std::string e;
    // This lookup names the owner by id because it runs outside any owner scope.
    db->QueryRowNoRLS("SELECT email FROM owners WHERE id = $1::uuid", {kReceiptsPgA}).Scan(e);
    return e;
  }
};
}  // namespace

TEST(RentReceiptsPG, PageMailDocumentsAndAutomaticReceipts) {
  // A failed ASSERT returns from the test, so the harness is not built without a cluster.
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  ReceiptsPgPG p("receipts");
  receipttest::World w{p.h, p.cfg, kReceiptsPgA, kReceiptsPgB, p.ownerEmail()};
  receipttest::RunReceipts(w, p.docs);
}

TEST(RentReceiptsPG, PreferenceLinks) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  ReceiptsPgPG p("receipt_links");
  receipttest::World w{p.h, p.cfg, kReceiptsPgA, kReceiptsPgB, p.ownerEmail()};
  receipttest::RunPreferenceLinks(w);
}

TEST(RentReceiptsPG, PaymentNoticesAndOptOut) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  ReceiptsPgPG p("payment_notices");
  receipttest::World w{p.h, p.cfg, kReceiptsPgA, kReceiptsPgB, p.ownerEmail()};
  receipttest::RunPaymentNotices(w);
}
