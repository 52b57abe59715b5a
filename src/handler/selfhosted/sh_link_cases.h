// The cloud end of the instance link, told once and run on SQLite and on PostgreSQL: a test file
// defines ShEnv (db, clock, owners A and B) before including this.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "bond/testing/fake_bond.h"
#include "cloudlink/link.h"
#include "handler/bond/bond_proxy.h"
#include "handler/selfhosted/sh_link.h"
#include "http/request.h"
#include "http/response.h"
#include "http/spooled_body.h"
#include "http/url.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/encoding.h"
#include "runtime/runtime_testing.h"
#include "runtime/settings.h"
#include "store/store.h"

namespace handler {
namespace shcases {

using json = nlohmann::json;

// The folder is new and empty, so each call generates a key of its own: a different machine every
// time.
inline std::string newMachineKey() {
  runtime::testutil::TempDir dir;  // the key is kept in memory; its folder goes when read
  return runtime::loadOrGenerateMachineKey(dir.path());
}

// What a test looks at after a call, copied out of the response.
struct Answer {
  int status = 0;
  std::string body, retryAfter;
  // Parses without throwing: a body that is not JSON gives a discarded value, which error() then
  // treats as no error.
  json j() const { return json::parse(body, nullptr, false); }
  // Empty when the body has no "error" member, so comparing with "" also asserts that an answer
  // carried no error.
  std::string error() const {
    auto v = j();
    return v.is_object() && v.contains("error") ? v["error"].get<std::string>() : "";
  }
};

// One cloud server for one test, on the database and clock of Env. The handler holds pointers to
// cfg and env.clock, so a test can change either midway and the next call sees it; for the same
// reason a Cloud must not be copied or moved.
template <class Env>
struct Cloud {
  Env env;
  runtime::Config cfg;
  Handler h;
  Cloud() {
    cfg.AppEnv = "test";
    cfg.SHLinkEnabled = true;
    cfg.SecretKey = std::string(40, 'k');
    cfg.AppDomain = "tallowbrook.test";
    h.DB = env.db();
    h.Cfg = &cfg;
    h.Clock = &env.clock;
  }
  // Reads the clock the handler reads, so a signature made with it is exactly on time unless the
  // test adds an offset.
  std::int64_t unix() const {
    return std::chrono::duration_cast<std::chrono::seconds>(env.clock.Now().time_since_epoch()).count();
  }
  // Calls the handler directly, without routing or a socket. The path goes in whole, so this
  // helper suits calls without a query; an empty auth sends no Authorization header.
  template <class F>
  Answer call(F f, const std::string& method, const std::string& path, const std::string& auth,
              const std::string& body) {
    http::Request req;
    req.method = method;
    req.path = req.rawPath = req.target = path;
    req.remoteAddr = "203.0.113.9:5000";
    // SHHeartbeat prefers this address over the connection's, and checkInAndGrants looks for it in
    // the machine row.
    req.ctx.clientIP = "203.0.113.9";
    if (!auth.empty()) req.headers.Set("Authorization", auth);
    req.body = body;
    http::Response res;
    f(h, req, res);
    return {res.status, res.body, res.headers.Get("Retry-After")};
  }
  // Signs exactly the method, path and body it then sends. Tests that need a stale or repeated
  // signature build it themselves and use call().
  Answer signedCall(void (*f)(Handler&, http::Request&, http::Response&), const std::string& key,
                    const std::string& path, const std::string& body) {
    return call(f, "POST", path, cloudlink::MachineAuthorization(key, "POST", path, body, unix()), body);
  }
  Answer registerWith(const std::string& key, const std::string& code) {
    return signedCall(SHRegister, key, "/api/sh/register", json{{"code", code}, {"instance_id", "a3c0ffee"}}.dump());
  }
  // Links a new machine to the owner and checks in: its grant.
  std::string linked(const std::string& owner, std::string* keyOut = nullptr) {
    // The steps a real instance goes through: a new key, a code made for the owner, registration,
    // then the check-in that yields the grant. keyOut hands the key back to tests that sign again
    // later.
    std::string key = newMachineKey();
    EXPECT_EQ(registerWith(key, createLinkCode(h, owner)).status, 200);
    // Puts the check-in's signed second after that of the registration.
    env.clock.Advance(std::chrono::seconds(1));
    Answer a = signedCall(SHHeartbeat, key, "/api/sh/heartbeat", R"({"instance_id":"a3c0ffee","version":"v0.69.93"})");
    EXPECT_EQ(a.status, 200) << a.body;
    if (keyOut) *keyOut = key;
    return a.j().value("grant_token", std::string());
  }
  // Starts at -1 so that a query which fills nothing is not taken for a count of 0. It runs
  // through WithAdmin, not as one of the owners.
  long long count(const std::string& sql, store::Args args = {}) {
    long long n = -1;
    h.DB->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
};

// Follows link codes through their ends: spent, expired, tried wrong too often, and refused before
// the code matters because of the signature.
template <class Env>
void linkCodes() {
  Cloud<Env> c;
  const std::string key = newMachineKey();
  const std::string code = createLinkCode(c.h, c.env.ownerA);
  EXPECT_EQ(code.size(), 8u);
  // Typed with a dash and in lower case, it still works, once.
  std::string typed = code.substr(0, 4) + "-" + code.substr(4);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  Answer a = c.registerWith(key, typed);
  ASSERT_EQ(a.status, 200) << a.body;
  // Env must give owner A this email; SHRegister reads it from the owners table to name the
  // account.
  EXPECT_EQ(a.j()["account"], "a@example.com");
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM sh_instances WHERE owner_id = $1::uuid", {c.env.ownerA}), 1);
  // The tables know a machine by the id derived from its key, not by the key.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM self_hosted_machines WHERE owner_id = $1::uuid AND pub_key = $2",
                    {c.env.ownerA, runtime::machineID(key)}),
            1);
  // Looks for the clear code in the hash column, where it would turn up if createLinkCode skipped
  // codeHash.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM sh_link_codes WHERE code_hash = $1", {code}), 0) << "never stored in clear";
  // Used, expired, or tried wrong five times: not valid.
  EXPECT_EQ(c.registerWith(newMachineKey(), code).error(), "This link code is not valid.");
  // Made at the current time and tried exactly 15 minutes later: expires_at then equals now, and
  // the lookup wants it greater, so the last valid moment is just before.
  const std::string old = createLinkCode(c.h, c.env.ownerA);
  c.env.clock.Advance(std::chrono::minutes(15));
  EXPECT_EQ(c.registerWith(newMachineKey(), old).error(), "This link code is not valid.");
  const std::string tried = createLinkCode(c.h, c.env.ownerA);
  std::string wrong = tried;
  // Only the last character changes. The first three are the selector, so the wrong try still
  // lands on this code and raises its count; an A becomes B so that the result really differs.
  wrong[7] = wrong[7] == 'A' ? 'B' : 'A';
  // Each try comes from another machine, which shows that the count belongs to the code and not to
  // the caller.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.registerWith(newMachineKey(), wrong).status, 400);
  // The right code at last, but with attempts at 5 the lookup's "attempts < 5" no longer finds it.
  EXPECT_EQ(c.registerWith(newMachineKey(), tried).error(), "This link code is not valid.");
  // Unsigned or badly signed: refused before the code is looked at.
  EXPECT_EQ(c.call(SHRegister, "POST", "/api/sh/register", "Bearer x", "{}").status, 401);
  // A fresh, valid code, so that only the signature's time can be the reason for the refusal.
  const std::string fresh = createLinkCode(c.h, c.env.ownerB);
  const std::string body = json{{"code", fresh}}.dump();
  // 301 seconds back, one more than the handler allows.
  std::string auth = cloudlink::MachineAuthorization(newMachineKey(), "POST", "/api/sh/register", body, c.unix() - 301);
  EXPECT_EQ(c.call(SHRegister, "POST", "/api/sh/register", auth, body).status, 401) << "outside five minutes";
}

// Follows a grant through its life: issued, replaced by the next check-in, limited by rate,
// expired, and no longer served. The steps share one clock and one instance, so their order
// matters.
template <class Env>
void checkInAndGrants() {
  Cloud<Env> c;
  std::string key;
  const std::string grant = c.linked(c.env.ownerA, &key);
  // 32 random bytes in hex.
  EXPECT_EQ(grant.size(), 64u);
  EXPECT_EQ(grant.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM sh_instances WHERE grant_hash = $1", {grant}), 0) << "only the hash is kept";
  // The machine row that signed carries the check-in.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM self_hosted_machines WHERE pub_key = $1 AND last_version = 'v0.69.93' AND "
                    "last_ip = '203.0.113.9'",
                    {runtime::machineID(key)}),
            1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM sh_instance_events WHERE event_type = 'heartbeat'"), 1);

  // A check-in replayed, even within the five minutes, is refused.
  c.env.clock.Advance(std::chrono::seconds(5));
  // One count and an empty feature_counts: the count is stored, while the empty object leaves the
  // stored feature counts alone.
  const std::string body =
      R"({"instance_id":"a3c0ffee","version":"v0.69.93","telemetry":{"properties":3,"feature_counts":{}}})";
  // Kept in a variable so the same signed second can be sent twice.
  const std::string auth = cloudlink::MachineAuthorization(key, "POST", "/api/sh/heartbeat", body, c.unix());
  Answer a = c.call(SHHeartbeat, "POST", "/api/sh/heartbeat", auth, body);
  ASSERT_EQ(a.status, 200);
  // The first call stored this second as last_checkin_unix. The update wants a later one, finds it
  // equal and changes no row, so the grant just issued survives.
  EXPECT_EQ(c.call(SHHeartbeat, "POST", "/api/sh/heartbeat", auth, body).status, 401);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM self_hosted_machines WHERE telemetry_properties = 3"), 1);
  // The first grant died with the second check-in.
  auto ping = [&](const std::string& authz) { return c.call(SHErrorLog, "POST", "/api/sh/error-log", authz, "[]"); };
  // The instance row has one grant_hash, and the second check-in overwrote it.
  EXPECT_EQ(ping("Bearer " + grant).error(), "Invalid or expired grant token - call /api/sh/heartbeat to renew");
  const std::string fresh = a.j()["grant_token"];
  EXPECT_EQ(ping("Bearer " + fresh).status, 200);
  // The scheme is compared with its case, so this fails before any lookup.
  EXPECT_EQ(ping("bearer " + fresh).error(), "Authorization: Bearer <grant-token> required");
  // The scheme matches, but the second blank becomes part of the token and changes its hash.
  EXPECT_EQ(ping("Bearer  " + fresh).status, 401);
  // 100 requests a minute over every grant-checked route; the 101st waits.
  for (int i = 1; i < 100; ++i) ASSERT_EQ(ping("Bearer " + fresh).status, 200) << i;
  // The first accepted ping and the 99 of the loop make 100. The refused ones do not count because
  // the limit is applied after the grant is found, and the clock has not moved in between.
  Answer over = ping("Bearer " + fresh);
  EXPECT_EQ(over.status, 429);
  EXPECT_EQ(over.retryAfter, "60");
  EXPECT_EQ(over.error(), "Rate limit exceeded (100 req/min). Slow down and retry after 60s.");
  // A grant lives 24 hours.
  c.env.clock.Advance(std::chrono::hours(24));
  // The grant was issued at the clock's last position, so it is now exactly 24 hours old; expiry
  // has to lie after now, so it is refused on the dot.
  EXPECT_EQ(ping("Bearer " + fresh).status, 401);
  // Not served: 503 JSON.
  c.cfg.SHLinkEnabled = false;
  // The signature is a day old by now and would earn a 401; the 503 shows that the served check
  // comes first.
  EXPECT_EQ(c.call(SHHeartbeat, "POST", "/api/sh/heartbeat", auth, body).status, 503);
}

// Sends mail through a loopback SMTP server: first the refusals, then one full mail, then the
// daily limit. The refusals run first, and the later count of 50 rests on their not being counted.
template <class Env>
void relay() {
  Cloud<Env> c;
  mailtest::SMTPServer smtp;
  c.cfg.SMTPHost = "127.0.0.1";
  c.cfg.SMTPPort = smtp.port();
  c.cfg.SMTPFrom = "relay@tallowbrook.test";
  const std::string grant = "Bearer " + c.linked(c.env.ownerA);
  auto send = [&](const json& body) { return c.call(SHMailSend, "POST", "/api/sh/mail/send", grant, body.dump()); };
  // A mail that would be accepted as it stands, so each case below fails for its one patched
  // member alone.
  json base = {{"to", {"tenant@example.com"}}, {"subject", "Bond top-up"}, {"html_body", "<p>Please top up</p>"}};
  // The sizes sit on the border: 10485761 bytes is 10 * 1024 * 1024 + 1, one past the attachment
  // limit, and 11 recipients are one past ten.
  struct Case {
    json patch;
    int status;
    std::string error;
  } cases[] = {
      {{{"subject", ""}}, 400, "to, subject, and html_body required"},
      {{{"attachments", {{{"filename", "a/b.pdf"}, {"data_b64", "YQ=="}}}}},
       400,
       "Attachment filename contains illegal characters"},
      {{{"attachments", {{{"filename", "x.pdf"}, {"data_b64", runtime::base64Encode(std::string(10485761, 'x'))}}}}},
       400,
       "Attachment \"x.pdf\" exceeds 10 MB"},
      {{{"attachments", {{{"filename", "x.pdf"}, {"data_b64", "%%"}}}}},
       400,
       "Attachment data_b64 not valid base64: x.pdf"},
      {{{"to", json(std::vector<std::string>(11, "a@b.nz"))}}, 400, "Maximum 10 recipients per request"},
      {{{"to", {"no-at-sign"}}}, 400, "Invalid recipient address: no-at-sign"},
      {{{"reply_to", "a b@c"}}, 400, "Invalid reply_to address"},
  };
  for (const auto& k : cases) {
    json b = base;
    // update() replaces the members named in the patch and leaves the rest of the base.
    b.update(k.patch);
    Answer a = send(b);
    // The patch is cut to 200 characters for the message because one case carries about 14 million
    // characters of base64.
    EXPECT_EQ(a.status, k.status) << k.patch.dump().substr(0, 200);
    EXPECT_EQ(a.error(), k.error);
  }
  // Uses call() because send() would turn the text into valid JSON. A body that does not parse
  // gets the same answer as one with its fields missing.
  EXPECT_EQ(c.call(SHMailSend, "POST", "/api/sh/mail/send", grant, "not json").error(),
            "to, subject, and html_body required");
  // Exactly 10 MiB passes; a copy is a second recipient; the unsubscribe address is the first's.
  json ok = base;
  ok["to"] = {"tenant@example.com", "landlord@example.com"};
  ok["list_unsubscribe"] = "https://inst.example/unsub/tok";
  ok["attachments"] = {{{"filename", "Notice 1.pdf"},
                        {"content_type", ""},
                        {"data_b64", runtime::base64Encode(std::string(10485760, 'y'))}}};
  Answer a = send(ok);
  ASSERT_EQ(a.status, 200) << a.body;
  // "sent" counts recipients, not requests.
  EXPECT_EQ(a.j(), (json{{"sent", 2}, {"status", "ok"}}));
  auto d = smtp.deliveries(2);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_NE(d[0].Data.find("List-Unsubscribe: <https://inst.example/unsub/tok>"), std::string::npos);
  EXPECT_EQ(d[1].Data.find("List-Unsubscribe"), std::string::npos);
  // Two mails went out but one event was written, holding the number of recipients; this is why
  // the daily limit below counts requests.
  EXPECT_EQ(
      c.count(
          "SELECT COUNT(*) FROM sh_instance_events WHERE event_type = 'sh_mail_sent' AND details LIKE '%\"recipients\":2%'"),
      1);
  // Arrears and termination notices are noted per recipient, hashed.
  EXPECT_EQ(classifyNoticeType("Overdue RENT and termination"), "arrears_notice");
  EXPECT_EQ(classifyNoticeType("Notice to vacate"), "termination_notice");
  EXPECT_EQ(classifyNoticeType("Hello"), "");
  // 50 accepted requests in any 24 hours.
  c.h.DB->WithAdmin([&](store::Querier& q) {
    for (int i = 0; i < 49; ++i)
      q.Exec(
          "INSERT INTO sh_instance_events (sh_instance_id, owner_id, event_type, created_at) "
          "SELECT id, owner_id, 'sh_mail_sent', $1 FROM sh_instances WHERE owner_id = $2::uuid",
          {c.env.clock.Now() - std::chrono::hours(23), c.env.ownerA});
  });
  Answer limited = send(base);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.error(), "Daily email limit reached (50/day). Resets on a rolling 24-hour basis.");
  // The 49 rows are now 25 hours old and out of the window; only the mail sent two hours ago still
  // counts.
  c.env.clock.Advance(std::chrono::hours(2));
  EXPECT_EQ(send(base).status, 200) << "the oldest have aged out";
  // Without an SMTP server the cloud cannot relay.
  c.cfg.SMTPHost.clear();
  EXPECT_EQ(send(base).error(), "Mail relay not configured on this server");
}

// Follows queued messages through lease, acknowledgement, a second lease and the point where they
// are given up. Each poll changes what the next one may return, so no poll can be added or moved
// without recounting.
template <class Env>
void inboxLeaseAndAck() {
  Cloud<Env> c;
  const std::string a = "Bearer " + c.linked(c.env.ownerA);
  const std::string b = "Bearer " + c.linked(c.env.ownerB);
  c.h.DB->WithAdmin([&](store::Querier& q) {
    // 51 messages, one more than a poll hands out. Message i arrived 100 - i minutes ago, so m0 is
    // the oldest and m50 the newest.
    for (int i = 0; i < 51; ++i)
      q.Exec(
          "INSERT INTO sh_inbound_queue (owner_id, message_id, from_email, to_email, subject, raw_mime, received_at) "
          "VALUES ($1::uuid, $2, 'tia@example.com', 'jo@inbox', $3, $4, $5)",
          {c.env.ownerA, "m" + std::to_string(i) + "@x", "S" + std::to_string(i), store::Bytes{'H', 'i'},
           c.env.clock.Now() - std::chrono::minutes(100 - i)});
  });
  auto poll = [&](const std::string& auth) {
    return c.call(SHMailInboxPoll, "GET", "/api/sh/mail/inbox", auth, "").j()["emails"];
  };
  // Asked before A has leased anything: all 51 rows are free, so the empty answer can only come
  // from the owner.
  EXPECT_TRUE(poll(b).empty()) << "B's instance never gets A's mail";
  json first = poll(a);
  ASSERT_EQ(first.size(), 50u);
  EXPECT_EQ(first[0]["message_id"], "m0@x");
  // The base64 of the two bytes "Hi".
  EXPECT_EQ(first[0]["raw_mime_b64"], "SGk=");
  EXPECT_EQ(first[49]["message_id"], "m49@x");
  json second = poll(a);
  // The first fifty are still leased, which leaves m50.
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["message_id"], "m50@x");
  EXPECT_TRUE(poll(a).empty()) << "leased rows wait for their lease";
  // The instance files the first 40 and acknowledges them; B cannot acknowledge A's rows.
  json ids = json::array();
  for (int i = 0; i < 40; ++i) ids.push_back(first[i]["id"]);
  // The answer is 0 and not an error. That A can acknowledge all forty right after shows the call
  // left the rows untouched.
  EXPECT_EQ(c.call(SHMailInboxAck, "POST", "/api/sh/mail/inbox/ack", b, json{{"ids", ids}}.dump()).j()["acked"], 0);
  EXPECT_EQ(c.call(SHMailInboxAck, "POST", "/api/sh/mail/inbox/ack", a, json{{"ids", ids}}.dump()).j()["acked"], 40);
  // After the lease the rest come again, oldest first.
  c.env.clock.Advance(std::chrono::minutes(5));
  json again = poll(a);
  // m40 to m49 from the first poll and m50 from the second: eleven without an acknowledgement.
  ASSERT_EQ(again.size(), 11u);
  EXPECT_EQ(again[0]["message_id"], "m40@x");
  // A message leased ten times without an acknowledgement is given up on (these have had two).
  for (int i = 0; i < 8; ++i) {
    // Each pass lets the lease run out exactly and takes it again: two earlier leases and these
    // eight make ten.
    c.env.clock.Advance(std::chrono::minutes(5));
    EXPECT_EQ(poll(a).size(), 11u) << i;
  }
  c.env.clock.Advance(std::chrono::minutes(5));
  // The eleventh attempt gets nothing although every lease has run out.
  EXPECT_TRUE(poll(a).empty());
  // Giving up sets delivered_at as well, so the 40 acknowledged and the 11 abandoned rows are all
  // closed.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM sh_inbound_queue WHERE delivered_at IS NULL"), 0);
}

// Covers what an instance reports about itself: shipped log rows with their cap, then bug reports
// with their length limits.
template <class Env>
void diagnostics() {
  Cloud<Env> c;
  const std::string a = "Bearer " + c.linked(c.env.ownerA);
  json batch = json::array();
  // 250 entries, more than one call takes: the 198 stored are the first 200 less the two spoilt
  // below, so a bad entry uses up a place.
  for (int i = 0; i < 250; ++i)
    batch.push_back({{"level", "WARN"}, {"msg", "w" + std::to_string(i)}, {"version", "v1"}});
  // The level must be in capitals; this entry is dropped, as is the next one with its empty
  // message.
  batch[0]["level"] = "warn";
  batch[1]["msg"] = "";
  Answer r = c.call(SHErrorLog, "POST", "/api/sh/error-log", a, batch.dump());
  EXPECT_EQ(r.j(), (json{{"stored", 198}}));
  EXPECT_EQ(c.call(SHErrorLog, "POST", "/api/sh/error-log", a, "{").error(), "invalid JSON array");
  // Each instance keeps its 10,000 newest rows.
  c.h.DB->WithAdmin([&](store::Querier& q) {
    // The recursive query counts from 1 to 9802, one row for each. With the 198 stored above, the
    // instance then has exactly 10,000. They are dated an hour back, so they are the oldest and
    // the first to go.
    q.Exec(
        "INSERT INTO sh_error_logs (sh_instance_id, owner_id, level, msg, logged_at) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9802) "
        "SELECT s.id, s.owner_id, 'WARN', 'old', $1 FROM n, sh_instances s WHERE s.owner_id = $2::uuid",
        {c.env.clock.Now() - std::chrono::hours(1), c.env.ownerA});
  });
  json five = json::array();
  for (int i = 0; i < 5; ++i) five.push_back({{"level", "ERROR"}, {"msg", "new"}});
  EXPECT_EQ(c.call(SHErrorLog, "POST", "/api/sh/error-log", a, five.dump()).j()["stored"], 5);
  // Five came in and five old ones went out; the next check shows that the new ones were not the
  // ones removed.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM sh_error_logs"), 10000);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM sh_error_logs WHERE msg = 'new'"), 5);
  // Bug reports land in the list under the instance's owner.
  Answer bug = c.call(SHBugReport, "POST", "/api/sh/bug-report", a,
                      json{{"description", "Broken"}, {"version", "v0.69.93"}, {"url", "/app/properties"}}.dump());
  EXPECT_EQ(bug.j(), (json{{"ok", true}}));
  std::string text;
  c.h.DB->WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT description FROM bug_reports WHERE owner_id = $1::uuid", {c.env.ownerA}).Scan(text);
  });
  // The handler marks the text as self-hosted and puts the version and the page on lines of their
  // own after a blank line.
  EXPECT_EQ(text, "[self-hosted] Broken\n\n[SH binary v0.69.93]\n[Page: /app/properties]");
  EXPECT_EQ(c.call(SHBugReport, "POST", "/api/sh/bug-report", a, R"({"description":""})").error(),
            "description required");
  // Texts past their length: 422 naming the field, nothing kept.
  for (auto [field, n] : {std::pair<std::string, size_t>{"description", 5001}, {"url", 2001}, {"version", 51}}) {
    // A valid description stays in place when another field is tried, so the refusal is about that
    // field and not a missing description.
    json body = {{"description", "Broken"}};
    body[field] = std::string(n, 'x');
    Answer refused = c.call(SHBugReport, "POST", "/api/sh/bug-report", a, body.dump());
    EXPECT_EQ(refused.status, 422) << field;
    EXPECT_EQ(refused.j()["field"], field);
  }
  // The one row is the accepted report from above; the refused ones left none.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM bug_reports"), 1);
}

// The geocode endpoint: an address id alone when it is positive, else the written address's nearest
// register entry by trigram distance below 0.65; the body read to 4096 bytes.
template <class Env>
void geocode() {
  Cloud<Env> c;
  // The x coordinate is the longitude and the y coordinate the latitude; swapping them would show
  // in the byID answer below.
  c.h.DB->ExecNoRLS(
      "INSERT INTO linz_addresses (address_id, full_address, gd2000_xcoord, gd2000_ycoord) VALUES "
      "(3001, '12 Kauri Road, Mount Eden, Auckland 1024', 174.7633, -36.8485), "
      "(3002, '7 Lambton Quay, Wellington Central, Wellington 6011', 174.7762, -41.2789)");
  auto geo = [&](const std::string& auth, const std::string& body) {
    return c.call(SHGeocode, "POST", "/api/sh/geocode", auth, body);
  };
  const std::string body = R"({"address_id":3001})";
  // The body is valid, so the refusal comes from the missing grant alone.
  EXPECT_EQ(geo("", body).status, 401);
  EXPECT_EQ(geo("", body).error(), "Authorization: Bearer <grant-token> required");
  EXPECT_EQ(geo("Bearer not-a-grant", body).status, 401);
  const std::string a = "Bearer " + c.linked(c.env.ownerA);

  Answer byID = geo(a, body);
  EXPECT_EQ(byID.status, 200);
  // Compared as text, not as parsed JSON, because the order of the members and the closing newline
  // are part of the answer.
  EXPECT_EQ(
      byID.body,
      "{\"address_id\":3001,\"lat\":-36.8485,\"lng\":174.7633,\"full_address\":\"12 Kauri Road, Mount Eden, Auckland "
      "1024\"}\n");
  struct Case {
    std::string req;
    int status;
    std::string error;
    std::int64_t id;
  };
  // Members without braces, so that a case can put an address_id in front of them.
  const std::string kauri = R"("address_line1":"12 Kauri Road","suburb":"Mount Eden","city":"Auckland")";
  // Ids 0 and -4 fall through to the written address because SHGeocode takes the id only above
  // zero. A null member counts as absent, while "3001" as a string and 3001.5 are not integers and
  // make the whole request invalid.
  const std::vector<Case> cases = {
      {"{" + kauri + "}", 200, "", 3001},
      {R"({"address_id":0,)" + kauri + "}", 200, "", 3001},
      {R"({"address_id":-4,)" + kauri + "}", 200, "", 3001},
      // A positive id alone counts, even with an address that would match.
      {R"({"address_id":999,)" + kauri + "}", 404, "no match", 0},
      {R"({"address_line1":"  7 Lambton Quay ","city":"Wellington"})", 200, "", 3002},
      {R"({"address_line1":"12 Kauri Road","suburb":null,"city":"Auckland"})", 200, "", 3001},
      // Distance 0.71: near enough for the explorer's map, not for an instance's geocode.
      {R"({"address_line1":"Kauri Road"})", 404, "no match", 0},
      {R"({"address_line1":"99 Nowhere Terrace","city":"Invercargill"})", 404, "no match", 0},
      // A suburb of blanks still makes a text (one blank), which matches nothing.
      {R"({"suburb":"   "})", 404, "no match", 0},
      {"{}", 400, "missing address", 0},
      {R"({"address_line1":"  ","suburb":"","city":""})", 400, "missing address", 0},
      {R"({"address_id":"3001"})", 400, "invalid JSON", 0},
      {R"({"address_id":3001.5})", 400, "invalid JSON", 0},
      {R"({"city":12})", 400, "invalid JSON", 0},
      {"not json", 400, "invalid JSON", 0},
  };
  for (const auto& k : cases) {
    Answer r = geo(a, k.req);
    EXPECT_EQ(r.status, k.status) << k.req << " " << r.body;
    EXPECT_EQ(r.error(), k.error) << k.req;
    // Refused cases have no id to compare; their 0 is a filler.
    if (k.status == 200) {
      EXPECT_EQ(r.j()["address_id"], k.id) << k.req;
    }
  }
  // 4096 bytes are read: a body that ends there is whole, one byte more cuts it off.
  json padded = json::parse("{" + kauri + "}");
  // Added empty first so that its key, quotes and comma are in the measured size. If the dump is
  // then 100 bytes, 3996 letters bring it to 4096, and a letter x needs no escaping.
  padded["note"] = "";
  padded["note"] = std::string(4096 - padded.dump().size(), 'x');
  ASSERT_EQ(padded.dump().size(), 4096u);
  EXPECT_EQ(geo(a, padded.dump()).status, 200);
  // Now 4097 bytes: the cut takes off the closing brace and the rest no longer parses.
  padded["note"] = padded["note"].get<std::string>() + "x";
  EXPECT_EQ(geo(a, padded.dump()).error(), "invalid JSON");
}

// The bond API proxy against the loopback bond service: the cloud's own application token and
// 2-legged subscription key, the instance's body and content type and nothing else of its request,
// the production gateway whatever the environment; the service's answer passed back as it came.
template <class Env>
void bondProxy() {
  // The fake accepts one client id, secret and subscription key, and records what reaches it. Most
  // checks below read that record, not just the proxy's answer.
  Cloud<Env> c;
  bondfake::FakeBond fake("bond-client", "bond-secret", "bond-key-2l");
  // Like Answer, but with all headers, since the proxy has to hand back the service's own.
  struct Got {
    int status = 0;
    http::Headers headers;
    std::string body;
    std::string error() const {
      auto v = json::parse(body, nullptr, false);
      return v.is_object() && v.contains("error") ? v["error"].get<std::string>() : "";
    }
  };
  // Builds a request as an instance would send it, query included.
  auto proxy = [&](const std::string& method, const std::string& target, const std::string& grant,
                   const std::string& body = "", const std::string& contentType = "") {
    http::Request req;
    http::SetTarget(req, target);
    req.method = method;
    req.body = body;
    if (!grant.empty()) req.headers.Set("Authorization", "Bearer " + grant);
    if (!contentType.empty()) req.headers.Set("Content-Type", contentType);
    // Sent with every call so that the header check below can prove that neither this cookie nor
    // the forwarded address travels on.
    req.headers.Set("Cookie", "tb_session=instance-cookie");
    req.headers.Set("X-Forwarded-For", "198.51.100.7");
    http::Response res;
    LicenseProxyBond2L(c.h, req, res);
    return Got{res.status, res.headers, http::ReadBody(res)};
  };
  const std::string p = std::string(kBondProxyPrefix);
  EXPECT_EQ(proxy("GET", p + "lodgements/L-1", "").status, 401);
  EXPECT_EQ(proxy("GET", p + "lodgements/L-1", "not-a-grant").error(),
            "Invalid or expired grant token - call /api/sh/heartbeat to renew");
  const std::string grant = c.linked(c.env.ownerA);
  // The grant is good and the settings are still empty, so the 503 is about the missing
  // configuration.
  Got unset = proxy("GET", p + "lodgements/L-1", grant);
  EXPECT_EQ(unset.status, 503);
  EXPECT_EQ(unset.error(), "Bond API not configured on this server");
  c.cfg.MBIEBondClientID = "bond-client";
  c.cfg.MBIEBondClientSecret = "bond-secret";
  // Both keys are set, and the fake must receive the 2L one; with only one set, a mix-up would go
  // unnoticed.
  c.cfg.MBIEBondSubscriptionKey = "bond-key-user";
  c.cfg.MBIEBondSubscriptionKey2L = "bond-key-2l";
  c.cfg.MBIEBondGatewayURL = fake.origin();
  c.cfg.MBIEBondTokenURL = fake.tokenURL();
  const std::string api = "/gateway/tenancy-services/tenancy-bond/v3";

  // A lodgement: the instance's multipart body and type go on; its grant, cookie and query do not.
  const std::string type = "multipart/form-data; boundary=XyZ";
  const std::string form =
      "--XyZ\r\nContent-Disposition: form-data; name=\"lodgements\"\r\n\r\n[{\"landlordId\":\"L1\"}]\r\n--XyZ--\r\n";
  Got lodged = proxy("POST", p + "lodgements?debug=1", grant, form, type);
  EXPECT_EQ(lodged.status, 202) << lodged.body;
  EXPECT_EQ(lodged.body, R"({"submissionId":"SUB-1"})");
  EXPECT_EQ(lodged.headers.Get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_FALSE(lodged.headers.Get("Request-Id").empty());
  auto tokens = fake.requests("/oauth2/v2.0/token");
  // The calls refused earlier asked for no token, so this lodgement's is the only one.
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(http::ParseQuery(tokens[0].body).Get("grant_type"), "client_credentials");
  EXPECT_EQ(http::ParseQuery(tokens[0].body).Get("scope"), fake.origin() + "/gateway/.default");
  auto sent = fake.requests("/lodgements");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, api + "/lodgements");
  EXPECT_EQ(sent[0].query, "");
  EXPECT_EQ(sent[0].authorization, "Bearer app-token");
  EXPECT_EQ(sent[0].subscriptionKey, "bond-key-2l");
  EXPECT_EQ(sent[0].contentType, type);
  EXPECT_EQ(sent[0].body, form);
  EXPECT_EQ(sent[0].lodgements, R"([{"landlordId":"L1"}])");
  std::string accept;
  // An allow list instead of a search for the cookie: a header outside these six fails the test,
  // even one nobody thought of.
  for (const auto& [name, value] : sent[0].headers) {
    bool allowed = false;
    for (const char* n :
         {"Host", "Authorization", "Ocp-Apim-Subscription-Key", "Content-Type", "Accept", "Content-Length"})
      allowed = allowed || http::EqualFold(name, n);
    EXPECT_TRUE(allowed) << name << ": " << value;
    if (http::EqualFold(name, "Accept")) accept = value;
  }
  EXPECT_EQ(accept, "application/json");

  // A lodgement by its number: the whole path, without the query; a fresh token for each call.
  fake.script("status", 200, R"({"lodgementRequestNumber":"L-77","statusCode":"LODGED"})");
  Got status = proxy("GET", p + "lodgements/L-77?landlordNumber=5", grant);
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.body, R"({"lodgementRequestNumber":"L-77","statusCode":"LODGED"})");
  // at(0) throws if no such request arrived, where an index would read past the end.
  EXPECT_EQ(fake.requests("/L-77").at(0).path, api + "/lodgements/L-77");
  EXPECT_EQ(fake.requests("/L-77").at(0).query, "");
  EXPECT_EQ(fake.requests("/L-77").at(0).contentType, "");
  EXPECT_EQ(fake.requests("/oauth2/v2.0/token").size(), 2u);

  // The service's refusal comes back as it was: status, body, headers.
  fake.script("lodgements", 400, R"({"message":"landlordId is invalid"})");
  Got refused = proxy("POST", p + "lodgements", grant, form, type);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, R"({"message":"landlordId is invalid"})");
  EXPECT_EQ(refused.headers.Get("Content-Type"), "application/json; charset=utf-8");

  // A body past 1 MiB reaches the service cut to its first 1048576 bytes.
  const std::string big(kBondProxyMaxBody + 100, 'b');
  EXPECT_EQ(proxy("POST", p + "refunds", grant, big, "application/json").status, 202);
  ASSERT_EQ(fake.requests("/refunds").size(), 1u);
  EXPECT_EQ(fake.requests("/refunds")[0].body, big.substr(0, kBondProxyMaxBody));

  // Paths that are not the API's: no call goes out.
  fake.clear();
  // The prefix with nothing after it names no call and gives 404, unlike the malformed paths below
  // with their 400.
  EXPECT_EQ(proxy("GET", p, grant).status, 404);
  EXPECT_EQ(proxy("GET", p + "../../other/v1/secrets", grant).error(), "invalid path");
  // Dots, slashes and backslashes, plain, percent-encoded in either case, and encoded twice (%252e
  // decodes to %2e). An encoded slash at the end and a leading "./" are refused too, although they
  // climb nowhere.
  for (const std::string rest :
       {"lodgements/%2E%2e/%2e%2E/x", "..%2f..%2fother", "%2E%2E%2F%2E%2E%2Fother", "lodgements/..%5C..%5Cother",
        "lodgements%2F..%2F..%2Fother", "lodgements/%252e%252e%252fother", "lodgements/..\\..\\other",
        "lodgements/L-1%2f", "./lodgements"}) {
    Got refused = proxy("GET", p + rest, grant);
    EXPECT_EQ(refused.status, 400) << rest;
    EXPECT_EQ(refused.error(), "invalid path") << rest;
  }
  // Not even a token was asked for, so the path is checked before any call goes out. The clear()
  // above makes this count start with the bad paths.
  EXPECT_TRUE(fake.requests().empty());

  // The token refused, then the gateway away.
  fake.script("token", 500, R"({"error":"server_error"})");
  Got noToken = proxy("GET", p + "lodgements/L-1", grant);
  EXPECT_EQ(noToken.status, 502);
  EXPECT_EQ(noToken.error(), "Could not obtain Bond API token");
  // Nothing is expected to listen on this port, so the connection fails. The token address still
  // points at the fake and its scripted failure is used up, so the token is obtained and the error
  // is the gateway's.
  c.cfg.MBIEBondGatewayURL = "http://127.0.0.1:1";
  Got away = proxy("GET", p + "lodgements/L-1", grant);
  EXPECT_EQ(away.status, 502);
  EXPECT_EQ(away.error(), "Bond API upstream error");
}

}  // namespace shcases
}  // namespace handler
