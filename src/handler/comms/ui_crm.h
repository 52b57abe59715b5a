// The communications log's pages: the list (GET /app/crm), the entry form (GET /app/crm/new), its
// post (POST /app/crm) and the in-place delete (DELETE /app/crm/{id}).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/config.h"

namespace handler {

// A form's "YYYY-MM-DDTHH:MM" as a wall-clock time of the zone; nothing for any other text.
std::optional<jurisdiction::TimePoint> crmFormTime(std::string_view value, const jurisdiction::Zone& zone);

// Whether the log's search text goes through the bodies' trigram index: three characters or more
// and none of LIKE's "%", "_" (wildcards there, as the search has always taken them) or "\"
// (PostgreSQL's escape). Other texts are matched entry by entry.
bool crmIndexedSearch(std::string_view text);
// The text as a full-text phrase for crm_log_text: in double quotes, its own double quotes doubled.
std::string crmSearchPhrase(std::string_view text);

// Past this many entries found by index the log's search walks the log instead.
inline constexpr long kCRMIndexedSearchMax = 1000;
// Entries a page of the log, newest first (older pages by the `before` cursor).
inline constexpr int kCRMPageSize = 50;

void UICRMList(Handler& h, http::Request& req, http::Response& res);
void UICRMNew(Handler& h, http::Request& req, http::Response& res);
void UICRMCreate(Handler& h, http::Request& req, http::Response& res);
void UICRMDelete(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
