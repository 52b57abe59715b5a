// Calendar-date helpers shared by the model rules.
#pragma once
#include <chrono>
#include <optional>
#include <string_view>

namespace model {

// Midnight UTC of a "YYYY-MM-DD" text with a valid month and day; nullopt for anything else.
std::optional<std::chrono::system_clock::time_point> ParseDate(std::string_view text);

}  // namespace model
