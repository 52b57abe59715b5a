// The generated upkeep of the kept figures as each database's migrations carry it (made by the
// build from the registry, src/kept/upkeep.h): statements, each ending with a line of only ";;".
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace store {

// The name each database's file of generated upkeep is carried under, beside its migrations.
inline constexpr std::string_view kUpkeepFile = "kept_upkeep.sql";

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
