// CSV fields and records.
#include "money/csv.h"

namespace money {

// Builds CSV text in layers: csvField and csvAmount make single fields, csvRecord joins them
// without escaping, and csvDocument puts the mark in front. In csvField the guard runs before the
// quoting test, so outside text =a,b becomes "'=a,b".
std::string csvField(std::string_view v, CSVSource source) {
  std::string s(v);
  if (source == CSVSource::Outside && !s.empty() && std::string_view("=+-@\t\r").find(s[0]) != std::string_view::npos)
    s.insert(0, "'");
  const bool quote =
      s.find_first_of(",\"\r\n") != std::string::npos ||
      (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\n' || s[0] == '\r' || s[0] == '\v' || s[0] == '\f')) ||
      s == "\\.";
  if (!quote) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string csvAmount(std::int64_t cents) {
  // Negating as unsigned also handles the smallest int64, whose magnitude does not fit the signed
  // type. For -1205, a is 1205, giving "-12.05".
  const std::uint64_t a = cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  return (cents < 0 ? "-" : "") + std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
}

std::string csvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += fields[i];
  }
  return out + "\n";
}

std::string csvDocument(std::string_view records) {
  std::string out(kUTF8BOM);
  out += records;
  return out;
}

}  // namespace money
