// The tenant JSON API: list, create, read, replace and delete the owner's tenants.
#include <nlohmann/json.hpp>

#include <cctype>
#include <stdexcept>

#include "handler/accounting_sync.h"
#include "handler/json.h"
#include "handler/json_input.h"
#include "handler/search.h"
#include "handler/tenants/tenants.h"
#include "model/tenancy.h"
#include "model/tenant.h"
#include "model/text.h"
#include "rent/periods.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

using nlohmann::json;

// The body of create and update: a missing or null member is absent.
struct TenantRequest {
  // Empty until parseRequest fills it. A blank name is refused there, so past the refusal check
  // this always holds text.
  std::string FullName;
  // Create and update both write every one of these columns, so a member left out of a PUT body
  // does not keep its stored value.
  std::optional<std::string> Email, Phone, DateOfBirth, EmergencyContactName, EmergencyContactPhone, Notes;
};

// Reads the body through the tenant's field rules (the form's); throws input::BadJSON for a body
// that is not a JSON object or a member of the wrong kind.
TenantRequest parseRequest(const std::string& body, runtime::TimePoint now, std::optional<input::Refusal>& refusal) {
  using namespace tenantfields;
  // A body that is no JSON object throws here and the callers answer 400. Rules broken by a single
  // field do not throw: they gather in `in` and leave through `refusal`.
  json j = input::parseObject(body);
  input::JSON in(j);
  TenantRequest r;
  r.FullName = in.Text(kFullName);
  // Spaces alone count as blank, so "  " is refused. The test waits on ok() so that a name already
  // refused by its own field rule is not also called missing.
  if (in.ok() && model::TrimSpace(r.FullName).empty()) in.Refuse(kFullName.name, "full_name required");
  r.Email = in.Email(kEmail);
  r.Phone = in.OptText(kPhone);
  r.DateOfBirth = in.OptText(kDateOfBirth);
  if (r.DateOfBirth && r.DateOfBirth->empty()) r.DateOfBirth.reset();  // a date column cannot hold empty text
  // An impossible date such as 1990-02-30 has to stop here. Passed on, it would fail at the ::date
  // cast in the statement, and the caller would answer 500 instead of naming the field.
  if (r.DateOfBirth && !rent::ParseDate(*r.DateOfBirth))
    in.Refuse(kDateOfBirth.name, "date_of_birth must be a date (YYYY-MM-DD)");
  // Looks at real dates that make no sense for a birth: with the clock at 28 February 2026, both
  // 2099-01-01 and 1890-06-30 are refused. The caller passes the time in, so the result follows
  // the handler's clock.
  in.BirthDate(kDateOfBirth, r.DateOfBirth, now);
  r.EmergencyContactName = in.OptText(kEmergencyName);
  r.EmergencyContactPhone = in.OptText(kEmergencyPhone);
  r.Notes = in.OptText(kNotes);
  // The request is returned even when something was refused, so a caller must look at `refusal`
  // before it uses any field.
  refusal = in.refusal();
  return r;
}

// Absent values are left out of the object rather than written as null, so a client must read a
// missing member as "not set".
json tenantJSON(const model::Tenant& t) {
  json j = {{"id", t.ID}, {"owner_id", t.OwnerID}, {"full_name", t.FullName}};
  auto put = [&](const char* k, const std::optional<std::string>& v) {
    if (v) j[k] = *v;
  };
  put("email", t.Email);
  put("phone", t.Phone);
  put("date_of_birth", t.DateOfBirth);
  put("emergency_contact_name", t.EmergencyContactName);
  put("emergency_contact_phone", t.EmergencyContactPhone);
  put("notes", t.Notes);
  if (t.DeactivatedAt) j["deactivated_at"] = model::rfc3339(*t.DeactivatedAt);
  j["created_at"] = model::rfc3339(t.CreatedAt);
  j["updated_at"] = model::rfc3339(t.UpdatedAt);
  // Present only when true; a tenant whose mail has not bounced has no such member at all.
  if (t.EmailBounced) j["email_bounced"] = true;
  if (t.EmailBounceReason && !t.EmailBounceReason->empty()) j["email_bounce_reason"] = *t.EmailBounceReason;
  return j;
}

// The tenant column list without the table prefix, for RETURNING.
const std::string& returningColumns() {
  // Built on the first call and kept, since a function-local static is initialised once even with
  // several threads calling. Only the prefix goes and the order of the columns stays, so
  // scanTenant reads a RETURNING row just as it reads a SELECT.
  static const std::string cols = [] {
    std::string s(model::tenantColumns);
    // Takes out the 8 characters of "tenants." wherever they stand, searching again from the start
    // until none is left: "tenants.id, tenants.phone" becomes "id, phone".
    for (size_t at; (at = s.find("tenants.")) != std::string::npos;) s.erase(at, 8);
    return s;
  }();
  return cols;
}

// Reads the one row of a statement. When there is none, store::NotFound reaches the caller, which
// get and update turn into 404.
model::Tenant scanOne(store::SingleRow row) {
  model::Tenant t;
  model::scanTenant(t, row);
  return t;
}

// The path id, lower-cased; empty (after answering 400) when it is not a UUID.
std::string tenantsApiPathID(http::Request& req, http::Response& res) {
  // An empty result means the response is already written, so the caller must return at once
  // without touching it.
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) {
    writeJSONError(res, 400, "invalid id");
    return {};
  }
  return store::NormalizeID(raw);
}

// Thrown inside DeleteTenant's transaction callback to leave it before the DELETE runs. It is a
// std::runtime_error, so its catch must stand before the one for std::exception or the answer
// would be 500. Its text is sent to the client with the 409.
struct Linked : std::runtime_error {
  Linked() : std::runtime_error("tenant is linked to tenancies or records") {}
};

}  // namespace

// The id is made here and the owner comes from the scope, so an ID or OwnerID set in t has no
// effect. RETURNING brings back the columns the statement does not set, such as the timestamps
// that tenantJSON needs, without a second query.
model::Tenant createTenantTx(store::Querier& q, const model::Tenant& t) {
  return scanOne(q.QueryRow(
      "INSERT INTO tenants (id, owner_id, full_name, email, phone, date_of_birth, emergency_contact_name, "
      "emergency_contact_phone, notes) VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6::date, $7, $8, $9) RETURNING " +
          returningColumns(),
      {runtime::New(), q.OwnerID(), t.FullName, t.Email, t.Phone, t.DateOfBirth, t.EmergencyContactName,
       t.EmergencyContactPhone, t.Notes}));
}

void ListTenants(Handler& h, http::Request& req, http::Response& res) {
  // Starts as an array because a default json value is null: an owner without tenants must get [].
  json out = json::array();
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // Deactivated tenants are listed too, told apart by deactivated_at. The id settles the order
      // of tenants with the same name.
      auto rows = q.Query("SELECT " + std::string(model::tenantColumns) +
                              " FROM tenants WHERE owner_id = $1::uuid ORDER BY full_name, id",
                          {q.OwnerID()});
      while (rows.Next()) {
        model::Tenant t;
        model::scanTenant(t, rows);
        out.push_back(tenantJSON(t));
      }
    });
  } catch (const std::exception&) {
    return writeJSONError(res, 500, "database error");
  }
  writeJSON(res, 200, out);
}

const std::string& tenantSearchSQL() {
  // The escape character must agree with the one likeContains writes into the pattern. An absent
  // email makes its ILIKE null, which leaves the match to the name, and COALESCE turns it into ''
  // so that it can be read into a plain string.
  static const std::string sql =
      "SELECT id::text, full_name, COALESCE(email, '') FROM tenants WHERE owner_id = $1::uuid "
      "AND deactivated_at IS NULL AND (full_name ILIKE $2 ESCAPE '!' OR email ILIKE $2 ESCAPE '!') "
      "ORDER BY full_name, id LIMIT $3";
  return sql;
}

// The piece's rows in the order shown, each tenant matched in a subquery of its own row: PostgreSQL
// then walks the index and stops at the limit, whatever it guesses of how many rows hold a piece
// (joined, its plan for any piece reads every tenant beside them and sorts the matches).
const std::string& tenantGramSearchSQL() {
  // A row holding the piece need not hold the whole text, hence the second ILIKE test. For a
  // deactivated tenant that subquery finds no row and yields null, which drops the entry. The name
  // shown is g.sort_key, so the columns line up with those of tenantSearchSQL.
  static const std::string sql =
      "SELECT g.row_id::text, g.sort_key, (SELECT COALESCE(tn.email, '') FROM tenants tn WHERE tn.id = g.row_id AND "
      "tn.owner_id = $1::uuid) FROM search_grams g WHERE g.owner_id = $1::uuid AND g.kind = '" +
      std::string(kTenantGrams) +
      "' AND g.gram = $4 AND (SELECT tn.full_name ILIKE $2 ESCAPE '!' OR tn.email ILIKE $2 ESCAPE '!' FROM tenants "
      "tn WHERE tn.id = g.row_id AND tn.owner_id = $1::uuid AND tn.deactivated_at IS NULL) ORDER BY g.sort_key, "
      "g.row_id LIMIT $3";
  return sql;
}

void UITenantSearch(Handler& h, http::Request& req, http::Response& res) {
  const std::string text = searchText(req, kTenantSearchMaxText);
  json out = json::array();
  // Empty text is answered before any query; as a pattern it would match every tenant.
  if (text.empty()) return writeJSON(res, 200, out);
  const std::string pattern = likeContains(text);
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      const auto gram = searchGram(q, q.OwnerID(), kTenantGrams, text);
      // No row holds the piece, so none can hold the whole text. This leaves only the callback;
      // the handler still answers 200 with the empty array.
      if (gram && gram->holders == 0) return;
      // Both statements share $1 to $3 and return id, name and email in that order, so one loop
      // reads either result.
      auto rows = gram ? q.Query(tenantGramSearchSQL(), {q.OwnerID(), pattern, kTenantSearchResults, gram->gram})
                       : q.Query(tenantSearchSQL(), {q.OwnerID(), pattern, kTenantSearchResults});
      while (rows.Next()) {
        std::string id, name, email;
        rows.Scan(id, name, email);
        out.push_back({{"id", store::NormalizeID(id)}, {"name", name}, {"email", email}});
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITenantSearch", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  writeJSON(res, 200, out);
}

void CreateTenant(Handler& h, http::Request& req, http::Response& res) {
  TenantRequest r;
  std::optional<input::Refusal> refusal;
  try {
    // The body is read and checked before a transaction is opened, so a refused request never
    // reaches the database.
    r = parseRequest(req.body, h.clock().Now(), refusal);
  } catch (const input::BadJSON&) {
    return writeJSONError(res, 400, "invalid JSON");
  }
  if (refusal) return input::writeRefusal(res, *refusal);
  model::Tenant created;
  // Copied because the background task below also needs it and may still run after the request is
  // gone.
  const std::string owner = req.ctx.ownerID;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      model::Tenant t;
      t.FullName = r.FullName;
      t.Email = r.Email;
      t.Phone = r.Phone;
      t.DateOfBirth = r.DateOfBirth;
      t.EmergencyContactName = r.EmergencyContactName;
      t.EmergencyContactPhone = r.EmergencyContactPhone;
      t.Notes = r.Notes;
      created = createTenantTx(q, t);
    });
  } catch (const std::exception&) {
    return writeJSONError(res, 500, "database error");
  }
  if (h.Accounting) {
    AccountingSync* sync = h.Accounting;
    // Started only once WithOwner has returned, so a failed insert syncs nothing, and the response
    // does not wait for it. Values are captured by copy, but sync is a bare pointer whose object
    // must outlive the task. A tenant without an email is passed as "".
    runtime::Go("handler/tenants: contact sync",
                [sync, owner, id = created.ID, name = created.FullName, email = created.Email.value_or("")] {
                  sync->SyncTenantContact(owner, id, name, email);
                });
  }
  writeJSON(res, 201, tenantJSON(created));
}

void GetTenant(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = tenantsApiPathID(req, res);
  if (id.empty()) return;
  model::Tenant t;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // The owner is part of the condition, so another owner's tenant gives the same 404 as an id
      // that does not exist.
      t = scanOne(q.QueryRow("SELECT " + std::string(model::tenantColumns) +
                                 " FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid",
                             {id, q.OwnerID()}));
    });
  } catch (const store::NotFound&) {
    return writeJSONError(res, 404, "tenant not found");
  } catch (const std::exception&) {
    return writeJSONError(res, 500, "database error");
  }
  writeJSON(res, 200, tenantJSON(t));
}

void UpdateTenant(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = tenantsApiPathID(req, res);
  if (id.empty()) return;
  TenantRequest r;
  std::optional<input::Refusal> refusal;
  try {
    r = parseRequest(req.body, h.clock().Now(), refusal);
  } catch (const input::BadJSON&) {
    return writeJSONError(res, 400, "invalid JSON");
  }
  if (refusal) return input::writeRefusal(res, *refusal);
  model::Tenant t;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // One statement both finds and changes the row: no row returned means no such tenant for
      // this owner, hence 404. It does not set deactivated_at, so a PUT by itself neither
      // deactivates nor reactivates.
      t = scanOne(
          q.QueryRow("UPDATE tenants SET full_name = $1, email = $2, phone = $3, date_of_birth = $4::date, "
                     "emergency_contact_name = $5, emergency_contact_phone = $6, notes = $7, updated_at = NOW() "
                     "WHERE id = $8::uuid AND owner_id = $9::uuid RETURNING " +
                         returningColumns(),
                     {r.FullName, r.Email, r.Phone, r.DateOfBirth, r.EmergencyContactName, r.EmergencyContactPhone,
                      r.Notes, id, q.OwnerID()}));
    });
  } catch (const store::NotFound&) {
    return writeJSONError(res, 404, "tenant not found");
  } catch (const std::exception&) {
    return writeJSONError(res, 500, "database error");
  }
  writeJSON(res, 200, tenantJSON(t));
}

void DeleteTenant(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = tenantsApiPathID(req, res);
  if (id.empty()) return;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      long long mine = 0;
      // Counted first because a DELETE that matches nothing is no error: without this an unknown
      // id would be answered 204.
      q.QueryRow("SELECT COUNT(*) FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()})
          .Scan(mine);
      if (mine == 0) throw store::NotFound();
      // Checked in the same transaction as the delete and after ownership, so an id that is not
      // the owner's gets 404 and never 409.
      if (tenantHasReferences(q, id)) throw Linked();
      q.Exec("DELETE FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()});
    });
  } catch (const store::NotFound&) {
    return writeJSONError(res, 404, "tenant not found");
  } catch (const Linked& e) {
    return writeJSONError(res, 409, e.what());
  } catch (const std::exception&) {
    return writeJSONError(res, 500, "database error");
  }
  res.status = 204;
}

}  // namespace handler
