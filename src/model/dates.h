// Calendar-date helpers shared by the model rules.
#pragma once
#include <chrono>
#include <optional>
#include <string_view>

namespace model {

// The years ParseDate reads: those whose every day the system clock can hold.
inline constexpr int kMinYear = 1678;
inline constexpr int kMaxYear = 2261;

// Midnight UTC of a "YYYY-MM-DD" text with a valid month and day in kMinYear..kMaxYear; nullopt for
// anything else.
std::optional<std::chrono::system_clock::time_point> ParseDate(std::string_view text);

}  // namespace model
