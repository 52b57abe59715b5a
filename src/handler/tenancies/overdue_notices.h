// The overdue-rent notices of a New Zealand tenancy: the 90-day window rule, the tracker, the
// printable notice, and recording a notice as issued (stored, then filed, signed and mailed).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"
#include "templates/tenancies/overdue_notices.h"

namespace jurisdiction {
struct Config;
}

namespace handler {

// The number of the next notice: 1 with no notice, or when the latest window start (the largest
// readable "YYYY-MM-DD" window_start) lies more than 90 days before today in the jurisdiction's
// zone; otherwise the count of notices of that window plus one (4 and more: the window is full).
int nextNoticeNumber(const std::vector<html::OverdueNoticeRow>& notices, const jurisdiction::Config& rules,
                     const runtime::Clock& clock);

// The routes serve tenancies whose property is in New Zealand (the property's rules, as the
// rent ledger reads them); any other tenancy, or one not the owner's, answers 404.
// GET /app/tenancies/{id}/overdue-notices
void UIOverdueNoticeTracker(Handler& h, http::Request& req, http::Response& res);
// GET /app/tenancies/{id}/overdue-notice
void UIOverdueNoticeGenerate(Handler& h, http::Request& req, http::Response& res);
// GET /app/tenancies/{id}/overdue-notice.pdf: the notice the page shows as its PDF to download
// (drawn from the same record the recorded notice's mail draws; not filed, no signature note).
void UIOverdueNoticePDF(Handler& h, http::Request& req, http::Response& res);
// POST /app/tenancies/{id}/overdue-notice: records the notice the page showed, recomputed now.
void UIOverdueNoticeRecord(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
