// The contractor's new-job notice on SQLite.
#include "handler/tradies/new_job_notice_cases.h"

#include "mailer/wording.h"
#include "store/testing/testdb.h"

namespace mainttest {
namespace {

// The owners are inserted here because newJobNoticeCases only updates kA's row: without that row
// the update would match nothing and the mail could not name Jane Smith.
TEST(TradieNewJobNotice, MailedOncePerNewAssignee) {
  Env e;
  storetest::TestDB t{store::SQLiteOptions{&e.clock}};
  e.start(&t.db());
  t->ExecNoRLS(
      "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
      {kA, kB});
  newJobNoticeCases(e);
}

TEST(TradieNewJobNotice, InvitationOnTheFirstAddress) {
  Env e;
  // The options keep the address of e.clock, so Env is declared first and outlives the database.
  storetest::TestDB t{store::SQLiteOptions{&e.clock}};
  e.start(&t.db());
  t->ExecNoRLS(
      "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
      {kA, kB});
  tradieInviteCases(e);
}

TEST(TradieNewJobNotice, Body) {
  http::RequestContext ctx;
  ctx.locale = "en";
  // Owner name, address and jobs link are empty and the sign-up link takes its empty default, so
  // the body falls straight from the job title to the sign-off.
  auto m = handler::tradieNewJobMail(ctx, "Ann Smith", "", "Gutters", "", "");
  EXPECT_EQ(
      m.Body,
      "Kia ora Ann Smith,\n\nYou have a new maintenance job from a TallowBrook landlord\n\nGutters\n\n- TallowBrook");
  EXPECT_TRUE(mailer::mailFaults(m.Subject, "", m.Body).empty());
  // The portal's link is the applicant host's, in the cloud edition only.
  runtime::Config cfg;
  cfg.AppEnv = "prod";
  cfg.AppDomain = "tallowbrook.test";
  EXPECT_EQ(handler::tradieJobsLink(cfg), "https://apply.tallowbrook.test/tradie/jobs");
  // The domain stays set, so the empty link below comes from the edition alone.
  cfg.AppEnv = "self-hosted";
  EXPECT_EQ(handler::tradieJobsLink(cfg), "");
}

}  // namespace
}  // namespace mainttest
