/*
 * Computes a keyed token from its arguments alone, so equal inputs give equal tokens.
 */
#include "handler/overlord/exit_survey_token.h"

#include "auth/token.h"
#include "runtime/ids.h"

namespace handler {

std::string exitSurveyToken(std::string_view instanceID, std::string_view email, std::string_view secret) {
  std::string text = "sh-exit-survey:";
  text.append(instanceID).append(":").append(email);
  // 32 hex digits keep the first 16 of the digest's 32 bytes.
  return runtime::Hex(auth::HmacSHA256(secret, text)).substr(0, 32);
}

}  // namespace handler
