// Positions of New Zealand addresses from the national address table (linz_addresses): the entry
// of an address id, and the entry nearest to a written address by trigram distance, measured as
// PostgreSQL's pg_trgm measures it. The explorer's and the maps' geocoding and the instances'
// geocode endpoint all look addresses up here.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"

namespace handler {

// pg_trgm's similarity of two texts: lower-cased alphanumeric words, each padded with two leading
// blanks and one trailing, their distinct trigrams compared as |A ∩ B| / |A ∪ B|.
double trigramSimilarity(std::string_view a, std::string_view b);

struct AddressPosition {
  std::int64_t AddressID = 0;
  std::string FullAddress;
  double Lat = 0, Lng = 0;  // gd2000_ycoord, gd2000_xcoord; a NULL coordinate reads as 0
};

// The entry with exactly this address id; nothing when there is none. On PostgreSQL the lookup is
// given up after timeout (SQLite reads its local file); throws on a failed or abandoned lookup.
std::optional<AddressPosition> linzAddressByID(Handler& h, std::int64_t addressID, std::chrono::milliseconds timeout);

// The entry nearest to the text by trigram distance (1 - similarity) when that distance is below
// maxDistance; nothing when no entry is that close. PostgreSQL orders the whole table by pg_trgm's
// distance (its trigram index serves it); SQLite, which has no such operator, ranks the entries
// the address search finds for ever shorter leading words of the text by the same measure. On
// PostgreSQL the lookup is given up after timeout; throws on a failed or abandoned lookup.
std::optional<AddressPosition> nearestLinzAddress(Handler& h, std::string_view text, double maxDistance,
                                                  std::chrono::milliseconds timeout);

}  // namespace handler
