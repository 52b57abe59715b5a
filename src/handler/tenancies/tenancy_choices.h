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
#include "tenancy/choices.h"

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

using tenancy::TenancyChoiceQuery;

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

// Whether the owner has more than n tenancies current on today (live ones only with live): at most
// n + 1 rows of the tenancies' own index are read, nothing joined or sorted, so a form can tell a
// select from a type-ahead without reading a large portfolio. With todays, on the earliest of them
// (a tenancy current on its own property's today is current on it); its statement is
// tenancy::moreCurrentTenanciesSQL.
bool moreCurrentTenanciesThan(store::Querier& q, std::string_view today, std::size_t n, bool live);
bool moreCurrentTenanciesThan(store::Querier& q, const jurisdiction::Todays& todays, std::size_t n, bool live);

// GET /app/tenancies/search?q=text&property_id=&live=1&all=1: the owner's current tenancies (of that
// property when property_id is a well-formed id; without drafts when live is "1", as the letters'
// chooser offers them; every tenancy, ended ones too, when all is "1", as the document upload form
// links them) whose label holds the text, ignoring case, at most
// kSearchResults, as the pickers' JSON [{"id","name","detail"}] (name: the label; detail: the start
// date with all); [] for empty or overlong text.
void UITenancySearch(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
