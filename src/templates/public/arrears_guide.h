// The help page on what a landlord can do about overdue rent.
#pragma once
#include <string_view>

#include "http/context.h"
#include "jurisdiction/config.h"
#include "templates/html.h"
#include "templates/law_choice.h"

namespace html {

// rules: the jurisdiction whose notice periods, sections and tribunal the steps quote. nz: the New
// Zealand page (five steps, the tenancy authority's links); otherwise four steps and a disclaimer
// that names the state authority. today: the local date the reminder opens with.
// law: the chooser between the jurisdictions the account holds (null on a page about one tenancy).
void ArrearsGuidePage(Html& h, const http::RequestContext& ctx, const jurisdiction::Config& rules, bool nz,
                      std::string_view today, std::string_view tribunalURL, const LawChoice* law = nullptr);

}  // namespace html
