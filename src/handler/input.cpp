// The form and JSON field reader: checks of values and the form's reading of them.
#include "handler/input.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdint>

#include "auth/input_rules.h"
#include "handler/json.h"
#include "handler/json_input.h"
#include "jurisdiction/config.h"
#include "model/dates.h"
#include "model/money.h"
#include "model/text.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler::input {

// Strict decoder: it reads the lead byte for the length, gathers the code point from the
// continuation bytes, then refuses code points that may not be written that way. Empty text is
// valid. The other text functions here rely on it having passed.
bool ValidUTF8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    char32_t cp;
    // The mask keeps the lead byte's payload bits, and each continuation byte adds six more. E2 82
    // AC: 2, then 0x82, then 0x20AC, the euro sign.
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;  // a continuation byte first, an overlong lead (C0, C1) or F5..FF
    // Must come before the loop, which would otherwise read past the end when the text stops in
    // the middle of a character.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // E0 80 AF decodes to 0x2F, a slash that needs one byte, and F4 90 80 80 to 0x110000, just
    // past the last code point.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;  // overlong, too big
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;                                               // a surrogate
    i += len;
  }
  return true;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so a two-byte "é" counts once. The
// result is a count of code points and holds only for valid UTF-8; a letter with a separate
// combining accent counts as two.
std::size_t CountChars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Keeps what can be read of a broken text: 'a', FF, 'b' comes out as "ab". Valid text is returned
// unchanged.
std::string Shown(std::string_view s) {
  if (ValidUTF8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Only a guess from the lead byte: a stray continuation byte also gets 2, and ValidUTF8 then
    // turns the piece down. After a failure the loop moves one byte, not len, so a good character
    // right after a broken lead is kept.
    const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (i + len <= s.size() && ValidUTF8(s.substr(i, len))) {
      out.append(s, i, len);
      i += len;
    } else {
      ++i;  // a byte that starts no well-formed sequence is left out
    }
  }
  return out;
}

// Tab, line feed and carriage return pass, since multi-line fields hold them. In valid UTF-8 the
// byte C2 can only be a lead, so the pair test below cannot match in the middle of another
// character.
bool HasControlChar(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return true;
    // U+0080..U+009F, the C1 controls, as UTF-8 (C2 80 .. C2 9F).
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(s[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

std::string TooLongMessage(const Field& f) {
  return std::string(f.label) + ": at most " + std::to_string(f.maxChars) + " characters, please.";
}
// Names only the field's label; the unreadable value is not repeated in the message.
std::string UnreadableMessage(const Field& f) {
  return std::string(f.label) + ": holds characters that could not be read. Please type it again.";
}
std::string ControlCharMessage(const Field& f) {
  return std::string(f.label) + ": holds a control character that cannot be stored. Please type it again without it.";
}
std::string MoneyMessage(const Field& f) {
  return std::string(f.label) + ": enter an amount such as 550 or $1,250.50.";
}

// ---- checks ----

Check& Check::Text(const Field& f, std::string_view v) {
  // Once open() is false this check is skipped, and Refuse records nothing either, so the first
  // refusal in a chain of checks is the one that stays.
  if (!open()) return *this;
  // Goes first because the control-character test and the character count both assume well-formed
  // text.
  if (!ValidUTF8(v)) return Refuse(f.name, UnreadableMessage(f));
  if (HasControlChar(v)) return Refuse(f.name, ControlCharMessage(f));
  // Bytes bound the count from above: most texts need no counting.
  if (v.size() > f.maxChars && CountChars(v) > f.maxChars) return Refuse(f.name, TooLongMessage(f));
  return *this;
}

// A field that was not sent passes; the same holds for the other overloads that take an optional.
Check& Check::Text(const Field& f, const std::optional<std::string>& v) { return v ? Text(f, *v) : *this; }

// Empty passes, as in the checks below: whether a field is required is for the caller to decide.
// open() is asked again after Text, so an address already refused there is not tested further.
Check& Check::Email(const Field& f, std::string_view v) {
  Text(f, v);
  if (open() && !v.empty() && !auth::isValidEmail(v))
    Refuse(f.name, std::string(f.label) + ": enter an e-mail address such as name@example.com.");
  return *this;
}

Check& Check::Email(const Field& f, const std::optional<std::string>& v) { return v ? Email(f, *v) : *this; }

Check& Check::OneOf(const Field& f, std::string_view v, std::span<const std::string_view> set) {
  Text(f, v);
  if (!open() || v.empty()) return *this;
  for (auto s : set)
    if (s == v) return *this;
  // The message lists the choices in the set's order: with "Weekly" and "Monthly" it ends in
  // "choose one of Weekly, Monthly."
  std::string list;
  for (auto s : set) list += (list.empty() ? "" : ", ") + std::string(s);
  return Refuse(f.name, std::string(f.label) + ": choose one of " + list + ".");
}

Check& Check::OneOf(const Field& f, const std::optional<std::string>& v, std::span<const std::string_view> set) {
  return v ? OneOf(f, *v, set) : *this;
}

// Two refusals: text that is no date at all, and a real date whose year is out of range, such as a
// mistyped 0204. Text is not run first, because whatever does not parse is refused anyway.
Check& Check::Date(const Field& f, std::string_view v) {
  if (!open() || v.empty()) return *this;
  const auto d = rent::ParseDate(v);
  if (!d) return Refuse(f.name, std::string(f.label) + ": enter a date as YYYY-MM-DD.");
  if (!model::TypedDateInRange(*d))
    return Refuse(f.name, std::string(f.label) + ": enter a date from the year " + std::to_string(model::kMinYear) +
                              " to " + std::to_string(model::kMaxYear) + ".");
  return *this;
}

Check& Check::BirthDate(const Field& f, std::string_view v, std::chrono::system_clock::time_point now) {
  Date(f, v);
  if (!open() || v.empty()) return *this;
  // Looked up once, on the first call, and shared by later ones.
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  // Today is the calendar day in New Zealand, not in UTC: at 13:00 UTC it is already the next day
  // there. The local day is relabelled as sys_days only so that it can be compared with the typed
  // date.
  const std::chrono::sys_days today{std::chrono::floor<std::chrono::days>(nz.ToLocal(now)).time_since_epoch()};
  // Date has refused anything that does not parse, and the return above has left in that case, so
  // the optional holds a value here.
  if (model::PlausibleBirthDate(*rent::ParseDate(v), today)) return *this;
  return Refuse(f.name, std::string(f.label) + ": enter a date of birth in the past, within " +
                            std::to_string(model::kBirthYearsBack) + " years.");
}

Check& Check::Date(const Field& f, const std::optional<std::string>& v) { return v ? Date(f, *v) : *this; }

Check& Check::ID(const Field& f, std::string_view v) {
  Text(f, v);
  if (!open() || v.empty() || runtime::Valid(v)) return *this;
  return Refuse(f.name, std::string(f.label) + ": choose one from the list.");
}

// Both bounds are inclusive, and a missing amount passes.
Check& Check::Cents(const Field& f, std::optional<std::int64_t> cents, std::int64_t min, std::int64_t max) {
  if (!open() || !cents) return *this;
  // Gives the plainer message when negative amounts were never allowed: with min 0, -1 "cannot be
  // negative". With min 100, 50 gets the "at least" message, as does -600 with min -500.
  if (*cents < min && min >= 0 && *cents < 0) return Refuse(f.name, std::string(f.label) + " cannot be negative.");
  if (*cents < min) return Refuse(f.name, std::string(f.label) + " must be at least " + html::centsToNZD(min) + ".");
  if (*cents > max) return Refuse(f.name, std::string(f.label) + " must be at most " + html::centsToNZD(max) + ".");
  return *this;
}

// Keeps the first refusal; later ones are dropped without a sign.
Check& Check::Refuse(std::string_view field, std::string message) {
  if (open()) refusal_ = Refusal{std::string(field), std::move(message)};
  return *this;
}

// ---- a posted form ----

std::string Form::Text(const Field& f) {
  // The value is returned even when it was refused, so a result alone does not mean it passed; the
  // caller has to look at the refusal before storing it.
  std::string v = req_.FormValue(f.name);
  Check::Text(f, v);
  return v;
}

// Nothing is trimmed, so a field holding only spaces counts as filled in.
std::optional<std::string> Form::OptText(const Field& f) {
  std::string v = Text(f);
  if (v.empty()) return std::nullopt;
  return v;
}

std::optional<std::string> Form::Email(const Field& f) {
  std::string raw = req_.FormValue(f.name);
  // Unreadable input is caught before it is normalized. Check::Text repeats the two tests only to
  // record the fitting refusal.
  if (!ValidUTF8(raw) || HasControlChar(raw)) {
    Check::Text(f, raw);
    return std::nullopt;
  }
  std::string v = auth::normalizeEmail(raw);
  Check::Email(f, v);
  if (v.empty()) return std::nullopt;
  return v;
}

// A blank or unreadable field gives the fallback, which is not itself checked against the set. A
// value outside the set is returned along with its refusal.
std::string Form::OneOf(const Field& f, std::span<const std::string_view> set, std::string_view fallback, Case c) {
  std::string raw = req_.FormValue(f.name);
  if (!ValidUTF8(raw) || HasControlChar(raw)) {
    Check::Text(f, raw);
    return std::string(fallback);
  }
  std::string v = model::TrimSpace(raw);
  // With Case::Upper, " nsw " becomes "NSW" before the comparison. The cast to unsigned char is
  // needed because toupper is undefined for negative values, which bytes above 7F can be as plain
  // char.
  if (c == Case::Upper)
    for (auto& ch : v) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (v.empty()) return std::string(fallback);
  Check::OneOf(f, v, set);
  return v;
}

std::optional<std::string> Form::Date(const Field& f) {
  std::string v = model::TrimSpace(req_.FormValue(f.name));
  if (v.empty()) return std::nullopt;
  Check::Date(f, v);
  return v;
}

// Blank means no amount, which is not the same as 0. Text that is no amount gives nothing and a
// refusal; an amount out of range is refused but still returned.
std::optional<std::int64_t> Form::Money(const Field& f, std::int64_t min, std::int64_t max) {
  std::string v = model::TrimSpace(req_.FormValue(f.name));
  if (v.empty()) return std::nullopt;
  auto cents = model::ParseTypedMoneyCents(v);
  if (!cents) {
    Refuse(f.name, MoneyMessage(f));
    return std::nullopt;
  }
  Check::Cents(f, cents, min, max);
  return cents;
}

// Unlike the text readers, this returns a value only when it is valid, and then in the store's
// normalized form, so callers can compare it with stored ids.
std::optional<std::string> Form::ID(const Field& f) {
  std::string raw = req_.FormValue(f.name);
  if (!ValidUTF8(raw) || HasControlChar(raw)) {
    Check::Text(f, raw);
    return std::nullopt;
  }
  std::string v = model::TrimSpace(raw);
  if (v.empty()) return std::nullopt;
  if (!runtime::Valid(v)) {
    Refuse(f.name, std::string(f.label) + ": choose one from the list.");
    return std::nullopt;
  }
  return store::NormalizeID(v);
}

// All or nothing, where Shown keeps the readable parts: one bad byte empties the whole text.
std::string AsTyped(std::string_view v) { return ValidUTF8(v) ? std::string(v) : std::string(); }

std::optional<std::int64_t> Form::Whole(const Field& f, std::int64_t min, std::int64_t max) {
  std::string v = model::TrimSpace(req_.FormValue(f.name));
  if (v.empty()) return std::nullopt;
  std::int64_t n = 0;
  // Eighteen digits at most keep the sum below 10^18, well inside int64, so the loop cannot
  // overflow. Digits only also means that "-5" and "+5" are refused, whatever min is; leading
  // zeros are allowed but count towards the eighteen.
  bool ok = v.size() <= 18 && v.find_first_not_of("0123456789") == std::string::npos;
  if (ok)
    for (char c : v) n = n * 10 + (c - '0');
  if (!ok || n < min || n > max) {
    Refuse(f.name, std::string(f.label) + ": enter a whole number from " + std::to_string(min) + " to " +
                       std::to_string(max) + ".");
    return std::nullopt;
  }
  return n;
}

// Answers 422 with the message and the field's name, so that the page can show the message beside
// the right input.
void writeRefusal(http::Response& res, const Refusal& r) {
  writeJSON(res, 422, nlohmann::json{{"error", r.message}, {"field", r.field}});
}

// ---- a JSON body ----

nlohmann::json parseObject(const std::string& body) {
  // The false argument turns off exceptions: a syntax error gives a discarded value, which ends in
  // the same BadJSON as a valid body that is no object, such as [].
  nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw BadJSON();
  return j;
}

// Treats an explicit null like a missing member. The pointer leads into obj_ and is good only
// while that object stays unchanged.
const nlohmann::json* JSON::member(std::string_view name) const {
  auto it = obj_.find(name);
  if (it == obj_.end() || it->is_null()) return nullptr;
  return &*it;
}

// Here null does count as present, so a caller can tell {"x": null} from {}.
bool JSON::Has(std::string_view name) const { return obj_.contains(name); }

// A member of the wrong type throws BadJSON, as the client sent a malformed request; a string with
// bad contents is a refusal on the field.
std::optional<std::string> JSON::OptText(const Field& f) {
  const auto* m = member(f.name);
  if (!m) return std::nullopt;
  if (!m->is_string()) throw BadJSON();
  std::string v = m->get<std::string>();
  Check::Text(f, v);
  return v;
}

std::optional<std::string> JSON::Email(const Field& f) {
  auto raw = OptText(f);
  // Also gives nothing when an earlier field was already refused, so an empty result does not
  // prove that the member was absent.
  if (!raw || !open()) return std::nullopt;
  std::string v = auth::normalizeEmail(*raw);
  Check::Email(f, v);
  // A blank address comes back as an empty string, not as nothing as in the form, which keeps
  // "sent blank" apart from "not sent".
  return v;
}

std::optional<std::string> JSON::OneOf(const Field& f, std::span<const std::string_view> set, Case c) {
  auto raw = OptText(f);
  if (!raw || !open()) return std::nullopt;
  std::string v = model::TrimSpace(*raw);
  if (c == Case::Upper)
    for (auto& ch : v) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // There is no fallback here: blank counts as not sent.
  if (v.empty()) return std::nullopt;
  Check::OneOf(f, v, set);
  return v;
}

std::optional<std::string> JSON::Date(const Field& f) {
  auto v = OptText(f);
  // An empty string counts as no date. Unlike the form's reader, this one does not trim the value.
  if (!v || v->empty()) return std::nullopt;
  Check::Date(f, *v);
  return v;
}

std::optional<std::int64_t> JSON::Cents(const Field& f, std::int64_t min, std::int64_t max) {
  const auto* m = member(f.name);
  if (!m) return std::nullopt;
  std::optional<std::int64_t> v;
  // Unsigned is asked first because is_number_integer is true for it as well, and a number above
  // INT64_MAX would turn negative when read as int64.
  if (m->is_number_unsigned()) {
    if (m->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
      v = static_cast<std::int64_t>(m->get<std::uint64_t>());
  } else if (m->is_number_integer()) {
    v = m->get<std::int64_t>();
  }
  if (!v) {
    // A string such as "12" is the wrong type and throws, while 12.5 or 9223372036854775808 is a
    // number that cannot be cents, so the field is refused.
    if (!m->is_number()) throw BadJSON();
    Refuse(f.name, std::string(f.label) + ": enter a whole number of cents.");
    return std::nullopt;
  }
  Check::Cents(f, v, min, max);
  return v;
}

std::optional<bool> JSON::Bool(std::string_view name) {
  const auto* m = member(name);
  if (!m) return std::nullopt;
  // No conversion: 0, 1 and "true" are all rejected as malformed.
  if (!m->is_boolean()) throw BadJSON();
  return m->get<bool>();
}

}  // namespace handler::input
