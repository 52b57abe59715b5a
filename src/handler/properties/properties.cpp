// Property pages: list, add and edit with their posts, removal and transfer, the summary page, and
// the shared helpers (photo loader, manager's hold, removal).
#include "handler/properties/properties.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "auth/input_rules.h"
#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/pm/pm_properties.h"
#include "handler/properties/property_data.h"
#include "handler/properties/property_transfer.h"
#include "handler/search.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "ledger/ledger.h"
#include "model/amenities.h"
#include "model/dates.h"
#include "model/listing.h"
#include "model/money.h"
#include "model/property_form.h"
#include "model/text.h"
#include "money/record_counts.h"
#include "rent/changes.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/properties/properties.h"
#include "tenancy/current.h"

namespace handler {
namespace {

// Serves the property pages and holds the SQL behind them. A posted form is checked as typed,
// parsed into a PropertyRequest and checked again as values, then written in a transaction of the
// owner's that also records the activity. An update reads the stored row first, since some listing
// values depend on what was there before. Removal collects the keys of stored files inside its
// transaction and deletes the files only afterwards. Address enrichment likewise follows the
// write, so the property exists by the time it runs.
std::string selectProperty(std::string_view ending) {
  return "SELECT " + std::string(model::propertyColumns) + " FROM properties " + std::string(ending);
}

// The path's {id} as the store wants it, or nothing (answered 404) when it is not UUID text.
std::optional<std::string> pathID(http::Request& req, http::Response& res, std::string_view name = "id") {
  std::string id = req.Param(name);
  if (!runtime::Valid(id)) {
    res.Error(kNotFound, 404);
    // The 404 is already written here. Callers test this before requireOwner in one condition, so
    // a request never gets both answers.
    return std::nullopt;
  }
  return store::NormalizeID(id);
}

// Requests reach these handlers only through the signed-in group; without an owner nothing is read.
bool requireOwner(http::Request& req, http::Response& res) {
  if (!req.ctx.ownerID.empty()) return true;
  res.Redirect("/login", 303);
  return false;
}

// Lets an optional column hold NULL instead of empty text. Spaces count as content here, so
// callers that want them ignored trim first.
std::optional<std::string> nonEmpty(std::string v) {
  if (v.empty()) return std::nullopt;
  return v;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 can be in a plain char. " nz " becomes "NZ".
std::string trimUpper(std::string_view s) {
  std::string t = model::TrimSpace(s);
  for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

// The property's text fields, read alike by the form and the JSON API.
constexpr input::Field kAddressLine1{"address_line1", "Street address", 200};
constexpr input::Field kAddressLine2{"address_line2", "Address line 2", 200};
constexpr input::Field kSuburb{"suburb", "Suburb", 100};
constexpr input::Field kCity{"city", "Town or city", 100};
constexpr input::Field kPostcode{"postcode", "Postcode", 10};
constexpr input::Field kCountry{"country", "Country", 100};
constexpr input::Field kState{"state", "State", 100};
constexpr input::Field kPropertyType{"property_type", "Property type", 100};
constexpr input::Field kAskingRent{"asking_rent", "Asking rent", 20};
// A week's asking rent above this is a typing slip ($1,000,000 a week).
constexpr std::int64_t kMaxAskingRentCents = 100'000'000;

// The fields both the add and the edit form post.
model::PropertyRequest readPropertyForm(const http::Request& req) {
  // Refuses nothing: a number that cannot be read simply has no value. That is why the handlers
  // act on checkPropertyForm's verdict before they save what this returns.
  model::PropertyRequest r;
  r.AddressLine1 = req.FormValue("address_line1");
  r.AddressLine2 = nonEmpty(req.FormValue("address_line2"));
  r.Suburb = nonEmpty(req.FormValue("suburb"));
  r.City = req.FormValue("city");
  r.Postcode = req.FormValue("postcode");
  r.Country = trimUpper(req.FormValue("country"));
  // A form without a country takes the one in the request's context. This has to come before the
  // next line, which keeps a state only for Australia and drops one posted with any other country.
  if (r.Country.empty()) r.Country = std::string(jurisdiction::CountryFromContext(req.ctx));
  if (r.Country == "AU") r.State = nonEmpty(trimUpper(req.FormValue("state")));
  r.PropertyType = req.FormValue("property_type");
  if (r.PropertyType.empty()) r.PropertyType = "residential";
  r.Bedrooms = model::parseInt16(req.FormValue("bedrooms"));
  r.Bathrooms = model::parseInt16(req.FormValue("bathrooms"));
  r.Carparks = model::parseInt16(req.FormValue("carparks"));
  // Each table entry points at the request's member for that standard, so this loop, appendHH and
  // the date checks all follow the same table.
  for (const auto& f : model::HHStandardFields()) r.*f.ofRequest = parseHHStandard(req, f.prefix);
  r.EstimatedValueCents = model::parseInt64Cents(req.FormValue("estimated_value"));
  r.LinzAddressID = model::parseInt64(req.FormValue("linz_address_id"));
  return r;
}

// The fifteen Healthy Homes values in column order (compliant, date, exempt per standard).
void appendHH(std::vector<store::Arg>& args, const model::PropertyRequest& r) {
  // Three values for each of five standards take $13 to $27 in both the insert and the update. The
  // table's order must match the column order in those statements, as nothing else ties a value to
  // its column.
  for (const auto& f : model::HHStandardFields()) {
    auto c = model::hhColumns(r.*f.ofRequest);
    args.emplace_back(c.compliant);
    args.emplace_back(c.date);
    args.emplace_back(c.exempt);
  }
}

// A null p draws the empty add form; otherwise the form is filled from the stored property. An
// empty msg shows no message.
void renderForm(Handler& h, http::Request& req, http::Response& res, const model::Property* p, std::string_view msg) {
  render(res, req, [&](html::Html& out) { html::PropertyFormPage(out, req.ctx, p, msg); });
}

using Refusal = input::Refusal;

// Every check of the form that needs no database; nothing unreadable is saved as empty or zero.
std::optional<Refusal> checkPropertyForm(const http::Request& req) {
  // Checks stop at the first problem, so the user gets one message at a time. Values are trimmed
  // for these tests, which makes a field holding only spaces count as blank.
  auto text = [&](std::string_view f) { return model::TrimSpace(req.FormValue(f)); };
  if (text("address_line1").empty()) return Refusal{"address_line1", "Enter the street address."};
  if (text("city").empty()) return Refusal{"city", "Enter the town or city."};
  // Lengths and readable text before the formats below read the values.
  {
    input::Check c;
    for (const auto* f : {&kAddressLine1, &kAddressLine2, &kSuburb, &kCity, &kPostcode})
      c.Text(*f, req.FormValue(f->name));
    if (c.refusal()) return c.refusal();
  }
  std::string country = model::TrimSpace(req.FormValue("country"));
  std::string postcode = text("postcode");
  // "0610" passes, while "610" and "06 10" do not. The digits are compared as characters, so
  // leading zeros count.
  bool fourDigits = postcode.size() == 4 &&
                    std::all_of(postcode.begin(), postcode.end(), [](char c) { return c >= '0' && c <= '9'; });
  // New Zealand and Australian postcodes are four digits, and the form requires one (the API may leave it out).
  if ((country.empty() || country == "NZ" || country == "nz" || country == "AU" || country == "au") && !fourDigits)
    return Refusal{"postcode", "Enter the 4-digit postcode."};
  // The same limits stand in checkPropertyRequest for values that did not come from a form; the
  // two lists have to change together.
  const std::tuple<const char*, const char*, int> counts[] = {{"bedrooms", "Bedrooms", 20},
                                                              {"bathrooms", "Bathrooms", 20},
                                                              {"carparks", "Car parks", 10}};
  for (auto [f, what, max] : counts) {
    std::string v = text(f);
    if (v.empty()) continue;
    // Refused here because readPropertyForm would turn an unreadable count into no value, and the
    // typed text would be lost without a word. A blank count was skipped above and is saved as
    // unknown.
    auto n = model::parseInt64(v);
    if (!n || *n < 0 || *n > max)
      return Refusal{f, std::string(what) + ": enter a whole number from 0 to " + std::to_string(max) + "."};
  }
  if (std::string v = text("estimated_value"); !v.empty()) {
    auto cents = model::ParseTypedMoneyCents(v);
    // No value means the text was not an amount at all. A negative amount and one over the limit
    // are tested separately below for their own messages; zero is accepted.
    if (!cents) return Refusal{"estimated_value", "Estimated value: enter an amount such as 650000 or $650,000."};
    if (*cents < 0) return Refusal{"estimated_value", "Estimated value cannot be negative."};
    // The literal is in cents: 100,000,000,000 cents are $1,000,000,000.
    if (*cents > 1'000'000'000'00) return Refusal{"estimated_value", "Estimated value must be at most $1,000,000,000."};
  }
  for (const auto& f : model::HHStandardFields()) {
    std::string field = std::string(f.prefix) + "_date", v = req.FormValue(field);
    // Left blank, the date is simply not given. The refusal carries the full field name, prefix
    // included, so the message lands beside the right standard.
    if (!v.empty() && !model::ParseDate(v)) return Refusal{field, "Enter the date as YYYY-MM-DD."};
  }
  // The listing's asking rent, in dollars and cents as typed; blank removes it.
  if (std::string v = text(kAskingRent.name); !v.empty()) {
    auto cents = model::ParseTypedMoneyCents(v);
    // Zero is refused, unlike for the estimated value, because no asking rent is expressed by
    // leaving the field blank.
    if (!cents || *cents <= 0 || *cents > kMaxAskingRentCents)
      return Refusal{std::string(kAskingRent.name), input::MoneyMessage(kAskingRent)};
  }
  // Comes last, once the typed text is known to be readable. It adds what the tests above leave
  // out, such as the lists of countries, states and property types.
  return checkPropertyRequest(readPropertyForm(req));
}

// The form again, as typed, with the message by its field; nothing was written.
void refuseForm(Handler& h, http::Request& req, http::Response& res, const model::Property* p, const Refusal& r) {
  // Choices drawn as lists (or not at all) carry no message of their own: theirs goes above the form.
  const bool inline_ = r.field != "state" && r.field != "property_type";
  // The posted form is passed by address so that the page can show what was typed; req outlives
  // the render below. An empty field name is what sends the message to the top of the form.
  html::PropertyFormRefusal refusal{&req.PostForm(), inline_ ? r.field : std::string()};
  // 200: the answer is the form to correct (browsers log any other status of a page as an error).
  render(res, req, [&](html::Html& out) { html::PropertyFormPage(out, req.ctx, p, r.message, refusal); });
}

// What the self-hosted property register does once a new property exists: the owner's country and
// jurisdiction follow an Australian property's state when that state is one the rules know.
void followAustralianState(Handler& h, std::string_view ownerID, const model::PropertyRequest& r) {
  // Does nothing for other countries or when no state was given.
  if (r.Country != "AU" || !r.State) return;
  // The look-up returns a record whatever code it is given, so the record's own code has to be
  // compared with the one asked for.
  const auto& rec = jurisdiction::GetByCode(*r.State);
  if (rec.Code != *r.State) return;  // an unknown state code leaves the account as it is
  try {
    // A separate step after the property was saved: if it fails, the warning is logged and the
    // property stays. IS DISTINCT FROM leaves an account that already matches untouched and,
    // unlike <>, also catches columns that are NULL.
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "UPDATE owners SET country = $1, jurisdiction = $2 WHERE id = $3::uuid AND "
          "(country IS DISTINCT FROM $1 OR jurisdiction IS DISTINCT FROM $2)",
          {rec.Country, rec.Code, std::string(ownerID)});
    });
  } catch (const std::exception& e) {
    logging::Warn("UIPropertyCreate: owner jurisdiction", {{"err", e.what()}});
  }
}

// Maps a property id to the name of its manager, for the open assignments this landlord granted.
// The name is the first of company, full name and email that is not NULL. Read outside row-level
// security, as both the assignments and the names belong to the managers' accounts.
std::unordered_map<std::string, std::string> managedByMap(Handler& h, std::string_view ownerID) {
  std::unordered_map<std::string, std::string> out;
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT pma.property_id::text, COALESCE(o.pm_company_name, o.full_name, o.email, '') AS pm_name "
        "FROM pm_property_assignments pma JOIN owners o ON o.id = pma.pm_owner_id "
        "WHERE pma.granted_by = $1::uuid AND pma.ended_at IS NULL",
        {std::string(ownerID)});
    while (rows.Next()) {
      std::string id, name;
      rows.Scan(id, name);
      out[id] = name;
    }
  } catch (const std::exception& e) {
    // The list is still shown, without its managed marks; the failure is not passed over.
    logging::Error("UIPropertiesList: managed-by map", {{"err", e.what()}});
    // A failure partway through the rows would leave some properties marked and others not, so the
    // partial result is dropped.
    out.clear();
  }
  return out;
}

// Runs the refusal flash of a manager's hold; true when the request was answered.
bool refuseManaged(Handler& h, http::Request& req, http::Response& res, const std::string& id) {
  // The account type is tested first, so a manager's account costs no query and is not held back
  // here. For a landlord, true means the redirect is already written and the caller must return.
  if (req.ctx.ownerAccountType == "pm" || !propertyIsPMManaged(h, id, req.ctx.ownerID)) return false;
  uiRedirect(res, req, "/app/properties/" + id + "/summary?flash=ERR:flash.property_readonly_pm_managed");
  return true;
}

}  // namespace

// $1 is the owner and $2 the registry id. Archived properties do not count, so an address can be
// added again once its old entry is archived.
const std::string& duplicateLinzSQL() {
  static const std::string sql =
      "SELECT EXISTS(SELECT 1 FROM properties WHERE owner_id = $1::uuid AND linz_address_id = $2 "
      "AND archived_at IS NULL)";
  return sql;
}

// Compares street and city alone, ignoring case and surrounding spaces: "4 Rata St " and "4 RATA
// ST" in the same city are one property, even if suburb or postcode differ.
const std::string& duplicateAddressSQL() {
  static const std::string sql =
      "SELECT EXISTS(SELECT 1 FROM properties WHERE owner_id = $1::uuid AND LOWER(TRIM(address_line1)) = "
      "LOWER(TRIM($2)) AND LOWER(TRIM(city)) = LOWER(TRIM($3)) AND archived_at IS NULL)";
  return sql;
}

// Looks for the registry id first when there is a positive one. If that finds nothing the address
// is still compared, because the same property may have been stored without an id.
bool isDuplicate(store::Querier& q, const model::PropertyRequest& r) {
  bool found = false;
  if (r.LinzAddressID && *r.LinzAddressID > 0)
    q.QueryRow(duplicateLinzSQL(), {q.OwnerID(), *r.LinzAddressID}).Scan(found);
  if (!found) q.QueryRow(duplicateAddressSQL(), {q.OwnerID(), r.AddressLine1, r.City}).Scan(found);
  return found;
}

// Must run inside the owner's transaction, since q supplies both the owner and the title owner. No
// value means a duplicate, and then nothing was written; database errors pass through to the
// caller.
std::optional<model::Property> createPropertyTx(store::Querier& q, const model::PropertyRequest& r,
                                                runtime::TimePoint now) {
  if (isDuplicate(q, r)) return std::nullopt;
  const std::string at = store::FormatTime(now);
  std::vector<store::Arg> args = {q.OwnerID(), r.AddressLine1, r.AddressLine2, r.Suburb,   r.City,      r.Postcode,
                                  r.Country,   r.State,        r.PropertyType, r.Bedrooms, r.Bathrooms, r.Carparks};
  appendHH(args, r);
  // Twelve values above and fifteen Healthy Homes values make 27, so these four are $28 to $31.
  // The time, $30, is used twice so that created_at and updated_at start out equal. The new id
  // comes last but fills the first column.
  args.emplace_back(r.EstimatedValueCents);
  args.emplace_back(r.LinzAddressID);
  args.emplace_back(at);
  args.emplace_back(runtime::New());
  // RETURNING lists the columns scanProperty reads, so the result is the row as the database
  // stored it and needs no second query.
  auto row = q.QueryRow(
      "INSERT INTO properties (id, owner_id, title_owner_id, address_line1, address_line2, suburb, city, postcode, "
      "country, state, property_type, bedrooms, bathrooms, carparks, "
      "hh_heating_compliant, hh_heating_date, hh_heating_exempt, hh_insulation_compliant, hh_insulation_date, "
      "hh_insulation_exempt, hh_ventilation_compliant, hh_ventilation_date, hh_ventilation_exempt, "
      "hh_moisture_compliant, hh_moisture_date, hh_moisture_exempt, hh_draught_compliant, hh_draught_date, "
      "hh_draught_exempt, estimated_value_cents, linz_address_id, created_at, updated_at) VALUES ($31::uuid, $1::uuid, "
      "$1::uuid, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14::date, $15, $16, $17::date, $18, $19, "
      "$20::date, $21, $22, $23::date, $24, $25, $26::date, $27, $28, $29, $30, $30) RETURNING " +
          std::string(model::propertyColumns),
      args);
  model::Property p;
  model::scanProperty(p, row);
  return p;
}

// Judges parsed values, so it also serves callers that have no form. No refusal means the request
// may be saved.
std::optional<input::Refusal> checkPropertyRequest(const model::PropertyRequest& r) {
  input::Check c;
  c.Text(kAddressLine1, r.AddressLine1)
      .Text(kAddressLine2, r.AddressLine2)
      .Text(kSuburb, r.Suburb)
      .Text(kCity, r.City)
      .Text(kPostcode, r.Postcode)
      .OneOf(kCountry, r.Country, model::kPropertyCountries)
      .OneOf(kState, r.State, model::kAUStates)
      .OneOf(kPropertyType, r.PropertyType, model::kPropertyTypes);
  // Holds pointers to the optionals in r: *v asks whether a count was given and **v is the number.
  // A missing count passes; 20 bedrooms are accepted and 21 refused.
  const std::tuple<const char*, const char*, int, const std::optional<std::int16_t>*> counts[] = {
      {"bedrooms", "Bedrooms", 20, &r.Bedrooms},
      {"bathrooms", "Bathrooms", 20, &r.Bathrooms},
      {"carparks", "Car parks", 10, &r.Carparks}};
  for (auto [f, what, max, v] : counts)
    if (*v && (**v < 0 || **v > max))
      c.Refuse(f, std::string(what) + ": enter a whole number from 0 to " + std::to_string(max) + ".");
  c.Cents({"estimated_value_cents", "Estimated value"}, r.EstimatedValueCents, 0, 1'000'000'000'00);
  for (const auto& f : model::HHStandardFields()) {
    const std::string field = std::string(f.prefix) + "_date";
    c.Date({field, "Healthy Homes date"}, (r.*f.ofRequest).Date);
  }
  return c.refusal();
}

std::string todayNZ(const Handler& h) { return html::todayStr(h.clock()); }

model::HHStandard parseHHStandard(const http::Request& req, std::string_view prefix) {
  std::string p(prefix);
  return model::parseHHStandard(req.FormValue(p + "_compliant"), req.FormValue(p + "_date"));
}

ListingValues listingFromForm(const http::Request& req, const model::Property& stored) {
  ListingValues v;
  // Ticking the box lists the property whatever its state was. Unticked, a leased property stays
  // leased, because the form has no box for that state, and anything else becomes unlisted.
  if (req.FormValue("listing_active") == "on") v.status = "listed";
  else v.status = stored.ListingStatus == "leased" ? "leased" : "unlisted";
  v.availableDate = nonEmpty(model::TrimSpace(req.FormValue("available_from")));
  // Checked by checkPropertyForm: an amount above nothing, or blank for none.
  v.askingRentCents = model::ParseTypedMoneyCents(model::TrimSpace(req.FormValue(kAskingRent.name)));
  v.bondWeeks = model::parseInt16(req.FormValue("bond_weeks"));
  v.carparksCovered = model::parseInt16(req.FormValue("carparks_covered"));
  v.carparksOffstreet = model::parseInt16(req.FormValue("carparks_offstreet"));
  v.carparksStreet = model::parseInt16(req.FormValue("carparks_street"));
  v.maxOccupants = model::parseInt16(req.FormValue("max_occupants"));
  // A checkbox cannot say "unknown": an unticked box keeps an unknown answer unknown.
  auto yesNo = [&](std::string_view field, const std::optional<bool>& was) -> std::optional<bool> {
    if (req.FormValue(field) == "on") return true;
    if (!was) return std::nullopt;
    return false;
  };
  v.petsOK = yesNo("pets_ok", stored.PetsOK);
  v.smokersOK = yesNo("smokers_ok", stored.SmokersOK);
  auto keys = req.PostForm().All("amenities");
  // Collects the bits of the amenities the table knows. A stored bit outside this set has no key
  // the form could post, so it must be carried over and not read as unticked.
  std::int64_t known = 0;
  for (const auto& a : model::Amenities()) known |= a.Bit;
  // With known 0111, stored 1010 and only the lowest box ticked, the result is 0001 | 1000 = 1001:
  // the unticked 0010 goes and the unknown 1000 stays.
  v.amenities = model::AmenitiesFromKeys(keys) | (stored.AmenitiesBitmask & ~known);
  v.description = nonEmpty(model::SanitiseListingDescription(req.FormValue("listing_description")));
  return v;
}

// Goes back to the page the form came from, but only for a path under /app/; anything else, a full
// web address included, leads to the property list. "/app/rent?month=3" gets "&flash=..." and
// "/app/rent" gets "?flash=...".
std::string updateRedirectTarget(std::string_view returnTo, std::string_view flash) {
  if (returnTo.size() > 4 && returnTo.starts_with("/app/")) {
    return std::string(returnTo) + (returnTo.find('?') == std::string_view::npos ? "?" : "&") +
           "flash=" + std::string(flash);
  }
  return "/app/properties?flash=" + std::string(flash);
}

// ---- helpers ----

std::vector<model::PropertyPhoto> loadPropertyPhotos(Handler& h, std::string_view ownerID,
                                                     std::string_view propertyID) {
  // A database failure is logged and whatever was read so far is returned, so a page can still be
  // shown without its photos.
  std::vector<model::PropertyPhoto> out;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT id::text, s3_key, COALESCE(caption, ''), COALESCE(alt_text, ''), sort_order FROM property_photos "
          "WHERE property_id = $1::uuid AND owner_id = $2::uuid ORDER BY sort_order ASC, created_at ASC",
          {store::NormalizeID(propertyID), q.OwnerID()});
      while (rows.Next()) {
        model::PropertyPhoto p;
        int order = 0;
        rows.Scan(p.ID, p.S3Key, p.Caption, p.AltText, order);
        p.Order = static_cast<std::int16_t>(order);
        out.push_back(std::move(p));
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("loadPropertyPhotos", {{"err", e.what()}});
  }
  // Links are made after the read has ended. With no document store the photos are returned
  // without links.
  if (h.DocumentStore) {
    for (auto& p : out) {
      try {
        p.URL = h.DocumentStore->PresignGetInline(p.S3Key, "photo.jpg");
      } catch (const std::exception&) {
        // One photo's failure affects that photo alone: it stays in the list with an empty link.
        p.URL.clear();
      }
    }
  }
  return out;
}

// Counts only open assignments granted by this owner, so one granted by somebody else does not
// hold the property. Read outside row-level security because the rows carry the manager's id as
// their owner.
bool propertyIsPMManaged(Handler& h, std::string_view propertyID, std::string_view ownerID) {
  try {
    bool managed = false;
    h.DB->QueryRowNoRLS(
            "SELECT EXISTS(SELECT 1 FROM pm_property_assignments WHERE property_id = $1::uuid AND "
            "granted_by = $2::uuid AND ended_at IS NULL)",
            {store::NormalizeID(propertyID), store::NormalizeID(ownerID)})
        .Scan(managed);
    return managed;
  } catch (const std::exception&) {
    return false;
  }
}

// $1 is the property, $2 the date and $3 the owner. The 2 handed to the filter is the number of
// the date's placeholder, so the two have to change together.
const std::string& hasActiveTenancySQL() {
  static const std::string sql =
      "SELECT EXISTS(SELECT 1 FROM tenancies t WHERE t.property_id = $1::uuid AND t.owner_id = $3::uuid AND " +
      tenancy::ActiveTenancyFilterSQL("t", 2) + ")";
  return sql;
}

bool hasActiveTenancy(store::Querier& q, std::string_view ownerID, std::string_view propertyID,
                      std::string_view today) {
  bool active = false;
  // The arguments follow the statement's numbering, which differs from this function's own
  // parameter order.
  q.QueryRow(hasActiveTenancySQL(), {store::NormalizeID(propertyID), std::string(today), store::NormalizeID(ownerID)})
      .Scan(active);
  return active;
}

// Needs a transaction around it, because it runs many statements that must all hold or none. Both
// refusals, NotFound and ActiveTenancyError, are thrown before the first write. The keys returned
// are of files still in storage, and removing those is left to the caller.
std::vector<std::string> deletePropertyTx(store::Querier& q, std::string_view ownerID, std::string_view propertyID,
                                          std::string_view today) {
  std::string id = store::NormalizeID(propertyID), owner = store::NormalizeID(ownerID);
  std::string found;
  if (!q.QueryRow("SELECT id::text FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid", {id, owner})
           .TryScan(found))
    throw store::NotFound();
  if (hasActiveTenancy(q, owner, id, today)) throw ActiveTenancyError();

  // Read before any delete, as the rows that name the files are about to go. A document tied to
  // both the property and one of its tenancies matches a single OR, so its key is not listed twice
  // by that query.
  std::vector<std::string> keys;
  for (const char* sql :
       {"SELECT s3_key FROM property_photos WHERE property_id = $1::uuid AND owner_id = $2::uuid",
        "SELECT s3_key FROM documents WHERE owner_id = $2::uuid AND (property_id = $1::uuid OR tenancy_id IN "
        "(SELECT id FROM tenancies WHERE property_id = $1::uuid AND owner_id = $2::uuid))",
        "SELECT COALESCE(photo_key, '') FROM inspection_items WHERE owner_id = $2::uuid AND inspection_id IN "
        "(SELECT id FROM inspections WHERE property_id = $1::uuid AND owner_id = $2::uuid)"}) {
    auto rows = q.Query(sql, {id, owner});
    while (rows.Next()) {
      std::string k;
      rows.Scan(k);
      if (!k.empty()) keys.push_back(std::move(k));
    }
  }

  // Rows that hang off the property's own rows, then the rows of its tenancies, then of the
  // property, then the two themselves. Foreign keys are not enforced by the embedded database, so
  // every dependant is named here, children before parents.
  constexpr std::string_view kOfTenancies =
      "tenancy_id IN (SELECT id FROM tenancies WHERE property_id = $1::uuid AND owner_id = $2::uuid)";
  // The fragments use $1 for the property and $2 for the owner throughout, so every statement
  // built from them takes the same two arguments.
  const std::string ofDocuments =
      "document_id IN (SELECT id FROM documents WHERE owner_id = $2::uuid AND (property_id = $1::uuid OR " +
      std::string(kOfTenancies) + "))";
  const std::string ofMaintenance =
      "maintenance_request_id IN (SELECT id FROM maintenance_requests WHERE property_id = $1::uuid AND "
      "owner_id = $2::uuid)";
  const std::vector<std::string> children = {
      "DELETE FROM inspection_items WHERE inspection_id IN (SELECT id FROM inspections WHERE property_id = $1::uuid "
      "AND owner_id = $2::uuid)",
      "DELETE FROM tradie_quotes WHERE " + ofMaintenance,
      "DELETE FROM tradie_invoices WHERE " + ofMaintenance,
      "DELETE FROM signing_requests WHERE " + ofDocuments,
      "DELETE FROM document_signatures WHERE " + ofDocuments,
      "DELETE FROM tribunal_damage_items WHERE case_id IN (SELECT id FROM tribunal_cases WHERE owner_id = $2::uuid AND " +
          std::string(kOfTenancies) + ")",
      "DELETE FROM bond_refund_deductions WHERE claim_id IN (SELECT id FROM bond_refund_claims WHERE owner_id = "
      "$2::uuid AND " +
          std::string(kOfTenancies) + ")",
      "UPDATE inbound_emails SET crm_entry_id = NULL WHERE crm_entry_id IN (SELECT id FROM crm_log WHERE owner_id = "
      "$2::uuid AND (property_id = $1::uuid OR " +
          std::string(kOfTenancies) + "))",
      "UPDATE peppol_inbound_log SET matched_expense_id = NULL WHERE matched_expense_id IN (SELECT id FROM expenses "
      "WHERE property_id = $1::uuid AND owner_id = $2::uuid)",
      // Expenses may point at the documents removed below.
      "DELETE FROM expenses WHERE property_id = $1::uuid AND owner_id = $2::uuid",
  };
  // Runs in the order listed. The conditions look through parent tables such as inspections,
  // documents and expenses, so the parents have to be still in place.
  for (const auto& sql : children) q.Exec(sql, {id, owner});
  // The ledger keeps its rows: payments matched to these tenancies and expenses booked to the
  // property go back to "unmatched", to be matched or booked again.
  ledger::ReleaseProperty(q, owner, id);
  // Handles rows tied to a tenancy. Reminders, crm_log, documents and tenant_recharges come up
  // again in the property loop below, because a row may name only the tenancy or only the
  // property.
  for (std::string_view table :
       {"tenancy_tenants", "tenancy_checklist", "end_of_tenancy", "tenancy_messages", "auto_reminder_log",
        "overdue_rent_notices", "learned_match_patterns", "bond_refund_claims", "tribunal_cases", "reminders",
        "crm_log", "documents", "tenant_recharges"}) {
    q.Exec("DELETE FROM " + std::string(table) + " WHERE owner_id = $2::uuid AND " + std::string(kOfTenancies),
           {id, owner});
  }
  // This statement has no owner condition of its own; the subquery over the owner's tenancies
  // supplies it.
  q.Exec("DELETE FROM payment_notification_optouts WHERE " + std::string(kOfTenancies), {id, owner});
  // Only the link is cleared here. Rows of this property are deleted further down, and one that
  // names another property survives without pointing at a tenancy that is gone.
  for (std::string_view table : {"inspections", "maintenance_requests"}) {
    q.Exec("UPDATE " + std::string(table) + " SET tenancy_id = NULL WHERE owner_id = $2::uuid AND " +
               std::string(kOfTenancies),
           {id, owner});
  }
  // Money that passed through a trust account stays on the books, without the property.
  q.Exec("UPDATE owner_statement_lines SET tenancy_id = NULL WHERE owner_id = $2::uuid AND " +
             std::string(kOfTenancies),
         {id, owner});
  // Open-home registrations go with their viewings.
  q.Exec(
      "DELETE FROM viewing_attendees WHERE owner_id = $2::uuid AND viewing_id IN (SELECT id FROM viewings WHERE "
      "property_id = $1::uuid AND owner_id = $2::uuid)",
      {id, owner});
  rent::DeletePropertySchedule(q, owner, id);
  // The second pass takes what is tied to the property itself. The table names are fixed literals,
  // which is what allows them to be joined into the SQL; ids are still passed as arguments.
  for (std::string_view table :
       {"property_photos", "property_records", "reminders", "crm_log", "documents", "inspections",
        "inspection_templates", "maintenance_requests", "property_compliance", "viewings", "tenant_recharges",
        "tradie_properties", "profile_shares", "au_capital_works", "au_depreciation_assets", "au_land_tax"}) {
    q.Exec("DELETE FROM " + std::string(table) + " WHERE property_id = $1::uuid AND owner_id = $2::uuid", {id, owner});
  }
  // Matched by property alone, since these rows belong to the manager and a condition on the
  // landlord's id would miss them. Ended assignments go too.
  q.Exec("DELETE FROM pm_property_assignments WHERE property_id = $1::uuid", {id});
  q.Exec("DELETE FROM sh_enrichment_cache WHERE property_id = $1::uuid", {id});
  // Kept for the accounts like the statement lines above; only the reference to the property is
  // cleared.
  for (std::string_view table : {"owner_statement_lines", "trust_ledger_entries"}) {
    q.Exec("UPDATE " + std::string(table) +
               " SET property_id = NULL WHERE property_id = $1::uuid AND owner_id = $2::uuid",
           {id, owner});
  }
  q.Exec(
      "UPDATE peppol_inbound_log SET matched_property_id = NULL WHERE matched_property_id = $1::uuid AND "
      "owner_id = $2::uuid",
      {id, owner});
  // Tenancies go this late because the statements above find their rows through this table; with
  // the tenancies gone first, those subqueries would match nothing and leave the rows behind.
  q.Exec("DELETE FROM tenancies WHERE property_id = $1::uuid AND owner_id = $2::uuid", {id, owner});
  q.Exec("DELETE FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid", {id, owner});
  return keys;
}

// Each file has its own try, so one failure does not stop the rest. The rows are gone by now, so a
// file that cannot be removed is logged with its key. Without a document store this does nothing.
void deleteStoredFiles(Handler& h, const std::vector<std::string>& keys) {
  if (!h.DocumentStore) return;
  for (const auto& k : keys) {
    try {
      h.DocumentStore->Delete(k);
    } catch (const std::exception& e) {
      logging::Warn("deleteProperty: stored file not removed", {{"key", k}, {"err", e.what()}});
    }
  }
}

// Copies the owner's email and name into the row, so the history keeps them as they were at that
// moment. The values come from a select, so an owner id with no account inserts nothing.
void openOwnershipPeriod(store::Querier& q, std::string_view propertyID, runtime::TimePoint now) {
  q.Exec(
      "INSERT INTO property_ownership_history (property_id, owner_id, owner_email, owner_name, from_date, reason) "
      "SELECT $1::uuid, o.id, o.email, o.full_name, $2, 'created' FROM owners o WHERE o.id = $3::uuid",
      {store::NormalizeID(propertyID), now, q.OwnerID()});
}

// Closing adds a row with both dates and does not change the opening one. The start comes from
// this owner's latest history row, or from the property's creation if there is none: opened on 1
// February and closed on 1 May, it records 1 February to 1 May.
void closeOwnershipPeriod(store::Querier& q, std::string_view propertyID, runtime::TimePoint now,
                          std::string_view reason) {
  std::int64_t n = q.Exec(
      "INSERT INTO property_ownership_history (property_id, owner_id, owner_email, owner_name, from_date, to_date, "
      "reason) SELECT p.id, p.owner_id, o.email, o.full_name, COALESCE((SELECT h.from_date FROM "
      "property_ownership_history h WHERE h.property_id = p.id AND h.owner_id = p.owner_id ORDER BY h.from_date DESC "
      "LIMIT 1), p.created_at), $3, $4 FROM properties p JOIN owners o ON o.id = p.owner_id "
      "WHERE p.id = $1::uuid AND p.owner_id = $2::uuid",
      {store::NormalizeID(propertyID), q.OwnerID(), now, std::string(reason)});
  // The insert selects from properties, so no row means the property is not this owner's. For the
  // same reason this must run before the property is deleted.
  if (n == 0) throw store::NotFound();
}

// The one way in for both the form's post and the delete request. Exceptions pass through, so each
// handler can answer them in its own manner.
void deleteProperty(Handler& h, const http::RequestContext* ctx, std::string_view ownerID, std::string_view propertyID,
                    OwnershipRecord record) {
  std::vector<std::string> keys;
  runtime::TimePoint now = h.clock().Now();
  h.DB->WithOwner(ownerID, [&](store::Querier& q) {
    // Defaults for when no row is found: the read then changes nothing, and the removal below
    // throws NotFound. The address is read now because the activity text needs it after the row
    // has gone.
    std::string address(propertyID), country = "NZ", state;
    q.QueryRow(
         "SELECT address_line1 || ', ' || city, COALESCE(country, 'NZ'), COALESCE(state, '') FROM properties "
         "WHERE id = $1::uuid AND owner_id = $2::uuid",
         {store::NormalizeID(propertyID), store::NormalizeID(ownerID)})
        .TryScan(address, country, state);
    // A tenancy still running on the property's own today keeps it.
    const std::string today = propertyToday(h, country, state);
    // The period closes in the same transaction, so a refused removal rolls it back.
    if (record == OwnershipRecord::ClosePeriod) closeOwnershipPeriod(q, propertyID, now, "deleted_by_owner");
    keys = deletePropertyTx(q, ownerID, propertyID, today);
    // Logged in the same transaction, so there is no entry for a removal that was refused.
    logActivityTx(q, ctx, ownerID, "", "", "property.delete", "Deleted property: " + address);
  });
  // Outside the transaction on purpose: a removal that throws never reaches this line, so a
  // property that stays keeps its files.
  deleteStoredFiles(h, keys);
}

// ---- list ----

void UIPropertiesList(Handler& h, http::Request& req, http::Response& res) {
  if (!requireOwner(req, res)) return;
  std::vector<model::Property> props;
  html::ListPageView view;
  view.Path = "/app/properties";
  view.Query = searchText(req, kSearchMaxText);
  const int asked = html::listPageNumber(req.Query("page"));
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // Only the columns the list shows, of one page; the search is SQL's. All of the owner's
      // properties come from the kept count (one row, whatever the portfolio's size). A search's
      // matches are read through the search index when its rarest piece is held by few properties
      // (listSearchMatches); a text many hold is matched in the list's order, its matches counted
      // up to a bound (periodCountSQL), which it soon reaches, and a page reads up to its end.
      std::string where = "owner_id = $1::uuid";
      // Grows in step with the SQL text: $1 is the owner and $2, if there is a search, its value.
      std::vector<store::Arg> args{q.OwnerID()};
      view.All = money::propertyCount(q);
      // All five columns share one placeholder, so one pattern is bound once. ESCAPE '!' names the
      // character that makes a typed % or _ stand for itself in the pattern.
      static const std::string match =
          "(address_line1 ILIKE $2 ESCAPE '!' OR address_line2 ILIKE $2 ESCAPE '!' OR suburb ILIKE $2 ESCAPE '!' OR "
          "city ILIKE $2 ESCAPE '!' OR postcode ILIKE $2 ESCAPE '!')";
      if (view.Query.empty()) {
        view.Matched = view.All;
      } else if (auto found = listSearchMatches(q, kPropertyGrams, "properties", "p", match, view.Query, view.All)) {
        // An empty list is a real answer, nothing matched, and ends at the zero test below. No
        // list at all means the index was not used, and the pattern branch takes over.
        view.Matched = static_cast<std::int64_t>(found->size());
        where += " AND id = ANY($2::uuid[])";
        // $2 is the list of ids here and the text pattern in the other branch; either way the
        // paging values come after it. The list is moved, so its size had to be read first.
        args.emplace_back(std::move(*found));
      } else {
        where += " AND " + match;
        args.emplace_back(likeContains(view.Query));
        // Counted before the limit and offset are added, because this statement uses only the
        // arguments gathered so far.
        q.QueryRow(periodCountSQL("SELECT 1 FROM properties WHERE " + where), args).Scan(view.Matched);
      }
      // Needs the number of matches, so it follows all three branches; the offset below is then
      // taken from the view and not from the page asked for.
      html::listPagesFor(view, asked);
      if (view.Matched == 0) return;  // no page to read
      // The limit and offset are the last two arguments and are numbered from the list's size: $2
      // and $3 without a search, $3 and $4 with one. The id in the ordering settles equal creation
      // times, so a property does not move between pages.
      args.emplace_back(std::int64_t{html::kListPageSize});
      args.emplace_back(html::listPageOffset(view));
      auto rows = q.Query("SELECT " + std::string(model::propertyListColumns) + " FROM properties WHERE " + where +
                              " ORDER BY created_at DESC, id LIMIT $" + std::to_string(args.size() - 1) + " OFFSET $" +
                              std::to_string(args.size()),
                          args);
      while (rows.Next()) model::scanPropertyListRow(props.emplace_back(), rows);
    });
  } catch (const std::exception& e) {
    logging::Error("UIPropertiesList", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  std::unordered_map<std::string, std::string> managed;
  if (req.ctx.ownerAccountType != "pm") managed = managedByMap(h, req.ctx.ownerID);
  std::string flash = req.Query("flash");
  render(res, req, [&](html::Html& out) { html::PropertiesPage(out, req.ctx, props, managed, flash, view); });
}

// ---- add ----

void UIPropertyNew(Handler& h, http::Request& req, http::Response& res) {
  if (!requireOwner(req, res)) return;
  renderForm(h, req, res, nullptr, "");
}

void UIPropertyCreate(Handler& h, http::Request& req, http::Response& res) {
  if (!requireOwner(req, res)) return;
  const std::string& owner = req.ctx.ownerID;
  // Refused before any look-up or write; the null property makes it the add form again.
  if (auto refusal = checkPropertyForm(req)) return refuseForm(h, req, res, nullptr, *refusal);
  model::PropertyRequest r = readPropertyForm(req);
  // Done before the transaction, since the result decides which duplicate check applies, what is
  // stored and which enrichment is tried.
  r.LinzAddressID = verifiedLinzID(h, r.LinzAddressID, r.AddressLine1);
  std::string id;
  bool duplicate = false;
  try {
    const runtime::TimePoint now = h.clock().Now();
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      auto created = createPropertyTx(q, r, now);
      if (!created) {
        // Only a flag is set inside the transaction; the form is drawn after it has ended.
        duplicate = true;
        return;
      }
      id = created->ID;
      logActivityTx(q, &req.ctx, owner, "", id, "property.create", "Created property");
    });
  } catch (const store::UniqueViolation&) {
    // Two posts at the same time can both pass the duplicate check. The database then rejects the
    // second one, and the user gets the answer meant for a duplicate.
    renderForm(h, req, res, nullptr, "This property is already in your account.");
    return;
  } catch (const std::exception& e) {
    logging::Error("UIPropertyCreate", {{"err", e.what()}});
    renderForm(h, req, res, nullptr, "Could not save property. Please try again.");
    return;
  }
  if (duplicate) {
    renderForm(h, req, res, nullptr, "This property is already in your account");
    return;
  }
  followAustralianState(h, owner, r);
  // With a registry id the enrichment goes by that id first. If it left something stored the work
  // is done; otherwise the address search below is tried, as for a property without an id.
  if (r.LinzAddressID) {
    applyRegistryEnrichment(h, owner, id, *r.LinzAddressID);
    if (hasEnrichment(h, owner, id)) {
      uiRedirect(res, req, "/app/properties?flash=flash.property_created");
      return;
    }
  }
  enrichProperty(h, owner, id, r.AddressLine1, r.Suburb.value_or(""), r.City);
  uiRedirect(res, req, "/app/properties?flash=flash.property_created");
}

// ---- edit ----

void UIPropertyEdit(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, res);
  if (!id || !requireOwner(req, res)) return;
  // Asked before the property is read, so a managed property goes back to its summary and the form
  // is not drawn.
  if (refuseManaged(h, req, res, *id)) return;
  model::Property p;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // A missing row makes the scan throw NotFound, which the first catch turns into a 404; the
      // general catch must stay after it.
      auto row = q.QueryRow(selectProperty("WHERE id = $1::uuid AND owner_id = $2::uuid"), {*id, q.OwnerID()});
      model::scanProperty(p, row);
    });
  } catch (const store::NotFound&) {
    res.Error(kNotFound, 404);
    return;
  } catch (const std::exception& e) {
    logging::Error("UIPropertyEdit", {{"id", *id}, {"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  p.ListingPhotos = loadPropertyPhotos(h, req.ctx.ownerID, *id);
  renderForm(h, req, res, &p, "");
}

void UIPropertyUpdate(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, res);
  if (!id || !requireOwner(req, res)) return;
  if (refuseManaged(h, req, res, *id)) return;
  const std::string& owner = req.ctx.ownerID;
  // Worked out now but not answered yet. Another owner's property has to give 404 and not a form
  // message, and redrawing the form needs the stored row, so the answer waits for the read below.
  std::optional<Refusal> refusal = checkPropertyForm(req);
  model::PropertyRequest r = readPropertyForm(req);
  r.LinzAddressID = verifiedLinzID(h, r.LinzAddressID, r.AddressLine1);
  bool found = true;
  bool refused = false;
  bool listed = false;
  model::Property stored;
  try {
    std::string now = store::FormatTime(h.clock().Now());
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      try {
        auto row = q.QueryRow(selectProperty("WHERE id = $1::uuid AND owner_id = $2::uuid"), {*id, q.OwnerID()});
        model::scanProperty(stored, row);
      } catch (const store::NotFound&) {
        found = false;
        return;
      }
      if (refusal) {
        refused = true;
        return;
      }
      // Needs the row just read: the leased state, unknown yes-or-no answers and amenity bits
      // without a box are carried over from it.
      ListingValues l = listingFromForm(req, stored);
      listed = l.status == "listed";
      model::PropertyAccessibility acc;
      // A browser leaves an unticked box out of the post, so a missing field reads as false for
      // each of these.
      acc.Modified = req.FormValue("acc_modified") == "on";
      acc.StepFreeEntry = req.FormValue("acc_step_free") == "on";
      acc.AccessibleParking = req.FormValue("acc_parking") == "on";
      acc.SingleLevel = req.FormValue("acc_single_level") == "on";
      acc.WideDoorways = req.FormValue("acc_wide_doorways") == "on";
      acc.LevelShower = req.FormValue("acc_level_shower") == "on";
      acc.GrabRails = req.FormValue("acc_grab_rails") == "on";
      acc.AccessibleToilet = req.FormValue("acc_toilet") == "on";
      acc.LeverHandles = req.FormValue("acc_lever_handles") == "on";
      acc.Hoist = req.FormValue("acc_hoist") == "on";
      acc.AccessibleAlarms = req.FormValue("acc_alarms") == "on";
      acc.Notes = req.FormValue("acc_notes");
      acc.Clean();

      std::vector<store::Arg> args = {*id,       r.AddressLine1, r.AddressLine2, r.Suburb,   r.City,      r.Postcode,
                                      r.Country, r.State,        r.PropertyType, r.Bedrooms, r.Bathrooms, r.Carparks};
      appendHH(args, r);
      // These 17 values follow 12 and then 15, which makes them $28 to $44. The statement refers
      // to them by position, so a value added in the middle shifts each number after it.
      for (store::Arg a :
           std::initializer_list<store::Arg>{r.EstimatedValueCents, r.LinzAddressID, l.status, l.availableDate,
                                             l.askingRentCents, l.description, l.bondWeeks, l.carparksCovered,
                                             l.carparksOffstreet, l.carparksStreet, l.petsOK, l.smokersOK,
                                             l.maxOccupants, l.amenities, acc.Value(), now, q.OwnerID()})
        args.push_back(std::move(a));
      q.Exec(
          "UPDATE properties SET address_line1 = $2, address_line2 = $3, suburb = $4, city = $5, postcode = $6, "
          "country = $7, state = $8, property_type = $9, bedrooms = $10, bathrooms = $11, carparks = $12, "
          "hh_heating_compliant = $13, hh_heating_date = $14::date, hh_heating_exempt = $15, "
          "hh_insulation_compliant = $16, hh_insulation_date = $17::date, hh_insulation_exempt = $18, "
          "hh_ventilation_compliant = $19, hh_ventilation_date = $20::date, hh_ventilation_exempt = $21, "
          "hh_moisture_compliant = $22, hh_moisture_date = $23::date, hh_moisture_exempt = $24, "
          "hh_draught_compliant = $25, hh_draught_date = $26::date, hh_draught_exempt = $27, "
          "estimated_value_cents = $28, linz_address_id = $29, listing_status = $30, "
          "listing_available_date = $31::date, listing_asking_rent_cents = $32, listing_description = $33, "
          "bond_weeks = $34, carparks_covered = $35, carparks_offstreet = $36, carparks_street = $37, pets_ok = $38, "
          "smokers_ok = $39, max_occupants = $40, amenities_bitmask = $41, accessibility = $42, updated_at = $43 "
          "WHERE id = $1::uuid AND owner_id = $44::uuid",
          args);
      logActivityTx(q, &req.ctx, owner, "", *id, "property.update", "Updated property");
    });
  } catch (const std::exception& e) {
    logging::Error("UIPropertyUpdate", {{"id", *id}, {"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  if (!found) {
    res.Error(kNotFound, 404);
    return;
  }
  if (refused) {
    // Photos are loaded only on this path, since the form is drawn again here and a successful
    // save redirects.
    stored.ListingPhotos = loadPropertyPhotos(h, owner, *id);
    refuseForm(h, req, res, &stored, *refusal);
    return;
  }
  // A listed property has its public page and its card on the listings board (the cloud's).
  if (listed) {
    // The update is already saved, so a failure here is logged and the user still gets the normal
    // redirect.
    try {
      EnsureListingSlug(h, owner, *id);
    } catch (const std::exception& e) {
      logging::Error("UIPropertyUpdate: listing address", {{"id", *id}, {"err", e.what()}});
    }
  }
  // Looked up only while nothing is stored for the property, so an ordinary save does not repeat
  // the search.
  if (!hasEnrichment(h, owner, *id)) enrichProperty(h, owner, *id, r.AddressLine1, r.Suburb.value_or(""), r.City);
  uiRedirect(res, req, updateRedirectTarget(req.FormValue("return"), "flash.property_updated"));
}

// ---- summary ----

// ---- removal and transfer ----

void UIPropertyDeletePage(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, res);
  if (!id || !requireOwner(req, res)) return;
  std::string address;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      q.QueryRow("SELECT address_line1 || ', ' || city FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {*id, q.OwnerID()})
          .TryScan(address);
    });
  } catch (const std::exception& e) {
    logging::Error("UIPropertyDeletePage", {{"id", *id}, {"err", e.what()}});
  }
  // Empty both when no row matched and when the read failed, so either way the answer is 404; a
  // failure has been logged above. A row that was found always contributes at least the comma.
  if (address.empty()) {
    res.Error(kNotFound, 404);
    return;
  }
  std::string flashErr = req.Query("flashErr");
  render(res, req, [&](html::Html& out) { html::PropertyDeletePage(out, req.ctx, *id, address, flashErr); });
}

void UIPropertyDeletePost(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, res);
  if (!id || !requireOwner(req, res)) return;
  const std::string& owner = req.ctx.ownerID;
  std::string base = "/app/properties/" + *id;
  // The field's presence picks the action, not its content. A transfer form sent with a blank
  // address therefore gets the message below and does not fall through to deleting the property.
  if (!req.PostForm().Has("transfer_email") && !req.QueryValues().Has("transfer_email")) {
    try {
      deleteProperty(h, &req.ctx, owner, *id);
    } catch (const store::NotFound&) {
      res.Error(kNotFound, 404);
      return;
    } catch (const ActiveTenancyError&) {
      uiRedirect(res, req, base + "/summary?flash=ERR:flash.property_has_active_tenancy");
      return;
    } catch (const std::exception& e) {
      logging::Error("UIPropertyDeletePost", {{"id", *id}, {"err", e.what()}});
      // Escaped because this is a sentence with spaces; the other redirects carry plain message
      // keys.
      uiRedirect(res, req, base + "/summary?flash=" + http::QueryEscape("ERR:Could not delete property"));
      return;
    }
    uiRedirect(res, req, "/app/properties?flash=flash.property_deleted");
    return;
  }

  std::string email = model::TrimSpace(req.FormValue("transfer_email"));
  for (auto& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto back = [&](std::string_view msg) { uiRedirect(res, req, base + "/delete?flashErr=" + http::QueryEscape(msg)); };
  if (email.empty()) return back("Email address is required to transfer the property");
  if (!auth::isValidEmail(email)) return back("Please enter a valid email address");
  bool mailed = false;
  try {
    mailed = transferProperty(h, &req.ctx, owner, *id, email).mailed;
  } catch (const store::NotFound&) {
    res.Error(kNotFound, 404);
    return;
  } catch (const TransferError& e) {
    logging::Error("UIPropertyDeletePost: transfer failed", {{"id", *id}, {"email", email}, {"err", e.what()}});
    return back(std::string("Transfer failed: ") + e.what());
  } catch (const std::exception& e) {
    logging::Error("UIPropertyDeletePost: transfer failed", {{"id", *id}, {"email", email}, {"err", e.what()}});
    return back("Transfer failed: the property could not be transferred. Please try again.");
  }
  // The transfer stands even if its mail did not go out; the second message tells the owner so.
  uiRedirect(res, req,
             mailed ? "/app/properties?flash=flash.property_transferred"
                    : "/app/properties?flash=ERR:flash.property_transferred_not_mailed");
}

// Removes a property just as the post without a transfer does, but answers with status codes
// instead of redirects: 404 when it is not the owner's, 409 while a tenancy runs.
void UIPropertyDelete(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, res);
  if (!id || !requireOwner(req, res)) return;
  const std::string& owner = req.ctx.ownerID;
  try {
    deleteProperty(h, &req.ctx, owner, *id);
  } catch (const store::NotFound&) {
    res.Error(kNotFound, 404);
    return;
  } catch (const ActiveTenancyError&) {
    res.Error("Cannot delete - this property has an active tenancy. End the tenancy first.", 409);
    return;
  } catch (const std::exception& e) {
    logging::Error("UIPropertyDelete", {{"id", *id}, {"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  // Success is an empty 200, so the caller has no page or redirect to follow.
  res.status = 200;
  res.body.clear();
}

}  // namespace handler
