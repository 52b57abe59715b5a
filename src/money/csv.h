// CSV downloads: RFC 4180 fields with LF line ends, the UTF-8 byte-order mark before the first
// record (unless the download asks for none), and the spreadsheet-formula guard for text that comes from outside (bank
// descriptions, names, addresses typed by people).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace money {

// Ours: labels, dates and amounts we write. Outside: text from data, guarded against formulas.
enum class CSVSource { Ours, Outside };

// One field: quoted when it holds a comma, quote, CR or LF, begins with white space, or is exactly
// a backslash and a full stop; inner quotes doubled. Outside text beginning with =, +, -, @, tab or
// CR is first prefixed with "'".
std::string csvField(std::string_view v, CSVSource source = CSVSource::Ours);
// Cents as dollars with exactly two decimals and a leading minus when negative, no sign or
// separators, by integer arithmetic: -1 -> "-0.01", 125000 -> "1250.00", 0 -> "0.00".
std::string csvAmount(std::int64_t cents);
// The fields (already made by csvField or csvAmount) joined by commas, ending in a line feed.
std::string csvRecord(const std::vector<std::string>& fields);

// The UTF-8 byte-order mark CSV downloads begin with (all but the few sent plain).
inline constexpr std::string_view kUTF8BOM = "\xEF\xBB\xBF";
// A whole CSV file: the byte-order mark, then the records as they are.
std::string csvDocument(std::string_view records);

}  // namespace money
