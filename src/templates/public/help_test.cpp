// The help page: what each audience sees, the components' ids, keys and escaping, and the
// content's own rules (unique ids, card links to served pages only, resource hosts).
#include "templates/public/help.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "middleware/session_auth.h"
#include "store/testing/testdb.h"

namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". The needles used in these tests cannot overlap themselves, so for them this is a
// plain count of occurrences.
size_t count(const std::string& s, std::string_view needle) {
  size_t n = 0;
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
  return n;
}

// The ids of the How To entries in page order.
std::vector<std::string> entryIDs(const std::string& s) {
  std::vector<std::string> out;
  // The closing quote of the class is left off on purpose, so the search finds the plain entries
  // as well as those whose class goes on with " howto-pm".
  const std::string open = "<details class=\"howto-section";
  for (size_t at = s.find(open); at != std::string::npos; at = s.find(open, at + 1)) {
    // 10 is the length of id="howto- and moves the position to the first character after that
    // prefix. An entry with id="howto-first-steps" therefore yields "first-steps", cut at the next
    // quote. The id is looked for from the start of its own details tag onward.
    const size_t id = s.find("id=\"howto-", at) + 10;
    out.push_back(s.substr(id, s.find('"', id) - id));
  }
  return out;
}

struct Routes : http::RouteLookup {
  std::set<std::string> paths;
  bool Has(std::string_view method, std::string_view path) const override {
    return method == "GET" && paths.count(std::string(path)) > 0;
  }
};

// An account of the kind on a test store, made once per kind.
const std::string& accountOf(storetest::TestDB& db, const std::string& kind) {
  // The map lives as long as the test process and is keyed by kind alone, so it fits a single
  // store: with a second TestDB it would hand back ids made in the first. page() keeps to this by
  // holding one static store.
  static std::map<std::string, std::string> made;
  // try_emplace adds an empty id and reports whether the kind was new, so AddOwner runs once per
  // kind and its fixed address is not added twice. Later inserts do not move the elements of a
  // std::map, so references returned earlier stay valid.
  auto [it, fresh] = made.try_emplace(kind);
  if (fresh) it->second = db.AddOwner("help-" + kind + "@example.com", "NZ", kind);
  return it->second;
}

// The help page as an account of the kind sees it, its facts read as the session reads them.
std::string page(const char* code, const char* accountType = "landlord", const http::RouteLookup* routes = nullptr,
                 const char* locale = "en") {
  // One store serves all calls in the process. It is opened on the first call and shared by the
  // tests, which is what lets accountOf reuse its accounts.
  static storetest::TestDB db;
  http::RequestContext ctx;
  ctx.locale = locale;
  // EXPECT, not ASSERT, because the ASSERT macros return without a value and this function returns
  // a string. If the account does not load, the failure is recorded with its type and the page is
  // still rendered.
  EXPECT_TRUE(middleware::LoadSignedInAccount(db.db(), ctx, accountOf(db, accountType))) << accountType;
  ctx.routes = routes;
  html::Html h;
  // A null code falls back to New Zealand's rules. The accounts are all made with "NZ", so the
  // code affects the page only through the rules handed over here: page("VIC") is Victoria's page
  // seen by an account made with "NZ".
  const jurisdiction::Config& rules = jurisdiction::GetByCode(code ? code : "NZ");
  // The same rules are given twice, as the only item of the list and as the pointer beside it, so
  // the page has exactly one set to work with.
  html::HelpPage(h, ctx, html::LawChoice{{&rules}, &rules});
  return h.take();
}

// Runs one set of checks over a table of rules and account types. The numbers hang together: a
// property manager gets eight guides on top of the general list (36 + 8 = 44, 33 + 8 = 41) and no
// cards, while a state has three entries and two cards fewer than New Zealand. An agent sees what
// a landlord sees, and a null code gives the New Zealand page. Adding or removing an entry or card
// means changing these rows.
TEST(HelpPage, WhatEachAudienceSees) {
  struct Case {
    const char* code;
    const char* type;
    size_t entries, cards;
    bool nz, pmHeadings;
  };
  const Case cases[] = {
      {"NZ", "landlord", 36, 22, true, false},   {nullptr, "landlord", 36, 22, true, false},
      {"NZ", "agent", 36, 22, true, false},      {"VIC", "landlord", 33, 20, false, false},
      {"QLD", "landlord", 33, 20, false, false}, {"NZ", "pm", 44, 0, true, true},
      {"NSW", "pm", 41, 0, false, true},
  };
  for (const auto& c : cases) {
    // Names the failing row in the output. The null code needs its own word, since building a
    // std::string from a null pointer is undefined.
    SCOPED_TRACE(std::string(c.code ? c.code : "none") + " " + c.type);
    const std::string s = page(c.code, c.type);
    const auto ids = entryIDs(s);
    // This has to stop the row on a mismatch: front() and back() below are undefined on an empty
    // list.
    ASSERT_EQ(ids.size(), c.entries);
    // Counts the class on its own, whatever tag carries it, so an entry that is not a details
    // element, and so is missed by entryIDs, shows up as a difference here.
    EXPECT_EQ(count(s, "class=\"howto-section"), c.entries);
    EXPECT_EQ(ids.front(), c.pmHeadings ? "pm-getting-started" : "first-steps");
    EXPECT_EQ(ids.back(), "mobile-howto");
    // A set drops duplicates, so equal sizes mean that each id occurs once on the page.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(count(s, " id=\"section-"), c.cards);
    // Comparing the result of the search with a flag checks both directions in one line: the text
    // must be there when the flag is true and absent when it is false.
    EXPECT_EQ(s.find("id=\"help-sections\"") != std::string::npos, !c.pmHeadings);
    EXPECT_NE(s.find("id=\"tab-resources\""), std::string::npos);
    EXPECT_NE(s.find("id=\"tab-howto\""), std::string::npos);
    EXPECT_NE(s.find("id=\"tab-features\""), std::string::npos);
    EXPECT_EQ(s.find("Property Manager Guides") != std::string::npos, c.pmHeadings);
    EXPECT_EQ(s.find("General Features") != std::string::npos, c.pmHeadings);
    // These two cards are the difference between 22 and 20 in the table. They need both New
    // Zealand's rules and a page that shows cards, which the property manager's page does not.
    EXPECT_EQ(s.find("id=\"section-tribunal\"") != std::string::npos, c.nz && !c.pmHeadings);
    EXPECT_EQ(s.find("id=\"section-healthy-homes\"") != std::string::npos, c.nz && !c.pmHeadings);
    // New Zealand's four groups of resources; a state's one group of its own rules.
    EXPECT_EQ(count(s, "class=\"nz-group"), c.nz ? 4u : 1u);
    // New Zealand is skipped because its groups have headings of their own. The test of c.code
    // also keeps a null pointer out of the concatenation on the next line.
    if (!c.nz && c.code) {
      EXPECT_NE(s.find(c.code + std::string(" Resources")), std::string::npos);
    }
    // The panels the script switches between; How To and Resources start hidden.
    EXPECT_NE(s.find("<div id=\"panel-howto\" hidden>"), std::string::npos);
    // The closing bracket straight after the id is part of the check: a hidden attribute on this
    // panel would break the match, so Features is the panel shown first.
    EXPECT_NE(s.find("<div id=\"panel-features\">"), std::string::npos);
    EXPECT_NE(s.find("<div id=\"panel-resources\" class=\"space-y-3\" hidden>"), std::string::npos);
    EXPECT_NE(s.find("id=\"howto-empty\""), std::string::npos);
    EXPECT_NE(s.find("<input type=\"search\" id=\"howto-search\""), std::string::npos);
    EXPECT_NE(s.find("/static/help-page.js"), std::string::npos);
    // Neither handler may be written inline in the markup. The leading space limits the match to
    // the start of an attribute.
    EXPECT_EQ(s.find(" onclick="), std::string::npos);
    EXPECT_EQ(s.find(" oninput="), std::string::npos);
  }
}

TEST(HelpPage, PropertyManagerGroupLooks) {
  const std::string s = page("NZ", "pm");
  const auto ids = entryIDs(s);
  // Takes the first eight ids, so the page needs at least that many. The property manager's page
  // with New Zealand's rules is expected to have 44, which keeps this slice and ids[8] in range.
  const std::vector<std::string> pm(ids.begin(), ids.begin() + 8);
  EXPECT_EQ(pm,
            (std::vector<std::string>{"pm-getting-started", "pm-landlord-contacts", "pm-owner-statements",
                                      "pm-viewings", "pm-compliance", "pm-vacancies", "pm-agents", "pm-access-model"}));
  // Index 8 is the first entry after the eight property-manager guides, where the general list
  // begins again from its own start.
  EXPECT_EQ(ids[8], "first-steps");
  // Seven guides in the property-manager look; pm-agents in the general look.
  EXPECT_EQ(count(s, "<details class=\"howto-section howto-pm\""), 7u);
  const size_t agents = s.find("id=\"howto-pm-agents\"");
  ASSERT_NE(agents, std::string::npos);
  EXPECT_NE(s.find("<details class=\"howto-section\" id=\"howto-pm-agents\""), std::string::npos);
  // These three comparisons of positions fix the order on the page: the first heading, the
  // property-manager guides from first to last, the second heading, then the general entries.
  EXPECT_LT(s.find("Property Manager Guides"), s.find("id=\"howto-pm-getting-started\""));
  EXPECT_LT(s.find("id=\"howto-pm-access-model\""), s.find("General Features"));
  EXPECT_LT(s.find("General Features"), s.find("id=\"howto-first-steps\""));
}

// Compares the whole list for a landlord under New Zealand's rules, so a moved, missing or extra
// entry fails. The count of 36 in the audience table must change along with this list.
TEST(HelpPage, GeneralListOrder) {
  const auto ids = entryIDs(page("NZ"));
  const std::vector<std::string> want = {"first-steps",
                                         "recording-payments",
                                         "managing-documents",
                                         "expenses",
                                         "bank-accounts",
                                         "tenancy-overview",
                                         "rent-adjustments",
                                         "fixed-term",
                                         "move-out-checklist",
                                         "reminders-howto",
                                         "comms-howto",
                                         "templates-howto",
                                         "bank-sync",
                                         "reports-section",
                                         "contractors",
                                         "maintenance-howto",
                                         "inspections-howto",
                                         "tribunal-howto",
                                         "applicants-howto",
                                         "applicant-credit-check",
                                         "bond-lodgement",
                                         "healthy-homes-howto",
                                         "email-alias-howto",
                                         "acl-roles",
                                         "team-access-howto",
                                         "owner-shares",
                                         "shared-account-access",
                                         "notification-prefs",
                                         "healthy-homes-alerts",
                                         "activity-filter",
                                         "nzbn-setup",
                                         "xero-integration",
                                         "pomrel",
                                         "self-hosted",
                                         "security-howto",
                                         "mobile-howto"};
  EXPECT_EQ(ids, want);
}

TEST(HelpPage, PageGuidesAndCardsHaveTheirShape) {
  // Pairs each guide's id with its number of steps, in the order HelpPageGuides returns them. A
  // new guide or step needs a change here and in the total below.
  const std::pair<std::string_view, size_t> steps[] = {{"tenancy-overview", 5},    {"rent-adjustments", 4},
                                                       {"fixed-term", 4},          {"move-out-checklist", 11},
                                                       {"bank-sync", 3},           {"reports-section", 7},
                                                       {"healthy-homes-howto", 3}, {"email-alias-howto", 5},
                                                       {"security-howto", 9},      {"mobile-howto", 3}};
  const auto& guides = html::HelpPageGuides();
  // The loop indexes steps by the position of the guide, so a difference in length has to end the
  // test before it reads past the array.
  ASSERT_EQ(guides.size(), std::size(steps));
  size_t bodies = 0;
  for (size_t i = 0; i < guides.size(); ++i) {
    EXPECT_EQ(guides[i].ID, steps[i].first);
    EXPECT_EQ(guides[i].Steps.size(), steps[i].second) << guides[i].ID;
    EXPECT_FALSE(guides[i].Intro.empty());
    for (const auto& st : guides[i].Steps) {
      EXPECT_FALSE(st.Title.empty());
      EXPECT_FALSE(st.Body.empty());
      ++bodies;
    }
  }
  // The sum of the table above: 5 + 4 + 4 + 11 + 3 + 7 + 3 + 5 + 9 + 3.
  EXPECT_EQ(bodies, 54u);

  size_t rows = 0;
  std::set<std::string> ids;
  for (const auto& c : html::HelpCards(jurisdiction::GetByCode("NZ"))) {
    // insert reports false for an id already in the set, so a repeated card is named at once, and
    // the size of the set afterwards is the number of distinct cards.
    EXPECT_TRUE(ids.insert(c.ID).second) << c.ID;
    EXPECT_FALSE(c.Intro.empty()) << c.ID;
    int last = 0;
    for (const auto& r : c.Rows) {
      // Row numbers start at 1 or higher and must rise within a card, but gaps are allowed: 1, 3,
      // 4 passes and 1, 3, 3 fails. The number is part of the row's translation key, so two rows
      // sharing one would share their text.
      EXPECT_GT(r.N, last) << c.ID;
      last = r.N;
      EXPECT_FALSE(r.Desc.empty()) << c.ID << " " << r.N;
      ++rows;
    }
  }
  EXPECT_EQ(ids.size(), 22u);
  EXPECT_EQ(rows, 96u);
}

TEST(HelpPage, CardLinksOnlyToServedPages) {
  Routes routes;
  // The only pages this table serves. The expenses and notices cards have no page among them, so
  // they must come out without a link.
  routes.paths = {"/app/", "/app/tenants", "/app/tribunal"};
  const std::string s = page("NZ", "landlord", &routes);
  // Cuts out one card's text, from its id to 400 characters past the end of its heading, so that a
  // link can be tied to that card. substr shortens the piece at the end of the page, and throws,
  // failing the test, if the card is not there.
  auto card = [&](std::string_view id) {
    const size_t at = s.find("id=\"section-" + std::string(id) + "\"");
    return s.substr(at, s.find("</h2>", at) - at + 400);
  };
  EXPECT_NE(card("tenants").find("href=\"/app/tenants\""), std::string::npos);
  EXPECT_NE(card("tribunal").find("href=\"/app/tribunal\""), std::string::npos);
  EXPECT_EQ(card("expenses-section").find("href="), std::string::npos);
  EXPECT_EQ(card("notices").find("href="), std::string::npos);
  EXPECT_NE(card("dashboard").find(">Open \u2192</a>"), std::string::npos);
}

TEST(HelpPage, ResourcesFollowTheRulesAndTheirSites) {
  const auto& nz = jurisdiction::GetByCode("NZ");
  const auto& groups = html::HelpNZResources();
  // Must hold before the loop and the fixed positions below, since sizes has four elements and
  // groups[0] is read directly.
  ASSERT_EQ(groups.size(), 4u);
  const size_t sizes[] = {7, 6, 5, 5};
  for (size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i].Resources.size(), sizes[i]);
    for (const auto& r : groups[i].Resources) {
      SCOPED_TRACE(r.URL);
      ASSERT_TRUE(r.URL.starts_with("https://"));
      const std::string host = r.URL.substr(8, r.URL.find('/', 8) - 8);
      EXPECT_TRUE(host == r.Domain || host == "www." + r.Domain);
    }
  }
  // Resources are picked by position, so reordering the first group means changing the indexes
  // here and below. The expected day counts come from the rules record, so the texts must keep in
  // step with it.
  const auto& increase = groups[0].Resources[3];
  EXPECT_EQ(increase.Title, "Rent Increase Notice (" + std::to_string(nz.RentIncreaseNoticeDays) + "-day)");
  EXPECT_NE(increase.Desc.find(std::to_string(nz.RentIncreaseNoticeDays) + " days"), std::string::npos);
  EXPECT_NE(groups[0].Resources[1].Desc.find(std::to_string(nz.BondLodgementDays) + " working days"),
            std::string::npos);
}

// Māori and Chinese: the page's own labels come translated; guides, cards and outside links
// without translations stay in English.
TEST(HelpPage, LabelsTranslatedContentFallsBackToEnglish) {
  // The property manager's page is used because the two pm.help section headings appear only
  // there.
  for (const char* locale : {"mi", "zh-cn"}) {
    SCOPED_TRACE(locale);
    const std::string s = page("NZ", "pm", nullptr, locale);
    for (const char* key :
         {"ll.help.title", "ll.help.tab_howto", "ll.help.tab_features", "ll.help.tab_resources",
          "ll.help.search_placeholder", "ll.help.forms_templates", "pm.help.section_pm", "pm.help.section_general"}) {
      const std::string text = i18n::T(locale, key);
      // A label equal to the English one would mean that nothing was translated, and the search
      // below would then prove little. The search takes the text as it is, so it suits only labels
      // that escaping leaves unchanged.
      EXPECT_NE(text, i18n::T("en", key)) << key;
      EXPECT_NE(s.find(text), std::string::npos) << key;
    }
    EXPECT_NE(s.find(">Getting Started as a Property Manager</h2>"), std::string::npos);
    EXPECT_NE(s.find(">Move-out Checklist</h2>"), std::string::npos);
    EXPECT_NE(s.find(">Tenancy Services</a>"), std::string::npos);
  }
}

TEST(HelpComponents, KeysIdsAndEscaping) {
  // The keys are built from the ids with hyphens turned into underscores: "maintenance-section"
  // becomes maintenance_section and "x-y" becomes x_y. Texts without a key, such as "A & B" below,
  // appear as passed in.
  i18n::Merge("en", {{"ll.help.maintenance_section.title", "Repairs"},
                     {"ll.howto.move_out_checklist.step3_title", "Third step"},
                     {"ll.help.x_y.f3_desc", "three <b>"}});
  http::RequestContext ctx;
  html::Html h;
  html::helpSection(h, ctx, "maintenance-section", "/app/maintenance", "Maintenance", "Intro", {});
  std::string s = h.take();
  EXPECT_NE(s.find("id=\"section-maintenance-section\""), std::string::npos);
  EXPECT_NE(s.find(">Repairs</h2>"), std::string::npos);
  EXPECT_EQ(s.find("<ul"), std::string::npos);  // no rows, no list

  html::Html h2;
  // The rows are numbered 1, 3 and 4 to show that the key follows the given number and not the
  // position: the second row takes its description from f3_desc. That translation is escaped like
  // the passed text, and an empty address gives no link.
  html::helpSection(h2, ctx, "x-y", "", "A & B", "<i>", {{"One", "d1", 1}, {"Three", "d3", 3}, {"Four", "d4", 4}});
  s = h2.take();
  EXPECT_EQ(s.find("href="), std::string::npos);
  EXPECT_NE(s.find(">A &amp; B</h2>"), std::string::npos);
  EXPECT_NE(s.find("&lt;i&gt;"), std::string::npos);
  EXPECT_NE(s.find("three &lt;b&gt;"), std::string::npos);
  EXPECT_EQ(count(s, "<li"), 3u);
  http::RequestContext pseudo;
  // This locale prints each key in brackets in place of its text, which shows which keys the
  // component asks for. The last row must ask for f4 although it is third, and nothing may ask for
  // f2.
  pseudo.locale = "pseudo";
  html::Html h3;
  html::helpSection(h3, pseudo, "x-y", "", "T", "I", {{"One", "d1", 1}, {"Three", "d3", 3}, {"Four", "d4", 4}});
  s = h3.take();
  EXPECT_NE(s.find("[!ll.help.x_y.f1_title!]"), std::string::npos);
  EXPECT_NE(s.find("[!ll.help.x_y.f4_desc!]"), std::string::npos);
  EXPECT_EQ(s.find("f2_"), std::string::npos);

  html::Html h4;
  const auto& guides = html::HelpPageGuides();
  // Index 3 is the move-out checklist in the order checked above. Its third step shows the merged
  // title, so the step keys count from 1.
  html::howtoGuide(h4, ctx, guides[3]);
  s = h4.take();
  EXPECT_NE(s.find("id=\"howto-move-out-checklist\""), std::string::npos);
  EXPECT_NE(s.find(">Third step</p>"), std::string::npos);
  EXPECT_NE(s.find("<strong>Move-out</strong>"), std::string::npos);  // step bodies are markup
  // The guide starts closed. The search covers the step texts too, so a step with a word beginning
  // with "open" after a space would also fail here.
  EXPECT_EQ(s.find(" open"), std::string::npos);

  html::Html h5;
  // Heading, title and address each hold a character that must be escaped. In the address the
  // ampersand becomes &amp;, which a browser reads back as a plain one, so the link still leads to
  // the same place.
  html::nzResourceGroup(h5, "G <1>", "I & 2", {{"T <t>", "D", "https://a.example/x?a=1&b=2", "a.example"}});
  s = h5.take();
  EXPECT_NE(s.find("<details class=\"nz-group"), std::string::npos);
  EXPECT_NE(s.find("G &lt;1&gt;"), std::string::npos);
  EXPECT_NE(s.find("href=\"https://a.example/x?a=1&amp;b=2\""), std::string::npos);
  EXPECT_NE(s.find("target=\"_blank\" rel=\"noopener noreferrer\""), std::string::npos);
  EXPECT_NE(s.find(">T &lt;t&gt;</a>"), std::string::npos);
  html::Html h6;
  html::nzResourceGroup(h6, "G", "I", {});
  // With no resources the list is still written, just empty, unlike helpSection, which leaves its
  // list out when there are no rows.
  EXPECT_NE(h6.take().find("divide-gray-100\"></ul>"), std::string::npos);
}

}  // namespace

// A state's Resources tab and rent cards state that state's own rules, from its record.
TEST(HelpPage, StateResourcesAndCardsFollowTheRecord) {
  for (const jurisdiction::Config* c : jurisdiction::All()) {
    // Only the Australian records are checked in the loop; New Zealand has its own resources and
    // is covered by the last line of the test.
    if (c->Country != "AU") continue;
    SCOPED_TRACE(c->Code);
    const auto texts = c->NoticeTexts();
    const auto rows = html::HelpStateResources(*c);
    // Joins the titles and descriptions of all rows, so a rule may be stated in any of them. The
    // line break after each row stops a phrase from matching across two rows.
    std::string all;
    for (const auto& r : rows) {
      ASSERT_TRUE(r.URL.starts_with("https://")) << r.Title;
      all += r.Title + " " + r.Desc + "\n";
    }
    for (const std::string& want :
         {c->TribunalName, c->PrimaryLegislation, texts.InspectionNoticePeriod + "' written notice",
          texts.InspectionLimit, texts.BreachLegRef, texts.ArrearsLegRef,
          "once every " + std::to_string(c->RentIncreaseFreqMonths) + " months"})
      EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
    // That Act is New Zealand's, so a state whose list names it has been given the wrong country's
    // law.
    EXPECT_EQ(all.find("Residential Tenancies Act 1986"), std::string::npos) << all;
    const std::string s = page(c->Code.c_str());
    EXPECT_NE(s.find(c->TribunalName), std::string::npos);
    EXPECT_NE(s.find(std::to_string(c->RentIncreaseFreqMonths) + "-month rule"), std::string::npos);
  }
  // Fixed numbers, because the loop takes its expectations from the same record as the page and
  // would agree with a wrong value there. The apostrophe is looked for in its escaped form, as the
  // page writes it.
  EXPECT_NE(page("NT").find("6-month rule"), std::string::npos);
  EXPECT_NE(page("QLD").find("2 months&#39; notice"), std::string::npos);
  EXPECT_NE(page("NZ").find("12-month rule"), std::string::npos);
}
