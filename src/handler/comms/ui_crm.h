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

// Whether the log's search text can go through the bodies' trigram index: three characters or more
// (the index's pieces). Shorter texts are matched entry by entry.
bool crmIndexedSearch(std::string_view text);
// The text as a full-text phrase for crm_log_text: in double quotes, its own double quotes doubled.
std::string crmSearchPhrase(std::string_view text);

// Past this many entries found by index the log's search walks the log instead: the index's
// entries are each read and then sorted, while walking the log newest first stops at a page, which a
// text this many entries hold soon fills (at 2,000 properties a street's 700 entries are found by
// reading some 300 of the owner's 4,000).
inline constexpr long kCRMIndexedSearchMax = 250;
// Entries a page of the log, newest first (older pages by the `before` cursor).
inline constexpr int kCRMPageSize = 50;

void UICRMList(Handler& h, http::Request& req, http::Response& res);
void UICRMNew(Handler& h, http::Request& req, http::Response& res);
void UICRMCreate(Handler& h, http::Request& req, http::Response& res);
void UICRMDelete(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
