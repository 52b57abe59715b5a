// The public property-manager directory's handlers: the index, city and search pages read across
// accounts outside any owner scope; the enquiries mail through the one Sender; a manager's lead is
// written in the manager's own scope.
#include "handler/public/pm_directory.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "antispam/antispam.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/listings/public_listings.h"
#include "handler/mail/mail.h"
#include "handler/pm/viewings.h"
#include "jurisdiction/config.h"
#include "mailer/mailer.h"
#include "model/dates.h"
#include "model/text.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace handler {
namespace {

// A mail sent while the visitor waits is given this long.
constexpr long kDirectoryMailSeconds = 20;

// The transport for a mail sent inside a request, with the short time-out; null: none.
std::shared_ptr<mailer::Sender> requestSender(Handler& h) {
  // Can be null when no transport is to be had; the callers test for that and each answers in its
  // own way.
  auto sender = mailSender(h, "pm_directory");
  // The time-out is a setting of the SMTP mailer, so it is set when the sender turns out to be
  // one; another kind of sender is returned as it is.
  if (auto* smtp = smtpMailer(sender.get())) smtp->TimeoutSeconds = kDirectoryMailSeconds;
  return sender;
}

// A visible office profile: listed, shown, an office.
constexpr std::string_view kVisibleOffice = "kind = 'office' AND opted_out_at IS NULL AND hidden = false";

// The address shape a manager's enquiry must have: local part of letters, digits and ._%+-, an at
// sign, a domain of letters, digits, dots and hyphens, a last label of two or more letters.
bool directoryEmailOK(std::string_view e) {
  // Splits at the first at sign. A second one would land in the domain part, where it is not among
  // the permitted characters, so such an address is refused without a test of its own.
  auto at = e.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  auto local = e.substr(0, at), domain = e.substr(at + 1);
  // The cast matters: std::isalnum is undefined for negative values, which bytes of non-ASCII
  // letters have where char is signed.
  for (char c : local)
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("._%+-").find(c) == std::string_view::npos)
      return false;
  // The last dot separates the final label from the rest. No dot at all, or nothing before it,
  // means there is no domain name to speak of.
  auto dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  for (char c : domain.substr(0, dot))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  auto tld = domain.substr(dot + 1);
  // Also refuses a domain that ends in a dot, whose last label is empty.
  if (tld.size() < 2) return false;
  for (char c : tld)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

// Turns "2025-03-05" into "5 Mar 2025"; reading the parts as numbers drops the leading zeros. It
// reads ten characters at fixed places without checking the length, so the caller must pass a
// complete date. UIFindPMContact does so: it keeps a date only at length 10 and after
// model::ParseDate accepts it.
std::string displayDate(std::string_view ymd) {
  int y = 0, m = 0, d = 0;
  std::from_chars(ymd.data(), ymd.data() + 4, y);
  std::from_chars(ymd.data() + 5, ymd.data() + 7, m);
  std::from_chars(ymd.data() + 8, ymd.data() + 10, d);
  return std::to_string(d) + " " + std::string(html::monthShortName(m)) + " " + std::to_string(y);
}

// A header's value on one line: each CR and LF a space.
std::string oneLine(std::string_view s) {
  // Used for names that go into a mail subject, which is a single header line that a line break
  // would end early. The length stays the same, so a CR LF pair becomes two spaces.
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// A row that does not scan is skipped.
template <class F>
bool scanned(F scan) {
  // Lets a row loop carry on after a value that cannot be read: the caller gets false and moves to
  // the next row, so one bad row costs one card and not the whole list.
  try {
    scan();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Writes a bare piece of markup with no page layout around it, and so has to set the content type
// itself. The status is left alone, which means error and thank-you fragments go out with the same
// one.
void renderFragment(http::Response& res, const http::Request& req, const html::Component& c) {
  html::Html out;
  out.Render(c);
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  res.body = out.take();
}

}  // namespace

// Copies the table into the type the templates take, in the same order; UIPMDirectory relies on
// equal indexes in both. The last member, the extra profile cards, starts empty and is filled by
// the two hydrate functions.
std::vector<html::PMPublicCity> pmCitiesToPublic(const std::vector<PMCity>& cities) {
  std::vector<html::PMPublicCity> out;
  out.reserve(cities.size());
  for (const auto& c : cities)
    out.push_back({c.Name, c.Slug, c.Companies, c.KeywordDesc, c.KeywordExtra, c.FeeRange, c.LettingFee, {}});
  return out;
}

// Compares exactly, case included. The pointer leads into the static table, so it stays valid and
// must not be freed; null means the city is not built in.
const PMCity* pmCityBySlug(std::string_view slug) {
  for (const auto& c : pmCities())
    if (c.Slug == slug) return &c;
  return nullptr;
}

// "The Wood" becomes "the-wood". Spaces are replaced one by one, so two in a row give two hyphens,
// and other punctuation is kept.
std::string pmSlugify(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == ' ') c = '-';
  return unicodeLower(out);
}

// Drops control characters but keeps bytes from 0x80 up, so letters with macrons survive; without
// the cast they would be negative on some platforms and be lost. searchPMProfiles depends on this
// step, because the unit separator that divides its search column is itself a control character.
std::string pmSearchText(std::string_view q) {
  std::string clean;
  for (char c : model::TrimSpace(q))
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean += c;
  return utf8Prefix(clean, 80);
}

// Makes typed text match literally in a LIKE pattern: "50%_a" becomes "50\%\_a". The backslash
// must be escaped too, or a typed one would change the meaning of the character after it. The
// query has to name the backslash in its ESCAPE clause, and the wildcards are added after this
// call.
std::string likeEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

// Replaces the city's cards with up to twelve office profiles, those with the most listings first
// and those without a count last. Because it replaces, it must run before hydratePlatformPMs,
// which appends; the other way round the platform's managers would vanish.
void hydrateExtraPMProfiles(Handler& h, html::PMPublicCity& city) {
  try {
    // The condition joined into the text is a constant of this file; the slug, which can come from
    // the URL, is passed as a parameter.
    auto rows = h.DB->QueryNoRLS(
        "SELECT name, COALESCE(brand, ''), slug, COALESCE(city, ''), city_slug FROM public_pm_profiles "
        "WHERE city_slug = $1 AND " +
            std::string(kVisibleOffice) + " ORDER BY listing_count DESC NULLS LAST LIMIT 12",
        {city.Slug});
    // Collected aside and moved into the city at the end, so a query that fails half-way leaves
    // the city's cards as they were.
    std::vector<html::PMProfilePublicCard> cards;
    while (rows.Next()) {
      html::PMProfilePublicCard c;
      std::string slug, citySlug;
      if (!scanned([&] { rows.Scan(c.Name, c.OrgName, slug, c.Area, citySlug); })) continue;
      c.URL = "/property-managers/" + citySlug + "/" + slug;
      cards.push_back(std::move(c));
    }
    city.ExtraProfiles = std::move(cards);
  } catch (const std::exception&) {
    // No profile register (or it failed): the page goes without office cards.
  }
}

// Appends managers who hold an account and chose or were given a directory listing. The match is
// by containment: "Auckland" becomes "%auckland%" and also finds a region stored as "Greater
// Auckland". Managers without an alias are left out, as their link is built from it.
void hydratePlatformPMs(Handler& h, html::PMPublicCity& city) {
  // An empty name would turn into the pattern "%%", which matches each region that is not null.
  if (city.Name.empty()) return;
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT COALESCE(pm_company_name, full_name, ''), COALESCE(pm_region, ''), email_alias FROM owners "
        "WHERE account_type = 'pm' AND pm_directory_listed = true AND email_alias IS NOT NULL AND email_alias <> '' "
        "AND lower(pm_region) LIKE $1 ESCAPE '\\' ORDER BY COALESCE(pm_company_name, full_name, '')",
        {"%" + likeEscape(unicodeLower(city.Name)) + "%"});
    // Cards go straight into the city here, so those read before a failure stay on the page.
    while (rows.Next()) {
      html::PMProfilePublicCard c;
      std::string alias;
      if (!scanned([&] { rows.Scan(c.Name, c.Area, alias); })) continue;
      c.URL = "/find-a-pm/" + alias;
      city.ExtraProfiles.push_back(std::move(c));
    }
  } catch (const std::exception&) {
  }
}

// Unlike the two functions above it lets a database error through, so the caller can tell a
// failure from a search without hits. Hits are ranked: 0 when name or brand equals the text, 1
// when one begins with it, 2 for the rest, then by listing count, and 24 at most.
std::vector<html::PMProfilePublicCard> searchPMProfiles(Handler& h, std::string_view text) {
  const std::string folded = unicodeLower(text);
  // The wildcards go on after escaping, so they keep their meaning. For "Bay" the patterns are
  // "%bay%" to find rows and "bay%" to rank them.
  const std::string contains = "%" + likeEscape(folded) + "%", prefix = likeEscape(folded) + "%";
  // tb_fold: Unicode lower case on both databases (macrons included). search_fold is the profile's
  // name, brand and suburbs folded when the row was written, joined by a unit separator the search
  // text never holds (so a match lies within one part); an agent is also found by its office's
  // brand. The rank below folds again only the rows that matched.
  auto rows = h.DB->QueryNoRLS(
      "SELECT p.name, COALESCE(p.brand, o.brand, ''), p.slug, COALESCE(p.city, o.city, ''), "
      "COALESCE(p.city_slug, o.city_slug, ''), COALESCE(o.slug, '') "
      "FROM public_pm_profiles p LEFT JOIN public_pm_profiles o ON o.id = p.parent_id "
      "WHERE p.opted_out_at IS NULL AND p.hidden = false AND (o.id IS NULL OR (o.opted_out_at IS NULL AND o.hidden = false)) "
      "AND (p.search_fold LIKE $2 ESCAPE '\\' OR tb_fold(o.brand) LIKE $2 ESCAPE '\\') "
      "ORDER BY CASE WHEN tb_fold(p.name) = $1 OR tb_fold(p.brand) = $1 THEN 0 "
      "WHEN tb_fold(p.name) LIKE $3 ESCAPE '\\' OR tb_fold(p.brand) LIKE $3 ESCAPE '\\' THEN 1 ELSE 2 END, "
      "p.listing_count DESC NULLS LAST LIMIT 24",
      {folded, contains, prefix});
  // The join brings in the parent office. An agent's own blanks for brand, city and city slug are
  // filled from it, and an agent whose office is hidden or opted out does not appear.
  std::vector<html::PMProfilePublicCard> out;
  while (rows.Next()) {
    html::PMProfilePublicCard c;
    std::string slug, citySlug, parentSlug;
    if (!scanned([&] { rows.Scan(c.Name, c.OrgName, slug, c.Area, citySlug, parentSlug); })) continue;
    // An empty parent slug means a profile without an office above it, linked as city/slug; an
    // agent is linked as city/office/agent.
    c.URL = "/property-managers/" + citySlug + "/" + (parentSlug.empty() ? slug : parentSlug + "/" + slug);
    out.push_back(std::move(c));
  }
  return out;
}

// Accepts a plain decimal number and nothing around it: "650.50" gives 65050, while "$650",
// "650/wk" and "1,200" give no value. Empty, zero and negative input give none either, so a caller
// sees either a positive rent or nothing worth storing.
std::optional<long long> rentSoughtCents(std::string_view typed) {
  std::string s = model::TrimSpace(typed);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  // The pointer test refuses trailing text, including an exponent, at which the fixed format
  // stops. The finite test is needed because from_chars also reads "inf" and "nan". The upper
  // bound keeps the product with 100 well inside long long.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || v <= 0 || v > 1e12) return std::nullopt;
  return static_cast<long long>(std::trunc(v * 100));
}

// Estimates what a year of managing the rental brings in, in cents. A rent of 65000 at 8% gives a
// management fee of 247,866.67 over 47.67 weeks; adding 65,000 for letting, 22,500 and 15,000
// makes 350,366 after the fraction is cut, or $3,503.66.
std::optional<long long> estimatedAnnualValueCents(std::optional<long long> rentCents, std::optional<double> feeFrom) {
  // Written as a negated comparison so that a NaN fee is turned away along with zero and negative
  // ones.
  if (!rentCents || !feeFrom || !(*feeFrom > 0)) return std::nullopt;
  const double weekly = static_cast<double>(*rentCents);
  // Eleven months of twelve let, about 47.67 weeks, which leaves a month empty.
  const double occupancyWeeks = 52.0 * 11.0 / 12.0;
  const double mgmtFee = *feeFrom / 100.0 * (weekly * occupancyWeeks);
  // Letting is one week's rent; the other two are fixed sums in cents, $225 and $150. No GST is
  // added, unlike in the city articles.
  const double lettingFee = weekly, inspectionFee = 22500, markupFee = 15000;
  return static_cast<long long>(std::trunc(((lettingFee + mgmtFee) + inspectionFee) + markupFee));
}

// Gives the time of an enquiry in New Zealand time, whatever zone the server runs in.
std::string nzReceivedAt(runtime::TimePoint t) {
  // Looked up once, on the first call, and reused after that.
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  // "Wed 5 Mar 2025, 2:07pm" without its weekday.
  std::string s = fmtDatetime(t, nz);
  // Cuts after the first space. Were there no space, find would return npos, npos + 1 wraps to 0
  // and the whole string would be kept.
  return s.substr(s.find(' ') + 1);
}

// ---- the directory pages ----

void UIPMDirectoryList(Handler& h, http::Request& req, http::Response& res) {
  // The token goes into the page's form and comes back with the post, where verifyAntispam judges
  // it. It is made anew for each page.
  const std::string tok = antispam::Challenge(h.cfg().SecretKey, h.clock());
  const auto cities = pmCitiesToPublic(pmCities());
  render(res, req, [&](html::Html& out) { html::PMPublicDirectoryPage(out, req.ctx, cities, "", tok); });
}

void UIPMDirectory(Handler& h, http::Request& req, http::Response& res) {
  const std::string seg = req.Param("city");
  const std::string tok = antispam::Challenge(h.cfg().SecretKey, h.clock());
  // A fresh copy for each request, so the cards added below never reach the shared table.
  auto cities = pmCitiesToPublic(pmCities());
  // The pointer's distance from the start of the table is the city's index, which holds in the
  // copy as well since pmCitiesToPublic keeps the order.
  if (const PMCity* builtIn = pmCityBySlug(seg)) {
    // Only the active city's cards are shown: only it is hydrated.
    auto& active = cities[static_cast<size_t>(builtIn - pmCities().data())];
    hydrateExtraPMProfiles(h, active);
    hydratePlatformPMs(h, active);
    return render(res, req, [&](html::Html& out) { html::PMPublicDirectoryPage(out, req.ctx, cities, seg, tok); });
  }
  // Three cases are told apart: no value when no visible profile has this slug or the query
  // failed, an empty string when one has it but names no city, and otherwise the city's name.
  std::optional<std::string> name;
  try {
    std::optional<std::string> city;
    if (h.DB->QueryRowNoRLS(
                "SELECT COALESCE(city, '') FROM public_pm_profiles WHERE city_slug = $1 AND opted_out_at IS NULL "
                "AND hidden = false LIMIT 1",
                {seg})
            .TryScan(city))
      name = city.value_or("");
  } catch (const std::exception&) {
  }
  if (!name) {
    // Handles a segment that has lost its beginning: "-north" is looked up as a slug ending in
    // "north". If several fit, the one with the most visible profiles wins, and equal counts are
    // settled alphabetically so the answer is stable. A lone hyphen is excluded, because its
    // pattern would match every slug.
    if (seg.size() > 1 && seg[0] == '-') {
      std::optional<std::string> target;
      try {
        h.DB->QueryRowNoRLS(
                "SELECT city_slug FROM public_pm_profiles WHERE city_slug LIKE $1 ESCAPE '\\' "
                "AND opted_out_at IS NULL AND hidden = false GROUP BY city_slug ORDER BY COUNT(*) DESC, city_slug "
                "LIMIT 1",
                {"%" + likeEscape(seg.substr(1))})
            .TryScan(target);
      } catch (const std::exception&) {
        // Drops a value that may have been set before the failure, so that the redirect below
        // never uses it.
        target.reset();
      }
      // The target is the slug of a visible profile, so the request that follows finds it in the
      // lookup above and does not come back here.
      if (target && !target->empty()) return res.Redirect("/property-managers/" + *target, 301);
    }
    return res.Redirect("/property-managers", 301);
  }
  // A city outside the table has just a name and a slug; its fee texts and article stay empty. It
  // goes to the end of the list so that the page can find the active segment among the cities.
  html::PMPublicCity only;
  // With no city name on the profile the URL segment stands in, which also gives
  // hydratePlatformPMs something to search for.
  only.Name = name->empty() ? seg : *name;
  only.Slug = seg;
  hydrateExtraPMProfiles(h, only);
  hydratePlatformPMs(h, only);
  cities.push_back(std::move(only));
  render(res, req, [&](html::Html& out) { html::PMPublicDirectoryPage(out, req.ctx, cities, seg, tok); });
}

void UIPMDirectorySearch(Handler& h, http::Request& req, http::Response& res) {
  const std::string text = pmSearchText(req.Query("q"));
  // Text that is empty after trimming and removal of control characters goes back to the index; as
  // a pattern it would have matched every profile.
  if (text.empty()) return res.Redirect("/property-managers", 303);
  std::vector<html::PMProfilePublicCard> results;
  try {
    results = searchPMProfiles(h, text);
  } catch (const std::exception& e) {
    logging::Error("UIPMDirectorySearch", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& out) { html::PMDirectorySearchPage(out, req.ctx, text, results); });
}

// ---- the landlord's enquiry about a firm of the table ----

namespace {

// Decides which link the firm's mail carries. The comparison ignores case, and an account whose
// deletion has been requested does not count. A failed query answers false, so the mail invites
// the firm to register instead of being held up.
bool pmAccountExistsForEmail(Handler& h, std::string_view email) {
  if (email.empty()) return false;
  try {
    bool exists = false;
    if (h.DB->QueryRowNoRLS(
                "SELECT EXISTS (SELECT 1 FROM owners WHERE lower(email) = lower($1) AND account_type = 'pm' "
                "AND deletion_requested_at IS NULL)",
                {std::string(email)})
            .TryScan(exists))
      return exists;
  } catch (const std::exception&) {
  }
  return false;
}

// The firm's own address from the table when its row has one, else the operator's.
std::string curatedRecipient(Handler& h, std::string_view firm, std::string_view city) {
  // Firm and city come from form fields, but they serve just to look up a row. The address itself
  // is taken from the table or the configuration, so a request cannot name its own recipient.
  const std::string slug = pmSlugify(city);
  const std::string want = unicodeLower(firm);
  for (const auto& c : pmCities()) {
    if (c.Slug != slug) continue;
    for (const auto& co : c.Companies)
      if (!co.Email.empty() && unicodeLower(co.Name) == want) return co.Email;
    // Slugs are unique in the table, so no later city can match.
    break;
  }
  // May be empty when none is configured; the caller checks for that before sending.
  return h.cfg().SMTPTo;
}

constexpr std::string_view kFillIn = "Please fill in your name and email.";
constexpr std::string_view kPmDirectoryTooLong = "One or more fields exceed the maximum length.";
constexpr std::string_view kWentWrong = "Sorry, something went wrong. Please try again.";
constexpr std::string_view kCannotSend = "Sorry, enquiries can't be sent right now. Please try again later.";

}  // namespace

// The order matters: fields are checked first, then the antispam token, then the transport, and
// just then is the mail built and sent. Each outcome is a fragment and not a redirect, and nothing
// is written to the database, so the mail and the log lines are what remains of an enquiry.
void UIPMContactPost(Handler& h, http::Request& req, http::Response& res) {
  logging::Info("UIPMContactPost: enter");
  // Trimmed on reading, so a field of spaces counts as empty in the checks below.
  auto field = [&](std::string_view name) { return model::TrimSpace(req.FormValue(name)); };
  html::PMCuratedEnquiryEmailData d;
  d.PMName = field("pm_name");
  d.PMCity = field("pm_city");
  d.EnquirerName = field("ll_name");
  d.EnquirerEmail = field("ll_email");
  d.EnquirerPhone = field("ll_phone");
  d.Message = field("ll_message");
  d.PropertyType = field("prop_type");
  d.PropertyBedrooms = field("prop_beds");
  d.PropertySuburb = field("prop_suburb");
  d.PropertyTenanted = field("prop_tenanted");
  d.ManagementStart = field("prop_start_date");
  // This and the next lambda hold d by reference and read the firm's name when called, so they
  // also show it when the check on required fields fails.
  auto error = [&](std::string_view msg) {
    renderFragment(res, req, [&](html::Html& out) { html::PMContactError(out, req.ctx, d.PMName, msg); });
  };
  auto thanks = [&] {
    renderFragment(res, req, [&](html::Html& out) { html::PMContactThanks(out, req.ctx, d.PMName); });
  };
  if (d.PMName.empty() || d.EnquirerName.empty() || d.EnquirerEmail.empty()) return error(kFillIn);
  // These lengths are in bytes, so a text of macron letters reaches them sooner than its character
  // count suggests. Being tested first, they answer with the general message and not with one
  // naming the field.
  if (d.EnquirerName.size() > 100 || d.EnquirerEmail.size() > 200 || d.Message.size() > 2000)
    return error(kPmDirectoryTooLong);
  input::Check typed;
  typed.Text({"ll_name", "Your name", 100}, d.EnquirerName)
      .Text({"ll_email", "Email", 200}, d.EnquirerEmail)
      .Text({"ll_phone", "Phone", input::kNotesChars}, d.EnquirerPhone)
      .Text({"ll_message", "Message", 2000}, d.Message)
      .Text({"prop_type", "Property type", input::kNotesChars}, d.PropertyType)
      .Text({"prop_beds", "Bedrooms", input::kNotesChars}, d.PropertyBedrooms)
      .Text({"prop_suburb", "Suburb", input::kNotesChars}, d.PropertySuburb)
      .Text({"prop_tenanted", "Tenanted", input::kNotesChars}, d.PropertyTenanted)
      .Text({"prop_start_date", "Management start", input::kNotesChars}, d.ManagementStart);
  // The refusal is empty when each field passed; otherwise its message is shown in place of the
  // form's answer.
  if (typed.refusal()) return error(typed.refusal()->message);
  // An empty reason means the post passed. A refused one gets the same thanks as a real enquiry,
  // and the reason is found in the log alone.
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Warn("UIPMContactPost: antispam rejected", {{"reason", why}, {"ip", req.ctx.clientIP}});
    return thanks();
  }
  const std::string to = curatedRecipient(h, d.PMName, d.PMCity);
  auto sender = requestSender(h);
  if (!sender || to.empty()) {
    // Nothing could be sent: the landlord is told so, never thanked.
    logging::Error("UIPMContactPost: no mail transport or recipient", {{"pm", d.PMName}});
    return error(kCannotSend);
  }
  // One of the two links is set, never both: the portal for a firm that has an account, the
  // registration page for one that has not.
  if (pmAccountExistsForEmail(h, to)) d.PMPortalURL = "https://pm." + h.cfg().AppDomain + "/";
  else d.RegisterPMURL = "https://" + h.cfg().AppDomain + "/property-managers/for-managers";
  d.ReceivedAt = nzReceivedAt(h.clock().Now());
  html::Html body;
  html::PMCuratedEnquiryEmailHTML(body, req.ctx, d, h.cfg().AppDomain);
  const std::string htmlBody = body.take();
  // The three names are typed by the visitor or posted by the form, hence the pass through
  // oneLine.
  const std::string subject =
      html::PMCuratedEnquiryEmailSubject(req.ctx, oneLine(d.PMName), oneLine(d.PMCity), oneLine(d.EnquirerName));
  // The plain-text part is derived from the HTML, so the two versions of the mail cannot drift
  // apart.
  const std::string text = stripHTMLForText(htmlBody);
  try {
    sender->SendHTML(to, subject, htmlBody, text);
  } catch (const std::exception& e) {
    logging::Error("UIPMContactPost: send email", {{"err", e.what()}});
    return error(kWentWrong);
  }
  // The operator gets a copy when the mail went to a firm's own address; without the first test
  // the operator would receive the same enquiry twice. A failure here is ignored, because the
  // enquiry itself has already been sent.
  if (to != h.cfg().SMTPTo && !h.cfg().SMTPTo.empty()) {
    try {
      sender->SendHTML(h.cfg().SMTPTo, "[CC] " + subject, htmlBody, text);
    } catch (const std::exception&) {
    }
  }
  logging::Info("UIPMContactPost: sent", {{"pm", d.PMName}, {"ll_email", d.EnquirerEmail}});
  thanks();
}

// ---- the page for managers and its sign-up ----

namespace {

// The state carries three meanings: empty shows the form, "sent" the confirmation, and other text
// is an error message to show with the form. An error message must therefore never be the word
// "sent".
void renderSignup(Handler& h, http::Request& req, http::Response& res, std::string_view state) {
  // The confirmation has no form to protect, so it gets no token; after an error a new one is made
  // for the next attempt.
  const std::string tok = state == "sent" ? "" : antispam::Challenge(h.cfg().SecretKey, h.clock());
  render(res, req, [&](html::Html& out) {
    html::Base(out, req.ctx, html::T(req.ctx, "pm.pub.signup.title"), html::T(req.ctx, "pm.pub.signup.desc"),
               [&](html::Html& out) { html::PMSignupPage(out, req.ctx, state, h.cfg().AppDomain, tok); });
  });
}

}  // namespace

void UIPMSignupPage(Handler& h, http::Request& req, http::Response& res) { renderSignup(h, req, res, ""); }

void UIPMSignupPost(Handler& h, http::Request& req, http::Response& res) {
  logging::Info("UIPMSignupPost: enter");
  auto field = [&](std::string_view name) { return model::TrimSpace(req.FormValue(name)); };
  const std::string company = field("company"), contact = field("contact_name"), email = field("email"),
                    city = field("city"), phone = field("phone"), portfolio = field("portfolio"),
                    website = field("website");
  // Phone and website are left out of this test because they are optional; they appear in the mail
  // as empty lines when not given.
  if (company.empty() || contact.empty() || email.empty() || city.empty() || portfolio.empty())
    return renderSignup(h, req, res, "Please fill in all required fields.");
  if (company.size() > 150 || email.size() > 200 || city.size() > 100)
    return renderSignup(h, req, res, "One or more fields exceed the maximum length.");
  input::Check typed;
  typed.Text({"company", "Company", 150}, company)
      .Text({"contact_name", "Contact name", input::kNotesChars}, contact)
      .Text({"email", "Email", 200}, email)
      .Text({"city", "City", 100}, city)
      .Text({"phone", "Phone", input::kNotesChars}, phone)
      .Text({"portfolio", "Portfolio", input::kNotesChars}, portfolio)
      .Text({"website", "Website", input::kNotesChars}, website);
  if (typed.refusal()) return renderSignup(h, req, res, typed.refusal()->message);
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Warn("UIPMSignupPost: antispam rejected", {{"reason", why}, {"ip", req.ctx.clientIP}});
    // Shows the same confirmation as a sign-up that was sent, though no mail goes out.
    return renderSignup(h, req, res, "sent");
  }
  // Nothing is stored: the operator's mail is the only record, so without it there is no sign-up.
  auto sender = requestSender(h);
  // Checked after the fields and the token, so a visitor is first told about mistakes in the form.
  if (!sender || h.cfg().SMTPTo.empty()) return renderSignup(h, req, res, "Sign-up is not available right now.");
  const std::string subject = "[TallowBrook] PM Directory Signup: " + company;
  // A plain-text mail with one labelled line per field. The same text is written to the log if
  // sending fails.
  const std::string body = "New PM Directory Signup\n\nCompany: " + company + "\nContact: " + contact +
                           "\nEmail: " + email + "\nCity: " + city + "\nPhone: " + phone + "\nWebsite: " + website +
                           "\nPortfolio: " + portfolio + "\nIP: " + req.ctx.clientIP;
  try {
    sender->Send(h.cfg().SMTPTo, subject, body);
  } catch (const std::exception& e) {
    // The log keeps the request, so the operator can still act on it.
    logging::Error("UIPMSignupPost: send email", {{"err", e.what()}, {"body", body}});
    return renderSignup(h, req, res, std::string(kWentWrong));
  }
  logging::Info("UIPMSignupPost: sent", {{"company", company}, {"email", email}});
  renderSignup(h, req, res, "sent");
}

// ---- a listed manager's own page ----

namespace {

// A listed manager by its alias, read in the operator's scope (the page is public).
struct PMDetail {
  // Text columns that are null arrive as empty strings, so the pages need not tell the two apart.
  std::string OwnerID, CompanyName, Email, Region, Description, Phone, ServiceAreas, FeeLetting, FeeInspection,
      FeeMarkup;
  // Optional, because a fee that was never entered differs from a fee of zero;
  // estimatedAnnualValueCents gives no estimate without FeeFrom.
  std::optional<double> FeeFrom, FeeTo;
  // Three states: GST added, not added, or not stated.
  std::optional<bool> FeeGST;
};

// Returns nothing both for an unknown or unlisted alias and for a failed query, and the callers
// treat these alike. A manager with neither company nor full name is shown under the account's
// e-mail address.
std::optional<PMDetail> findListedPM(Handler& h, const std::string& slug) {
  PMDetail d;
  bool found = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The thirteen columns are read by position into the arguments of TryScan, so a column added
      // to one list must be added at the same place in the other.
      found = q.QueryRow(
                   "SELECT id::text, COALESCE(pm_company_name, full_name, email), email, COALESCE(pm_region, ''), "
                   "COALESCE(pm_description, ''), COALESCE(pm_phone, ''), COALESCE(pm_service_areas, ''), "
                   "COALESCE(pm_fee_letting, ''), COALESCE(pm_fee_inspection, ''), COALESCE(pm_fee_markup, ''), "
                   "pm_fee_mgmt_from, pm_fee_mgmt_to, pm_fee_mgmt_gst FROM owners WHERE account_type = 'pm' "
                   "AND pm_directory_listed = true AND email_alias = $1",
                   {slug})
                  .TryScan(d.OwnerID, d.CompanyName, d.Email, d.Region, d.Description, d.Phone, d.ServiceAreas,
                           d.FeeLetting, d.FeeInspection, d.FeeMarkup, d.FeeFrom, d.FeeTo, d.FeeGST);
    });
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!found) return std::nullopt;
  return d;
}

// Reads a JSON array of strings: ["Karori","Kelburn"] gives two areas. Entries of another type are
// passed over.
std::vector<std::string> serviceAreas(const std::string& stored) {
  std::vector<std::string> out;
  if (stored.empty()) return out;
  // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
  // is not an array, and so ends in an empty list.
  auto j = nlohmann::json::parse(stored, nullptr, false);
  if (!j.is_array()) return out;
  for (const auto& v : j)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

}  // namespace

void UIFindPMDetail(Handler& h, http::Request& req, http::Response& res) {
  const std::string slug = req.Param("slug");
  if (slug.empty()) return res.Redirect("/find-a-pm", 302);
  auto pm = findListedPM(h, slug);
  // A temporary redirect, so that browsers do not remember it and a manager listed later can be
  // reached at the same address.
  if (!pm) return res.Redirect("/find-a-pm", 302);
  html::PMDirectoryDetailData d;
  d.OwnerID = pm->OwnerID;
  d.CompanyName = pm->CompanyName;
  d.Slug = slug;
  d.Region = pm->Region;
  d.Description = pm->Description;
  d.Phone = pm->Phone;
  // The fee helpers take the optional values themselves and so can decide how a missing fee reads
  // on the page.
  d.FeeMgmtFromStr = html::pmFeePercent(pm->FeeFrom);
  d.FeeMgmtToStr = html::pmFeePercent(pm->FeeTo);
  d.FeeMgmtGSTStr = html::pmFeeGST(pm->FeeGST);
  d.FeeLetting = pm->FeeLetting;
  d.FeeInspection = pm->FeeInspection;
  d.FeeMarkup = pm->FeeMarkup;
  d.ServiceAreas = serviceAreas(pm->ServiceAreas);
  d.ActiveListings = loadOwnerActiveListings(h, pm->OwnerID, "", 6);
  d.AppDomain = h.cfg().AppDomain;
  // Carries the outcome of a failed contact post: UIFindPMContact redirects here with "ERR:" and a
  // message key.
  d.Flash = req.Query("flash");
  d.AntispamToken = antispam::Challenge(h.cfg().SecretKey, h.clock());
  render(res, req, [&](html::Html& out) { html::PMDirectoryDetailPage(out, req.ctx, d); });
}

// Stores the enquiry as a lead first and mails it second, so a mail failure loses nothing. The
// token is checked before the fields here, the reverse of UIPMContactPost. Each answer is a
// redirect, so reloading the page that follows does not post the form again.
void UIFindPMContact(Handler& h, http::Request& req, http::Response& res) {
  const std::string slug = req.Param("slug");
  if (slug.empty()) return res.Redirect("/find-a-pm", 302);
  const std::string page = "/find-a-pm/" + slug;
  // Sends the visitor back with a message key, not a sentence. A key may be followed by a bar and
  // an argument, which the caller must query-escape, as the field refusal below does.
  auto back = [&](std::string_view key) { res.Redirect(page + "?flash=ERR:" + std::string(key), 303); };
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Warn("UIFindPMContact: antispam rejected", {{"reason", why}, {"slug", slug}, {"ip", req.ctx.clientIP}});
    // The same target as a successful enquiry, though nothing has been stored or mailed.
    return res.Redirect(page + "/sent", 303);
  }
  auto field = [&](std::string_view name) { return model::TrimSpace(req.FormValue(name)); };
  const std::string name = field("name"), email = field("email"), phone = field("phone"), suburb = field("suburb"),
                    message = field("message"), rent = field("rent_sought"), moveIn = field("move_in_date");
  if (name.empty() || email.empty()) return back("flash.contact_name_email_required");
  if (name.size() > 100 || email.size() > 200 || phone.size() > 50 || suburb.size() > 100 || message.size() > 3000)
    return back("flash.contact_too_long");
  input::Check typed;
  typed.Text({"name", "Name", 100}, name)
      .Text({"email", "Email", 200}, email)
      .Text({"phone", "Phone", input::kNotesChars}, phone)
      .Text({"suburb", "Suburb", 100}, suburb)
      .Text({"message", "Message", 3000}, message)
      .Text({"rent_sought", "Rent sought", input::kNotesChars}, rent)
      .Text({"move_in_date", "Move-in date", input::kNotesChars}, moveIn);
  if (typed.refusal()) return back("flash.contact_field_refused|" + http::QueryEscape(typed.refusal()->message));
  if (!directoryEmailOK(email)) return back("flash.contact_invalid_email");
  // Looked up after the input has passed its checks, so a refused post costs no query. It can
  // still come back empty, for instance if the manager has been unlisted since the page was
  // opened.
  auto pm = findListedPM(h, slug);
  if (!pm) return res.Redirect("/find-a-pm", 302);
  // A rent that cannot be read as a number does not refuse the enquiry: it is stored as null, and
  // the estimate below is then null too.
  const auto rentCents = rentSoughtCents(rent);
  std::optional<std::string> moveInDate;
  // A date of the wrong length or one that does not exist is dropped without a message. This test
  // is also what displayDate relies on further down.
  if (moveIn.size() == 10 && model::ParseDate(moveIn)) moveInDate = moveIn;
  const auto estimate = estimatedAnnualValueCents(rentCents, pm->FeeFrom);
  // Optional fields left blank are stored as null instead of an empty string.
  auto orNull = [](const std::string& s) {
    return s.empty() ? std::optional<std::string>() : std::optional<std::string>(s);
  };
  try {
    // Runs in the manager's scope, and the owner id is taken from that scope. The first parameter
    // fills both pm_owner_id and owner_id, so the lead belongs to the manager who receives it.
    h.DB->WithOwner(pm->OwnerID, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO pm_directory_leads (pm_owner_id, name, email, phone, suburb, rent_sought_cents, move_in_date, "
          "message, source, source_slug, created_ip, user_agent, estimated_annual_value_cents, owner_id) VALUES ($1::uuid, "
          "$2, $3, $4, $5, $6, $7::date, $8, 'directory', $9, $10, $11, $12, $1::uuid)",
          {q.OwnerID(), name, email, orNull(phone), orNull(suburb), rentCents, moveInDate, orNull(message), slug,
           req.ctx.clientIP, req.Header("User-Agent"), estimate});
    });
  } catch (const std::exception& e) {
    logging::Error("UIFindPMContact: insert", {{"err", e.what()}, {"slug", slug}});
    // Without a stored lead no mail goes out; the visitor is asked to act again instead of being
    // thanked.
    return back("flash.contact_save_failed");
  }

  html::PMEnquiryEmailData m;
  m.ProfileName = pm->CompanyName;
  m.ProfileURL = "https://" + h.cfg().AppDomain + "/find-a-pm/" + slug;
  m.EnquirerName = name;
  m.EnquirerEmail = email;
  m.EnquirerPhone = phone;
  m.Suburb = suburb;
  // Shows what was typed, not the parsed cents, so the manager also sees a rent such as "600-650"
  // that could not be stored as a number.
  if (!rent.empty()) m.RentSoughtStr = "$" + rent + "/wk";
  if (moveInDate) m.MoveInDate = displayDate(*moveInDate);
  m.Message = message;
  m.ReceivedAt = nzReceivedAt(h.clock().Now());
  // The body is the manager's, in English; the subject follows the visitor's language.
  http::RequestContext english;
  html::Html body;
  html::PMEnquiryEmailHTML(body, english, m, h.cfg().AppDomain);
  const std::string htmlBody = body.take();
  const std::string subject = html::PMEnquiryEmailSubject(req.ctx, oneLine(pm->CompanyName), oneLine(name));
  if (auto sender = requestSender(h)) {
    try {
      // The visitor's address is the reply address, so the manager can answer straight from the
      // mail. This is why directoryEmailOK had to accept it earlier.
      sender->SendHTMLWithReplyTo(pm->Email, email, subject, htmlBody, stripHTMLForText(htmlBody));
    } catch (const std::exception& e) {
      // The lead is stored and shows in the manager's inbox.
      logging::Error("UIFindPMContact: send email", {{"err", e.what()}, {"slug", slug}});
    }
  } else {
    logging::Error("UIFindPMContact: no mail transport; the lead is stored", {{"slug", slug}});
  }
  // Reached whether or not the mail went out, since the lead is stored by now.
  res.Redirect(page + "/sent", 303);
}

// Reads the manager again, because the redirect carries just the slug. The page is also reached by
// posts that were turned away as spam, and it can be opened directly.
void UIFindPMContactSuccess(Handler& h, http::Request& req, http::Response& res) {
  const std::string slug = req.Param("slug");
  if (slug.empty()) return res.Redirect("/find-a-pm", 302);
  std::string company;
  if (auto pm = findListedPM(h, slug)) company = pm->CompanyName;
  // Covers a manager who is no longer listed, an unknown slug and a failed query: the page still
  // renders, with a neutral name.
  if (company.empty()) company = "the property manager";
  render(res, req,
         [&](html::Html& out) { html::PMDirectoryContactSuccess(out, req.ctx, company, slug, h.cfg().AppDomain); });
}

}  // namespace handler
