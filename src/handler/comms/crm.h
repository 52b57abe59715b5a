// The communications log's record as the log's JSON API, page and form share it, and the JSON API
// under /crm: list (filtered by property, tenant and tenancy), add and delete entries.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "model/crm.h"

namespace store {
class Querier;
class Row;
}  // namespace store

namespace handler {

// The columns a CRMEntry is read from, in the order scanCRMEntry expects (alias c).
extern const std::string_view kCRMColumns;
// Fills a CRMEntry from a row of kCRMColumns (ids in lower case, empty when null).
model::CRMEntry scanCRMEntry(store::Row& row);

// A new entry's links and texts, checked: each present id names a row of the owner.
struct NewCRMEntry {
  std::optional<std::string> PropertyID, TenantID, TenancyID;
  std::string EntryType, Body, Visibility;
  std::chrono::system_clock::time_point LoggedAt;
};
enum class CRMInsert { Inserted, UnknownLink };
// Inserts the entry in the owner's open transaction after checking its links; the new row is read
// back into out. UnknownLink (nothing written) when an id is malformed or names no row of the owner.
CRMInsert insertCRMEntry(store::Querier& q, const NewCRMEntry& e, model::CRMEntry& out);
// Deletes the owner's entry (clearing the inbound mail's pointer to it first); false when none.
bool deleteCRMEntry(store::Querier& q, std::string_view id);

// "ll_facing" exactly, else "private".
std::string crmVisibility(std::string_view v);

// GET /crm, POST /crm, DELETE /crm/{id}.
void ListCRMEntries(Handler& h, http::Request& req, http::Response& res);
void CreateCRMEntry(Handler& h, http::Request& req, http::Response& res);
void DeleteCRMEntry(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
