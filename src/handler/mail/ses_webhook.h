// Amazon SES bounce and complaint reports, delivered by an SNS topic: the signed envelope is
// checked against the configured topic and its signing certificate, then every bounce and complaint
// is stored and the tenants whose address bounced for good or complained are flagged.
#pragma once
#include <map>
#include <mutex>
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// Checks SNS message signatures; keeps each fetched signing certificate by its URL.
class SNSVerifier {
 public:
  // caFile: trusted roots for fetching certificates and subscription URLs; empty: the system's.
  explicit SNSVerifier(std::string caFile = {}) : caFile_(std::move(caFile)) {}
  // Empty when the envelope (a parsed JSON object's text fields) is from the topic and correctly
  // signed; otherwise the reason it is not.
  std::string Check(const runtime::Config& cfg, const std::map<std::string, std::string>& env);
  // A plain HTTPS GET (5 s, at most maxBytes); throws std::runtime_error when it cannot be fetched
  // (or, with requireOK, answers anything but 200).
  std::string Fetch(const std::string& url, size_t maxBytes, bool requireOK = true) const;

 private:
  std::string caFile_;
  std::mutex mu_;
  std::map<std::string, std::string> certs_;  // URL -> PEM
};

// POST /webhooks/ses and /callback/ses. Answers only a status: 400 unreadable, 403 not from the
// topic or not signed by it (nothing stored or fetched), 200 otherwise.
void SESWebhook(Handler& h, SNSVerifier& verifier, http::Request& req, http::Response& res);

// Marks every owner's tenants with this address (lower case) as bounced, keeping a first reason.
void flagTenantBounce(Handler& h, const std::string& email, const std::string& reason);

}  // namespace handler
