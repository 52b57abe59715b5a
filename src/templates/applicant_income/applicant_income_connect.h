// The applicant portal's page before a bank is connected for income: what open banking shares,
// a button to the bank's consent and a way back to the income page.
#pragma once
#include "http/context.h"
#include "templates/html.h"

namespace html {

void ApplicantIncomeConnectInfoPage(Html& h, const http::RequestContext& ctx);

}  // namespace html
