// The communications log's record and its JSON API.
#include "handler/comms/crm.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "handler/input.h"
#include "handler/json.h"
#include "model/tenancy.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

// Stores, reads and deletes an owner's log entries, and answers the JSON requests that do so. A
// request is checked first, then handed to the database inside a transaction opened for the owner,
// and each statement also filters on owner_id. Reads share one column list and one row scanner,
// which must change together. Handlers turn a thrown database error into a logged 500, while an
// unknown link or a missing entry comes back as a plain result and becomes a 422 or 404.
const std::string_view kCRMColumns =
    "c.id::text, c.owner_id::text, c.property_id::text, c.tenant_id::text, c.tenancy_id::text, c.entry_type, "
    "c.body, c.logged_at, c.created_at";

model::CRMEntry scanCRMEntry(store::Row& row) {
  model::CRMEntry e;
  // The three links may be NULL in the table, so they are read through optionals and become empty
  // strings below.
  std::optional<std::string> property, tenant, tenancy;
  row.Scan(e.ID, e.OwnerID, property, tenant, tenancy, e.EntryType, e.Body, e.LoggedAt, e.CreatedAt);
  e.ID = store::NormalizeID(e.ID);
  e.OwnerID = store::NormalizeID(e.OwnerID);
  e.PropertyID = property ? store::NormalizeID(*property) : "";
  e.TenantID = tenant ? store::NormalizeID(*tenant) : "";
  e.TenancyID = tenancy ? store::NormalizeID(*tenancy) : "";
  return e;
}

std::string crmVisibility(std::string_view v) { return v == "ll_facing" ? "ll_facing" : "private"; }

CRMInsert insertCRMEntry(store::Querier& q, const NewCRMEntry& e, model::CRMEntry& out) {
  // Tells whether a link may be stored. An absent id passes, a malformed one fails before it can
  // reach the uuid cast, and found stays false when the owner has no such row. The table name is
  // joined into the SQL, so pass only literals.
  auto owned = [&](const char* table, const std::optional<std::string>& id) {
    if (!id) return true;
    if (!runtime::Valid(*id)) return false;
    bool found = false;
    q.QueryRow(std::string("SELECT true FROM ") + table + " WHERE id = $1::uuid AND owner_id = $2::uuid",
               {store::NormalizeID(*id), q.OwnerID()})
        .TryScan(found);
    return found;
  };
  if (!owned("properties", e.PropertyID) || !owned("tenants", e.TenantID) || !owned("tenancies", e.TenancyID))
    return CRMInsert::UnknownLink;
  // An absent link stays nullopt and is stored as NULL, not as an empty string.
  auto norm = [](const std::optional<std::string>& id) {
    return id ? std::optional<std::string>(store::NormalizeID(*id)) : std::nullopt;
  };
  const std::string id = runtime::New();
  q.Exec(
      "INSERT INTO crm_log (id, owner_id, property_id, tenant_id, tenancy_id, entry_type, body, logged_at, "
      "created_at, visibility) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::uuid, $6, $7, $8, NOW(), $9)",
      {id, q.OwnerID(), norm(e.PropertyID), norm(e.TenantID), norm(e.TenancyID), e.EntryType, e.Body, e.LoggedAt,
       e.Visibility});
  // Reading the row back gives the caller the values as stored, including created_at, which the
  // database sets.
  auto row = q.QueryRow("SELECT " + std::string(kCRMColumns) +
                            " FROM crm_log c WHERE c.id = $1::uuid AND c.owner_id = $2::uuid",
                        {id, q.OwnerID()});
  out = scanCRMEntry(row);
  return CRMInsert::Inserted;
}

bool deleteCRMEntry(store::Querier& q, std::string_view id) {
  // The inbound mail's pointer goes first: SQLite's foreign keys are off, so nothing else clears it.
  q.Exec("UPDATE inbound_emails SET crm_entry_id = NULL WHERE crm_entry_id = $1::uuid AND owner_id = $2::uuid",
         {std::string(id), q.OwnerID()});
  // The row count tells a real deletion from an id that is missing or belongs to another owner.
  return q.Exec("DELETE FROM crm_log WHERE id = $1::uuid AND owner_id = $2::uuid", {std::string(id), q.OwnerID()}) > 0;
}

namespace {

using nlohmann::ordered_json;

// Absent links are left out rather than sent as empty strings. Visibility is not among the columns
// read, so the answer never shows it.
ordered_json entryJSON(const model::CRMEntry& e) {
  ordered_json j;
  j["id"] = e.ID;
  j["owner_id"] = e.OwnerID;
  if (!e.PropertyID.empty()) j["property_id"] = e.PropertyID;
  if (!e.TenantID.empty()) j["tenant_id"] = e.TenantID;
  if (!e.TenancyID.empty()) j["tenancy_id"] = e.TenancyID;
  j["entry_type"] = e.EntryType;
  j["body"] = e.Body;
  j["logged_at"] = model::rfc3339(e.LoggedAt);
  j["created_at"] = model::rfc3339(e.CreatedAt);
  return j;
}

// The JSON text of a value as writeJSON writes it, without the line feed.
std::string encoded(const ordered_json& j) {
  std::string out;
  for (char c : j.dump(-1, ' ', false, ordered_json::error_handler_t::replace)) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

// An optional text member: absent or null is no value; a value that is not text fails.
bool optionalText(const nlohmann::json& j, const char* key, std::optional<std::string>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Absent and null both become empty text, so a null body is later refused as missing (422), while
// a number fails here (400).
bool plainText(const nlohmann::json& j, const char* key, std::string& out) {
  std::optional<std::string> v;
  if (!optionalText(j, key, v)) return false;
  out = v.value_or("");
  return true;
}

}  // namespace

void ListCRMEntries(Handler& h, http::Request& req, http::Response& res) {
  static constexpr const char* kFilters[][2] = {{"property_id", "c.property_id"},
                                                {"tenant_id", "c.tenant_id"},
                                                {"tenancy_id", "c.tenancy_id"}};
  std::vector<std::pair<std::string, const char*>> filters;
  for (const auto& f : kFilters) {
    std::string v = req.Query(f[0]);
    // An empty parameter counts as no filter: "?tenancy_id=" lists the whole log.
    if (v.empty()) continue;
    if (!runtime::Valid(v)) return writeJSONError(res, 400, "invalid filter id");
    filters.emplace_back(store::NormalizeID(v), f[1]);
  }
  // The rows are written into the answer as they are read, never gathered first.
  std::string body = "[";
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      std::string sql = "SELECT " + std::string(kCRMColumns) + " FROM crm_log c WHERE c.owner_id = $1::uuid";
      std::vector<store::Arg> args{store::Arg(q.OwnerID())};
      for (const auto& [value, column] : filters) {
        args.emplace_back(value);
        // The value is appended first, so the size of args is its placeholder number. The owner is
        // $1, so a lone tenant filter becomes "AND c.tenant_id = $2::uuid". Column names come from
        // kFilters, never from the request.
        sql += std::string(" AND ") + column + " = $" + std::to_string(args.size()) + "::uuid";
      }
      sql += " ORDER BY c.logged_at DESC";
      auto rows = q.Query(sql, args);
      bool first = true;
      while (rows.Next()) {
        if (!first) body += ',';
        first = false;
        body += encoded(entryJSON(scanCRMEntry(rows)));
      }
    });
  } catch (const std::exception& e) {
    // The rows read so far sit in a local string, so a failure midway still gives a clean 500 and
    // no half-written list.
    logging::Error("ListCRMEntries", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  body += "]\n";
  res.headers.Set("Content-Type", "application/json");
  res.status = 200;
  res.body = std::move(body);
}

void CreateCRMEntry(Handler& h, http::Request& req, http::Response& res) {
  // With exceptions off, a parse failure yields a value that is not an object. The is_object test
  // must therefore come first, before any member is looked up.
  nlohmann::json j = nlohmann::json::parse(req.body, nullptr, false);
  model::CreateCRMEntryRequest in;
  if (!j.is_object() || !optionalText(j, "property_id", in.PropertyID) || !optionalText(j, "tenant_id", in.TenantID) ||
      !optionalText(j, "tenancy_id", in.TenancyID) || !plainText(j, "entry_type", in.EntryType) ||
      !plainText(j, "body", in.Body) || !optionalText(j, "logged_at", in.LoggedAt) ||
      !plainText(j, "visibility", in.Visibility))
    return writeJSONError(res, 400, "invalid JSON");
  if (in.Body.empty()) return writeJSONError(res, 422, "body required");
  // The form's rules of the texts.
  if (auto r = input::Check{}
                   .Text({"entry_type", "Entry type", 50}, in.EntryType)
                   .Text({"body", "Note", 20000}, in.Body)
                   .refusal())
    return input::writeRefusal(res, *r);
  // This asks only whether a link is present. An empty string counts as present and is refused
  // later as an unknown link.
  if (!in.PropertyID && !in.TenantID && !in.TenancyID)
    return writeJSONError(res, 422, "one of property_id, tenant_id, tenancy_id required");
  // The fields are filled by position and most are strings, so a swapped pair would still compile.
  // The clock's time stands unless logged_at is given.
  NewCRMEntry e{in.PropertyID,  in.TenantID,
                in.TenancyID,   in.EntryType.empty() ? "note" : in.EntryType,
                in.Body,        crmVisibility(in.Visibility),
                h.clock().Now()};
  if (in.LoggedAt) {
    // A time with an offset is kept as its instant: 2025-03-04T09:00:00+13:00 is returned as
    // 2025-03-03T20:00:00Z.
    auto t = store::ParseTime(*in.LoggedAt);
    if (!t) return writeJSONError(res, 422, "invalid logged_at");
    e.LoggedAt = *t;
  }
  model::CRMEntry out;
  CRMInsert got = CRMInsert::UnknownLink;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) { got = insertCRMEntry(q, e, out); });
  } catch (const std::exception& ex) {
    logging::Error("CreateCRMEntry", {{"err", ex.what()}});
    return writeJSONError(res, 500, "database error");
  }
  if (got == CRMInsert::UnknownLink) return writeJSONError(res, 422, "unknown property_id, tenant_id or tenancy_id");
  res.headers.Set("Content-Type", "application/json");
  res.status = 201;
  res.body = encoded(entryJSON(out)) + "\n";
}

void DeleteCRMEntry(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return writeJSONError(res, 400, "invalid id");
  bool deleted = false;
  try {
    // One transaction covers both clearing the mail's pointer and deleting the entry, so neither
    // is kept without the other.
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) { deleted = deleteCRMEntry(q, store::NormalizeID(raw)); });
  } catch (const std::exception& e) {
    logging::Error("DeleteCRMEntry", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  // Another owner's entry gets the same 404 as one that does not exist.
  if (!deleted) return writeJSONError(res, 404, "crm entry not found");
  res.status = 204;
}

}  // namespace handler
