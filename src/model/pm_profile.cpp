// The public property-manager profile row's shared pieces.
#include "model/pm_profile.h"

#include <nlohmann/json.hpp>

namespace model {

std::string pmProfileVisible(const std::string& alias) {
  std::string p = alias.empty() ? "" : alias + ".";
  return p + "hidden = false AND " + p + "opted_out_at IS NULL";
}

namespace {

// A PostgreSQL one-dimensional text array literal: {a,"b \"c\"",NULL}. NULL elements are dropped.
std::vector<std::string> parsePgArray(std::string_view s) {
  std::vector<std::string> out;
  if (s.size() < 2 || s.front() != '{' || s.back() != '}') return out;
  // `end` is the index of the closing brace, so the loops stop before it.
  size_t i = 1, end = s.size() - 1;
  while (i < end) {
    std::string item;
    bool quoted = false;
    if (s[i] == '"') {
      quoted = true;
      ++i;
      while (i < end && s[i] != '"') {
        // A backslash is dropped and the character after it kept as it is, so a\"b inside quotes
        // reads as a"b.
        if (s[i] == '\\' && i + 1 < end) ++i;
        item += s[i++];
      }
      ++i;  // the closing quote
    } else {
      while (i < end && s[i] != ',') item += s[i++];
    }
    // Only a bare NULL is a missing element; a quoted "NULL" is ordinary text and is kept.
    if (quoted || item != "NULL") out.push_back(std::move(item));
    if (i < end && s[i] == ',') ++i;
  }
  return out;
}

}  // namespace

std::vector<std::string> parsePMSuburbs(std::string_view text) {
  if (text.empty()) return {};
  if (text.front() == '{') return parsePgArray(text);
  std::vector<std::string> out;
  // With exceptions off, malformed text gives a discarded value, which fails the array test below
  // and so yields an empty list.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_array()) return out;
  for (const auto& v : j)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

void Decode(const store::Cell& c, PMSuburbs& out) {
  out.items = c.kind == store::Cell::Kind::Text ? parsePMSuburbs(c.s) : std::vector<std::string>{};
}

store::Arg pmSuburbsArg(const std::vector<std::string>& items) {
  if (items.empty()) return store::Arg(nullptr);
  return store::Arg(items);
}

}  // namespace model
