// The article catalogue: the fixed table of slugs, dates, titles, tags and flags in catalogue
// order, joined at start with each article's texts (summary, lede, Markdown body) carried in the
// executable from assets/blog/<slug>.md, and the table of retired addresses.
#include "blog/catalogue.h"
#include "runtime/month_names.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>

#include "blog/markdown.h"
#include "blogfiles.h"

namespace blog {
namespace {

// Fills the fifth position of a table row, where the other rows write false. build() carries it
// over into BlogArticle::DualAudience.
constexpr bool D = true;  // DualAudience

// Rows of entries() are filled by position, so the field order here must match the order in the
// table. Three ints stand side by side as year, month, day; a swapped pair still compiles and
// shows up as a wrong publication date.
struct Entry {
  // The name of the text file without ".md" and the key FindBlogArticle compares. It must be
  // unique: with two equal slugs the lookup would return the earlier row for both.
  std::string_view slug;
  int y, m, d;
  bool dual;
  std::string_view title;
  std::vector<std::string_view> tags;
};

// Catalogue order: finance (8), healthy homes (1), healthy-homes checklist (1), market (7),
// operations (5), strategy (7), tenancy law (13), tenant (4), Xero (1).
const std::vector<Entry>& entries() {
  // Built on the first call and kept until the process ends; C++ makes that first initialisation
  // thread-safe. The views in the rows point to string literals, so they outlive the table. A new
  // row also needs its text under the same slug, or build() throws.
  static const std::vector<Entry> e = {
      // finance
      {"why-four-rental-properties-not-two",
       2026,
       4,
       10,
       false,
       "Why I Bought Four Rental Properties, Not Two",
       {"property-investment", "portfolio", "cashflow", "landlord", "nz", "yields"}},
      {"the-real-cost-of-property-management-nz",
       2026,
       4,
       2,
       false,
       "The Real Cost of Property Management in NZ (2026): What the Fee Schedule Does Not Tell You",
       {"property-management", "fees", "costs", "self-managing", "nz"}},
      {"how-much-do-property-managers-charge-nz",
       2026,
       4,
       15,
       false,
       "How Much Do Property Managers Charge in NZ? (2026 Fee Breakdown)",
       {"property-management", "fees", "letting-fees", "comparison", "landlord", "nz"}},
      {"property-management-cost-nz",
       2026,
       5,
       1,
       false,
       "The True Annual Cost of a Property Manager in NZ (Not Just the Percentage)",
       {"property-management", "costs", "fees", "landlord", "nz"}},
      {"letting-fees-nz-who-pays",
       2026,
       4,
       15,
       false,
       "Letting Fees in NZ: Who Pays, What They Cover, and How Much (2026)",
       {"letting-fees", "fees", "tenancy", "nz-law", "landlord", "rta"}},
      {"rental-property-depreciation-nz",
       2026,
       5,
       13,
       false,
       "Rental Property Depreciation in NZ: Why It's Gone, What Replaced It, and What Small Investors Can Do",
       {"depreciation", "tax", "ird", "deductions", "landlord", "nz"}},
      {"landlord-mileage-log-ird-nz",
       2026,
       5,
       24,
       false,
       "Claiming Vehicle Expenses for Your Rental Property in NZ: The IRD Kilometre Rate Method",
       {"mileage", "vehicle", "ird", "deduction", "tax", "landlord", "nz-law"}},
      {"nz-rental-property-tax-guide",
       2026,
       5,
       24,
       false,
       "NZ Rental Property Tax: What I Wish I'd Known Earlier",
       {"tax", "ird", "ir3r", "deductions", "landlord", "nz-law"}},
      // healthy homes
      {"healthy-homes-standards-nz",
       2026,
       5,
       13,
       false,
       "Healthy Homes Standards NZ: Complete Landlord Compliance Guide (2026)",
       {"healthy-homes", "landlord", "nz-law", "compliance", "checklist"}},
      // healthy-homes checklist
      {"healthy-homes-checklist-nz",
       2026,
       4,
       28,
       false,
       "Healthy Homes Standards NZ: Compliance Checklist (2026)",
       {"healthy-homes", "landlord", "nz-law", "compliance", "checklist"}},
      // market
      {"rental-application-australia",
       2026,
       4,
       9,
       false,
       "How to Get Approved for a Rental Property in Australia",
       {"australia", "tenants", "rental-application", "apply", "au"}},
      {"nz-rental-yield-inflation-2026",
       2026,
       5,
       1,
       false,
       "Should NZ Property Investors Sell Right Now?",
       {"yields", "interest-rates", "cgt", "investment", "rental-market", "landlord", "nz"}},
      {"auckland-rental-market-q1-2026",
       2026,
       3,
       29,
       false,
       "Auckland Rental Market: What Landlords Are Charging Right Now (March 2026)",
       {"auckland", "rental-market", "market-data", "rent", "nz"}},
      {"tenancy-tribunal-guide-nz",
       2026,
       3,
       28,
       D,
       "Going to the Tenancy Tribunal in NZ: What I Wish Someone Had Told Me",
       {"tribunal", "arrears", "tenant-disputes", "nz-law"}},
      {"wellington-rental-market-q1-2026",
       2026,
       5,
       13,
       false,
       "Wellington Rental Market Q1 2026: What Landlords Are Seeing Right Now",
       {"wellington", "rental-market", "market-data", "rent", "nz"}},
      {"christchurch-rental-market-q1-2026",
       2026,
       5,
       13,
       false,
       "Christchurch Rental Market Q1 2026: The Rebuild Dividend Is Unwinding",
       {"christchurch", "canterbury", "rental-market", "market-data", "nz"}},
      {"what-is-market-rent-nz",
       2026,
       5,
       24,
       false,
       "What Is Market Rent in NZ and How Do You Set It for Your Property?",
       {"market-rent", "rent", "pricing", "data", "landlord", "nz-law"}},
      // operations
      {"property-inspection-nz-landlord-guide",
       2026,
       4,
       11,
       false,
       "How Often Can NZ Landlords Inspect a Rental? (Every 4 Weeks + 48h Notice)",
       {"inspections", "property-inspection", "notice", "tenancy", "rta", "landlord", "nz-law"}},
      {"rent-increase-notice-nz",
       2026,
       4,
       11,
       false,
       "NZ Rent Increase Notice: 60-Day Template and Checklist [2026]",
       {"rent-increase", "notice", "rent", "tenancy", "rta", "landlord", "nz-law"}},
      {"landlord-insurance-nz-guide",
       2026,
       4,
       11,
       false,
       "Landlord Insurance NZ: What You Actually Need (And What Most Policies Won't Cover)",
       {"landlord-insurance", "risk", "rental-property", "landlord", "nz"}},
      {"landlord-record-keeping-nz",
       2026,
       4,
       9,
       false,
       "Landlord Record Keeping in New Zealand: What to Track, How to Track It, and What IRD Expects",
       {"accounting", "ird", "tax", "rental-property", "landlord", "nz-law"}},
      {"how-to-lodge-bond-nz",
       2026,
       3,
       15,
       false,
       "How to Lodge a Bond in NZ (I've Done It 14+ Times)",
       {"bond", "mbie", "tenancy", "landlord", "nz-law"}},
      // strategy
      {"choosing-property-manager-nz",
       2026,
       4,
       9,
       false,
       "How to Choose a Property Management Company in New Zealand",
       {"property-management", "comparison", "fees", "landlord", "nz"}},
      {"why-i-self-manage-rental-properties",
       2026,
       3,
       31,
       false,
       "Why I Self-Manage My Rental Properties (And Why You Should Consider It)",
       {"self-managing", "property-management", "costs", "landlord", "nz"}},
      {"best-property-management-software-nz",
       2026,
       3,
       1,
       false,
       "Best Property Management Software NZ 2026: I Tried Them All, Then Built My Own",
       {"software", "landlord-tools", "comparison", "self-managing", "property-management", "landlord", "nz"}},
      {"first-rental-property-nz-guide",
       2026,
       4,
       17,
       false,
       "Buying Your First Rental Property in NZ: What I Wish Someone Had Told Me in 2019",
       {"property-investment", "investment", "rental-property", "cashflow", "landlord", "nz"}},
      {"switch-property-manager-nz",
       2026,
       4,
       25,
       false,
       "How to Switch Property Managers in New Zealand (Without the Headache)",
       {"property-management", "self-managing", "tenancy", "landlord", "nz"}},
      {"landlord-accounting-software-nz",
       2026,
       5,
       2,
       false,
       "Landlord Accounting Software NZ: Do You Need Xero, or Something Purpose-Built?",
       {"accounting", "xero", "software", "landlord-tools", "tax", "landlord", "nz"}},
      {"yardi-nz",
       2026,
       5,
       2,
       false,
       "Does Yardi Work in New Zealand? A Short Answer for NZ Landlords",
       {"software", "property-management", "comparison", "nz"}},
      // tenancy law
      {"tenancy-agreement-nz-guide",
       2026,
       4,
       12,
       false,
       "NZ Tenancy Agreement: What to Include and What to Watch Out For",
       {"tenancy", "fixed-term", "periodic", "rta", "landlord", "nz-law"}},
      {"landlord-rights-nz",
       2026,
       4,
       12,
       false,
       "Landlord Rights in NZ: What You Can and Cannot Do Under the RTA",
       {"rights", "rta", "tenancy", "landlord", "nz-law"}},
      {"smoke-alarm-requirements-nz-rental",
       2026,
       4,
       12,
       false,
       "Smoke Alarm Requirements for NZ Rental Properties: What Landlords Must Do",
       {"smoke-alarms", "compliance", "maintenance", "landlord", "nz-law"}},
      {"bond-refund-nz",
       2026,
       4,
       11,
       D,
       "NZ Bond Refund: How Long It Takes (3-5 Days) + What to Do if Disputed",
       {"bond", "mbie", "tenant-disputes", "tenants", "nz-law"}},
      {"pet-policy-rental-nz",
       2026,
       4,
       11,
       D,
       "Pets in NZ Rentals: What Landlords Can and Cannot Do",
       {"pets", "rta-2024", "tenancy", "landlord", "nz-law"}},
      {"water-charges-nz-rental",
       2026,
       4,
       11,
       D,
       "Water Charges in NZ Rentals: What Landlords Can (and Can't) Charge",
       {"water", "utilities", "tenancy", "landlord", "nz-law"}},
      {"mould-in-rental-property-nz",
       2026,
       4,
       11,
       D,
       "Mould in NZ Rentals: Who Is Responsible and What You Must Do",
       {"mould", "healthy-homes", "maintenance", "landlord", "nz-law"}},
      {"subletting-nz-landlord-rules",
       2026,
       4,
       11,
       D,
       "Subletting NZ: When Can Tenants Sublet and How Landlords Consent",
       {"subletting", "tenancy", "rta", "landlord", "nz-law"}},
      {"periodic-vs-fixed-term-tenancy-nz",
       2026,
       4,
       11,
       false,
       "Periodic vs Fixed-Term Tenancy in NZ: Which One Should You Use?",
       {"tenancy-type", "nz-law", "landlord", "rta-2024", "periodic", "fixed-term"}},
      {"ending-a-tenancy-nz",
       2026,
       4,
       11,
       D,
       "How to End a Tenancy in NZ: Notice Periods, Rules, and What Goes Wrong",
       {"notice", "eviction", "periodic", "rta", "landlord", "nz-law"}},
      {"evicting-a-tenant-nz",
       2026,
       4,
       15,
       false,
       "How Eviction Actually Works in NZ: No DIY, Tribunal Order + Bailiff",
       {"eviction", "tribunal", "arrears", "landlord", "nz-law"}},
      {"nz-tenancy-law-changes-2025",
       2026,
       4,
       25,
       false,
       "NZ Tenancy Law Changes 2025: What Landlords Need to Know",
       {"nz-law", "landlord", "rta", "tenancy-law", "2025"}},
      {"landlord-entry-without-notice-nz",
       2026,
       5,
       13,
       D,
       "Can a NZ Landlord Enter Without Notice? (The Short Answer Is No)",
       {"rights", "inspections", "notice", "tenancy", "landlord", "nz-law"}},
      // tenant
      {"tenant-screening-nz",
       2026,
       4,
       9,
       false,
       "How to Screen Tenants for Your Rental Property in New Zealand (2026 Checklist)",
       {"tenant-screening", "rental-application", "vacancy", "risk", "landlord", "nz-law"}},
      {"flatting-nz-what-landlords-see",
       2026,
       3,
       30,
       D,
       "Flatting in NZ: What Your Landlord Sees That You Don't",
       {"tenants", "flatting", "apply", "nz"}},
      {"rental-application-tips-tenants-nz",
       2026,
       3,
       30,
       D,
       "How to Get a Rental in NZ: What Landlords Actually Look For",
       {"tenants", "rental-application", "apply", "nz"}},
      {"tenant-rights-nz",
       2026,
       4,
       15,
       false,
       "Tenant Rights NZ: The 2026 Guide to What Your Landlord Can and Cannot Do",
       {"tenant-rights", "nz-law", "rta", "bond", "tenant"}},
      // Xero
      {"xero-property-management-nz",
       2026,
       5,
       21,
       false,
       "Xero for NZ Landlords: Syncing Your Rental to Your Accountant",
       {"landlord-tools", "tax", "software", "landlord"}},
  };
  return e;
}

// Retired slug to the slug that replaced it. Each target here is a slug in entries(), and none is
// itself a retired slug, so one lookup reaches the final address. Nothing checks this when the
// program runs: whoever renames or drops an article has to correct the targets by hand.
const std::map<std::string_view, std::string_view>& legacy() {
  static const std::map<std::string_view, std::string_view> m = {
      {"insulation-requirements-nz-rental", "healthy-homes-standards-nz"},
      {"ventilation-requirements-nz-rental", "healthy-homes-standards-nz"},
      {"heating-requirements-nz-rental", "healthy-homes-standards-nz"},
      {"draught-stopping-nz-rental", "healthy-homes-standards-nz"},
      {"moisture-drainage-requirements-nz-rental", "healthy-homes-standards-nz"},
      {"healthy-homes-compliance-checklist", "healthy-homes-checklist-nz"},
      {"property-management-fees-nz-comparison", "the-real-cost-of-property-management-nz"},
      {"tenant-background-checks-nz", "tenant-screening-nz"},
      {"rental-property-tax-guide-nz", "landlord-record-keeping-nz"},
      {"tenant-not-paying-rent-nz", "ending-a-tenancy-nz"},
      {"cheap-property-manager-nz-self-manage", "the-real-cost-of-property-management-nz"},
      {"property-manager-vacancy-problem-nz", "how-much-do-property-managers-charge-nz"},
  };
  return m;
}

// An article file: "key: value" lines (summary, lede, and their -zh / -mi forms, title-zh,
// title-mi), a line "---", then the Markdown body.
struct ArticleText {
  // Keys are kept as written in the file and are not checked against a list, so a misspelt key
  // raises no error; the field it was meant for simply reads as empty.
  std::map<std::string, std::string> fields;
  // All that follows the first "---" line. Later "---" lines belong to the body and reach the
  // Markdown renderer.
  std::string body;
};

// Walks the header line by line, with at as the start of the next unread line. For "lede:
// Hi\n---\nText" the first line is 0 to 8 and at becomes 9; the marker is 9 to 12 and at becomes
// 13, where "Text" begins. Lines must end in "\n" alone: with "\r\n" the marker would read
// "---\r", fail the comparison and be reported as not a field line.
ArticleText readArticleFile(std::string_view slug, std::string_view data) {
  ArticleText t;
  size_t at = 0;
  for (;;) {
    // Ends the walk for an empty file or one without the marker. The test is >= because at can be
    // one past the size after a last line that has no newline.
    if (at >= data.size()) throw std::runtime_error(fmt::format("blog: {}.md has no \"---\" line", slug));
    size_t end = data.find('\n', at);
    // A last line without a newline runs to the end of the data.
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(at, end - at);
    // Steps past the newline before the line is examined, so that when the marker ends the loop,
    // at already stands on the first character of the body.
    at = end + 1;
    if (line == "---") break;
    // Blank lines may separate the fields. They are skipped here because they hold no ": " and
    // would otherwise be refused below.
    if (line.empty()) continue;
    // The first ": " divides key from value, so a value may contain more of them: "title-zh: A: B"
    // gives the value "A: B". The space is part of the separator, so a bare "lede:" is refused,
    // while "lede: " with its space gives an empty value.
    size_t colon = line.find(": ");
    if (colon == std::string_view::npos)
      throw std::runtime_error(fmt::format("blog: {}.md: not a field line: {}", slug, line));
    // The 2 is the length of ": ". A value is the rest of its one line, not trimmed, and a key
    // that appears twice keeps its last value.
    t.fields[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 2));
  }
  // If the marker is the very end of the file, with no newline, at is size + 1 and substr would
  // throw out_of_range. The clamp turns that case into an empty body.
  t.body = std::string(data.substr(std::min(at, data.size())));
  return t;
}

// A missing field gives an empty string rather than an error. The language fallbacks in
// blogVariant and blogLede rest on this: empty means there is no translation.
std::string field(const ArticleText& t, const std::string& key) {
  auto it = t.fields.find(key);
  return it == t.fields.end() ? std::string() : it->second;
}

// Empty input stays empty without going through the renderer, because blogVariant and
// HasTranslations take an empty body to mean that the language is absent.
std::string markdownOf(std::string_view md) { return md.empty() ? std::string() : RenderArticleMarkdown(md); }

// Joins each table row with its text file, in table order. The first missing or malformed file
// throws, so callers get the whole catalogue or none of it.
std::vector<BlogArticle> build(std::string_view byline) {
  std::vector<BlogArticle> out;
  out.reserve(entries().size());
  for (const Entry& e : entries()) {
    // The slug must equal the file name exactly, as the name is made from it: "yardi-nz" asks for
    // "yardi-nz.md".
    const embed::File* f = blogfiles::Find(std::string(e.slug) + ".md");
    if (!f) throw std::runtime_error(fmt::format("blog: no text for {}", e.slug));
    ArticleText t = readArticleFile(e.slug, f->data);
    BlogArticle a;
    a.Slug = e.slug;
    a.Title = e.title;
    a.Summary = field(t, "summary");
    // One byline serves the whole catalogue; an empty one selects the default.
    a.Author = byline.empty() ? std::string(kDefaultBlogByline) : std::string(byline);
    using namespace std::chrono;
    // Midnight UTC of the given day, which utcDate() turns back into the same date. The table's
    // dates are not checked for existence: chrono would carry 2026, 4, 31 over to 1 May. The casts
    // are there because month and day are built from unsigned values.
    a.PublishedAt =
        sys_days(year_month_day(year(e.y), month(static_cast<unsigned>(e.m)), day(static_cast<unsigned>(e.d))));
    for (auto tag : e.tags) a.Tags.emplace_back(tag);
    a.Content = markdownOf(t.body);
    a.TitleZH = field(t, "title-zh");
    a.SummaryZH = field(t, "summary-zh");
    // Unlike the English body, this comes from the header as a field, so it is a single line. When
    // it is absent ContentZH is empty, and blogVariant serves English even if title-zh and
    // summary-zh are filled in. The same holds for body-mi below.
    a.ContentZH = markdownOf(field(t, "body-zh"));
    a.TitleMI = field(t, "title-mi");
    a.SummaryMI = field(t, "summary-mi");
    a.ContentMI = markdownOf(field(t, "body-mi"));
    a.AnswerLede = field(t, "lede");
    a.AnswerLedeZH = field(t, "lede-zh");
    a.AnswerLedeMI = field(t, "lede-mi");
    a.DualAudience = e.dual;
    out.push_back(std::move(a));
  }
  return out;
}

// Guards the one successful build; gArticles may be read only after buildOnce() has returned.
std::once_flag gOnce;
// Null until the build succeeds, then neither replaced nor deleted. References and pointers into
// the catalogue therefore stay valid to the end of the process, even while static objects are
// being destroyed.
std::vector<BlogArticle>* gArticles = nullptr;

// The first successful call fixes the byline; later calls return without looking at theirs.
// Threads that arrive during the build wait for it. If build() throws, the exception reaches the
// caller, gArticles stays null and call_once leaves the flag open, so the next call tries again.
void buildOnce(std::string_view byline) {
  std::call_once(gOnce, [&] { gArticles = new std::vector<BlogArticle>(build(byline)); });
}

// Calendar day in UTC, not New Zealand time: 23:59 UTC on 10 April 2026 gives 10 April, though it
// is already the 11th in Auckland. floor rounds down before 1970 too, where a plain cast would
// round towards zero and give the following day.
std::chrono::year_month_day utcDate(runtime::TimePoint t) {
  return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(t));
}

}  // namespace

// Has to run before anything reads the catalogue, or the byline passed here has no effect. Called
// at start, it also brings a missing or malformed article to light there, as an exception, instead
// of at the first reader.
void InitBlogArticles(std::string_view byline) { buildOnce(byline); }

// Builds the catalogue on first use if InitBlogArticles has not run, so the first call can throw.
const std::vector<BlogArticle>& BlogArticles() {
  // The empty byline counts only when this call does the building; it then means the default
  // author.
  buildOnce("");
  return *gArticles;
}

// Exact, case-sensitive match by a scan in catalogue order. The pointer leads into the shared
// catalogue and must not be deleted. Retired slugs are not resolved here and give null like
// unknown ones; LegacyBlogRedirect covers those.
const BlogArticle* FindBlogArticle(std::string_view slug) {
  for (const auto& a : BlogArticles())
    if (a.Slug == slug) return &a;
  return nullptr;
}

// Gives no value both for a current slug and for an unknown one, so it cannot tell whether an
// article exists. The returned view points to a literal and does not expire. The catalogue is not
// built by this call.
std::optional<std::string_view> LegacyBlogRedirect(std::string_view slug) {
  auto it = legacy().find(slug);
  if (it == legacy().end()) return std::nullopt;
  return it->second;
}

// The body alone decides the language, and title and summary then come from the same language.
// There is no fallback per field: a translated body without its title gives an empty title.
// Locales are compared exactly, so "zh-CN" in capitals gets English.
BlogVariant blogVariant(const BlogArticle& a, std::string_view locale) {
  if (locale == "zh-cn" && !a.ContentZH.empty()) return {a.TitleZH, a.SummaryZH, a.ContentZH};
  if (locale == "mi" && !a.ContentMI.empty()) return {a.TitleMI, a.SummaryMI, a.ContentMI};
  return {a.Title, a.Summary, a.Content};
}

// Chosen by the lede itself and not by the body, so an article with a Chinese body but no lede-zh
// shows its English lede. The view points into the article, which must outlive it.
std::string_view blogLede(const BlogArticle& a, std::string_view locale) {
  if (locale == "zh-cn" && !a.AnswerLedeZH.empty()) return a.AnswerLedeZH;
  if (locale == "mi" && !a.AnswerLedeMI.empty()) return a.AnswerLedeMI;
  return a.AnswerLede;
}

// The article is not examined; the locale alone decides, by exact match, so "zh" or "en-nz" gives
// false.
bool AvailableIn(const BlogArticle&, std::string_view locale) {
  // A translation serves its language; an article without one is read in English by every
  // locale of the three, so it counts as available there too.
  return locale == "en" || locale == "zh-cn" || locale == "mi";
}

// Looks at the bodies, the same test as blogVariant: a translated title, summary or lede on its
// own does not count.
bool HasTranslations(const BlogArticle& a) { return !a.ContentZH.empty() || !a.ContentMI.empty(); }

// Day, month name, year, with no leading zero on the day: 2 April 2026 begins with "2", not "02".
// The day is the UTC one from utcDate().
std::string blogLongDate(runtime::TimePoint t) {
  auto d = utcDate(t);
  // The chrono day, month and year types convert to numbers only by an explicit cast; months are
  // passed on as 1 to 12.
  return fmt::format("{} {} {}", static_cast<unsigned>(d.day()), runtime::monthName(static_cast<unsigned>(d.month())),
                     static_cast<int>(d.year()));
}

// Same order and same UTC day as blogLongDate; just the month's name is the short one.
std::string blogShortDate(runtime::TimePoint t) {
  auto d = utcDate(t);
  return fmt::format("{} {} {}", static_cast<unsigned>(d.day()),
                     runtime::monthShortName(static_cast<unsigned>(d.month())), static_cast<int>(d.year()));
}

// Zero-padded year, month, day, so 2 April 2026 gives "2026-04-02". It uses the same UTC day as
// the dates shown to readers, so the two cannot differ.
std::string blogSitemapDate(runtime::TimePoint t) {
  auto d = utcDate(t);
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

}  // namespace blog
