// The instance's side of the cloud link against a fake cloud on loopback: machine signatures, the
// check-in with its retries and jitter, the relay sender's wire form and failures, the inbound
// poll with its acknowledgement, and the error-log shipper's batches.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>
#include <thread>

#include "cloudlink/link.h"
#include "cloudlink/loops.h"
#include "cloudlink/relay.h"
#include "http/server.h"
#include "runtime/log.h"
#include "runtime/runtime_testing.h"
#include "runtime/settings.h"
#include "store/testing/testdb.h"

namespace cloudlink {
namespace {

using json = nlohmann::json;
// Drives the link code through real HTTP against FakeCloud and checks both what was sent and what
// was stored or kept afterwards. Env ties together a test database, a clock fixed at 09:00 UTC on
// 1 March 2026 and a fake cloud, and its deps() hands them to the code under test. A test usually
// seeds config values, sets cloud.answer, runs one operation, then reads cloud.requests() and the
// database. Waits between retries go through a callback, so no test sleeps for them.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{9};

// A fake cloud: answers with the handler given and records every request.
struct FakeCloud {
  struct Seen {
    std::string method, target, auth, body;
  };
  std::mutex mu;
  std::vector<Seen> seen;
  // Tests replace this to choose the reply. mu does not cover it, so it may be changed only while
  // no request is in flight.
  std::function<void(http::Request&, http::Response&)> answer = [](http::Request&, http::Response& res) {
    res.status = 200;
  };
  std::unique_ptr<http::Server> srv;
  std::thread loop;

  // Port 0 lets the system pick a free port. Listen runs before the thread starts, so url() can be
  // used as soon as the constructor returns.
  FakeCloud() {
    http::ServerOptions o;
    o.address = "127.0.0.1";
    o.port = 0;
    o.tls = false;
    o.ioThreads = 1;
    o.workerThreads = 2;
    srv = std::make_unique<http::Server>(o, [this](http::Request& req, http::Response& res) {
      {
        // The request is recorded before it is answered, so once the client has its reply
        // requests() already lists it. The lock is dropped before answer runs, so a handler is
        // free to call requests() itself.
        std::lock_guard<std::mutex> lock(mu);
        seen.push_back({req.method, req.target, req.Header("Authorization"), req.body});
      }
      answer(req, res);
    });
    srv->Listen();
    loop = std::thread([this] { srv->Serve(); });
  }
  ~FakeCloud() {
    srv->Shutdown(std::chrono::milliseconds(500));
    loop.join();
  }
  // Ends in a slash, so code that appends a path such as "/api/sh/heartbeat" has to deal with the
  // double one.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(srv->Port()) + "/"; }
  std::vector<Seen> requests() {
    std::lock_guard<std::mutex> lock(mu);
    return seen;
  }
};

// The key is created once per process and then reused, so signatures and machine IDs agree across
// tests. Only the string is kept; the temporary directory goes away when the initialiser returns.
std::string machineKey() {
  static const std::string key = [] {
    runtime::testutil::TempDir dir;
    return runtime::loadOrGenerateMachineKey(dir.path());
  }();
  return key;
}

// deps() hands out pointers to the database and the clock, so nothing built from it may outlive
// the Env. Members are destroyed in reverse order, which stops the cloud before the database goes.
struct Env {
  storetest::TestDB t;
  runtime::FakeClock clock{kNow};
  FakeCloud cloud;
  LinkDeps deps() {
    LinkDeps d;
    d.db = &t.db();
    d.cloudURL = cloud.url();
    d.machineKey = machineKey();
    d.version = "v1.2.3";
    d.clock = &clock;
    return d;
  }
};

TEST(MachineAuth, SignsMethodPathTimeAndBodyAndNothingElseVerifies) {
  // 1772355600 is kNow in Unix seconds. The checks below change one signed part at a time, the
  // body, path, method or time, and even a single extra space or second must break the signature.
  const std::string h = MachineAuthorization(machineKey(), "POST", "/api/sh/heartbeat", "{}", 1772355600);
  auto a = ParseMachineAuthorization(h);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->machineID, runtime::machineID(machineKey()));
  EXPECT_EQ(a->unix, 1772355600);
  EXPECT_TRUE(VerifyMachineAuth(*a, "POST", "/api/sh/heartbeat", "{}"));
  EXPECT_FALSE(VerifyMachineAuth(*a, "POST", "/api/sh/heartbeat", "{ }"));
  EXPECT_FALSE(VerifyMachineAuth(*a, "POST", "/api/sh/register", "{}"));
  EXPECT_FALSE(VerifyMachineAuth(*a, "GET", "/api/sh/heartbeat", "{}"));
  auto later = *a;
  later.unix += 1;
  EXPECT_FALSE(VerifyMachineAuth(later, "POST", "/api/sh/heartbeat", "{}"));
  // The scheme is case-sensitive and the token needs all its dot-separated parts, so each of these
  // is turned away at parsing, before any signature is checked.
  for (const char* bad : {"", "bearer tbm1.x.1.y", "Bearer tbm1.abc", "Bearer tbm1.a.b.c", "Bearer x"})
    EXPECT_FALSE(ParseMachineAuthorization(bad)) << bad;
}

// The first two characters are read as a hex byte, reduced modulo 61 and shifted by -30, giving
// -30 to 30. "a3" is 163, 163 mod 61 is 41, and 41 - 30 is 11; "3d" is 61, which wraps to 0 and
// gives -30. Fewer than two characters give 0, and "zz", which is not hex, counts as byte 0 and
// gives -30.
TEST(Heartbeat, JitterByTheFirstTwoHexCharacters) {
  struct Case {
    const char* id;
    int want;
  } cases[] = {{"a3f0", 11}, {"00ff", -30}, {"3c00", 30}, {"3d00", -30}, {"ff00", -19},
               {"A3", 11},   {"", 0},       {"a", 0},     {"zz", -30}};
  for (const auto& c : cases) EXPECT_EQ(epochJitter(c.id), c.want) << c.id;
}

TEST(Heartbeat, TelemetrySendsEmptyFeatureCountsAsAnObject) {
  storetest::TestDB t;
  // Clears the counters so that the first report has none and the later counts come from this test
  // alone.
  t->ExecNoRLS("DELETE FROM tb_usage");
  json tel = json::parse(collectTelemetry(t.db(), kNow));
  EXPECT_TRUE(tel["feature_counts"].is_object());
  EXPECT_TRUE(tel["feature_counts"].empty());
  EXPECT_EQ(tel["properties"], 0);
  IncrementUsage(t.db(), "letters_sent");
  IncrementUsage(t.db(), "letters_sent");
  IncrementUsage(t.db(), "brand_new");
  tel = json::parse(collectTelemetry(t.db(), kNow));
  EXPECT_EQ(tel["feature_counts"], (json{{"brand_new", 1}, {"letters_sent", 2}}));
}

TEST(Heartbeat, FourRefusalsThenAGrantAfterWaitsOf5153060Minutes) {
  Env e;
  int calls = 0;
  e.cloud.answer = [&](http::Request&, http::Response& res) {
    // Calls 1 to 4 are refused and the fifth is granted, so exactly four waits are expected.
    if (++calls <= 4) {
      res.status = 401;
      res.body = R"({"error":"no"})";
      return;
    }
    res.status = 200;
    res.body = R"({"grant_token":")" + std::string(64, 'a') + R"(","grant_expires_at":"2026-03-02T09:00:00Z"})";
  };
  std::vector<long long> waits;
  std::string log;
  logging::SetCapture(&log);
  // The callback stands in for sleeping: it notes the wait in minutes and returns true to let the
  // retries go on.
  callHeartbeat(e.deps(), Intervals{}, [&](std::chrono::seconds s) {
    waits.push_back(s.count() / 60);
    return true;
  });
  // The capture points at a local string, so it is taken off before that string goes out of scope.
  logging::SetCapture(nullptr);
  EXPECT_EQ(waits, (std::vector<long long>{5, 15, 30, 60}));
  EXPECT_EQ(tbConfigGet(e.t.db(), kGrantKey), std::string(64, 'a'));
  EXPECT_EQ(tbConfigGet(e.t.db(), kGrantExpKey), "2026-03-02T09:00:00Z");
  EXPECT_EQ(tbConfigGet(e.t.db(), kLastErrorKey), "");
  // Each attempt was signed for the check-in path and carried the body it signed.
  for (const auto& r : e.cloud.requests()) {
    auto a = ParseMachineAuthorization(r.auth);
    ASSERT_TRUE(a);
    EXPECT_TRUE(VerifyMachineAuth(*a, "POST", "/api/sh/heartbeat", r.body));
    json b = json::parse(r.body);
    EXPECT_EQ(b["os"], "linux");
    EXPECT_EQ(b["version"], "v1.2.3");
    EXPECT_EQ(b["instance_id"].get<std::string>().size(), 32u);
  }
}

// A 200 whose body does not parse counts as a failure like any other. Five attempts leave four
// "retrying" lines, and the last failure logs "giving up" instead.
TEST(Heartbeat, FiveFailuresLogFourRetriesAndOneGivingUp) {
  Env e;
  tbConfigSet(e.t.db(), kGrantKey, "old");
  e.cloud.answer = [](http::Request&, http::Response& res) {
    res.status = 200;
    res.body = "not json";
  };
  std::string log;
  logging::SetCapture(&log);
  callHeartbeat(e.deps(), Intervals{}, [](std::chrono::seconds) { return true; });
  logging::SetCapture(nullptr);
  auto count = [&](const std::string& s) {
    size_t n = 0;
    for (size_t at = log.find(s); at != std::string::npos; at = log.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("heartbeat: failed, retrying"), 4u);
  EXPECT_EQ(count("heartbeat: giving up after retries"), 1u);
  EXPECT_EQ(tbConfigGet(e.t.db(), kGrantKey), "old") << "a failed check-in keeps the previous grant";
  EXPECT_NE(tbConfigGet(e.t.db(), kLastErrorKey).find("heartbeat parse response"), std::string::npos);
}

TEST(Relay, WireFormIsExact) {
  EXPECT_EQ(relayRequestJSON({"a@b.nz"}, "S", "<p>Hi</p>", "", "", "", "", {}),
            R"({"to":["a@b.nz"],"subject":"S","html_body":"\u003cp\u003eHi\u003c/p\u003e"})");
  json full = json::parse(relayRequestJSON({"a@b.nz", "c@d.nz"}, "S & T", "<b>x</b>", "x", "r@b.nz", "password_reset",
                                           "https://h/unsub/t", {{"f.pdf", "", "abc"}}));
  EXPECT_EQ(full["text_body"], "x");
  EXPECT_EQ(full["reply_to"], "r@b.nz");
  EXPECT_EQ(full["email_type"], "password_reset");
  EXPECT_EQ(full["list_unsubscribe"], "https://h/unsub/t");
  EXPECT_EQ(full["attachments"][0], (json{{"filename", "f.pdf"}, {"content_type", ""}, {"data_b64", "YWJj"}}));
  EXPECT_EQ(preformatted("a<b & \"c\""), "<pre>a&lt;b &amp; &#34;c&#34;</pre>");
}

TEST(Relay, SendsWithTheGrantAndReportsEachRefusal) {
  FakeCloud cloud;
  RelayMailer m;
  // The URL now ends in three slashes, yet the target checked below is exactly
  // "/api/sh/mail/send", so the mailer has to trim them all.
  m.RelayURL = cloud.url() + "//";
  std::string grant;
  // The lambda reads grant by reference at each send, so assigning it later is enough to let the
  // same mailer through.
  m.GetGrant = [&] { return grant; };
  // No grant: nothing is sent.
  try {
    m.SendHTML("a@b.nz", "S", "<p>Hi</p>", "");
    FAIL() << "sent without a grant";
  } catch (const mailer::SendError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("relay: no grant token", 0), 0u) << e.what();
  }
  // The missing grant must be noticed before any connection is made, not through a refusal by the
  // cloud.
  EXPECT_TRUE(cloud.requests().empty());

  grant = std::string(64, 'c');
  m.SendHTML("a@b.nz", "S", "<p>Hi</p>", "");
  auto r = cloud.requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].target, "/api/sh/mail/send");
  EXPECT_EQ(r[0].auth, "Bearer " + grant);
  EXPECT_EQ(r[0].body, R"({"to":["a@b.nz"],"subject":"S","html_body":"\u003cp\u003eHi\u003c/p\u003e"})");

  // Plain text is escaped inside <pre>; a copy is a second recipient.
  m.SendWithCC("a@b.nz", "cc@b.nz", "S", "1 < 2 & 3");
  json b = json::parse(cloud.requests().back().body);
  EXPECT_EQ(b["to"], (json{"a@b.nz", "cc@b.nz"}));
  EXPECT_EQ(b["html_body"], "<pre>1 &lt; 2 &amp; 3</pre>");
  EXPECT_EQ(b["text_body"], "1 < 2 & 3");

  // 201 shows that not every 2xx counts as sent. 429 gets a fixed message in place of its body,
  // and a 5000-byte body is cut to 4096 bytes in the error text.
  struct Case {
    int status;
    std::string body, want;
  } cases[] = {{201, "created", "relay: HTTP 201: created"},
               {429, "{}", "relay: daily email limit reached (50/day)"},
               {401, std::string(5000, 'x'), "relay: HTTP 401: " + std::string(4096, 'x')}};
  for (const auto& c : cases) {
    cloud.answer = [&](http::Request&, http::Response& res) {
      res.status = c.status;
      res.body = c.body;
    };
    try {
      m.SendHTML("a@b.nz", "S", "<p>Hi</p>", "");
      // ADD_FAILURE records the problem and lets the loop go on to the remaining cases, where FAIL
      // would leave the test.
      ADD_FAILURE() << c.status << " counted as sent";
    } catch (const mailer::SendError& e) {
      EXPECT_EQ(e.what(), c.want);
    }
  }
  // Unlinked, the relay is no transport at all.
  m.IsLinked = [] { return false; };
  EXPECT_FALSE(m.Available());
}

// Covers three kinds of entry: one with a readable raw message, one whose raw part "%%%" is not
// base64 so that the plain fields are used, and one that the filing callback turns down. Only the
// first two may be acknowledged.
TEST(Inbound, FilesEachEntryOnceAndAcknowledgesWhatWasFiled) {
  Env e;
  tbConfigSet(e.t.db(), kGrantKey, "g");
  json emails = json::array();
  emails.push_back({{"id", "11111111-1111-4111-8111-111111111111"},
                    {"message_id", "queue-id"},
                    {"from_email", "x@y"},
                    {"raw_mime_b64", "TWVzc2FnZS1JRDogPHJhd0BpZD4NClN1YmplY3Q6IFJhdw0KDQpIaQ0K"},
                    {"received_at", "2026-03-01T08:00:00Z"}});
  emails.push_back({{"id", "22222222-2222-4222-8222-222222222222"},
                    {"message_id", "plain@id"},
                    {"from_email", "tia@example.com"},
                    {"from_name", "Tia"},
                    {"to_email", "jo@inbox"},
                    {"subject", "Plain"},
                    {"text_body", "Body"},
                    {"raw_mime_b64", "%%%"},
                    {"received_at", "2026-03-01T08:01:00Z"}});
  emails.push_back({{"id", "33333333-3333-4333-8333-333333333333"},
                    {"message_id", "fails@id"},
                    {"from_email", "a@b"},
                    {"received_at", "2026-03-01T08:02:00Z"}});
  e.cloud.answer = [&](http::Request& req, http::Response& res) {
    res.status = 200;
    res.body = req.method == "GET" ? json{{"emails", emails}}.dump() : R"({"acked":2})";
  };
  std::vector<imap::InboundEmail> got;
  std::string err = pollInboundOnce(e.deps(), [&](const std::vector<imap::InboundEmail>& b) {
    got = b;
    // The answers match the batch by position, so the false belongs to the third entry and keeps
    // its id out of the acknowledgement.
    return std::vector<bool>{true, true, false};
  });
  EXPECT_EQ(err, "");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].MessageID, "raw@id") << "a readable raw message wins over the plain fields";
  EXPECT_EQ(got[0].Subject, "Raw");
  EXPECT_EQ(got[1].MessageID, "plain@id");
  EXPECT_EQ(got[1].From.Address, "tia@example.com");
  EXPECT_EQ(got[1].TextBody, "Body");
  auto r = e.cloud.requests();
  // One GET fetched the batch and one POST acknowledged it; the two filed ids travel together in a
  // single request.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].target, "/api/sh/mail/inbox/ack");
  EXPECT_EQ(json::parse(r[1].body)["ids"],
            (json{"11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222"}));

  // 401: the grant is renewed by the check-in; nothing else happens.
  e.cloud.answer = [](http::Request&, http::Response& res) { res.status = 401; };
  // A 401 is not reported as an error: the returned text stays empty.
  EXPECT_EQ(pollInboundOnce(e.deps(), [](const auto&) { return std::vector<bool>{}; }), "");
}

TEST(Shipper, KeepsTheNewest200AndRequeuesWithoutAGrant) {
  Env e;
  ErrorLogShipper s(e.deps(), "machine");
  // One record more than the buffer holds, so 201 calls leave 200 entries.
  for (int i = 1; i <= 201; ++i) s.record("WARN", "", "time=x level=WARN msg=\"w " + std::to_string(i) + "\"");
  EXPECT_EQ(s.buffered(), 200u);
  std::string log;
  logging::SetCapture(&log);
  s.flush();
  logging::SetCapture(nullptr);
  // With no grant stored, the flush puts the whole batch back and contacts nobody; the only trace
  // is the deferral line in the log.
  EXPECT_EQ(s.buffered(), 200u);
  EXPECT_NE(log.find("error log shipper: deferring batch for retry"), std::string::npos);
  EXPECT_TRUE(e.cloud.requests().empty());
}

TEST(Shipper, ShipsTheLineAsLoggedWithAddressesMasked) {
  Env e;
  tbConfigSet(e.t.db(), kGrantKey, "g");
  tbConfigSet(e.t.db(), kAccountKey, "jo@ex.com");
  ErrorLogShipper s(e.deps(), "machine");
  // The record goes through the real log formatter, so the test also covers how msg is picked out
  // of a formatted line.
  s.record("WARN", "",
           logging::FormatRecord(logging::Level::Warn, "SendEmail: copy not sent", {{"to", "jo.smith@example.com"}}));
  s.flush();
  auto r = e.cloud.requests();
  ASSERT_EQ(r.size(), 1u);
  json entry = json::parse(r[0].body)[0];
  EXPECT_EQ(entry["msg"], "SendEmail: copy not sent");
  EXPECT_EQ(entry["version"], "v1.2.3");
  const std::string line = entry["attrs"]["line"];
  EXPECT_NE(line.find("j***@example.com"), std::string::npos) << line;
  EXPECT_EQ(line.find("jo.smith"), std::string::npos) << line;
}

TEST(Shipper, SendsBodiesUnder200KiBAndRetriesA503) {
  Env e;
  tbConfigSet(e.t.db(), kGrantKey, "g");
  tbConfigSet(e.t.db(), kAccountKey, "jo@ex.com");
  ErrorLogShipper s(e.deps(), "machine");
  const std::string big(3000, 'x');
  // 150 records of just over 3000 bytes come to more than 450,000, while a body must stay under
  // 204,800. At most 68 fit in one, so a full flush needs at least three bodies.
  for (int i = 0; i < 150; ++i) s.record("ERROR", "", "time=x level=ERROR msg=\"e\" detail=" + big);
  int calls = 0;
  // The first body is accepted and the second refused. Exactly two requests are expected, so the
  // flush must stop at the 503 and not try the rest.
  e.cloud.answer = [&](http::Request&, http::Response& res) { res.status = ++calls == 1 ? 200 : 503; };
  s.flush();
  auto r = e.cloud.requests();
  ASSERT_EQ(r.size(), 2u);
  size_t firstCount = json::parse(r[0].body).size();
  EXPECT_LT(r[0].body.size(), 200u * 1024);
  EXPECT_EQ(json::parse(r[0].body)[0]["level"], "ERROR");
  EXPECT_EQ(json::parse(r[0].body)[0]["msg"], "e");
  EXPECT_EQ(json::parse(r[0].body)[0]["machine_id"], "machine");
  // What stays buffered is the refused body together with the records not yet tried; only those in
  // the accepted body are gone. The next flush, with the cloud answering 200 again, empties the
  // buffer.
  EXPECT_EQ(s.buffered(), 150 - firstCount) << "the refused body comes back";
  e.cloud.answer = [](http::Request&, http::Response& res) { res.status = 200; };
  s.flush();
  EXPECT_EQ(s.buffered(), 0u);
}

}  // namespace
}  // namespace cloudlink
