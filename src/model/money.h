// The one reader of money typed by people: decimal dollars to integer cents, read on the digits
// themselves (never through a binary double), so 19.99 is 1999 cents and 1.005 is 101.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace model {

// Reads "[+-][$]digits[.digits]" as dollars and gives cents, a third and later decimals rounded half
// away from zero. The whole text must read: at least one digit, commas only between groups of three
// digits of the whole dollars ("5,000", "$1,234.50"), no blanks, exponents or words such as "inf" and
// "nan". Nothing for any other text and for amounts beyond the 64-bit range of cents; callers check
// their own field's sign and range.
std::optional<std::int64_t> ParseMoneyCents(std::string_view text);

// A typed dollar amount of any form (expenses, depreciation, land tax, maintenance costs): exactly
// ParseMoneyCents, so "$1,234.56" is 123456 while "1,2,3" and "1e3" do not read. Nothing when it
// does not read.
std::optional<std::int64_t> parseDollarsToCents(std::string_view text);
// The same, 0 when the text does not read.
std::int64_t parseDollarsToCentsOrZero(std::string_view text);

}  // namespace model
