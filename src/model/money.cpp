// Decimal dollars to cents, and cents as the money text people read.
#include "model/money.h"
#include "model/money_format.h"

#include <limits>
#include <string>

namespace model {

namespace {
enum class Decimals { Round, AtMostTwo };

std::optional<std::int64_t> readCents(std::string_view s, Decimals decimals) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (!s.empty() && s.front() == '$') s.remove_prefix(1);
  size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  // Commas may stand only between groups of three digits: "5,000" and "1,234,567" but not "5,00".
  std::string grouped;
  if (whole.find(',') != std::string_view::npos) {
    size_t first = whole.find(',');
    if (first == 0 || first > 3) return std::nullopt;
    grouped.assign(whole.substr(0, first));
    for (size_t i = first; i < whole.size(); i += 4) {
      if (whole[i] != ',' || i + 4 > whole.size()) return std::nullopt;
      grouped.append(whole.substr(i + 1, 3));
    }
    whole = grouped;
  }
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (whole.empty() && frac.empty()) return std::nullopt;
  auto isDigits = [](std::string_view d) {
    for (char c : d)
      if (c < '0' || c > '9') return false;
    return true;
  };
  if (!isDigits(whole) || !isDigits(frac)) return std::nullopt;
  if (decimals == Decimals::AtMostTwo && frac.size() > 2) return std::nullopt;

  // Magnitude in cents, built in unsigned arithmetic with an overflow check at every step.
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t cents = 0;
  auto push = [&](int digit) {
    if (cents > (kMax - static_cast<std::uint64_t>(digit)) / 10) return false;
    cents = cents * 10 + static_cast<std::uint64_t>(digit);
    return true;
  };
  for (char c : whole)
    if (!push(c - '0')) return std::nullopt;
  for (size_t i = 0; i < 2; ++i)
    if (!push(i < frac.size() ? frac[i] - '0' : 0)) return std::nullopt;
  // What follows the cents is at least half a cent exactly when its first digit is 5 or more.
  if (frac.size() > 2 && frac[2] >= '5') {
    if (cents == kMax) return std::nullopt;
    ++cents;
  }
  auto v = static_cast<std::int64_t>(cents);
  return negative ? -v : v;
}
}  // namespace

std::optional<std::int64_t> ParseMoneyCents(std::string_view text) { return readCents(text, Decimals::Round); }

std::optional<std::int64_t> ParseTypedMoneyCents(std::string_view text) { return readCents(text, Decimals::AtMostTwo); }

std::optional<std::int64_t> parseDollarsToCents(std::string_view text) { return ParseTypedMoneyCents(text); }

namespace {
std::string formatMoney(std::int64_t cents, bool alwaysCents) {
  const bool negative = cents < 0;
  // Unsigned, so that the most negative value does not overflow.
  const std::uint64_t abs = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  const std::string digits = std::to_string(abs / 100);
  std::string out = negative ? "-$" : "$";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  if (const unsigned rest = static_cast<unsigned>(abs % 100); rest != 0 || alwaysCents) {
    out += '.';
    out += static_cast<char>('0' + rest / 10);
    out += static_cast<char>('0' + rest % 10);
  }
  return out;
}
}  // namespace

std::string FormatMoneyCents(std::int64_t cents) { return formatMoney(cents, false); }
std::string FormatMoneyCentsExact(std::int64_t cents) { return formatMoney(cents, true); }
std::string FormatMoneyCentsSigned(std::int64_t cents) { return (cents > 0 ? "+" : "") + formatMoney(cents, true); }

}  // namespace model
