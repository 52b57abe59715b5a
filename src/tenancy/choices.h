// The statements of the current tenancies a form offers to choose from (the maintenance form's
// tenancy picker and its search route, handler/tenancies/tenancy_choices.h), and the bounded counts
// that tell a select from a type-ahead. Each in the PostgreSQL dialect; a parameter is named by its
// number ($N).
#pragma once
#include <cstddef>
#include <string>

namespace tenancy {

// What a form asks of the current tenancies.
struct TenancyChoiceQuery {
  std::string text;        // the label holds it, ignoring case (LIKE's wildcards are text); empty for all
  std::string propertyID;  // a well-formed id: that property's tenancies only; else all
  std::size_t scan = 0;    // the statement reads at most this many rows (0: no bound)
  bool live = false;       // drafts (never activated) left out
  bool all = false;        // every tenancy, ended and not yet started ones too (not only current ones)
};

// The properties a statement of the choices reads: every one, those from one address to another, or those
// after one address up to another.
enum class TenancyChoiceSpan { All, From, After };
// The statement of the owner's current tenancies in address order, with the label
// "address_line1 - primary tenant": $1 the owner, then (each only when the query or span has it) the earliest date a
// tenancy may end on to be current, the LIKE pattern of the text (likeContains), the property's
// id, the address the span starts from (or after), the address it ends at, and the LIMIT (with a
// scan bound).
std::string currentTenancyChoicesSQL(const TenancyChoiceQuery& query, TenancyChoiceSpan span);
// The same rows for a text (query.text, never empty), of given properties and tenants only: the
// current tenancies of the properties listed, and those of the tenants listed whose address comes
// after one address (none: from the first) up to another (none: to the last), by address, then
// tenant, then id. $1 the owner, then the earliest date (without all), the LIKE pattern, the
// properties' ids, the tenants' ids (each a list), the two addresses (text or NULL) and the LIMIT.
// For the search index's holders of the text's pieces (handler::searchGramHolders); not for one
// property's tenancies.
std::string currentTenancyChoicesOfSQL(const TenancyChoiceQuery& query);
// The last address of the owner $1's first $2 addresses (after $2, then $3 of them, with after) and
// how many were read: a text (NULL when none) and a bigint, from as many index entries.
const std::string& addressesAheadSQL(bool after);

// Whether the owner ($1) has more than n tenancies current on today ($2; live ones only with live):
// at most $3 = n + 1 rows of the tenancies' own index are read, nothing joined or sorted; one bigint.
// For a caller that sends it ahead (Prefetch) with the arguments handler::moreCurrentTenanciesThan
// gives it.
const std::string& moreCurrentTenanciesSQL(bool live);
// The number of the owner $1's current tenants, counted up to $2: as many entries of the owner's
// tenant index are read, whatever the number of tenants beside them. One bigint.
const std::string& currentTenantsUpToSQL();

}  // namespace tenancy
