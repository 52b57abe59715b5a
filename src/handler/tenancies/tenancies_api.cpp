// The tenancy JSON API: list, create, read and replace the core fields of the owner's tenancies,
// with one current tenancy per property.
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "handler/activity.h"
#include "handler/json.h"
#include "handler/json_input.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "model/tenancy.h"
#include "runtime/ids.h"
#include "runtime/json_writer.h"
#include "runtime/log.h"
#include "store/store.h"
#include "tenancy/current.h"

namespace handler {
namespace {

using nlohmann::json;

// A body that is not valid JSON for the request record.
struct BadJSON : std::runtime_error {
  BadJSON() : std::runtime_error("invalid JSON") {}
};
// A refusal answered 409 with its message.
struct Conflict : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A property or tenant id that is not the caller's (or does not exist).
struct NotOwned : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Readers of one member: absent and null leave the default; any other type is refused.
std::string text(const json& j, const char* key, std::string fallback = {}) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw BadJSON();
  return it->get<std::string>();
}
bool boolean(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return false;
  if (!it->is_boolean()) throw BadJSON();
  return it->get<bool>();
}

json parseObject(const std::string& body) {
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw BadJSON();
  return j;
}

model::Tenancy scanOne(store::SingleRow row) {
  model::Tenancy t;
  model::scanTenancy(t, row);
  return t;
}

// A page of the list: after (start date, id) of the cursor, newest start first.
struct ListCursor {
  std::string startDate;
  std::string id;
};

// "YYYY-MM-DD,<uuid>", as the previous page's X-Next-Cursor header gave it.
std::optional<ListCursor> parseCursor(std::string_view text) {
  size_t comma = text.find(',');
  if (comma != 10) return std::nullopt;
  ListCursor c{std::string(text.substr(0, 10)), std::string(text.substr(11))};
  for (size_t i = 0; i < 10; ++i) {
    bool dash = i == 4 || i == 7;
    if (dash ? c.startDate[i] != '-' : !std::isdigit(static_cast<unsigned char>(c.startDate[i]))) return std::nullopt;
  }
  if (!runtime::Valid(c.id)) return std::nullopt;
  c.id = store::NormalizeID(c.id);
  return c;
}

}  // namespace

void ListTenancies(Handler& h, http::Request& req, http::Response& res) {
  std::string property = req.Query("property_id");
  const bool filtered = req.QueryValues().Has("property_id") && !property.empty();
  if (filtered && !runtime::Valid(property)) return writeJSONError(res, 400, "invalid property_id");
  int limit = kTenancyPageDefault;
  if (req.QueryValues().Has("limit")) {
    const std::string text = req.Query("limit");
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 1 || v > kTenancyPageMax) return writeJSONError(res, 400, "invalid limit");
    limit = int(v);
  }
  std::optional<ListCursor> cursor;
  if (req.QueryValues().Has("cursor")) {
    cursor = parseCursor(req.Query("cursor"));
    if (!cursor) return writeJSONError(res, 400, "invalid cursor");
  }
  std::vector<model::Tenancy> page;
  bool more = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      std::string sql = "SELECT " + model::tenancyColumns() + " FROM tenancies WHERE owner_id = $1::uuid";
      std::vector<store::Arg> args{store::Arg(q.OwnerID())};
      if (filtered) {
        args.push_back(store::NormalizeID(property));
        sql += " AND property_id = $" + std::to_string(args.size()) + "::uuid";
      }
      if (cursor) {
        args.push_back(cursor->startDate);
        std::string d = "$" + std::to_string(args.size()) + "::date";
        args.push_back(cursor->id);
        std::string i = "$" + std::to_string(args.size()) + "::uuid";
        sql += " AND (start_date < " + d + " OR (start_date = " + d + " AND id > " + i + "))";
      }
      args.push_back(std::int64_t(limit) + 1);
      // Qualified: a bare name would sort by the output column of the same name (the text of the
      // date and the id), which no index serves on PostgreSQL (a sort of all the owner's rows).
      sql += " ORDER BY tenancies.start_date DESC, tenancies.id LIMIT $" + std::to_string(args.size());
      store::Rows rows = q.Query(sql, args);
      while (rows.Next()) {
        model::Tenancy t;
        model::scanTenancy(t, rows);
        page.push_back(std::move(t));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("ListTenancies", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  // The JSON is built once the rows are read, not while a connection is held.
  if (int(page.size()) > limit) {
    page.resize(limit);
    more = true;
  }
  std::string body;
  body.reserve(page.size() * 768);
  runtime::JSONWriter w(body);
  w.BeginArray();
  for (const auto& t : page) model::writeTenancyJSON(w, t);
  w.EndArray();
  if (more) res.headers.Set("X-Next-Cursor", page.back().StartDate + "," + store::NormalizeID(page.back().ID));
  writeJSONText(res, 200, std::move(body));
}

void CreateTenancy(Handler& h, http::Request& req, http::Response& res) {
  using namespace tenancyfields;
  std::string propertyID, tenantID, start, type;
  std::optional<std::string> end, bondRef, notes;
  std::int32_t bond = 0;
  bool lodged = false;
  std::optional<input::Refusal> refusal;
  try {
    json j = parseObject(req.body);
    input::JSON in(j);
    propertyID = text(j, "property_id");
    tenantID = text(j, "tenant_id");
    start = in.Date(kStartDate).value_or("");
    end = in.Date(kEndDate);
    bond = static_cast<std::int32_t>(in.Cents(kBondCents, 0, kMaxBondCents).value_or(0));
    lodged = boolean(j, "bond_lodged");
    bondRef = in.OptText(kBondReference);
    type = in.OneOf(kTenancyType, kTenancyTypes).value_or("");
    notes = in.OptText(kNotes);
    if (in.ok() && !start.empty() && end && *end < start) in.Refuse(kEndDate.name, "end_date is before start_date");
    refusal = in.refusal();
  } catch (const BadJSON&) {
    return writeJSONError(res, 400, "invalid JSON");
  } catch (const input::BadJSON&) {
    return writeJSONError(res, 400, "invalid JSON");
  }
  if (propertyID.empty() || tenantID.empty() || start.empty())
    return writeJSONError(res, 422, "property_id, tenant_id, start_date required");
  if (!runtime::Valid(propertyID) || !runtime::Valid(tenantID))
    return writeJSONError(res, 400, "invalid property_id or tenant_id");
  if (refusal) return input::writeRefusal(res, *refusal);
  if (type.empty()) type = "fixed";
  propertyID = store::NormalizeID(propertyID);
  tenantID = store::NormalizeID(tenantID);

  model::Tenancy created;
  try {
    // The property's tenancies are current or ended on its own today.
    const auto todays = jurisdiction::Todays::At(h.clock().Now(), jurisdiction::ResolveAccount(*h.DB, req.ctx));
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      long long current = 0;
      try {
        static const std::string sql =
            "SELECT COUNT(*) FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
            "WHERE t.owner_id = $1::uuid AND t.property_id = $2::uuid AND " +
            tenancy::CurrentOnPropertyTodaySQL("t", "p", 3);
        std::vector<store::Arg> args{q.OwnerID(), propertyID};
        jurisdiction::AppendTodayArgs(args, todays);
        q.QueryRow(sql, args).Scan(current);
      } catch (const std::exception& e) {
        throw store::Error(std::string("check active: ") + e.what());
      }
      if (current > 0) {
        logging::Info("createTenancy: conflict - property already has active tenancy",
                      {{"owner_id", q.OwnerID()}, {"property_id", propertyID}});
        throw Conflict("property already has an active tenancy");
      }
      bool owned = false;
      q.QueryRow(
           "SELECT EXISTS (SELECT 1 FROM properties WHERE id = $1::uuid AND owner_id = $3::uuid) AND "
           "EXISTS (SELECT 1 FROM tenants WHERE id = $2::uuid AND owner_id = $3::uuid)",
           {propertyID, tenantID, q.OwnerID()})
          .Scan(owned);
      if (!owned) throw NotOwned("property or tenant not found");
      created = scanOne(q.QueryRow(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, bond_amount_cents, "
          "bond_lodged, bond_reference, tenancy_type, notes, activated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, "
          "$4::uuid, $5::date, $6::date, $7, $8, $9, $10, $11, $12) RETURNING " +
              model::tenancyColumns(),
          {runtime::New(), q.OwnerID(), propertyID, tenantID, start, end, bond, lodged, bondRef, type, notes,
           h.clock().Now()}));
    });
  } catch (const Conflict& e) {
    return writeJSONError(res, 409, e.what());
  } catch (const NotOwned& e) {
    return writeJSONError(res, 404, e.what());
  } catch (const std::exception& e) {
    logging::Error("CreateTenancy", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  writeJSON(res, 201, model::tenancyJSON(created));
}

void GetTenancy(Handler& h, http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) return writeJSONError(res, 400, "invalid id");
  model::Tenancy t;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      t = scanOne(q.QueryRow("SELECT " + model::tenancyColumns() +
                                 " FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid",
                             {store::NormalizeID(id), q.OwnerID()}));
    });
  } catch (const store::NotFound&) {
    return writeJSONError(res, 404, "tenancy not found");
  } catch (const std::exception& e) {
    logging::Error("GetTenancy", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  writeJSON(res, 200, model::tenancyJSON(t));
}

void UpdateTenancy(Handler& h, http::Request& req, http::Response& res) {
  using namespace tenancyfields;
  std::string rawID = req.Param("id");
  if (!runtime::Valid(rawID)) return writeJSONError(res, 400, "invalid id");
  const std::string id = store::NormalizeID(rawID);
  std::optional<std::string> start, end, bondRef, notice, tribunal, arrearsFrom, notes;
  std::int32_t bond = 0;
  bool lodged = false;
  std::string type;
  try {
    json j = parseObject(req.body);
    input::JSON in(j);
    start = in.Date(kStartDate);
    end = in.Date(kEndDate);
    bond = static_cast<std::int32_t>(in.Cents(kBondCents, 0, kMaxBondCents).value_or(0));
    lodged = boolean(j, "bond_lodged");
    bondRef = in.OptText(kBondReference);
    type = in.OneOf(kTenancyType, kTenancyTypes).value_or("");
    notice = in.Date(kNoticeDate);
    tribunal = in.OptText(kTribunalCaseRef);
    arrearsFrom = in.Date(kArrearsFrom);
    notes = in.OptText(kNotes);
    if (in.refusal()) return input::writeRefusal(res, *in.refusal());
  } catch (const BadJSON&) {
    return writeJSONError(res, 400, "invalid JSON");
  } catch (const input::BadJSON&) {
    return writeJSONError(res, 400, "invalid JSON");
  }
  if (type.empty()) type = "fixed";

  model::Tenancy t;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      if (!start) {
        std::string stored;
        q.QueryRow("SELECT start_date::text FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid",
                   {id, q.OwnerID()})
            .Scan(stored);  // NotFound: 404; any other failure: 500 with nothing written
        start = stored;
      }
      t = scanOne(q.QueryRow(
          "UPDATE tenancies SET start_date = $1::date, end_date = $2::date, bond_amount_cents = $3, bond_lodged = $4, "
          "bond_reference = $5, tenancy_type = $6, notice_given_date = $7::date, tribunal_case_ref = $8, notes = $9, "
          "arrears_from = $10::date, updated_at = NOW() WHERE id = $11::uuid AND owner_id = $12::uuid RETURNING " +
              model::tenancyColumns(),
          {*start, end, bond, lodged, bondRef, type, notice, tribunal, notes, arrearsFrom, id, q.OwnerID()}));
    });
  } catch (const store::NotFound&) {
    return writeJSONError(res, 404, "tenancy not found");
  } catch (const std::exception& e) {
    logging::Error("UpdateTenancy", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  writeJSON(res, 200, model::tenancyJSON(t));
}

}  // namespace handler
