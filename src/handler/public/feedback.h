// The feature-request board: list with search and filters, new requests (moderated), the vote
// toggle and the author's delete.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/feedback: visible requests and the account's own hidden ones, top 100 by votes.
void UIFeedbackList(Handler& h, http::Request& req, http::Response& res);
// POST /app/feedback
void UIFeedbackCreate(Handler& h, http::Request& req, http::Response& res);
// POST /app/feedback/{id}/vote: 404 for an unknown request or another account's hidden one.
void UIFeedbackVote(Handler& h, http::Request& req, http::Response& res);
// DELETE /app/feedback/{id}: the author's own request with its votes; 404 otherwise.
void UIFeedbackDelete(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
