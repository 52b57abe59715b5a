// The property manager's enquiry pipeline: leads from the public side, filtered by stage, moved
// through five stages and deleted.
#pragma once
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

inline constexpr std::array<std::string_view, 5> kPMLeadStages = {"new", "contacted", "viewing", "applied", "decided"};
inline constexpr int kPMLeadsShown = 200;

bool isPMLeadStage(std::string_view stage);

void UIPMEnquiriesList(Handler& h, http::Request& req, http::Response& res);         // GET /app/pm/enquiries
void UIPMEnquirySetStage(Handler& h, http::Request& req, http::Response& res);       // POST .../{id}/stage
void UIPMEnquiryMarkContacted(Handler& h, http::Request& req, http::Response& res);  // POST .../{id}/contacted
void UIPMEnquiryDelete(Handler& h, http::Request& req, http::Response& res);         // POST .../{id}/delete

}  // namespace handler
