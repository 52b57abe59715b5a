// Public profile pages: the loaders, the canonical lookups, the consent token's role, the view
// counter, the two page handlers and the logo's public address.
#include "handler/public/pm_profiles.h"
#include "templates/helpers.h"

#include <chrono>
#include <thread>

#include "antispam/antispam.h"
#include "auth/signed_link.h"
#include "handler/helpers.h"
#include "handler/stored_download.h"
#include "jurisdiction/config.h"
#include "model/pm_profile.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"

namespace handler {
namespace {

// "5 Mar 2025" of an instant, in New Zealand time.
std::string nzDay(store::TimePoint t) {
  // Being static, the zone is looked up on the first call only and reused by later ones.
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  // The calendar day depends on the zone: 2025-03-04 12:00 UTC is already 01:00 on 5 March in
  // Auckland, so it gives "5 Mar 2025".
  const auto d = nz.DateOf(t);
  return std::to_string(unsigned(d.day())) + " " + std::string(html::monthShortName(unsigned(d.month()))) + " " +
         std::to_string(int(d.year()));
}

// Tells whether a city slug may stand in a canonical address. The emptiness test must stay first,
// because front() on an empty view is undefined. pmProfileCanonicalBySlug applies the same three
// exclusions in its SQL, so a change here belongs there too.
bool usableCity(std::string_view city) { return !city.empty() && city != "unknown" && city.front() != '-'; }

// The public address carries the profile id and not the storage key; UIPMProfileLogoServe reads
// the key again from the id. An empty key gives an empty address, meaning there is no logo to link
// to.
std::string logoURL(const std::string& id, const std::string& key) {
  return key.empty() ? "" : "/property-managers/logo/" + id;
}

// The profile columns both loaders read, of the alias a.
std::string profileColumns(std::string_view a) {
  std::string p = std::string(a) + ".";
  // The order of these columns is a contract with the Scan in loadPublicPMProfile, which reads by
  // position. Columns that may be NULL are coalesced to '' because they land in plain strings.
  return p + "id::text, " + p + "kind, COALESCE(" + p + "name, ''), COALESCE(" + p + "brand, ''), COALESCE(" + p +
         "intro_html, ''), COALESCE(" + p + "city, ''), COALESCE(" + p + "city_slug, ''), " + p + "suburbs, COALESCE(" +
         p + "job_title, ''), " + p + "listing_count, COALESCE(CAST(" + p +
         "claimed_owner_id AS TEXT), ''), COALESCE(" + p + "logo_s3_key, ''), " + p + "last_scraped_at";
}

// Landing place for one scanned row. The agent loader fills only part of it: brand, city, city
// slug and suburbs go to separate optionals there, since it has to tell NULL from an empty value.
struct ProfileRow {
  std::string id, kind, name, brand, intro, city, citySlug;
  model::PMSuburbs suburbs;
  std::string jobTitle;
  std::int64_t listingCount = 0;
  std::string claimedBy, logoKey;
  store::TimePoint scraped{};
};

}  // namespace

// Runs one mandatory query for the profile and then up to two optional ones for the lists. An
// exception from the first reaches the caller, which turns it into a redirect, a 404 or a 500; the
// list queries catch their own, so the page still loads without them.
html::PMProfilePublic loadPublicPMProfile(Handler& h, std::string_view citySlug, std::string_view slug) {
  // An agent of an office has its own three-segment page: at office depth it is not found, and
  // the canonical lookup sends it there.
  std::string sql = "SELECT " + profileColumns("p") + " FROM public_pm_profiles p WHERE p.slug = $1 AND " +
                    model::pmProfileVisible("p") + " AND (p.kind = 'office' OR p.parent_id IS NULL)";
  std::vector<store::Arg> args{std::string(slug)};
  // "unknown" drops the city condition altogether, so the slug alone finds the profile and the
  // page handler can then redirect to the stored city. The $2 placeholder and its argument are
  // added together to keep the numbering in step.
  if (citySlug != "unknown") {
    sql += " AND p.city_slug = $2";
    args.emplace_back(std::string(citySlug));
  }
  sql += " LIMIT 1";
  ProfileRow r;
  h.DB->QueryRowNoRLS(sql, args).Scan(r.id, r.kind, r.name, r.brand, r.intro, r.city, r.citySlug, r.suburbs, r.jobTitle,
                                      r.listingCount, r.claimedBy, r.logoKey, r.scraped);
  html::PMProfilePublic p;
  p.ID = r.id;
  p.Kind = r.kind;
  p.Name = r.name;
  p.OrgName = r.brand;
  p.Slug = std::string(slug);
  p.Brand = r.brand;
  p.IntroHTML = r.intro;
  p.City = r.city;
  p.CitySlug = r.citySlug;
  // Moved rather than copied, so r.suburbs must not be read after this line.
  p.Suburbs = std::move(r.suburbs.items);
  p.JobTitle = r.jobTitle;
  p.ListingCount = r.listingCount;
  p.Claimed = !r.claimedBy.empty();
  p.LogoURL = logoURL(r.id, r.logoKey);
  p.LastScrapedAt = nzDay(r.scraped);
  // The lists: a failed query leaves its list empty, an unreadable row is skipped.
  if (p.Kind == "office") {
    try {
      auto rows = h.DB->QueryNoRLS(
          "SELECT name, slug, COALESCE(job_title, '') FROM public_pm_profiles WHERE parent_id = $1 "
          "AND kind = 'agent' AND " +
              model::pmProfileVisible() + " ORDER BY listing_count DESC LIMIT 12",
          {p.ID});
      while (rows.Next()) {
        std::optional<std::string> name, agentSlug;
        std::string title;
        rows.Scan(name, agentSlug, title);
        // Both values are needed for a link. The LIMIT is applied before this test, so a skipped
        // row is not replaced and the list may hold fewer than twelve.
        if (!name || !agentSlug) continue;
        p.Agents.push_back(
            {*name, title, "", "/property-managers/" + r.citySlug + "/" + std::string(slug) + "/" + *agentSlug});
      }
    } catch (const std::exception& e) {
      logging::Warn("loadPublicPMProfile: agents", {{"err", e.what()}});
      // A failure halfway through the rows would leave a partial list; clearing it makes the list
      // all or nothing.
      p.Agents.clear();
    }
  }
  try {
    // The profile's own id is excluded, so an office is not offered as related to itself.
    auto rows = h.DB->QueryNoRLS(
        "SELECT name, slug, city, city_slug FROM public_pm_profiles WHERE kind = 'office' AND "
        "city_slug = $1 AND id <> $2 AND " +
            model::pmProfileVisible() + " ORDER BY listing_count DESC LIMIT 6",
        {r.citySlug, p.ID});
    while (rows.Next()) {
      std::optional<std::string> name, s, city, cs;
      rows.Scan(name, s, city, cs);
      if (!name || !s || !city || !cs) continue;
      p.RelatedOffices.push_back({*name, "", *city, "/property-managers/" + *cs + "/" + *s});
    }
  } catch (const std::exception& e) {
    logging::Warn("loadPublicPMProfile: related", {{"err", e.what()}});
    p.RelatedOffices.clear();
  }
  return p;
}

// Joins the agent to its parent office and requires both to be visible, so hiding an office also
// takes its agents' pages away. As in the office loader, only the main query can fail the page;
// the colleagues query just leaves its list empty.
html::PMProfilePublic loadPublicAgentProfile(Handler& h, std::string_view citySlug, std::string_view officeSlug,
                                             std::string_view agentSlug) {
  // The agent's brand, city, city slug and suburbs are read as they are (NULL apart from ""): the
  // office's value stands in only for a NULL one.
  std::string sql =
      "SELECT a.id::text, a.kind, COALESCE(a.name, ''), a.brand, COALESCE(a.intro_html, ''), a.city, a.city_slug, "
      "a.suburbs, COALESCE(a.job_title, ''), a.listing_count, COALESCE(CAST(a.claimed_owner_id AS TEXT), ''), "
      "COALESCE(a.logo_s3_key, ''), a.last_scraped_at, o.brand, o.city, o.city_slug, o.suburbs, o.id::text, "
      "COALESCE(o.name, ''), COALESCE(o.slug, '') FROM public_pm_profiles a JOIN public_pm_profiles o ON o.id = "
      "a.parent_id WHERE a.kind = 'agent' AND a.slug = $1 AND o.slug = $2 AND " +
      model::pmProfileVisible("a") + " AND " + model::pmProfileVisible("o");
  std::vector<store::Arg> args{std::string(agentSlug), std::string(officeSlug)};
  if (citySlug != "unknown") {
    sql += " AND o.city_slug = $3";
    args.emplace_back(std::string(citySlug));
  }
  sql += " LIMIT 1";
  ProfileRow r;
  // Optionals keep NULL and "" apart, which the fallbacks below depend on.
  std::optional<std::string> aBrand, aCity, aCitySlug, oBrand, oCity, oCitySlug;
  std::optional<model::PMSuburbs> aSuburbs, oSuburbs;
  std::string officeID, officeName, officeSlugStored;
  h.DB->QueryRowNoRLS(sql, args).Scan(r.id, r.kind, r.name, aBrand, r.intro, aCity, aCitySlug, aSuburbs, r.jobTitle,
                                      r.listingCount, r.claimedBy, r.logoKey, r.scraped, oBrand, oCity, oCitySlug,
                                      oSuburbs, officeID, officeName, officeSlugStored);
  html::PMProfilePublic p;
  p.ID = r.id;
  p.Kind = r.kind;
  p.Name = r.name;
  p.OrgName = officeName;
  p.Slug = std::string(agentSlug);
  // With an office brand of "Harbour", an agent brand of NULL shows "Harbour", while an agent
  // brand of "" stays empty. City, city slug and suburbs follow the same rule.
  p.Brand = aBrand ? *aBrand : oBrand.value_or("");
  p.IntroHTML = r.intro;
  p.City = aCity ? *aCity : oCity.value_or("");
  p.CitySlug = aCitySlug ? *aCitySlug : oCitySlug.value_or("");
  if (aSuburbs) p.Suburbs = std::move(aSuburbs->items);
  else if (oSuburbs) p.Suburbs = std::move(oSuburbs->items);
  p.JobTitle = r.jobTitle;
  p.ListingCount = r.listingCount;
  p.Claimed = !r.claimedBy.empty();
  p.LogoURL = logoURL(r.id, r.logoKey);
  p.LastScrapedAt = nzDay(r.scraped);
  // Only the identity and address fields of the office are filled in; its other fields, such as
  // the listing count and the lists, keep their defaults and say nothing about the office.
  p.ParentOffice = std::make_shared<html::PMProfilePublic>();
  p.ParentOffice->ID = officeID;
  p.ParentOffice->Name = officeName;
  p.ParentOffice->Slug = officeSlugStored;
  p.ParentOffice->City = oCity.value_or("");
  p.ParentOffice->CitySlug = oCitySlug.value_or("");
  try {
    // Colleagues travel in the RelatedOffices list, with three-segment links. The office's
    // visibility is not tested again, because the main query has already required it.
    auto rows = h.DB->QueryNoRLS(
        "SELECT a.name, a.slug, o.city, o.city_slug, o.slug FROM public_pm_profiles a JOIN public_pm_profiles o ON "
        "o.id = a.parent_id WHERE a.parent_id = $1 AND a.id <> $2 AND " +
            model::pmProfileVisible("a") + " ORDER BY a.listing_count DESC LIMIT 6",
        {officeID, p.ID});
    while (rows.Next()) {
      std::optional<std::string> name, s, city, cs, os;
      rows.Scan(name, s, city, cs, os);
      if (!name || !s || !city || !cs || !os) continue;
      p.RelatedOffices.push_back({*name, "", *city, "/property-managers/" + *cs + "/" + *os + "/" + *s});
    }
  } catch (const std::exception& e) {
    logging::Warn("loadPublicAgentProfile: colleagues", {{"err", e.what()}});
    p.RelatedOffices.clear();
  }
  return p;
}

// Finds an office by slug alone, whatever city the request named. A database error gives "" just
// like a missing row, so the caller moves on to its next lookup or to a 404.
std::string pmProfileCanonicalBySlug(Handler& h, std::string_view slug) {
  std::string city;
  try {
    if (!h.DB->QueryRowNoRLS("SELECT city_slug FROM public_pm_profiles WHERE kind = 'office' AND slug = $1 AND " +
                                 model::pmProfileVisible() +
                                 " AND city_slug IS NOT NULL AND city_slug <> '' AND city_slug <> 'unknown' AND "
                                 "city_slug NOT LIKE '-%' LIMIT 1",
                             {std::string(slug)})
             .TryScan(city))
      return "";
  } catch (const std::exception&) {
    return "";
  }
  return "/property-managers/" + city + "/" + std::string(slug);
}

// Used when a two-segment address names an agent instead of an office. NULLIF turns an empty agent
// city into NULL, so the office's city is taken for an empty value as well as for a missing one.
std::string pmAgentCanonicalBySlugOnly(Handler& h, std::string_view agentSlug) {
  std::string city, office;
  try {
    if (!h.DB->QueryRowNoRLS(
                 "SELECT COALESCE(NULLIF(a.city_slug, ''), o.city_slug, ''), COALESCE(o.slug, '') FROM "
                 "public_pm_profiles a JOIN public_pm_profiles o ON o.id = a.parent_id WHERE a.kind = 'agent' "
                 "AND a.slug = $1 AND " +
                     model::pmProfileVisible("a") + " AND " + model::pmProfileVisible("o") + " LIMIT 1",
                 {std::string(agentSlug)})
             .TryScan(city, office))
      return "";
  } catch (const std::exception&) {
    return "";
  }
  // The city is tested after the fallback, so an agent whose own slug is "unknown" gets no address
  // here, even if the office has a usable city.
  if (!usableCity(city) || office.empty()) return "";
  return "/property-managers/" + city + "/" + office + "/" + std::string(agentSlug);
}

// Here both slugs are known and only the city is in doubt. As in loadPublicAgentProfile, the
// office's city replaces only a NULL one; an empty agent city ends in "".
std::string pmAgentCanonicalBySlug(Handler& h, std::string_view officeSlug, std::string_view agentSlug) {
  std::string city;
  try {
    if (!h.DB->QueryRowNoRLS("SELECT COALESCE(a.city_slug, o.city_slug, '') FROM public_pm_profiles a JOIN "
                             "public_pm_profiles o ON o.id = a.parent_id WHERE a.kind = 'agent' AND a.slug = $1 AND "
                             "o.slug = $2 AND " +
                                 model::pmProfileVisible("a") + " AND " + model::pmProfileVisible("o") + " LIMIT 1",
                             {std::string(agentSlug), std::string(officeSlug)})
             .TryScan(city))
      return "";
  } catch (const std::exception&) {
    return "";
  }
  if (!usableCity(city)) return "";
  return "/property-managers/" + city + "/" + std::string(officeSlug) + "/" + std::string(agentSlug);
}

// Every failure, from a missing token to a database error, ends in "", so the page renders without
// a role instead of failing.
std::string enquiryRoleFromCTok(Handler& h, std::string_view ctok) {
  if (ctok.empty()) return "";
  std::string payload;
  try {
    // The token is checked with the application's secret key and the current time; a rejected one
    // arrives as SignedLinkError.
    payload = auth::pmVerifySignedToken(h.cfg().SecretKey, ctok, h.clock());
  } catch (const auth::SignedLinkError&) {
    return "";
  }
  // The payload has the form "consent:<id>": the colon is at position 7, the prefix is the first 7
  // characters and the id starts at 8. The prefix test refuses a token that was signed with the
  // same key for another purpose.
  const size_t colon = payload.find(':');
  if (colon == std::string::npos || payload.substr(0, colon) != "consent") return "";
  const std::string id = store::NormalizeID(payload.substr(colon + 1));
  // Checked before the query, so a malformed id never reaches the database.
  if (!runtime::Valid(id)) return "";
  // Stays empty both when no enquiry has the id and when its role is NULL; either way the result
  // is "".
  std::optional<std::string> role;
  try {
    h.DB->QueryRowNoRLS("SELECT contact_role FROM public_pm_enquiries WHERE id = $1", {id}).TryScan(role);
  } catch (const std::exception&) {
    return "";
  }
  return role.value_or("");
}

// ---- views ----

PMViewCounter::~PMViewCounter() {
  // An exception leaving a destructor would terminate the program, so whatever Flush throws is
  // swallowed.
  try {
    Flush();
  } catch (...) {
  }
}

// A profile not yet in the map starts at 0. The lock is needed because requests add while the
// writer loop flushes.
void PMViewCounter::Add(const std::string& profileID) {
  std::lock_guard<std::mutex> lock(mu_);
  ++pending_[profileID];
}

int PMViewCounter::Flush() {
  std::unordered_map<std::string, std::int64_t> batch;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The swap takes the whole map in one short step, leaving an empty one for new views. The
    // database is then written without the lock, so a slow write does not hold up page requests.
    batch.swap(pending_);
  }
  if (batch.empty()) return 0;
  // Copied to a vector because the map cannot be indexed, and the batches below are cut by
  // position.
  std::vector<std::pair<std::string, std::int64_t>> items(batch.begin(), batch.end());
  int statements = 0;
  constexpr size_t kPerStatement = 100;
  for (size_t at = 0; at < items.size(); at += kPerStatement) {
    // The last batch takes what is left: 250 profiles make batches of 100, 100 and 50.
    const size_t n = std::min(kPerStatement, items.size() - at);
    // view_count + CASE id WHEN $1 THEN $2 … END WHERE id IN ($1, $3, …): one statement for the batch.
    std::string cases, ids;
    std::vector<store::Arg> args;
    for (size_t i = 0; i < n; ++i) {
      // Each profile uses two parameters: the first gets $1 and $2, the second $3 and $4, so a
      // full batch has 200. The id placeholder appears in both the CASE and the IN list but is
      // bound once, and the two emplace_back calls must keep this order.
      const std::string id = "$" + std::to_string(2 * i + 1) + "::uuid", count = "$" + std::to_string(2 * i + 2);
      cases += " WHEN " + id + " THEN " + count;
      ids += (i ? ", " : "") + id;
      args.emplace_back(items[at + i].first);
      args.emplace_back(items[at + i].second);
    }
    try {
      // The count is added to the stored value instead of replacing it, so views already written
      // are kept.
      db_.ExecNoRLS("UPDATE public_pm_profiles SET view_count = view_count + CASE id" + cases +
                        " ELSE 0 END WHERE id IN (" + ids + ")",
                    args);
      ++statements;
    } catch (const std::exception& e) {
      logging::Warn("PMViewCounter: write failed", {{"err", e.what()}});
      std::lock_guard<std::mutex> lock(mu_);
      // Added and not assigned, because new views of the same profile may have been counted since
      // the swap. Only this batch goes back; the loop carries on with the next one.
      for (size_t i = 0; i < n; ++i) pending_[items[at + i].first] += items[at + i].second;
    }
  }
  return statements;
}

// The counter must already be owned by a shared_ptr. Otherwise the weak pointer is empty and the
// loop ends after its first second without flushing anything.
void PMViewCounter::Start(std::chrono::seconds every) {
  std::weak_ptr<PMViewCounter> weak = weak_from_this();
  // The loop captures the weak pointer only; a shared one would keep the counter alive for as long
  // as the loop runs, and its destructor would never do the final flush.
  runtime::GoLongLived("pm profile views", [weak, every] {
    auto last = std::chrono::steady_clock::now();
    for (;;) {
      // Short sleeps, so the loop ends soon after its counter goes.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      // Holds the counter alive for this pass, so it cannot disappear during a flush. If the owner
      // lets go meanwhile, the destructor runs on this thread when self is released.
      auto self = weak.lock();
      if (!self) return;
      // The steady clock is not moved by changes to the system time. With 60 seconds, the loop
      // wakes about once a second and flushes on roughly every sixtieth pass.
      if (std::chrono::steady_clock::now() - last < every) continue;
      last = std::chrono::steady_clock::now();
      self->Flush();
    }
  });
}

// ---- the pages ----

namespace {

// Shared last step of both page handlers. They call it after their redirects and errors have
// returned, so a view is counted once, at the final address.
void renderProfile(Handler& h, PMViewCounter* views, http::Request& req, http::Response& res,
                   html::PMProfilePublic& p) {
  if (views) views->Add(p.ID);
  html::PMProfilePageArgs a;
  // The arguments only point at the caller's profile, which therefore has to outlive the render
  // call.
  a.profile = &p;
  a.claimed = req.Query("claimed") == "1";
  a.sent = req.Query("sent") == "1";
  a.ctok = req.Query("ctok");
  a.role = enquiryRoleFromCTok(h, a.ctok);
  a.antispam = antispam::HiddenFields(antispam::Challenge(h.cfg().SecretKey, h.clock()));
  a.origin = "https://" + h.cfg().AppDomain;
  render(res, req, [&](html::Html& out) { html::PMProfilePublicPage(out, req.ctx, a); });
}

}  // namespace

void UIPMProfilePublic(Handler& h, PMViewCounter* views, http::Request& req, http::Response& res) {
  const std::string city = req.Param("city"), slug = req.Param("slug");
  if (city.empty() || slug.empty()) return res.Error(kNotFound, 404);
  html::PMProfilePublic p;
  try {
    p = loadPublicPMProfile(h, city, slug);
  } catch (const store::NotFound&) {
    // An office with this slug wins over an agent with the same one. For an agent "jane" of office
    // "harbour" in "auckland", the second lookup sends the visitor to
    // /property-managers/auckland/harbour/jane.
    if (std::string to = pmProfileCanonicalBySlug(h, slug); !to.empty()) return res.Redirect(to, 301);
    if (std::string to = pmAgentCanonicalBySlugOnly(h, slug); !to.empty()) return res.Redirect(to, 301);
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    // Answered with 500 and not 404, because a failed query does not mean that the profile does
    // not exist.
    logging::Error("UIPMProfilePublic: loader error", {{"err", e.what()}, {"city", city}, {"slug", slug}});
    return res.Error("server error", 500);
  }
  // Reached with a differing city when the request said "unknown":
  // /property-managers/unknown/harbour moves to /property-managers/auckland/harbour. Comparing
  // with the requested city prevents a redirect to the same address.
  if (!p.CitySlug.empty() && p.CitySlug != "unknown" && p.CitySlug != city)
    return res.Redirect("/property-managers/" + p.CitySlug + "/" + slug, 301);
  renderProfile(h, views, req, res, p);
}

void UIPMAgentProfilePublic(Handler& h, PMViewCounter* views, http::Request& req, http::Response& res) {
  const std::string city = req.Param("city"), office = req.Param("slug"), agent = req.Param("agent");
  if (city.empty() || office.empty() || agent.empty()) return res.Error(kNotFound, 404);
  html::PMProfilePublic p;
  try {
    p = loadPublicAgentProfile(h, city, office, agent);
  } catch (const store::NotFound&) {
    // With the office slug known, the lookup is limited to that office's agent, so another
    // office's agent with the same slug is not chosen.
    if (std::string to = pmAgentCanonicalBySlug(h, office, agent); !to.empty()) return res.Redirect(to, 301);
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIPMAgentProfilePublic: loader error",
                   {{"err", e.what()}, {"city", city}, {"office", office}, {"agent", agent}});
    return res.Error("server error", 500);
  }
  if (!p.CitySlug.empty() && p.CitySlug != "unknown" && p.CitySlug != city)
    return res.Redirect("/property-managers/" + p.CitySlug + "/" + office + "/" + agent, 301);
  renderProfile(h, views, req, res, p);
}

// Resolves the id to a storage key and streams the stored file. A bad id, a hidden profile, a
// missing logo and a failed read all get the same 404; only the failed read is logged.
void UIPMProfileLogoServe(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = store::NormalizeID(req.Param("profile_id"));
  if (!runtime::Valid(id) || !h.DocumentStore) return res.Error(kNotFound, 404);
  std::string key;
  try {
    // Visibility is tested on each request, so hiding a profile also stops its logo here, though
    // caches may keep a copy for up to the hour set below.
    if (!h.DB->QueryRowNoRLS("SELECT COALESCE(logo_s3_key, '') FROM public_pm_profiles WHERE id = $1 AND " +
                                 model::pmProfileVisible() + " LIMIT 1",
                             {id})
             .TryScan(key))
      return res.Error(kNotFound, 404);
  } catch (const std::exception&) {
    return res.Error(kNotFound, 404);
  }
  if (key.empty()) return res.Error(kNotFound, 404);
  const auto failed = sendStoredFile(*h.DocumentStore, key, res, [&](const std::string&) {
    res.headers.Set("Content-Type", "image/jpeg");
    res.headers.Set("Cache-Control", "public, max-age=3600");
    // Keeps browsers to the declared image type instead of guessing one from the bytes.
    res.headers.Set("X-Content-Type-Options", "nosniff");
  });
  if (failed) {
    logging::Warn("UIPMProfileLogoServe: read", {{"err", failed->message}});
    return res.Error(kNotFound, 404);
  }
}

}  // namespace handler
