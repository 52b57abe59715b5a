// What the type-ahead search routes of the pickers share: the typed text, the LIKE pattern that
// finds it anywhere, and the JSON answer.
#pragma once
#include <cstddef>
#include <cstdint>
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

// The search boxes' index (search_grams, kept from each tenant's name, e-mail address and phone, each
// property's address, suburb, city, second line and postcode, and the landlord contacts' and tradespeople's names and
// companies, a contact's e-mail address and phone): an owner's
// rows of a kind hold every piece of one to three characters of their lower-cased text, in the order the box shows them
// (sort_key, then row_id). A row whose text holds the typed text ignoring case holds each of its pieces, so a search
// reads the rows of one piece in the order shown and keeps those that match: a text few rows hold reads those few, one
// most hold stops at the answer's limit.
inline constexpr std::string_view kTenantGrams = "tenant";
inline constexpr std::string_view kPropertyGrams = "property";
inline constexpr std::string_view kContactGrams = "contact";  // a landlord contact: name, company, e-mail
inline constexpr std::string_view kTradieGrams = "tradie";    // a tradesperson: name, company, trade

// The piece of text that the fewest of owner's rows of kind hold, and how many hold it (0: no
// row matches): the text itself when it is one to three characters long, else the rarest of its
// pieces of three. Only pieces of ASCII characters are read, whose case folding both databases
// share; nullopt when text has none (the box then reads its own index in the order shown).
struct SearchGram {
  std::string gram;
  std::int64_t holders = 0;
};
std::optional<SearchGram> searchGram(store::Querier& q, const std::string& owner, std::string_view kind,
                                     std::string_view text);

// One row of the index that holds a piece: the key it is shown by and its id.
struct SearchGramHolder {
  std::string sortKey, id;
};
// The owner's rows of kind that hold piece, in the order shown: the first `limit` of them (after
// `after` when given), then any more shown by the same key as the last, so that the rows read end
// at a change of key. The index's entries alone are read.
std::vector<SearchGramHolder> searchGramHolders(store::Querier& q, const std::string& owner, std::string_view kind,
                                                const std::string& piece, const std::optional<SearchGramHolder>& after,
                                                std::int64_t limit);

// The most tenants holding a text's piece that a search of tenancies reads by their names (past it,
// a name most tenants hold is read in address order as before).
inline constexpr std::int64_t kTenantHoldersSorted = 1000;
// The owner's tenants that hold piece (of kTenantGrams) whose name holds text, ignoring case, in the
// index's order: at most `limit`, each matched in a subquery of its own row.
std::vector<std::string> tenantsNamed(store::Querier& q, const std::string& owner, const std::string& piece,
                                      std::string_view text, std::int64_t limit);

// The most rows holding a text's rarest piece that a list page's search reads through the index
// (listSearchMatches); past it the text is one many rows hold, and the list reads its rows in its
// own order, counting up to a bound, which such a text soon reaches.
inline constexpr std::int64_t kListGramHolders = 1000;
// The ids of the owner's rows of `table` (aliased `alias`, of the index's kind) that a list page's
// search finds: those holding the text's rarest piece for which `match` holds, a condition over the
// row's columns (unqualified: the index's own are owner_id, kind, gram, sort_key and row_id) with the
// text's pattern (likeContains) as $2, each matched in a subquery of its own row.
// nullopt when the text has no piece of the index or its piece is held by more than
// kListGramHolders rows or by more than half of the list's `rows` (such a text is found as soon in the
// list's order).
std::optional<std::vector<std::string>> listSearchMatches(store::Querier& q, std::string_view kind,
                                                          std::string_view table, std::string_view alias,
                                                          std::string_view match, std::string_view text,
                                                          std::int64_t rows);

// The name a property goes by in the property pickers and their search (GET
// /app/properties/search): "address line 1, city", in SQL over the properties row aliased p.
inline constexpr std::string_view kPropertyPickerName = "p.address_line1 || ', ' || p.city";

// The picker name of property id when it is a well-formed id of the scope's owner's property (a
// refused form's choice drawn again); nullopt otherwise.
std::optional<std::string> ownedPropertyPickerName(store::Querier& q, std::string_view id);

}  // namespace handler
