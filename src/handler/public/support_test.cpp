// Support from inside the application and the exit survey on SQLite, cloud edition.
#include <gtest/gtest.h>

#include "handler/public/exit_survey_cases.h"
#include "handler/public/support_cases.h"
#include "store/testing/testdb.h"

namespace {

// Runs the same shared cases on a test database of its own for each test, and checks the
// screenshot filter and the character count directly. Env ties store, Config and handler together:
// the handler points into its neighbours, so an Env must not be copied or moved. The order of its
// members matters too, because the owner is added through db while the members are being
// initialised.
struct Env {
  storetest::TestDB db;
  runtime::Config cfg;
  handler::Handler h;
  std::string a = db.AddOwner("a@example.nz");
  Env() {
    h.DB = &db.db();
    h.Cfg = &cfg;
  }
};

TEST(SupportContact, ChecksStoresAndMailsTheOperator) {
  Env e;
  supporttest::RunContact(e.h, e.cfg, e.a);
}

TEST(SupportBugReport, BoundsAndScreenshots) {
  Env e;
  supporttest::RunBugReport(e.h, e.cfg, e.a);
}

TEST(SupportScreenshot, OnlyWellFormedPNGDataURLs) {
  EXPECT_EQ(handler::keptScreenshot("data:image/png;base64,AAAA"), "data:image/png;base64,AAAA");
  EXPECT_EQ(handler::keptScreenshot("data:image/png;base64,AAA="), "data:image/png;base64,AAA=");
  // In order: no data at all, an incomplete group of four, too much padding, a prefix in the wrong
  // case, a character after padding, and a space.
  for (std::string bad : {"data:image/png;base64,", "data:image/png;base64,AAA", "data:image/png;base64,A===",
                          "DATA:image/png;base64,AAAA", "data:image/png;base64,AA=A", "data:image/png;base64,AA AA"})
    EXPECT_EQ(handler::keptScreenshot(bad), "") << bad;
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // \xAC escape.
  EXPECT_EQ(handler::codePoints("\xE2\x82\xAC"
                                "a"),
            2u);
}

}  // namespace

namespace {

TEST(ExitSurvey, LinkAnswersAndAddressHash) {
  Env e;
  exitsurveytest::Run(e.h, e.cfg);
}

}  // namespace
