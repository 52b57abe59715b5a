// The automatic check of a new feature request before it reaches the shared board.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace handler {

struct ModerationResult {
  bool clean = true;
  std::optional<std::string> note;  // "Auto-hidden: " and the reasons joined by "; " when not clean
};

// Looks for a web link, an e-mail address, a phone number, a listed rude word (whole words only,
// any case) and shouting (more than half of the bytes ASCII capitals, for texts of 20 bytes or
// more). Reasons come in that order.
ModerationResult moderateContent(std::string_view text);

}  // namespace handler
