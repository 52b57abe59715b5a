// The settings page on a migrated SQLite database: its cases (settings_cases.h), the set-up URI's
// label, and the reset mail's three outcomes with a real SMTP server on loopback.
#include "handler/settings/settings_cases.h"

#include <gtest/gtest.h>

#include "mailer/smtp_server_testing.h"
#include "runtime/buildinfo.h"
#include "runtime/updater.h"
#include "store/testing/testdb.h"
#include "templates/settings/settings.h"

namespace {

// SoftwareUpdateCardOnAnInstance expects this instant printed as 15:00 NZDT, so changing it
// changes that text as well.
const runtime::TimePoint kSettingsNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 7} + std::chrono::hours{2};

// The counterpart of the PostgreSQL fixture, built anew inside each test that needs it, so a
// setting changed in one test doesn't reach the next.
struct Fixture {
  runtime::FakeClock clock{kSettingsNow};
  // Members are initialised in declaration order and this one takes the clock's address, so the
  // clock has to be declared above it.
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  // The owners' ids come from AddOwner here, so tests must read them from the fixture and not
  // assume fixed values.
  std::string a, b;
  Fixture() {
    a = t.AddOwner("a@example.com");
    b = t.AddOwner("b@example.com");
    cfg.AppEnv = "prod";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(32, 's');
    // The handler only borrows the store; t owns it and, being declared earlier, is destroyed
    // after h.
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
};

TEST(SettingsPage, TabsBannersAndFirstView) {
  Fixture f;
  settingstest::RunPageAndTabs(f.h, f.cfg, f.a, f.b);
}

TEST(SettingsPosts, ProfileAndTax) {
  Fixture f;
  settingstest::RunProfileAndTax(f.h, f.a, f.b);
}

TEST(SettingsPosts, FieldRefusals) {
  Fixture f;
  settingstest::RunFieldRefusals(f.h, f.a, f.b);
}

TEST(SettingsTwoFactor, SetUpActivateSwitchOff) {
  Fixture f;
  settingstest::RunTwoFactor(f.h, f.clock, f.a, f.b);
}

TEST(SettingsPosts, NZBNConversionAndDirectory) {
  Fixture f;
  settingstest::RunAccountPosts(f.h, f.a, f.b);
}

TEST(SettingsPosts, NotificationsTab) {
  Fixture f;
  settingstest::RunNotificationsTab(f.h, f.a, f.b);
}

TEST(SettingsPosts, BondLandlordNumber) {
  Fixture f;
  settingstest::RunBond(f.h, f.cfg, f.a, f.b);
}

TEST(SettingsPage, ListingSiteTab) {
  Fixture f;
  settingstest::RunIntegrations(f.h, f.cfg, f.a, f.b);
}

TEST(SettingsPosts, Subdomain) {
  Fixture f;
  settingstest::RunSubdomain(f.h, f.a, f.b);
  // This case takes neither handler nor owner, so it doesn't depend on the database and runs in
  // this file only.
  settingstest::RunReservedSubdomains();
}

TEST(SettingsPosts, DeleteAccount) {
  Fixture f;
  settingstest::RunDeleteAccount(f.h, f.cfg, f.a, f.b);
}

TEST(SettingsPosts, AnonymisedExtract) {
  Fixture f;
  settingstest::RunAnonymisedExtract(f.h, f.a, f.b);
}

// The tables of the SQLite schema with their columns.
settingstest::Schema sqliteSchema(store::Store& db) {
  settingstest::Schema out;
  auto rows = db.QueryNoRLS(
      "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p "
      "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' ORDER BY m.name, p.cid");
  while (rows.Next()) {
    std::string table, column;
    rows.Scan(table, column);
    out[table].push_back(column);
  }
  return out;
}

TEST(SettingsPurge, EveryTableIsKnownToThePurge) {
  Fixture f;
  settingstest::RunPurgeKnowsEveryTable(sqliteSchema(f.t.db()));
}

TEST(SettingsPurge, ThirtyDaysAfterTheRequestEveryRowOfTheAccountGoes) {
  Fixture f;
  // Replacing the key after construction works because the handler holds a pointer to cfg, not a
  // copy.
  f.cfg.SecretKey = "test-secret";
  settingstest::RunPurge(f.h, f.clock, sqliteSchema(f.t.db()), f.a, f.b);
}

TEST(SettingsTwoFactor, SetUpURILabel) {
  // The address holds characters that would otherwise end the label: the slash becomes %2F and the
  // question mark %3F, while plus, colon and @ stay as they are. The issuer stands both before the
  // label's colon and as a parameter, and the two must match.
  EXPECT_EQ(html::totpSetupURI("a b/c,d+e:f;g?h@x.nz", "SECRET"),
            "otpauth://totp/TallowBrookNZ:a%20b%2Fc%2Cd+e:f%3Bg%3Fh@x.nz?secret=SECRET&issuer=TallowBrookNZ");
}

TEST(SettingsPosts, ResetMailOutcomes) {
  Fixture f;
  using settingstest::post;
  // No transport: nothing can go, and the page says so.
  EXPECT_EQ(post(f.h, handler::UISettingsSendPasswordReset, f.a).headers.Get("Location"),
            "/app/settings?flash=ERR:flash.mail_not_configured#security");
  // The server has to exist before the settings are filled in, because its port is known only once
  // it runs.
  mailtest::SMTPServer smtp;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = smtp.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  // This also shows that the attempt without a transport didn't count as a recent request, or the
  // answer here would already be password_reset_recent.
  EXPECT_EQ(post(f.h, handler::UISettingsSendPasswordReset, f.a).headers.Get("Location"),
            "/app/settings?flash=flash.password_reset_sent#security");
  EXPECT_EQ(smtp.deliveries(1).size(), 1u);
  // The clock hasn't moved since the mail went out, so this request falls at the same instant and
  // is turned down as too soon.
  EXPECT_EQ(post(f.h, handler::UISettingsSendPasswordReset, f.a).headers.Get("Location"),
            "/app/settings?flash=flash.password_reset_recent#security");
  // The count is still one: the refused request sent nothing.
  EXPECT_EQ(smtp.deliveries().size(), 1u);
}

TEST(SettingsPosts, GoogleDisconnectAndSelfHostedSetUp) {
  Fixture f;
  f.t->ExecNoRLS("UPDATE owners SET google_id = 'g1', google_email = 'a@gmail.com' WHERE id = $1", {f.a});
  f.t->ExecNoRLS("UPDATE owners SET google_id = 'g2', google_email = 'b@gmail.com' WHERE id = $1", {f.b});
  // Without Google sign-in configured the card shows only for a linked account; a linked account
  // without a password is pointed to setting one.
  EXPECT_TRUE(settingstest::has(settingstest::page(f.h, f.b), "b@gmail.com"));
  f.t->ExecNoRLS("UPDATE owners SET password_hash = NULL WHERE id = $1", {f.a});
  std::string googleOnly = settingstest::page(f.h, f.a);
  EXPECT_TRUE(settingstest::has(googleOnly, "a@gmail.com") &&
              settingstest::has(googleOnly, "/app/settings/google/disconnect"));
  EXPECT_TRUE(settingstest::has(googleOnly, "No password set - set one via email")) << googleOnly;
  EXPECT_TRUE(settingstest::has(googleOnly, "No password set (you signed up with Google)"));
  // Only b is unlinked here; with no client id set yet, the card has to vanish from b's page.
  f.t->ExecNoRLS("UPDATE owners SET google_email = NULL, google_id = NULL WHERE id = $1", {f.b});
  EXPECT_FALSE(settingstest::has(settingstest::page(f.h, f.b), "id=\"connected-accounts\""));
  f.cfg.GoogleClientID = "client";
  EXPECT_TRUE(settingstest::has(settingstest::page(f.h, f.b), "id=\"connected-accounts\""));
  // b is linked again so that the count below can tell the outcomes apart: 2 would mean that
  // nothing was disconnected, 0 that both owners were, and 1 that only a was.
  f.t->ExecNoRLS("UPDATE owners SET google_id = 'g2', google_email = 'b@gmail.com' WHERE id = $1", {f.b});
  EXPECT_EQ(settingstest::post(f.h, handler::UISettingsGoogleDisconnect, f.a).headers.Get("Location"),
            "/app/settings?flash=flash.google_disconnected");
  long linked = 0;
  f.t->QueryRowNoRLS("SELECT COUNT(*) FROM owners WHERE google_id IS NOT NULL", {}).Scan(linked);
  EXPECT_EQ(linked, 1);
  // An instance never asks for the factor at sign-in: no set-up is stored there.
  f.cfg.AppEnv = "self-hosted";
  // The redirect alone doesn't show whether a secret was stored, so the column is read next.
  EXPECT_EQ(settingstest::post(f.h, handler::UISettingsTOTPSetup, f.a).status, 303);
  // The starting value differs from the expected one, so a Scan that wrote nothing would fail the
  // check.
  std::string secret = "x";
  // COALESCE turns NULL into a string, which the std::string target can take.
  f.t->QueryRowNoRLS("SELECT COALESCE(totp_secret, '') FROM owners WHERE id = $1", {f.a}).Scan(secret);
  EXPECT_EQ(secret, "");
}

// The updater's report as the instance's settings page shows it; the cloud shows none.
TEST(SettingsPage, SoftwareUpdateCardOnAnInstance) {
  struct Updater : runtime::Updater {
    runtime::UpdateState st;
    runtime::UpdateState State() const override { return st; }
    void Apply(const std::string&) override {}
  } up;
  Fixture f;
  f.h.Updater = &up;
  f.cfg.AppEnv = "self-hosted";
  using settingstest::has;
  // Loads the page afresh on each call, so changes to up.st, the updater pointer or cfg show in
  // the next result. It returns the text from the card's id up to the next closing section tag, or
  // an empty string if the card is absent.
  auto card = [&] {
    std::string body = settingstest::page(f.h, f.a);
    size_t at = body.find("id=\"sh-update\"");
    // With the id at 500 and the closing tag at 900, this takes 400 characters from 500.
    return at == std::string::npos ? std::string() : body.substr(at, body.find("</section>", at) - at);
  };
  // The state is still at its defaults: the card shows the running version and the schedule, but
  // no time of a last check.
  std::string c = card();
  EXPECT_TRUE(has(c, std::string(buildinfo::kVersion)) && has(c, "checked at start and every six hours")) << c;
  EXPECT_FALSE(has(c, "Last checked"));
  up.st.LastChecked = kSettingsNow;
  up.st.LatestVersion = std::string(buildinfo::kVersion);
  c = card();
  EXPECT_TRUE(has(c, "You have the latest version.") && has(c, "Last checked 7 March 2026 15:00 NZDT.")) << c;
  // Only the error is added; the check time and the version from the step before stay set.
  up.st.Error = "manifest HTTP 404";
  EXPECT_TRUE(has(card(), "The last update check failed: manifest HTTP 404"));
  // The values are positional, so they must follow the order of UpdateState's fields. The
  // assignment replaces the whole state, and nothing from the earlier steps remains.
  up.st = {kSettingsNow, "v999.0.0", true, "Faster <reports>", "", "/data/update/tallowbrook-v999.0.0"};
  c = card();
  EXPECT_TRUE(has(c, "v999.0.0</span> is downloaded, verified and ready to install.")) << c;
  // The notes are text from the update report, so their angle brackets must reach the page
  // escaped.
  EXPECT_TRUE(has(c, "Faster &lt;reports&gt;"));
  EXPECT_TRUE(has(c, "action=\"/app/sh/apply-update\"") && has(c, "name=\"_csrf\"") && has(c, "Update now")) << c;
  // No updater, or the cloud edition: no card.
  f.h.Updater = nullptr;
  EXPECT_EQ(card(), "");
  // The updater is put back before the edition changes, so the second empty result comes from the
  // edition alone.
  f.h.Updater = &up;
  f.cfg.AppEnv = "prod";
  EXPECT_EQ(card(), "");
}

}  // namespace
