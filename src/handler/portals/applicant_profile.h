// The applicant's rental profile (cloud edition, applicant router): the profile page and its save,
// the earlier addresses and referees, and the completeness panel. The one completeness figure is
// read here (loadProfileCompleteness) for the panel and for the shares page alike.
#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "model/applicant_profile.h"
#include "templates/portals/applicant_profile.h"

namespace store {
class Querier;
}

namespace handler {

// The applicant's calendar date ("YYYY-MM-DD" in New Zealand).
std::string applicantToday(const Handler& h);

std::vector<html::RentalHistoryEntry> loadRentalHistory(Handler& h, std::string_view profileID);
std::vector<html::ReferenceEntry> loadReferences(Handler& h, std::string_view profileID);

// The profile's completeness by the one rule, read in one statement of the scope q (a profile's
// scope), as of now.
model::Completeness loadProfileCompleteness(store::Querier& q, std::string_view profileID,
                                            std::chrono::system_clock::time_point now);
// The same in a read-only scope of its own; a read that fails counts every item as missing.
model::Completeness loadProfileCompleteness(Handler& h, std::string_view profileID);

void UIApplicantProfilePage(Handler& h, http::Request& req, http::Response& res);       // GET /apply/profile
void UIApplicantProfileUpdate(Handler& h, http::Request& req, http::Response& res);     // POST /apply/profile
void UIApplicantRentalHistoryAdd(Handler& h, http::Request& req, http::Response& res);  // POST .../rental-history
void UIApplicantRentalHistoryDelete(Handler& h, http::Request& req, http::Response& res);
void UIApplicantReferenceAdd(Handler& h, http::Request& req, http::Response& res);  // POST .../references
void UIApplicantReferenceDelete(Handler& h, http::Request& req, http::Response& res);
void UIApplicantCompleteness(Handler& h, http::Request& req, http::Response& res);  // GET /apply/completeness

}  // namespace handler
