// What the type-ahead search routes of the pickers share: the typed text, the LIKE pattern that
// finds it anywhere, and the JSON answer.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/request.h"
#include "http/response.h"

namespace store {
class Querier;
}

namespace handler {

inline constexpr std::size_t kSearchMaxText = 100;  // longer text finds nothing
inline constexpr int kSearchResults = 10;           // the most matches one search answers

// The query's q without surrounding blanks; empty when nothing is left or it is longer than
// maxBytes (such a search answers []).
std::string searchText(const http::Request& req, std::size_t maxBytes = kSearchMaxText);

// A pattern for "LIKE/ILIKE $n ESCAPE '!'" that finds text anywhere, as typed: LIKE's own
// wildcards and the escape character are escaped.
std::string likeContains(std::string_view text);

// One match of a search: the id posted, the name shown when chosen, and a detail shown beside the
// name in the list ("Bob Ng (Plumber)"); empty for none.
struct SearchHit {
  std::string id, name, detail;
};
// 200 with JSON [{"id","name","detail"}].
void writeSearchHits(http::Response& res, const std::vector<SearchHit>& hits);

// The name a property goes by in the property pickers and their search (GET
// /app/properties/search): "address line 1, city", in SQL over the properties row aliased p.
inline constexpr std::string_view kPropertyPickerName = "p.address_line1 || ', ' || p.city";

// The picker name of property id when it is a well-formed id of the scope's owner's property (a
// refused form's choice drawn again); nullopt otherwise.
std::optional<std::string> ownedPropertyPickerName(store::Querier& q, std::string_view id);

}  // namespace handler
