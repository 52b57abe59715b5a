// The one reader of what forms and JSON bodies send: per field a length cap, valid UTF-8, an
// e-mail address's syntax, membership of a fixed set, money and dates through the strict readers.
// A refused value is never stored: the first refusal names its field and says why, and the
// handler answers it (the form again as typed, or JSON 422 {"error", "field"}).
// JSON bodies are read through handler/json_input.h (kept apart: it needs the JSON library).
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"

namespace handler::input {

// A field as the reader sees it: its form and JSON name, the words that name it to a person, and
// the most characters (Unicode code points) it may hold.
struct Field {
  std::string_view name;
  std::string_view label;
  std::size_t maxChars = 200;
};

// Caps shared by many forms.
inline constexpr std::size_t kNameChars = 200;
inline constexpr std::size_t kPhoneChars = 50;
inline constexpr std::size_t kEmailChars = 254;
inline constexpr std::size_t kNotesChars = 5000;
inline constexpr std::size_t kShortChars = 200;

// Why a value was refused, and the field it concerns.
struct Refusal {
  std::string field;
  std::string message;
};

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool ValidUTF8(std::string_view s);
// True when the text holds a control character other than tab, line feed and carriage return (the
// C0 controls, NUL among them, DEL and the C1 controls): no text field stores one. PostgreSQL
// cannot hold a NUL at all, so refusing them keeps both databases storing what was typed.
bool HasControlChar(std::string_view s);
// The number of code points of well-formed UTF-8.
std::size_t CountChars(std::string_view s);
// A typed value as a refused form may show it again: its well-formed UTF-8 kept, other bytes dropped.
std::string Shown(std::string_view s);

// The checks of values already read. Each records the first refusal and later ones are ignored, so
// a run of checks reads top to bottom and the caller looks at refusal() once.
class Check {
 public:
  // Valid UTF-8 without control characters (HasControlChar) and at most f.maxChars characters.
  Check& Text(const Field& f, std::string_view v);
  Check& Text(const Field& f, const std::optional<std::string>& v);
  Check& Text(const Field& f, const std::string& v) { return Text(f, std::string_view(v)); }
  Check& Text(const Field& f, const char* v) { return Text(f, std::string_view(v)); }
  // As Text, and, when not empty, an e-mail address (auth::isValidEmail of the value as given).
  Check& Email(const Field& f, std::string_view v);
  Check& Email(const Field& f, const std::optional<std::string>& v);
  Check& Email(const Field& f, const std::string& v) { return Email(f, std::string_view(v)); }
  Check& Email(const Field& f, const char* v) { return Email(f, std::string_view(v)); }
  // As Text, and, when not empty, one of the set (compared exactly).
  Check& OneOf(const Field& f, std::string_view v, std::span<const std::string_view> set);
  Check& OneOf(const Field& f, const std::optional<std::string>& v, std::span<const std::string_view> set);
  Check& OneOf(const Field& f, std::string_view v, std::initializer_list<std::string_view> set) {
    return OneOf(f, v, std::span<const std::string_view>(set.begin(), set.size()));
  }
  Check& OneOf(const Field& f, const std::string& v, std::span<const std::string_view> set) {
    return OneOf(f, std::string_view(v), set);
  }
  // Empty, or a real calendar date "YYYY-MM-DD" in the years the ledger holds
  // (model::TypedDateInRange).
  Check& Date(const Field& f, std::string_view v);
  Check& Date(const Field& f, const std::optional<std::string>& v);
  Check& Date(const Field& f, const std::string& v) { return Date(f, std::string_view(v)); }
  Check& Date(const Field& f, const char* v) { return Date(f, std::string_view(v)); }
  // Empty, or a date of birth: a date (as Date) before today and within 130 years of it
  // (model::PlausibleBirthDate), today being the latest local date anywhere at now (New Zealand's).
  Check& BirthDate(const Field& f, std::string_view v, std::chrono::system_clock::time_point now);
  Check& BirthDate(const Field& f, const std::optional<std::string>& v, std::chrono::system_clock::time_point now) {
    return v ? BirthDate(f, std::string_view(*v), now) : *this;
  }
  Check& BirthDate(const Field& f, const std::string& v, std::chrono::system_clock::time_point now) {
    return BirthDate(f, std::string_view(v), now);
  }
  // Empty, or a row id (UUID text).
  Check& ID(const Field& f, std::string_view v);
  // An amount of cents within [min, max] (nothing is not checked).
  Check& Cents(const Field& f, std::optional<std::int64_t> cents, std::int64_t min, std::int64_t max);
  // Records a refusal of the caller's own rule.
  Check& Refuse(std::string_view field, std::string message);

  const std::optional<Refusal>& refusal() const { return refusal_; }
  bool ok() const { return !refusal_; }

 protected:
  bool open() const { return !refusal_; }
  std::optional<Refusal> refusal_;
};

// The messages, for callers that word a check of their own the same way.
std::string TooLongMessage(const Field& f);
std::string UnreadableMessage(const Field& f);
std::string ControlCharMessage(const Field& f);
std::string MoneyMessage(const Field& f);

// Reads a posted form (body fields, then the query, as http::Request::FormValue) through the checks.
class Form : public Check {
 public:
  explicit Form(const http::Request& req) : req_(req) {}
  // The value as posted ("" when absent), checked as Text.
  std::string Text(const Field& f);
  // The same, nothing when empty.
  std::optional<std::string> OptText(const Field& f);
  // Surrounding blanks removed and ASCII letters lower-cased, checked as Email; nothing when empty.
  std::optional<std::string> Email(const Field& f);
  // The value trimmed (upper-cased with Case::Upper), fallback when empty, checked as OneOf.
  enum class Case { AsTyped, Upper };
  std::string OneOf(const Field& f, std::span<const std::string_view> set, std::string_view fallback = {},
                    Case c = Case::AsTyped);
  // The date as posted, nothing when empty, checked as Date.
  std::optional<std::string> Date(const Field& f);
  // An amount typed in dollars ("$1,250.50") read by model::ParseMoneyCents; nothing when empty.
  // Refused when it does not read, is negative while min >= 0, or is outside [min, max].
  std::optional<std::int64_t> Money(const Field& f, std::int64_t min, std::int64_t max);
  // A row id (a UUID in either case), lower-cased; nothing when empty. Anything else is refused.
  std::optional<std::string> ID(const Field& f);
  // A whole number of decimal digits within [min, max]; nothing when empty.
  std::optional<std::int64_t> Whole(const Field& f, std::int64_t min, std::int64_t max);
  // The value as posted, made fit to show again (Shown); passwords are never shown again.
  std::string Typed(std::string_view name) const { return Shown(req_.FormValue(name)); }

  using Check::refusal;
  using Check::Refuse;

 private:
  const http::Request& req_;
};

// Answers 422 {"error": message, "field": field}.
void writeRefusal(http::Response& res, const Refusal& r);

// What a refused form shows again of a value: the value as typed, nothing when it is not UTF-8.
std::string AsTyped(std::string_view v);

}  // namespace handler::input
