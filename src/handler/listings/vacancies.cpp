// The vacancies console (the manager's own scope) and the public vacancies board (read across
// accounts in the operator scope, for the one account the subdomain names).
#include "handler/listings/vacancies.h"

#include "auth/cookies.h"
#include "handler/helpers.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/listings/vacancies.h"

namespace handler {
namespace {

// Keeps an unknown count apart from zero: an empty optional stays empty, while 0 stays 0.
std::optional<std::int16_t> small(const std::optional<int>& v) {
  return v ? std::optional<std::int16_t>(static_cast<std::int16_t>(*v)) : std::nullopt;
}

}  // namespace

// Collects everything into one data object and renders only after the reads are done, so a failed
// property query can still answer with a plain 500 and no half-written page.
void UIPMVacanciesList(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  html::VacanciesConsoleData d;
  d.AppDomain = h.cfg().AppDomain;
  d.PublicBoards = !h.cfg().IsSelfHosted();
  d.Flash = req.Query("flash");
  // The lambda changes this through its reference capture, so the catch block can log whether the
  // query or the reading of rows failed.
  std::string step = "query: ";
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // The join repeats the owner, so a contact belonging to another account gives an empty name,
      // and LEFT JOIN keeps properties that have no contact. A NULL status is shown as unlisted
      // and sorts with the rest, as 2. The id at the end fixes the order of equal addresses.
      auto rows = q.Query(
          "SELECT p.id::text, p.address_line1, p.city, lc.name, COALESCE(p.listing_status, 'unlisted'), p.listing_slug, "
          "p.listing_asking_rent_cents, p.listing_available_date::text FROM properties p "
          "LEFT JOIN landlord_contacts lc ON lc.id = p.landlord_contact_id AND lc.owner_id = p.owner_id "
          "WHERE p.owner_id = $1::uuid AND p.is_pm_managed = true "
          "ORDER BY CASE p.listing_status WHEN 'listed' THEN 0 WHEN 'leased' THEN 1 ELSE 2 END, p.address_line1, p.id",
          {owner});
      step = "scan: ";
      while (rows.Next()) {
        model::Property p;
        rows.Scan(p.ID, p.AddressLine1, p.City, p.LandlordContactName, p.ListingStatus, p.ListingSlug,
                  p.ListingAskingRentCents, p.ListingAvailableDate);
        d.Properties.push_back(std::move(p));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMVacanciesList", {{"owner", owner}, {"err", step + e.what()}});
    return res.Error("database error", 500);
  }
  // A failed read of the subdomain shows the page as for an account without one.
  try {
    // The column may be NULL even when the row exists. Both that and a missing row leave the
    // subdomain empty.
    std::optional<std::string> sub;
    if (h.DB->QueryRowNoRLS("SELECT subdomain FROM owners WHERE id = $1::uuid", {owner}).TryScan(sub))
      d.Subdomain = sub.value_or("");
  } catch (const std::exception& e) {
    logging::Warn("UIPMVacanciesList: subdomain", {{"owner", owner}, {"err", e.what()}});
  }
  render(res, req, [&](html::Html& out) { html::PMVacanciesPage(out, req.ctx, d); });
}

// The account comes from the host name alone; req.ctx.ownerID plays no part in choosing what is
// shown.
void UIPMPublicVacancies(Handler& h, http::Request& req, http::Response& res) {
  const std::string& domain = h.cfg().AppDomain;
  const std::string sub = auth::ExtractSubdomain(req.host, domain);
  if (sub.empty()) return res.Redirect("/", 301);
  std::string account, company;
  try {
    // The heading falls back from company name to full name to email. NULLIF treats an empty
    // string like NULL, so '' and '' followed by an email gives the email. The final '' keeps the
    // result from being NULL. The redirect is absolute because "/" would stay on the unknown
    // subdomain.
    if (!h.DB->QueryRowNoRLS(
                 "SELECT id::text, COALESCE(NULLIF(pm_company_name, ''), NULLIF(full_name, ''), email, '') FROM owners "
                 "WHERE subdomain = $1",
                 {sub})
             .TryScan(account, company))
      return res.Redirect("https://" + domain + "/", 301);
  } catch (const std::exception& e) {
    logging::Warn("UIPMPublicVacancies: account", {{"subdomain", sub}, {"err", e.what()}});
    return res.Redirect("https://" + domain + "/", 301);
  }
  std::vector<model::Property> listed;
  try {
    // This scope is not tied to one owner, so the owner condition in the query is what keeps other
    // accounts' properties off the board. It must stay, as must the status condition, which hides
    // unlisted and leased ones.
    h.DB->WithAdminRead([&](store::Querier& q) {
      // NULLS LAST is spelled out because SQLite would otherwise put undated rows first. Dates
      // 2025-03-07, none and 2025-02-01 come out as 2025-02-01, 2025-03-07, none.
      auto rows = q.Query(
          "SELECT p.id::text, p.address_line1, COALESCE(p.address_line2, ''), COALESCE(p.suburb, ''), p.city, COALESCE(p.postcode, ''), "
          "COALESCE(p.country, 'NZ'), p.property_type, p.bedrooms, p.bathrooms, p.carparks, p.listing_slug, "
          "p.listing_asking_rent_cents, p.listing_available_date::text, p.listing_description FROM properties p "
          "WHERE p.owner_id = $1::uuid AND p.listing_status = 'listed' "
          "ORDER BY p.listing_available_date ASC NULLS LAST, p.address_line1, p.id",
          {account});
      while (rows.Next()) {
        model::Property p;
        std::string line2, suburb;
        std::optional<int> bed, bath, car;
        // The inner try limits a bad row to itself: it is logged and left out, and the others
        // still appear. In the console a failed scan ends the whole page.
        try {
          rows.Scan(p.ID, p.AddressLine1, line2, suburb, p.City, p.Postcode, p.Country, p.PropertyType, bed, bath, car,
                    p.ListingSlug, p.ListingAskingRentCents, p.ListingAvailableDate, p.ListingDescription);
        } catch (const std::exception& e) {
          logging::Error("UIPMPublicVacancies: scan", {{"err", e.what()}});
          continue;
        }
        p.AddressLine2 = line2;
        p.Suburb = suburb;
        p.Bedrooms = small(bed);
        p.Bathrooms = small(bath);
        p.Carparks = small(car);
        listed.push_back(std::move(p));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMPublicVacancies: query", {{"subdomain", sub}, {"err", e.what()}});
    return res.Error("server error", 500);
  }
  // An empty list is not an error; the page is rendered all the same.
  render(res, req, [&](html::Html& out) { html::PMPublicVacanciesPage(out, req.ctx, company, domain, listed, sub); });
}

}  // namespace handler
