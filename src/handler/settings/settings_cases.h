// The settings page's cases, run on SQLite and on PostgreSQL: each takes a Handler over a store
// holding owners a and b (a@example.com, b@example.com), and checks that a's posts leave b's rows.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "arrears/kept_rows.h"
#include "auth/cookies.h"
#include "auth/stored_secrets.h"
#include "auth/token.h"
#include "auth/totp.h"
#include "handler/auth/auth.h"
#include "handler/handler.h"
#include "handler/notifications/prefs.h"
#include "handler/pm/directory_profile.h"
#include "handler/properties/properties.h"
#include "handler/settings/settings.h"
#include "handler/shares/shares.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "jurisdiction/context.h"
#include "jurisdiction/resolve.h"
#include "kept/kept.h"
#include "ledger/money_seed_testing.h"
#include "money/payments.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/html.h"

namespace settingstest {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

// The routes the page may link to, as a router that serves only the settings page's own.
struct Routes : http::RouteLookup {
  // Each entry is a method, one space and a path, written as Has joins them. What is left out
  // matters as much as what is listed: RunPageAndTabs expects no domain panel because the
  // subdomain post is absent, and it erases the property-managers entry to see the directory tab
  // go. Adding an entry here can change the tab lists that the cases below expect.
  std::vector<std::string> served = {
      "POST /app/settings/notifications", "GET /app/settings/notifications", "GET /forgot-password",
      "POST /app/settings/shares/create", "POST /app/sh/apply-update",       "GET /property-managers"};
  // A linear search for the exact joined text, so a path with a trailing slash, a parameter or a
  // query does not match. The member list is short and stays editable, which is why cases can copy
  // or extend the struct to serve other routes.
  bool Has(std::string_view method, std::string_view path) const override {
    for (const auto& s : served)
      if (s == std::string(method) + " " + std::string(path)) return true;
    return false;
  }
};
// Shared by the requests below, which hold only its address. A case that needs another route table
// sets req.ctx.routes to its own object and must keep that object alive until the handler has
// returned.
inline const Routes kRoutes;

// Builds a request as it looks once the session's middleware has run: the owner, the locale and
// the route table are put straight into the context, and no cookie is involved. The jurisdiction
// is not set here; page() resolves it from the database. The English locale is what lets the cases
// compare message texts.
inline http::Request request(const std::string& owner, const std::string& method, const std::string& target,
                             const std::vector<std::pair<std::string, std::string>>& fields = {}) {
  http::Request r;
  r.method = method;
  http::SetTarget(r, target);
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  r.ctx.routes = &kRoutes;
  // A POST without fields still carries an encoded, empty form and its content type, so a handler
  // sees a form with missing fields and not a request of another kind. RunSubdomain uses this to
  // clear a name by posting no field at all.
  if (!fields.empty() || method == "POST") {
    http::Values v;
    for (const auto& [k, val] : fields) v.Add(k, val);
    r.body = v.Encode();
    r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  }
  return r;
}

// Takes the request by value, since handlers get a mutable reference, and so one built request can
// be changed and sent again. The response starts fresh on each call; RunDeleteAccount, which needs
// cookies already on the response, calls its handler directly instead.
inline http::Response call(handler::Handler& h, Fn fn, http::Request req) {
  http::Response res;
  fn(h, req, res);
  return res;
}
// The handler is passed as a function and no router runs, so the path in the target selects
// nothing. One path therefore serves for the different posts, and only the owner and the fields
// vary.
inline http::Response post(handler::Handler& h, Fn fn, const std::string& owner,
                           const std::vector<std::pair<std::string, std::string>>& fields = {}) {
  return call(h, fn, request(owner, "POST", "/app/settings/x", fields));
}
// Draws the settings page for an owner and returns its HTML. The query must bring its own question
// mark, as in "?flash=...". The status is checked with EXPECT, so after a failed draw the case
// goes on with whatever body came back; a case that wants another status uses call() instead.
inline std::string page(handler::Handler& h, const std::string& owner, const std::string& query = "") {
  auto req = request(owner, "GET", "/app/settings" + query);
  jurisdiction::ResolveAccount(*h.DB, req.ctx);  // the account's law, as the session's middleware reads it
  auto res = call(h, handler::UISettingsPage, req);
  EXPECT_EQ(res.status, 200) << res.body;
  return res.body;
}

// Plain substring search, so a needle must carry its own boundaries. The quotes in id="tab-tax"
// keep it from matching a longer id, while "owners=1" would also be found in "owners=12".
inline bool has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

// Reads one row in the owner's read scope into the given variables, in the order of the selected
// columns. The owner's id is the single argument, so the SQL must refer to it as $1 and write
// other values as literals. A column that can be NULL needs an std::optional or a COALESCE in the
// query.
template <class... T>
void row(handler::Handler& h, const std::string& owner, const std::string& sql, T&... out) {
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, {q.OwnerID()}).Scan(out...); });
}
// The writing counterpart of row(), with the owner's id again as the single argument $1.
// Statements that bind further values, such as a time or a nullable text, go through WithOwner
// directly, as the bond and integrations cases do.
inline void exec(handler::Handler& h, const std::string& owner, const std::string& sql) {
  h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, {q.OwnerID()}); });
}

// Tabs by edition, account type and country; the flash banners; the preference rows of a first view.
inline void RunPageAndTabs(handler::Handler& h, runtime::Config& cfg, const std::string& a, const std::string& b) {
  // Turns a page into a comma-separated list of its tabs. The order is that of the names in this
  // loop and not that of the page: a body holding tab-tax before tab-account still gives
  // "account,tax". A new tab stays unseen by the comparisons below until its name is added here.
  auto tabs = [](const std::string& body) {
    std::string out;
    for (const char* t :
         {"account", "security", "bond", "notifications", "tax", "domain", "directory", "team", "integrations"})
      if (has(body, std::string("id=\"tab-") + t + "\"")) out += std::string(out.empty() ? "" : ",") + t;
    return out;
  };
  // The edition is switched through the configuration object the handler reads, so the value must
  // be set before the page is drawn. It changes to "self-hosted" further down and is put back to
  // "prod" before the banner checks.
  cfg.AppEnv = "prod";
  std::string body = page(h, a);
  // Owner a is a New Zealand landlord here, which gives the bond tab but no directory tab; that
  // one needs a property manager's account. Domain and integrations are absent because their
  // routes are not in kRoutes.
  EXPECT_EQ(tabs(body), "account,security,bond,notifications,tax,team");
  EXPECT_TRUE(has(body, "id=\"panel-team\"")) << body;
  EXPECT_TRUE(has(body, "id=\"nzbn\""));
  EXPECT_TRUE(has(body, "id=\"pm-upgrade\""));
  EXPECT_FALSE(has(body, "id=\"panel-domain\""));  // the subdomain route is not served yet
  EXPECT_FALSE(has(body, "danger-zone"));
  // The notifications tab shows the defaults without storing them.
  long rows = -1;
  // The counter starts at -1, so only a count really read as 0 satisfies the check.
  row(h, a, "SELECT COUNT(*) FROM notification_preferences WHERE owner_id = $1::uuid", rows);
  EXPECT_EQ(rows, 0);

  // An Australian account (a New South Wales property added through its form made it so): no NZBN.
  const std::string au = runtime::New();
  // The owner is inserted in the operator scope because no owner scope exists for it yet, and with
  // 'NZ' as its jurisdiction. The Australian page further down can then only come from the
  // property post, not from the seed.
  h.DB->WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO owners (id, email, full_name, jurisdiction, account_type) VALUES ($1::uuid, 'au@example.com', "
        "'Au Owner', 'NZ', 'landlord')",
        {au});
  });
  {
    auto add = request(au, "POST", "/app/properties",
                       {{"address_line1", "1 George St"},
                        {"city", "Sydney"},
                        {"postcode", "2000"},
                        {"country", "AU"},
                        {"state", "NSW"}});
    // An ASSERT, because the tab list that follows means nothing unless the property was accepted;
    // the redirect status is the sign that it was.
    ASSERT_EQ(call(h, handler::UIPropertyCreate, add).status, 303);
  }
  // Against the New Zealand list, the bond tab is the one missing; the business number card goes
  // as well, which the next line checks.
  EXPECT_EQ(tabs(page(h, au)), "account,security,notifications,tax,team");
  EXPECT_FALSE(has(page(h, au), "id=\"nzbn\""));
  // Owner b turns into a property manager for the rest of the case, while a stays a landlord, so
  // both kinds of page can be compared without another account.
  exec(h, b, "UPDATE owners SET account_type = 'pm' WHERE id = $1::uuid");
  std::string pm = page(h, b);
  // The directory tab appears for this account type, and the upgrade card gives way to the profile
  // and directory cards.
  EXPECT_EQ(tabs(pm), "account,security,bond,notifications,tax,directory,team");
  EXPECT_TRUE(has(pm, "id=\"pm-profile\"") && has(pm, "id=\"pm-directory\"") && !has(pm, "id=\"pm-upgrade\""));
  cfg.AppEnv = "self-hosted";
  // The property-manager profile is read in both editions: a save from an empty form would wipe it.
  exec(h, b, "UPDATE owners SET pm_region = 'Otago', pm_company_name = 'Southern PM' WHERE id = $1::uuid");
  std::string shPM = page(h, b);
  EXPECT_TRUE(has(shPM, "value=\"Otago\"") && has(shPM, "value=\"Southern PM\"")) << shPM;
  // Where the directory is not served (an instance has none of its routes), neither its tab nor its card.
  {
    // A copy of the route table with one entry removed; the shared kRoutes stays as it is. The
    // request built in this block points at the copy, which lives until the end of the block.
    Routes noDirectory;
    std::erase(noDirectory.served, "GET /property-managers");
    auto req = request(b, "GET", "/app/settings");
    req.ctx.routes = &noDirectory;
    const std::string body = call(h, handler::UISettingsPage, req).body;
    // The account is still a property manager, so what is lost is tied to the route alone: the
    // directory tab, its panel and its card go, while the profile card stays.
    EXPECT_EQ(tabs(body), "account,security,bond,notifications,tax,team");
    EXPECT_TRUE(has(body, "id=\"pm-profile\"") && !has(body, "id=\"pm-directory\"") &&
                !has(body, "id=\"panel-directory\""));
  }
  std::string sh = page(h, a);
  EXPECT_EQ(tabs(sh), "account,security,bond,notifications,tax,team");  // an instance serves share links too
  // In this edition the security tab explains that sign-in asks for no second factor, and the
  // set-up form is left out, so an owner cannot switch on something that would not be asked for.
  EXPECT_TRUE(has(sh, "does not ask for a second factor at sign-in")) << sh;
  EXPECT_FALSE(has(sh, "/app/settings/totp/setup"));
  cfg.AppEnv = "prod";

  // The value of flashErr is shown as the text it carries, with the plus signs decoded to blanks,
  // in a banner with the alert role. A known key in flash is turned into its message instead, as
  // the next check shows.
  std::string red = page(h, a, "?flashErr=Could+not+disconnect");
  EXPECT_TRUE(has(red, "role=\"alert\"") && has(red, "Could not disconnect")) << red;
  // The parameter is given twice, and the message of the first one must still appear.
  std::string green = page(h, a, "?flash=flash.profile_saved&flash=other");
  EXPECT_TRUE(has(green, "Profile saved"));

  // No owner row: no page whose empty forms would save over the account.
  auto missing =
      call(h, handler::UISettingsPage, request("cccccccc-0000-4000-8000-000000000003", "GET", "/app/settings"));
  // Sent with call() because page() expects a 200. A random missing owner must end in an error
  // status and not in an empty page.
  EXPECT_EQ(missing.status, 500);
}

// Runs the profile post and the tax post against a and reads the stored row back after them. The
// two refuse differently: a blank name is sent back with a message, whereas odd tax input is never
// turned down here but mapped to a storable value. At the end b's row is checked for a's values.
inline void RunProfileAndTax(handler::Handler& h, const std::string& a, const std::string& b) {
  using handler::UISettingsProfile;
  // Two blanks count as no name once trimmed. The answer is a redirect with a message key, not the
  // 422 page that over-long or unreadable text gets in RunFieldRefusals.
  EXPECT_EQ(post(h, UISettingsProfile, a, {{"full_name", "  "}, {"company_name", "Co"}}).headers.Get("Location"),
            "/app/settings?flash=flash.name_required");
  // The name is stored without its outer blanks, and a company of blanks only becomes NULL. The
  // variable for the company starts as "x", so an empty optional afterwards proves that NULL was
  // read.
  EXPECT_EQ(
      post(h, UISettingsProfile, a, {{"full_name", " Ana Smith "}, {"company_name", "  "}}).headers.Get("Location"),
      "/app/settings?flash=flash.profile_saved");
  std::string name;
  std::optional<std::string> company = "x";
  row(h, a, "SELECT full_name, company_name FROM owners WHERE id = $1::uuid", name, company);
  EXPECT_EQ(name, "Ana Smith");
  EXPECT_FALSE(company);

  // One tax post: the three fields as typed, then the three values expected in the row. The rate
  // stays text on the way in because its parsing is what is being tried.
  struct Case {
    std::string type, rate, country, wantType;
    long wantRate;
    std::string wantCountry;
  };
  // Traced rates: "12.5" stops at the point and gives 12; "100" and "-1" are readable but outside
  // 0-99 and give 15; "abc", "1_0" and the twenty-digit number give 0; a leading blank is skipped
  // but a leading line feed is not. Labels must match exactly, so "VAT " falls to GST. The country
  // test counts bytes, not letters: "aus" has three and falls to NZ, while the two-byte accented
  // letter and "a1" are upper-cased and kept.
  for (const Case& c : std::vector<Case>{{"gst", "12.5", " nz ", "GST", 12, "NZ"},
                                         {"VAT", "100", "aus", "VAT", 15, "NZ"},
                                         {"Sales Tax", "+20", "\xC3\xA9", "Sales Tax", 20, "\xC3\x89"},
                                         {"None", "1_0", "a1", "None", 0, "A1"},
                                         {"", "99999999999999999999", "", "GST", 0, "NZ"},
                                         {"VAT ", " 7", "NZ", "GST", 7, "NZ"},
                                         {"VAT", "-1", "au", "VAT", 15, "AU"},
                                         {"None", "abc", "nz", "None", 0, "NZ"},
                                         {"GST", "\n7", "nz", "GST", 0, "NZ"},
                                         {"GST", "99", "", "GST", 99, "NZ"}}) {
    // The cases share one row and follow each other, so each post must overwrite all three
    // columns; a value left from the previous case would show in the next comparison.
    auto res =
        post(h, handler::UISettingsTax, a, {{"tax_type", c.type}, {"tax_rate_pct", c.rate}, {"country", c.country}});
    EXPECT_EQ(res.status, 303);
    EXPECT_EQ(res.headers.Get("Location"), "/app/settings?flash=flash.tax_settings_saved");
    std::string type, country;
    // Read as a floating-point number and compared with the expected whole number after a cast.
    // The start value of -1 lies outside the stored range, so it cannot pass for a result.
    double rate = -1;
    row(h, a, "SELECT tax_type, tax_rate_pct, country FROM owners WHERE id = $1::uuid", type, rate, country);
    EXPECT_EQ(type, c.wantType) << c.type;
    EXPECT_EQ(rate, static_cast<double>(c.wantRate)) << c.rate;
    EXPECT_EQ(country, c.wantCountry) << c.country;
  }
  // The same form sent by htmx. It gets a 200 with an HX-Redirect header, because a browser would
  // follow a 303 inside the background request and htmx would never see it to change the page.
  auto hx = request(a, "POST", "/app/settings/tax", {{"tax_type", "GST"}, {"tax_rate_pct", "15"}, {"country", "NZ"}});
  hx.headers.Set("HX-Request", "true");
  auto res = call(h, handler::UISettingsTax, hx);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.headers.Get("HX-Redirect"), "/app/settings?flash=flash.tax_settings_saved");
  // The page reads back what the htmx post stored, so that post must have saved and not merely
  // answered.
  EXPECT_TRUE(has(page(h, a), "value=\"15\""));

  // The check rests on b's row starting with another name and with a tax type other than GST; if
  // the seed for b changes, these two comparisons have to change too.
  std::string bName, bType;
  row(h, b, "SELECT full_name, tax_type FROM owners WHERE id = $1::uuid", bName, bType);
  EXPECT_NE(bName, "Ana Smith");
  EXPECT_NE(bType, "GST");
}

// Every text the page's posts store goes through the field reader: a text over its length, bytes
// that are not UTF-8, an address that is none and a choice outside its set are refused with the
// field's message, the page comes back with what was typed on the tab it came from, and the rows
// are as they were.
inline void RunFieldRefusals(handler::Handler& h, const std::string& a, const std::string& b) {
  using namespace handler;
  // Owner a must be a property manager for the profile and directory posts in the table. The
  // region is filled in so that the snapshot holds a real value that a refused directory post
  // could overwrite.
  exec(h, a, "UPDATE owners SET account_type = 'pm', pm_region = 'Otago' WHERE id = $1::uuid");
  // Folds the columns that the posts below write, and the number of shares, into one text, so a
  // single comparison shows whether anything changed. The nullable columns go through COALESCE
  // because joining NULL with || makes the whole text NULL. The owner's id is used twice, in the
  // share count and in the outer condition.
  const std::string snapshot =
      "SELECT full_name || '|' || COALESCE(company_name, '') || '|' || tax_type || '|' || country || '|' || "
      "COALESCE(pm_company_name, '') || '|' || COALESCE(pm_region, '') || '|' || COALESCE(pm_description, '') || '|' || "
      "COALESCE(pm_phone, '') || '|' || (SELECT COUNT(*) FROM owner_shares WHERE owner_id = $1::uuid) FROM owners "
      "WHERE id = $1::uuid";
  std::string before, bBefore;
  row(h, a, snapshot, before);
  row(h, b, snapshot, bBefore);
  // Far over each length limit in the table. Other cases sit just past their limit, such as 101
  // characters for a region that may have 100, so both the edge and the extreme are tried.
  const std::string longText(100'000, 'x');
  using Fields = std::vector<std::pair<std::string, std::string>>;
  // A refused post: the handler, its fields, the message and the tab that must be open. The field
  // at fault has to come last in the list, because the loop takes the last one both as the label
  // of a failure and as the typed value to look for on the page.
  struct Case {
    Fn fn;
    Fields fields;
    std::string message, tab;
  } cases[] = {
      {UISettingsProfile, {{"full_name", longText}}, "Full name: at most 200 characters, please.", "account"},
      {UISettingsProfile,
       {{"full_name", "Ann"}, {"company_name", "Bad\xFF\xFE"}},
       "Company name: holds characters that could not be read. Please type it again.",
       "account"},
      {UISettingsProfile,
       {{"full_name", "Ann"}, {"company_name", std::string("Ann\0Ltd", 7)}},
       "Company name: holds a control character that cannot be stored. Please type it again without it.",
       "account"},
      {UISettingsTax,
       {{"tax_type", "GST"}, {"tax_rate_pct", "15"}, {"country", "\xFF\xFE"}},
       "Country: holds characters that could not be read. Please type it again.",
       "tax"},
      {UISettingsPMProfile,
       {{"pm_company_name", longText}},
       "Company name: at most 200 characters, please.",
       "account"},
      {UISettingsPMDirectoryProfile,
       {{"pm_region", std::string(101, 'r')}},
       "Region: at most 100 characters, please.",
       "directory"},
      {UISettingsPMDirectoryProfile,
       {{"pm_region", "Otago"}, {"pm_description", "<b>" + std::string(501, 'd') + "</b>"}},
       "Description: at most 500 characters, please.",
       "directory"},
      {UISettingsPMDirectoryProfile,
       {{"pm_region", "Otago"}, {"pm_phone", "03\xFF"}},
       "Phone: holds characters that could not be read. Please type it again.",
       "directory"},
      {UISettingsPMDirectoryProfile,
       {{"pm_region", "Otago"}, {"pm_fee_mgmt_gst", "maybe"}},
       "Management fee GST: choose one of yes, no.",
       "directory"},
      {UISettingsPMDirectoryProfile,
       {{"pm_region", "Otago"}, {"pm_service_areas", longText}},
       "Service areas: at most 1000 characters, please.",
       "directory"},
      {UIOwnerShareCreate,
       {{"recipient_email", longText + "@example.com"}},
       "E-mail: at most 254 characters, please.",
       "team"},
      {UIOwnerShareCreate,
       {{"recipient_email", "acct@example.com"}, {"recipient_name", "Bad\xFF\xFE"}},
       "Name: holds characters that could not be read. Please type it again.",
       "team"},
      {UIOwnerShareCreate,
       {{"recipient_email", "acct@example.com"}, {"note", std::string(201, 'n')}},
       "Note: at most 200 characters, please.",
       "team"},
  };
  for (const auto& c : cases) {
    // Taken from the last field, which by the rule of the table is the one refused.
    const std::string label = c.fields.back().first;
    auto res = post(h, c.fn, a, c.fields);
    EXPECT_EQ(res.status, 422) << label;
    // The message is escaped before the search because the page writes it as HTML; a message
    // holding an apostrophe or an ampersand would otherwise not be found.
    EXPECT_TRUE(has(res.body, "id=\"settings-error\"") && has(res.body, html::Escape(c.message)))
        << label << " " << c.message;
    // A panel counts as open when its class attribute is exactly this text. If the page's styling
    // of panels changes, this string has to change with it.
    EXPECT_TRUE(has(res.body, "id=\"panel-" + c.tab + "\" class=\"space-y-6 max-w-3xl\">")) << label;
    const auto& [name, value] = c.fields.back();
    // Four kinds of typed value are checked and the rest passed over: the service areas and the
    // GST choice are not compared, nor is a value holding the byte 0xFF. For the others the page
    // must show the typed text, either in an input's value or in a textarea, escaped and otherwise
    // unaltered.
    if (name != "pm_service_areas" && name != "pm_fee_mgmt_gst" && value.find('\xFF') == std::string::npos) {
      EXPECT_TRUE(has(res.body, "value=\"" + html::Escape(value) + "\"") ||
                  has(res.body, ">" + html::Escape(value) + "</textarea>"))
          << label << ": what was typed is shown";
    }
    // Read again after each case and compared with the state before the first one, so a stored
    // refusal is reported under the label of the field that caused it.
    std::string after;
    row(h, a, snapshot, after);
    EXPECT_EQ(after, before) << label;
  }
  // Unknown tax labels, roles and durations are never stored: they fall back to GST, a viewer for 30 days.
  EXPECT_EQ(post(h, UISettingsTax, a, {{"tax_type", "Poll tax"}, {"tax_rate_pct", "15"}, {"country", "NZ"}}).status,
            303);
  std::string type;
  row(h, a, "SELECT tax_type FROM owners WHERE id = $1::uuid", type);
  EXPECT_EQ(type, "GST");
  // A bad address: the team tab again with the field's message and the address as typed.
  auto badShare = post(h, UIOwnerShareCreate, a, {{"recipient_email", "not-an-email"}});
  EXPECT_EQ(badShare.status, 422);
  EXPECT_NE(badShare.body.find("E-mail: enter an e-mail address such as name@example.com."), std::string::npos);
  EXPECT_NE(badShare.body.find("value=\"not-an-email\""), std::string::npos);
  std::string bAfter;
  // The same snapshot of b as at the start, so that neither the refused posts nor the accepted tax
  // post touched the other account.
  row(h, b, snapshot, bAfter);
  EXPECT_EQ(bAfter, bBefore);
}

// The second factor on the cloud: set-up, activation in a step window, the spent step, switch-off
// with a code, the notifications they raise.
inline void RunTwoFactor(handler::Handler& h, runtime::FakeClock& clock, const std::string& a, const std::string& b) {
  using namespace handler;
  // The row holds the secret sealed; it is read here as the server opens it.
  auto enabled = [&](const std::string& o) {
    // Returns whether the factor is on together with the opened secret, which is "" when the
    // column is NULL or empty. A secret that cannot be opened comes back as "not sealed: " and the
    // stored text, so a comparison fails and shows what was in the row.
    bool on = false;
    std::string stored;
    row(h, o, "SELECT totp_enabled, COALESCE(totp_secret, '') FROM owners WHERE id = $1::uuid", on, stored);
    if (stored.empty()) return std::pair{on, stored};
    return std::pair{on, auth::OpenTOTPSecret(stored, h.cfg().SecretKey).value_or("not sealed: " + stored)};
  };
  // Activation before any set-up changes nothing.
  auto early = post(h, UISettingsTOTPEnable, a, {{"totp_code", "123456"}});
  // The answer is an ordinary redirect, so the status alone would not reveal a factor switched on
  // without a secret; the row has to be read.
  EXPECT_EQ(early.status, 303);
  EXPECT_EQ(enabled(a), (std::pair<bool, std::string>{false, ""}));

  // Set-up stores a secret but leaves the factor off. It turns on only after a code made from that
  // secret is accepted, so an owner whose app never took the secret is not shut out at sign-in.
  EXPECT_EQ(post(h, UISettingsTOTPSetup, a).status, 303);
  auto [on, secret] = enabled(a);
  EXPECT_FALSE(on);
  // Thirty-two base32 characters carry five bits each, 160 bits in all. An ASSERT, because the
  // codes below are computed from this secret.
  ASSERT_EQ(secret.size(), 32u);
  {
    // No base32 secret in the row: only its sealed form.
    std::string stored;
    row(h, a, "SELECT totp_secret FROM owners WHERE id = $1::uuid", stored);
    // Checks both the form and the content: the stored text must be recognised as sealed, and the
    // readable secret must not occur anywhere inside it.
    EXPECT_TRUE(auth::IsSealedTOTPSecret(stored)) << stored;
    EXPECT_EQ(stored.find(secret), std::string::npos);
  }
  std::string body = page(h, a);
  // The address the QR code is drawn from. The ampersand appears as &amp; because the text stands
  // in an HTML attribute, and the label carries the account's e-mail address so that an
  // authenticator can tell entries apart.
  EXPECT_TRUE(has(body, "data-uri=\"otpauth://totp/TallowBrookNZ:a@example.com?secret=" + secret +
                            "&amp;issuer=TallowBrookNZ\""))
      << body;

  // Computed once from the fake clock, which this case does not move, so the codes below can be
  // named by their distance from this step. On a real clock the step could change between two
  // posts.
  const auto step = auth::TOTPStep(clock.Now());
  // Two steps away on either side is outside the accepted window; one step back is accepted just
  // below. A wrong code answers 200 with the page and the QR code again, so the owner can retry
  // with the same secret.
  for (long off : {-2L, 2L}) {
    auto wrong = post(h, UISettingsTOTPEnable, a, {{"totp_code", auth::TOTPCode(secret, step + off)}});
    EXPECT_EQ(wrong.status, 200);
    EXPECT_TRUE(has(wrong.body, "Incorrect code - please try again"));
    EXPECT_TRUE(has(wrong.body, "id=\"qrcode\""));
    EXPECT_FALSE(enabled(a).first);
  }
  // The blanks around the code are trimmed. The earliest step of the window is used on purpose: it
  // leaves the current step and the next one unspent for the sign-in and the switch-off further
  // down.
  auto ok = post(h, UISettingsTOTPEnable, a, {{"totp_code", " " + auth::TOTPCode(secret, step - 1) + " "}});
  EXPECT_EQ(ok.headers.Get("Location"), "/app/settings?flash=flash.totp_enabled");
  EXPECT_TRUE(enabled(a).first);
  std::optional<std::int64_t> last;
  row(h, a, "SELECT totp_last_step FROM owners WHERE id = $1::uuid", last);
  EXPECT_EQ(last, step - 1);  // the sign-in check refuses this step and every earlier one
  {
    // The code that switched the factor on does not sign in; a later one does.
    handler::Auth login(h, handler::AuthServices{});
    // Plays the second stage of a sign-in: the signed cookie stands for a password already
    // accepted, made with the same key and clock the handler uses. The result is whether the
    // response sets a session cookie, not which page it shows.
    auto signIn = [&](const std::string& code) {
      auto req = request(a, "POST", "/app/auth/2fa", {{"totp_code", code}});
      req.headers.Set("Cookie",
                      std::string(auth::kPendingCookie) + "=" + auth::SignPendingToken(a, h.cfg().SecretKey, clock));
      http::Response res;
      login.UILoginTOTP(req, res);
      bool session = false;
      // rfind with position 0 is a prefix test, so a cookie of another name that merely contains
      // the text is not counted.
      for (const auto& c : res.headers.Values("Set-Cookie")) session = session || c.rfind("tb_session=", 0) == 0;
      return session;
    };
    // The order matters. Step - 1 was recorded by the activation and must be refused; the current
    // step is later than the recorded one and signs in.
    EXPECT_FALSE(signIn(auth::TOTPCode(secret, step - 1)));
    EXPECT_TRUE(signIn(auth::TOTPCode(secret, step)));
    // Waits for the work the sign-in started before the local Auth object goes out of scope at the
    // end of the block.
    login.WaitForBackground();
  }
  EXPECT_TRUE(has(page(h, a), "id=\"totp-disable-form\""));
  long notes = 0;
  // Expects exactly one notification: the early attempt and the two wrong codes must have raised
  // none.
  row(h, a,
      "SELECT COUNT(*) FROM notifications WHERE owner_id = $1::uuid AND title = 'Two-factor authentication enabled'",
      notes);
  EXPECT_EQ(notes, 1);

  // While on: a set-up changes nothing, a switch-off without a (fresh) code changes nothing.
  EXPECT_EQ(post(h, UISettingsTOTPSetup, a).status, 303);
  // The secret must be the one set up before. A new one would make the owner's authenticator
  // produce codes that no longer match while the factor is still demanded.
  EXPECT_EQ(enabled(a).second, secret);
  // No code, a code made up without the secret, and a genuine one already spent on the activation.
  // Each is answered with the page and the factor left on, so holding a session is not enough to
  // switch it off.
  for (std::string code : {std::string(), std::string("000000"), auth::TOTPCode(secret, step - 1)}) {
    auto r = post(h, UISettingsTOTPDisable, a, {{"totp_code", code}});
    EXPECT_EQ(r.status, 200) << code;
    EXPECT_TRUE(has(r.body, "Incorrect code")) << code;
    EXPECT_TRUE(enabled(a).first) << code;
  }
  // With step - 1 spent on the activation and the current step on the sign-in, the next step is
  // the one to use. A code for either earlier step would be refused as a replay.
  auto off = post(h, UISettingsTOTPDisable, a, {{"totp_code", auth::TOTPCode(secret, step + 1)}});
  EXPECT_EQ(off.headers.Get("Location"), "/app/settings?flash=flash.totp_disabled");
  // Switching off also empties the secret, so a later activation needs a new set-up first.
  EXPECT_EQ(enabled(a), (std::pair<bool, std::string>{false, ""}));
  row(h, a,
      "SELECT COUNT(*) FROM notifications WHERE owner_id = $1::uuid AND title = 'Two-factor authentication disabled'",
      notes);
  EXPECT_EQ(notes, 1);
  // Owner b never took part, and the factor must still be off with no secret in the row.
  EXPECT_EQ(enabled(b), (std::pair<bool, std::string>{false, ""}));
}

// Walks a through the business number, the conversion, the company profile and the directory
// listing, in an order the later parts depend on: the profile and directory posts are made after
// the conversion has turned a into a property manager. Owner b is made an agent, the account type
// the conversion must refuse.
inline void RunAccountPosts(handler::Handler& h, const std::string& a, const std::string& b) {
  using namespace handler;
  // NZBN: separators dropped; wrong counts refused and the stored number kept; a blank clears.
  EXPECT_EQ(post(h, UISettingsNZBN, a, {{"nzbn", "9429-0411-23456"}}).headers.Get("Location"),
            "/app/settings?flash=flash.nzbn_saved#nzbn");
  // Twelve digits, no digits, and a text without a single ASCII digit. Each is refused with
  // flashErr, and the fragment brings the owner back to the card.
  for (std::string bad : {"942904112345", "abc",
                          "\xEF\xBC\x99\xEF\xBC\x94\xEF\xBC\x92\xEF\xBC\x99\xEF\xBC\x90\xEF\xBC\x90"
                          "\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90"})
    EXPECT_EQ(post(h, UISettingsNZBN, a, {{"nzbn", bad}}).headers.Get("Location"),
              "/app/settings?flashErr=flash.nzbn_invalid#nzbn");
  std::optional<std::string> nzbn;
  row(h, a, "SELECT nzbn FROM owners WHERE id = $1::uuid", nzbn);
  // The hyphens of "9429-0411-23456" are gone and thirteen digits remain. It is read after the
  // refused posts, so it also shows that none of them replaced or cleared the number.
  EXPECT_EQ(nzbn, "9429041123456");
  long acts = 0;
  row(h, a, "SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND action = 'owner.nzbn.update'", acts);
  // One saved number gives one activity entry; the three refused ones must leave no trace in the
  // log.
  EXPECT_EQ(acts, 1);
  EXPECT_TRUE(has(page(h, a), "value=\"9429041123456\""));
  EXPECT_EQ(post(h, UISettingsNZBN, a, {{"nzbn", "  "}}).headers.Get("Location"),
            "/app/settings?flash=flash.nzbn_cleared#nzbn");
  row(h, a, "SELECT nzbn FROM owners WHERE id = $1::uuid", nzbn);
  // A cleared number is stored as NULL, not as an empty text.
  EXPECT_FALSE(nzbn);

  // The switch to a property manager's account: once, never for an agent.
  exec(h, b, "UPDATE owners SET account_type = 'agent' WHERE id = $1::uuid");
  EXPECT_EQ(post(h, UISettingsConvertToPM, b).headers.Get("Location"),
            "/app/settings?flashErr=Agent+accounts+cannot+be+switched.#pm-upgrade");
  EXPECT_EQ(post(h, UISettingsConvertToPM, a).headers.Get("Location"),
            "/app/settings?flash=flash.pm_converted#pm-profile");
  // Repeating the conversion is harmless and is reported through flash, not as an error, so a
  // double click does not alarm the owner. The refusal of an agent goes through flashErr instead.
  EXPECT_EQ(post(h, UISettingsConvertToPM, a).headers.Get("Location"),
            "/app/settings?flash=flash.already_pm_account#pm-profile");
  std::string typeA, typeB;
  row(h, a, "SELECT account_type FROM owners WHERE id = $1::uuid", typeA);
  row(h, b, "SELECT account_type FROM owners WHERE id = $1::uuid", typeB);
  EXPECT_EQ(typeA, "pm");
  EXPECT_EQ(typeB, "agent");
  // The card is not offered to an agent either, so the page and the post agree on who may convert.
  EXPECT_FALSE(has(page(h, b), "id=\"pm-upgrade\""));

  // Either side of the limit: 250 characters are refused with the page, 200 are stored whole. The
  // read below compares the full text, so a silent cut would fail.
  EXPECT_EQ(post(h, UISettingsPMProfile, a, {{"pm_company_name", std::string(250, 'x')}}).status, 422);
  EXPECT_EQ(post(h, UISettingsPMProfile, a, {{"pm_company_name", std::string(200, 'x')}}).headers.Get("Location"),
            "/app/settings?flash=flash.profile_saved#pm-profile");
  std::optional<std::string> company;
  row(h, a, "SELECT pm_company_name FROM owners WHERE id = $1::uuid", company);
  EXPECT_EQ(company, std::string(200, 'x'));

  // The directory listing.
  EXPECT_EQ(post(h, UISettingsPMDirectoryProfile, a, {{"pm_region", "  "}}).headers.Get("Location"),
            "/app/settings?tab=directory&flash=ERR:flash.directory_region_required");
  // One post with several readings at once. The areas "A, B\nC,,D,E,F" split at commas and line
  // ends, lose the empty piece and stop after five, giving A to E. The fee of 101 lies over 100
  // and is left blank without refusing the post, while 7.25 is kept. Tags are removed from the
  // description before it is stored.
  EXPECT_EQ(post(h, UISettingsPMDirectoryProfile, a,
                 {{"pm_directory_listed", "on"},
                  {"pm_region", " Auckland "},
                  {"pm_service_areas", "A, B\nC,,D,E,F"},
                  {"pm_description", "<b>Homes</b> & flats"},
                  {"pm_fee_mgmt_from", "101"},
                  {"pm_fee_mgmt_to", "7.25"},
                  {"pm_fee_mgmt_gst", "no"}})
                .headers.Get("Location"),
            "/app/settings?flash=flash.profile_saved#directory");
  std::string dir = page(h, a);
  // The areas come back one per line, whatever separator was typed, so saving the page unchanged
  // gives the same list again.
  EXPECT_TRUE(has(dir, ">A\nB\nC\nD\nE</textarea>")) << dir;
  EXPECT_TRUE(has(dir, "value=\"Auckland\""));
  EXPECT_TRUE(has(dir, "name=\"pm_fee_mgmt_from\" value=\"\""));
  EXPECT_TRUE(has(dir, "name=\"pm_fee_mgmt_to\" value=\"7.25\""));
  EXPECT_TRUE(has(dir, "<option value=\"no\" selected>"));
  // The tags are gone and the ampersand is escaped for the page. Had the markup been stored, it
  // would appear here as &lt;b&gt;.
  EXPECT_TRUE(has(dir, ">Homes &amp; flats</textarea>"));
  std::optional<double> from;
  std::optional<bool> gst;
  // The "no" must be stored as false and not as NULL: an empty optional does not equal false, so
  // the comparison tells a given answer from none.
  row(h, a, "SELECT pm_fee_mgmt_from, pm_fee_mgmt_gst FROM owners WHERE id = $1::uuid", from, gst);
  EXPECT_FALSE(from);
  EXPECT_EQ(gst, false);
  // A fee is a percentage from 0 to 100 (else blank); service areas split at commas and line ends, five at most.
  struct Listing {
    // A typed fee and areas with what the row must hold: no value for a fee out of range, and the
    // areas as compact JSON text.
    std::string fee;
    std::optional<double> storedFee;
    std::string areas, storedAreas;
  };
  // 100 is the last accepted fee and 100.01 the first refused one tried; -0.5 covers the lower
  // side. 8.25 is exact in binary, so plain equality can be used. The sixth area is dropped,
  // blanks and empty lines vanish, and an empty field stores NULL rather than an empty array.
  for (const auto& c :
       {Listing{"100.01", std::nullopt, "Karori, Kelburn\nThorndon", "[\"Karori\",\"Kelburn\",\"Thorndon\"]"},
        Listing{"100", 100, " Aro Valley ,\n\n", "[\"Aro Valley\"]"},
        Listing{"8.25", 8.25, "A,B,C,D,E,F", "[\"A\",\"B\",\"C\",\"D\",\"E\"]"},
        Listing{"-0.5", std::nullopt, "", "NULL"}}) {
    EXPECT_EQ(post(h, UISettingsPMDirectoryProfile, a,
                   {{"pm_region", "Wellington"}, {"pm_fee_mgmt_from", c.fee}, {"pm_service_areas", c.areas}})
                  .headers.Get("Location"),
              "/app/settings?flash=flash.profile_saved#directory")
        << c.fee;
    std::optional<double> fee;
    std::optional<std::string> areas;
    row(h, a, "SELECT pm_fee_mgmt_from, pm_service_areas FROM owners WHERE id = $1::uuid", fee, areas);
    EXPECT_EQ(fee, c.storedFee) << c.fee;
    EXPECT_EQ(areas.value_or("NULL"), c.storedAreas) << c.areas;
  }
}

// Shows both pages first, then saves for a alone. Drawing the tab must store nothing, so after the
// save a has rows and b still has none.
inline void RunNotificationsTab(handler::Handler& h, const std::string& a, const std::string& b) {
  page(h, a);
  page(h, b);
  // A browser sends nothing for an unticked box, so a form without known names means that all
  // boxes are off. The save must write that down, not treat the missing fields as unchanged.
  auto res =
      call(h, handler::UISettingsNotificationsSave, request(a, "POST", "/app/settings/notifications", {{"x", "y"}}));
  EXPECT_EQ(res.headers.Get("Location"), "/app/settings?flash=flash.notification_prefs_saved#notifications");
  long rows = 0, on = -1;
  row(h, a,
      "SELECT COUNT(*), SUM(CASE WHEN email_enabled OR inapp_enabled THEN 1 ELSE 0 END) FROM notification_preferences "
      "WHERE owner_id = $1::uuid",
      rows, on);
  // Six rows with none switched on: the save writes a row for each kind of notification, also when
  // both of its channels are off.
  EXPECT_EQ(rows, 6);
  EXPECT_EQ(on, 0);
  row(h, b, "SELECT COUNT(*) FROM notification_preferences WHERE owner_id = $1::uuid", rows);
  EXPECT_EQ(rows, 0);  // B's page was shown, nothing of B saved
  // The tab's boxes post email_/inapp_ as the save reads them.
  call(h, handler::UISettingsNotificationsSave,
       request(a, "POST", "/app/settings/notifications", {{"email_rent", "on"}, {"inapp_rent", "on"}}));
  // Ties the page to the save: the boxes must carry the names the save reads and come back ticked.
  // The tenancy box, which was not posted, has to be drawn without the tick.
  std::string body = page(h, a);
  EXPECT_TRUE(has(body, "name=\"email_rent\" aria-label=\"Rent: Email\" checked"));
  EXPECT_TRUE(has(body, "name=\"inapp_rent\" aria-label=\"Rent: In-App\" checked"));
  EXPECT_FALSE(has(body, "name=\"email_tenancy\" aria-label=\"Tenancy: Email\" checked"));
}

// Fills in the bond service's settings and gives a a connection, while b has none. The landlord
// number lives on the connection's row, so the same post saves for a and is refused for b.
// Removing the connection comes last, since the earlier checks need it.
inline void RunBond(handler::Handler& h, runtime::Config& cfg, const std::string& a, const std::string& b) {
  using namespace handler;
  // Configured: credentials and the service's addresses.
  cfg.MBIEBondClientID = "client";
  cfg.MBIEBondClientSecret = "secret";
  cfg.MBIEBondSubscriptionKey = "key";
  cfg.MBIEBondGatewayURL = "https://gateway.example.test";
  cfg.MBIEBondAuthorizeURL = "https://login.example.test/oauth2/v2.0/authorize";
  cfg.MBIEBondTokenURL = "https://login.example.test/oauth2/v2.0/token";
  // Written through WithOwner and not exec(), because the expiry is bound as a second argument
  // from the handler's clock.
  h.DB->WithOwner(a, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO bond_connections (owner_id, access_token, refresh_token, token_expires_at) VALUES ($1::uuid, 'x', 'y', $2)",
        {q.OwnerID(), h.clock().Now()});
  });
  EXPECT_TRUE(has(page(h, a), "id=\"landlord_number\""));
  EXPECT_EQ(post(h, UISettingsBondLandlordNumber, a, {{"landlord_number", "287094"}}).headers.Get("Location"),
            "/app/settings?flash=flash.landlord_number_saved#bond");
  // The six digits 287094 are padded with zeros to eight and given the prefix, which makes
  // LNL-00287094.
  EXPECT_TRUE(has(page(h, a), "<strong>LNL-00287094</strong>"));
  // The prefix in lower case and the blanks are ignored, and only the digits count. Nine digits do
  // not fit the eight places, so the result is empty rather than a shortened number.
  EXPECT_EQ(normalizeLandlordNumber(" lnl 00287094 "), "LNL-00287094");
  EXPECT_EQ(normalizeLandlordNumber("123456789"), "");
  // Without a connection there is nowhere to keep the number: not reported as saved.
  EXPECT_EQ(post(h, UISettingsBondLandlordNumber, b, {{"landlord_number", "287094"}}).headers.Get("Location"),
            "/app/settings?flashErr=Could+not+save+landlord+number#bond");
  // Disconnecting with no connection reports the same success, since the state asked for is
  // already reached. The count that follows shows that b's post left a's row in place.
  EXPECT_EQ(post(h, UISettingsBondDisconnect, b).headers.Get("Location"),
            "/app/settings?flash=flash.bond_ts_disconnected#bond");
  long n = 0;
  row(h, a, "SELECT COUNT(*) FROM bond_connections WHERE owner_id = $1::uuid", n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(post(h, UISettingsBondDisconnect, a).headers.Get("Location"),
            "/app/settings?flash=flash.bond_ts_disconnected#bond");
  row(h, a, "SELECT COUNT(*) FROM bond_connections WHERE owner_id = $1::uuid", n);
  EXPECT_EQ(n, 0);
  // The configuration object outlives this case, so the client id is cleared again for whatever
  // uses it next.
  cfg.MBIEBondClientID.clear();
}

// The listing site's tab: only with a consumer key and the connect route served; the connect link
// or the member connected, the name written as text; another owner's connection never shows.
inline void RunIntegrations(handler::Handler& h, runtime::Config& cfg, const std::string& a, const std::string& b) {
  // Extends the usual table by the two connection routes. The base list is filled before this
  // constructor's body runs, so the routes are added to it and nothing is replaced.
  struct WithTradeMe : Routes {
    WithTradeMe() {
      served.push_back("GET /app/settings/integrations/trademe/connect");
      served.push_back("POST /app/settings/integrations/trademe/disconnect");
    }
  };
  // Static, since the requests made in view() keep a pointer to it.
  static const WithTradeMe routes;
  // Draws the page with the connection routes served unless another table is passed. The
  // jurisdiction is left unresolved, as the checks here look at the integrations panel only.
  auto view = [&](const std::string& owner, const http::RouteLookup* r = nullptr) {
    auto req = request(owner, "GET", "/app/settings");
    req.ctx.routes = r ? r : &routes;
    auto res = call(h, handler::UISettingsPage, req);
    EXPECT_EQ(res.status, 200);
    return res.body;
  };
  // Adds a connection whose nickname may be missing. An absent one is bound as a null argument,
  // because an empty text would be a different stored value. The row's id comes first, so exec(),
  // which binds only the owner, does not fit.
  auto connect = [&](const std::string& owner, const std::string& id, std::optional<std::string> nickname) {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO trademe_connections (id, owner_id, trademe_member_id, member_nickname, access_token, "
          "access_token_secret, connected_at) VALUES ($1::uuid, $2::uuid, '4242', $3, 'sealed', 'sealed', $4)",
          {id, q.OwnerID(), nickname ? store::Arg(*nickname) : store::Arg(nullptr), h.clock().Now()});
    });
  };
  // Owner b's nickname contains markup on purpose; the page has to show it as text. It is set up
  // before a's page is drawn, so a leak between the accounts would be visible.
  connect(b, "dddddddd-0000-4000-8000-000000000004", std::string("<b>Bee</b>"));

  cfg.TradeConsumerKey.clear();
  // A connection already exists for b and the routes are served, so the missing consumer key alone
  // must hide the panel. The check after it turns this round: the key is there and the routes are
  // not.
  EXPECT_FALSE(has(view(b), "panel-integrations"));
  cfg.TradeConsumerKey = "consumer";
  EXPECT_FALSE(has(view(b, &kRoutes), "panel-integrations"));  // the connection routes are not served

  // Not yet connected: a sees the tab and the connect link, and nothing of b's connection.
  std::string notConnected = view(a);
  EXPECT_TRUE(has(notConnected, "id=\"tab-integrations\"") && has(notConnected, "id=\"panel-integrations\""));
  EXPECT_TRUE(has(notConnected, "href=\"/app/settings/integrations/trademe/connect\""));
  EXPECT_TRUE(has(notConnected, "Connect TradeMe account"));
  EXPECT_FALSE(has(notConnected, "Connected as"));
  EXPECT_FALSE(has(notConnected, "Bee"));

  std::string connected = view(b);
  // The angle brackets arrive escaped. The closing span is part of the needle, so nothing may
  // follow the name inside the element.
  EXPECT_TRUE(has(connected, "Connected as &lt;b&gt;Bee&lt;/b&gt;</span>")) << connected;
  // The date comes from the clock at the time of the insert, so the case expects the fixture's
  // clock to stand on that day.
  EXPECT_TRUE(has(connected, "Connected 7 Mar 2026</span>"));
  EXPECT_TRUE(has(connected, "action=\"/app/settings/integrations/trademe/disconnect\""));
  EXPECT_FALSE(has(connected, "href=\"/app/settings/integrations/trademe/connect\""));

  connect(a, "eeeeeeee-0000-4000-8000-000000000005", std::nullopt);
  // A connection without a nickname still counts as connected, and the place of the name stays
  // empty.
  EXPECT_TRUE(has(view(a), "Connected as </span>"));
  cfg.TradeConsumerKey.clear();
}

// The subdomain post: normalising, each refusal in its order, the reserved names, clearing, a name
// another account holds (the unique index), the HX answer; only the signed-in account changes.
inline void RunSubdomain(handler::Handler& h, const std::string& a, const std::string& b) {
  using handler::UISettingsSubdomain;
  // Gives "<null>" for a missing name so that NULL and an empty text stay distinguishable:
  // clearing must produce the former.
  auto stored = [&](const std::string& owner) {
    std::optional<std::string> v;
    row(h, owner, "SELECT subdomain FROM owners WHERE id = $1::uuid", v);
    return v.value_or("<null>");
  };
  // Posts a name and returns only the redirect address, where success, refusal and removal can all
  // be told apart.
  auto location = [&](const std::string& owner, const std::string& value) {
    return post(h, UISettingsSubdomain, owner, {{"subdomain", value}}).headers.Get("Location");
  };
  // The first letter is the Kelvin sign, U+212A, whose lower-case form is the plain letter k.
  // After trimming and lower-casing the name is "kiwi" and passes; if the characters were checked
  // before normalising, it would be refused.
  auto res = post(h, UISettingsSubdomain, a, {{"subdomain", "  \u212AIWI \t"}});
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "/app/settings?flash=Subdomain+kiwi.tallowbrook.test+is+live");
  EXPECT_EQ(stored(a), "kiwi");
  // Posts the name the account already holds. The unique index must not treat an account's own row
  // as a clash, and the htmx answer has an empty body with the redirect in its header.
  auto hx = request(a, "POST", "/app/settings/subdomain", {{"subdomain", "kiwi"}});
  hx.headers.Set("HX-Request", "true");
  auto hxRes = call(h, UISettingsSubdomain, hx);
  EXPECT_EQ(hxRes.status, 200);
  EXPECT_EQ(hxRes.body, "");
  EXPECT_EQ(hxRes.headers.Get("HX-Redirect"), "/app/settings?flash=Subdomain+kiwi.tallowbrook.test+is+live");

  struct Case {
    std::string in, flash;
  };
  // The checks run as length, characters, hyphen, reserved, and the first failure decides. Length
  // counts bytes: a lone accented letter has two and fails there, while "café" has five and fails
  // on its characters. "---" passes the first two and fails on the hyphen. "WWW" is lower-cased
  // first and is then found among the reserved names.
  for (const auto& c : std::vector<Case>{{"ab", "length"},
                                         {std::string(31, 'a'), "length"},
                                         {"\u00e9", "length"},
                                         {"caf\u00e9", "chars"},
                                         {"a_b", "chars"},
                                         {"a.b", "chars"},
                                         {"a b", "chars"},
                                         {"-abc", "hyphen"},
                                         {"abc-", "hyphen"},
                                         {"---", "hyphen"},
                                         {"WWW", "reserved"},
                                         {"Admin", "reserved"},
                                         {"TallowBrook", "reserved"},
                                         {"listings", "reserved"},
                                         {"apply-au", "reserved"},
                                         {"directory", "reserved"}}) {
    EXPECT_EQ(location(a, c.in), "/app/settings?flash=ERR:flash.subdomain_" + c.flash) << c.in;
    EXPECT_EQ(stored(a), "kiwi") << c.in;
  }
  // The accepted edges: 3 and 30 characters, a reserved name with a digit added, and hyphens
  // doubled in the middle.
  for (const std::string& ok : std::vector<std::string>{"abc", std::string(30, 'a'), "www1", "a--b"}) {
    EXPECT_EQ(location(a, ok), "/app/settings?flash=Subdomain+" + ok + ".tallowbrook.test+is+live");
    EXPECT_EQ(stored(a), ok);
  }
  // Puts "kiwi" back, because the loop left a with "a--b" and the clash below needs a to hold this
  // name.
  EXPECT_EQ(location(a, "kiwi"), "/app/settings?flash=Subdomain+kiwi.tallowbrook.test+is+live");
  // Another account cannot take the name, and keeps its own.
  EXPECT_EQ(location(b, "tui"), "/app/settings?flash=Subdomain+tui.tallowbrook.test+is+live");
  // Typed in capitals, so it clashes only because normalising comes before the write. The refused
  // post must also leave b's earlier name in place.
  EXPECT_EQ(location(b, "KIWI"), "/app/settings?flash=ERR:flash.subdomain_taken");
  EXPECT_EQ(stored(b), "tui");
  EXPECT_EQ(stored(a), "kiwi");
  // Clearing: empty, blanks, no field; an account without a name too. The name is free at once.
  EXPECT_EQ(location(a, ""), "/app/settings?flash=flash.subdomain_removed");
  EXPECT_EQ(stored(a), "<null>");
  EXPECT_EQ(location(a, "   "), "/app/settings?flash=flash.subdomain_removed");
  EXPECT_EQ(post(h, UISettingsSubdomain, a).headers.Get("Location"), "/app/settings?flash=flash.subdomain_removed");
  EXPECT_EQ(stored(a), "<null>");
  // The name was freed when a cleared it, so b, refused a few lines above, can now take it.
  EXPECT_EQ(location(b, "kiwi"), "/app/settings?flash=Subdomain+kiwi.tallowbrook.test+is+live");
  EXPECT_EQ(stored(b), "kiwi");
}

// Tries the lookup on its own, without a handler or a store. The second list holds near misses and
// the unnormalised forms "WWW" and " www", which must not match; lower-casing and trimming are
// left to the caller.
inline void RunReservedSubdomains() {
  for (const char* name :
       {"www", "api", "no-reply", "noreply", "null", "tallowbrook", "listings", "apply-au", "directory", "pm"})
    EXPECT_TRUE(handler::isReservedSubdomain(name)) << name;
  for (const char* name : {"www2", "apps", "mail1", "tenant1", "WWW", " www", ""})
    EXPECT_FALSE(handler::isReservedSubdomain(name)) << name;
}

// The deletion request: the refusals change nothing; the typed DELETE marks the account in one
// transaction (second factor off, digest, sessions ended, listings withdrawn) and removes its bank
// connections in the background; the other account keeps everything.
inline void RunDeleteAccount(handler::Handler& h, runtime::Config& cfg, const std::string& a, const std::string& b) {
  using handler::UISettingsDeleteAccount;
  // Must be set before the deletion is asked for, since the expected digest further down is made
  // with this key. Another key or another address needs a new digest.
  cfg.SecretKey = "test-secret";
  // The address is in mixed case so that the digest shows the lower-casing, and the factor is on
  // with a secret so that its removal can be seen.
  exec(
      h, a,
      "UPDATE owners SET email = 'Alice@Example.com', totp_enabled = true, totp_secret = 'JBFHX9CSUMMI2IFV' WHERE id = $1::uuid");
  // Both owners get a listed property at the same address and a bank connection, so a statement
  // that forgot the owner condition would show in b's state.
  exec(h, a,
       "INSERT INTO properties (id, owner_id, address_line1, city, listing_status) VALUES "
       "('a1000000-0000-4000-8000-000000000001', $1::uuid, '1 Kauri St', 'Wellington', 'listed')");
  exec(h, b,
       "INSERT INTO properties (id, owner_id, address_line1, city, listing_status) VALUES "
       "('b1000000-0000-4000-8000-000000000001', $1::uuid, '1 Kauri St', 'Wellington', 'listed')");
  exec(h, a, "INSERT INTO bank_connections (id, owner_id) VALUES ('a2000000-0000-4000-8000-000000000001', $1::uuid)");
  exec(h, b, "INSERT INTO bank_connections (id, owner_id) VALUES ('b2000000-0000-4000-8000-000000000001', $1::uuid)");
  // Folds what the request should change into one line: mark, factor, secret, digest, session
  // generation, listing and number of bank connections. An untouched account reads
  // "active,totp,...,<null>,0,listed,1", and a single comparison then covers the seven parts.
  auto state = [&](const std::string& owner) {
    std::optional<runtime::TimePoint> marked;
    bool totp = false;
    std::optional<std::string> secret, digest;
    std::int64_t generation = 0;
    std::string listing;
    long banks = 0;
    row(h, owner,
        "SELECT deletion_requested_at, totp_enabled, totp_secret, email_hmac, session_generation FROM owners WHERE id = $1::uuid",
        marked, totp, secret, digest, generation);
    row(h, owner, "SELECT listing_status FROM properties WHERE owner_id = $1::uuid", listing);
    row(h, owner, "SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid", banks);
    return std::string(marked ? "marked" : "active") + "," + (totp ? "totp" : "no-totp") + "," +
           secret.value_or("<null>") + "," + digest.value_or("<null>") + "," + std::to_string(generation) + "," +
           listing + "," + std::to_string(banks);
  };
  const std::string before = state(a);
  EXPECT_EQ(before, "active,totp,JBFHX9CSUMMI2IFV,<null>,0,listed,1");
  // The word must match in capitals and in full. Each refusal draws the page with status 200,
  // leaves the state as it was and sets no cookie, so the owner stays signed in.
  for (const char* wrong : {"delete", "Delete", "DELETEX", ""}) {
    auto res = post(h, UISettingsDeleteAccount, a, {{"confirm", wrong}});
    EXPECT_EQ(res.status, 200) << wrong;
    EXPECT_TRUE(has(res.body, "id=\"settings-error\"") &&
                has(res.body, "You must type DELETE to confirm account deletion."))
        << wrong;
    EXPECT_TRUE(res.headers.Values("Set-Cookie").empty()) << wrong;
    EXPECT_EQ(state(a), before) << wrong;
  }

  // Blanks around the word are trimmed before the comparison, so the pasted form is accepted.
  auto hx = request(a, "POST", "/app/settings/delete-account", {{"confirm", "  DELETE  "}});
  hx.headers.Set("HX-Request", "true");
  // The session middleware has already renewed the cookie on this answer; the clear must win.
  http::Response res;
  // The same response object is handed to the deletion, which is why call() cannot be used. Two
  // cookies are expected at this point, and the assertion makes sure there is something for the
  // clearing to win over.
  auth::SetSessionCookie(res, hx, a, cfg.SecretKey, "tallowbrook.test");
  ASSERT_EQ(res.headers.Values("Set-Cookie").size(), 2u);
  UISettingsDeleteAccount(h, hx, res);
  // Although the request came from htmx, the answer is a plain 303 to the sign-in page, and the
  // HX-Redirect header stays empty.
  EXPECT_EQ(res.status, 303);
  // A session cookie may remain on the response only in its cleared form, with nothing between the
  // equals sign and the semicolon. A renewed one left beside it could sign the browser in again.
  for (const auto& c : res.headers.Values("Set-Cookie"))
    EXPECT_FALSE(c.rfind("tb_session=", 0) == 0 && c.rfind("tb_session=;", 0) != 0) << c;
  EXPECT_EQ(res.headers.Get("Location"), "/login?flash=flash.account_deletion_scheduled");
  EXPECT_EQ(res.headers.Get("HX-Redirect"), "");
  // Gathers the clearing cookies. A browser keeps a host-only cookie and one set for the domain as
  // separate entries, so both must be expired: the first must have no Domain attribute, and one of
  // the others must name the domain.
  std::vector<std::string> cleared;
  for (const auto& c : res.headers.Values("Set-Cookie"))
    if (c.rfind("tb_session=;", 0) == 0 && has(c, "Max-Age=0")) cleared.push_back(c);
  ASSERT_GE(cleared.size(), 2u);
  EXPECT_FALSE(has(cleared[0], "Domain="));
  bool onDomain = false;
  for (const auto& c : cleared) onDomain = onDomain || has(c, "Domain=tallowbrook.test;");
  EXPECT_TRUE(onDomain);
  // The bank connections are removed in the background, so reading the state before this wait
  // could still count one.
  EXPECT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(30)));
  const std::string digest = "f9bdfe4bff2b97ea7dcd6b02a8ded158614a72b240d1f3bb2521107d1625e32e";
  // The generation went from 0 to 1, which ends sessions made under the old number. The digest
  // stays in the row while the factor and its secret are gone, and the listing is withdrawn.
  EXPECT_EQ(state(a), "marked,no-totp,<null>," + digest + ",1,unlisted,0");
  EXPECT_EQ(state(b), "active,no-totp,<null>,<null>,0,listed,1");
  // Another spelling of the same address gives the same digest, so a person can be matched
  // whatever capitals were typed.
  EXPECT_EQ(handler::emailHMAC("test-secret", "ALICE@example.com"), digest);
  EXPECT_EQ(handler::emailHMAC("test-secret", ""), "");
  std::string propertyOwner;
  // The request hides the property but does not remove it; the rows stay with the account until
  // the purge.
  row(h, a,
      "SELECT owner_id::text FROM properties WHERE id = 'a1000000-0000-4000-8000-000000000001' AND owner_id = $1::uuid",
      propertyOwner);
  EXPECT_EQ(propertyOwner, a);
}

// The anonymised extract: a register row that exists keeps its address and takes the departing
// property's facts where it has them; rent-schedule rows and expenses of LINZ-identified properties
// are appended (again on a second run); a property without a LINZ id and the other account add nothing.
inline void RunAnonymisedExtract(handler::Handler& h, const std::string& a, const std::string& b) {
  // Runs a statement in the operator scope, which the shared register needs because its rows
  // belong to no owner.
  auto admin = [&](const std::string& sql) { h.DB->WithAdmin([&](store::Querier& q) { q.Exec(sql, {}); }); };
  // Three properties with different parts: a's first has a LINZ id and facts, a's second has no
  // id, and b's shares the id but is valued at a single cent. If b's property were read by
  // mistake, that 1 would turn up in the register.
  exec(
      h, a,
      "INSERT INTO properties (id, owner_id, address_line1, city, linz_address_id, capital_value_cents, bedrooms) VALUES "
      "('a3000000-0000-4000-8000-000000000001', $1::uuid, '1 Kauri St', 'Wellington', 1234, 65000000, 3)");
  exec(h, a,
       "INSERT INTO properties (id, owner_id, address_line1, city) VALUES "
       "('a3000000-0000-4000-8000-000000000002', $1::uuid, '2 Rimu Rd', 'Wellington')");
  exec(h, b,
       "INSERT INTO properties (id, owner_id, address_line1, city, linz_address_id, capital_value_cents) VALUES "
       "('b3000000-0000-4000-8000-000000000001', $1::uuid, '1 Kauri St', 'Wellington', 1234, 1)");
  // The number in each tuple makes the expense ids distinct. An id is the first 34 characters of
  // the property's id, then "8" and the number, 36 in all; for the first property it ends in 81.
  for (const auto& [owner, prop, n] :
       std::vector<std::tuple<std::string, std::string, int>>{{a, "a3000000-0000-4000-8000-000000000001", 1},
                                                              {a, "a3000000-0000-4000-8000-000000000002", 2},
                                                              {b, "b3000000-0000-4000-8000-000000000001", 3}}) {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Two rent-schedule rows per property, of 60000 and 65000 cents, so that the extract has to
      // copy the schedule and not just the current rent.
      moneyseed::rent(q, owner, prop, "2025-01-01", 60000);
      moneyseed::rent(q, owner, prop, "2026-01-01", 65000);
    });
    exec(h, owner,
         "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) VALUES "
         "('" +
             prop.substr(0, 34) + "8" + std::to_string(n) + "', $1::uuid, '" + prop +
             "', 'repairs', 'Tap', 12000, '2025-06-01')");
  }
  // A row already in the register, with a slightly different address and with a land value and
  // title that a's property lacks. It shows both directions of the merge: what the register has
  // and the property lacks must survive.
  admin(
      "INSERT INTO property_registry (linz_address_id, address_line1, city, postcode, land_value_cents, title_number) "
      "VALUES (1234, '1 Kauri Street', 'Wellington', '6011', 30000000, 'WN1/1')");
  // Puts the register row into one line, with -1 for a missing number, as none of the seeded
  // figures is negative.
  auto registry = [&] {
    std::string address, title;
    std::optional<std::int64_t> capital, land, bedrooms;
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow(
           "SELECT address_line1, capital_value_cents, land_value_cents, title_number, bedrooms FROM property_registry "
           "WHERE linz_address_id = 1234",
           {})
          .Scan(address, capital, land, title, bedrooms);
    });
    return address + "," + std::to_string(capital.value_or(-1)) + "," + std::to_string(land.value_or(-1)) + "," +
           title + "," + std::to_string(bedrooms.value_or(-1));
  };
  // Counts the rent rows, the expense rows and the register rows. The first two are limited to the
  // shared LINZ id and the seeded amounts, so other histories in the store do not disturb them.
  auto histories = [&] {
    long rent = 0, expense = 0, registers = 0;
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow(
           "SELECT (SELECT COUNT(*) FROM rent_history WHERE linz_address_id = 1234 AND amount_cents IN (60000, 65000)), "
           "(SELECT COUNT(*) FROM expense_history WHERE linz_address_id = 1234 AND category = 'repairs' AND "
           "amount_cents = 12000), (SELECT COUNT(*) FROM property_registry)",
           {})
          .Scan(rent, expense, registers);
    });
    return std::to_string(rent) + "," + std::to_string(expense) + "," + std::to_string(registers);
  };
  handler::extractAnonymizedData(h, a);
  // The register's own spelling of the address, its land value and its title remain; the capital
  // value and the three bedrooms are taken from a's property.
  EXPECT_EQ(registry(), "1 Kauri Street,65000000,30000000,WN1/1,3");
  // Two rents and one expense from a's first property. The second property and b's would raise
  // these numbers if they were read.
  EXPECT_EQ(histories(), "2,1,1");
  // The extract does not remember what it has copied: the histories double to 4 and 2 while the
  // register stays at one row. The purge therefore has to make it in the same transaction as the
  // deletion.
  handler::extractAnonymizedData(h, a);
  EXPECT_EQ(registry(), "1 Kauri Street,65000000,30000000,WN1/1,3");
  EXPECT_EQ(histories(), "4,2,1");
  // No facts for a new address: a fresh register row with the property's own address.
  exec(
      h, a,
      "UPDATE properties SET linz_address_id = 5678 WHERE id = 'a3000000-0000-4000-8000-000000000002' AND owner_id = $1::uuid");
  // The second property now has an id the register does not know, so a new row is inserted where
  // the earlier one was updated.
  handler::extractAnonymizedData(h, a);
  std::string address;
  h.DB->WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT address_line1 FROM property_registry WHERE linz_address_id = 5678", {}).Scan(address);
  });
  EXPECT_EQ(address, "2 Rimu Rd");
}

// The tables of the schema and their columns, as the database's own catalogue lists them.
using Schema = std::map<std::string, std::vector<std::string>>;

// False for an unknown table as well as for a missing column, so callers need no separate test.
inline bool hasColumn(const Schema& schema, const std::string& table, const std::string& column) {
  auto it = schema.find(table);
  return it != schema.end() && std::find(it->second.begin(), it->second.end(), column) != it->second.end();
}

// Every table of the schema is known to the purge: a table with an owner column is emptied by it,
// any other is reached through a parent or holds no account's rows. A table added later fails
// here until the purge knows it.
inline void RunPurgeKnowsEveryTable(const Schema& schema) {
  // Takes the three lists from the purge itself and compares them with the real catalogue, first
  // from the schema to the lists and then from the lists to the schema.
  const handler::PurgeTables t = handler::purgeTables();
  auto in = [](std::span<const std::string_view> list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  // Guards against an empty or partial catalogue, with which the loop below would pass without
  // checking much.
  ASSERT_GT(schema.size(), 100u);
  for (const auto& [table, cols] : schema) {
    // The owner row is deleted by its own statement after the others, so it belongs to none of the
    // lists.
    if (table == "owners") continue;
    // A text index follows its content table by its generated upkeep: emptied as that is.
    const auto index = std::find_if(kept::TextIndexes().begin(), kept::TextIndexes().end(),
                                    [&](const kept::TextIndex& x) { return x.table == table; });
    if (index != kept::TextIndexes().end()) {
      // The index table is checked through its content table: rows removed from the content take
      // their index entries with them, so it needs no entry of its own.
      EXPECT_TRUE(in(t.byOwner, index->content)) << table << ": its content table is not emptied by the purge";
      continue;
    }
    if (hasColumn(schema, table, "owner_id"))
      EXPECT_TRUE(in(t.byOwner, table)) << table << " has an owner column the purge does not empty";
    else EXPECT_TRUE(in(t.reached, table) || in(t.noAccountRows, table)) << table << " is unknown to the purge";
  }
  // The reverse direction: a listed table that was renamed, dropped or lost its owner column would
  // make the purge's SQL fail at run time, and it is reported here first.
  for (std::string_view table : t.byOwner)
    EXPECT_TRUE(hasColumn(schema, std::string(table), "owner_id")) << table << " has no owner column";
  for (std::string_view table : t.reached) EXPECT_TRUE(schema.count(std::string(table))) << table;
}

// Objects in memory; removing the one named `stuck` fails.
struct MemoryDocs final : store::DocumentStore {
  // The transparent comparator lets find() take a string_view without building a string first.
  std::map<std::string, std::string, std::less<>> objects;
  std::string stuck;
  // Only the key equal to `stuck` throws. Removing a key that is not there does nothing, so
  // deleting twice is harmless.
  void Delete(std::string_view key) override {
    if (key == stuck) throw store::DocumentError("memorydocs: delete: refused");
    objects.erase(std::string(key));
  }
  // A missing object is reported by its own exception type, which callers can tell from a store
  // that failed.
  std::string GetObject(std::string_view key) override {
    auto it = objects.find(key);
    if (it == objects.end()) throw store::DocumentNotFound("memorydocs: not found");
    return it->second;
  }
  // The presigned forms hand back the key itself, since no address is ever opened in these cases.
  std::string PresignGet(std::string_view key, std::string_view) override { return std::string(key); }
  std::string PresignGetInline(std::string_view key, std::string_view) override { return std::string(key); }
  std::string PresignPut(std::string_view key, std::string_view) override { return std::string(key); }
  void PutObject(std::string_view key, std::string_view, std::string_view data) override {
    objects[std::string(key)] = std::string(data);
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

// A store whose operator scope refuses the removal of an owner row: a purge that fails at its end.
struct OwnerDeleteRefused final : store::Store {
  // Held by reference, so the wrapped store must outlive this object. The calls go on to it, with
  // one statement singled out in the querier below.
  store::Store& inner;
  explicit OwnerDeleteRefused(store::Store& s) : inner(s) {}
  struct Q final : store::Querier {
    store::Querier& q;
    explicit Q(store::Querier& q) : q(q) {}
    // Compares the beginning of the statement, blank included, so it depends on how the purge
    // words the deletion of the owner row. Because that row goes last, the failure comes when the
    // other deletions and the extract have already run inside the transaction.
    std::int64_t Exec(std::string_view sql, store::Args args) override {
      if (sql.rfind("DELETE FROM owners ", 0) == 0) throw store::Error("test: owner row removal refused");
      return q.Exec(sql, args);
    }
    store::Rows Query(std::string_view sql, store::Args args) override { return q.Query(sql, args); }
    store::SingleRow QueryRow(std::string_view sql, store::Args args) override { return q.QueryRow(sql, args); }
    const std::string& OwnerID() const override { return q.OwnerID(); }
    const std::string& ProfileID() const override { return q.ProfileID(); }
  };
  std::int64_t ExecNoRLS(std::string_view sql, store::Args args) override { return inner.ExecNoRLS(sql, args); }
  void Ping() override { inner.Ping(); }
  store::Rows QueryNoRLS(std::string_view sql, store::Args args) override { return inner.QueryNoRLS(sql, args); }
  store::SingleRow QueryRowNoRLS(std::string_view sql, store::Args args) override {
    return inner.QueryRowNoRLS(sql, args);
  }
  // Only this scope wraps the querier. The exception thrown inside passes through the inner
  // store's own WithAdmin, so the rollback that follows is the real one and not an imitation.
  void WithAdmin(store::ScopeFn fn) override {
    inner.WithAdmin([&](store::Querier& q) {
      Q w(q);
      fn(w);
    });
  }
  void WithOwner(std::string_view id, store::ScopeFn fn) override { inner.WithOwner(id, fn); }
  void WithOwnerRead(std::string_view id, store::ScopeFn fn) override { inner.WithOwnerRead(id, fn); }
  void WithOwnerTx(std::string_view id, store::TxOptions o, store::ScopeFn fn) override {
    inner.WithOwnerTx(id, o, fn);
  }
  void WithProfile(std::string_view id, store::ScopeFn fn) override { inner.WithProfile(id, fn); }
};

// Every row of a table as text, one line per row, sorted; only the rows of `owner` when given.
inline std::vector<std::string> dumpRows(handler::Handler& h, const Schema& schema, const std::string& table,
                                         const std::string& owner = "") {
  // Builds one SQL expression from the table's columns. For id and name it gives the two casts to
  // text joined by '|', each with '~' in place of NULL, because a single NULL would otherwise turn
  // the whole line into NULL.
  std::string expr;
  for (const auto& c : schema.at(table))
    expr += (expr.empty() ? "" : " || '|' || ") + std::string("COALESCE(CAST(\"") + c + "\" AS TEXT), '~')";
  std::vector<std::string> out;
  h.DB->WithAdmin([&](store::Querier& q) {
    // Without an owner the whole table is read; with one, the table must have an owner_id column,
    // which callers check first.
    auto rows = owner.empty()
                    ? q.Query("SELECT " + expr + " FROM \"" + table + "\"")
                    : q.Query("SELECT " + expr + " FROM \"" + table + "\" WHERE owner_id = $1::uuid", {owner});
    while (rows.Next()) {
      std::string line;
      rows.Scan(line);
      out.push_back(std::move(line));
    }
  });
  // The queries have no ORDER BY, so the lines are sorted here; two dumps can then be compared
  // directly.
  std::sort(out.begin(), out.end());
  return out;
}

// The purge of an account marked for deletion: nothing 1 hour before the 30 days are up; then the
// anonymised extract and every row of the account, its stored objects (a removal that fails is
// logged with its key), its shares and invitations to and from other accounts, all or nothing;
// other accounts' rows stay (b: the same address, a tenant with the same e-mail; c: shares with the account, and
// rows it wrote as a team member, which lose its name). A second run finds nothing more.
inline void RunPurge(handler::Handler& h, runtime::FakeClock& clock, const Schema& schema, const std::string& a,
                     const std::string& b) {
  // Lives on this function's stack while the handler points to it, so the pointer is set back to
  // null at the end.
  MemoryDocs docs;
  h.DocumentStore = &docs;
  const std::string c = "c4000000-0000-4000-8000-00000000000c";
  h.DB->WithAdmin([&](store::Querier& q) {
    q.Exec("INSERT INTO owners (id, email, full_name) VALUES ($1::uuid, 'c@example.com', 'C')", {c});
  });
  // Operator-scope helpers for rows that span accounts or belong to none. The owner-scoped helpers
  // could not write a transfer between two accounts or count over the whole table.
  auto admin = [&](const std::string& sql, const std::vector<store::Arg>& args = {}) {
    h.DB->WithAdmin([&](store::Querier& q) { q.Exec(sql, args); });
  };
  auto count = [&](const std::string& sql) {
    long n = 0;
    h.DB->WithAdmin([&](store::Querier& q) { q.QueryRow(sql).Scan(n); });
    return n;
  };
  // Both accounts: properties at one address, a tenant with one e-mail, a tenancy, a payment.
  for (const auto& [owner, p] : std::vector<std::pair<std::string, std::string>>{{a, "a4"}, {b, "b4"}}) {
    // Thirty-four characters of an id; each row adds two digits that tell the tables apart: 01 to
    // 03 properties, 11 and 12 tenants, 21 and 22 tenancies, and so on. Both accounts get the same
    // shape with another prefix, so b mirrors a row for row.
    const std::string id = p + "000000-0000-4000-8000-0000000000";
    // The first two properties have LINZ ids and the third has none, so it must add nothing to the
    // extract. Only a's first one carries a capital value; b's is NULL.
    exec(h, owner,
         "INSERT INTO properties (id, owner_id, address_line1, city, linz_address_id, capital_value_cents, bedrooms) "
         "VALUES ('" +
             id + "01', $1::uuid, '1 Kauri St', 'Wellington', 1234, " + (p == "a4" ? "65000000" : "NULL") + ", 3), ('" +
             id +
             "02', $1::uuid, '2 Rimu Rd', 'Wellington', 4321, NULL, NULL), "
             "('" +
             id + "03', $1::uuid, '3 Totara Ave', 'Wellington', NULL, NULL, NULL)");
    exec(h, owner,
         "INSERT INTO tenants (id, owner_id, full_name, email) VALUES ('" + id +
             "11', $1::uuid, 'Sam Tenant', "
             "'sam@example.com'), ('" +
             id + "12', $1::uuid, 'Jo Tenant', 'jo@example.com')");
    exec(h, owner,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES "
         "('" +
             id + "21', $1::uuid, '" + id + "01', '" + id +
             "11', '2025-01-01'), "
             "('" +
             id + "22', $1::uuid, '" + id + "02', '" + id + "12', '2025-02-01')");
    // Four rent rows: 60000 and 62000 on the first property, 50000 on the second, 40000 on the
    // third. The extract should copy the first three. The payment and the plumber's line are the
    // two transactions the purge's log must count.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      moneyseed::payment(q, owner, id + "21", "2025-01-08", 60000, "RENT SAM");
      moneyseed::line(q, owner, "2025-01-09", -12000, "PLUMBER");
      for (const auto& [property, from, weekly] : {std::tuple{"01", "2025-01-01", 60000},
                                                   {"01", "2026-01-01", 62000},
                                                   {"02", "2025-02-01", 50000},
                                                   {"03", "2025-03-01", 40000}})
        moneyseed::rent(q, owner, id + property, from, weekly);
    });
    // One expense on a property with a LINZ id and one on the property without, so just one of
    // them belongs in the expense history.
    exec(h, owner,
         "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) VALUES "
         "('" +
             id + "61', $1::uuid, '" + id +
             "01', 'repairs', 'Tap', 12000, '2025-01-09'), "
             "('" +
             id + "62', $1::uuid, '" + id + "03', 'repairs', 'Gate', 9000, '2025-03-09')");
    exec(h, owner,
         "INSERT INTO inspections (id, owner_id, property_id, inspection_date, inspection_type) VALUES "
         "('" +
             id + "71', $1::uuid, '" + id + "01', '2025-06-01', 'routine')");
    // One item has a photo and the other a NULL key. The purge has to read the first as an object
    // to remove and pass over the second.
    exec(h, owner,
         "INSERT INTO inspection_items (id, owner_id, inspection_id, room, photo_key) VALUES "
         "('" +
             id + "72', $1::uuid, '" + id + "71', 'Kitchen', '" + owner + "/inspections/" + id +
             "72.jpg'), "
             "('" +
             id + "73', $1::uuid, '" + id + "71', 'Lounge', NULL)");
    exec(h, owner,
         "INSERT INTO documents (id, owner_id, property_id, s3_key, filename) VALUES "
         "('" +
             id + "81', $1::uuid, '" + id + "01', '" + owner + "/docs/" + id + "81/lease.pdf', 'lease.pdf')");
    exec(h, owner,
         "INSERT INTO property_photos (id, owner_id, property_id, s3_key) VALUES "
         "('" +
             id + "82', $1::uuid, '" + id + "01', '" + owner + "/photos/" + id + "82.jpg')");
    exec(h, owner,
         "INSERT INTO owner_shares (id, owner_id, recipient_email, share_token) VALUES "
         "('" +
             id + "91', $1::uuid, 'accountant@example.com', 'tok-" + p + "')");
    exec(h, owner,
         "INSERT INTO owner_invitations (id, owner_id, email, token_hash, expires_at) VALUES "
         "('" +
             id + "92', $1::uuid, 'helper@example.com', 'hash-" + p + "', '2026-12-01 00:00:00')");
    exec(h, owner, "INSERT INTO bank_connections (id, owner_id) VALUES ('" + id + "93', $1::uuid)");
    exec(h, owner,
         "INSERT INTO statement_imports (id, owner_id, filename, status, file_key) VALUES "
         "('" +
             id + "95', $1::uuid, 'asb.csv', 'done', '" + owner + "/imports/" + id + "95/asb.csv')");
    exec(h, owner,
         "INSERT INTO trust_ledger_entries (id, owner_id, entry_type, amount_cents, entry_date) VALUES "
         "('" +
             id + "96', $1::uuid, 'receipt', 60000, '2025-01-08')");
  }
  // The same 34-character prefixes as inside the loop, for the keys and ids written out below.
  const std::string aid = "a4000000-0000-4000-8000-0000000000", bid = "b4000000-0000-4000-8000-0000000000";
  // Every kept figure equal to its definition, the platform's and each owner's: before the purge
  // (a's money figures hold rows) and after it (none of a's is left, b's and the platform's equal).
  auto keptEqual = [&](const char* when, const std::vector<std::string>& owners) {
    // A platform figure is checked once, with an empty owner, and an owner figure once for each
    // owner given. Each difference is reported as its own failure with the kept and the worked-out
    // value, so one run lists them all.
    for (const auto& f : kept::Registry()) {
      const bool platform = f.scope == kept::Scope::Platform;
      for (const std::string& o : platform ? std::vector<std::string>{""} : owners)
        for (const auto& d : kept::Check(*h.DB, f, o))
          ADD_FAILURE() << when << ": " << d.table << " " << (platform ? "platform" : d.ownerID) << " [" << d.key
                        << "] kept " << d.kept << ", worked out " << d.worked;
    }
  };
  keptEqual("before the purge", {a, b});
  // These tables must hold rows of a before the purge; otherwise finding none afterwards would
  // prove nothing.
  for (const char* table : {"tenancy_day_income", "property_month_income", "property_year_income", "owner_year_income",
                            "trust_balances", "owner_transaction_counts", "owner_month_category_expenses",
                            "property_month_expenses", "owner_current_tenancy_steps", "property_rent_in_force_changes",
                            "owner_rent_in_force_changes", "rent_cohort_lets"})
    EXPECT_GT(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE owner_id = '" + a + "'"), 0) << table;
  // The kept payment totals, payments and arrears rows, read through their modules.
  EXPECT_GT(count("SELECT COUNT(pt.tenancy_id) FROM tenancies t" + money::paymentTotalsJoinSQL("t", "t.owner_id") +
                  " WHERE t.owner_id = '" + a + "'"),
            0)
      << "payment totals";
  long payments = 0;
  h.DB->WithAdmin([&](store::Querier& q) {
    // The arguments are the owner and the two ends of the period, chosen so wide that any dated
    // payment falls inside.
    q.QueryRow("SELECT COUNT(*) FROM (" + money::paymentsInPeriodSQL() + ") p",
               {a, std::string("0001-01-01"), std::string("9999-12-31")})
        .Scan(payments);
  });
  EXPECT_GT(payments, 0) << "payments";
  EXPECT_GT(count("SELECT COUNT(*) FROM " + arrears::keptRowsSQL() + " WHERE w.owner_id = '" + a + "'"), 0)
      << "arrears rows";
  // An object named by no photo or document row, only by the list of pending ones. The purge must
  // find it there, or the file would remain after the account is gone.
  exec(h, a, "INSERT INTO pending_objects (s3_key, owner_id) VALUES ('" + a + "/photos/half.jpg', $1::uuid)");
  // The logo's key stands in the owner row itself, so it has to be read before that row is
  // deleted.
  exec(h, a, "UPDATE owners SET pm_logo_s3_key = '" + a + "/logo/stuck.png' WHERE id = $1::uuid");
  // Ten objects in all: six of a, counting the pending photo and the logo, and four of b.
  for (const std::string& key :
       {a + "/inspections/" + aid + "72.jpg", a + "/docs/" + aid + "81/lease.pdf", a + "/photos/" + aid + "82.jpg",
        a + "/photos/half.jpg", a + "/logo/stuck.png", b + "/inspections/" + bid + "72.jpg",
        b + "/docs/" + bid + "81/lease.pdf", b + "/photos/" + bid + "82.jpg", a + "/imports/" + aid + "95/asb.csv",
        b + "/imports/" + bid + "95/asb.csv"})
    docs.PutObject(key, "application/octet-stream", "x");
  // Removing this one throws, which shows that a single failure neither stops the other removals
  // nor undoes the purge.
  docs.stuck = a + "/logo/stuck.png";
  // c shares with a both ways, and a worked for c as a team member.
  exec(
      h, c,
      "INSERT INTO owner_access (id, owner_id, user_id, role) VALUES ('c4000000-0000-4000-8000-000000000001', $1::uuid, '" +
          a + "', 'viewer')");
  // The second direction of the sharing. One access row belongs to c and names a, the other
  // belongs to a and names c; both must go, which makes the log's owner_access=2.
  exec(h, a,
       "INSERT INTO owner_access (id, owner_id, user_id, role) VALUES ('" + aid + "94', $1::uuid, '" + c +
           "', 'viewer')");
  exec(
      h, c,
      "INSERT INTO activity_log (id, owner_id, action, actor_owner_id) VALUES ('c4000000-0000-4000-8000-000000000002', "
      "$1::uuid, 'tenancy.created', '" +
          a + "')");
  exec(
      h, c,
      "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('c4000000-0000-4000-8000-000000000003', $1::uuid, "
      "'9 Matai St', 'Wellington')");
  exec(
      h, c,
      "INSERT INTO inspections (id, owner_id, property_id, inspection_date, inspection_type, performed_by_owner_id) VALUES "
      "('c4000000-0000-4000-8000-000000000004', $1::uuid, 'c4000000-0000-4000-8000-000000000003', '2025-06-01', 'routine', '" +
          a + "')");
  // A feature request of each, each voted for by the other.
  exec(h, a, "INSERT INTO feature_requests (id, owner_id, title) VALUES ('" + aid + "95', $1::uuid, 'Dark mode')");
  exec(
      h, c,
      "INSERT INTO feature_requests (id, owner_id, title) VALUES ('c4000000-0000-4000-8000-000000000006', $1::uuid, 'Xero sync')");
  // Votes cross over: c votes on a's request and a on c's. Both votes fall with the purge, one
  // with the request it hangs on and one with its voter, while c's own request stays.
  exec(h, c, "INSERT INTO feature_request_votes (owner_id, feature_request_id) VALUES ($1::uuid, '" + aid + "95')");
  exec(
      h, a,
      "INSERT INTO feature_request_votes (owner_id, feature_request_id) VALUES ($1::uuid, 'c4000000-0000-4000-8000-000000000006')");
  // The transfer has no owner_id; a appears only as the receiver. The purge reaches the row
  // through that column, although the sender's account remains.
  admin(
      "INSERT INTO property_transfers (id, from_owner_id, to_email, property_id, token_hash, status, expires_at, to_owner_id) "
      "VALUES ('c4000000-0000-4000-8000-000000000005', $1::uuid, 'a@example.com', 'c4000000-0000-4000-8000-000000000003', 'th', "
      "'pending', '2026-12-01 00:00:00', $2::uuid)",
      {c, a});
  admin(
      "INSERT INTO property_registry (linz_address_id, address_line1, city, postcode, land_value_cents) "
      "VALUES (1234, '1 Kauri Street', 'Wellington', '6011', 30000000)");
  // The histories are shared and may already hold rows, so the later checks compare with these
  // starting counts and not with fixed totals.
  const long rentBefore = count("SELECT COUNT(*) FROM rent_history"),
             expenseBefore = count("SELECT COUNT(*) FROM expense_history");

  // The rows of a: its ids, for the search of every column of every table after the purge.
  std::set<std::string> aIDs = {a};
  // Collected while the rows still exist, over the tables that have both an owner and an id. After
  // the purge these ids are searched for in the text of each row in the schema, which finds
  // references that no foreign key would report.
  for (const auto& [table, cols] : schema)
    if (hasColumn(schema, table, "owner_id") && hasColumn(schema, table, "id"))
      h.DB->WithAdmin([&](store::Querier& q) {
        auto rows = q.Query("SELECT CAST(id AS TEXT) FROM \"" + table + "\" WHERE owner_id = $1::uuid", {a});
        while (rows.Next()) {
          std::string id;
          rows.Scan(id);
          if (id.size() == 36) aIDs.insert(id);  // ids that are numbers would match anything
        }
      });
  // Makes sure the seeding reached the collection; a nearly empty set would let the search
  // afterwards pass too easily.
  ASSERT_GT(aIDs.size(), 25u);
  // Taken after the last seeding and before the deletion is asked for, so that both the request
  // and the purge are measured against it.
  std::map<std::string, std::vector<std::string>> bBefore;
  for (const auto& [table, cols] : schema)
    if (hasColumn(schema, table, "owner_id")) bBefore[table] = dumpRows(h, schema, table, b);
  const auto registerBefore = dumpRows(h, schema, "property_registry");

  // The request, through the settings post.
  const runtime::TimePoint asked = clock.Now();
  auto res = post(h, handler::UISettingsDeleteAccount, a, {{"confirm", "DELETE"}});
  ASSERT_EQ(res.status, 303);
  // Lets the removal of the bank connections finish before the clock moves and the purge starts on
  // the same account.
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(30)));

  // 29 days and 23 hours on: nothing.
  clock.Set(asked + std::chrono::hours(29 * 24 + 23));
  // 29 × 24 + 23 makes 719 hours, one short of the 720 needed, so the account is not yet selected.
  // The rows, the register and the ten objects are checked to be unchanged.
  EXPECT_EQ(handler::PurgeDeletedAccounts(h), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM properties WHERE owner_id = '" + a + "'"), 3);
  EXPECT_EQ(dumpRows(h, schema, "property_registry"), registerBefore);
  EXPECT_EQ(docs.objects.size(), 10u);

  // 30 days on, a purge that fails at its end leaves everything, the anonymised extract too (the
  // next run would otherwise append the histories again).
  clock.Set(asked + std::chrono::hours(720));
  {
    // Wraps the real store for this block only. The handler's pointer is swapped and must be put
    // back before the wrapper goes out of scope, as later calls would otherwise use a destroyed
    // object.
    OwnerDeleteRefused refusing(*h.DB);
    store::Store* real = h.DB;
    h.DB = &refusing;
    std::string failed;
    // The log is caught in a string for the length of one call. The capture is ended before the
    // text is read, so later log lines do not write into it.
    logging::SetCapture(&failed);
    // A failing account is logged and not counted, and the exception does not reach the caller;
    // otherwise one bad account would keep the daily run from the others.
    EXPECT_EQ(handler::PurgeDeletedAccounts(h), 0);
    logging::SetCapture(nullptr);
    h.DB = real;
    EXPECT_TRUE(has(failed, "PurgeDeletedAccounts: purge failed") && has(failed, "owner row removal refused"))
        << failed;
    EXPECT_EQ(count("SELECT COUNT(*) FROM properties WHERE owner_id = '" + a + "'"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rent_history"), rentBefore);
    EXPECT_EQ(count("SELECT COUNT(*) FROM expense_history"), expenseBefore);
    EXPECT_EQ(dumpRows(h, schema, "property_registry"), registerBefore);
    // No object may be gone either. They are removed only after the transaction has succeeded,
    // because a deleted file could not be rolled back with the rows that name it.
    EXPECT_EQ(docs.objects.size(), 10u);
  }

  // Then everything of a goes.
  std::string log;
  logging::SetCapture(&log);
  const int purged = handler::PurgeDeletedAccounts(h);
  logging::SetCapture(nullptr);
  // Exactly 720 hours have passed, so the limit itself counts as due. The earlier failure left the
  // mark in place, and the same account is picked up again.
  EXPECT_EQ(purged, 1);
  EXPECT_TRUE(has(log, "PurgeDeletedAccounts: purged") && has(log, a)) << log;
  // The numbers follow from the seed: three properties, two tenancies, two transactions from the
  // payment and the plumber's line, and two access rows and two votes because one of each belongs
  // to c.
  EXPECT_TRUE(has(log, "properties=3") && has(log, "tenancies=2") && has(log, "tenants=2") &&
              has(log, "transactions=2") && has(log, "inspection_items=2") && has(log, "documents=1") &&
              has(log, "owner_access=2") && has(log, "owner_shares=1") && has(log, "owner_invitations=1") &&
              has(log, "property_transfers=1") && has(log, "feature_requests=1") &&
              has(log, "feature_request_votes=2") && has(log, "owners=1"))
      << log;
  // The key is in the log because, once the rows are gone, no table names the object any more. The
  // purge still counted as done above.
  EXPECT_TRUE(has(log, "PurgeDeletedAccounts: object not removed") && has(log, a + "/logo/stuck.png")) << log;

  // No kept row of a is left, and every other figure equals its definition.
  for (const auto& f : kept::Registry()) {
    // Platform figures are passed over, as the count below selects by owner. They are covered by
    // the comparison with their definitions that follows.
    if (f.scope != kept::Scope::Owner) continue;
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + f.table + " WHERE owner_id = '" + a + "'"), 0) << f.table;
  }
  // Called for b and c, and for the platform's figures in any case: removing a's rows must have
  // brought the shared sums down as well.
  keptEqual("after the purge", {b, c});
  // No column of any table names a or any row it had.
  for (const auto& [table, cols] : schema)
    for (const std::string& line : dumpRows(h, schema, table))
      for (const std::string& id : aIDs) EXPECT_FALSE(has(line, id)) << table << ": " << line << " names " << id;
  // The objects of a are gone but the one that would not go; b's stay.
  std::vector<std::string> left;
  // The map yields its keys in order, so the expected list is sorted too before the comparison;
  // the order of the owners' ids is not known in advance.
  for (const auto& [key, data] : docs.objects) left.push_back(key);
  std::vector<std::string> kept = {a + "/logo/stuck.png", b + "/docs/" + bid + "81/lease.pdf",
                                   b + "/inspections/" + bid + "72.jpg", b + "/photos/" + bid + "82.jpg",
                                   b + "/imports/" + bid + "95/asb.csv"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  // b's rows, all of them, as they were.
  for (const auto& [table, rows] : bBefore) EXPECT_EQ(dumpRows(h, schema, table, b), rows) << table;
  // c keeps its property, its inspection (without a's name) and its log line (without the actor).
  EXPECT_EQ(count("SELECT COUNT(*) FROM inspections WHERE owner_id = '" + c + "' AND performed_by_owner_id IS NULL"),
            1);
  // The log line belongs to c and stays, with only the reference to a emptied. Deleting it would
  // take away part of c's own history.
  EXPECT_EQ(count("SELECT COUNT(*) FROM activity_log WHERE owner_id = '" + c + "' AND actor_owner_id IS NULL"), 1);
  // Both access rows are gone, the one c had given to a included, although c's account remains.
  EXPECT_EQ(count("SELECT COUNT(*) FROM owner_access"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM feature_requests WHERE owner_id = '" + c + "'"), 1);
  // The extract: the register row keeps its address and takes a's valuation; a rent history row
  // for each rent-schedule row and an expense history row for each expense of the two properties
  // with a LINZ id, none for the third.
  std::string address;
  std::optional<std::int64_t> capital, land;
  h.DB->WithAdmin([&](store::Querier& q) {
    q.QueryRow(
         "SELECT address_line1, capital_value_cents, land_value_cents FROM property_registry WHERE linz_address_id = 1234")
        .Scan(address, capital, land);
  });
  EXPECT_EQ(address, "1 Kauri Street");
  // The valuation comes from a's property, while the land value checked next was already in the
  // register and a had none to offer.
  EXPECT_EQ(capital.value_or(-1), 65000000);
  EXPECT_EQ(land.value_or(-1), 30000000);
  // Three of a's four rent rows: 60000 and 62000 under id 1234 and 50000 under 4321. The 40000
  // belongs to the property without an id and is checked to be absent.
  EXPECT_EQ(count("SELECT COUNT(*) FROM rent_history"), rentBefore + 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM rent_history WHERE linz_address_id = 1234 AND amount_cents IN (60000, 62000)"),
            2);
  // The tap repair is added; the gate expense hangs on the property without an id.
  EXPECT_EQ(count("SELECT COUNT(*) FROM expense_history"), expenseBefore + 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM rent_history WHERE amount_cents = 40000"), 0);

  // A second run: nothing more.
  const auto registerAfter = dumpRows(h, schema, "property_registry");
  // The owner row is gone, so no marked account is left to find. Unlike a repeated extract, a
  // repeated purge adds nothing to the histories.
  EXPECT_EQ(handler::PurgeDeletedAccounts(h), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM rent_history"), rentBefore + 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM expense_history"), expenseBefore + 1);
  EXPECT_EQ(dumpRows(h, schema, "property_registry"), registerAfter);
  // Just b and c remain, so the case expects a store that held no owners but a and b at its start.
  EXPECT_EQ(count("SELECT COUNT(*) FROM owners"), 2);
  // The object store is a local variable of this function, so the handler must not keep its
  // address.
  h.DocumentStore = nullptr;
}

}  // namespace settingstest
