// The pickers' search helpers.
#include "handler/search.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include "handler/json.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace handler {

// Blanks are trimmed before the length is checked, so they don't count towards maxBytes. The limit
// is in bytes, not characters: a letter with a macron takes two. The caller can't tell a text that
// was too long from an empty one.
std::string searchText(const http::Request& req, std::size_t maxBytes) {
  std::string text = model::TrimSpace(req.Query("q"));
  if (text.size() > maxBytes) text.clear();
  return text;
}

// The typed text "5%_a!" becomes "%5!%!_a!!%". Empty text gives "%%", which matches any value that
// is not NULL, so an empty search has to be dealt with before this pattern is used.
std::string likeContains(std::string_view text) {
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '!') pattern += '!';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

void writeSearchHits(http::Response& res, const std::vector<SearchHit>& hits) {
  // Starting from an array rather than a null value makes an empty list of hits answer [] instead
  // of null.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& h : hits) out.push_back({{"id", h.id}, {"name", h.name}, {"detail", h.detail}});
  writeJSON(res, 200, out);
}

// Cuts the text into pieces, reads all their counts in one query and keeps the smallest. On a tie
// the piece that comes first in the text wins.
std::optional<SearchGram> searchGram(store::Querier& q, const std::string& owner, std::string_view kind,
                                     std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto ascii = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  std::vector<std::string> pieces;
  if (lowered.size() <= 3) {
    if (ascii(lowered)) pieces.push_back(lowered);
  } else {
    // The pieces are cut by bytes, so one may hold part of a longer character; the ASCII test
    // drops those. "Zoë Ng" is seven bytes and leaves only " ng", while "Anna" gives "ann" and
    // "nna".
    for (std::size_t i = 0; i + 3 <= lowered.size(); ++i) {
      std::string piece = lowered.substr(i, 3);
      if (ascii(piece) && std::find(pieces.begin(), pieces.end(), piece) == pieces.end())
        pieces.push_back(std::move(piece));
    }
  }
  // Empty text passes the ASCII test and puts an empty piece in the list, so it needs its own
  // check here.
  if (lowered.empty() || pieces.empty()) return std::nullopt;
  std::map<std::string, std::int64_t> holders;
  auto rows = q.Query(
      "SELECT gram, holders FROM search_gram_counts WHERE owner_id = $1::uuid AND kind = $2 AND gram = ANY($3::text[]) "
      "ORDER BY gram",
      {owner, std::string(kind), pieces});
  while (rows.Next()) {
    std::string gram;
    std::int64_t n = 0;
    rows.Scan(gram, n);
    holders[gram] = n;
  }
  // A piece without a row in search_gram_counts gets 0 from the map. With "ann" held by 40 rows
  // and "nna" absent, the answer is "nna" with 0.
  SearchGram best{pieces.front(), holders[pieces.front()]};
  for (const auto& piece : pieces)
    if (holders[piece] < best.holders) best = {piece, holders[piece]};
  return best;
}

std::vector<SearchGramHolder> searchGramHolders(store::Querier& q, const std::string& owner, std::string_view kind,
                                                const std::string& piece, const std::optional<SearchGramHolder>& after,
                                                std::int64_t limit) {
  // The row comparison in the second statement follows the ORDER BY: first the key, then the id
  // among equal keys. The third has no LIMIT, so the result can be longer than limit by as many
  // rows as share the last key.
  static const std::string first =
                               "SELECT sort_key, row_id::text FROM search_grams WHERE owner_id = $1::uuid AND kind = "
                               "$2 AND gram = $3 ORDER BY sort_key, row_id LIMIT $4",
                           later =
                               "SELECT sort_key, row_id::text FROM search_grams WHERE owner_id = $1::uuid AND kind = "
                               "$2 AND gram = $3 AND (sort_key, row_id) > ($4, $5::uuid) ORDER BY sort_key, row_id "
                               "LIMIT $6",
                           sameKey =
                               "SELECT sort_key, row_id::text FROM search_grams WHERE owner_id = $1::uuid AND kind = "
                               "$2 AND gram = $3 AND sort_key = $4 AND row_id > $5::uuid ORDER BY row_id";
  std::vector<SearchGramHolder> out;
  const auto read = [&](store::Rows rows) {
    while (rows.Next()) {
      SearchGramHolder& h = out.emplace_back();
      rows.Scan(h.sortKey, h.id);
      h.id = store::NormalizeID(h.id);
    }
  };
  if (after) read(q.Query(later, {owner, std::string(kind), piece, after->sortKey, after->id, limit}));
  else read(q.Query(first, {owner, std::string(kind), piece, limit}));
  // Fewer rows than limit means the index is exhausted. With limit 3 and keys a, b, b, b, c, the
  // first read ends at the second b and this one adds the third; a next call after that row starts
  // at c.
  if (!out.empty() && static_cast<std::int64_t>(out.size()) == limit) {
    // A copy, because read appends to out and may move its elements.
    const SearchGramHolder last = out.back();
    read(q.Query(sameKey, {owner, std::string(kind), piece, last.sortKey, last.id}));
  }
  return out;
}

// The piece only narrows the rows: a tenant may hold it in an e-mail address, and the match on
// full_name then drops that row. The limit counts rows that matched, not rows read.
std::vector<std::string> tenantsNamed(store::Querier& q, const std::string& owner, const std::string& piece,
                                      std::string_view text, std::int64_t limit) {
  // PostgreSQL walks the piece's index entries only when each tenant is matched in a subquery of its
  // own (joined, its plan reads the tenants beside them and sorts).
  static const std::string sql =
      "SELECT g.row_id::text FROM search_grams g WHERE g.owner_id = $1::uuid AND g.kind = 'tenant' AND g.gram = $2 "
      "AND (SELECT tn.full_name ILIKE $3 ESCAPE '!' FROM tenants tn WHERE tn.id = g.row_id AND tn.owner_id = "
      "$1::uuid) ORDER BY g.sort_key, g.row_id LIMIT $4";
  std::vector<std::string> ids;
  auto rows = q.Query(sql, {owner, piece, likeContains(text), limit});
  while (rows.Next()) rows.Scan(ids.emplace_back());
  for (auto& id : ids) id = store::NormalizeID(id);
  return ids;
}

// An empty vector means that nothing matches; nullopt means that the caller must search the list
// itself. The ids come in no set order.
std::optional<std::vector<std::string>> listSearchMatches(store::Querier& q, std::string_view kind,
                                                          std::string_view table, std::string_view alias,
                                                          std::string_view match, std::string_view text,
                                                          std::int64_t listRows) {
  const auto gram = searchGram(q, q.OwnerID(), kind, text);
  // With 1000 list rows, a piece held by 500 is still read through the index and one held by 501
  // is not.
  if (!gram || gram->holders > kListGramHolders || gram->holders * 2 > listRows) return std::nullopt;
  std::vector<std::string> ids;
  // A row holding the text would hold this piece too, so no query is needed.
  if (gram->holders == 0) return ids;
  const std::string a(alias);
  // match, table and alias become part of the SQL as they stand, so they must be fixed strings
  // from the code; the typed text is passed only as a bound value.
  auto rows = q.Query(
      "SELECT g.row_id::text FROM search_grams g WHERE g.owner_id = $1::uuid AND g.kind = $3 AND "
      "g.gram = $4 AND (SELECT " +
          std::string(match) + " FROM " + std::string(table) + " " + a + " WHERE " + a + ".id = g.row_id AND " + a +
          ".owner_id = $1::uuid)",
      {q.OwnerID(), likeContains(text), std::string(kind), gram->gram});
  while (rows.Next()) rows.Scan(ids.emplace_back());
  for (auto& id : ids) id = store::NormalizeID(id);
  return ids;
}

std::optional<std::string> ownedPropertyPickerName(store::Querier& q, std::string_view id) {
  // Checked first because PostgreSQL raises an error when malformed text is cast to uuid. An
  // unknown id and another owner's property both end in nullopt.
  if (!runtime::Valid(id)) return std::nullopt;
  std::string name;
  if (!q.QueryRow("SELECT " + std::string(kPropertyPickerName) +
                      " FROM properties p WHERE p.id = $1::uuid AND p.owner_id = $2::uuid",
                  {store::NormalizeID(id), q.OwnerID()})
           .TryScan(name))
    return std::nullopt;
  return name;
}

}  // namespace handler
