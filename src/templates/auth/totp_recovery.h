// The pages of the two-factor recovery: link sent, the questions, and recovery failed.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

void TOTPRecoverySentPage(Html& h, const http::RequestContext& ctx, std::string_view email);
// labels: the question texts in order; field i is named "q" + i.
void TOTPRecoveryQuestionsPage(Html& h, const http::RequestContext& ctx, std::string_view token,
                               const std::vector<std::string>& labels);
void TOTPRecoveryFailedPage(Html& h, const http::RequestContext& ctx, std::string_view message);

}  // namespace html
