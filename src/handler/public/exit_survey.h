// The exit survey of silent self-hosted instances (cloud edition): a standalone page reached by a
// signed link, one answer row per submission.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /exit-survey?lid=&email=&token=: the questionnaire, or 400 "Invalid link".
void UIExitSurveyPage(Handler& h, http::Request& req, http::Response& res);
// POST /exit-survey: 400 "bad form", "Invalid link" or "Invalid q1"; else one sh_exit_surveys row
// and the thank-you page, or a page saying the answers were not saved.
void UIExitSurveyPost(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
