// The current tenancies a form offers to choose from (the maintenance form's tenancy picker and its
// search route): each held to its own property's jurisdiction date, those not yet started too.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"

namespace jurisdiction {
struct Todays;
}
namespace store {
class Querier;
}

namespace handler {

// One choice: the tenancy, its property, the label "address_line1 - primary tenant" and its start.
struct TenancyChoice {
  std::string ID, PropertyID, Label;
  std::string StartDate;  // YYYY-MM-DD, empty when none
};

struct TenancyChoiceQuery {
  std::string text;        // the label holds it, ignoring case (LIKE's wildcards are text); empty for all
  std::string propertyID;  // a well-formed id: that property's tenancies only; else all
  std::size_t scan = 0;    // the statement reads at most this many rows (0: no bound)
  bool live = false;       // drafts (never activated) left out
  bool all = false;        // every tenancy, ended and not yet started ones too (not only current ones)
};

struct TenancyChoices {
  std::vector<TenancyChoice> rows;  // by address, then primary tenant, then id
  bool cut = false;                 // the statement stopped at `scan` rows: there may be more
};

// The owner's current tenancies (the scope's owner) in address order. The statement walks the
// properties in that order and reads the tenancies current on the earliest of the jurisdictions'
// dates, stopping at the `scan` bound; each row is then held to
// its own property's date; so with a `scan` bound fewer rows than read may come back, and `cut`
// tells that the bound was reached.
TenancyChoices currentTenancyChoices(store::Querier& q, const runtime::Clock& clock, const TenancyChoiceQuery& query);
// The properties a statement of it reads: every one, those from one address to another, or those
// after one address up to another.
enum class TenancyChoiceSpan { All, From, After };
// Its statement: $1 the owner, then (each only when the query or span has it) the earliest date a
// tenancy may end on to be current, the LIKE pattern of the text (likeContains), the property's
// id, the address the span starts from (or after), the address it ends at, and the LIMIT (with a
// scan bound).
std::string currentTenancyChoicesSQL(const TenancyChoiceQuery& query, TenancyChoiceSpan span);
// The last address of the owner $1's first $2 addresses (after $2, then $3 of them, with after) and
// how many were read: a text (NULL when none) and a bigint, from as many index entries.
const std::string& addressesAheadSQL(bool after);

// Whether the owner has more than n tenancies current on today (live ones only with live): at most
// n + 1 rows of the tenancies' own index are read, nothing joined or sorted, so a form can tell a
// select from a type-ahead without reading a large portfolio. With todays, on the earliest of them
// (a tenancy current on its own property's today is current on it).
bool moreCurrentTenanciesThan(store::Querier& q, std::string_view today, std::size_t n, bool live);
bool moreCurrentTenanciesThan(store::Querier& q, const jurisdiction::Todays& todays, std::size_t n, bool live);
// Its statement: $1 the owner, $2 today, $3 n + 1; one bigint. For a caller that sends it ahead
// (Prefetch) with the arguments moreCurrentTenanciesThan gives it.
const std::string& moreCurrentTenanciesSQL(bool live);
// The number of the owner $1's current tenants, counted up to $2: as many entries of the owner's
// tenant index are read, whatever the number of tenants beside them. One bigint.
const std::string& currentTenantsUpToSQL();

// GET /app/tenancies/search?q=text&property_id=&live=1&all=1: the owner's current tenancies (of that
// property when property_id is a well-formed id; without drafts when live is "1", as the letters'
// chooser offers them; every tenancy, ended ones too, when all is "1", as the document upload form
// links them) whose label holds the text, ignoring case, at most
// kSearchResults, as the pickers' JSON [{"id","name","detail"}] (name: the label; detail: the start
// date with all); [] for empty or overlong text.
void UITenancySearch(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
