// The Trade Me listing of a property: the status card (whether the owner is connected, and the
// property's newest live or expired listing), the new-listing form, publish and withdraw through
// the owner's signed calls, the place pickers and the operator's reload of the site's places.
#include "handler/listings/trademe_listing.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/overlord/console.h"
#include "handler/properties/properties.h"
#include "http/url.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/listings/trademe_listing.h"
#include "trademe/oauth.h"

namespace handler {
namespace {

// "2025-03-19 ..." -> "19 Mar 2025"; the text as it stands when it does not read as a date.
std::string dayMonthYear(std::string_view stamp) {
  int y = 0;
  unsigned m = 0, d = 0;
  // The first ten characters must give three numbers, so "2025-03-19 01:00:00" becomes "19 Mar
  // 2025", while a short text or a month of 13 comes back unchanged. The month check also keeps
  // the index handed to monthShortName within 1 to 12.
  if (stamp.size() < 10 || std::sscanf(std::string(stamp.substr(0, 10)).c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3 ||
      m < 1 || m > 12 || d < 1 || d > 31)
    return std::string(stamp);
  return std::to_string(d) + " " + std::string(html::monthShortName(m)) + " " + std::to_string(y);
}

}  // namespace

// Three reads in turn decide the card: the property must be the owner's, then the connection is
// looked up, and the listing is read only for a connected owner. Each read treats failure
// differently: 500 for the property, "not connected" for the connection, 204 for the listing.
void TradeStatus(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  // The pointer is tested before the config is read through it. This check comes before the
  // sign-in check, so an unconfigured site answers 204 even to a request without an owner.
  if (!runtime::Valid(raw) || !h.Cfg || h.cfg().TradeConsumerKey.empty()) {
    res.status = 204;
    return;
  }
  // Normalised after the validity test, so an id typed in upper case still finds its row.
  const std::string id = store::NormalizeID(raw), owner = store::NormalizeID(req.ctx.ownerID);
  if (owner.empty()) return res.Redirect("/login", 303);
  bool owned = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      int one = 0;
      // TryScan tells whether a row came back. A property that does not exist and one of another
      // account both leave this false and end in the same 404.
      owned =
          q.QueryRow("SELECT 1 FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid", {id, owner}).TryScan(one);
    });
  } catch (const std::exception& e) {
    logging::Error("TradeStatus: property", {{"id", id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!owned) return res.Error("404 page not found", 404);

  html::TradeMeStatusData d;
  d.PropertyID = id;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::string connection;
      d.Connected =
          q.QueryRow("SELECT id::text FROM trademe_connections WHERE owner_id = $1::uuid", {owner}).TryScan(connection);
    });
  } catch (const std::exception& e) {
    logging::Warn("TradeStatus: connection", {{"owner", owner}, {"err", e.what()}});
    d.Connected = false;
  }
  if (d.Connected) {
    // Stays 0 when the query finds no row, which is how the card is left without listing fields
    // further down.
    std::int64_t listing = 0;
    std::string status;
    std::optional<std::string> expires;
    try {
      h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
        // Withdrawn rows are filtered out before the newest is taken. With one withdrawn on 6
        // March and one expired on 1 March, the expired one is shown; a live one listed on 5 March
        // then takes its place.
        q.QueryRow(
             "SELECT trademe_listing_id::bigint, status, expires_at::text FROM trademe_listings "
             "WHERE owner_id = $1::uuid AND property_id = $2::uuid AND status IN ('live', 'expired') "
             "ORDER BY listed_at DESC LIMIT 1",
             {owner, id})
            .TryScan(listing, status, expires);
      });
    } catch (const std::exception& e) {
      // Unknown is not "not listed": the page keeps its placeholder rather than offer a second listing.
      logging::Error("TradeStatus: listing", {{"id", id}, {"err", e.what()}});
      res.status = 204;
      return;
    }
    if (listing > 0) {
      d.TradeMeListingID = std::to_string(listing);
      d.Status = status;
      if (expires && !expires->empty()) d.ExpiresAt = dayMonthYear(*expires);
      // An expired listing keeps its number and date but gets no link.
      if (status == "live") d.LiveURL = trademe::ListingURL(h.cfg(), d.TradeMeListingID);
    }
  }
  render(res, req, [&](html::Html& out) { html::TradeMeStatusCard(out, req.ctx, d); });
}

namespace {

constexpr std::int64_t kMaxTradeRentCents = 100'000'000;  // $1,000,000 a week
// The 50 on the title matches the length at which TradePublish cuts a title it builds itself.
constexpr input::Field kTradeSuburb{"tm_suburb_id", "Suburb", 12}, kTradeRent{"tm_rent", "Weekly rent", 30},
    kTradeDescription{"tm_description", "Description", input::kNotesChars},
    kTradeAvailable{"tm_available", "Available from", 10}, kTradePets{"tm_pets", "Pets", 1},
    kTradeSmoking{"tm_smoking", "Smokers", 1}, kTradeTitle{"tm_title", "Listing title", 50};

// Both paths must stay free of a query string, because callers append "?flash=" to them directly.
std::string summaryPath(const std::string& id) { return "/app/properties/" + id + "/summary"; }
std::string formPath(const std::string& id) { return "/app/properties/" + id + "/trademe/new"; }

// Compact output with non-ASCII text kept as it is. Invalid UTF-8 is replaced instead of making
// dump throw, which matters because a built title is cut by bytes and may end inside a character.
std::string dumpJSON(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A decimal integer, or 0 when the text is not one.
std::int64_t decimalInt(const std::string& s) {
  if (s.empty()) return 0;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number read as 0.
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  // The whole text must be consumed: "12a" gives 0, and so does a number too large for long long.
  // A minus sign is accepted, so callers that need a positive number must check for it.
  if (errno != 0 || end == s.c_str() || *end != '\0') return 0;
  return v;
}

// Whole dollars of a decimal number, the fraction dropped; 0 when it does not read.

bool connected(Handler& h, const std::string& owner) {
  // A failed lookup counts as not connected, so the form page sends the owner back to the summary
  // with that message instead of an error page.
  bool found = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::string id;
      found =
          q.QueryRow("SELECT id::text FROM trademe_connections WHERE owner_id = $1::uuid", {q.OwnerID()}).TryScan(id);
    });
  } catch (const std::exception& e) {
    logging::Warn("trademe: connection lookup", {{"owner", owner}, {"err", e.what()}});
    return false;
  }
  return found;
}

// Distinct (id, name) pairs of the stored places, in name order; what reads before a failure.
std::vector<html::TradeMeLocationRow> locations(Handler& h, std::string_view sql, std::optional<std::int64_t> parent) {
  std::vector<html::TradeMeLocationRow> out;
  try {
    // The places belong to no owner, so they are read with admin access and not through an owner's
    // scope.
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The query must select the id first and the name second, and take one parameter exactly
      // when a parent is given.
      auto rows = parent ? q.Query(sql, {*parent}) : q.Query(sql);
      while (rows.Next()) {
        html::TradeMeLocationRow r;
        try {
          rows.Scan(r.ID, r.Name);
        } catch (const std::exception&) {
          // One row that does not scan, such as one with a null name, is dropped and the rest of
          // the picker still fills.
          continue;
        }
        out.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("trademe locations: read", {{"err", e.what()}});
  }
  return out;
}

std::vector<html::TradeMeLocationRow> loadTradeRegions(Handler& h) {
  return locations(h, "SELECT DISTINCT region_id, region_name FROM trademe_locations ORDER BY region_name",
                   std::nullopt);
}

// The site's word for the kind of dwelling.
std::string listingType(const std::string& propertyType) {
  // The comparison is exact, and any other value, an empty one included, falls through to "House".
  if (propertyType == "flat" || propertyType == "unit" || propertyType == "studio") return "Unit";
  if (propertyType == "apartment") return "Apartment";
  if (propertyType == "townhouse") return "Townhouse";
  return "House";
}

// Carries the property out of the read callback in TradePublish. The optional members may be null
// in the database; the address is already joined from street line and city.
struct PublishProperty {
  std::string address, propertyType;
  std::optional<std::int64_t> bedrooms, bathrooms;
  std::optional<std::string> slug;
};

}  // namespace

namespace {

// The listing form; with a refusal, its message and the fields as typed (422).
void showTradeNew(Handler& h, http::Request& req, http::Response& res, const html::TradeMeNewData* typed = nullptr,
                  const std::string& error = "") {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(raw), owner = store::NormalizeID(req.ctx.ownerID);
  // Configuration and connection are checked before the property is loaded, since the form is of
  // no use without them. Both send the owner back to the summary, where the flash gives the
  // reason.
  if (!h.Cfg || h.cfg().TradeConsumerKey.empty())
    return res.Redirect(summaryPath(id) + "?flash=ERR:flash.trademe_not_configured", 302);
  if (!connected(h, owner)) return res.Redirect(summaryPath(id) + "?flash=ERR:flash.trademe_not_connected", 302);

  html::TradeMeNewData d;
  d.PropertyID = id;
  d.Flash = req.Query("flash");
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::string line1, city;
      std::optional<std::int64_t> rent;
      std::optional<std::string> available, description;
      std::optional<bool> pets, smokers;
      q.QueryRow(
           "SELECT address_line1, city, listing_asking_rent_cents, listing_available_date::text, listing_description, "
           "pets_ok, smokers_ok FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
           {id, q.OwnerID()})
          .Scan(line1, city, rent, available, description, pets, smokers);
      d.Address = line1 + ", " + city;
      // Cents to whole dollars, the fraction dropped: 65050 fills in "650", and anything below 100
      // cents leaves the field blank. Publishing refuses a rent with cents, so the suggested value
      // has to be whole.
      if (rent && *rent / 100 > 0) d.WeeklyRent = std::to_string(*rent / 100);
      // Just the date part, the first ten characters, goes into the form.
      d.AvailableDate = available ? available->substr(0, 10) : "";
      d.Description = description.value_or("");
      d.PetsOK = pets.value_or(false);
      d.SmokersOK = smokers.value_or(false);
      std::int64_t photos = 0;
      // The photo count has its own catch, so a failure here shows 0 photos and does not lose the
      // whole form to the outer handler.
      try {
        q.QueryRow("SELECT COUNT(*) FROM property_photos WHERE property_id = $1::uuid AND owner_id = $2::uuid",
                   {id, q.OwnerID()})
            .Scan(photos);
      } catch (const std::exception&) {
        photos = 0;
      }
      d.PhotoCount = static_cast<int>(photos);
    });
  } catch (const std::exception& e) {
    logging::Error("TradeNewPage: property load failed",
                   {{"propID", id}, {"ownerID", owner}, {"loadErr", e.what()}, {"address", d.Address}});
    // Any exception from the load ends as 404, so the log entry is what tells a database failure
    // from a property that is not the owner's.
    return res.Error("404 page not found", 404);
  }
  d.Regions = loadTradeRegions(h);
  // After a refusal the typed values replace the stored ones, even when blank, so the owner's
  // edits survive. Address, photo count and regions still come from the load above.
  if (typed) {
    d.Title = typed->Title;
    d.WeeklyRent = typed->WeeklyRent;
    d.AvailableDate = typed->AvailableDate;
    d.Description = typed->Description;
    d.PetsOK = typed->PetsOK;
    d.SmokersOK = typed->SmokersOK;
  }
  // The refusal replaces any flash taken from the query string.
  if (!error.empty()) {
    d.Flash = "ERR:" + error;
    res.status = 422;
  }
  render(res, req, [&](html::Html& out) { html::TradeMeNewPage(out, req.ctx, d); });
}

}  // namespace

void TradeNewPage(Handler& h, http::Request& req, http::Response& res) { showTradeNew(h, req, res); }

// Works in a fixed order: read the form, load the property and look for a live listing, upload the
// photos, send the listing, then store its row. The checks come first so that nothing reaches the
// site for a request that will be refused, and the photos precede the listing because it refers to
// them by the ids the site returns.
void TradePublish(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(raw), owner = store::NormalizeID(req.ctx.ownerID);
  if (!h.Cfg || h.cfg().TradeConsumerKey.empty())
    return uiRedirect(res, req, summaryPath(id) + "?flash=ERR:flash.trademe_not_configured");
  // Failures to load, send or read the answer share this target, which returns the owner to the
  // form and not to the summary.
  const std::string listError = formPath(id) + "?flash=ERR:flash.trademe_list_error";

  // Refusals collect in this reader and are tested once all fields have been read, so the form can
  // be shown again with everything the owner typed.
  input::Form in(req);
  // The suburb comes from the picker: anything else asks for one.
  const std::int64_t suburb = decimalInt(model::TrimSpace(in.Text(kTradeSuburb)));
  // Whole dollars a week, read by the strict money reader.
  const auto rentCents = in.Money(kTradeRent, 100, kMaxTradeRentCents);
  const std::string description = model::TrimSpace(in.Text(kTradeDescription));
  const std::string available = in.Date(kTradeAvailable).value_or("");
  const bool pets = in.Text(kTradePets) == "1", smokers = in.Text(kTradeSmoking) == "1";
  const std::string typedTitle = model::TrimSpace(in.Text(kTradeTitle));
  // 65050 leaves 50 and is refused; 65000 passes and is sent as 650. The test is skipped after an
  // earlier refusal, so that message is the one shown.
  if (!in.refusal() && rentCents && *rentCents % 100 != 0)
    in.Refuse(kTradeRent.name, std::string(kTradeRent.label) + ": enter whole dollars a week, such as 650.");
  if (in.refusal()) {
    html::TradeMeNewData typed;
    // The text as entered is handed back, not the parsed value, so a rent or date that could not
    // be read is still there to correct.
    typed.Title = in.Typed(kTradeTitle.name);
    typed.WeeklyRent = in.Typed(kTradeRent.name);
    typed.AvailableDate = in.Typed(kTradeAvailable.name);
    typed.Description = in.Typed(kTradeDescription.name);
    typed.PetsOK = pets;
    typed.SmokersOK = smokers;
    return showTradeNew(h, req, res, &typed, in.refusal()->message);
  }
  // 0 stands for both an empty picker and text that is not a number.
  if (suburb == 0) return uiRedirect(res, req, formPath(id) + "?flash=ERR:flash.trademe_suburb_required");
  const std::int64_t rent = rentCents.value_or(0) / 100;

  PublishProperty p;
  bool found = false, live = false;
  try {
    // Property and live listing are read in one callback. When the property is missing it returns
    // early and the live flag keeps its false.
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::string line1, city;
      found = q.QueryRow(
                   "SELECT address_line1, city, property_type, bedrooms, bathrooms, listing_slug FROM properties "
                   "WHERE id = $1::uuid AND owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(line1, city, p.propertyType, p.bedrooms, p.bathrooms, p.slug);
      if (!found) return;
      p.address = line1 + ", " + city;
      std::int64_t one = 0;
      live =
          q.QueryRow(
               "SELECT 1 FROM trademe_listings WHERE owner_id = $1::uuid AND property_id = $2::uuid AND status = 'live'",
               {q.OwnerID(), id})
              .TryScan(one);
    });
  } catch (const std::exception& e) {
    logging::Error("trademe publish: load property", {{"owner", owner}, {"prop", id}, {"err", e.what()}});
    return uiRedirect(res, req, listError);
  }
  // A missing property is kept apart from a failed read: this one is a 404, the other a redirect
  // with a flash.
  if (!found) {
    logging::Error("trademe publish: load property", {{"owner", owner}, {"prop", id}, {"err", "no such property"}});
    return res.Error("404 page not found", 404);
  }
  // A second listing would leave the first one live at the site with no row here to withdraw it.
  if (live) return uiRedirect(res, req, summaryPath(id) + "?flash=ERR:flash.trademe_live_exists");

  const std::string type = listingType(p.propertyType);
  const std::int64_t bedrooms = p.bedrooms.value_or(0), bathrooms = p.bathrooms.value_or(0);
  std::string title = typedTitle;
  // Built only when the owner left the title blank. Three bedrooms in a townhouse give "3 bedroom
  // Townhouse - 8 Matai St, Wellington", 44 bytes; without a bedroom count it starts at
  // "Townhouse". The limit of 50 counts bytes, so an accented letter uses more than one.
  if (title.empty()) {
    if (bedrooms > 0) title = std::to_string(bedrooms) + " bedroom ";
    title += type + " - " + p.address;
    if (title.size() > 50) title.resize(50);  // a cut character is replaced when the document is written
  }
  std::string body = description;
  // The application link is added only for a property with a slug, as the address is made from it.
  if (p.slug && !p.slug->empty())
    body += "\n\nApply online: https://apply." + h.cfg().AppDomain + "/apply/l/" + *p.slug;

  nlohmann::json photos = nlohmann::json::array();
  // Without a document store the listing goes out with no photos.
  if (h.DocumentStore) {
    for (const auto& photo : loadPropertyPhotos(h, owner, id)) {
      std::string bytes;
      try {
        bytes = h.DocumentStore->GetObject(photo.S3Key);
      } catch (const std::exception& e) {
        logging::Warn("trademe publish: fetch photo from S3", {{"key", photo.S3Key}, {"err", e.what()}});
        // A photo that cannot be fetched from storage is skipped, whereas a failed upload to the
        // site stops the publish. The listing has not been sent at that point, so the owner can
        // try again from the form.
        continue;
      }
      try {
        photos.push_back({{"PhotoId", tradeUploadPhoto(h, owner, bytes)}});
      } catch (const std::exception& e) {
        logging::Error("trademe publish: upload photo to trademe", {{"owner", owner}, {"err", e.what()}});
        return uiRedirect(res, req, formPath(id) + "?flash=ERR:flash.trademe_photo_error");
      }
    }
  }

  // Bathrooms are held between 1 and 6: null or 0 becomes "1" and 8 becomes "6". Bedrooms are
  // capped at 6 too but may be sent as 0.
  const std::string bathroomsValue = bathrooms > 6 ? "6" : bathrooms >= 1 ? std::to_string(bathrooms) : "1";
  // Attribute values are strings, numbers and flags included, and the two flags are spelled
  // differently: "1" or "0" for pets, "true" or "false" for smokers. The inner pairs become
  // objects because each starts with a string key, while array() forces a list. The duration has
  // to agree with the 14 days used for the stored expiry.
  nlohmann::json doc = {
      {"Attributes", nlohmann::json::array({
                         {{"Name", "RentPerWeek"}, {"Value", std::to_string(rent)}},
                         {{"Name", "PropertyType"}, {"Value", type}},
                         {{"Name", "Bedrooms"}, {"Value", bedrooms > 6 ? std::string("6") : std::to_string(bedrooms)}},
                         {{"Name", "Bathrooms"}, {"Value", bathroomsValue}},
                         {{"Name", "AvailableFrom"}, {"Value", available.empty() ? std::string("Now") : available}},
                         {{"Name", "PetsOK"}, {"Value", pets ? "1" : "0"}},
                         {{"Name", "SmokersOK"}, {"Value", smokers ? "true" : "false"}},
                     })},
      {"Category", "4233"},
      {"Description", nlohmann::json::array({body})},
      {"Duration", "Fourteen"},
      {"IsClassified", true},
      {"Suburb", suburb},
      {"Title", title},
  };
  // The key is left out altogether when there are no photos, instead of sending an empty list.
  if (!photos.empty()) doc["Photos"] = photos;
  std::string payload;
  try {
    payload = dumpJSON(doc);
  } catch (const std::exception& e) {
    logging::Error("trademe publish: marshal listing", {{"err", e.what()}});
    return uiRedirect(res, req, listError);
  }
  logging::Info("trademe publish: sending payload", {{"payload", payload}});
  trademe::Reply r;
  try {
    // This throws only when no answer was obtained. Any status the site returns arrives as a
    // normal reply, which is why the checks below are needed.
    r = tradeAPICallWithBody(h, owner, "POST", "/Selling.json", payload, "application/json");
  } catch (const std::exception& e) {
    logging::Error("trademe publish: API call", {{"owner", owner}, {"err", e.what()}});
    return uiRedirect(res, req, listError);
  }
  // A 401 concerns the stored connection and not the listing, so the owner is sent to settings to
  // connect again.
  if (r.status == 401) {
    logging::Warn("trademe publish: 401 - connection revoked", {{"owner", owner}});
    return uiRedirect(res, req, "/app/settings?flash=ERR:flash.trademe_connect_error#integrations");
  }
  if (r.status != 200 && r.status != 201) {
    logging::Error("trademe publish: non-200", {{"status", r.status}, {"body", r.body}});
    return uiRedirect(res, req, listError);
  }
  std::int64_t listing = 0;
  // Parsing without exceptions turns a bad body into a discarded value, which fails the is_object
  // test and leaves the listing at 0. That test must come first, since value() throws on anything
  // but an object. A 200 whose Success is false is treated as a failure as well.
  auto answer = nlohmann::json::parse(r.body, nullptr, false);
  if (answer.is_object() && answer.value("Success", false) == true && answer.contains("ListingId") &&
      answer["ListingId"].is_number_integer())
    listing = answer["ListingId"].get<std::int64_t>();
  if (listing == 0) {
    logging::Error("trademe publish: parse response",
                   {{"body", r.body}, {"err", "no successful listing in the answer"}});
    return uiRedirect(res, req, listError);
  }
  // Counted from the handler's clock, so a test can fix it: publishing on 8 March 2025 stores 22
  // March 2025. Change it together with the "Fourteen" in the document.
  const auto expires = std::chrono::time_point_cast<std::chrono::seconds>(h.clock().Now()) + std::chrono::days(14);
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO trademe_listings (id, owner_id, property_id, trademe_listing_id, status, expires_at, trademe_suburb_id) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4, 'live', $5, $6)",
          {runtime::New(), q.OwnerID(), id, listing, expires, suburb});
    });
  } catch (const std::exception& e) {
    // The site has accepted the listing by now, so a failed insert is logged with the listing
    // number and the owner is still told that it was listed.
    logging::Error("trademe publish: save listing", {{"owner", owner}, {"listing", listing}, {"err", e.what()}});
  }
  logging::Info("trademe publish: listed", {{"owner", owner}, {"prop", id}, {"listing", listing}});
  // The flash holds a message key and the listing number joined by "|", which has to be escaped to
  // travel in the query string.
  uiRedirect(res, req,
             summaryPath(id) + "?flash=" + http::QueryEscape("flash.trademe_listed|" + std::to_string(listing)));
}

// The row is matched first, then the site is asked, and the row changes only after the site's
// answer. A call that fails leaves it live, so the owner can try again.
void TradeWithdraw(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(raw), owner = store::NormalizeID(req.ctx.ownerID);
  if (!h.Cfg || h.cfg().TradeConsumerKey.empty())
    return uiRedirect(res, req, summaryPath(id) + "?flash=ERR:flash.trademe_not_configured");
  const std::string withdrawError = summaryPath(id) + "?flash=ERR:flash.trademe_withdraw_error";
  const std::int64_t listing = decimalInt(req.FormValue("listing_id"));
  // A missing or unreadable number has already become 0, so this also turns away an empty field.
  if (listing <= 0) return uiRedirect(res, req, withdrawError);
  // Only the property's own live listing: a number from the form is never taken on trust.
  bool isLive = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::int64_t one = 0;
      isLive =
          q.QueryRow(
               "SELECT 1 FROM trademe_listings WHERE owner_id = $1::uuid AND property_id = $2::uuid AND status = 'live' "
               "AND trademe_listing_id = $3",
               {q.OwnerID(), id, listing})
              .TryScan(one);
    });
  } catch (const std::exception& e) {
    logging::Error("trademe withdraw: load listing", {{"owner", owner}, {"listing", listing}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!isLive) return res.Error("404 page not found", 404);
  trademe::Reply r;
  try {
    r = tradeAPICall(h, owner, "DELETE", "/Listings/" + std::to_string(listing) + "/Withdraw.json");
  } catch (const std::exception& e) {
    logging::Error("trademe withdraw: API call", {{"owner", owner}, {"listing", listing}, {"err", e.what()}});
    return uiRedirect(res, req, withdrawError);
  }
  // A 404 counts as success: the listing is already gone at the site, and the row here should
  // still be closed.
  if (r.status != 200 && r.status != 204 && r.status != 404) {
    logging::Error("trademe withdraw: non-200", {{"status", r.status}, {"body", r.body}});
    return uiRedirect(res, req, withdrawError);
  }
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The status condition limits the change to a row that is still live, so one that changed
      // state during the call keeps its new state.
      q.Exec(
          "UPDATE trademe_listings SET status = 'withdrawn', last_synced_at = now() WHERE owner_id = $1::uuid "
          "AND property_id = $2::uuid AND trademe_listing_id = $3 AND status = 'live'",
          {q.OwnerID(), id, listing});
    });
  } catch (const std::exception& e) {
    // The site has already withdrawn the listing, so this failure does not change the owner's
    // message. The row stays live here, and a repeat that the site answers with 404 would still
    // close it.
    logging::Warn("trademe withdraw: mark withdrawn", {{"owner", owner}, {"listing", listing}, {"err", e.what()}});
  }
  logging::Info("trademe withdraw: withdrawn", {{"owner", owner}, {"listing", listing}});
  uiRedirect(res, req, summaryPath(id) + "?flash=flash.trademe_withdrawn");
}

// The table has a row per suburb, so DISTINCT folds a district's rows into one option. The null
// test drops the row that stands for a region without districts.
void TradeLocationsDistricts(Handler& h, http::Request& req, http::Response& res) {
  auto rows = locations(h,
                        "SELECT DISTINCT district_id, district_name FROM trademe_locations WHERE region_id = $1 "
                        "AND district_id IS NOT NULL ORDER BY district_name",
                        decimalInt(req.Query("tm_region_id")));
  render(res, req,
         [&](html::Html& out) { html::TradeMeOptions(out, html::T(req.ctx, "trademe.select_district"), rows); });
}

// Like the district picker one level down: the null test drops the row kept for a district that
// has no suburbs.
void TradeLocationsSuburbs(Handler& h, http::Request& req, http::Response& res) {
  auto rows = locations(h,
                        "SELECT DISTINCT suburb_id, suburb_name FROM trademe_locations WHERE district_id = $1 "
                        "AND suburb_id IS NOT NULL ORDER BY suburb_name",
                        decimalInt(req.Query("tm_district_id")));
  render(res, req,
         [&](html::Html& out) { html::TradeMeOptions(out, html::T(req.ctx, "trademe.select_suburb"), rows); });
}

namespace {

// One row of the stored places. The region is filled in on each row; an empty district or suburb
// means the branch ends above that level and is stored as null.
struct Place {
  std::int64_t regionID = 0;
  std::string regionName;
  std::optional<std::int64_t> districtID, suburbID;
  std::optional<std::string> districtName, suburbName;
};

// An array member of an object, or an empty array when missing or null.
const nlohmann::json& listOf(const nlohmann::json& o, const char* name) {
  // Static, because the function returns a reference and a local array would be gone by then. The
  // other return points into the object passed in, which must outlive its use.
  static const nlohmann::json kEmpty = nlohmann::json::array();
  auto it = o.find(name);
  if (it == o.end() || it->is_null()) return kEmpty;
  if (!it->is_array()) throw std::runtime_error(std::string(name) + " is not an array");
  return *it;
}

// Missing or null gives 0, but a value of another type throws, which makes
// OverlordTradeSeedLocations give up before it touches the table.
std::int64_t intOf(const nlohmann::json& o, const char* name) {
  auto it = o.find(name);
  if (it == o.end() || it->is_null()) return 0;
  if (!it->is_number_integer()) throw std::runtime_error(std::string(name) + " is not an integer");
  return it->get<std::int64_t>();
}

std::string textOf(const nlohmann::json& o, const char* name) {
  auto it = o.find(name);
  if (it == o.end() || it->is_null()) return "";
  if (!it->is_string()) throw std::runtime_error(std::string(name) + " is not a string");
  return it->get<std::string>();
}

// The locality list flattened: a row per suburb, per district without suburbs, per region
// without districts, in document order. Throws when the body is not an array of regions.
std::vector<Place> flatten(const std::string& body) {
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded()) throw std::runtime_error("the body is not JSON");
  if (!doc.is_array()) throw std::runtime_error("want an array of regions, got " + std::string(doc.type_name()));
  std::vector<Place> out;
  // A region with two districts, one with three suburbs and one with none, gives four rows: three
  // for the suburbs and one for the bare district. Each level copies its parent's row and adds its
  // own fields, so siblings do not affect each other.
  for (const auto& region : doc) {
    if (!region.is_object()) throw std::runtime_error("a region is not an object");
    Place base;
    base.regionID = intOf(region, "LocalityId");
    base.regionName = textOf(region, "Name");
    const auto& districts = listOf(region, "Districts");
    if (districts.empty()) out.push_back(base);
    for (const auto& district : districts) {
      if (!district.is_object()) throw std::runtime_error("a district is not an object");
      Place d = base;
      d.districtID = intOf(district, "DistrictId");
      d.districtName = textOf(district, "Name");
      const auto& suburbs = listOf(district, "Suburbs");
      if (suburbs.empty()) out.push_back(d);
      for (const auto& suburb : suburbs) {
        if (!suburb.is_object()) throw std::runtime_error("a suburb is not an object");
        Place s = d;
        s.suburbID = intOf(suburb, "SuburbId");
        s.suburbName = textOf(suburb, "Name");
        out.push_back(std::move(s));
      }
    }
  }
  return out;
}

}  // namespace

// The list is fetched and parsed in full before the database is opened for writing, so an
// unreachable site or a malformed body leaves the stored places as they were.
void OverlordTradeSeedLocations(Handler& h, http::Request& req, http::Response& res) {
  if (!h.Cfg || h.cfg().TradeConsumerKey.empty())
    return res.Redirect("/overlord/?flashErr=TradeMe+not+configured+(TRADEME_CONSUMER_KEY+unset)", 303);
  trademe::Reply r = tradeClient(h)->Localities();
  // Status 0 marks a call that got no answer, and the reason is then in the error text.
  if (r.status == 0)
    return res.Redirect("/overlord/?flashErr=" + http::QueryEscape("localities fetch failed: " + r.error), 303);
  if (r.status != 200)
    return res.Redirect("/overlord/?flashErr=" + http::QueryEscape("TradeMe returned " + std::to_string(r.status)),
                        303);
  std::vector<Place> places;
  try {
    places = flatten(r.body);
  } catch (const std::exception& e) {
    return res.Error(std::string("parse localities: ") + e.what(), 500);
  }
  std::int64_t count = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // Set again inside the callback, so the tally starts from zero with the delete it belongs
      // to.
      count = 0;
      q.Exec("DELETE FROM trademe_locations");
      static constexpr std::string_view kInsert =
          "INSERT INTO trademe_locations (region_id, region_name, district_id, district_name, suburb_id, suburb_name) "
          "VALUES ($1, $2, $3, $4, $5, $6)";
      for (const auto& p : places) {
        // A row that fails to insert is logged and passed over, and the counter moves only after a
        // successful insert, so the total reported is that of rows stored.
        try {
          q.Exec(kInsert, {p.regionID, p.regionName, p.districtID, p.districtName, p.suburbID, p.suburbName});
          ++count;
        } catch (const std::exception& e) {
          logging::Warn("trademe locations: insert", {{"region", p.regionID}, {"err", e.what()}});
        }
      }
      // Written through the same querier as the delete and the inserts, with the number of rows
      // stored.
      auditLogTx(q, h, req, "seed_trademe_locations", "", "", {{"rows", std::to_string(count)}});
    });
  } catch (const std::exception& e) {
    return res.Redirect("/overlord/?flashErr=" + http::QueryEscape(std::string("seed failed: ") + e.what()), 303);
  }
  logging::Info("trademe locations seeded", {{"rows", count}});
  res.Redirect("/overlord/?flash=Seeded+" + std::to_string(count) + "+TradeMe+locations", 303);
}

}  // namespace handler
