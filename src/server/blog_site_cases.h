// The blog through the whole landlord router, on either database: the read-depth beacon (cloud
// edition only) writing through its queue, and the operator's blog statistics over the rows.
#pragma once
#include <nlohmann/json.hpp>

#include <thread>

#include "blog/catalogue.h"
#include "blog/reads.h"
#include "handler/public/blog.h"
#include "server/overlord_cases.h"
#include "templates/helpers.h"

namespace blogtest {

using overlordtest::at;
using overlordtest::Console;

// Sends reads through the router, waits for the queue to write them, then checks the rows. The
// wait gives up after 200 rounds of 25 ms, about five seconds, and the counts below then fail.
inline void RunBeacon(store::Store& db) {
  Console c(db, false, "127.0.0.1/32");
  // The visitor hash includes the New Zealand day. 13:00 UTC on the 23rd is already the 24th
  // there, so a hash made with the UTC day would not match the ones expected below.
  c.clock.Set(at(2026, 5, 23, 13, 0));  // 1am on 24 May in New Zealand
  auto ok = c.call("GET", "/blog/x/05");
  EXPECT_EQ(ok.status, 204);
  EXPECT_EQ(ok.body, "");
  // 0 and 6 lie just outside the range 1 to 5; the others are not plain ASCII digits. A sign or a
  // decimal point is refused even where the number itself would fit.
  for (const char* bad : {"0", "6", "+1", "1.0", "%D9%A1", "-1"}) {
    auto r = c.call("GET", std::string("/blog/x/") + bad);
    EXPECT_EQ(r.status, 404) << bad;
    EXPECT_NE(r.body.find("404 page not found"), std::string::npos) << bad;
  }
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(c.call("GET", "/blog/tenant-rights-nz/1", "", "", {{"X-Forwarded-For", "203.0.113.7"}}).status, 204);
  // This address appears only in the header, so the matching hash below also proves that the
  // forwarded address was used and not the connection's own.
  EXPECT_EQ(c.call("GET", "/blog/tenant-rights-nz/2", "", "", {{"X-Forwarded-For", "2001:db8::7"}}).status, 204);
  // The rows arrive through the writer's queue, a moment after the answers.
  for (int i = 0; i < 200 && c.count("SELECT COUNT(*) FROM blog_reads") < 4; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // Two rows for the same visitor and checkpoint (no uniqueness), one hash for both.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM blog_reads WHERE slug = 'tenant-rights-nz' AND milestone = 1 AND "
                    "ip_hash = 'f92a61f5ad519e0c'"),
            2);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM blog_reads WHERE milestone = 2 AND ip_hash = $1",
                    {blog::BlogReadHash("2001:db8::7", "2026-05-24", "tenant-rights-nz")}),
            1);
  // The leading zero of 05 is accepted, and the row holds the number 5.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM blog_reads WHERE slug = 'x' AND milestone = 5"), 1);
  // One read of x, two at milestone 1 and one at milestone 2 make 4, so the refused requests left
  // no rows.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM blog_reads"), 4);
  // No /nz or /au form: those paths are article addresses, and a slug with a slash is no article.
  EXPECT_EQ(c.call("GET", "/nz/blog/x/1").status, 404);
}

// The settings are put in place before the pages are requested, because the templates read them
// while rendering.
inline void RunNoBeaconSelfHosted(store::Store& db) {
  db.ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1::uuid, 'o@example.test', 'O')", {runtime::New()});
  html::Settings st;
  st.selfHostedMode = true;
  st.PublicSiteDomain = "example.test";
  html::SetSettings(st);
  Console c(db, true);
  EXPECT_EQ(c.call("GET", "/blog/x/1").status, 404);
  EXPECT_EQ(c.call("GET", "/blog").status, 200);
  auto art = c.call("GET", "/blog/tenant-rights-nz");
  EXPECT_EQ(art.status, 200);
  // The article keeps its ordinary script and loses only the beacon's, so no page asks for the
  // address that answers 404 here.
  EXPECT_NE(art.body.find("/static/blog.js"), std::string::npos);
  EXPECT_EQ(art.body.find("blog-beacon.js"), std::string::npos);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM blog_reads"), 0);
  // Puts the defaults back for the cases that run afterwards. The checks above are all EXPECT,
  // which does not leave the function, so this line is reached even after one fails.
  html::SetSettings({});
}

// Writes rows straight into the table with chosen hashes and times, so it depends on neither the
// beacon nor its queue, and then reads the figures from the operator's page.
inline void RunStats(store::Store& db) {
  Console c(db);
  const std::string op = c.addOperator("stats@example.test", "pw", false);
  const auto now = at(2026, 5, 24, 0, 0);  // midday in New Zealand
  c.clock.Set(now);
  auto read = [&](const std::string& slug, int milestone, const std::string& hash, runtime::TimePoint t) {
    db.ExecNoRLS("INSERT INTO blog_reads (slug, milestone, ip_hash, created_at) VALUES ($1, $2, $3, $4)",
                 {slug, milestone, hash, t});
  };
  // Two visitors at milestones 1 to 3 give six rows. The third visitor below stops at milestone 1,
  // which makes the share for milestones 2 and 3 two out of three.
  for (const char* who : {"aaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbb"})
    for (int m = 1; m <= 3; ++m) read("tenant-rights-nz", m, who, now - std::chrono::hours(2));
  read("tenant-rights-nz", 1, "cccccccccccccccc", now - std::chrono::hours(30));
  read("tenant-rights-nz", 1, "aaaaaaaaaaaaaaaa", now - std::chrono::hours(1));     // a second read counts once
  read("bond-refund-nz", 1, "dddddddddddddddd", now - std::chrono::hours(24 * 8));  // outside 7 days

  auto page = c.call("GET", "/overlord/blog-stats", c.session(op));
  ASSERT_EQ(page.status, 200);
  const std::string& b = page.body;
  size_t row = b.find(">tenant-rights-nz</a>");
  ASSERT_NE(row, std::string::npos);
  EXPECT_NE(b.find(">bond-refund-nz</a>"), std::string::npos);
  EXPECT_LT(row, b.find(">bond-refund-nz</a>"));  // by milestone-1 readers, highest first
  // Cuts out this article's row, from its link to the end of the row, so a figure in another row
  // cannot satisfy the checks.
  const std::string tr = b.substr(row, b.find("</tr>", row) - row);
  EXPECT_NE(tr.find(">3<"), std::string::npos) << tr;  // milestone 1: three visitors
  // 2 of 3 readers is 66.67 percent; the page cuts the fraction off and does not round up to 67.
  EXPECT_NE(tr.find(">2 <span class=\"text-xs text-gray-500\">66%</span>"), std::string::npos) << tr;
  EXPECT_NE(tr.find("width:66%"), std::string::npos) << tr;
  // Nobody reached milestones 4 and 5, and they still appear, as 0 with 0%.
  EXPECT_NE(tr.find(">0 <span class=\"text-xs text-gray-500\">0%</span>"), std::string::npos) << tr;

  // The bond-refund-nz row is eight days old, 16 May 00:00 UTC. The period starts at midnight on
  // 18 May in New Zealand, which is 17 May 12:00 UTC, so the row falls out.
  auto week = c.call("GET", "/overlord/blog-stats?period=7d", c.session(op)).body;
  EXPECT_NE(week.find(">tenant-rights-nz</a>"), std::string::npos);
  EXPECT_EQ(week.find(">bond-refund-nz</a>"), std::string::npos);
  EXPECT_NE(c.call("GET", "/overlord/blog-stats?period=all", c.session(op)).body.find(">bond-refund-nz</a>"),
            std::string::npos);
  // The period starts at a New Zealand midnight: 7 days = today and the six before.
  EXPECT_EQ(handler::blogStatsPeriodStart("7d", now), at(2026, 5, 17, 12, 0));
  EXPECT_EQ(c.call("GET", "/overlord/blog-stats").status, 303);  // operators only
}

// The slugs of the list page's entries, in page order.
inline std::vector<std::string> listedSlugs(const std::string& page) {
  std::vector<std::string> out;
  // The class names are part of the match, so other links to articles on the page are not counted.
  // A change to this markup gives an empty list, which the size check in RunPages reports.
  const std::string open = "<article class=\"border-b border-gray-200 pb-8\"><a href=\"/blog/";
  // Each search resumes one character past the last match; starting at p again would find the same
  // entry for ever.
  for (size_t p = page.find(open); p != std::string::npos; p = page.find(open, p + 1)) {
    size_t from = p + open.size();
    out.push_back(page.substr(from, page.find('"', from) - from));
  }
  return out;
}

// Every object's member names in ascending byte order, at every level.
inline bool keysSorted(const nlohmann::ordered_json& j) {
  // Needs ordered_json, which keeps members in the order of the text. The plain json type sorts
  // them itself, and the check would then pass for any input.
  if (j.is_object()) {
    std::string last;
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      // The first member has nothing to be compared with, hence the flag: an empty first name
      // would otherwise fail against the empty start value.
      if (!first && !(last < it.key())) return false;
      last = it.key();
      first = false;
      if (!keysSorted(it.value())) return false;
    }
  }
  // The order of array elements is free; only the objects inside them are checked. Plain values
  // fall through to true.
  if (j.is_array())
    for (const auto& e : j)
      if (!keysSorted(e)) return false;
  return true;
}

// Walks the public blog in one run: the list, the redirects, one article with its structured data,
// the survey card, the related articles and the escaping.
inline void RunPages(store::Store& db) {
  html::Settings st;
  // Both domains are set to a name other than the instance's own host, so the checks below can
  // tell which of the two a page used.
  st.AppDomain = st.PublicSiteDomain = "example.test";
  html::SetSettings(st);
  Console c(db);

  // The list: 47 articles, newest first, equal dates in catalogue order.
  auto list = c.call("GET", "/blog");
  ASSERT_EQ(list.status, 200);
  EXPECT_NE(list.body.find("<title>Blog - TallowBrook</title>"), std::string::npos);
  auto slugs = listedSlugs(list.body);
  // Has to be an ASSERT: the comparison below reads the first four entries and would run past the
  // end of a shorter list.
  ASSERT_EQ(slugs.size(), 47u);
  EXPECT_EQ(overlordtest::occurrences(list.body, "<article "), 47u);
  EXPECT_EQ(std::vector<std::string>(slugs.begin(), slugs.begin() + 4),
            (std::vector<std::string>{"landlord-mileage-log-ird-nz", "nz-rental-property-tax-guide",
                                      "what-is-market-rent-nz", "xero-property-management-nz"}));
  EXPECT_EQ(slugs.back(), "best-property-management-software-nz");
  // In Māori the heading is translated, while the date and the tag keep their English form.
  auto mi = c.call("GET", "/blog?lang=mi").body;
  EXPECT_NE(mi.find("<time>24 May 2026</time>"), std::string::npos);
  EXPECT_NE(mi.find(">nz-law</span>"), std::string::npos);
  EXPECT_NE(mi.find("Rangitaki"), std::string::npos);
  for (const std::string prefix : {"/au", "/nz"}) {
    auto p = c.call("GET", prefix + "/blog").body;
    // The prefixed pages list the same articles in the same order but name themselves as
    // canonical.
    EXPECT_EQ(listedSlugs(p), slugs) << prefix;
    EXPECT_NE(p.find("<link rel=\"canonical\" href=\"https://example.test" + prefix + "/blog\">"), std::string::npos);
  }
  EXPECT_NE(c.call("GET", "/au/blog").body.find("href=\"https://example.test/au/\""), std::string::npos);
  // The applicant card leads to the applicant portal's sign-up page, which lives under /apply/.
  {
    const auto dual = c.call("GET", "/blog/bond-refund-nz").body;
    EXPECT_NE(dual.find("href=\"https://apply.example.test/apply/register\""), std::string::npos);
    EXPECT_EQ(dual.find("href=\"https://apply.example.test/register\""), std::string::npos);
  }

  // Retired and unknown slugs.
  struct Redirect {
    std::string from, to;
  };
  // Each case pairs a request with its exact target. The country prefix is dropped, and a known
  // language is kept in normal form, so ZH becomes zh-cn. An empty or unknown language is left
  // out, and a slug in the wrong case counts as unknown and leads to the list.
  for (const auto& r :
       std::vector<Redirect>{{"/au/blog/tenant-background-checks-nz?lang=mi", "/blog/tenant-screening-nz?lang=mi"},
                             {"/nz/blog/tenant-background-checks-nz?lang=ZH", "/blog/tenant-screening-nz?lang=zh-cn"},
                             {"/blog/heating-requirements-nz-rental?lang=", "/blog/healthy-homes-standards-nz"},
                             {"/blog/heating-requirements-nz-rental?lang=%0d%0aX:1",
                              "/blog/healthy-homes-standards-nz"},
                             {"/blog/Healthy-Homes-Standards-NZ", "/blog"},
                             {"/au/blog/no-such-article", "/blog"}}) {
    auto res = c.call("GET", r.from);
    EXPECT_EQ(res.status, 301) << r.from;
    EXPECT_EQ(res.headers.Get("Location"), r.to) << r.from;
    // The encoded line break in one of the cases would start a header named X if the language were
    // copied into Location as it came.
    EXPECT_TRUE(res.headers.Get("X").empty()) << r.from;
  }

  // The article page and its structured data.
  auto art = c.call("GET", "/blog/xero-property-management-nz");
  ASSERT_EQ(art.status, 200);
  const std::string& b = art.body;
  EXPECT_EQ(overlordtest::occurrences(b, "<script type=\"application/ld+json\">"), 1u);
  // 35 is the length of the opening tag, so from is the first character of the JSON. It must
  // change if the tag does.
  size_t from = b.find("<script type=\"application/ld+json\">") + 35;
  const std::string ld = b.substr(from, b.find("</script>", from) - from);
  // rfind with position 0 tests only the start of the string. The expected text also fixes the
  // compact form, without spaces between members.
  EXPECT_EQ(ld.rfind("{\"@context\":\"https://schema.org\",\"@type\":\"BlogPosting\",\"articleSection\":", 0), 0u)
      << ld;
  auto j = nlohmann::ordered_json::parse(ld);
  EXPECT_TRUE(keysSorted(j)) << ld;
  EXPECT_EQ(j["datePublished"], "2026-05-21");
  EXPECT_EQ(j["dateModified"], "2026-05-21");
  EXPECT_EQ(j["inLanguage"], "en-NZ");
  EXPECT_EQ(j["url"], "https://example.test/blog/xero-property-management-nz");
  EXPECT_EQ(j["mainEntityOfPage"]["@id"], "https://example.test/blog/xero-property-management-nz");
  EXPECT_EQ(j["keywords"].size(), 4u);
  EXPECT_EQ(b.find(c.cfg.AppDomain), std::string::npos);  // never the instance's own host
  EXPECT_NE(b.find("/static/blog-beacon.js"), std::string::npos);
  EXPECT_NE(b.find("<h1 class=\"mt-4 text-3xl font-bold text-gray-900 leading-tight\">Xero for NZ Landlords"),
            std::string::npos);
  EXPECT_NE(b.find(std::string(blog::kDefaultBlogByline)), std::string::npos);
  // The subject is percent-encoded, with %20 for a space and %3A for the colon, while the & before
  // body is written as &amp; because the link sits in an HTML attribute.
  EXPECT_NE(b.find("mailto:?subject=Xero%20for%20NZ%20Landlords%3A%20Syncing"), std::string::npos);
  EXPECT_NE(b.find("&amp;body=https%3A%2F%2Fexample.test%2Fblog%2Fxero-property-management-nz\""), std::string::npos);

  // The survey card: no cookie or an empty one shows it; any answer hides it.
  EXPECT_NE(b.find("id=\"blog-survey\""), std::string::npos);
  EXPECT_NE(c.call("GET", "/blog/xero-property-management-nz", "tb_aud=").body.find("id=\"blog-survey\""),
            std::string::npos);
  EXPECT_EQ(c.call("GET", "/blog/xero-property-management-nz", "tb_aud=x").body.find("id=\"blog-survey\""),
            std::string::npos);

  // Related articles, in Māori too (the English text stands in for the missing translation).
  auto related = c.call("GET", "/nz/blog/tenant-rights-nz?lang=mi").body;
  EXPECT_NE(related.find("id=\"blog-related-title\""), std::string::npos);
  size_t last = 0;
  for (const char* slug : {"letting-fees-nz-who-pays", "landlord-mileage-log-ird-nz", "nz-rental-property-tax-guide"}) {
    size_t at = related.find(std::string("href=\"/blog/") + slug + "\" class=\"block rounded-xl");
    EXPECT_NE(at, std::string::npos) << slug;
    // Each card has to come later on the page than the one before, which checks the order as well
    // as the presence.
    EXPECT_GT(at, last) << slug;
    last = at;
  }
  EXPECT_EQ(overlordtest::occurrences(related, "\" class=\"block rounded-xl border border-gray-200 bg-white p-4"), 3u);
  const auto* rights = blog::FindBlogArticle("tenant-rights-nz");
  for (const char* loc : {"en", "mi", "zh-cn"}) {
    auto r = handler::relatedArticles(*rights, loc);
    // Stops here on a wrong size, because r[0] is read next.
    ASSERT_EQ(r.size(), 3u) << loc;
    EXPECT_EQ(r[0].Slug, "letting-fees-nz-who-pays");
    EXPECT_EQ(r[0].Date, "15 Apr 2026");
  }
  // The English fallback does not reach every locale name: this one gets no related articles at
  // all.
  EXPECT_TRUE(handler::relatedArticles(*rights, "pseudo").empty());

  // Structured data escapes what could end the script element.
  html::BlogPostData d;
  d.Title = "Rent & bond </script> \xe2\x80\xa8";
  d.Tags = {"NZ law"};
  const std::string el = html::blogJSONLD(d);
  EXPECT_NE(el.find("\"headline\":\"Rent \\u0026 bond \\u003c/script\\u003e \\u2028\""), std::string::npos) << el;
  EXPECT_EQ(overlordtest::occurrences(el, "</script>"), 1u);
  d.Tags.clear();
  // Without tags the keywords member is left out altogether; it is not written as an empty list.
  EXPECT_EQ(html::blogJSONLD(d).find("keywords"), std::string::npos);
  html::SetSettings({});
}

}  // namespace blogtest
