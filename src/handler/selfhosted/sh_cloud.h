// The instance's own cloud page: its link to a cloud account, the last check-in, the grant, the
// mail transport in use and the last failure talking to the cloud; and linking by a code.
#pragma once
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// "SMTP", "Cloud relay" or "None": the transport mail goes out by right now.
std::string mailTransportName(const Handler& h);

// GET /app/sh/cloud.
void UISHCloudPage(Handler& h, http::Request& req, http::Response& res);
// POST /app/sh/cloud/link: sends the code, signed with the machine key, to the cloud's
// /api/sh/register; on success keeps the account and checks in at once.
void UISHCloudLink(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
