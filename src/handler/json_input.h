// JSON bodies read through the field checks of handler/input.h: a member absent or null is
// nothing, a member of the wrong kind is a malformed body (BadJSON, answered 400), and a value
// that reads but breaks its field's rule is a refusal (answered 422 naming the field).
#pragma once
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>

#include "handler/input.h"

namespace handler::input {

struct BadJSON : std::runtime_error {
  BadJSON() : std::runtime_error("invalid JSON") {}
};

// The body as a JSON object; throws BadJSON for anything else.
nlohmann::json parseObject(const std::string& body);

class JSON : public Check {
 public:
  // obj must outlive the reader.
  explicit JSON(const nlohmann::json& obj) : obj_(obj) {}
  bool Has(std::string_view name) const;
  std::optional<std::string> OptText(const Field& f);
  std::string Text(const Field& f) { return OptText(f).value_or(""); }
  // Surrounding blanks removed and ASCII letters lower-cased; nothing when absent.
  std::optional<std::string> Email(const Field& f);
  // The value trimmed (upper-cased with Case::Upper), nothing when absent or empty.
  enum class Case { AsTyped, Upper };
  std::optional<std::string> OneOf(const Field& f, std::span<const std::string_view> set, Case c = Case::AsTyped);
  std::optional<std::string> Date(const Field& f);
  // A whole number of cents within [min, max]; a number with a fraction or in a text is refused.
  std::optional<std::int64_t> Cents(const Field& f, std::int64_t min, std::int64_t max);
  // true, false; nothing when absent.
  std::optional<bool> Bool(std::string_view name);

 private:
  const nlohmann::json* member(std::string_view name) const;
  const nlohmann::json& obj_;
};

}  // namespace handler::input
