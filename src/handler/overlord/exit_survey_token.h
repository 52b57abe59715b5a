// The proof carried by an exit-survey link sent to the owner of a silent self-hosted instance.
#pragma once
#include <string>
#include <string_view>

namespace handler {

// The first 32 lower-case hex characters of HMAC-SHA256 keyed with secret over
// "sh-exit-survey:" + instanceID + ":" + email. Never fails.
std::string exitSurveyToken(std::string_view instanceID, std::string_view email, std::string_view secret);

}  // namespace handler
