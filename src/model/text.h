// Unicode-aware text helpers shared by the model rules (UTF-8 input; invalid bytes count as one character).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace model {

// Removes Unicode white space from both ends.
std::string TrimSpace(std::string_view s);
// The first n code points of s.
std::string FirstCodePoints(std::string_view s, size_t n);
// Number of code points in s.
size_t CodePointCount(std::string_view s);

}  // namespace model
