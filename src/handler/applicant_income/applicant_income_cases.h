// An applicant's bank connection for income, told once and run on SQLite and on PostgreSQL:
// connecting through the loopback bank (consent, callback, the token sealed on the profile), the
// copy of 90 days of credits (each once, categorised; debits, zero amounts and older lines left
// out), refreshes that say how they went, disconnecting, and one applicant's rows kept from
// another's. A test file defines its Env (db(), clock) before including this.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "bankfeed/cdr.h"
#include "bankfeed/http.h"
#include "bankfeed/testing/fakes.h"
#include "handler/applicant_income/applicant_income.h"
#include "handler/applicant_income/applicant_income_connect.h"
#include "handler/banking/bank_connect.h"
#include "handler/banking/bank_sync.h"
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace applicantincometest {

using bankfake::json;
using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

// Monday 2024-05-06, 12:00 in New Zealand: the window opens on 2024-02-06.
inline const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2024} / 5 / 6};

template <class Env>
struct Applicants {
  Env env;
  runtime::Config cfg;
  handler::Handler h;

  Applicants() {
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    cfg.TokenEncryptionKey = std::string(64, 'a');
    h.Cfg = &cfg;
    h.DB = env.db();
    h.Clock = &env.clock;
  }
  ~Applicants() {
    runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
    bankfeed::ResetRegistry();
  }
  store::Store& db() { return *env.db(); }

  std::string newProfile(const std::string& name, const std::string& email) {
    const std::string id = runtime::New();
    db().ExecNoRLS("INSERT INTO tenant_profiles (id, email, full_name) VALUES ($1::uuid, $2, $3)", {id, email, name});
    return id;
  }
  http::Response call(Fn f, const std::string& method, const std::string& target, const std::string& profile) {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = "apply.tallowbrook.test";
    req.headers.Set("Host", "apply.tallowbrook.test");
    req.tls = true;
    req.ctx.locale = "en";
    req.ctx.profileID = profile;
    http::Response res;
    f(h, req, res);
    return res;
  }
  // The bank's answer as the browser brings it to the callback on the application domain.
  http::Response callback(const std::string& query) {
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, "/callback/cdr" + query);
    req.headers.Set("Host", "tallowbrook.test");
    req.tls = true;
    http::Response res;
    handler::UIBankCDRCallback(h, req, res);
    return res;
  }
  // One text value read in the operator's scope (oauth_states is kept by row-level security).
  std::string text(const std::string& sql, store::Args args) {
    std::string v;
    db().WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).TryScan(v); });
    return v;
  }
  long count(const std::string& profile) {
    long n = 0;
    db().QueryRowNoRLS("SELECT COUNT(*) FROM applicant_income_transactions WHERE tenant_profile_id = $1::uuid",
                       {profile})
        .Scan(n);
    return n;
  }
  // provider id -> "date category cents description" of the profile's lines.
  std::map<std::string, std::string> lines(const std::string& profile) {
    std::map<std::string, std::string> out;
    auto rows = db().QueryNoRLS(
        "SELECT provider_txn_id, CAST(txn_date AS TEXT), category, amount_cents, description, counterparty "
        "FROM applicant_income_transactions WHERE tenant_profile_id = $1::uuid",
        {profile});
    while (rows.Next()) {
      std::string id, date, category, description, counterparty;
      long long cents = 0;
      rows.Scan(id, date, category, cents, description, counterparty);
      out[id] = date + " " + category + " " + std::to_string(cents) + " " + description +
                (counterparty == description ? "" : " (counterparty " + counterparty + ")");
    }
    return out;
  }
};

inline bool has(const http::Response& r, const std::string& s) { return r.body.find(s) != std::string::npos; }

inline std::shared_ptr<bankfeed::CdrProvider> registerBank(const bankfake::FakeBank& bank,
                                                           const std::string& privateKey) {
  bankfeed::CdrConfig c;
  c.BaseURL = bank.origin();
  c.PrivateKeyPEM = privateKey;
  c.KeyID = "kid-1";
  c.ClientID = "client-1";
  c.UsePKCE = true;
  auto p = std::make_shared<bankfeed::CdrProvider>(c);
  bankfeed::ResetRegistry();
  bankfeed::Register(p);
  return p;
}

// Connect, the first copy, refreshes (each line once, failures said as failures), disconnect.
template <class Env>
void connectRefreshDisconnect() {
  using namespace handler;
  Applicants<Env> s;
  s.env.clock.Set(kNow);
  static const auto key = bankfake::NewRSAKey();
  bankfake::FakeBank bank("client-1", key.second);
  bank.accounts.push_back({{"AccountId", "acc-2"}, {"Nickname", "Savings"}});
  using bankfake::FakeBank;
  bank.pages = {json::array({
      FakeBank::Txn("tx-pay", "Credit", "2450.00", "2024-05-02T01:00:00Z", "ACME LTD PAYROLL WAGES"),
      FakeBank::Txn("tx-msd", "Credit", "310.25", "2024-04-20T01:00:00Z", "MSD BENEFIT PAYMENT"),
      FakeBank::Txn("tx-topup", "Credit", "120.00", "2024-04-10T01:00:00Z", "INVOICE 42 SALARY TOP-UP"),
      FakeBank::Txn("tx-gig", "Credit", "80.00", "2024-03-01T01:00:00Z", "Freelance design"),
      FakeBank::Txn("tx-mum", "Credit", "50.00", "2024-02-10T01:00:00Z", "FROM J SMITH"),
      FakeBank::Txn("tx-rent", "Debit", "550.00", "2024-05-01T01:00:00Z", "RENT TO LANDLORD SALARY"),
      FakeBank::Txn("tx-zero", "Credit", "0.00", "2024-05-01T02:00:00Z", "ZERO WAGE ADJUSTMENT"),
      FakeBank::Txn("tx-old", "Credit", "999.00", "2024-01-05T01:00:00Z", "OLD SALARY"),
  })};
  const std::string ann = s.newProfile("Ann", "ann@example.com"), bob = s.newProfile("Bob", "bob@example.com");

  // Without open banking the page says so and the start sends the applicant back.
  bankfeed::ResetRegistry();
  EXPECT_TRUE(
      has(s.call(UIApplicantIncomePage, "GET", "/apply/income", ann), "Bank connections are not configured yet"));
  EXPECT_EQ(s.call(UIApplicantIncomeConnect, "GET", "/apply/income/connect/start", ann).headers.Get("Location"),
            "/apply/income?flash=" + http::QueryEscape("ERR:flash.bank_not_configured"));
  bankfeed::Register(std::make_shared<bankfeed::Stub>("cdr", "Proxy only", std::vector<std::string>{"NZ"}));
  EXPECT_EQ(s.call(UIApplicantIncomeConnect, "GET", "/apply/income/connect/start", ann).headers.Get("Location"),
            "/apply/income?flash=" + http::QueryEscape("ERR:flash.bank_not_available"));
  registerBank(bank, key.first);
  auto page = s.call(UIApplicantIncomePage, "GET", "/apply/income", ann);
  EXPECT_TRUE(has(page, "href=\"/apply/income/connect\"")) << page.body;
  EXPECT_FALSE(has(page, "Bank connections are not configured yet"));
  auto info = s.call(UIApplicantIncomeInfo, "GET", "/apply/income/connect", ann);
  EXPECT_EQ(info.status, 200);
  EXPECT_TRUE(has(info, "href=\"/apply/income/connect/start\"") && has(info, "we never see your password"));

  // Nothing connected yet: a refresh says so; so it does with a token but no account.
  EXPECT_EQ(s.call(UIApplicantIncomeRefresh, "POST", "/apply/income/connect/refresh", ann).headers.Get("Location"),
            "/apply/income?flash=flash.no_bank_connected");
  s.db().ExecNoRLS("UPDATE tenant_profiles SET bank_user_token = 'x' WHERE id = $1::uuid", {bob});
  EXPECT_EQ(s.call(UIApplicantIncomeRefresh, "POST", "/nz/apply/income/connect/refresh", bob).headers.Get("Location"),
            "/apply/income?flash=flash.no_bank_connected");

  // The consent: the state names Ann's profile and the portal; the bank answers on the callback.
  auto start = s.call(UIApplicantIncomeConnect, "GET", "/apply/income/connect/start", ann);
  ASSERT_EQ(start.status, 302) << start.headers.Get("Location");
  EXPECT_EQ(s.text("SELECT COALESCE(CAST(profile_id AS TEXT), '') || ' ' || return_host || ' ' || provider || ' ' || "
                   "COALESCE(CAST(owner_id AS TEXT), 'no owner') FROM oauth_states",
                   {}),
            ann + " apply.tallowbrook.test cdr no owner");
  bankfeed::HttpRequest follow;
  follow.url = start.headers.Get("Location");
  auto atBank = bankfeed::Send({}, follow);
  ASSERT_EQ(atBank.status, 302);
  ASSERT_EQ(atBank.location.rfind("https://tallowbrook.test/callback/cdr?code=c1&state=", 0), 0u) << atBank.location;
  const std::string query = atBank.location.substr(atBank.location.find('?'));
  auto done = s.callback(query);
  EXPECT_EQ(done.status, 303);
  EXPECT_EQ(done.headers.Get("Location"), "https://apply.tallowbrook.test/apply/income?flash=flash.bank_syncing");
  // The token sealed on the profile, the first account only; the state spent.
  const std::string sealed = s.text("SELECT bank_user_token FROM tenant_profiles WHERE id = $1::uuid", {ann});
  EXPECT_NE(sealed, "at-1");
  EXPECT_EQ(decryptToken(s.h, sealed), "at-1");
  EXPECT_EQ(s.text("SELECT bank_account_id FROM tenant_profiles WHERE id = $1::uuid", {ann}), "acc-1");
  EXPECT_EQ(s.callback(query).headers.Get("Location"), "/app/bank?flashErr=flash.cdr_session_expired");
  EXPECT_TRUE(bank.problems().empty()) << bank.problems()[0];

  // The first copy runs in the background: credits of the window, once each, categorised.
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  const std::map<std::string, std::string> want{
      {"tx-pay", "2024-05-02 salary 245000 ACME LTD PAYROLL WAGES"},
      {"tx-msd", "2024-04-20 benefit 31025 MSD BENEFIT PAYMENT"},
      {"tx-topup", "2024-04-10 salary 12000 INVOICE 42 SALARY TOP-UP"},
      {"tx-gig", "2024-03-01 freelance 8000 Freelance design"},
      {"tx-mum", "2024-02-10 other 5000 FROM J SMITH"},
  };
  EXPECT_EQ(s.lines(ann), want);
  EXPECT_EQ(s.count(bob), 0);
  page = s.call(UIApplicantIncomePage, "GET", "/apply/income", ann);
  EXPECT_TRUE(has(page, "ACME LTD PAYROLL WAGES") && has(page, ">$3010.25<") &&
              has(page, "/apply/income/connect/refresh"));

  // Refreshing again stores nothing twice; a new credit is the one new line.
  EXPECT_EQ(s.call(UIApplicantIncomeRefresh, "POST", "/apply/income/connect/refresh", ann).headers.Get("Location"),
            "/apply/income?flash=" + http::QueryEscape("flash.bank_income_refreshed|0"));
  bank.pages[0].push_back(FakeBank::Txn("tx-new", "Credit", "2450.00", "2024-05-05T01:00:00Z", "ACME LTD SALARY"));
  EXPECT_EQ(s.call(UIApplicantIncomeRefresh, "POST", "/au/apply/income/connect/refresh", ann).headers.Get("Location"),
            "/apply/income?flash=" + http::QueryEscape("flash.bank_income_refreshed|1"));
  EXPECT_EQ(s.count(ann), 6);

  // A refresh that fails says so and changes nothing: a refused token asks for a reconnect.
  bank.pages[0].push_back(FakeBank::Txn("tx-late", "Credit", "10.00", "2024-05-05T02:00:00Z", "LATE"));
  bank.txnStatus = 500;
  EXPECT_EQ(s.call(UIApplicantIncomeRefresh, "POST", "/apply/income/connect/refresh", ann).headers.Get("Location"),
            "/apply/income?flash=" + http::QueryEscape("ERR:flash.bank_refresh_failed"));
  bank.txnStatus = 401;
  EXPECT_EQ(s.call(UIApplicantIncomeRefresh, "POST", "/apply/income/connect/refresh", ann).headers.Get("Location"),
            "/apply/income?flash=" + http::QueryEscape("ERR:flash.could_not_refresh_bank"));
  EXPECT_EQ(s.count(ann), 6);
  bank.txnStatus = 200;
  // A token the key cannot open is the same answer.
  s.db().ExecNoRLS("UPDATE tenant_profiles SET bank_user_token = 'zz', bank_account_id = 'acc-1' WHERE id = $1::uuid",
                   {bob});
  EXPECT_EQ(s.call(UIApplicantIncomeRefresh, "POST", "/apply/income/connect/refresh", bob).headers.Get("Location"),
            "/apply/income?flash=" + http::QueryEscape("ERR:flash.could_not_refresh_bank"));
  EXPECT_EQ(s.count(bob), 0);

  // Disconnect forgets the connection and keeps the income lines already copied (another
  // applicant's connection stays); a refresh or a second disconnect then finds nothing connected.
  EXPECT_EQ(
      s.call(UIApplicantIncomeDisconnect, "POST", "/apply/income/connect/disconnect", ann).headers.Get("Location"),
      "/apply/income?flash=flash.bank_disconnected");
  EXPECT_EQ(s.text("SELECT COALESCE(bank_user_token, 'none') || ' ' || COALESCE(bank_account_id, 'none') FROM "
                   "tenant_profiles WHERE id = $1::uuid",
                   {ann}),
            "none none");
  EXPECT_EQ(s.text("SELECT bank_account_id FROM tenant_profiles WHERE id = $1::uuid", {bob}), "acc-1");
  EXPECT_EQ(s.count(ann), 6);
  EXPECT_EQ(s.call(UIApplicantIncomeRefresh, "POST", "/apply/income/connect/refresh", ann).headers.Get("Location"),
            "/apply/income?flash=flash.no_bank_connected");
  EXPECT_EQ(
      s.call(UIApplicantIncomeDisconnect, "POST", "/apply/income/connect/disconnect", ann).headers.Get("Location"),
      "/apply/income?flash=flash.no_bank_connected");
  page = s.call(UIApplicantIncomePage, "GET", "/apply/income", ann);
  EXPECT_TRUE(has(page, "href=\"/apply/income/connect\"") && !has(page, "/apply/income/connect/refresh") &&
              has(page, "ACME LTD PAYROLL WAGES"));

  // A start whose client token the bank refuses leaves no state row.
  s.db().ExecNoRLS("DELETE FROM oauth_states", {});
  bank.clientCredsFail = true;
  EXPECT_EQ(s.call(UIApplicantIncomeConnect, "GET", "/apply/income/connect/start", ann).headers.Get("Location"),
            "/apply/income?flash=" + http::QueryEscape("ERR:flash.could_not_start_bank"));
  EXPECT_EQ(s.text("SELECT CAST(COUNT(*) AS TEXT) FROM oauth_states", {}), "0");
}

// A state left for more than 30 minutes no longer connects the applicant.
template <class Env>
void expiredState() {
  using namespace handler;
  Applicants<Env> s;
  s.env.clock.Set(kNow);
  static const auto key = bankfake::NewRSAKey();
  bankfake::FakeBank bank("client-1", key.second);
  registerBank(bank, key.first);
  const std::string ann = s.newProfile("Ann", "ann@example.com");
  auto start = s.call(UIApplicantIncomeConnect, "GET", "/apply/income/connect/start", ann);
  ASSERT_EQ(start.status, 302);
  bankfeed::HttpRequest follow;
  follow.url = start.headers.Get("Location");
  auto atBank = bankfeed::Send({}, follow);
  s.env.clock.Advance(std::chrono::minutes(31));
  EXPECT_EQ(s.callback(atBank.location.substr(atBank.location.find('?'))).headers.Get("Location"),
            "/app/bank?flashErr=flash.cdr_session_expired");
  EXPECT_EQ(s.text("SELECT COALESCE(bank_account_id, 'none') FROM tenant_profiles WHERE id = $1::uuid", {ann}), "none");
}

}  // namespace applicantincometest
