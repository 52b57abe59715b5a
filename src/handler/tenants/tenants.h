// Tenants: the JSON API under /tenants, the pages under /app/tenants, and the rules they share
// (the date-of-birth reader, "on a current tenancy", what names a tenant).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "handler/input.h"
#include "http/request.h"
#include "http/response.h"
#include "model/tenant.h"

namespace jurisdiction {
struct Todays;
}
namespace store {
class Querier;
}

namespace handler {

// JSON API: GET, POST /tenants; GET, PUT, DELETE /tenants/{id}.
void ListTenants(Handler& h, http::Request& req, http::Response& res);
void CreateTenant(Handler& h, http::Request& req, http::Response& res);
void GetTenant(Handler& h, http::Request& req, http::Response& res);
void UpdateTenant(Handler& h, http::Request& req, http::Response& res);
void DeleteTenant(Handler& h, http::Request& req, http::Response& res);

// Pages and posts under /app/tenants.
// GET /app/tenants/search?q=text: the owner's current tenants whose name or e-mail contains the
// text (ignoring case), by name, at most kTenantSearchResults, as JSON [{"id","name","email"}];
// [] for empty text or text over kTenantSearchMaxText bytes. Feeds the co-tenant picker.
inline constexpr int kTenantSearchResults = 10;
inline constexpr size_t kTenantSearchMaxText = 100;
void UITenantSearch(Handler& h, http::Request& req, http::Response& res);
// Its statement: $1 the owner, $2 the LIKE pattern (likeContains), $3 the LIMIT; read in its order
// from idx_tenants_owner_name_search and stopped at the limit.
// without a piece of the text in the search index (searchGram); with one, tenantGramSearchSQL:
// $4 the piece, read from the index's rows of it in the same order and stopped at the limit.
const std::string& tenantSearchSQL();
const std::string& tenantGramSearchSQL();
void UITenantsList(Handler& h, http::Request& req, http::Response& res);
void UITenantNew(Handler& h, http::Request& req, http::Response& res);
void UITenantCreate(Handler& h, http::Request& req, http::Response& res);
void UITenantEdit(Handler& h, http::Request& req, http::Response& res);
void UITenantUpdate(Handler& h, http::Request& req, http::Response& res);
void UITenantDelete(Handler& h, http::Request& req, http::Response& res);      // DELETE: bare status
void UITenantDeletePost(Handler& h, http::Request& req, http::Response& res);  // POST .../delete
void UITenantDeactivate(Handler& h, http::Request& req, http::Response& res);
void UITenantReactivate(Handler& h, http::Request& req, http::Response& res);

// The tenant's text fields, read alike by the form and the JSON API.
namespace tenantfields {
inline constexpr input::Field kFullName{"full_name", "Full name", input::kNameChars};
inline constexpr input::Field kEmail{"email", "E-mail", input::kEmailChars};
inline constexpr input::Field kPhone{"phone", "Phone", input::kPhoneChars};
inline constexpr input::Field kDateOfBirth{"date_of_birth", "Date of birth", 10};
inline constexpr input::Field kEmergencyName{"emergency_contact_name", "Emergency contact name", input::kNameChars};
inline constexpr input::Field kEmergencyPhone{"emergency_contact_phone", "Emergency contact phone", input::kPhoneChars};
inline constexpr input::Field kNotes{"notes", "Notes", input::kNotesChars};
}  // namespace tenantfields

// A typed date of birth: absent for blank text; else "YYYY-MM-DD" from the first of
// YYYY-MM-DD, DD/MM/YYYY, DD-MM-YYYY, D/M/YYYY, D-M-YYYY that reads the whole text as a real date
// (day first). Text that matches none is returned as nullopt with `invalid` set.
std::optional<std::string> parseDOB(std::string_view raw, bool& invalid);

// Whether the tenant is on a current tenancy of the scope's owner (primary or co-tenant, drafts
// included, ended only before its property's today): the rule of the edit page and of deactivation.
bool tenantOnCurrentTenancy(store::Querier& q, std::string_view tenantID, const jurisdiction::Todays& todays);

// Adds a tenant in the caller's owner-scope transaction (new id; name, contacts, date of birth,
// emergency contact and notes from t, nothing else) and returns the row as stored. Validates
// nothing: the form and the JSON API check their fields first.
model::Tenant createTenantTx(store::Querier& q, const model::Tenant& t);

// The number of the scope's owner's tenants, from the owner's kept record counts (one row, whatever
// the number of tenants): what the tenant list shows as "of N".
std::int64_t ownerTenantCount(store::Querier& q);

// Rows that name the tenant (tenancies, co-tenancy links, documents, communications log,
// reminders, inbound mail) in the scope's owner: whether there is any; a tenant is deleted only
// when there is none.
bool tenantHasReferences(store::Querier& q, std::string_view tenantID);

}  // namespace handler
