// The generated upkeep of the kept figures as each database's migrations carry it (made by the
// build from the registry, src/kept/upkeep.h): statements, each ending with a line of only ";;".
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace store {

// The name each database's file of generated upkeep is carried under, beside its migrations.
inline constexpr std::string_view kUpkeepFile = "kept_upkeep.sql";

// A text index's generated triggers are named kTextUpkeepPrefix, the index's table, then "_insert",
// "_delete" or "_update". The index cannot be trusted where the database held none of them (a
// table rebuilt by a migration, the index's former triggers dropped): the runner that makes its
// insert trigger anew makes the index again from its content table in the same transaction.
inline constexpr std::string_view kTextUpkeepPrefix = "upkeep_text_";

// PostgreSQL: the generated function that fills a text index from its content table.
inline std::string TextIndexFill(std::string_view index) {
  return std::string(kTextUpkeepPrefix) + std::string(index) + "_fill";
}

// The text index an upkeep trigger's name keeps by its insert trigger, or "".
inline std::string TextIndexOfInsertTrigger(std::string_view trigger) {
  constexpr std::string_view ending = "_insert";
  if (trigger.size() <= kTextUpkeepPrefix.size() + ending.size() || trigger.rfind(kTextUpkeepPrefix, 0) != 0 ||
      trigger.substr(trigger.size() - ending.size()) != ending)
    return "";
  return std::string(
      trigger.substr(kTextUpkeepPrefix.size(), trigger.size() - kTextUpkeepPrefix.size() - ending.size()));
}

// The statements of the file, in order (a line that starts with "--" is a comment).
inline std::vector<std::string> SplitUpkeepScript(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  size_t i = 0;
  while (i < text.size()) {
    size_t e = text.find('\n', i);
    if (e == std::string_view::npos) e = text.size();
    std::string_view line = text.substr(i, e - i);
    if (line == ";;") {
      if (cur.find_first_not_of(" \n\t") != std::string::npos) out.push_back(cur);
      cur.clear();
    } else if (line.rfind("--", 0) != 0) {
      cur.append(line);
      cur += '\n';
    }
    i = e + 1;
  }
  if (cur.find_first_not_of(" \n\t") != std::string::npos) out.push_back(cur);
  return out;
}

}  // namespace store
