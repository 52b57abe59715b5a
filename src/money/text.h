// Texts the money downloads and reports write: dates in the forms the files use, and the
// Windows-1252 bytes of an OFX statement.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace money {

// "2025-03-07" -> "7 Mar 2025"; the text unchanged when it is no such date.
std::string dayMonthYear(std::string_view isoDate);
// "2024-04-05" -> "05/04/2024"; the text unchanged when it is no such date.
std::string ddmmyyyy(std::string_view isoDate);
// UTF-8 text as Windows-1252 bytes: ASCII and Latin-1 as they are, the code page's own letters and
// punctuation (euro, dashes, curly quotes...) at its bytes 0x80-0x9F, any other character as its
// base letter when it has one in the code page ("ā" -> "a"), else "?". At most `maxChars`
// characters are kept; an invalid byte counts as one character and becomes "?".
std::string toWindows1252(std::string_view utf8, std::size_t maxChars = std::string::npos);
// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", and each run of line breaks (CR, LF) folded to one
// space, since an SGML value ends at the line's end: the escaping of OFX 1.0.2 free-text values.
std::string ofxEscape(std::string_view s);

}  // namespace money

namespace money {

// The one money format (model::FormatMoneyCents): -400 -> "-$4", 123450 -> "$1,234.50".
std::string dollarsText(std::int64_t cents);

// Whole dollars in the one money format: 695 -> "$695", 1050 -> "$1,050", 1234567 -> "$1,234,567".
std::string formatNZD0(long long dollars);

}  // namespace money
