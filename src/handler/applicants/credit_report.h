// A landlord's paid credit report on an applicant as the bureau returned it: read from the stored
// answer for the landlord who ordered it (and nobody else), shown on the applicant's page and
// drawn as a PDF.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace store {
class Store;
}

namespace applicants {

struct CreditReport {
  std::optional<long long> Score;  // absent when the bureau gave none
  std::string Status;              // the bureau's status of the enquiry ("complete")
  // The bureau's findings, in the order it gave them: each member of its detail, then any other
  // member of the answer, as label and text (a nested value as its JSON).
  std::vector<std::pair<std::string, std::string>> Findings;
  std::string Date;  // "05 Mar 2026": when the enquiry was made (New Zealand date)
};

// The report in a stored answer; nullopt when the text is not a JSON object.
std::optional<CreditReport> ParseCreditReport(std::string_view stored);

// The newest ready report the owner ordered on the profile; nullopt when the owner has none.
std::optional<CreditReport> LoadCreditReport(store::Store& db, std::string_view ownerID, std::string_view profileID);

}  // namespace applicants

namespace handler {

// GET /app/applicants/{id}/credit-report.pdf: the report of the owner's live share id, as a PDF;
// 404 for any account but the one that ordered it.
void UIApplicantCreditReportPDF(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
