// The credit bureau (Centrix): one consumer credit enquiry per call, the parsed answer together
// with the response body exactly as received.
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace centrix {

struct CreditReportResponse {
  std::string ReferenceID;
  std::optional<long long> Score;
  std::string Status;
};

// What an enquiry gave: the parsed answer (only on success), the raw body (whenever one was read)
// and the error text (empty on success), prefixed "centrix: ...".
struct CreditReportResult {
  std::optional<CreditReportResponse> Report;
  std::optional<std::string> Raw;
  std::string Error;
  bool ok() const { return Error.empty(); }
};

class Client {
 public:
  virtual ~Client() = default;
  // One enquiry for the person; dateOfBirth "YYYY-MM-DD" or empty. A stop request ends the call
  // ("centrix: http: ..."). Never throws.
  virtual CreditReportResult GetCreditReport(std::stop_token stop, const std::string& firstName,
                                             const std::string& lastName, const std::string& dateOfBirth,
                                             const std::string& email) const = 0;
};

// The enquiry body: compact JSON, members in name order, "dateOfBirth" only when given.
std::string EnquiryBody(const std::string& firstName, const std::string& lastName, const std::string& dateOfBirth,
                        const std::string& email);

// Parses a 200 body; throws std::runtime_error with the cause when it does not parse.
CreditReportResponse ParseCreditReport(const std::string& body);

// The HTTP client: POST baseURL + "/v1/enquiry" (baseURL taken as it stands), bearer apiKey, each
// call bounded by timeout.
std::shared_ptr<Client> NewHTTPClient(std::string baseURL, std::string apiKey,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace centrix
