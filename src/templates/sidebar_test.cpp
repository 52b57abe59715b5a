/*
 * Renders the sidebar to a string for a chosen request context and checks the markup with
 * substring searches, counts and regular expressions. A context is either filled in by hand or
 * loaded by signedInAs, which writes account rows to a database shared by its calls and reads them
 * back through the session code. The active key goes in beside the context, so one context can be
 * rendered several times with different keys. The needles are exact text, attribute order and
 * spacing included, so a change to the sidebar's classes or tags has to be repeated here.
 */
#include "templates/sidebar.h"

#include <gtest/gtest.h>

#include <regex>

#include "jurisdiction/detect_testing.h"
#include "middleware/session_auth.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace {

// activeHrefs spells the same classes out in its regular expression; change both together.
constexpr std::string_view kActive = "bg-indigo-50 text-indigo-700 font-medium";

std::string render(const http::RequestContext& ctx, std::string_view active) {
  html::Html h;
  html::sidebar(h, ctx, active);
  return h.take();
}

// The context of a request signed in as an account of the kind (its owners row's), read as the
// session reads it; a delegated account holds a live delegation of a property of its own reach.
http::RequestContext signedInAs(const std::string& kind, bool delegated = false) {
  // Built on the first call and kept for the later ones, so rows pile up across tests. New ids in
  // the e-mail address and the property keep one call's rows apart from another's.
  static storetest::TestDB db;
  http::RequestContext ctx;
  const std::string owner = db.AddOwner(runtime::New() + "@example.com", "NZ", kind);
  if (delegated) {
    const std::string property = runtime::New();
    // Goes in before the delegation, which refers to this property's id.
    db->ExecNoRLS("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, '1 Main Road', 'Napier')",
                  {property, owner});
    // $2 fills three columns: the account is agent, grantor and owner at once, so a delegation
    // needs no second account.
    db->ExecNoRLS(
        "INSERT INTO pm_property_agents (property_id, agent_owner_id, granted_by, owner_id) VALUES ($1, $2, $2, $2)",
        {property, owner});
  }
  // An ASSERT macro returns without a value and does not compile in a function that returns one. A
  // failed load is therefore recorded with its kind and the test runs on.
  EXPECT_TRUE(middleware::LoadSignedInAccount(db.db(), ctx, owner)) << kind;
  return ctx;
}

size_t count(const std::string& s, std::string_view needle) {
  size_t n = 0;
  // Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
  // "aaa".
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
  return n;
}

// The hrefs of the links drawn with the active look.
std::vector<std::string> activeHrefs(const std::string& s) {
  std::vector<std::string> out;
  // href has to be the first attribute, and the active classes have to end the class attribute,
  // since the closing quote is part of the pattern. [^>]* keeps the match inside one tag. Group 1
  // is the address.
  std::regex re("<a href=\"([^\"]*)\"[^>]*class=\"[^\"]*bg-indigo-50 text-indigo-700 font-medium\"");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

TEST(Sidebar, HighlightsExactlyTheActiveKey) {
  http::RequestContext ctx;
  std::string s = render(ctx, "tenancies");
  // The count covers the whole page, so the look on something other than a link would show here
  // though activeHrefs passes over it.
  EXPECT_EQ(count(s, kActive), 1u);
  EXPECT_EQ(activeHrefs(s), std::vector<std::string>{"/app/tenancies"});
  // An empty key, one this menu has no item for, a wrong capital and a trailing space: none may
  // fall back to some default item.
  for (const char* key : {"", "inspections", "Dashboard", "tenancies "})
    EXPECT_EQ(count(render(ctx, key), kActive), 0u) << key;
  EXPECT_EQ(activeHrefs(render(ctx, "maintenance")), std::vector<std::string>{"/app/maintenance"});
  EXPECT_NE(s.find("<a href=\"/app/\" class=\"flex items-center w-full h-full\">"), std::string::npos);
  EXPECT_NE(s.find("id=\"applicant-badge\" hx-get=\"/app/applicants/badge\" hx-trigger=\"load\""), std::string::npos);
  EXPECT_NE(s.find("id=\"maintenance-badge\" hx-get=\"/app/maintenance/badge\""), std::string::npos);
  // Cloud, no country: New Zealand, so the tribunal shows.
  EXPECT_NE(s.find("href=\"/app/tribunal\""), std::string::npos);
}

TEST(Sidebar, AnAccountantGetsNoCountersItCannotRead) {
  http::RequestContext ctx;
  // The role takes away the counter requests only; the maintenance link itself stays.
  ctx.aclRole = "accountant";
  std::string s = render(ctx, "transactions");
  EXPECT_NE(s.find("href=\"/app/maintenance\""), std::string::npos);
  EXPECT_EQ(s.find("/app/maintenance/badge"), std::string::npos);
  EXPECT_EQ(s.find("/app/applicants/badge"), std::string::npos);
}

TEST(Sidebar, PropertyManagerNavigation) {
  http::RequestContext ctx = signedInAs("pm");
  std::string s = render(ctx, "pm-trust");
  EXPECT_NE(s.find("<a href=\"/app/pm/\" class=\"flex items-center w-full h-full\">"), std::string::npos);
  // Four groups in all, with just the one holding the active item open. The closed needle ends in
  // the bracket right after the quote, so it cannot match an open group.
  EXPECT_EQ(count(s, "<details class=\"group/navgrp\" open>"), 1u);
  EXPECT_EQ(count(s, "<details class=\"group/navgrp\">"), 3u);
  size_t open = s.find("<details class=\"group/navgrp\" open>");
  EXPECT_NE(s.find("Finance", open), std::string::npos);
  // Finance has to come before the first summary end after the open tag, which makes it the
  // heading of the open group and not a word further down.
  EXPECT_LT(s.find("Finance", open), s.find("</summary>", open));
  EXPECT_EQ(activeHrefs(s), std::vector<std::string>{"/app/pm/trust/ledger"});
  // The closing quote in the two href needles limits them to those exact addresses; the other two
  // match anywhere in the page.
  for (const char* gone : {"href=\"/app/properties\"", "href=\"/tasks\"", "maintenance-badge", "/app/agent/"})
    EXPECT_EQ(s.find(gone), std::string::npos) << gone;

  s = render(ctx, "tradies");
  EXPECT_EQ(activeHrefs(s), std::vector<std::string>{"/app/tradies"});
  EXPECT_EQ(count(s, "<details class=\"group/navgrp\" open>"), 1u);
  s = render(ctx, "settings");
  EXPECT_EQ(count(s, "<details class=\"group/navgrp\" open>"), 0u);
  // The kind is compared with its case: "PM" does not get the property manager's menu.
  EXPECT_EQ(render(signedInAs("PM"), "").find("/app/pm/"), std::string::npos);
}

TEST(Sidebar, EditionCountryAndAgent) {
  http::RequestContext ctx = signedInAs("landlord", true);
  // Stops the test here if the delegation was not read, as the order checks below depend on it.
  ASSERT_TRUE(ctx.hasAgentAssignments);
  std::string s = render(ctx, "");
  size_t agent = s.find("Agent Portal"), records = s.find("Records"), account = s.find(">Account<");
  ASSERT_NE(agent, std::string::npos);
  EXPECT_LT(records, agent);
  EXPECT_LT(agent, account);

  // The delegation is still set in this context, so the edition alone removes the agent links,
  // along with the tribunal.
  ctx.selfHosted = true;
  s = render(ctx, "");
  EXPECT_EQ(s.find("/app/tribunal"), std::string::npos);
  EXPECT_EQ(s.find("/app/agent/"), std::string::npos);

  // A request with no account that came by the Australian site, tagged as the chain tags it (a
  // signed-in account's own law would decide).
  http::Request au;
  // The host is set before detection runs, because the country is to come from the site.
  au.host = jurisdiction::SiteHostOf("AU");
  jurisdiction::DetectAsTheChainDoes(au);
  EXPECT_EQ(render(au.ctx, "").find("/app/tribunal"), std::string::npos);
}

// An agent of a manager's team has its own menu: its workspace and its account, nothing of a
// landlord's, and its logo leads home to the workspace.
TEST(Sidebar, AnAgentAccountsOwnMenu) {
  const http::RequestContext ctx = signedInAs("agent");
  const std::string s = render(ctx, "agent-maintenance");
  for (const char* own : {"href=\"/app/agent/\"", "href=\"/app/agent/maintenance\"", "href=\"/app/agent/inspections\"",
                          "href=\"/app/settings\"", "href=\"/app/help\""})
    EXPECT_NE(s.find(own), std::string::npos) << own;
  // The first needle has its closing quote, otherwise the agent's own addresses would match it.
  // The rest are open-ended and also rule out longer paths.
  for (const char* landlords : {"href=\"/app/\"", "/app/properties", "/app/tenancies", "/app/transactions",
                                "/app/reports", "/tasks", "/app/applicants"})
    EXPECT_EQ(s.find(landlords), std::string::npos) << landlords;
  EXPECT_EQ(activeHrefs(s), std::vector<std::string>{"/app/agent/maintenance"});
  EXPECT_EQ(count(s, "href=\"/app/agent/\""), 2u);  // the logo and the item
}

TEST(Sidebar, FooterNameInitialsAndEscaping) {
  http::RequestContext ctx;
  std::string s = render(ctx, "");
  EXPECT_EQ(s.find("rounded-full bg-indigo-100"), std::string::npos);
  EXPECT_NE(s.find("href=\"/app/switch-account\""), std::string::npos);
  EXPECT_NE(s.find("<form action=\"/app/auth/logout\" method=\"POST\"><input type=\"hidden\" name=\"_csrf\""),
            std::string::npos);

  ctx.ownerDisplayName = "Harbour View Rentals";
  // The first and the last word give the initials; the middle one is passed over.
  EXPECT_NE(render(ctx, "").find(">HR</span>"), std::string::npos);
  // Not empty, so the badge is drawn, but without a word to take a letter from it shows a question
  // mark.
  ctx.ownerDisplayName = "   ";
  EXPECT_NE(render(ctx, "").find(">?</span>"), std::string::npos);
  ctx.ownerDisplayName = "<b>&\"";
  s = render(ctx, "");
  // The name is written twice, as an attribute and as text, and both places must escape it.
  EXPECT_NE(s.find("title=\"&lt;b&gt;&amp;&#34;\">&lt;b&gt;&amp;&#34;</span>"), std::string::npos);
  EXPECT_EQ(s.find("<b>"), std::string::npos);
}

TEST(Sidebar, IconsAreTheSameInEveryLanguage) {
  http::RequestContext en, mi;
  mi.locale = "mi";
  auto icons = [](const std::string& s) {
    std::vector<std::string> out;
    // [\s\S] also crosses line breaks, which a dot does not, and the lazy *? stops at the first
    // closing tag, so each icon is a match of its own.
    std::regex re("<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\"[\\s\\S]*?</svg>");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it)
      out.push_back(it->str());
    return out;
  };
  // The second page also has another active key, so the comparison shows that highlighting leaves
  // the icons alone.
  auto a = icons(render(en, "")), b = icons(render(mi, "settings"));
  EXPECT_EQ(a, b);
  size_t twoPaths = 0;
  // Each comparison adds 0 or 1. The sum would be 0 if the pattern found no icons, a case in which
  // the equality above would still hold.
  for (const auto& i : a) twoPaths += count(i, "<path") == 2;
  EXPECT_EQ(twoPaths, 1u);  // the settings gear
}

}  // namespace
