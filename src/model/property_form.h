// Readers of the property form's posted texts: whole numbers, dollar amounts and Healthy Homes
// answers become optional values; a blank or unreadable field gives none, never an error.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/property.h"

namespace model {

// "[+-]digits" in the signed 64-bit range (leading zeros allowed; no blanks, separators or point).
std::optional<std::int64_t> parseInt64(std::string_view text);
// The same in the signed 16-bit range; a value outside it gives none (never clamped).
std::optional<std::int16_t> parseInt16(std::string_view text);
// Dollars to cents: the text is trimmed and read by ParseMoneyCents; negative amounts give none.
std::optional<std::int64_t> parseInt64Cents(std::string_view text);

// One standard from its two posted fields, compared exactly: "true" compliant, "false" not
// compliant, "exempt" exempt (with no compliance answer), anything else unknown. The date is taken
// as posted when not empty, whatever the answer.
HHStandard parseHHStandard(std::string_view status, std::string_view date);

}  // namespace model
