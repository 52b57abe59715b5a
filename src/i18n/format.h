// The formatter of translated texts: printf-like placeholders filled from typed arguments, without
// ever handing catalogue or user text to printf.
#pragma once
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace i18n {

// One value for a placeholder. An Arg views its text, so build it in the call that formats
// (as Tf does) and do not keep it.
class Arg {
 public:
  enum class Kind { Text, Int, Uint, Float };

  Arg(std::string_view text) : kind_(Kind::Text), text_(text) {}
  Arg(const std::string& text) : kind_(Kind::Text), text_(text) {}
  Arg(const char* text) : kind_(Kind::Text), text_(text ? text : "") {}
  template <std::signed_integral I>
  requires(!std::same_as<I, char> && !std::same_as<I, bool>) Arg(I v) : kind_(Kind::Int), int_(v) {}
  template <std::unsigned_integral U>
  requires(!std::same_as<U, char> && !std::same_as<U, bool>) Arg(U v) : kind_(Kind::Uint), uint_(v) {}
  template <std::floating_point F>
  Arg(F v) : kind_(Kind::Float), float_(static_cast<double>(v)) {}
  Arg(bool) = delete;
  Arg(char) = delete;

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  int64_t asInt() const { return int_; }
  uint64_t asUint() const { return uint_; }
  double asFloat() const { return float_; }

 private:
  Kind kind_;
  std::string_view text_;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double float_ = 0;
};

// Fills the placeholders of pattern from args and returns the result. Never fails.
//
// A placeholder is "%", optional flags ("-", "+", " ", "0"), an optional width, an optional
// precision (".N"), an optional argument index "[n]" (1-based; right after the flags or right
// before the verb), and one verb:
//   %s, %v  the argument as text (numbers in decimal; ".N" cuts text to N characters)
//   %d      a whole number (text arguments are shown as given; floats are rounded)
//   %f      fixed-point with the precision (default 6), as in "%.0f", "%.1f", "%.2f"; text that
//           reads as a number is formatted, other text is shown as given
//   %%      one percent sign
// Placeholders without an explicit index take the arguments in order; after "%[n]" the next one
// takes argument n+1. A placeholder whose argument is missing, with an unknown verb (such as %n
// or %x), or with a width above 64 or a precision above 20 is copied to the output as written.
// Arguments that no placeholder uses are ignored.
std::string Format(std::string_view pattern, std::span<const Arg> args);

}  // namespace i18n
