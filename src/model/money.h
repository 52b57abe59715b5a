// The readers of money: decimal dollars to integer cents, read on the digits themselves (never
// through a binary double), so 19.99 is 1999 cents. What people type is read with at most two
// decimals; amounts from outside data (bank feeds, statement files) round a third decimal.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace model {

// Reads "[+-][$]digits[.digits]" as dollars and gives cents, a third and later decimals rounded half
// away from zero. The whole text must read: at least one digit, commas only between groups of three
// digits of the whole dollars ("5,000", "$1,234.50"), no blanks, exponents or words such as "inf" and
// "nan". Nothing for any other text and for amounts beyond the 64-bit range of cents; callers check
// their own field's sign and range. For amounts of outside data (a bank's line of "12.345").
std::optional<std::int64_t> ParseMoneyCents(std::string_view text);

// Money typed by a person in any form (rent, bond, costs, values, fees, rates in hundredths): as
// ParseMoneyCents, but a third decimal is refused rather than rounded, so "0.004" is no amount
// (never stored as $0.00). Nothing when it does not read.
std::optional<std::int64_t> ParseTypedMoneyCents(std::string_view text);
// The same reader under the name the money pages use.
std::optional<std::int64_t> parseDollarsToCents(std::string_view text);

}  // namespace model
