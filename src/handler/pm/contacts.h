// A property manager's client landlords: list, form, create, update, delete and one contact's page.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/pm/contacts.h"

namespace handler {

// The manager's contacts by name, each with its linked properties, its current tenancies (no end
// date or ending after the manager's today) and its trust balance, from one statement. Throws the
// store's errors.
std::vector<html::LandlordContact> loadLandlordContacts(Handler& h, std::string_view managerID);
// The manager's contacts by name for a picker: id, name and linked properties only (the other
// figures stay unread), at most `limit` of them. Throws the store's errors.
std::vector<html::LandlordContact> loadLandlordContactChoices(Handler& h, std::string_view managerID, long limit);
// One contact of the manager as loadLandlordContactChoices gives it; nullopt when the id is not one
// of the manager's contacts. Throws the store's errors.
std::optional<html::LandlordContact> loadLandlordContactChoice(Handler& h, std::string_view managerID,
                                                               std::string_view contactID);
// One contact of the manager with the same figures; nullopt when it is not the manager's.
std::optional<html::LandlordContact> loadLandlordContactByID(Handler& h, std::string_view managerID,
                                                             std::string_view contactID);

void UIPMContactsList(Handler& h, http::Request& req, http::Response& res);   // GET /app/pm/contacts
void UIPMContactNew(Handler& h, http::Request& req, http::Response& res);     // GET /app/pm/contacts/new
void UIPMContactCreate(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/contacts/new
void UIPMContactDetail(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/contacts/{id}
void UIPMContactEdit(Handler& h, http::Request& req, http::Response& res);    // GET /app/pm/contacts/{id}/edit
void UIPMContactUpdate(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/contacts/{id}/edit
void UIPMContactDelete(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/contacts/{id}/delete
// GET /app/pm/contacts/search?q=text: the manager's contacts whose name, company or e-mail holds the
// text, by name, at most kSearchResults, as JSON [{id, name, detail}] (detail: the company or e-mail).
void UIPMContactSearch(Handler& h, http::Request& req, http::Response& res);
// Its statement: $1 the manager, $2 the LIKE pattern (likeContains), $3 the LIMIT; read in its order
// from idx_landlord_contacts_owner_name_search and stopped at the limit.
const std::string& contactSearchSQL();
// With a piece of the text in the search index (searchGram): $4 the piece, read from the index's rows
// of it in the same order, each contact matched in a subquery of its own row, stopped at the limit.
const std::string& contactGramSearchSQL();

}  // namespace handler
