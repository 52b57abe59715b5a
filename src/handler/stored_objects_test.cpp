// Pending objects: a row that commits keeps its object; an object whose row never committed is
// swept once an hour old, with what a cut-short write left, on the local store.
#include "handler/stored_objects.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "handler/tenancies/tenancy_fixture_testing.h"
#include "store/localdocs/localdocs.h"

using namespace handler;

namespace {

int countFiles(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) ++n;
  return n;
}

}  // namespace

TEST(StoredObjects, CommittedRowsKeepTheirObjectsOrphansAreSweptAfterAnHour) {
  tenancytest::Fixture f;
  char tmpl[] = "/tmp/tb-pending-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  auto docs = localdocs::Store::New(dir + "/documents", "https://tallowbrook");
  f.h.DocumentStore = docs.get();
  const std::string kept = f.owner + "/docs/a/kept.pdf", lost = f.owner + "/docs/b/lost.pdf",
                    never = f.owner + "/docs/c/never.pdf";

  // The upload whose row commits.
  putPendingObject(f.h, f.owner, kept, "application/pdf", "kept");
  f.t->WithOwner(f.owner, [&](store::Querier& q) { keepObjectTx(q, kept); });
  // The upload whose row's transaction rolled back (as a crash before the commit leaves it).
  putPendingObject(f.h, f.owner, lost, "application/pdf", "lost");
  try {
    f.t->WithOwner(f.owner, [&](store::Querier& q) {
      keepObjectTx(q, lost);
      throw std::runtime_error("crash");
    });
  } catch (const std::runtime_error&) {
  }
  // A record whose object was never written, and a temporary file a cut-short write left.
  f.t->ExecNoRLS("INSERT INTO pending_objects (s3_key, owner_id, created_at) VALUES ($1, $2, $3)",
                 {never, f.owner, f.clock.Now()});
  const std::string partial = dir + "/documents/" + f.owner + "/docs/b/x.pdf.tmp-0a1b2c";
  std::ofstream(partial) << "half";
  ASSERT_EQ(countFiles(dir), 3);

  // Under an hour old, nothing is touched (an upload may be under way).
  EXPECT_EQ(sweepPendingObjects(f.h, f.clock.Now() - kPendingObjectAge), 0);
  EXPECT_EQ(countFiles(dir), 3);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM pending_objects"), 2);

  // An hour on: the orphan, the empty record and the partial file go; the kept object stays.
  f.clock.Advance(std::chrono::minutes(61));
  struct utimbuf old {};
  old.actime = old.modtime = std::chrono::system_clock::to_time_t(f.clock.Now() - std::chrono::minutes(61));
  ::utime(partial.c_str(), &old);
  EXPECT_EQ(sweepPendingObjects(f.h, f.clock.Now() - kPendingObjectAge), 3);
  EXPECT_EQ(countFiles(dir), 1);
  EXPECT_EQ(docs->GetObject(kept), "kept");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM pending_objects"), 0);
  EXPECT_EQ(sweepPendingObjects(f.h, f.clock.Now()), 0);
  std::filesystem::remove_all(dir);
}
