// The one writer of money people read: pages, PDFs, mails and files.
#pragma once
#include <cstdint>
#include <string>

namespace model {

// A dollar sign, thousands separated, cents only where the figure has them, the sign before the
// dollar sign: 1925000 -> "$19,250", 123450 -> "$1,234.50", -400 -> "-$4", -450 -> "-$4.50".
std::string FormatMoneyCents(std::int64_t cents);
// The same with the cents always written: 40000 -> "$400.00", 123456789 -> "$1,234,567.89".
std::string FormatMoneyCentsExact(std::int64_t cents);
// A movement of money: FormatMoneyCentsExact with a plus before money in: 72000 -> "+$720.00",
// -72000 -> "-$720.00", 0 -> "$0.00".
std::string FormatMoneyCentsSigned(std::int64_t cents);

}  // namespace model
