// The property JSON API: list, read, create, update (only the keys the body carries) and delete.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <limits>

#include "handler/activity.h"
#include "handler/json.h"
#include "handler/properties/properties.h"
#include "handler/properties/property_data.h"
#include "handler/search.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/json_writer.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

using nlohmann::json;

// Thrown by the decoding helpers for a body that isn't usable and answered as 400 "invalid JSON".
// It does not derive from std::exception, so a caller of decodeBody needs a handler for this type;
// a std::exception handler would let it through.
struct BadJSON {};

// Drops the fraction's trailing zeros: "2024-03-05 10:20:30.250000" becomes
// "2024-03-05T10:20:30.25Z", and a fraction of ".000000" goes altogether, giving
// "2024-03-05T10:20:30Z". The length test keeps the 19 characters of date and time whole, so a
// seconds value such as "30" never loses its zero.
std::string rfc3339(model::Instant t) {
  std::string s = store::FormatTime(t);  // "YYYY-MM-DD HH:MM:SS.ffffff" in UTC
  s[10] = 'T';
  while (s.size() > 19 && (s.back() == '0')) s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + "Z";
}

// Compliant and Date are written as null when unknown, so the three keys are present in every
// answer. hhOf reads the same keys without regard to case, so an object taken from an answer can
// be sent back as it is.
void writeHH(runtime::JSONWriter& w, std::string_view key, const model::HHStandard& s) {
  w.Key(key);
  w.BeginObject();
  if (s.Compliant) w.Member("Compliant", *s.Compliant);
  else w.Member("Compliant", nullptr);
  if (s.Date) w.Member("Date", *s.Date);
  else w.Member("Date", nullptr);
  w.Member("Exempt", s.Exempt);
  w.EndObject();
}

// The property as the API answers it, written straight as JSON text (a list page writes a hundred).
void writePropertyJSON(runtime::JSONWriter& w, const model::Property& p) {
  w.BeginObject();
  w.Member("id", p.ID);
  w.Member("owner_id", p.OwnerID);
  w.Member("address_line1", p.AddressLine1);
  w.Member("city", p.City);
  w.Member("postcode", p.Postcode);
  w.Member("country", p.Country);
  w.Member("property_type", p.PropertyType);
  writeHH(w, "hh_heating", p.HHHeating);
  writeHH(w, "hh_insulation", p.HHInsulation);
  writeHH(w, "hh_ventilation", p.HHVentilation);
  writeHH(w, "hh_moisture", p.HHMoisture);
  writeHH(w, "hh_draught", p.HHDraught);
  w.Member("created_at", rfc3339(p.CreatedAt));
  w.Member("updated_at", rfc3339(p.UpdatedAt));
  w.Member("is_pm_managed", p.IsPMManaged);
  w.Member("listing_status", p.ListingStatus);
  w.Member("amenities_bitmask", p.AmenitiesBitmask);
  w.Key("accessibility");
  p.Accessibility.WriteJSON(w);
  w.Optional("address_line2", p.AddressLine2);
  w.Optional("suburb", p.Suburb);
  w.Optional("state", p.State);
  w.Optional("bedrooms", p.Bedrooms);
  w.Optional("bathrooms", p.Bathrooms);
  w.Optional("carparks", p.Carparks);
  w.Optional("estimated_value_cents", p.EstimatedValueCents);
  w.Optional("capital_value_cents", p.CapitalValueCents);
  w.Optional("land_value_cents", p.LandValueCents);
  w.Optional("improvement_value_cents", p.ImprovementValueCents);
  w.Optional("annual_rates_cents", p.AnnualRatesCents);
  w.Optional("valuation_date", p.ValuationDate);
  w.Optional("land_area_sqm", p.LandAreaSqm);
  w.Optional("floor_area_sqm", p.FloorAreaSqm);
  w.Optional("title_number", p.TitleNumber);
  w.Optional("legal_description", p.LegalDescription);
  w.Optional("land_use", p.LandUse);
  w.Optional("valuation_number", p.ValuationNumber);
  w.Optional("territorial_authority", p.TerritorialAuthority);
  w.Optional("enrichment_source", p.EnrichmentSource);
  // Timestamps are optional instants that rfc3339 has to format first, so the test for a value is
  // made here and the key is left out when there is none.
  if (p.EnrichmentUpdatedAt) w.Member("enrichment_updated_at", rfc3339(*p.EnrichmentUpdatedAt));
  w.Optional("linz_address_id", p.LinzAddressID);
  w.Optional("landlord_contact_id", p.LandlordContactID);
  w.Optional("listing_slug", p.ListingSlug);
  w.Optional("listing_asking_rent_cents", p.ListingAskingRentCents);
  w.Optional("listing_available_date", p.ListingAvailableDate);
  w.Optional("listing_description", p.ListingDescription);
  w.Optional("bond_weeks", p.BondWeeks);
  w.Optional("carparks_covered", p.CarparksCovered);
  w.Optional("carparks_offstreet", p.CarparksOffstreet);
  w.Optional("carparks_street", p.CarparksStreet);
  w.Optional("pets_ok", p.PetsOK);
  w.Optional("smokers_ok", p.SmokersOK);
  w.Optional("max_occupants", p.MaxOccupants);
  if (p.ArchivedAt) w.Member("archived_at", rfc3339(*p.ArchivedAt));
  w.EndObject();
}

// One property's answer (read, create, update), from the same writer.
void writeProperty(http::Response& res, int status, const model::Property& p) {
  std::string body;
  runtime::JSONWriter w(body);
  writePropertyJSON(w, p);
  writeJSONText(res, status, std::move(body));
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// the bytes of non-ASCII UTF-8 text are where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A code as the form takes it: surrounding blanks removed, ASCII letters upper-cased.
std::string upperTrim(std::string_view s) {
  std::string out = model::TrimSpace(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A decoded request body: the record and which of its keys the body carried (matched without
// regard to case; unknown keys ignored; a value of the wrong kind is an error).
struct Body {
  model::PropertyRequest r;
  // Keyed by the lower-case key name. UpdateProperty needs it to tell a key sent as null, which
  // clears the column, from a key left out, which leaves the column alone; CreateProperty reads
  // only the record.
  std::map<std::string, bool> has;
};

// Null is refused here too, so callers that accept null test for it before calling.
std::string textOf(const json& v) {
  if (!v.is_string()) throw BadJSON{};
  return v.get<std::string>();
}
std::optional<std::string> optText(const json& v) {
  if (v.is_null()) return std::nullopt;
  return textOf(v);
}
// Null gives no value. Numbers written as text ("3") and fractions, even 2.0, are errors, because
// the parser keeps those as other kinds than integer.
std::optional<std::int64_t> optInt64(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max())
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  throw BadJSON{};
}
std::optional<std::int16_t> optInt16(const json& v) {
  auto i = optInt64(v);
  if (!i) return std::nullopt;
  // Tested before the narrowing cast: 40000 is refused here, where the cast alone would turn it
  // into -25536.
  if (*i < std::numeric_limits<std::int16_t>::min() || *i > std::numeric_limits<std::int16_t>::max()) throw BadJSON{};
  return static_cast<std::int16_t>(*i);
}
// Builds the standard from nothing but the object sent, so a field left out takes its default
// instead of the stored value. UpdateProperty writes all three columns from the result: sending
// only {"Date":"2024-07-01"} also clears the compliance answer.
model::HHStandard hhOf(const json& v) {
  model::HHStandard s;
  if (v.is_null()) return s;
  if (!v.is_object()) throw BadJSON{};
  for (auto& [k, val] : v.items()) {
    std::string key = lower(k);
    if (key == "compliant") {
      if (val.is_null()) s.Compliant.reset();
      else if (val.is_boolean()) s.Compliant = val.get<bool>();
      else throw BadJSON{};
    } else if (key == "date") {
      s.Date = optText(val);
    } else if (key == "exempt") {
      if (val.is_null()) s.Exempt = false;
      else if (val.is_boolean()) s.Exempt = val.get<bool>();
      else throw BadJSON{};
    }
  }
  // An exemption overrides a compliance answer: {"Compliant":true,"Exempt":true} keeps only the
  // exemption. This waits until the loop is done because the keys can be met in either order.
  if (s.Exempt) s.Compliant.reset();
  return s;
}

// Turns the text into a record field by field and notes each key it recognised. The library holds
// an object's keys sorted by bytes, capitals first, so when a body has both "City" and "city" the
// lower-case spelling is read last and wins.
Body decodeBody(const std::string& text) {
  // With exceptions switched off, a syntax error or an empty body yields a discarded value, which
  // the next line refuses together with arrays and bare values.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw BadJSON{};
  Body b;
  auto& r = b.r;
  for (auto& [k, v] : doc.items()) {
    std::string key = lower(k);
    // Null in a plain text field becomes "". For the address line, city and postcode the handlers
    // then refuse it as missing; for country and property_type they put in the default.
    if (key == "address_line1") r.AddressLine1 = v.is_null() ? "" : textOf(v);
    else if (key == "address_line2") r.AddressLine2 = optText(v);
    else if (key == "suburb") r.Suburb = optText(v);
    else if (key == "city") r.City = v.is_null() ? "" : textOf(v);
    else if (key == "postcode") r.Postcode = v.is_null() ? "" : textOf(v);
    else if (key == "country") r.Country = v.is_null() ? "" : upperTrim(textOf(v));
    else if (key == "state") r.State = v.is_null() ? std::nullopt : std::optional(upperTrim(textOf(v)));
    else if (key == "property_type") r.PropertyType = v.is_null() ? "" : textOf(v);
    else if (key == "bedrooms") r.Bedrooms = optInt16(v);
    else if (key == "bathrooms") r.Bathrooms = optInt16(v);
    else if (key == "carparks") r.Carparks = optInt16(v);
    else if (key == "estimated_value_cents") r.EstimatedValueCents = optInt64(v);
    else if (key == "linz_address_id") r.LinzAddressID = optInt64(v);
    else {
      bool hh = false;
      // The Healthy Homes keys come from the model's table, which pairs each prefix with its
      // member of the request. UpdateProperty walks the same table to write the columns, so both
      // sides cover the same standards.
      for (const auto& f : model::HHStandardFields()) {
        if (key == f.prefix) {
          r.*f.ofRequest = hhOf(v);
          hh = true;
        }
      }
      // An unknown key is skipped before it is noted, so the map holds only names that were
      // decoded.
      if (!hh) continue;
    }
    b.has[key] = true;
  }
  return b;
}

// The ending is joined to the statement as it stands, so it must carry request values as
// placeholders only. The column list is the one the UPDATE returns, which lets scanProperty read
// both results.
std::string propertiesApiSelectProperty(std::string_view ending) {
  return "SELECT " + std::string(model::propertyColumns) + " FROM properties " + std::string(ending);
}

// On false the 401 answer is already written, and the caller must return without writing another.
bool needOwner(http::Request& req, http::Response& res) {
  if (!req.ctx.ownerID.empty()) return true;
  writeJSONError(res, 401, "unauthorized");
  return false;
}

// Gives the path id in normalised form, or writes the 400 answer and gives nothing. Callers test
// it first in "!id || !needOwner(...)", where the short circuit ensures that only one of the two
// errors is written.
std::optional<std::string> apiID(http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) {
    writeJSONError(res, 400, "invalid id");
    return std::nullopt;
  }
  return store::NormalizeID(id);
}

constexpr std::string_view kRequired = "address_line1, city, postcode required";

}  // namespace

void ListProperties(Handler& h, http::Request& req, http::Response& res) {
  if (!needOwner(req, res)) return;
  int limit = kPropertyPageDefault;
  // A missing limit takes the default, but one present and empty is an error. The end pointer
  // catches trailing text such as "25x", and a number too big for long comes back as the largest
  // or smallest long, which the range test refuses.
  if (req.QueryValues().Has("limit")) {
    const std::string text = req.Query("limit");
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 1 || v > kPropertyPageMax) return writeJSONError(res, 400, "invalid limit");
    limit = int(v);
  }
  std::string cursor;
  if (req.QueryValues().Has("cursor")) {
    cursor = req.Query("cursor");
    // A malformed cursor is answered 400 here, before it reaches the uuid cast in the statement,
    // where a failure would be reported as a database error.
    if (!runtime::Valid(cursor)) return writeJSONError(res, 400, "invalid cursor");
    cursor = store::NormalizeID(cursor);
  }
  std::vector<model::Property> props;
  bool more = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // Newest first with the id as tie-break; the cursor is the last id of the previous page, whose
      // creation time the statement looks up among the owner's own properties.
      std::string where = "WHERE owner_id = $1::uuid";
      std::vector<store::Arg> args{store::Arg(q.OwnerID())};
      if (!cursor.empty()) {
        args.push_back(cursor);
        // Rows run newest first and, within one creation time, by rising id, hence "<" on the time
        // and ">" on the id. When the subquery finds no property of this owner it gives NULL, both
        // comparisons fail and the page is empty.
        const std::string after =
            "(SELECT c.created_at FROM properties c WHERE c.id = $2::uuid AND c.owner_id = $1::uuid)";
        where += " AND (created_at < " + after + " OR (created_at = " + after + " AND id > $2::uuid))";
      }
      // One row more than the page holds is asked for: 101 for a limit of 100, where the extra row
      // only proves that another page follows. The limit is the last argument, so its placeholder
      // is $2 without a cursor and $3 with one.
      args.push_back(std::int64_t(limit) + 1);
      // Qualified: a bare id would sort by the output column (its text), which no index serves on
      // PostgreSQL.
      auto rows =
          q.Query(propertiesApiSelectProperty(where + " ORDER BY properties.created_at DESC, properties.id LIMIT $" +
                                              std::to_string(args.size())),
                  args);
      while (rows.Next()) {
        model::Property p;
        model::scanProperty(p, rows);
        props.push_back(std::move(p));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("ListProperties", {{"err", e.what()}});
    writeJSONError(res, 500, "database error");
    return;
  }
  if (int(props.size()) > limit) {
    // The extra row must go before the cursor is taken below, so that the last element is the last
    // property sent. Otherwise the next page would start after a property the client never
    // received.
    props.resize(limit);
    more = true;
  }
  // The JSON is built once the rows are read, not while a connection is held.
  std::string body;
  // A rough kilobyte for each property, to save regrowing the text; a longer result still fits, as
  // the string grows when needed.
  body.reserve(props.size() * 1024);
  runtime::JSONWriter w(body);
  w.BeginArray();
  for (const auto& p : props) writePropertyJSON(w, p);
  w.EndArray();
  if (more) res.headers.Set("X-Next-Cursor", store::NormalizeID(props.back().ID));
  writeJSONText(res, 200, std::move(body));
}

// The statement names the owner as well as the id, so another owner's property gives the same 404
// as one that does not exist.
void GetProperty(Handler& h, http::Request& req, http::Response& res) {
  auto id = apiID(req, res);
  if (!id || !needOwner(req, res)) return;
  model::Property p;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      auto row =
          q.QueryRow(propertiesApiSelectProperty("WHERE id = $1::uuid AND owner_id = $2::uuid"), {*id, q.OwnerID()});
      model::scanProperty(p, row);
    });
  } catch (const store::NotFound&) {
    writeJSONError(res, 404, "property not found");
    return;
  } catch (const std::exception& e) {
    logging::Error("GetProperty", {{"id", *id}, {"err", e.what()}});
    writeJSONError(res, 500, "database error");
    return;
  }
  writeProperty(res, 200, p);
}

// The order matters: required fields first, then defaults, then the shared value rules, which
// createPropertyTx relies on its caller to have applied. The address id is settled last, before
// the write transaction opens.
void CreateProperty(Handler& h, http::Request& req, http::Response& res) {
  if (!needOwner(req, res)) return;
  Body b;
  try {
    b = decodeBody(req.body);
  } catch (const BadJSON&) {
    writeJSONError(res, 400, "invalid JSON");
    return;
  }
  auto& r = b.r;
  if (r.AddressLine1.empty() || r.City.empty() || r.Postcode.empty()) {
    writeJSONError(res, 422, kRequired);
    return;
  }
  // Filled in before the check, which accepts only values from its sets, so a body without these
  // keys is judged as "residential" and "NZ".
  if (r.PropertyType.empty()) r.PropertyType = "residential";
  if (r.Country.empty()) r.Country = "NZ";
  if (auto refusal = checkPropertyRequest(r)) return input::writeRefusal(res, *refusal);
  r.LinzAddressID = verifiedLinzID(h, r.LinzAddressID, r.AddressLine1);
  model::Property p;
  bool duplicate = false;
  try {
    const runtime::TimePoint now = h.clock().Now();
    // The property and its first ownership period are written in one transaction with the same
    // instant, so neither is stored without the other.
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      auto created = createPropertyTx(q, r, now);
      if (!created) {
        // createPropertyTx wrote nothing, so the callback returns normally and the 409 is sent
        // after the transaction has ended.
        duplicate = true;
        return;
      }
      p = std::move(*created);
      openOwnershipPeriod(q, p.ID, now);
    });
  } catch (const store::UniqueViolation&) {
    // A unique constraint in the database can also refuse the row. The client gets the same 409 as
    // when createPropertyTx finds the duplicate itself.
    duplicate = true;
  } catch (const std::exception& e) {
    logging::Error("CreateProperty", {{"err", e.what()}});
    writeJSONError(res, 500, "database error");
    return;
  }
  if (duplicate) {
    writeJSONError(res, 409, "This property is already in your account");
    return;
  }
  writeProperty(res, 201, p);
}

void UpdateProperty(Handler& h, http::Request& req, http::Response& res) {
  auto id = apiID(req, res);
  if (!id || !needOwner(req, res)) return;
  // A manager's account skips the lookup. For others it comes before the body is decoded, so a
  // managed property is answered 403 whatever the body holds.
  if (req.ctx.ownerAccountType != "pm" && propertyIsPMManaged(h, *id, req.ctx.ownerID)) {
    writeJSONError(res, 403, "This property is currently managed by a property manager");
    return;
  }
  Body b;
  try {
    b = decodeBody(req.body);
  } catch (const BadJSON&) {
    writeJSONError(res, 400, "invalid JSON");
    return;
  }
  auto& r = b.r;
  for (const char* key : {"address_line1", "city", "postcode"}) {
    std::string_view v = std::string_view(key) == "address_line1" ? r.AddressLine1
                         : std::string_view(key) == "city"        ? r.City
                                                                  : r.Postcode;
    // Only keys that were sent are tested: {"city":""} and {"city":null} are refused, while a body
    // without "city" passes and keeps the stored one.
    if (b.has.count(key) && v.empty()) {
      writeJSONError(res, 422, kRequired);
      return;
    }
  }
  if (b.has.count("property_type") && r.PropertyType.empty()) r.PropertyType = "residential";
  if (b.has.count("country") && r.Country.empty()) r.Country = "NZ";
  if (auto refusal = checkPropertyRequest(r)) return input::writeRefusal(res, *refusal);

  // Only the keys the body carries are written; the column names come from this list, never from the body.
  std::string set;
  // The id and the owner take $1 and $2, which the WHERE clause below relies on, so assigned
  // values start at $3.
  std::vector<store::Arg> args = {*id, store::NormalizeID(req.ctx.ownerID)};
  // Adds a value and its "column = $n" together, which keeps numbers and arguments in step. A body
  // {"city":"Otaki","bedrooms":3} gives "city = $3, bedrooms = $4, updated_at = $5", each part
  // followed by ", ". The column name goes into the SQL as it is, so it must never be request
  // text.
  auto assign = [&](std::string_view column, store::Arg value, std::string_view cast = "") {
    args.push_back(std::move(value));
    set += std::string(column) + " = $" + std::to_string(args.size()) + std::string(cast) + ", ";
  };
  if (b.has.count("address_line1")) assign("address_line1", r.AddressLine1);
  if (b.has.count("address_line2")) assign("address_line2", r.AddressLine2);
  if (b.has.count("suburb")) assign("suburb", r.Suburb);
  if (b.has.count("city")) assign("city", r.City);
  if (b.has.count("postcode")) assign("postcode", r.Postcode);
  if (b.has.count("country")) assign("country", r.Country);
  if (b.has.count("property_type")) assign("property_type", r.PropertyType);
  if (b.has.count("bedrooms")) assign("bedrooms", r.Bedrooms);
  if (b.has.count("bathrooms")) assign("bathrooms", r.Bathrooms);
  if (b.has.count("carparks")) assign("carparks", r.Carparks);
  for (const auto& f : model::HHStandardFields()) {
    if (!b.has.count(std::string(f.prefix))) continue;
    auto c = model::hhColumns(r.*f.ofRequest);
    std::string stem(f.prefix);
    // Each prefix names three columns, such as hh_heating_compliant, hh_heating_date and
    // hh_heating_exempt, and they are written together so that no old part stays beside a new one.
    assign(stem + "_compliant", c.compliant);
    assign(stem + "_date", c.date, "::date");
    assign(stem + "_exempt", c.exempt);
  }
  if (b.has.count("estimated_value_cents")) assign("estimated_value_cents", r.EstimatedValueCents);
  if (b.has.count("linz_address_id")) {
    // Checked against the address line the row will hold.
    std::string line = r.AddressLine1;
    // When the address line is not being changed, the stored one is read for the check. A property
    // that is not found leaves the line empty, and the UPDATE below then answers 404.
    if (!b.has.count("address_line1")) {
      try {
        h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
          q.QueryRow("SELECT address_line1 FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                     {*id, q.OwnerID()})
              .TryScan(line);
        });
      } catch (const std::exception&) {
        // A failed read does not end the request: the check goes on with an empty line, and the
        // UPDATE decides what the client is told.
        line.clear();
      }
    }
    assign("linz_address_id", verifiedLinzID(h, r.LinzAddressID, line));
  }
  // Assigned for every body, even {}, so the list is never empty and the next line has a trailing
  // ", " to cut off.
  assign("updated_at", store::FormatTime(h.clock().Now()));
  set.resize(set.size() - 2);

  model::Property p;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // RETURNING gives the row as stored after the change, so the answer also shows the columns
      // the body left out. No row back means no such property for this owner, which surfaces as
      // NotFound.
      auto row = q.QueryRow("UPDATE properties SET " + set + " WHERE id = $1::uuid AND owner_id = $2::uuid RETURNING " +
                                std::string(model::propertyColumns),
                            args);
      model::scanProperty(p, row);
    });
  } catch (const store::NotFound&) {
    writeJSONError(res, 404, "property not found");
    return;
  } catch (const std::exception& e) {
    logging::Error("UpdateProperty", {{"id", *id}, {"err", e.what()}});
    writeJSONError(res, 500, "database error");
    return;
  }
  writeProperty(res, 200, p);
}

void DeleteProperty(Handler& h, http::Request& req, http::Response& res) {
  auto id = apiID(req, res);
  if (!id || !needOwner(req, res)) return;
  try {
    // The checks, the removal and the stored files are all left to deleteProperty; this handler
    // asks it to close the ownership period and turns its errors into statuses.
    deleteProperty(h, &req.ctx, req.ctx.ownerID, *id, OwnershipRecord::ClosePeriod);
  } catch (const store::NotFound&) {
    writeJSONError(res, 404, "property not found");
    return;
  } catch (const ActiveTenancyError&) {
    // ActiveTenancyError is a std::runtime_error, so its handler has to stand before the one for
    // std::exception, or this refusal would go out as a 500.
    writeJSONError(res, 409, "property has an active tenancy");
    return;
  } catch (const std::exception& e) {
    logging::Error("DeleteProperty", {{"id", *id}, {"err", e.what()}});
    writeJSONError(res, 500, "database error");
    return;
  }
  res.status = 204;
  // A 204 answer carries no body.
  res.body.clear();
}

// The name expression stands in both the column list and the condition, so the text matched is the
// text shown. The '!' must stay the escape character that likeContains uses in its pattern.
const std::string& propertySearchSQL() {
  static const std::string sql = "SELECT p.id::text, " + std::string(kPropertyPickerName) +
                                 " FROM properties p WHERE p.owner_id = $1::uuid AND (" +
                                 std::string(kPropertyPickerName) +
                                 ") ILIKE $2 ESCAPE '!' ORDER BY p.address_line1, p.id LIMIT $3";
  return sql;
}

// The piece's rows in the order shown, each property matched in a subquery of its own row (see
// handler::tenantGramSearchSQL).
const std::string& propertyGramSearchSQL() {
  // A row can hold the piece without holding the whole text, so ILIKE still decides, and it does
  // so before the LIMIT counts. An index row whose property is not found gives NULL there and
  // drops out. $1 to $3 mean the same as in propertySearchSQL.
  const std::string name(kPropertyPickerName);
  static const std::string sql =
      "SELECT g.row_id::text, (SELECT " + name +
      " FROM properties p WHERE p.id = g.row_id AND p.owner_id = $1::uuid) FROM search_grams g WHERE g.owner_id = "
      "$1::uuid AND g.kind = '" +
      std::string(kPropertyGrams) + "' AND g.gram = $4 AND (SELECT (" + name +
      ") ILIKE $2 ESCAPE '!' FROM properties p WHERE p.id = g.row_id AND p.owner_id = $1::uuid) ORDER BY g.sort_key, "
      "g.row_id LIMIT $3";
  return sql;
}

std::vector<SearchHit> propertyPickerSearch(store::Querier& q, const std::string& owner, const std::string& text,
                                            std::int64_t limit) {
  std::vector<SearchHit> hits;
  const auto gram = searchGram(q, owner, kPropertyGrams, text);
  // No property of the owner holds the piece, so none can hold the whole text, and the query is
  // saved.
  if (gram && gram->holders == 0) return hits;
  auto rows = gram ? q.Query(propertyGramSearchSQL(), {owner, likeContains(text), limit, gram->gram})
                   : q.Query(propertySearchSQL(), {owner, likeContains(text), limit});
  while (rows.Next()) {
    SearchHit& hit = hits.emplace_back();
    rows.Scan(hit.id, hit.name);
    // The statements return the id as the database's text; it is normalised like the other ids
    // handed out here.
    hit.id = store::NormalizeID(hit.id);
  }
  return hits;
}

void UIPropertySearch(Handler& h, http::Request& req, http::Response& res) {
  const std::string text = searchText(req);
  std::vector<SearchHit> hits;
  // Answered without touching the database; propertyPickerSearch expects text that is not empty.
  if (text.empty()) return writeSearchHits(res, hits);
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID,
                        [&](store::Querier& q) { hits = propertyPickerSearch(q, q.OwnerID(), text, kSearchResults); });
  } catch (const std::exception& e) {
    logging::Error("UIPropertySearch", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  writeSearchHits(res, hits);
}

}  // namespace handler
