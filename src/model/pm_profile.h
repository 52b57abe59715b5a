// The public property-manager profile row's shared pieces: the visibility rule and the areas
// served, held as a text array in the cloud database and as JSON text in the embedded one.
#pragma once
#include <string>
#include <vector>

#include "store/store.h"

namespace model {

// A profile is public while it is neither hidden nor opted out. `alias` is the table's alias in
// the statement ("" for none); e.g. "SELECT … FROM public_pm_profiles p WHERE " + pmProfileVisible("p").
std::string pmProfileVisible(const std::string& alias = "");

// The areas served (`suburbs`): scan a `suburbs` column into it (NULL gives an empty list), and
// bind a list with `$N::text[]` through pmSuburbsArg (an empty list binds NULL).
struct PMSuburbs {
  std::vector<std::string> items;
};
void Decode(const store::Cell& c, PMSuburbs& out);
store::Arg pmSuburbsArg(const std::vector<std::string>& items);

// The text of a stored `suburbs` value in either database's form: a JSON array (["a","b"]) or a
// PostgreSQL array literal ({a,"b c"}). Anything else gives an empty list.
std::vector<std::string> parsePMSuburbs(std::string_view text);

}  // namespace model
