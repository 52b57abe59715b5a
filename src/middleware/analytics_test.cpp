// Request analytics on SQLite and on PostgreSQL: page views deduplicated per address and path,
// bots for longer, statuses kept, app events of verified sessions only under their owner, the
// bounded queue and the prune; and the user-agent parser.
#include "middleware/analytics.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sqlite3.h>

#include "auth/token.h"
#include "http/router.h"
#include "store/migrations/migrate.h"
#include "store/postgres/migrate.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

namespace middleware {
namespace {

const std::string kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef";
// 09:00 UTC on 1 March 2026. The fake clocks start here, so the window and retention checks depend
// on explicit Advance calls and not on how fast the test runs.
const runtime::TimePoint kT0 = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(9);
// A well-formed UUID, because one test casts it with ::uuid when it inserts the owners row.
const std::string kOwner = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kOther = "bbbbbbbb-0000-4000-8000-000000000002";

// One opened test database. A Kind's open fills either lite or pg, and db is a non-owning pointer
// into whichever was filled, so it is valid only while that owner lives. A set lite is also how
// rerunMigration tells the two engines apart; pgURL stays empty on SQLite.
struct Database {
  std::unique_ptr<storetest::TestDB> lite;
  std::unique_ptr<store::PostgresStore> pg;
  std::string pgURL;
  store::Store* db = nullptr;
  // Runs a migration file's statements again, as the migration runner's role would.
  void rerunMigration(int version) {
    // The two engines keep separate migration sets under shared version numbers, so one number
    // picks the matching file on either.
    auto files = lite ? migrations::Files() : store::PostgresMigrations();
    for (const auto& f : files) {
      if (migrations::VersionOf(f.name) != version) continue;
      // sqlite3_exec needs null-terminated text, which c_str() of this copy provides.
      const std::string sql(f.data);
      if (lite) {
        char* err = nullptr;
        // A fatal assertion leaves this helper but not the test that called it, so the caller's
        // next expectations still run. The message falls back to "" because err stays null on
        // success.
        ASSERT_EQ(sqlite3_exec(lite->db().RawDB(), sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
      } else {
        pgtest::AdminExec(pgURL, sql);
      }
      return;
    }
    // Reached when no file has the version. Without it a wrong number would run nothing, and the
    // caller would be checking rows no migration had touched.
    FAIL() << "no migration " << version;
  }
};
// A test parameter: how to open one engine, and the name that becomes the suffix of the test's
// name, which googletest limits to letters, digits and underscores.
struct Kind {
  const char* name;
  std::function<void(Database&)> open;
};
std::vector<Kind> kinds() {
  return {
      {"sqlite",
       [](Database& d) {
         d.lite = std::make_unique<storetest::TestDB>();
         d.db = &d.lite->db();
       }},
      {"postgres",
       [](Database& d) {
         // The URL is kept besides the open store because rerunMigration connects through it with
         // AdminExec instead of using the store.
         store::PostgresOptions o;
         o.url = pgtest::NewMigratedDatabase("analytics");
         d.pgURL = o.url;
         o.poolSize = 2;
         d.pg = store::PostgresStore::Open(o);
         d.db = d.pg.get();
       }},
  };
}

// One request and the status its handler answers. Tests override single fields with designated
// initializers, which C++ requires in declaration order: method, path, ip, status, headers.
struct Hit {
  std::string method = "GET";
  std::string path = "/nz/";
  std::string ip = "203.0.113.5";
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers{};
};

// Runs one middleware directly, with no router, so no route is matched. The client address goes
// into ctx.clientIP, where the chain start would put it, while remoteAddr is a fixed loopback
// address; a row holding h.ip therefore shows which of the two was recorded.
void serve(const http::Middleware& m, const Hit& h) {
  http::Request req;
  req.method = h.method;
  req.path = h.path;
  req.remoteAddr = "127.0.0.1:51234";
  req.ctx.clientIP = h.ip;
  for (auto& [k, v] : h.headers) req.headers.Set(k, v);
  http::Response res;
  // Stands in for the page handler. The status is set inside next, so the middleware can learn it
  // only after next returns.
  m(req, res, [&](http::Request&, http::Response& r) { r.status = h.status; });
}

class Analytics : public ::testing::TestWithParam<Kind> {
 protected:
  // googletest builds a new fixture for every test and parameter, so each run opens its own
  // Database and can count whole tables.
  void SetUp() override { GetParam().open(d_); }
  // Reads one value as text, which is why the queries cast their counts with ::text and join
  // several columns into one string.
  std::string one(const std::string& sql) {
    std::string out;
    d_.db->QueryRowNoRLS(sql).Scan(out);
    return out;
  }
  Database d_;
};

// Hits on /nz/ at 0 s, 29 s and 31 s from one address, plus one from another address at 31 s, must
// leave three rows.
TEST_P(Analytics, PageViewsOncePerWindowWithTheirStatus) {
  // Shared by the writer and the middleware, and declared before both so that it outlives them.
  runtime::FakeClock clock(kT0);
  // The middleware takes a weak pointer, so this shared pointer is what keeps the writer alive
  // during the test.
  auto w = std::make_shared<AnalyticsWriter>(*d_.db, &clock);
  auto m = NewPageViewMiddleware(w, &clock);
  const std::vector<std::pair<std::string, std::string>> edge = {
      {"User-Agent",
       "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 "
       "Safari/537.36 Edg/120.0"}};
  serve(m, {.headers = edge});
  clock.Advance(std::chrono::seconds(29));
  serve(m, {.headers = edge});
  // Rows are written by a background thread; without the flush the count could run before the
  // insert.
  w->Flush();
  EXPECT_EQ(one("SELECT COUNT(*)::text FROM page_views"), "1");
  clock.Advance(std::chrono::seconds(2));  // 31 s after the first
  // Recorded although the suppressed hit was 2 s ago: the window runs from the last recorded hit,
  // and a suppressed one does not extend it.
  serve(m, {.headers = edge});
  serve(m, {.ip = "198.51.100.7", .headers = edge});  // another address
  // Not recorded: other methods, skipped paths.
  serve(m, {.method = "HEAD", .path = "/about"});
  serve(m, {.method = "POST", .path = "/about"});
  for (const char* p : {"/static/app.css", "/overlord/x", "/app/ping", "/healthz"}) serve(m, {.path = p});
  // No User-Agent is sent, which ParseUA classes as a bot; such a request still gets its row.
  serve(m, {.path = "/missing", .status = 404});
  // A bot is recorded once in five minutes.
  const std::vector<std::pair<std::string, std::string>> bot = {
      {"User-Agent", "Mozilla/5.0 (compatible; Googlebot/2.1)"}};
  serve(m, {.path = "/faq", .headers = bot});
  // Two minutes is past the 30 s window for browsers but inside the five minutes for bots, so a
  // second /faq row would mean the bot was given the wrong window.
  clock.Advance(std::chrono::minutes(2));
  serve(m, {.path = "/faq", .headers = bot});
  // A long user agent and referrer are cut on a character boundary.
  std::string longUA(499, 'a');
  // The two bytes of é are bytes 500 and 501. A plain cut at 500 would keep half of it, so the
  // stored text ends at 499, while the plain ASCII referrer keeps its full 500.
  longUA += "é and more";
  serve(m, {.path = "/long", .headers = {{"User-Agent", longUA}, {"Referer", std::string(600, 'r')}}});
  w->Flush();

  EXPECT_EQ(one("SELECT COUNT(*)::text FROM page_views WHERE path = '/nz/'"), "3");
  // The agent string also contains Chrome and Safari, so this holds only if Edge is recognised
  // ahead of them.
  EXPECT_EQ(one("SELECT browser || ',' || os || ',' || device || ',' || method FROM page_views "
                "WHERE path = '/nz/' AND ip_addr = '198.51.100.7'"),
            "Edge,Windows,desktop,GET");
  EXPECT_EQ(one("SELECT status_code::text FROM page_views WHERE path = '/missing'"), "404");
  EXPECT_EQ(one("SELECT COUNT(*)::text FROM page_views WHERE path IN ('/about', '/static/app.css', '/overlord/x', "
                "'/app/ping', '/healthz')"),
            "0");
  // MIN lets the text columns stand beside COUNT without a GROUP BY; with one row it is simply
  // that row's value.
  EXPECT_EQ(
      one("SELECT COUNT(*)::text || ',' || MIN(bot_name) || ',' || MIN(device) FROM page_views WHERE path = '/faq'"),
      "1,Googlebot,bot");
  EXPECT_EQ(one("SELECT length(user_agent)::text || ',' || length(referer)::text FROM page_views WHERE path = '/long'"),
            "499,500");
}

// A link's token never reaches the table: the token parameters of the route a page matched (and of
// the route of the page a visitor came from) are kept as "[token]", and rows stored before are
// redacted by the migrations.
TEST_P(Analytics, LinkTokensAreNeverStored) {
  runtime::FakeClock clock(kT0);
  auto w = std::make_shared<AnalyticsWriter>(*d_.db, &clock);
  // The page views of a router whose routes declare their tokens.
  http::Router r;
  r.Use(NewPageViewMiddleware(w, &clock));
  auto ok = [](http::Request&, http::Response& res) { res.status = 200; };
  // The placeholders named token and accessToken are the ones redacted; itemID is an ordinary
  // parameter and its value stays in the stored path.
  for (const char* p : {"/reset-password/{token}", "/esign/{token}", "/i/{token}/items/{itemID}/photo",
                        "/share/{token}", "/apply/share/{token}/full/{accessToken}"})
    r.Get(p, ok);
  auto site = r.Handler();
  // Goes through the router, unlike serve, because redaction needs the matched route. The visits
  // share one address and one instant, but their paths differ, so deduplication removes none of
  // them.
  auto visit = [&](const std::string& path, const std::string& referer = "") {
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, path);
    req.ctx.clientIP = "203.0.113.5";
    if (!referer.empty()) req.headers.Set("Referer", referer);
    http::Response res;
    site(req, res);
  };
  const std::string tok = "Zq8tokenVALUE0123456789abcdefghijklmnopqrstu";
  visit("/reset-password/" + tok);
  visit("/esign/" + tok, "https://tallowbrook.test/esign/" + tok + "?x=1");
  visit("/i/" + tok + "/items/x/photo");
  visit("/share/" + tok);
  // The extra x makes the second token differ from the first, so both must be replaced on their
  // own account; the LIKE check below would still find it, as it contains tok.
  visit("/apply/share/" + tok + "/full/" + tok + "x");
  w->Flush();
  auto rows = [&](const std::string& where) { return one("SELECT COUNT(*)::text FROM page_views WHERE " + where); };
  // Only the token segment of the referrer changes; host and query stay.
  EXPECT_EQ(rows("path = '/esign/[token]' AND referer = 'https://tallowbrook.test/esign/[token]?x=1'"), "1");
  EXPECT_EQ(rows("path IN ('/reset-password/[token]', '/i/[token]/items/x/photo', '/share/[token]', "
                 "'/apply/share/[token]/full/[token]')"),
            "4");
  EXPECT_EQ(rows("path LIKE '%" + tok + "%' OR referer LIKE '%" + tok + "%'"), "0");

  // Inserted directly, past the middleware, to stand for rows stored unredacted. The last two
  // carry no token and must come through the migration unchanged.
  d_.db->WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO page_views (path, referer) VALUES ($1, ''), ($2, $3), ($4, ''), ($5, ''), ('/i/', ''), "
        "('/app/properties', 'https://tallowbrook.test/app/properties')",
        {"/reset-password/" + tok, "/esign/" + tok + "/download", "https://tallowbrook.test/i/" + tok,
         "/invite/" + tok + "/" + tok, "/receipt-pref/" + tok});
  });
  // Proves the tokens are there first, since a later count of 0 would otherwise mean nothing. The
  // /esign row has one in both columns but counts once, giving 4.
  ASSERT_EQ(rows("path LIKE '%" + tok + "%' OR referer LIKE '%" + tok + "%'"), "4");
  for (int run = 0; run < 2; ++run) {  // a second run changes nothing
    d_.rerunMigration(140);
    EXPECT_EQ(rows("path LIKE '%" + tok + "%' OR referer LIKE '%" + tok + "%'"), "0");
    // The migration shortens a referrer that held a token to its origin, where the middleware
    // keeps the rest of the address.
    EXPECT_EQ(rows("path = '/esign/[token]/download' AND referer = 'https://tallowbrook.test'"), "1");
    // Five rows from four paths: /reset-password/[token] occurs twice, once from the visit and
    // once from the insert.
    EXPECT_EQ(rows("path IN ('/reset-password/[token]', '/invite/[token]/[token]', '/receipt-pref/[token]', '/i/')"),
              "5");
    EXPECT_EQ(rows("path = '/app/properties' AND referer = 'https://tallowbrook.test/app/properties'"), "1");
  }

  // The links whose routes were redacted later: confirmation, demo, directory, management, reference,
  // referral and owner-portal links; and a sent mail's preview with a live link.
  d_.db->WithAdmin([&](store::Querier& q) {
    // The owner id in the third path is a UUID, not a token, and must survive; /confirm/ has
    // nothing after it to redact.
    q.Exec("INSERT INTO page_views (path, referer) VALUES ($1, ''), ($2, ''), ($3, ''), ($4, $5), ('/confirm/', '')",
           {"/confirm/" + tok + "/spinup", "/property-managers/claim/verify/" + tok,
            "/owner/6f29352c-7f4d-4837-997f-f5d264e810f9/verify/" + tok, "/register/r/" + tok,
            "https://tallowbrook.test/accept-management/" + tok});
    q.Exec("INSERT INTO owners (id, email, full_name) VALUES ($1::uuid, 'o@example.com', 'O')", {kOwner});
    q.Exec(
        "INSERT INTO sent_emails (owner_id, message_key, to_email, cc_email, subject, body_preview, sent_at) VALUES "
        "($1::uuid, 'k1', 'a@example.com', '', 's', $2, $3)",
        {kOwner, "Open https://apply.tallowbrook.test/apply/share/" + tok + " now", kT0});
  });
  for (int run = 0; run < 2; ++run) {
    d_.rerunMigration(589);
    EXPECT_EQ(rows("path LIKE '%" + tok + "%' OR referer LIKE '%" + tok + "%'"), "0");
    // Four rows match by path alone, and the /register/r one must also have its referrer cut to
    // the origin, which makes 5.
    EXPECT_EQ(rows("path IN ('/confirm/[token]/spinup', '/property-managers/claim/verify/[token]', "
                   "'/owner/6f29352c-7f4d-4837-997f-f5d264e810f9/verify/[token]', '/confirm/') OR "
                   "(path = '/register/r/[token]' AND referer = 'https://tallowbrook.test')"),
              "5");
    std::string preview;
    d_.db->WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT body_preview FROM sent_emails WHERE message_key = 'k1'").Scan(preview);
    });
    // The wording that replaces the link is left open: the token must be gone and the start of the
    // text kept.
    EXPECT_EQ(preview.find(tok), std::string::npos) << preview;
    EXPECT_TRUE(preview.starts_with("Open https://")) << preview;
  }
}

TEST_P(Analytics, AppEventsOfVerifiedSessionsUnderTheirOwner) {
  runtime::FakeClock clock(kT0);
  auto w = std::make_shared<AnalyticsWriter>(*d_.db, &clock);
  auto m = NewAppEventsMiddleware(w, kSecret, &clock);
  // Whole seconds, passed both to SignToken and to deriveSessionID below, so the stored session id
  // can be worked out again and compared.
  const std::int64_t start = std::chrono::duration_cast<std::chrono::seconds>(kT0.time_since_epoch()).count();
  auto cookie = [&](const std::string& owner) {
    return std::pair<std::string, std::string>{"Cookie", "tb_session=" + auth::SignToken(owner, kSecret, start, clock)};
  };
  serve(m, {.path = "/app/properties", .headers = {cookie(kOwner)}});
  serve(m, {.path = "/app/properties", .headers = {cookie(kOwner)}});  // within 30 s
  // Same path, address and moment as the first hit but another owner, so it gets a row of its own.
  serve(m, {.path = "/app/properties", .headers = {cookie(kOther)}});
  // Uses a path no other hit visits, so its absence comes from the HX-Request header and not from
  // deduplication.
  serve(m, {.path = "/app/tenancies", .headers = {cookie(kOwner), {"HX-Request", "true"}}});
  serve(m, {.path = "/app/ping", .headers = {cookie(kOwner)}});
  serve(m, {.path = "/nz/", .headers = {cookie(kOwner)}});
  serve(m, {.method = "POST", .path = "/app/properties", .headers = {cookie(kOwner)}});
  // The ledger hits carry a made-up token and then a well-formed one signed with another key.
  // Neither may produce a row, although both name a real-looking owner.
  serve(m, {.path = "/app/ledger", .headers = {{"Cookie", "tb_session=forged." + kOther}}});
  serve(m, {.path = "/app/ledger",
            .headers = {{"Cookie", "tb_session=" +
                                       auth::SignToken(kOther, "another-secret-0123456789abcdef0123", start, clock)}}});
  w->Flush();
  EXPECT_EQ(one("SELECT COUNT(*)::text FROM app_events"), "2");
  EXPECT_EQ(one("SELECT COUNT(*)::text FROM app_events WHERE owner_id = '" + kOwner + "' AND path = '/app/properties'"),
            "1");
  EXPECT_EQ(one("SELECT session_id FROM app_events WHERE owner_id = '" + kOwner + "'"), deriveSessionID(kOwner, start));
  EXPECT_EQ(deriveSessionID(kOwner, start).size(), 16u);
  EXPECT_NE(deriveSessionID(kOwner, start), deriveSessionID(kOther, start));
}

TEST_P(Analytics, FullQueueDropsAndPruneKeepsRecentRows) {
  runtime::FakeClock clock(kT0);
  {
    AnalyticsWriter w(*d_.db, &clock, 0);  // no room at all: every row is dropped
    EXPECT_FALSE(w.Enqueue(AnalyticsWriter::AppEvent{kOwner, "s", "/app/"}));
    EXPECT_EQ(w.Dropped(), 1u);
  }
  // Timeline: the old rows are written on day 0 and the new ones on day 100, with prunes on day
  // 100 and day 181.
  AnalyticsWriter w(*d_.db, &clock);
  w.Enqueue(AnalyticsWriter::PageView{.path = "/old"});
  w.Enqueue(AnalyticsWriter::AppEvent{kOwner, "s", "/app/old"});
  // Flushed before the clock moves, so the old rows are in the table before day 100 begins.
  w.Flush();
  clock.Advance(std::chrono::hours(24 * 100));
  w.Enqueue(AnalyticsWriter::PageView{.path = "/new"});
  w.Enqueue(AnalyticsWriter::AppEvent{kOwner, "s", "/app/new"});
  w.Flush();
  w.Prune();
  // The old page view is 100 days old, past its 90, while the app event of the same age is within
  // its 180.
  EXPECT_EQ(one("SELECT string_agg(path, ',') FROM page_views"), "/new");
  EXPECT_EQ(one("SELECT COUNT(*)::text FROM app_events"), "2") << "app events are kept 180 days";
  clock.Advance(std::chrono::hours(24 * 81));
  w.Prune();
  // On day 181 the old event has passed 180 days and the new one is 81 days old.
  EXPECT_EQ(one("SELECT string_agg(path, ',') FROM app_events"), "/app/new");
}

TEST_P(Analytics, StopWritesTheQueueAndTakesNoMore) {
  auto w = std::make_shared<AnalyticsWriter>(*d_.db);
  std::weak_ptr<AnalyticsWriter> held = w;  // as the middlewares hold it
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(w->Enqueue(AnalyticsWriter::PageView{.path = "/p" + std::to_string(i)}));
  w->Stop();  // no Flush: the stop writes what is queued
  EXPECT_EQ(one("SELECT COUNT(*)::text FROM page_views"), "3");
  // w still owns the writer, so lock() succeeds and the refusal comes from the stopped state, not
  // from an expired pointer.
  EXPECT_FALSE(held.lock()->Enqueue(AnalyticsWriter::PageView{.path = "/late"})) << "the store may be closing";
  w->Stop();
  // Drops the last owner, so the destructor stops an already stopped writer; the count after it
  // shows that no row is written twice.
  w.reset();
  EXPECT_EQ(one("SELECT COUNT(*)::text FROM page_views"), "3");
}

// Runs every Analytics test once per engine, with names ending in /sqlite or /postgres.
INSTANTIATE_TEST_SUITE_P(BothDatabases, Analytics, ::testing::ValuesIn(kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseUA, BrowsersSystemsDevicesAndBots) {
  // An empty bot field means the agent is not a bot. Several rows are near misses: an Android
  // agent without "Mobile" is a tablet, an iPad is one despite "Mobile" and is iOS despite "Mac OS
  // X", and "robotic" counts as an unknown bot because it contains "bot".
  struct Case {
    std::string ua, browser, os, device, bot;
  } cases[] = {
      {"", "Empty", "", "bot", "Empty UA"},
      {"Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36", "Chrome",
       "Android", "mobile", ""},
      {"Mozilla/5.0 (Linux; Android 13; SM-X700) AppleWebKit/537.36 Chrome/120.0 Safari/537.36", "Chrome", "Android",
       "tablet", ""},
      {"Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Version/17.0 Mobile/15E148 Safari/604.1",
       "Safari", "iOS", "tablet", ""},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox", "macOS",
       "desktop", ""},
      {"Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) AppleWebKit/537.36 Chrome/120.0 Safari/537.36", "Chrome", "ChromeOS",
       "desktop", ""},
      {"robotic arm controller/1.0", "Unknown bot", "Other", "bot", "Unknown bot"},
      {"Mozilla/5.0 (compatible; bingbot/2.0)", "Bingbot", "Other", "bot", "Bingbot"},
      {"curl/8.1", "curl", "Other", "bot", "curl"},
      {"Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)", "Internet Explorer", "Windows", "desktop",
       ""},
  };
  for (const auto& c : cases) {
    ParsedUA p = ParseUA(c.ua);
    EXPECT_EQ(p.Browser, c.browser) << c.ua;
    EXPECT_EQ(p.OS, c.os) << c.ua;
    EXPECT_EQ(p.Device, c.device) << c.ua;
    EXPECT_EQ(p.BotName, c.bot) << c.ua;
    EXPECT_EQ(p.IsBot, !c.bot.empty()) << c.ua;
  }
}

TEST(CutUTF8, NeverSplitsACharacter) {
  EXPECT_EQ(cutUTF8("abc", 5), "abc");
  // The text is four bytes and a cut at 3 lands inside é, so the result backs up to 2.
  EXPECT_EQ(cutUTF8("abé", 3), "ab");   // é is two bytes
  EXPECT_EQ(cutUTF8("ab€d", 4), "ab");  // € is three bytes
  // € occupies bytes 3 to 5, so a limit of 5 ends exactly after it and nothing more is removed.
  EXPECT_EQ(cutUTF8("ab€d", 5), "ab€");
}

}  // namespace
}  // namespace middleware
