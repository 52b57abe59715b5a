// The self-hosted edition's support page and bug reports, relayed to a cloud-edition receiver on
// loopback (this system's own), and what the user reads when the relay fails.
#include <atomic>
#include <mutex>
#include <thread>

#include "handler/public/support.h"
#include "handler/selfhosted/loopback_server_testing.h"
#include "handler/selfhosted/sh_link_cases.h"
#include "http/server.h"
#include "http/url.h"
#include "store/testing/testdb.h"
#include "templates/helpers.h"

namespace handler {
namespace {

// Drives the relay from the instance's form handlers over a loopback server into a cloud handler,
// then checks what each end stored and what the user was told. CloudEnv and ShRelayInstance each
// own a database, so a row found at one end cannot have come from the other. The relay depends on
// a stored grant and a cloud address, and the tests vary these two along with the receiver's
// behaviour: delivery first, then refusals and errors, then a cloud too slow to answer.
const runtime::TimePoint kShRelayNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{9};

// Members are built in the order they are declared, so t must stay ahead of the owners that are
// added through it.
struct CloudEnv {
  storetest::TestDB t;
  runtime::FakeClock clock{kShRelayNow};
  std::string ownerA = t.AddOwner("a@example.com"), ownerB = t.AddOwner("b@example.com");
  store::Store* db() { return &t.db(); }
};

using Loopback = shtest::LoopbackServer;

// The handler keeps pointers to t's store and to cfg of the same object. Tests can therefore
// change cfg after construction and the handler sees it, but an instance must not be copied or
// moved.
struct ShRelayInstance {
  storetest::TestDB t;
  std::string owner = t.AddOwner("me@example.nz");
  runtime::Config cfg;
  Handler h;
  ShRelayInstance() {
    cfg.AppEnv = "self-hosted";
    h.DB = &t.db();
    h.Cfg = &cfg;
    // The current settings are copied and put back whole, so only the domain changes. It gives the
    // help@ address that the failure texts are checked for.
    html::Settings s = html::settings();
    s.PublicSiteDomain = "tallowbrook.test";
    html::SetSettings(s);
  }
  // Calls the handler directly, with no router or session in between, so the owner and locale it
  // needs are filled in by hand.
  http::Response post(void (*fn)(Handler&, http::Request&, http::Response&), const std::string& path,
                      const std::string& body) {
    http::Request r;
    r.method = "POST";
    r.path = path;
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    r.body = body;
    r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    r.headers.Set("Referer", "https://instance.example/app/contact");
    http::Response res;
    fn(h, r, res);
    return res;
  }
  // The %E2%82%AC is a euro sign in UTF-8, there to show that such text survives form decoding and
  // JSON. The screenshot is escaped because a + in base64 would otherwise decode to a blank.
  http::Response bug(const std::string& shot = "") {
    return post(UIBugReport, "/app/bug-report",
                "description=Broken+%E2%82%AC&url=%2Fapp%2Fproperties&screenshot=" + http::QueryEscape(shot));
  }
  http::Response contact() { return post(UIContactSubmit, "/app/contact", "subject=Help&message=Line+one%0ALine+two"); }
};

const std::string kThanks =
    "<p class=\"text-green-700 text-sm font-medium py-1\">Thank you! We will not respond but will review and fix if "
    "needed.</p>";

TEST(SHRelay, ReachesTheCloudReceiverWithTheGrant) {
  shcases::Cloud<CloudEnv> cloud;
  const std::string grant = cloud.linked(cloud.env.ownerA);
  ASSERT_FALSE(grant.empty());
  // Bug reports and support messages both arrive at this one handler; a support message is told
  // apart by its kind member.
  Loopback receiver([&](http::Request& req, http::Response& res) { SHBugReport(cloud.h, req, res); });
  ShRelayInstance in;
  // The two trailing slashes check that an address written this way still reaches the receiver.
  in.cfg.CloudBaseURL = receiver.origin() + "//";
  cloudlink::tbConfigSet(*in.h.DB, cloudlink::kGrantKey, grant);

  // A bug report without a screenshot: four string members, the screenshot "".
  auto res = in.bug();
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, kThanks);
  // An ASSERT, since the next lines index seen[0] and must not run when nothing arrived.
  ASSERT_EQ(receiver.seen.size(), 1u);
  EXPECT_EQ(receiver.seen[0].auth, "Bearer " + grant);
  auto j = nlohmann::json::parse(receiver.seen[0].body);
  // Exactly four, so an extra member such as kind would fail here. In the loop below, a missing
  // name would be added as null by operator[] and fail is_string.
  ASSERT_EQ(j.size(), 4u);
  for (const char* k : {"description", "url", "version", "screenshot_b64"}) EXPECT_TRUE(j[k].is_string()) << k;
  EXPECT_EQ(j["screenshot_b64"], "");
  EXPECT_EQ(j["description"], "Broken \xE2\x82\xAC");
  // The cloud puts "[self-hosted] " before the description, and an empty screenshot is stored as
  // NULL, not as ''.
  EXPECT_EQ(cloud.count("SELECT COUNT(*) FROM bug_reports WHERE description LIKE '[self-hosted] Broken%' AND "
                        "screenshot_data IS NULL AND owner_id = $1::uuid",
                        {cloud.env.ownerA}),
            1);
  // With a screenshot, kept by the cloud.
  EXPECT_EQ(in.bug("data:image/png;base64,iVBORw0KGgo=").status, 200);
  EXPECT_EQ(cloud.count(
                "SELECT COUNT(*) FROM bug_reports WHERE screenshot_data = 'data:image/png;base64,iVBORw0KGgo='"),
            1);

  // A support message lands in the cloud's support inbox under the instance's owner.
  auto sent = in.contact();
  EXPECT_NE(sent.body.find("Message sent!"), std::string::npos);
  EXPECT_EQ(cloud.count("SELECT COUNT(*) FROM support_messages WHERE owner_id = $1::uuid AND subject = 'Help' AND "
                        "message = 'Line one' || char(10) || 'Line two'",
                        {cloud.env.ownerA}),
            1);
  EXPECT_EQ(nlohmann::json::parse(receiver.seen.back().body)["kind"], "support");
  // The two are the reports sent above, so the support message added none.
  EXPECT_EQ(cloud.count("SELECT COUNT(*) FROM bug_reports"), 2) << "not filed as a bug report";
  // The instance keeps nothing of its own.
  long long local = -1;
  // The count starts at -1, so a query that gives nothing cannot pass for the expected 0.
  in.h.DB->WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT (SELECT COUNT(*) FROM bug_reports) + (SELECT COUNT(*) FROM support_messages)").Scan(local);
  });
  EXPECT_EQ(local, 0);
}

// Every failure reads as not sent, with the address to write to; nothing claims success.
void expectNotSent(ShRelayInstance& in, const std::string& why) {
  auto bug = in.bug();
  EXPECT_EQ(bug.status, 502) << why;
  EXPECT_EQ(bug.body, "Your report was not sent. Please write to help@tallowbrook.test.") << why;
  // The two forms fail differently: the bug report answers 502 with one line of text, while the
  // contact form answers 200 and is drawn again with what the user typed.
  auto contact = in.contact();
  EXPECT_EQ(contact.status, 200) << why;
  EXPECT_EQ(contact.body.find("Message sent!"), std::string::npos) << why;
  EXPECT_NE(contact.body.find("Your message was not sent"), std::string::npos) << why;
  EXPECT_NE(contact.body.find("help@tallowbrook.test"), std::string::npos) << why;
  EXPECT_NE(contact.body.find("value=\"Help\""), std::string::npos) << why << ": the form keeps the values";
}

TEST(SHRelay, NoGrantNoCloudRefusalsAndErrorsAreNotSent) {
  ShRelayInstance in;
  // An address is set, so the missing grant alone has to stop the relay. The next case turns this
  // round, with a grant and no address.
  in.cfg.CloudBaseURL = "http://127.0.0.1:9";
  expectNotSent(in, "no grant");
  cloudlink::tbConfigSet(*in.h.DB, cloudlink::kGrantKey, "grant");
  in.cfg.CloudBaseURL = "";
  expectNotSent(in, "no cloud address");

  for (int status : {401, 500}) {
    Loopback fake([status](http::Request&, http::Response& res) {
      res.status = status;
      res.body = std::string(2000, 'e');
    });
    in.cfg.CloudBaseURL = fake.origin();
    expectNotSent(in, std::to_string(status));
    auto r = relayBugReportToCloud(in.h, "d", "/u", "");
    EXPECT_FALSE(r.delivered);
    // Of the 2000 bytes the receiver sends, the error keeps the first 1024.
    EXPECT_EQ(r.error, "cloud returned " + std::to_string(status) + ": " + std::string(1024, 'e'));
  }
}

TEST(SHRelay, AStalledCloudIsGivenUpAfterThirtySeconds) {
  // The relay's deadline is thirty seconds; the stalled cloud is given up on by the deadline,
  // shortened here so that the test does not wait the thirty seconds out.
  EXPECT_EQ(cloudRelayTimeout(), std::chrono::seconds(30));
  setCloudRelayTimeoutForTesting(std::chrono::seconds(1));
  // Declared before the server, so it is destroyed after it: the server's handler reads this flag
  // by reference.
  std::atomic<bool> release{false};
  Loopback stall([&](http::Request&, http::Response& res) {
    // 350 waits of 100 ms make 35 seconds, longer than even the full deadline of 30, so a timely
    // answer cannot be the reason the call ends.
    for (int i = 0; i < 350 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    res.status = 200;
  });
  ShRelayInstance in;
  in.cfg.CloudBaseURL = stall.origin();
  cloudlink::tbConfigSet(*in.h.DB, cloudlink::kGrantKey, "grant");
  const auto start = std::chrono::steady_clock::now();
  auto r = relayBugReportToCloud(in.h, "d", "/u", "");
  const auto waited = std::chrono::steady_clock::now() - start;
  // Lets the stalled handler leave its loop at the next 100 ms step, so that it does not sit out
  // its 35 seconds.
  release = true;
  // Zero brings the normal deadline back, as the next line checks. Left at one second, it would
  // carry over into later tests in the same process.
  setCloudRelayTimeoutForTesting(std::chrono::milliseconds(0));
  EXPECT_EQ(cloudRelayTimeout(), std::chrono::seconds(30));
  EXPECT_FALSE(r.delivered);
  EXPECT_NE(r.error.find("no answer"), std::string::npos) << r.error;
  // Given up by the relay's deadline, before the cloud would have answered.
  EXPECT_LT(waited, std::chrono::seconds(35));
}

}  // namespace
}  // namespace handler
