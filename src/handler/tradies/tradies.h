// The contractor address book: list, add and edit forms, create, update and delete. Every
// statement names the owner; the property links are replaced whole inside the update's
// transaction, and only well-formed ids of the owner's properties are linked.
#pragma once
#include <string>
#include <utility>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "model/tradie.h"

namespace store {
class Querier;
}

namespace handler {

// Adds a contact in the caller's owner-scope transaction (new id, the record's fields) with links
// to those of t.PropertyIDs that are well-formed ids of the scope owner's properties; returns the
// id. Validates nothing else: the form checks its fields first.
std::string createTradieTx(store::Querier& q, const model::Tradie& t);

// The posted form as a record (as typed, so a refused post shows it again, with the posted
// property ids) and its first message ("" when valid). Reads no database.
std::pair<model::Tradie, std::string> tradieFromForm(const http::Request& req);

// GET /app/tradies, /app/tradies/new, /app/tradies/{id}/edit
void UITradiesList(Handler& h, http::Request& req, http::Response& res);
void UITradieNew(Handler& h, http::Request& req, http::Response& res);
void UITradieEdit(Handler& h, http::Request& req, http::Response& res);
// POST /app/tradies, /app/tradies/{id}
void UITradieCreate(Handler& h, http::Request& req, http::Response& res);
void UITradieUpdate(Handler& h, http::Request& req, http::Response& res);
// GET /app/tradies/search?q=text: the owner's contacts whose full name, company or contact type
// holds the text, ignoring case, by name, at most kSearchResults, as the pickers' JSON
// [{"id","name","detail"}] with the contact type as detail; [] for empty or overlong text.
void UITradieSearch(Handler& h, http::Request& req, http::Response& res);
// Its statement: $1 the owner, $2 the LIKE pattern (likeContains), $3 the LIMIT; read in its order
// from idx_tradies_owner_name and stopped at the limit.
const std::string& tradieSearchSQL();
// With a piece of the text in the search index (searchGram): $4 the piece, read from the index's rows
// of it in the same order, each tradesperson matched in a subquery of its own row, stopped at the
// limit.
const std::string& tradieGramSearchSQL();
// DELETE /app/tradies/{id}: 200 empty; 404 for no contact of the owner; 409 with quotes or invoices.
void UITradieDelete(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
