// The property manager's contact link and listing posts, each on a property of the acting account.
#include "handler/pm/pm_properties.h"

#include <cstdio>

#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/properties/property_summary.h"
#include "model/money.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/properties/property_summary.h"

namespace handler {
namespace {

constexpr std::string_view kNotFound = "404 page not found";
constexpr std::int64_t kMaxAskingRentCents = 100'000'000;  // $1,000,000 a week
constexpr std::size_t kListingDescriptionChars = 1500;

std::optional<std::string> propertyID(http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) {
    res.Error(kNotFound, 404);
    return std::nullopt;
  }
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return std::nullopt;
  }
  return store::NormalizeID(id);
}

std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace

std::string listingSlugBase(std::string_view address, std::string_view suburb, std::string_view city) {
  std::string in = std::string(address) + " " + std::string(suburb) + " " + std::string(city), out;
  bool dash = false;
  for (unsigned char c : in) {
    if (std::isalnum(c)) {
      if (dash && !out.empty()) out += '-';
      out += static_cast<char>(std::tolower(c));
      dash = false;
    } else {
      dash = true;
    }
  }
  return out;
}

void UIPMAssignContact(Handler& h, http::Request& req, http::Response& res) {
  auto id = propertyID(req, res);
  if (!id) return;
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  std::string contact = model::TrimSpace(req.FormValue("contact_id"));
  if (!contact.empty() && !runtime::Valid(contact)) return res.Error(kNotFound, 404);
  contact = store::NormalizeID(contact);
  bool found = true;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Both the property and the contact must be the acting account's.
      if (!contact.empty()) {
        std::string got;
        if (!q.QueryRow("SELECT id::text FROM landlord_contacts WHERE id = $1::uuid AND owner_id = $2::uuid", {contact, owner})
                 .TryScan(got)) {
          found = false;
          return;
        }
      }
      found = q.Exec("UPDATE properties SET landlord_contact_id = $3, is_pm_managed = $4, updated_at = $5 WHERE id = $1::uuid "
                     "AND owner_id = $2::uuid",
                     {*id, owner, contact.empty() ? store::Arg(nullptr) : store::Arg(contact), !contact.empty(),
                      h.clock().Now()}) == 1;
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMAssignContact", {{"id", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  uiRedirect(res, req, "/app/properties/" + *id + "/summary?flash=" +
                           (contact.empty() ? "flash.management_removed" : "flash.contact_assigned"));
}

void UIPMListingUpdate(Handler& h, http::Request& req, http::Response& res) {
  auto id = propertyID(req, res);
  if (!id) return;
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  // An unknown status takes the listing down.
  std::string status = req.FormValue("listing_status");
  if (status != "listed" && status != "leased") status = "unlisted";
  // Dollars a week, read by the money reader; anything that does not read, or is negative, is no rent.
  std::optional<std::int64_t> asking;
  if (auto cents = model::ParseMoneyCents(model::TrimSpace(req.FormValue("listing_asking_rent_cents"))); cents && *cents >= 0)
    asking = *cents;
  auto available = nonEmpty(model::TrimSpace(req.FormValue("listing_available_date")));
  auto description = nonEmpty(model::TrimSpace(req.FormValue("listing_description")));
  input::Check c;
  c.Cents({"listing_asking_rent_cents", "Asking rent", 0}, asking, 0, kMaxAskingRentCents)
      .Date({"listing_available_date", "Available from", 20}, available)
      .Text({"listing_description", "Listing description", kListingDescriptionChars}, description);
  if (c.refusal())
    return renderPropertySummary(h, req, res, [&](html::PropertySummaryData& d) {
      auto& p = d.Property;
      p.ListingStatus = status;
      p.ListingAskingRentCents = asking;
      p.ListingAvailableDate = req.FormValue("listing_available_date");
      p.ListingDescription = req.FormValue("listing_description");
      d.Flash = "ERR:" + c.refusal()->message;
      res.status = 422;
    });
  try {
    std::optional<std::string> slug, suburb;
    std::string address, city;
    bool found = false;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      found = q.QueryRow("SELECT listing_slug, address_line1, suburb, city FROM properties WHERE id = $1::uuid AND "
                         "owner_id = $2::uuid",
                         {*id, owner})
                  .TryScan(slug, address, suburb, city);
    });
    if (!found) return res.Error(kNotFound, 404);
    if (status == "listed" && (!slug || slug->empty())) {
      // The public address names one property across every account.
      std::string base = listingSlugBase(address, suburb.value_or(""), city), candidate = base;
      for (int i = 0; i < 5; ++i) {
        std::int64_t taken = 0;
        h.DB->WithAdmin([&](store::Querier& q) {
          q.QueryRow("SELECT COUNT(*) FROM properties WHERE listing_slug = $1", {candidate}).Scan(taken);
        });
        if (taken == 0) break;
        unsigned char r[2];
        runtime::RandomBytes(r, sizeof r);
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "-%02x%02x", r[0], r[1]);
        candidate = base + suffix;
      }
      slug = candidate;
    }
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("UPDATE properties SET listing_status = $3, listing_asking_rent_cents = $4, listing_available_date = $5, "
             "listing_description = $6, listing_slug = $7, updated_at = $8 WHERE id = $1::uuid AND owner_id = $2::uuid",
             {*id, owner, status, asking, available, description, slug, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMListingUpdate", {{"id", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  std::string flash = status == "listed" ? "flash.listing_listed" : status == "leased" ? "flash.listing_leased" : "flash.listing_removed";
  uiRedirect(res, req, "/app/properties/" + *id + "/summary?flash=" + flash);
}

}  // namespace handler
