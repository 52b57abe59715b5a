// Readers of the property form's posted texts.
#include "model/property_form.h"

#include <charconv>

#include "model/money.h"
#include "model/text.h"

namespace model {

std::optional<std::int64_t> parseInt64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view digits = s;
  if (digits.front() == '+') digits.remove_prefix(1);  // from_chars takes "-" but not "+"
  // After a plus was removed, a minus may not follow: without this test "+-4" would be read as -4.
  if (digits.empty() || (digits.size() != s.size() && digits.front() == '-')) return std::nullopt;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // A number too large for 64 bits sets ec; trailing text, as in "12 " or "3.0", leaves end short
  // of the last character.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (digits.front() == '-' && digits.size() == 1) return std::nullopt;
  return v;
}

std::optional<std::int16_t> parseInt16(std::string_view s) {
  auto v = parseInt64(s);
  // The range is tested before the cast, so "40000" gives none instead of wrapping round.
  if (!v || *v < INT16_MIN || *v > INT16_MAX) return std::nullopt;
  return static_cast<std::int16_t>(*v);
}

std::optional<std::int64_t> parseInt64Cents(std::string_view s) {
  std::string t = TrimSpace(s);
  if (t.empty()) return std::nullopt;
  auto cents = ParseTypedMoneyCents(t);
  // Only amounts below zero are refused; "-0" reads as 0 and is kept.
  if (!cents || *cents < 0) return std::nullopt;
  return cents;
}

HHStandard parseHHStandard(std::string_view status, std::string_view date) {
  HHStandard s;
  if (status == "true") {
    s.Compliant = true;
  } else if (status == "false") {
    s.Compliant = false;
  } else if (status == "exempt") {
    s.Exempt = true;
  }
  // The date is not checked here: even " 2024-13-99 " is stored unchanged.
  if (!date.empty()) s.Date = std::string(date);
  return s;
}

}  // namespace model
