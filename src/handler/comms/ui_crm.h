// The communications log's pages: the list (GET /app/crm), the entry form (GET /app/crm/new), its
// post (POST /app/crm) and the in-place delete (DELETE /app/crm/{id}).
#pragma once
#include <optional>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/config.h"

namespace handler {

// A form's "YYYY-MM-DDTHH:MM" as a wall-clock time of the zone; nothing for any other text.
std::optional<jurisdiction::TimePoint> crmFormTime(std::string_view value, const jurisdiction::Zone& zone);

void UICRMList(Handler& h, http::Request& req, http::Response& res);
void UICRMNew(Handler& h, http::Request& req, http::Response& res);
void UICRMCreate(Handler& h, http::Request& req, http::Response& res);
void UICRMDelete(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
