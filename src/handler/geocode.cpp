// Address positions from linz_addresses: by id, and nearest to a text by trigram distance.
#include "handler/geocode.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "linz/client.h"
#include "store/sqlite/sqlite_store.h"
#include "store/store.h"

namespace handler {
namespace {

// The distinct trigrams of a text as pg_trgm makes them.
std::set<std::string> trigrams(std::string_view text) {
  std::set<std::string> out;
  std::string word;
  // A word of n bytes yields n + 1 trigrams: "12" is padded to "  12 " and gives "  1", " 12" and
  // "12 ". The set keeps one of each, so a repeated word adds nothing.
  auto flush = [&] {
    if (word.empty()) return;
    const std::string padded = "  " + word + " ";
    for (size_t i = 0; i + 3 <= padded.size(); ++i) out.insert(padded.substr(i, 3));
    word.clear();
  };
  for (unsigned char c : text) {
    // Bytes from 0x80 up count as letters, so a multi-byte UTF-8 letter does not split its word.
    if (std::isalnum(c) || c >= 0x80) word += static_cast<char>(std::tolower(c));
    else flush();
  }
  // The last word has no separator after it to flush it.
  flush();
  return out;
}

// A read scope whose statements PostgreSQL abandons after timeout.
void boundedRead(Handler& h, std::chrono::milliseconds timeout, store::ScopeFn fn) {
  h.DB->WithAdminRead([&](store::Querier& q) {
    // SET LOCAL ends with the transaction, so the limit does not stay on the connection.
    // PostgreSQL reads 0 as "no limit", hence the minimum of 1 ms.
    q.Exec("SET LOCAL statement_timeout = " + std::to_string(std::max<long long>(1, timeout.count())));
    fn(q);
  });
}

}  // namespace

double trigramSimilarity(std::string_view a, std::string_view b) {
  const auto ta = trigrams(a), tb = trigrams(b);
  // Text without a letter or digit has no trigrams; returning here also avoids 0 / 0.
  if (ta.empty() || tb.empty()) return 0;
  size_t common = 0;
  for (const auto& t : ta) common += tb.count(t);
  // "12 Ab" and "12 Ac" have 6 trigrams each and share 4, so the result is 4 / (6 + 6 - 4) = 0.5.
  return static_cast<double>(common) / static_cast<double>(ta.size() + tb.size() - common);
}

std::optional<AddressPosition> linzAddressByID(Handler& h, std::int64_t addressID, std::chrono::milliseconds timeout) {
  static constexpr std::string_view kSQL =
      "SELECT address_id, COALESCE(full_address, ''), COALESCE(gd2000_ycoord, 0), COALESCE(gd2000_xcoord, 0) "
      "FROM linz_addresses WHERE address_id = $1";
  AddressPosition p;
  bool found = false;
  // statement_timeout is a PostgreSQL setting, so the SQLite branch queries directly and leaves
  // timeout unused.
  if (dynamic_cast<store::SQLiteStore*>(h.DB)) {
    found = h.DB->QueryRowNoRLS(kSQL, {addressID}).TryScan(p.AddressID, p.FullAddress, p.Lat, p.Lng);
  } else {
    boundedRead(h, timeout, [&](store::Querier& q) {
      found = q.QueryRow(kSQL, {addressID}).TryScan(p.AddressID, p.FullAddress, p.Lat, p.Lng);
    });
  }
  if (!found) return std::nullopt;
  return p;
}

std::optional<AddressPosition> nearestLinzAddress(Handler& h, std::string_view text, double maxDistance,
                                                  std::chrono::milliseconds timeout) {
  if (dynamic_cast<store::SQLiteStore*>(h.DB)) {
    // Candidates from the address search, by ever shorter leading words, ranked here by the same
    // similarity as pg_trgm's.
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
      size_t j = text.find(' ', i);
      if (j == std::string_view::npos) j = text.size();
      // Runs of blanks give j == i and add no empty word.
      if (j > i) words.emplace_back(text.substr(i, j - i));
      i = j + 1;
    }
    std::optional<AddressPosition> best;
    double bestSim = 0;
    // The first prefix that finds anything ends the search, even if none of its entries is near
    // enough; best is then empty.
    for (size_t n = words.size(); n >= 1; --n) {
      std::string q;
      for (size_t i = 0; i < n; ++i) q += (i ? " " : "") + words[i];
      // Later prefixes are shorter still, so the search ends here.
      if (q.size() < 3) break;
      const auto found = linz::SearchLocal(*h.DB, q);
      for (const auto& a : found) {
        // The whole text is compared, not the prefix q that found the entry.
        const double sim = trigramSimilarity(text, a.FullAddress);
        // The bound itself is refused, and on equal similarity the entry found first stays.
        if (1 - sim < maxDistance && (!best || sim > bestSim)) {
          bestSim = sim;
          best = AddressPosition{a.AddressID, a.FullAddress, a.Latitude, a.Longitude};
        }
      }
      if (!found.empty()) break;
    }
    return best;
  }
  AddressPosition p;
  bool found = false;
  // The inner query picks the one nearest row and the outer one applies the bound. A NULL address
  // has a NULL distance, which sorts last and fails the bound.
  boundedRead(h, timeout, [&](store::Querier& q) {
    // The distance is pg_trgm's real; the bound is compared as one too, so a distance of exactly
    // the bound is refused.
    found = q.QueryRow(
                 "SELECT address_id, full_address, COALESCE(gd2000_ycoord, 0), COALESCE(gd2000_xcoord, 0) "
                 "FROM (SELECT address_id, full_address, gd2000_ycoord, gd2000_xcoord, full_address <-> $1 AS d "
                 "FROM linz_addresses ORDER BY full_address <-> $1 LIMIT 1) n WHERE d < $2::real",
                 {std::string(text), maxDistance})
                .TryScan(p.AddressID, p.FullAddress, p.Lat, p.Lng);
  });
  if (!found) return std::nullopt;
  return p;
}

}  // namespace handler
