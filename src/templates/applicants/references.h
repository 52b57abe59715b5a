// Reference check pages: the landlord's card page (create form or working card), the reference
// section of the applicant page, and the referee's questionnaire with its thank-you page.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "handler/applicants/references.h"
#include "http/context.h"
#include "templates/html.h"

namespace html {

// The text of a question of a kind ("ref.q." + kind + "." + key).
std::string refQ(const http::RequestContext& ctx, std::string_view kind, std::string_view key);

void ReferenceCardPage(Html& h, const http::RequestContext& ctx, const applicants::ReferenceCardData& d);

// The applicant page's list of the owner's cards with one new-card link per kind.
void ReferenceChecksSection(Html& h, const http::RequestContext& ctx, std::string_view profileID,
                            const std::vector<applicants::ReferenceCardSummary>& cards);

void ReferenceRespondPage(Html& h, const http::RequestContext& ctx, const applicants::ReferenceRespondData& d);
void ReferenceRespondThanksPage(Html& h, const http::RequestContext& ctx);

}  // namespace html
