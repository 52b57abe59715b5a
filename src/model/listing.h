// Cleaning of listing descriptions before they are published.
#pragma once
#include <string>
#include <string_view>

namespace model {

// Plain text for a public listing: markup, e-mail and web addresses and control characters removed,
// runs of blanks and blank lines shortened, lines trimmed, at most 1500 characters.
std::string SanitiseListingDescription(std::string_view raw);

}  // namespace model
