// The property-manager directory, told once and run on SQLite and on PostgreSQL: the index and
// city pages with their profile cards, the search, the enquiry about a firm of the table, the sign-up
// for managers, and a listed manager's page with its enquiry (mail through a real SMTP server on
// loopback). A test file defines its Env (db(), clock) before including this.
#pragma once
#include "handler/listings/public_listings.h"
#include "handler/portals/applicant_auth_cases.h"
#include "handler/public/pm_directory.h"

namespace handler {
namespace pmdircases {

using applicantcases::Fields;
using applicantcases::Page;
using ::testing::HasSubstr;

// Counts matches that do not overlap: the search resumes behind the match just found, so "aa" in
// "aaaa" gives 2 (at 0 and 2). The needle must not be empty, since an empty one would leave the
// position where it is and the loop would not end.
inline int count(const std::string& s, const std::string& needle) {
  int n = 0;
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + needle.size())) ++n;
  return n;
}

// The fixture each case builds for itself: on top of the portal's server settings, clock and
// mailbox it adds request shortcuts and helpers that write profile and account rows straight into
// the tables. The cases then call the handlers directly and check pages, redirects, stored leads
// and mails.
template <class Env>
struct Dir : applicantcases::Portal<Env> {
  Dir() {
    this->cfg.AppDomain = "example.test";
    this->cfg.SMTPTo = "ops@example.test";
  }
  // The handler is passed in, so the target does not choose it. A path segment the handler reads,
  // such as city or slug, has to be given in params as well as in the target.
  Page get(applicantcases::Fn f, const std::string& target, const Fields& params = {}) {
    return this->call(f, "GET", target, {}, params);
  }
  // Takes the form by value because the antispam fields are appended to it; the caller's Fields
  // stay unchanged and can be posted again.
  Page post(applicantcases::Fn f, const std::string& target, Fields form, const Fields& params = {},
            bool spamOK = true) {
    // Without these solved fields the post counts as spam: the enquiry and sign-up handlers still
    // answer with their thanks, but no mail goes out. A case that expects a mail or a refusal
    // message therefore leaves spamOK true.
    if (spamOK)
      for (auto& kv : applicantcases::solvedAntispam(this->env.clock)) form.push_back(kv);
    return this->call(f, "POST", target, form, params);
  }
  // An office (parent empty) or agent profile; listing < 0 leaves listing_count NULL.
  std::string profile(const std::string& name, const std::string& citySlug, const std::string& city, long long listing,
                      const std::string& kind = "office", const std::string& parent = "", const std::string& brand = "",
                      const std::vector<std::string>& suburbs = {}, bool hidden = false, bool optedOut = false) {
    // The id is made here rather than by the database, so that it can be returned and used as the
    // parent of an agent profile.
    std::string id = runtime::New();
    this->db().WithAdmin([&](store::Querier& q) {
      // Empty texts are stored as NULL, not as empty strings. The slug comes from the name
      // ("Office 13" becomes "office-13"), which is what the link checks in the cases rely on.
      // Opting out is a time, not a flag: a set opted_out_at takes the profile off the pages.
      q.Exec(
          "INSERT INTO public_pm_profiles (id, kind, parent_id, name, brand, slug, city, city_slug, suburbs, "
          "listing_count, hidden, opted_out_at) VALUES ($1::uuid, $2, $3::uuid, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
          {id, kind, parent.empty() ? store::Arg(nullptr) : store::Arg(parent), name,
           brand.empty() ? store::Arg(nullptr) : store::Arg(brand), pmSlugify(name),
           city.empty() ? store::Arg(nullptr) : store::Arg(city),
           citySlug.empty() ? store::Arg(nullptr) : store::Arg(citySlug), suburbs,
           listing < 0 ? store::Arg(nullptr) : store::Arg(listing), hidden,
           optedOut ? store::Arg(this->env.clock.Now()) : store::Arg(nullptr)});
    });
    return id;
  }
  // One value read across every account (the leads table has row-level security).
  std::string admin(const std::string& sql) {
    std::optional<std::string> v;
    this->db().WithAdmin([&](store::Querier& q) {
      if (!q.QueryRow(sql, {}).TryScan(v)) v = "<none>";
    });
    return v.value_or("NULL");
  }
  // A property-manager account; listed in the directory with the alias and region given.
  std::string manager(const std::string& email, const std::string& company, const std::string& alias,
                      const std::string& region, bool listed = true, const std::string& type = "pm") {
    // The id has to exist before the insert, because the row is written in the scope of the very
    // account it creates. An empty company becomes NULL and the page falls back to 'Full Name'; an
    // empty alias is stored as it is.
    std::string id = runtime::New();
    this->db().WithOwner(id, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO owners (id, email, full_name, account_type, pm_company_name, email_alias, pm_region, "
          "pm_directory_listed) VALUES ($1::uuid, $2, 'Full Name', $3, $4, $5, $6, $7)",
          {id, email, type, company.empty() ? store::Arg(nullptr) : store::Arg(company), alias, region, listed});
    });
    return id;
  }
};

// The index, the redirects of city segments, and a built-in city's page without profiles.
template <class Env>
void indexAndRedirects() {
  Dir<Env> s;
  auto index = s.get(UIPMDirectoryList, "/property-managers");
  EXPECT_EQ(index.res.status, 200);
  EXPECT_TRUE(index.has(
      "<title>NZ Property Managers Directory - Find a Property Manager in New Zealand - TallowBrook</title>"));
  // Eight sections of three firms, in table order; Auckland's fourth firm only on its own page.
  EXPECT_EQ(count(index.res.body, "<section class=\"mb-8\" id="), 8);
  // Eight sections of three firms give 24 enquiry buttons, so a city showing a fourth firm or
  // lacking one changes the sum.
  EXPECT_EQ(count(index.res.body, "data-pm-contact"), 24);
  // Each section's id must stand further down the page than the one before it, which ties the page
  // to the order of pmCities() and not just to its contents.
  size_t last = 0;
  for (const auto& c : pmCities()) {
    size_t at = index.res.body.find("id=\"" + c.Slug + "\"");
    ASSERT_NE(at, std::string::npos) << c.Slug;
    EXPECT_GT(at, last) << c.Slug;
    last = at;
  }
  EXPECT_TRUE(index.has("data-pm-name=\"Harbour PM\" data-pm-city=\"Auckland\""));
  // Index 3 is Auckland's fourth firm, the first one the index page leaves out.
  EXPECT_FALSE(index.has(pmCities()[0].Companies[3].Name));
  EXPECT_TRUE(index.has("id=\"antispam-submit\" disabled"));
  EXPECT_TRUE(index.has("hx-post=\"/pm-contact\""));
  // The 36 firms are ours: no phone, website or address.
  int firms = 0;
  for (const auto& c : pmCities())
    for (const auto& co : c.Companies) {
      ++firms;
      EXPECT_TRUE(co.Phone.empty() && co.Website.empty() && co.Email.empty()) << co.Name;
      // The lengths are bytes, from 75 to 125 inclusive, so a letter with a macron counts as two.
      EXPECT_GE(co.Description.size(), 75u) << co.Name;
      EXPECT_LE(co.Description.size(), 125u) << co.Name;
    }
  EXPECT_EQ(firms, 36);

  struct Case {
    std::string seg, location;
  };
  // None of these segments finds a city, each for its own reason: slugs are compared exactly, so a
  // capital letter misses; "-" has no suffix to look for; "-nowhere" matches no profile's city;
  // "%" is not taken as a wildcard. All four go to the index with a permanent redirect.
  for (const auto& c : {Case{"Auckland", "/property-managers"}, Case{"-", "/property-managers"},
                        Case{"-nowhere", "/property-managers"}, Case{"%", "/property-managers"}}) {
    auto p = s.get(UIPMDirectory, "/property-managers/" + c.seg, {{"city", c.seg}});
    EXPECT_EQ(p.res.status, 301) << c.seg;
    EXPECT_EQ(p.location(), c.location) << c.seg;
  }
  auto akl = s.get(UIPMDirectory, "/property-managers/auckland", {{"city", "auckland"}});
  EXPECT_EQ(akl.res.status, 200);
  EXPECT_TRUE(
      akl.has("<title>Auckland Property Managers: Compare Fees and Know What to Ask (2026) - TallowBrook</title>"));
  EXPECT_TRUE(akl.has(pmCities()[0].Companies[7].Name));
  EXPECT_TRUE(akl.has("7-10% + GST"));
  EXPECT_TRUE(akl.has("<h2>Five questions to ask before you sign</h2>"));
  EXPECT_EQ(count(akl.res.body, "aria-current=\"page\""), 1);
  // The heading belongs to the profile cards, and this case has stored no profile or account.
  // cityCards() checks the opposite with the same text.
  EXPECT_FALSE(akl.has("More property managers in the area"));
}

// A city's cards: its twelve best visible offices, then the listed accounts whose region names it;
// a city known only from profiles gets a ninth tab; a "-suffix" finds the likeliest city.
template <class Env>
void cityCards() {
  Dir<Env> s;
  // Listing counts run from 10 to 130. With room for twelve offices, Office 1 with its 10 listings
  // is the one that drops out.
  for (int i = 1; i <= 13; ++i) s.profile("Office " + std::to_string(i), "wellington", "Wellington", i * 10);
  // The counts of 1000, 999 and 998 beat every visible office, so if one of the three filters
  // (hidden, opted out, agent) failed, that profile would head the list instead of falling behind
  // the cap unnoticed.
  const std::string office = s.profile("Hidden Office", "wellington", "Wellington", 1000, "office", "", "", {}, true);
  s.profile("Gone Office", "wellington", "Wellington", 999, "office", "", "", {}, false, true);
  s.profile("An Agent", "wellington", "Wellington", 998, "agent", office);
  // Of these accounts the first two qualify for Wellington: the region may name the city anywhere
  // in its text and in either case. The next three each miss one condition: being listed, having
  // an alias to link to, being a manager's account. The last two belong to the Napier-Hastings
  // check, where "Napier" alone does not name the city.
  s.manager("a@example.test", "Region Lettings", "regionlet", "Wellington Region");
  s.manager("b@example.test", "", "nameonly", "Greater wellington");
  s.manager("c@example.test", "Unlisted Co", "unlisted", "Wellington", false);
  s.manager("d@example.test", "No Alias Co", "", "Wellington");
  s.manager("e@example.test", "Landlord Co", "landlordco", "Wellington", true, "landlord");
  s.manager("f@example.test", "Hawkes Co", "hawkes", "Napier");
  s.manager("g@example.test", "Bay Co", "bayco", "napier / hastings and around");
  auto p = s.get(UIPMDirectory, "/property-managers/wellington", {{"city", "wellington"}});
  ASSERT_EQ(p.res.status, 200);
  EXPECT_TRUE(p.has("More property managers in the area"));
  const std::string& b = p.res.body;
  // The needle stops after "office-", so it counts every numbered office link; the slug
  // "hidden-office" would not match it.
  EXPECT_EQ(count(b, "href=\"/property-managers/wellington/office-"), 12);
  // The angle brackets keep "Office 1" from matching inside "Office 13". A missing Office 13 would
  // fail here too, since find then returns npos, the largest value.
  EXPECT_LT(b.find(">Office 13<"), b.find(">Office 2<"));
  EXPECT_FALSE(p.has(">Office 1<"));
  for (const char* absent :
       {"Hidden Office", "Gone Office", "An Agent", "Unlisted Co", "No Alias Co", "Landlord Co", "Hawkes Co"})
    EXPECT_FALSE(p.has(absent)) << absent;
  EXPECT_TRUE(p.has("href=\"/find-a-pm/regionlet\""));
  EXPECT_TRUE(p.has("Wellington Region"));
  EXPECT_TRUE(p.has(">Full Name<"));  // no company name: the full name
  // Offices come before accounts, although the two kinds are read separately. The link's presence
  // was checked above, so this comparison cannot pass merely because the link is missing.
  EXPECT_LT(b.find(">Office 2<"), b.find("href=\"/find-a-pm/regionlet\""));
  auto hb = s.get(UIPMDirectory, "/property-managers/napier-hastings", {{"city", "napier-hastings"}});
  EXPECT_TRUE(hb.has("href=\"/find-a-pm/bayco\""));
  EXPECT_FALSE(hb.has("hawkes"));

  // A city of the profiles alone: a ninth, highlighted tab; its redirect by suffix.
  s.profile("Tasman Office", "richmond-tasman", "Richmond (Tasman)", 5);
  // Richmond now leads Upper Tasman both in profiles (2 to 1) and in listings (11 to 1). The
  // "-tasman" redirect below therefore has one clear winner, but does not show which of the two
  // measures decides.
  s.profile("Tasman Two", "richmond-tasman", "Richmond (Tasman)", 6);
  s.profile("Other Tasman", "upper-tasman", "Upper Tasman", 1);
  auto extra = s.get(UIPMDirectory, "/property-managers/richmond-tasman", {{"city", "richmond-tasman"}});
  ASSERT_EQ(extra.res.status, 200);
  EXPECT_TRUE(extra.has("<title>Richmond (Tasman) Property Managers"));
  EXPECT_TRUE(extra.has("href=\"/property-managers/richmond-tasman\" class=\"rounded-full bg-indigo-700"));
  // This counts each element whose class starts with "rounded-full": the eight built-in cities,
  // the ninth tab and one more element of the same style.
  EXPECT_EQ(count(extra.res.body, "class=\"rounded-full "), 10);
  EXPECT_TRUE(extra.has(">Tasman Two<"));
  auto suffix = s.get(UIPMDirectory, "/property-managers/-tasman", {{"city", "-tasman"}});
  EXPECT_EQ(suffix.res.status, 301);
  EXPECT_EQ(suffix.location(), "/property-managers/richmond-tasman");
  // The suffix is text, not a pattern.
  auto wild = s.get(UIPMDirectory, "/property-managers/-_asman", {{"city", "-_asman"}});
  // In a LIKE pattern an unescaped "_" stands for one character, so "-_asman" would match
  // "-tasman" and lead to Richmond. Escaped, it matches nothing and the index is the answer.
  EXPECT_EQ(wild.location(), "/property-managers");
}

// The search: blanks, order by rank then listings, the cap, wildcards as text, macrons, agents.
template <class Env>
void search() {
  Dir<Env> s;
  // An empty text, spaces and a tab all count as no search. This redirect is a 303, unlike the
  // permanent one for city segments.
  for (const std::string q : {"", "  ", "\t"}) {
    auto p = s.get(UIPMDirectorySearch, "/property-managers/search?q=" + http::QueryEscape(q));
    EXPECT_EQ(p.res.status, 303);
    EXPECT_EQ(p.location(), "/property-managers");
  }
  s.profile("Kauri Homes", "auckland", "Auckland", 5);                         // contains
  s.profile("Homes Ltd", "auckland", "Auckland", 1);                           // begins with
  s.profile("Best Homes", "auckland", "Auckland", 50);                         // contains
  s.profile("homes", "auckland", "Auckland", -1);                              // the name, no count
  s.profile("Exact Brand", "auckland", "Auckland", 3, "office", "", "HOMES");  // the brand
  s.profile("Suburb Match", "auckland", "Auckland", 90, "office", "", "", {"Mt Homesby", "Karori"});
  s.profile("Hidden Homes", "auckland", "Auckland", 99, "office", "", "", {}, true);
  // The spaces around the word are trimmed before searching, and the title shows the trimmed text.
  auto p = s.get(UIPMDirectorySearch, "/property-managers/search?q=%20homes%20");
  ASSERT_EQ(p.res.status, 200);
  const std::string& b = p.res.body;
  EXPECT_TRUE(p.has("<title>Property managers serving homes - TallowBrook</title>"));
  EXPECT_TRUE(p.has("6 property managers found"));
  std::vector<size_t> at;
  // Three ranks are at work: name or brand equal to the text, then a name beginning with it, then
  // a match anywhere, suburbs included. Within a rank more listings win, and a NULL count comes
  // last: "Exact Brand" (3) before "homes" (NULL), and 90, 50, 5 among the last three. Matching
  // case does not lift "homes" above the brand "HOMES".
  for (const char* n : {">Exact Brand<", ">homes<", ">Homes Ltd<", ">Suburb Match<", ">Best Homes<", ">Kauri Homes<"}) {
    at.push_back(b.find(n));
    EXPECT_NE(at.back(), std::string::npos) << n;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << b;
  EXPECT_FALSE(p.has("Hidden Homes"));
  // One match names one manager.
  auto one = s.get(UIPMDirectorySearch, "/property-managers/search?q=exact");
  EXPECT_TRUE(one.has("1 property manager found")) << one.res.body;

  // Thirty matches: 24 cards.
  for (int i = 0; i < 30; ++i) s.profile("Many Agency " + std::to_string(i), "nelson", "Nelson", i);
  auto many = s.get(UIPMDirectorySearch, "/property-managers/search?q=many");
  // The heading counts the cards shown, not the thirty matches.
  EXPECT_TRUE(many.has("24 property managers found"));
  EXPECT_EQ(count(many.res.body, "href=\"/property-managers/nelson/many-agency-"), 24);
  // Wildcards are text: "%" and "_" match only themselves.
  for (const std::string q : {"%", "_", "Many_Agency"}) {
    // "Many_Agency" is the telling one: as a wildcard its "_" would match the space in "Many
    // Agency 0" and its 29 siblings.
    auto w = s.get(UIPMDirectorySearch, "/property-managers/search?q=" + http::QueryEscape(q));
    EXPECT_EQ(w.res.status, 200) << q;
    EXPECT_TRUE(w.has("No property managers found for")) << q;
  }
  // Case folding with macrons, on both databases.
  s.profile("Ōtāhuhu Rentals", "auckland", "Auckland", 2);
  // The stored name starts with a capital Ō and the query with a small one. SQLite's own lower()
  // and LIKE fold ASCII letters only, so a search resting on them alone would miss this row.
  auto m = s.get(UIPMDirectorySearch, "/property-managers/search?q=" + http::QueryEscape("ōtāhuhu"));
  EXPECT_TRUE(m.has(">Ōtāhuhu Rentals<")) << m.res.body.substr(0, 200);
  // What the search reads is kept by the row's writers: a renamed profile with new suburbs is found
  // by its new name and suburbs at once, no longer by the old name.
  s.db().WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE public_pm_profiles SET name = 'Ōrākei Lettings', suburbs = $1 WHERE name = 'Ōtāhuhu Rentals'",
           {std::vector<std::string>{"Mission Bay", "Kohimarama"}});
  });
  for (const auto& [q, found] :
       {std::pair<std::string, bool>{"ōtāhuhu", false}, {"ŌRĀKEI", true}, {"kohimarama", true}}) {
    auto r = s.get(UIPMDirectorySearch, "/property-managers/search?q=" + http::QueryEscape(q));
    EXPECT_EQ(r.has(">Ōrākei Lettings<"), found) << q;
  }
  // An agent: found by its office's brand, linked under its office; never when the office is hidden.
  const std::string office = s.profile("Brand Office", "hamilton", "Hamilton", 4, "office", "", "Waikato Keys");
  // Ann has no city or brand of her own. Both the match and the first two segments of her link
  // come from her office.
  s.profile("Agent Ann", "", "", 1, "agent", office);
  const std::string hidden = s.profile("Shy Office", "hamilton", "Hamilton", 4, "office", "", "Waikato Keys", {}, true);
  // Bob's own row is visible; it is his office's hidden flag that keeps him out.
  s.profile("Agent Bob", "", "", 1, "agent", hidden);
  auto a = s.get(UIPMDirectorySearch, "/property-managers/search?q=waikato%20keys");
  EXPECT_TRUE(a.has("href=\"/property-managers/hamilton/brand-office/agent-ann\""));
  EXPECT_FALSE(a.has("Agent Bob"));
  // Cut at 80 bytes on a character boundary.
  EXPECT_EQ(pmSearchText(std::string(79, 'a') + "ā"), std::string(79, 'a'));
  // Trimming comes before the cut. The other way round, the two spaces would use up part of the 80
  // bytes and leave 78 letters.
  EXPECT_EQ(pmSearchText("  " + std::string(80, 'b') + "c"), std::string(80, 'b'));
}

// The enquiry about a firm of the table: the mail to the operator, the refusals, the honeypot, a
// transport that refuses and none at all.
template <class Env>
void curatedEnquiry() {
  Dir<Env> s;
  auto send = [&](Fields f, bool spamOK = true) {
    return s.post(UIPMContactPost, "/pm-contact", std::move(f), {}, spamOK);
  };
  // The order matters, since a later check changes ll_name as element 2. The spaces around the
  // name test trimming, and the line break in the message has to survive into the mail.
  Fields ok = {{"pm_name", "Harbour PM"},
               {"pm_city", "Auckland"},
               {"ll_name", " Jane Doe "},
               {"ll_email", "jane@example.com"},
               {"prop_type", "House"},
               {"prop_beds", "4+"},
               {"ll_message", "Four bedrooms\nin Karori"}};
  auto p = send(ok);
  EXPECT_EQ(p.res.status, 200);
  EXPECT_TRUE(p.has("Thanks - we&#39;ll pass your enquiry to <strong>Harbour PM</strong>.")) << p.res.body;
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("Subject: New landlord enquiry: Harbour PM (Auckland) - Jane Doe"));
  EXPECT_THAT(mails[0], HasSubstr("To: ops+ops-at-example.test@"));  // the operator (test mode keeps it there)
  const std::string text = applicantcases::mailBody(mails[0]);
  EXPECT_THAT(text, HasSubstr("FROM\nJane Doe\njane@example.com\nPROPERTY\nProperty House, 4+-bed\n"));
  EXPECT_THAT(text, HasSubstr("MESSAGE\nFour bedrooms\nin Karori\n"));
  // The mail has a text part and an HTML part. Handing mailBody() the rest of the mail from the
  // HTML header on makes it read the second part instead of the first.
  const size_t html = mails[0].find("Content-Type: text/html");
  ASSERT_NE(html, std::string::npos);
  EXPECT_THAT(applicantcases::mailBody(mails[0].substr(html)),
              HasSubstr("href=\"https://example.test/property-managers/for-managers\""));

  struct Case {
    std::string field, value, message;
  };
  for (const auto& c : {Case{"ll_name", std::string(101, 'n'), "One or more fields exceed the maximum length."},
                        Case{"ll_name",
                             [] {
                               // Sixty letters of two bytes each make 120 bytes. The refusal shows
                               // that the limit of 100 counts bytes, not characters.
                               std::string a;
                               for (int i = 0; i < 60; ++i) a += "ā";
                               return a;
                             }(),
                             "One or more fields exceed the maximum length."},
                        Case{"ll_email", "", "Please fill in your name and email."},
                        Case{"pm_name", " ", "Please fill in your name and email."}}) {
    Fields f = ok;
    for (auto& kv : f)
      if (kv.first == c.field) kv.second = c.value;
    auto r = send(f);
    EXPECT_TRUE(r.has(c.message)) << c.field;
    EXPECT_TRUE(r.has("data-pm-reload")) << c.field;
  }
  // 100 bytes pass.
  Fields hundred = ok;
  hundred[2].second = std::string(100, 'n');
  EXPECT_TRUE(send(hundred).has("we&#39;ll pass your enquiry"));
  // newMails() gives what arrived since the last call. One mail here means the 100-byte name went
  // through and none of the refused forms above sent anything.
  EXPECT_EQ(s.newMails().size(), 1u);
  // The honeypot filled, or no proof of work: the thanks, no mail.
  Fields honey = ok;
  // The antispam fields are solved in this post, so the filled "hp" field alone stops the mail.
  // The next post is the reverse: an empty honeypot but no solved fields.
  honey.push_back({"hp", "x"});
  EXPECT_TRUE(send(honey).has("we&#39;ll pass your enquiry"));
  EXPECT_TRUE(send(ok, false).has("we&#39;ll pass your enquiry"));
  EXPECT_TRUE(s.newMails().empty());
  // A transport that refuses: the error, never the thanks.
  const std::string port = s.cfg.SMTPPort;
  // Nothing is expected to listen on port 1, so the connection itself fails while a mail server is
  // still configured. That is a different answer from the empty host further down.
  s.cfg.SMTPPort = "1";
  auto refused = send(ok);
  EXPECT_TRUE(refused.has("Sorry, something went wrong. Please try again."));
  EXPECT_FALSE(refused.has("pass your enquiry"));
  s.cfg.SMTPPort = port;
  // No transport at all: said so.
  s.cfg.SMTPHost.clear();
  auto none = send(ok);
  EXPECT_TRUE(none.has("can&#39;t be sent right now"));
  EXPECT_TRUE(s.newMails().empty());
}

// The page for managers and its sign-up: the mail to the operator, the refusals, no recipient.
template <class Env>
void signup() {
  Dir<Env> s;
  auto page = s.get(UIPMSignupPage, "/property-managers/for-managers?flash=sent");
  EXPECT_TRUE(page.has("<title>List Your Company - TallowBrook PM Directory - TallowBrook</title>"));
  EXPECT_TRUE(page.has("action=\"/property-managers/for-managers\""));
  EXPECT_TRUE(page.has("id=\"antispam-submit\" disabled"));
  EXPECT_TRUE(page.has("href=\"https://pm.example.test/login\""));
  // A contact name of 300 bytes is accepted, while the company is refused at 151 bytes. The
  // company must stay the first element, as the refusals below change it by index.
  Fields ok = {{"company", "Kiwi Keys"},    {"contact_name", std::string(300, 'c')},
               {"email", "k@example.test"}, {"city", "Nelson"},
               {"portfolio", "9999"},       {"_csrf", applicantcases::kCSRF}};
  auto sent = s.post(UIPMSignupPost, "/property-managers/for-managers", ok);
  EXPECT_TRUE(sent.has("Thanks! We&#39;ll be in touch."));
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("Subject: [TallowBrook] PM Directory Signup: Kiwi Keys"));
  EXPECT_THAT(applicantcases::mailBody(mails[0]), HasSubstr("Company: Kiwi Keys\nContact: cc"));
  Fields blank = ok;
  blank[0].second = "   ";
  EXPECT_TRUE(
      s.post(UIPMSignupPost, "/property-managers/for-managers", blank).has("Please fill in all required fields."));
  Fields longCo = ok;
  longCo[0].second = std::string(151, 'k');
  EXPECT_TRUE(s.post(UIPMSignupPost, "/property-managers/for-managers", longCo)
                  .has("One or more fields exceed the maximum length."));
  EXPECT_TRUE(
      s.post(UIPMSignupPost, "/property-managers/for-managers", ok, {}, false).has("Thanks! We&#39;ll be in touch."));
  // Covers the three posts since the last look at the mailbox: the blank company, the overlong one
  // and the one without solved antispam fields, which got the thanks all the same.
  EXPECT_TRUE(s.newMails().empty());
  // Nobody to tell: refused, nothing logged as sent.
  s.cfg.SMTPTo.clear();
  auto none = s.post(UIPMSignupPost, "/property-managers/for-managers", ok);
  EXPECT_TRUE(none.has("Sign-up is not available right now."));
  EXPECT_FALSE(none.has("Thanks!"));
  EXPECT_TRUE(s.newMails().empty());
}

// A listed manager's page and its enquiry: fees, listings, the lead, the mail.
template <class Env>
void platformManager() {
  Dir<Env> s;
  s.cfg.SMTPTo.clear();  // no test diversion: the mail goes to the manager
  const std::string pm = s.manager("harbour@example.test", "Harbour Lettings", "harbour", "Wellington");
  // Stores the given fees and fetches the manager's page, so each call also changes the account
  // for what follows. The last call before the enquiry sets 8%, which the lead's estimate depends
  // on.
  auto fees = [&](std::optional<double> from, std::optional<double> to, std::optional<bool> gst) {
    s.db().WithOwner(pm, [&](store::Querier& q) {
      q.Exec(
          "UPDATE owners SET pm_fee_mgmt_from = $1, pm_fee_mgmt_to = $2, pm_fee_mgmt_gst = $3, pm_phone = '021 555 1234', "
          "pm_service_areas = $4 WHERE id = $5::uuid",
          {from, to, gst, std::string("[\"Karori\",\"Kelburn\"]"), pm});
    });
    return s.get(UIFindPMDetail, "/find-a-pm/harbour", {{"slug", "harbour"}});
  };
  auto p = fees(8, 9.5, false);
  ASSERT_EQ(p.res.status, 200);
  EXPECT_TRUE(p.has("<title>Harbour Lettings - Property Manager - TallowBrook</title>"));
  EXPECT_TRUE(p.has(">8.0% - 9.5% + GST<"));
  EXPECT_TRUE(p.has("href=\"tel:0215551234\">021 555 1234<"));
  EXPECT_TRUE(p.has(">Kelburn<"));
  EXPECT_TRUE(p.has("id=\"antispam-submit\" disabled"));
  // One decimal is shown: 8.25 is exact in binary, and the tie goes to the even digit, 8.2.
  // Without an upper fee there is no range, and with GST unknown no GST note.
  EXPECT_TRUE(fees(8.25, std::nullopt, std::nullopt).has(">8.2%<"));
  // Equal lower and upper fees are shown as one figure, not as a range.
  EXPECT_TRUE(fees(7, 7, true).has(">7.0% incl. GST<"));
  // The alias is compared exactly, so "Harbour" does not find "harbour" and is treated like a
  // manager who does not exist.
  for (const std::string slug : {"Harbour", "nobody"}) {
    auto r = s.get(UIFindPMDetail, "/find-a-pm/" + slug, {{"slug", slug}});
    EXPECT_EQ(r.res.status, 302) << slug;
    EXPECT_EQ(r.location(), "/find-a-pm") << slug;
  }
  // Eight listed properties: six cards, earliest available first, undated last; others never.
  const char* dates[] = {"2026-03-01", "2026-01-15", nullptr,      "2026-02-01",
                         nullptr,      "2026-01-20", "2026-04-01", "2026-05-01"};
  for (int i = 0; i < 8; ++i)
    s.db().WithOwner(pm, [&](store::Querier& q) {
      // Creation times go back one hour per index, so prop-0 is the newest. That order differs
      // from the order by available date, which is the one expected below.
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, listing_status, listing_slug, listing_available_date, "
          "created_at) VALUES ($1::uuid, $2::uuid, $3, 'Wellington', 'listed', $4, $5::date, $6)",
          {runtime::New(), pm, "Prop " + std::to_string(i), "prop-" + std::to_string(i),
           dates[i] ? store::Arg(std::string(dates[i])) : store::Arg(nullptr),
           s.env.clock.Now() - std::chrono::hours(i)});
    });
  s.db().WithOwner(pm, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, listing_status, listing_slug) VALUES ($1::uuid, "
        "$2::uuid, 'Leased One', 'Wellington', 'leased', 'leased-one')",
        {runtime::New(), pm});
  });
  // No slug is excluded and a limit of 0 yields six cards. The dates run from 15 January (prop-1)
  // to 1 May (prop-7), and the undated prop-2 and prop-4 fall behind the cap.
  auto cards = loadOwnerActiveListings(s.h, pm, "", 0);
  std::vector<std::string> order;
  for (const auto& c : cards) order.push_back(c.Slug);
  EXPECT_EQ(order, (std::vector<std::string>{"prop-1", "prop-5", "prop-3", "prop-0", "prop-6", "prop-7"}));
  auto excluded = loadOwnerActiveListings(s.h, pm, "prop-1", 5);
  EXPECT_EQ(excluded.size(), 5u);
  EXPECT_EQ(excluded.front().Slug, "prop-5");
  EXPECT_EQ(count(fees(8, std::nullopt, false).res.body, "href=\"/rent/prop-"), 6);

  // The enquiry: the lead, then the mail to the manager.
  Fields ok = {{"name", "Jane Smith"}, {"email", "jane@example.com"},
               {"rent_sought", "550"}, {"move_in_date", "2025-03-05"},
               {"phone", "021 1"},     {"message", "Hello"}};
  auto sent = s.post(UIFindPMContact, "/find-a-pm/harbour/contact", ok, {{"slug", "harbour"}});
  EXPECT_EQ(sent.res.status, 303);
  EXPECT_EQ(sent.location(), "/find-a-pm/harbour/sent");
  // Worked through for $550 a week at 8%: 0.08 x 550 x 47 2/3 is $2,097.33, plus $550 letting fee,
  // $225 and $150 makes $3,022.33, stored as 302233 cents. The manager is both the addressee and
  // the owner of the lead.
  EXPECT_EQ(
      s.admin(
          "SELECT source || '|' || source_slug || '|' || rent_sought_cents || '|' || estimated_annual_value_cents || "
          "'|' || move_in_date || '|' || pm_owner_id || '|' || owner_id FROM pm_directory_leads"),
      "directory|harbour|55000|302233|2025-03-05|" + pm + "|" + pm);
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("Subject: New enquiry: Harbour Lettings - Jane Smith"));
  // The manager's reply goes to the person who enquired, not to the sending mailbox.
  EXPECT_THAT(mails[0], HasSubstr("Reply-To: jane@example.com"));
  const std::string text = applicantcases::mailBody(mails[0]);
  EXPECT_THAT(text, HasSubstr("Budget: $550/wk"));
  EXPECT_THAT(text, HasSubstr("Move in: 5 Mar 2025"));
  // Here 7.5% of $700 over 47 2/3 weeks is $2,502.50; with $700, $225 and $150 added that makes
  // $3,577.50.
  EXPECT_EQ(estimatedAnnualValueCents(70000, 7.5), 357750);
  EXPECT_EQ(estimatedAnnualValueCents(55000, std::nullopt), std::nullopt);
  EXPECT_EQ(rentSoughtCents("abc"), std::nullopt);
  EXPECT_EQ(rentSoughtCents("-5"), std::nullopt);
  EXPECT_EQ(rentSoughtCents("550.5"), 55050);

  struct Case {
    std::string field, value, flash;
  };
  // Each case changes one field of a valid form. The digit in "c0m" is enough for the address to
  // be refused, and the message is too long at 3001 bytes.
  for (const auto& c : {Case{"name", std::string(101, 'n'), "ERR:flash.contact_too_long"},
                        Case{"name", "   ", "ERR:flash.contact_name_email_required"},
                        Case{"email", "jane@example.c0m", "ERR:flash.contact_invalid_email"},
                        Case{"message", std::string(3001, 'm'), "ERR:flash.contact_too_long"}}) {
    Fields f = ok;
    for (auto& kv : f)
      if (kv.first == c.field) kv.second = c.value;
    auto r = s.post(UIFindPMContact, "/find-a-pm/harbour/contact", f, {{"slug", "harbour"}});
    EXPECT_EQ(r.location(), "/find-a-pm/harbour?flash=" + c.flash) << c.field;
  }
  // ESC, BEL and NUL in any text field: refused with that field's message, nothing stored.
  const std::pair<std::string, std::string> texts[] = {{"name", "Name"},
                                                       {"email", "Email"},
                                                       {"phone", "Phone"},
                                                       {"suburb", "Suburb"},
                                                       {"message", "Message"},
                                                       {"rent_sought", "Rent sought"},
                                                       {"move_in_date", "Move-in date"}};
  // Seven fields times three controls make 21 posts. The NUL is built with a length, because a
  // string made from the literal "\0" would be empty and test nothing.
  for (const auto& [name, label] : texts)
    for (const std::string& control : {std::string("\x1b[2J"), std::string("\a"), std::string(1, '\0')}) {
      Fields f = ok;
      // The suburb is not part of the valid form and has to be appended; the other fields are
      // replaced in place. In the email the control goes before the "@", so the address keeps its
      // shape.
      bool set = false;
      for (auto& kv : f)
        if (kv.first == name)
          kv.second = name == "email" ? "jane" + control + "@example.com" : "Ja" + control + "ne", set = true;
      if (!set) f.emplace_back(name, "Ja" + control + "ne");
      auto r = s.post(UIFindPMContact, "/find-a-pm/harbour/contact", f, {{"slug", "harbour"}});
      const std::string want = "/find-a-pm/harbour?flash=ERR:flash.contact_field_refused|";
      EXPECT_TRUE(r.location().starts_with(want)) << name << ": " << r.location();
      // The redirect's location is used as the next target, so the page reads the flash just as a
      // browser following it would, and has to turn it into a sentence naming the field.
      auto page = s.get(UIFindPMDetail, r.location(), {{"slug", "harbour"}});
      EXPECT_TRUE(page.has(label + ": holds a control character that cannot be stored.")) << name;
    }
  // The honeypot: the thank-you page, nothing stored or sent; an unknown manager: to the directory.
  Fields honey = ok;
  honey.push_back({"hp", "x"});
  EXPECT_EQ(s.post(UIFindPMContact, "/find-a-pm/harbour/contact", honey, {{"slug", "harbour"}}).location(),
            "/find-a-pm/harbour/sent");
  EXPECT_EQ(s.post(UIFindPMContact, "/find-a-pm/nobody/contact", ok, {{"slug", "nobody"}}).location(), "/find-a-pm");
  // Of all the posts so far the first one alone left a lead: the refusals, the 21 control
  // characters, the honeypot and the unknown manager stored none.
  EXPECT_EQ(s.admin("SELECT COUNT(*)::text FROM pm_directory_leads"), "1");
  // A send that fails: the lead stays stored.
  s.cfg.SMTPPort = "1";
  EXPECT_EQ(s.post(UIFindPMContact, "/find-a-pm/harbour/contact", ok, {{"slug", "harbour"}}).location(),
            "/find-a-pm/harbour/sent");
  // The visitor is sent to the thank-you page even though the mail failed, because the lead was
  // stored before sending and the enquiry is not lost.
  EXPECT_EQ(s.admin("SELECT COUNT(*)::text FROM pm_directory_leads"), "2");
  auto thanks = s.get(UIFindPMContactSuccess, "/find-a-pm/harbour/sent", {{"slug", "harbour"}});
  EXPECT_TRUE(thanks.has("We&#39;ve delivered your message to Harbour Lettings."));
  // An unknown slug still gets the thank-you page, with a general phrase in place of the company
  // name.
  EXPECT_TRUE(s.get(UIFindPMContactSuccess, "/find-a-pm/x/sent", {{"slug", "x"}}).has("to the property manager."));
}

}  // namespace pmdircases
}  // namespace handler
