// The bank pages' scenarios, run on SQLite and on PostgreSQL: owner A's connections listed,
// connected and disconnected; owner B never sees or removes them. The cloud edition's own
// open-banking consent against the loopback bank, and the self-hosted consent and proxied sync
// against a loopback cloud, and end to end against the cloud edition's own proxy before the bank.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "bankfeed/cdr.h"
#include "bankfeed/http.h"
#include "bankfeed/testing/fakes.h"
#include "cloudlink/link.h"
#include "handler/banking/bank_connect.h"
#include "handler/banking/bank_pages.h"
#include "handler/banking/bank_sync.h"
#include "handler/banking/license_proxy.h"
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "ledger/money_seed_testing.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace bankpagestest {

using bankfake::json;
using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

// Monday 2024-05-06, 12:00 in New Zealand.
inline const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2024} / 5 / 6};
// Given as TokenEncryptionKey to the edition that runs the consent: the tested instance in
// OpenBankingConsent, the separate cloud handler in SelfHostedThroughCloud.
inline const std::string kTokenKey(64, 'a');

// The cloud as an instance sees it: the start answers the bank's address and keeps the return
// address; the sync answers `lines`; the disconnect answers `disconnectStatus`.
class FakeCloud : public bankfake::Loopback {
 public:
  // Started here and not in the base class, because handle is virtual: a request arriving while
  // the base was still being built could not reach this class's version.
  FakeCloud() { start(); }
  // Stopped before the members go away, since handle reads lines and callback_.
  ~FakeCloud() override { stop(); }
  // An array from the beginning, so a sync before a scenario sets any lines answers an empty list
  // and not null.
  json lines = json::array();
  int disconnectStatus = 200;
  std::string callbackURL() {
    // The same mutex is held throughout handle, which writes callback_ when the start request
    // comes in.
    std::lock_guard<std::mutex> lock(mu_);
    return callback_;
  }

 protected:
  void handle(http::Request& req, http::Response& res) override {
    std::lock_guard<std::mutex> lock(mu_);
    // Stands for the cloud's check of the grant. The scenario stores "grant-1" as the instance's
    // grant, so a call that forgot the bearer header or sent another token gets 401 and fails the
    // expectations after it.
    if (req.Header("Authorization") != "Bearer grant-1") {
      res.status = 401;
      res.body = R"({"error":"Invalid or expired grant token - call /api/sh/heartbeat to renew"})";
      return;
    }
    // With exceptions turned off, a body that is not JSON becomes a discarded value instead of
    // throwing. Only the start branch reads it.
    json b = json::parse(req.body, nullptr, false);
    if (req.path == "/api/license/proxy/cdr/oauth/start") {
      // Kept so that the scenario can play the browser's return to the instance, which needs the
      // nonce inside this address.
      callback_ = b.value("callback_url", "");
      res.body = json{{"auth_url", "https://bank.example/authorize?x=1"}}.dump();
    } else if (req.path == "/api/license/proxy/cdr/sync") {
      // The count covers every line given, also the malformed ones a scenario puts in, so deciding
      // what to store is left to the instance.
      res.body = json{{"transactions", lines}, {"count", lines.size()}, {"since", "2024-02-06T00:00:00Z"}}.dump();
    } else if (req.path == "/api/license/proxy/cdr/disconnect") {
      res.status = disconnectStatus;
      res.body = disconnectStatus == 200 ? R"({"status":"disconnected"})" : R"({"error":"Bank connection not found"})";
    } else {
      res.status = 404;
      res.body = "{}";
    }
  }

 private:
  std::string callback_;
};

// The handler, configuration and clock are references, so what a scenario changes in them lasts
// after it. That is why each scenario sets the AppEnv it needs at its start. The two strings are
// owner ids, and reads and writes go through the owner scope of the id passed in.
struct Env {
  handler::Handler& h;
  runtime::Config& cfg;
  runtime::FakeClock& clock;
  std::string a, b;

  void exec(const std::string& owner, const std::string& sql, store::Args args) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  }
  // The statement must return one row with one number; the COUNT(*) queries do so even when
  // nothing matches.
  long count(const std::string& owner, const std::string& sql, store::Args args) {
    long v = 0;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return v;
  }
  std::string text(const std::string& owner, const std::string& sql, store::Args args) {
    std::string v;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return v;
  }
  // The account text serves as display name, account name and account id at once. Since
  // UIBankConnect's upsert relies on owner and account id being unique together, one owner needs a
  // different text for each connection. The token is a bare 'x' and not an encrypted one, so these
  // rows are for listing, counting and deleting.
  std::string connection(const std::string& owner, const std::string& provider, const std::string& account,
                         const std::string& status) {
    const std::string id = runtime::New();
    exec(owner,
         "INSERT INTO bank_connections (id, owner_id, provider, display_name, account_name, account_id, user_token, "
         "connected_at, connection_status) VALUES ($1::uuid, $2::uuid, $3, $4, $4, $4, 'x', $5::timestamptz, $6)",
         {id, owner, provider, account, kNow, status});
    return id;
  }
  // Calls the handler directly, with no router or session in between. The owner is put into the
  // context as a session would do it, and path parameters come from the caller, which is why the
  // disconnect calls can use "/" as their target.
  http::Response call(Fn fn, const std::string& owner, const std::string& method, const std::string& target,
                      std::vector<std::pair<std::string, std::string>> params = {}, const std::string& form = "") {
    http::Request r;
    http::SetTarget(r, target);
    r.method = method;
    r.ctx.ownerID = owner;
    // The redirects and return addresses that name the instance are built from this host, so
    // "tallowbrook" appears in the expected locations below.
    r.headers.Set("Host", "tallowbrook");
    r.params = std::move(params);
    if (!form.empty()) {
      r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
      r.body = form;
    }
    http::Response res;
    fn(h, r, res);
    return res;
  }
};

// A plain search in the HTML, so expected text must be written as it is escaped there, for example
// "Rent &amp; Co".
inline bool has(const http::Response& r, const std::string& s) { return r.body.find(s) != std::string::npos; }

// The page, the connected set and both disconnects, with B's ids tried by A.
inline void ConnectionsPage(Env& e) {
  using namespace handler;
  // The provider registry is shared by the whole process. Emptying it first keeps providers left
  // by another test off this page.
  bankfeed::ResetRegistry();
  bankfeed::RegisterSelfHostedPlaceholders();
  e.cfg.AppEnv = "production";
  const std::string akahu = e.connection(e.a, "akahu", "Rent account", "ACTIVE");
  // Revoked and active rows of the same provider side by side: both must be listed, and only the
  // active one may make "cdr" connected.
  const std::string revoked = e.connection(e.a, "cdr", "Old cheque", "REVOKED");
  const std::string cdr = e.connection(e.a, "cdr", "Cheque", "ACTIVE");
  const std::string theirs = e.connection(e.b, "asb", "B savings", "ACTIVE");

  // Both messages are sent at once, to show which of them is drawn.
  auto page =
      e.call(UIBankConnectionsList, e.a, "GET", "/app/bank?flash=flash.bank_connected&flashErr=flash.cdr_no_state");
  ASSERT_EQ(page.status, 200) << page.body;
  for (const auto& id : {akahu, revoked, cdr}) EXPECT_TRUE(has(page, "id=\"conn-" + id + "\"")) << id;
  EXPECT_FALSE(has(page, theirs));
  EXPECT_TRUE(has(page, "Access revoked - please reconnect"));
  EXPECT_TRUE(has(page, "hx-delete=\"/app/bank/cdr/all\""));  // cdr is connected, asb is not
  EXPECT_TRUE(has(page, "href=\"/app/bank/asb/start\""));
  EXPECT_FALSE(has(page, "No bank accounts connected"));
  EXPECT_TRUE(has(page, "Bank connection failed. Please try again."));  // flashErr wins

  auto empty = e.call(UIBankConnectionsList, e.b, "GET", "/app/bank");
  EXPECT_FALSE(has(empty, "id=\"csv-hint\""));  // B has a connection
  // The country and the connections are changed together, because the next page is checked both
  // for the CSV hint of an unconnected owner and for the absence of providers outside their
  // country.
  e.exec(e.b, "UPDATE owners SET country = 'AU' WHERE id = $1::uuid", {e.b});
  e.exec(e.b, "DELETE FROM bank_connections WHERE owner_id = $1::uuid", {e.b});
  empty = e.call(UIBankConnectionsList, e.b, "GET", "/app/bank");
  EXPECT_TRUE(has(empty, "id=\"csv-hint\""));
  EXPECT_FALSE(has(empty, "id=\"live-sync\""));  // no provider serves AU
  // B gets a row again so that A's attempts below aim at an id that exists. A 404 then proves the
  // owner check and not just a missing row.
  const std::string theirs2 = e.connection(e.b, "cdr", "B cheque", "ACTIVE");

  // Disconnecting: a malformed id, B's id and the provider "akahu" are refused; B keeps its row.
  for (const std::string& bad : {std::string("not-a-uuid"), theirs2, theirs2.substr(1)})
    EXPECT_EQ(e.call(UIBankDisconnect, e.a, "DELETE", "/", {{"id", bad}}).status, 404) << bad;
  auto gone = e.call(UIBankDisconnect, e.a, "DELETE", "/", {{"id", revoked}});
  EXPECT_EQ(gone.status, 200);
  EXPECT_EQ(gone.headers.Get("HX-Redirect"), "/app/bank?flash=flash.bank_disconnected");
  // The same id a second time finds nothing to delete, so a repeated click gives 404 and not a
  // second success.
  EXPECT_EQ(e.call(UIBankDisconnect, e.a, "DELETE", "/", {{"id", revoked}}).status, 404);
  EXPECT_EQ(e.call(UIBankDisconnectProvider, e.a, "DELETE", "/", {{"provider", "akahu"}}).status, 400);
  auto all = e.call(UIBankDisconnectProvider, e.a, "DELETE", "/", {{"provider", "cdr"}});
  EXPECT_EQ(all.headers.Get("HX-Redirect"), "/app/bank?flash=flash.bank_provider_disconnected");
  EXPECT_EQ(e.call(UIBankDisconnectProvider, e.a, "DELETE", "/", {{"provider", "cdr"}}).status, 404);
  // A began with three rows. The revoked one went by its id and the active "cdr" one with its
  // provider, which leaves the Akahu row.
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid", {e.a}), 1);
  EXPECT_EQ(e.count(e.b, "SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid", {e.b}), 1);

  // The wizard: A is connected (Akahu, "ACTIVE"); B's only connection is not active.
  e.exec(e.b, "UPDATE bank_connections SET connection_status = 'INACTIVE' WHERE owner_id = $1::uuid", {e.b});
  // Needs the Akahu row that survived the disconnects above; the wizard's count takes active rows
  // only.
  auto wa = e.call(UIImportBankWizard, e.a, "GET", "/import-bank");
  EXPECT_TRUE(has(wa, "You&#39;re already connected")) << wa.body;
  auto wb = e.call(UIImportBankWizard, e.b, "GET", "/import-bank");
  EXPECT_TRUE(has(wb, "href=\"/app/bank/connect\""));
  // Unconnected, the statement upload is recommended with the connection once the owner's own
  // ledger has a line (connected, neither is).
  const auto ledgerLine = [&](const std::string& owner) {
    e.h.DB->WithOwner(owner, [&](store::Querier& q) { moneyseed::line(q, owner, "2025-03-03", 50000, "RENT"); });
  };
  // Counts how often the word appears in the wizard's page, continuing one character after each
  // match. The number tells how many choices are recommended.
  const auto recommended = [&](const std::string& owner) {
    const std::string body = e.call(UIImportBankWizard, owner, "GET", "/import-bank").body;
    int n = 0;
    for (auto at = body.find("Recommended"); at != std::string::npos; at = body.find("Recommended", at + 1)) ++n;
    return n;
  };
  // B is unconnected and has an empty ledger, so only the connection is recommended.
  EXPECT_EQ(recommended(e.b), 1);
  ledgerLine(e.a);
  // Still 1 after A's ledger gained a line: the ledger check must look at B's own rows, not at
  // whether the table holds any.
  EXPECT_EQ(recommended(e.b), 1);
  // A has a ledger line too, but an active connection removes both recommendations.
  EXPECT_EQ(recommended(e.a), 0);
  ledgerLine(e.b);
  EXPECT_EQ(recommended(e.b), 2);

  // The account deletion's removal takes every connection of A's and none of B's.
  deleteBankConnections(e.h, e.a);
  // Read back from the database because deleteBankConnections logs a failure without throwing, so
  // the call itself would not show one.
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid", {e.a}), 0);
  EXPECT_EQ(e.count(e.b, "SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid", {e.b}), 1);
  bankfeed::ResetRegistry();
}

// The direct Akahu connection of the cloud edition.
inline void AkahuConnect(Env& e) {
  using namespace handler;
  bankfake::FakeAkahu fake;
  e.cfg.AppEnv = "production";
  // Sends the client to the loopback server in place of the default address. The app token is left
  // unset until the configuration check has been tried.
  e.cfg.AkahuBaseURL = fake.baseURL();
  auto post = [&](const std::string& form) {
    return e.call(UIBankConnect, e.a, "POST", "/app/bank/connect", {}, form);
  };
  // In a form body "+" stands for a space, so this token is " ", which trimming turns into
  // nothing.
  EXPECT_TRUE(has(post("user_token=+&account_id=acc_1"), "User token and account ID are required"));
  // Over-long or unreadable: the field's message, the form as typed (the token is never drawn back).
  for (auto [form, message] :
       {std::pair<std::string, std::string>{"user_token=t&account_id=acc_1&display_name=" + std::string(101, 'd'),
                                            "Display name: at most 100 characters, please."},
        {"user_token=t&account_id=acc%FF&display_name=Rent",
         "Account ID: holds characters that could not be read. Please type it again."}}) {
    auto r = post(form);
    EXPECT_EQ(r.status, 422) << message;
    EXPECT_TRUE(has(r, message)) << message;
    EXPECT_TRUE(has(r, "name=\"display_name\"")) << message;
  }
  // The refused name comes back whole, all 101 characters, so the user can shorten it without
  // typing it again.
  EXPECT_TRUE(has(post("user_token=t&account_id=acc_1&display_name=" + std::string(101, 'd')),
                  "value=\"" + std::string(101, 'd') + "\""));
  // None of the refusals so far may have left a row behind.
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid", {e.a}), 0);
  // The fields are valid here on purpose: the missing app token is reported only after the form
  // itself has passed.
  EXPECT_TRUE(has(post("user_token=user_token_1&account_id=acc_1"), "Bank sync not configured - contact support"));
  e.cfg.AkahuAppToken = fake.appToken;
  // The id differs from the real "acc_1" in case only, and must not be accepted for it.
  auto refused = post("user_token=user_token_1&account_id=ACC_1");
  EXPECT_TRUE(has(refused, "Could not verify credentials - check your user token and account ID"));
  EXPECT_FALSE(has(refused, "available: acc_1"));  // the cause reaches the log only
  auto ok = post("user_token=user_token_1&account_id=acc_1");
  EXPECT_EQ(ok.status, 303);
  EXPECT_EQ(ok.headers.Get("Location"), "/app/bank?flash=flash.bank_connected");
  // No display name was sent, so the name Akahu returned during the check is stored.
  EXPECT_EQ(e.text(e.a, "SELECT display_name FROM bank_connections WHERE owner_id = $1::uuid", {e.a}), "Rent account");
  const std::string stored = e.text(e.a, "SELECT user_token FROM bank_connections WHERE owner_id = $1::uuid", {e.a});
  // Two halves of one claim: the stored text does not contain the token, and decryptToken still
  // gives it back for the sync to use.
  EXPECT_EQ(stored.find("user_token_1"), std::string::npos);
  EXPECT_EQ(decryptToken(e.h, stored), "user_token_1");
  post("user_token=user_token_1&account_id=acc_1&display_name=+Savings+");  // again: the one row, renamed
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid", {e.a}), 1);
  // Sent as "+Savings+", which is " Savings " once decoded, and stored without the spaces.
  EXPECT_EQ(e.text(e.a, "SELECT display_name FROM bank_connections WHERE owner_id = $1::uuid", {e.a}), "Savings");
  // The same account for B is B's own row.
  e.call(UIBankConnect, e.b, "POST", "/app/bank/connect", {}, "user_token=user_token_1&account_id=acc_1");
  // The same account id under another owner makes a new row, because the upsert's conflict key
  // holds the owner as well.
  EXPECT_EQ(e.count(e.b, "SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid", {e.b}), 1);
  e.cfg.AppEnv = "self-hosted";
  EXPECT_EQ(e.call(UIBankConnectPage, e.a, "GET", "/app/bank/connect").headers.Get("Location"), "/app/bank");
  // Put back because the configuration outlives this scenario.
  e.cfg.AppEnv = "production";
}

// The cloud edition's own consent: start, the bank, the callback; the state serves once.
inline void OpenBankingConsent(Env& e) {
  using namespace handler;
  // Static, so the costly RSA key is made once per process even when the scenario runs on both
  // databases. The client signs with the first half and the bank gets the second.
  static const auto key = bankfake::NewRSAKey();
  bankfake::FakeBank bank("client-1", key.second);
  bankfeed::CdrConfig c;
  c.BaseURL = bank.origin();
  c.PrivateKeyPEM = key.first;
  c.KeyID = "kid-1";
  c.ClientID = "client-1";
  c.UsePKCE = true;
  // Set to a text of its own because the success flash must carry it to the page.
  c.ProviderDisplayName = "NZ Open Banking (CDR)";
  bankfeed::ResetRegistry();
  e.cfg.AppEnv = "production";
  e.cfg.AppDomain = "app.example";
  e.cfg.TokenEncryptionKey = kTokenKey;
  // Tried while the registry is empty: without a provider the start goes back to the bank page and
  // no consent is begun.
  auto start = e.call(UIBankCDROAuth, e.a, "GET", "/app/bank/cdr/start");
  EXPECT_EQ(start.headers.Get("Location"), "/app/bank?flash=flash.bank_provider_unconfigured");
  bankfeed::Register(std::make_shared<bankfeed::CdrProvider>(c));
  start = e.call(UIBankCDROAuth, e.a, "GET", "/app/bank/cdr/start");
  ASSERT_EQ(start.status, 302) << start.headers.Get("Location");
  bankfeed::HttpRequest follow;
  follow.url = start.headers.Get("Location");
  // Send hands back the bank's 302 without following it. The scenario needs the address itself, to
  // pass its query on to the callback handler.
  auto atBank = bankfeed::Send({}, follow);
  ASSERT_EQ(atBank.status, 302);
  // The address is "http" because the request carries neither TLS nor X-Forwarded-Proto, and its
  // host is AppDomain, not the host of the request.
  ASSERT_EQ(atBank.location.rfind("http://app.example/callback/cdr?code=c1&state=", 0), 0u) << atBank.location;
  const std::string query = atBank.location.substr(atBank.location.find('?'));

  // The owner is empty in the callback calls, since the bank's answer arrives without a session.
  // The owner has to come from the state row written at the start.
  EXPECT_EQ(e.call(UIBankCDRCallback, "", "GET", "/callback/cdr?state=x").status, 200);  // the fragment bridge
  EXPECT_EQ(e.call(UIBankCDRCallback, "", "GET", "/callback/cdr?response=a.b").headers.Get("Location"),
            "/app/bank?flashErr=flash.cdr_jarm_error");
  // Cuts the code off and keeps the state: from "?code=c1&state=S" the part "&state=S" is appended
  // to the error. It runs before the real answer, which can then show that the state was not used
  // up.
  EXPECT_EQ(e.call(UIBankCDRCallback, "", "GET",
                   "/callback/cdr?error=access_denied" + query.substr(query.find("&state")))
                .headers.Get("Location"),
            "/app/bank?flashErr=flash.cdr_bank_error");  // the state survives a bank error
  // The bank has one account to begin with. The second is added after the start, so the 2 expected
  // below shows that the accounts are read when the callback comes.
  bank.accounts.push_back({{"AccountId", "acc-2"}, {"Nickname", "Bills"}});
  auto done = e.call(UIBankCDRCallback, "", "GET", "/callback/cdr" + query);
  EXPECT_EQ(done.status, 303);
  // The flash carries the message key, the number of accounts and the provider's display name,
  // divided by "|". It is escaped as a whole, since the name holds spaces and brackets.
  EXPECT_EQ(done.headers.Get("Location"), "http://tallowbrook/app/bank?flash=" +
                                              http::QueryEscape("flash.bank_cdr_connected|2|NZ Open Banking (CDR)"));
  EXPECT_EQ(e.count(e.a,
                    "SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid AND provider = 'cdr' "
                    "AND connection_status = 'ACTIVE'",
                    {e.a}),
            2);
  EXPECT_EQ(e.count(e.b, "SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid", {e.b}), 0);
  // "at-1" is the access token the bank handed out. Reading it back through decryptToken shows
  // that the callback stores tokens encrypted, as the Akahu form does.
  EXPECT_EQ(decryptToken(e.h, e.text(e.a,
                                     "SELECT user_token FROM bank_connections WHERE owner_id = $1::uuid "
                                     "AND account_id = 'acc-1'",
                                     {e.a})),
            "at-1");
  // The very query that has just succeeded. Its state was spent, so a reloaded callback address
  // cannot connect the accounts again.
  EXPECT_EQ(e.call(UIBankCDRCallback, "", "GET", "/callback/cdr" + query).headers.Get("Location"),
            "/app/bank?flashErr=flash.cdr_session_expired");
  // The streamed part runs only when the expectation fails, so the first element is never read
  // from an empty list.
  EXPECT_TRUE(bank.problems().empty()) << bank.problems()[0];

  // A state past its 30 minutes is expired.
  start = e.call(UIBankCDROAuth, e.a, "GET", "/app/bank/cdr/start");
  follow.url = start.headers.Get("Location");
  atBank = bankfeed::Send({}, follow);
  // One minute past the limit, on the fake clock. The bank had already answered, so only the age
  // of the state can cause the refusal.
  e.clock.Advance(std::chrono::minutes(31));
  EXPECT_EQ(e.call(UIBankCDRCallback, "", "GET", "/callback/cdr" + atBank.location.substr(atBank.location.find('?')))
                .headers.Get("Location"),
            "/app/bank?flashErr=flash.cdr_session_expired");
  bankfeed::ResetRegistry();
}

// A bank answering by JARM: only a token signed under its published keys, by its issuer, for our
// client and not expired is read; a refused one leaves the state for the real answer.
inline void JARMConsent(Env& e) {
  using namespace handler;
  using Fault = bankfake::FakeBank::JARMFault;
  static const auto key = bankfake::NewRSAKey();
  bankfake::FakeBank bank("client-1", key.second);
  bankfeed::CdrConfig c;
  c.BaseURL = bank.origin();
  c.PrivateKeyPEM = key.first;
  c.KeyID = "kid-1";
  c.ClientID = "client-1";
  c.UsePKCE = true;
  // Makes the bank return one signed "response" parameter in place of a plain code and state. No
  // display name is set in this configuration, so the final flash shows the provider's default
  // one.
  c.UseJARM = true;
  bankfeed::ResetRegistry();
  bankfeed::Register(std::make_shared<bankfeed::CdrProvider>(c));
  e.cfg.AppEnv = "production";
  e.cfg.AppDomain = "app.example";
  auto start = e.call(UIBankCDROAuth, e.a, "GET", "/app/bank/cdr/start");
  ASSERT_EQ(start.status, 302);
  // Sends the same authorize address to the bank again each time, so that every answer belongs to
  // the one consent started above. The fault must be set before the request, because the bank
  // signs its answer while serving it.
  auto answer = [&](Fault f) {
    bank.jarmFault = f;
    bankfeed::HttpRequest follow;
    follow.url = start.headers.Get("Location");
    auto at = bankfeed::Send({}, follow);
    EXPECT_NE(at.location.find("/callback/cdr?response="), std::string::npos) << at.location;
    return at.location.substr(at.location.find('?'));
  };
  // The four faulty answers come before the good one on purpose. Had any of them used up the
  // state, the success after the loop would turn into an expired session.
  for (Fault f : {Fault::OtherKey, Fault::WrongAudience, Fault::Expired, Fault::OtherIssuer})
    EXPECT_EQ(e.call(UIBankCDRCallback, "", "GET", "/callback/cdr" + answer(f)).headers.Get("Location"),
              "/app/bank?flashErr=flash.cdr_jarm_error")
        << static_cast<int>(f);
  auto done = e.call(UIBankCDRCallback, "", "GET", "/callback/cdr" + answer(Fault::None));
  EXPECT_EQ(done.headers.Get("Location"),
            "http://tallowbrook/app/bank?flash=" + http::QueryEscape("flash.bank_cdr_connected|1|Open Banking (NZ)"));
  EXPECT_TRUE(bank.problems().empty()) << bank.problems()[0];
  bankfeed::ResetRegistry();
}

// The self-hosted consent through the cloud, its first sync in the background, the nonce spent
// once and by its owner only, a later sync through the runner and the disconnect asking the cloud.
inline void SelfHostedProxy(Env& e) {
  using namespace handler;
  FakeCloud cloud;
  bankfeed::ResetRegistry();
  bankfeed::RegisterSelfHostedPlaceholders();
  e.cfg.AppEnv = "self-hosted";
  // The trailing slash is deliberate. FakeCloud compares whole paths, so an address joined with a
  // doubled slash would get its 404.
  e.cfg.CloudBaseURL = cloud.origin() + "/";
  // Without a stored grant the start stops at the instance with its own message.
  auto start = e.call(UIBankASBOAuth, e.a, "GET", "/app/bank/asb/start");
  EXPECT_EQ(start.headers.Get("Location"), "/app/bank?flash=ERR:flash.sh_license_grant_missing");
  cloudlink::tbConfigSet(*e.h.DB, cloudlink::kGrantKey, "grant-1");
  start = e.call(UIBankASBOAuth, e.a, "GET", "/app/bank/asb/start");
  EXPECT_EQ(start.status, 302);
  // The browser is sent to the address the cloud answered, unchanged.
  EXPECT_EQ(start.headers.Get("Location"), "https://bank.example/authorize?x=1");
  const std::string cb = cloud.callbackURL();
  ASSERT_EQ(cb.rfind("https://tallowbrook/app/bank/sh/cdr/done?n=", 0), 0u) << cb;
  // The test calls the handler with a path, so the origin is cut off. The rest is what the cloud
  // adds on the way back; "%20%26%20" decodes to " & ".
  const std::string done =
      cb.substr(std::string("https://tallowbrook").size()) + "&status=ok&account_id=acc1&account_name=Rent%20%26%20Co";

  // Set before the done address is called, because that call starts the first sync in the
  // background. Of these four lines two are fit to be stored.
  cloud.lines = json::array(
      {{{"id", "t1"},
        {"date", "2024-05-03"},
        {"description", "J SMITH RENT"},
        {"amount_cents", 50000},
        {"type", "CREDIT"}},
       {{"id", "t2"}, {"date", "2024-05-03"}, {"description", "POWER"}, {"amount_cents", -12050}, {"type", "DEBIT"}},
       {{"date", "2024-05-03"}, {"amount_cents", 1}},                      // no id: skipped
       {{"id", "t3"}, {"description", "no date"}, {"amount_cents", 5}}});  // stored never
  EXPECT_EQ(e.call(UIBankSHCDRDone, e.b, "GET", done).headers.Get("Location"),
            "/app/bank?flash=ERR:flash.sh_bank_connect_expired");  // B cannot spend A's nonce
  // A succeeds after B was turned away with the same address, so B's attempt did not use up the
  // nonce.
  auto ok = e.call(UIBankSHCDRDone, e.a, "GET", done);
  // The whole flash value is escaped: "|" becomes %7C, the spaces become "+" and the ampersand
  // %26, which would otherwise end the parameter.
  EXPECT_EQ(ok.headers.Get("Location"), "/app/bank?flash=flash.sh_bank_connected_syncing%7CRent+%26+Co");
  EXPECT_EQ(e.call(UIBankSHCDRDone, e.a, "GET", done).headers.Get("Location"),
            "/app/bank?flash=ERR:flash.sh_bank_connect_expired");
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM sh_bank_connections WHERE owner_id = $1::uuid AND provider = 'asb'",
                    {e.a}),
            1);
  // The first sync runs in the background.
  for (int i = 0; i < 400 && e.count(e.a,
                                     "SELECT COUNT(*) FROM sh_bank_connections WHERE owner_id = $1::uuid "
                                     "AND last_synced_at IS NOT NULL",
                                     {e.a}) == 0;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // The loop above waits at most 400 times 25 ms, 10 seconds. last_synced_at is the signal to wait
  // for because it moves only after the lines are committed, so both are there to be counted now.
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid AND source = 'bank_sync'", {e.a}),
            2);
  // The provider is put in front of the line's id, which keeps equal ids of two banks apart, and a
  // debit keeps its minus sign.
  EXPECT_EQ(e.count(e.a,
                    "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid AND provider_id = 'asb:t2' "
                    "AND amount_cents = -12050 AND txn_type = 'DEBIT'",
                    {e.a}),
            1);

  auto page = e.call(UIBankConnectionsList, e.a, "GET", "/app/bank");
  EXPECT_TRUE(has(page, "Rent &amp; Co"));
  EXPECT_TRUE(has(page, "hx-delete=\"/app/bank/asb/all\""));  // asb counts as connected
  EXPECT_FALSE(has(e.call(UIBankConnectionsList, e.b, "GET", "/app/bank"), "Rent &amp; Co"));

  // A later sync through the ledger's runner stores nothing twice.
  BankSync sync(e.h);
  // Checked first, since without a usable grant and cloud address the run below would prove
  // nothing.
  ASSERT_TRUE(sync.Configured(BankFeed::SelfHosted));
  e.clock.Advance(std::chrono::hours(24));
  BankSyncTotals t = sync.Run(BankFeed::SelfHosted, e.a, 90);
  // The cloud sends the same four lines again. Three are counted as fetched and none is inserted,
  // because t1 and t2 are in the ledger already.
  EXPECT_EQ(t.fetched, 3);
  EXPECT_EQ(t.inserted, 0);
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {e.a}), 2);
  bool sinceSent = false;
  for (const auto& r : cloud.requests())
    if (r.target == "/api/license/proxy/cdr/sync" && r.body.find("\"since\":\"2024-05-05T") != std::string::npos)
      sinceSent = true;
  // The first sync was stamped 2024-05-06T00:00Z, and a day less is 2024-05-05. The clock has
  // since moved on to 2024-05-07, so a start counted back one day from now would have sent
  // 2024-05-06.
  EXPECT_TRUE(sinceSent);  // from the last sync less a day

  // Disconnecting: B cannot remove A's account; the cloud refusing keeps it; then it goes.
  const std::string id = e.text(e.a, "SELECT id::text FROM sh_bank_connections WHERE owner_id = $1::uuid", {e.a});
  // B knows the id, but neither table has it among B's rows, so the request ends in 404 before the
  // cloud is asked to forget anything.
  EXPECT_EQ(e.call(UIBankDisconnect, e.b, "DELETE", "/", {{"id", id}}).status, 404);
  cloud.disconnectStatus = 502;
  // The row must outlast this refusal, which the next attempt proves by finding it and succeeding.
  EXPECT_EQ(e.call(UIBankDisconnect, e.a, "DELETE", "/", {{"id", id}}).headers.Get("HX-Redirect"),
            "/app/bank?flash=ERR:flash.sh_bank_disconnect_failed");
  cloud.disconnectStatus = 200;
  EXPECT_EQ(e.call(UIBankDisconnect, e.a, "DELETE", "/", {{"id", id}}).headers.Get("HX-Redirect"),
            "/app/bank?flash=flash.bank_disconnected");
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM sh_bank_connections WHERE owner_id = $1::uuid", {e.a}), 0);
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {e.a}), 2);  // history kept
  bankfeed::ResetRegistry();
}

// The cloud edition's proxy handlers served on loopback, as an instance reaches them.
class CloudOnLoopback : public bankfake::Loopback {
 public:
  // Serving begins only once cloud_ is bound, since handle passes it on. The handler must outlive
  // this object; the scenario declares it first, so it is destroyed last.
  explicit CloudOnLoopback(handler::Handler& cloud) : cloud_(cloud) { start(); }
  ~CloudOnLoopback() override { stop(); }

 protected:
  // Only the calls an instance makes are served. The bank's return to the cloud is made by a
  // browser, and the scenario hands it to the callback handler itself.
  void handle(http::Request& req, http::Response& res) override {
    using namespace handler;
    if (req.path == "/api/license/proxy/cdr/oauth/start") return LicenseProxyCDROAuthStart(cloud_, req, res);
    if (req.path == "/api/license/proxy/cdr/sync") return LicenseProxyCDRSync(cloud_, req, res);
    if (req.path == "/api/license/proxy/cdr/disconnect") return LicenseProxyCDRDisconnect(cloud_, req, res);
    res.status = 404;
  }

 private:
  handler::Handler& cloud_;
};

// End to end: the instance (owner A's) connects ASB through the cloud edition's own proxy, which
// runs the consent at the loopback bank; the bank's return reaches the instance's done address,
// whose nonce serves once; the first sync stores each line once through the cloud.
inline void SelfHostedThroughCloud(Env& e) {
  using namespace handler;
  static const auto key = bankfake::NewRSAKey();
  bankfake::FakeBank bank("client-1", key.second);
  bankfeed::CdrConfig c;
  c.BaseURL = bank.origin();
  c.PrivateKeyPEM = key.first;
  c.KeyID = "kid-1";
  c.ClientID = "client-1";
  c.UsePKCE = true;
  // Registers the provider under the name the instance asks for. Instance and cloud run in one
  // process here and share the registry, so this one entry serves both.
  c.ProviderName = "asb";
  bankfeed::ResetRegistry();
  bankfeed::Register(std::make_shared<bankfeed::CdrProvider>(c));
  // The cloud needs a configuration of its own: it runs as "production" while the instance beside
  // it is "self-hosted", and the edition is read from AppEnv.
  runtime::Config cloudCfg;
  cloudCfg.AppEnv = "production";
  cloudCfg.AppDomain = "cloud.example";
  cloudCfg.SHLinkEnabled = true;
  cloudCfg.TokenEncryptionKey = kTokenKey;
  Handler cloud;
  // Both editions share the database and the clock, so the scenario can read what either wrote and
  // both judge ages by the same time.
  cloud.DB = e.h.DB;
  cloud.Cfg = &cloudCfg;
  cloud.Clock = &e.clock;
  CloudOnLoopback served(cloud);
  // Owner A's instance holds the grant the cloud issued to it.
  e.exec(
      e.a,
      "INSERT INTO sh_instances (id, owner_id, machine_key, grant_hash, grant_expires_at) VALUES ($1::uuid, $2::uuid, "
      "'mk-1', $3, $4::timestamptz)",
      {runtime::New(), e.a, cloudlink::Sha256Hex("grant-1"), kNow + std::chrono::hours(24 * 30)});
  // The instance keeps the grant itself and the cloud only its SHA-256, so both must come from the
  // same "grant-1" or each proxied call would be refused.
  cloudlink::tbConfigSet(*e.h.DB, cloudlink::kGrantKey, "grant-1");
  e.cfg.AppEnv = "self-hosted";
  e.cfg.CloudBaseURL = served.origin();

  auto start = e.call(UIBankASBOAuth, e.a, "GET", "/app/bank/asb/start");
  ASSERT_EQ(start.status, 302) << start.headers.Get("Location");
  bankfeed::HttpRequest follow;
  follow.url = start.headers.Get("Location");
  // The browser is sent straight to the bank's authorize page; the cloud only prepared the
  // address.
  ASSERT_EQ(follow.url.rfind(bank.origin() + "/oauth/v2.0/authorize?", 0), 0u) << follow.url;
  // Renamed before the consent completes, since the cloud passes the account's name along in the
  // return address. The ampersand tests the escaping at each step.
  bank.accounts[0]["Nickname"] = "Rent & Co";
  // The bank gives unsigned decimal amounts with a direction beside them, unlike the signed cents
  // in SelfHostedProxy. The debit of "120.50" must therefore reach the ledger as -12050.
  bank.pages = {
      json::array({bankfake::FakeBank::Txn("tx-1", "Credit", "500.00", "2024-05-03T01:00:00Z", "J SMITH RENT"),
                   bankfake::FakeBank::Txn("tx-2", "Debit", "120.50", "2024-05-03T02:00:00Z", "POWER")})};
  auto atBank = bankfeed::Send({}, follow);
  ASSERT_EQ(atBank.status, 302);
  // The browser reaches the cloud's callback, which sends it to the instance's done address.
  http::Request cb;
  // Moves the bank's code and state to the cloud's own callback path. The request is built by hand
  // because Env::call always uses the instance's handler.
  http::SetTarget(cb, "/callback/license/cdr" + atBank.location.substr(atBank.location.find('?')));
  cb.method = "GET";
  http::Response back;
  LicenseProxyCDROAuthCallback(cloud, cb, back);
  const std::string done = back.headers.Get("Location");
  // The cloud returns to the address the instance gave at the start, with the instance's nonce
  // still in it, and adds the account after it.
  ASSERT_EQ(done.rfind("https://tallowbrook/app/bank/sh/cdr/done?n=", 0), 0u) << back.status << " " << back.body;
  EXPECT_NE(done.find("&status=ok&account_id=acc-1&account_name=Rent+%26+Co"), std::string::npos) << done;
  const std::string path = done.substr(std::string("https://tallowbrook").size());

  // B goes first here as well, so A's success on the next call shows that a stranger's attempt
  // leaves the nonce usable.
  EXPECT_EQ(e.call(UIBankSHCDRDone, e.b, "GET", path).headers.Get("Location"),
            "/app/bank?flash=ERR:flash.sh_bank_connect_expired");  // not B's to spend
  EXPECT_EQ(e.call(UIBankSHCDRDone, e.a, "GET", path).headers.Get("Location"),
            "/app/bank?flash=flash.sh_bank_connected_syncing%7CRent+%26+Co");
  EXPECT_EQ(e.call(UIBankSHCDRDone, e.a, "GET", path).headers.Get("Location"),
            "/app/bank?flash=ERR:flash.sh_bank_connect_expired");  // the nonce again: nothing
  EXPECT_EQ(e.count(e.a,
                    "SELECT COUNT(*) FROM sh_bank_connections WHERE owner_id = $1::uuid AND provider = 'asb' "
                    "AND account_id = 'acc-1'",
                    {e.a}),
            1);
  for (int i = 0; i < 400 && e.count(e.a,
                                     "SELECT COUNT(*) FROM sh_bank_connections WHERE owner_id = $1::uuid "
                                     "AND last_synced_at IS NOT NULL",
                                     {e.a}) == 0;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // Counted after the same wait of at most 10 seconds as in SelfHostedProxy; the sync started by
  // the done address runs in the background.
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid AND source = 'bank_sync'", {e.a}),
            2);
  // Follows one line all the way through: the bank's "tx-2" gets the provider's prefix, "120.50"
  // as a debit becomes -12050 and the timestamp is cut to its date.
  EXPECT_EQ(e.count(e.a,
                    "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid AND provider_id = 'asb:tx-2' "
                    "AND amount_cents = -12050 AND txn_date = '2024-05-03'",
                    {e.a}),
            1);
  auto page = e.call(UIBankConnectionsList, e.a, "GET", "/app/bank");
  EXPECT_TRUE(has(page, "ASB (Sandbox)")) << page.body;
  EXPECT_TRUE(has(page, "Rent &amp; Co"));

  // The second sync of the day stores nothing again; the cloud refuses a third.
  BankSync sync(e.h);
  // The clock has not moved since the first sync, so this run falls on the same day and uses up
  // what the cloud allows.
  BankSyncTotals t = sync.Run(BankFeed::SelfHosted, e.a, 90);
  EXPECT_EQ(t.fetched, 2);
  EXPECT_EQ(t.inserted, 0);
  try {
    sync.Run(BankFeed::SelfHosted, e.a, 90);
    // Reached only if the third run did not throw, which is a failure in itself.
    ADD_FAILURE() << "a third sync of the day went through";
  } catch (const std::exception& ex) {
    // The cloud's status has to come through in the message, so that a refusal for too many syncs
    // can be told from a broken connection.
    EXPECT_NE(std::string(ex.what()).find("proxy HTTP 429: "), std::string::npos) << ex.what();
  }
  // The refused run changed nothing: the two lines of the first sync are still the only ones.
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {e.a}), 2);
  EXPECT_TRUE(bank.problems().empty()) << bank.problems()[0];
  bankfeed::ResetRegistry();
}

}  // namespace bankpagestest
