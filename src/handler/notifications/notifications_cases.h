// For the notification centre tests on both databases: the bell, the preferences with their test
// mail, and the unsubscribe page, with owner B kept out. Each scenario takes a Handler over a
// store holding owners a and b.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "handler/handler.h"
#include "handler/mail/category_links.h"
#include "handler/notifications.h"
#include "handler/notifications/bell.h"
#include "handler/notifications/prefs.h"
#include "http/linkparams.h"
#include "http/request.h"
#include "http/response.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace notiftest {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

// Drives the notification handlers by direct calls, without a router, and checks their HTML,
// headers and stored rows. A scenario builds its requests with request, passes them through call,
// and reads the outcome from the response or, through pref, from the preferences table. Steps
// within a scenario build on each other: later counts and refusals depend on rows, settings and
// mails left by earlier ones, so their order matters. The two scenarios that send mail change the
// given Config in place to point at a local SMTP server.
inline http::Request request(const std::string& owner, const std::string& method, const std::string& path,
                             const std::string& body = "",
                             std::vector<std::pair<std::string, std::string>> params = {}) {
  http::Request r;
  r.method = method;
  r.path = path;
  // "/x?a=1" becomes the path "/x" and the raw query "a=1"; without a "?" the query stays empty.
  if (size_t q = path.find('?'); q != std::string::npos) {
    r.path = path.substr(0, q);
    r.rawQuery = path.substr(q + 1);
  }
  // An empty owner stands for a visitor without a session, as on the public unsubscribe page.
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  r.body = body;
  if (!body.empty()) r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  r.params = std::move(params);
  return r;
}

// The request is taken by value because handlers want a changeable reference, which a temporary
// from request could not bind to. A fresh response for each call keeps headers of an earlier
// answer out of the checks.
inline http::Response call(handler::Handler& h, Fn fn, http::Request req) {
  http::Response res;
  fn(h, req, res);
  return res;
}

// Overlapping matches count too, since the search moves on by one character: "aa" occurs twice in
// "aaa". The text looked for must not be empty, as that matches at each position.
inline size_t countOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// The numbers run on through the scenario: 10 unread, one of them marked read, one deleted, 100
// added, then all read. Both ids must name existing owners.
inline void RunBell(handler::Handler& h, runtime::FakeClock& clock, const std::string& a, const std::string& b) {
  using namespace handler;
  using namespace std::chrono;
  const auto now = clock.Now();
  // Inserts the row directly, because the checks of order and age need chosen times. No read time
  // is stored as NULL, which means unread.
  auto add = [&](const std::string& owner, const std::string& title, runtime::TimePoint created,
                 std::optional<runtime::TimePoint> read) {
    std::string id = runtime::New();
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO notifications (id, owner_id, title, body, created_at, read_at) VALUES ($1::uuid, $2::uuid, "
          "$3, '', $4, $5)",
          {id, owner, title, created, read ? store::Arg(*read) : store::Arg(nullptr)});
    });
    return id;
  };
  // With nothing unread the badge is an empty span and not a 0.
  EXPECT_EQ(call(h, UINotificationsCount, request(a, "GET", "/app/notifications/count")).body,
            "<span class=\"notif-badge\"></span>");
  // 10 unread and 100 read: the panel shows the 10, then the 40 newest read ones.
  std::vector<std::string> unread, read;
  // These are 200 to 209 hours old, far older than the read ones, so a panel sorted by age alone
  // would put them last and fail the checks below.
  for (int i = 0; i < 10; ++i)
    unread.push_back(add(a, "Unread " + std::to_string(i), now - hours(200 + i), std::nullopt));
  // Number i is i + 1 minutes old and was read 30 seconds after it was created, so even the newest
  // has no read time in the future.
  for (int i = 0; i < 100; ++i)
    read.push_back(add(a, "Read " + std::to_string(i), now - minutes(i + 1), now - minutes(i + 1) + seconds(30)));
  auto badge = call(h, UINotificationsCount, request(a, "GET", "/app/notifications/count")).body;
  EXPECT_NE(badge.find(">10</span>"), std::string::npos) << badge;
  auto acting = request(a, "GET", "/app/notifications/count");
  // The 10 unread are still there, so the empty badge comes from actingAsUser alone.
  acting.ctx.actingAsUser = "someone";
  EXPECT_EQ(call(h, UINotificationsCount, acting).body, "<span class=\"notif-badge\"></span>");
  const std::string panel = call(h, UINotificationsPanel, request(a, "GET", "/app/notifications")).body;
  // The opening li tag is counted because class names such as notif-read share the prefix.
  EXPECT_EQ(countOf(panel, "<li id=\"notif-"), 50u);
  EXPECT_LT(panel.find("notif-" + unread[0]), panel.find("notif-" + unread[9]));  // newest unread first
  EXPECT_LT(panel.find("notif-" + unread[9]), panel.find("notif-" + read[0]));
  // read[39] is the 40th newest read one and takes the last of the 50 places; read[40] is the
  // first left out.
  EXPECT_NE(panel.find("notif-" + read[39]), std::string::npos);
  EXPECT_EQ(panel.find("notif-" + read[40]), std::string::npos);
  // read[0] was created exactly 60 seconds before now.
  EXPECT_NE(panel.find("1m ago"), std::string::npos);
  EXPECT_NE(panel.find("Mark all read"), std::string::npos);

  // Mark read: the badge event, the read style, no second tick; bad, unknown and B's ids 404.
  auto marked = call(h, UINotificationMarkRead, request(a, "POST", "/x", "", {{"id", unread[0]}}));
  EXPECT_EQ(marked.status, 200);
  EXPECT_EQ(marked.headers.Get("HX-Trigger"), "refreshBadge");
  EXPECT_NE(marked.body.find("notif-read"), std::string::npos);
  // An item already read no longer offers the address that marks it read.
  EXPECT_EQ(marked.body.find("/read\""), std::string::npos);
  // The first id has 35 characters, one short of a UUID; the second is well formed but names no
  // row.
  for (const std::string& bad : {unread[1].substr(0, 35), runtime::New()})
    EXPECT_EQ(call(h, UINotificationMarkRead, request(a, "POST", "/x", "", {{"id", bad}})).status, 404) << bad;
  // unread[1] exists but belongs to a. The delete by a further down still finds it, which shows
  // that both tries by b left it in place.
  EXPECT_EQ(call(h, UINotificationMarkRead, request(b, "POST", "/x", "", {{"id", unread[1]}})).status, 404);
  EXPECT_EQ(call(h, UINotificationDelete, request(b, "DELETE", "/x", "", {{"id", unread[1]}})).status, 404);
  auto deleted = call(h, UINotificationDelete, request(a, "DELETE", "/x", "", {{"id", unread[1]}}));
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.headers.Get("HX-Trigger"), "refreshBadge");
  EXPECT_EQ(call(h, UINotificationsPanel, request(b, "GET", "/app/notifications")).body.find("Unread"),
            std::string::npos);

  // 100 unread show "99+"; read all clears the badge.
  for (int i = 0; i < 100; ++i) add(a, "More", now, std::nullopt);
  // 8 of the first ten are still unread, so 108 are unread now.
  EXPECT_NE(call(h, UINotificationsCount, request(a, "GET", "/x")).body.find(">99+</span>"), std::string::npos);
  auto all = call(h, UINotificationsReadAll, request(a, "POST", "/app/notifications/read-all"));
  EXPECT_EQ(all.headers.Get("HX-Trigger"), "refreshBadge");
  // Unread ones come first in the panel, so one left over would appear among its 50.
  EXPECT_EQ(countOf(all.body, "notif-unread"), 0u);
  EXPECT_EQ(call(h, UINotificationsCount, request(a, "GET", "/x")).body, "<span class=\"notif-badge\"></span>");
}

// Folds one preference row into text such as "email/-/immediate": e-mail flag, in-app flag,
// cadence, with "null" for a NULL cadence. It reads the table and not the loader, whose defaults
// would hide a missing or different row. Call it only for a category that has been saved.
inline std::string pref(handler::Handler& h, const std::string& owner, const std::string& cat) {
  bool email = false, inapp = false;
  std::optional<std::string> cadence;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow(
         "SELECT email_enabled, inapp_enabled, email_cadence FROM notification_preferences WHERE owner_id = "
         "$1::uuid AND category = $2",
         {owner, cat})
        .Scan(email, inapp, cadence);
  });
  return std::string(email ? "email" : "-") + "/" + (inapp ? "inapp" : "-") + "/" + cadence.value_or("null");
}

// cfg must be the Config the handler reads, since the mail settings change midway. Owner a has to
// start without saved preferences and mail has to start unconfigured.
inline void RunPrefsAndTestMail(handler::Handler& h, runtime::Config& cfg, const std::string& a, const std::string& b) {
  using namespace handler;
  // First visit: the six defaults (e-mail off, in-app on), every select on "Off"; the page writes nothing.
  auto page = call(h, UISettingsNotifications, request(a, "GET", "/app/settings/notifications"));
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(countOf(page.body, "<select"), 6u);
  EXPECT_EQ(countOf(page.body, "value=\"off\" selected"), 6u);
  EXPECT_EQ(page.body.find("Daily digest"), std::string::npos);
  // Starts at -1 so that a count that was never read cannot pass for 0.
  long long rows = -1;
  h.DB->WithOwnerRead(a, [&](store::Querier& q) {
    q.QueryRow("SELECT COUNT(*) FROM notification_preferences WHERE owner_id = $1::uuid", {a}).Scan(rows);
  });
  EXPECT_EQ(rows, 0);

  auto save = [&](const std::string& body) {
    return call(h, UISettingsNotificationsSave, request(a, "POST", "/app/settings/notifications", body));
  };
  // Rent has no in-app field in this form, just as a browser posts nothing for an unticked box, so
  // its in-app flag turns off.
  auto saved = save("cadence_rent=immediate&cadence_tenancy=off&inapp_tenancy=on");
  EXPECT_EQ(saved.status, 303);
  EXPECT_EQ(saved.headers.Get("Location"), "/app/settings?flash=flash.notification_prefs_saved#notifications");
  EXPECT_EQ(pref(h, a, "rent"), "email/-/immediate");
  EXPECT_EQ(pref(h, a, "tenancy"), "-/inapp/off");
  // A form of boxes (no cadence fields): the e-mail boxes decide.
  save("email_rent=on");
  EXPECT_EQ(pref(h, a, "rent"), "email/-/immediate");
  // The second form does not name tenancy at all. A save rewrites every optional category, so the
  // missing one is stored as off.
  EXPECT_EQ(pref(h, a, "tenancy"), "-/-/off");
  long long bRows = 0;
  h.DB->WithOwnerRead(b, [&](store::Querier& q) {
    q.QueryRow("SELECT COUNT(*) FROM notification_preferences WHERE owner_id = $1::uuid", {b}).Scan(bRows);
  });
  EXPECT_EQ(bRows, 0);  // B untouched
  EXPECT_NE(call(h, UISettingsNotifications, request(a, "GET", "/x")).body.find("value=\"immediate\" selected"),
            std::string::npos);

  // The test mail, through the pipeline.
  auto test = [&](const std::string& cat) {
    return call(h, UINotificationSendTest, request(a, "POST", "/app/settings/notifications/test?category=" + cat))
        .headers.Get("Location");
  };
  const std::string at = "/app/settings/notifications?flash=";
  // password_reset is a security category, so it is refused before any mail setting matters.
  EXPECT_EQ(test("password_reset"), at + "ERR:flash.notif_test_unknown_category");
  EXPECT_EQ(test("rent"), at + "ERR:flash.notif_test_smtp_unconfigured");
  mailtest::SMTPServer srv;
  // Mail is configured from here on, so the unconfigured answer had to be checked before.
  cfg.SMTPHost = "127.0.0.1";
  cfg.SMTPPort = srv.port();
  cfg.SMTPFrom = "noreply@tallowbrook.test";
  save("cadence_rent=off");
  EXPECT_EQ(test("rent"), at + "ERR:flash.notif_test_category_off");
  save("cadence_rent=immediate");
  EXPECT_EQ(test("rent"), at + "flash.notif_test_sent");
  // Two tests ran against this server; the one refused for its category must not have arrived.
  auto mails = srv.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].Data.find("Subject: Test: rent notification"), std::string::npos);
}

// Follows one real link from its making to its use. Both owners first get the same settings, so
// the unchanged row of b shows that the link reaches only its own account.
inline void RunUnsubscribe(handler::Handler& h, runtime::Config& cfg, const std::string& a, const std::string& b) {
  using namespace handler;
  mailtest::SMTPServer srv;
  cfg.SMTPHost = "127.0.0.1";
  cfg.SMTPPort = srv.port();
  cfg.SMTPFrom = "noreply@tallowbrook.test";
  cfg.EmailNotificationsEnabled = true;
  loadNotificationPrefs(h, b);
  // Names only tenancy, so the other optional categories are saved with e-mail and in-app off.
  const http::Values on = [] {
    http::Values v;
    v.Add("cadence_tenancy", "immediate");
    v.Add("inapp_tenancy", "on");
    return v;
  }();
  saveNotificationPrefs(h, a, on);
  saveNotificationPrefs(h, b, on);
  CreateNotification(h, a, "tenancy", "Bond claim answered", "The tenant agreed.", std::string("/app/tenancies"));
  // Shows that mail for tenancy goes out before the link turns it off.
  ASSERT_EQ(srv.deliveries(1).size(), 1u);

  const std::string link = GenerateUnsubscribeURL(h, a, "tenancy");
  // The last path segment holds all link values in packed form. The calls below also pass it as
  // the "token" parameter, since no router is there to fill it.
  const std::string seg = link.substr(link.rfind('/') + 1);
  auto ask =
      call(h, UINotificationUnsubscribe, request("", "GET", "/notifications/unsubscribe/" + seg, "", {{"token", seg}}));
  EXPECT_NE(ask.body.find("Confirm unsubscribe"), std::string::npos);
  EXPECT_NE(ask.body.find("<strong>Tenancy</strong>"), std::string::npos);
  EXPECT_EQ(pref(h, a, "tenancy"), "email/inapp/immediate");  // GET writes nothing
  auto done = call(h, UINotificationUnsubscribe,
                   request("", "POST", "/notifications/unsubscribe/" + seg, "", {{"token", seg}}));
  EXPECT_NE(done.body.find("Unsubscribed"), std::string::npos);
  EXPECT_EQ(pref(h, a, "tenancy"), "-/inapp/immediate");  // e-mail off, cadence kept
  EXPECT_EQ(pref(h, b, "tenancy"), "email/inapp/immediate");
  // The page shows the flag off as "Off" although the cadence is kept.
  auto page = call(h, UISettingsNotifications, request(a, "GET", "/x")).body;
  // Cuts out this one select element, because other categories on the page have "off" selected
  // too.
  size_t sel = page.find("name=\"cadence_tenancy\"");
  ASSERT_NE(sel, std::string::npos);
  EXPECT_NE(page.substr(sel, page.find("</select>", sel) - sel).find("value=\"off\" selected"), std::string::npos);

  // Refusals: a changed category, a security category with a valid token, missing values.
  auto legacy = [&](const std::string& cat, const std::string& exp, const std::string& token) {
    return call(h, UINotificationUnsubscribe,
                request("", "GET",
                        "/notifications/unsubscribe?oid=" + a + "&cat=" + cat + "&exp=" + exp + "&token=" + token))
        .body;
  };
  auto v = http::unpackLinkParams(seg);
  ASSERT_TRUE(v);
  // The signed expiry and token are reused, so a refusal below comes from the one value that was
  // changed.
  const std::string exp = v->at("exp").front(), token = v->at("token").front();
  // Unchanged values get the question again, although the link has already been used once.
  EXPECT_NE(legacy("tenancy", exp, token).find("Confirm unsubscribe"), std::string::npos);
  EXPECT_NE(legacy("rent", exp, token).find("Invalid or expired unsubscribe link."), std::string::npos);
  const std::string secret = getOrCreateUnsubscribeSecret(h, a);
  // Signed with the owner's real secret and a valid expiry, so only the category rule is left to
  // refuse it.
  const std::string securityToken = ComputeUnsubscribeToken(a, "password_reset", secret, std::stoll(exp));
  EXPECT_NE(legacy("password_reset", exp, securityToken).find("Invalid notification category."), std::string::npos);
  EXPECT_NE(legacy("tenancy", "", token).find("Invalid unsubscribe link."), std::string::npos);
}

}  // namespace notiftest
