// Mail to the operator about something that needs a person, and the logo that mails carry.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "runtime/config.h"

namespace mailer {
class Sender;
}

namespace handler {

// Mails "[TallowBrook Alert] <subject>" to the operator (OverlordSeedEmail) through the SMTP
// settings, test mode off. Skipped with a warning when SMTP or the recipient is not set; a
// failure is logged, never passed on. `sender` replaces the SMTP transport (tests).
void alertAdmin(const runtime::Config& cfg, std::string_view subject, std::string_view body,
                mailer::Sender* sender = nullptr);

// The embedded logo.png, loaded once per process; nothing when it is missing (warned once).
const std::optional<std::string>& logoPNG();

}  // namespace handler
