// The credit bureau's HTTP client over libcurl.
#include "centrix/client.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "http/curl_capture.h"

namespace centrix {
namespace {

// Turns one person's details into one POST and folds what comes back, failures included, into a
// CreditReportResult. GetCreditReport builds the JSON with EnquiryBody, runs a blocking curl
// transfer on a handle of its own, then hands a 200 body to ParseCreditReport. Each stage fills in
// its part of the result, so Raw stays unset until the transfer has succeeded and Report until
// parsing has.
constexpr size_t kMaxBody = 4u << 20;

// curl calls this during a transfer as long as NOPROGRESS is 0. A non-zero result makes
// curl_easy_perform give up, and the caller reports that as "centrix: http: ...".
int progress(void* u, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::stop_token*>(u)->stop_requested() ? 1 : 0;
}

class HTTPClient final : public Client {
 public:
  HTTPClient(std::string base, std::string key, std::chrono::milliseconds timeout)
      : base_(std::move(base)), key_(std::move(key)), timeout_(timeout) {}

  CreditReportResult GetCreditReport(std::stop_token stop, const std::string& firstName, const std::string& lastName,
                                     const std::string& dateOfBirth, const std::string& email) const override {
    CreditReportResult r;
    std::string body;
    try {
      // dump() throws on text that is not valid UTF-8, so the body is built inside the try.
      body = EnquiryBody(firstName, lastName, dateOfBirth, email);
    } catch (const std::exception& e) {
      r.Error = std::string("centrix: marshal request: ") + e.what();
      return r;
    }
    std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
    if (!c) {
      r.Error = "centrix: build request: curl init failed";
      return r;
    }
    const std::string url = base_ + "/v1/enquiry";
    // An empty "Expect:" stops libcurl from adding "Expect: 100-continue" and waiting for an
    // interim reply on larger bodies.
    curl_slist* hdrs = curl_slist_append(nullptr, "Expect:");
    hdrs = curl_slist_append(hdrs, ("Authorization: Bearer " + key_).c_str());
    hdrs = curl_slist_append(hdrs, "Content-Type: application/json");
    hdrs = curl_slist_append(hdrs, "Accept: application/json");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> hold(hdrs, curl_slist_free_all);
    std::string answer;
    curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(c.get(), CURLOPT_POST, 1L);
    // curl keeps this pointer without copying the bytes, so body must stay alive and unchanged
    // until the perform returns.
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, hdrs);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &http::CurlCollectBody<kMaxBody>);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &answer);
    // curl reads 0 as no time limit, so a timeout of 0 is raised to 1 ms instead of leaving the
    // call unbounded.
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, timeout_.count())));
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, &stop);
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    const CURLcode rc = curl_easy_perform(c.get());
    if (rc == CURLE_WRITE_ERROR) {
      r.Error = "centrix: read body: response too large";
      return r;
    }
    if (rc != CURLE_OK) {
      r.Error = std::string("centrix: http: ") + curl_easy_strerror(rc);
      return r;
    }
    long status = 0;
    curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
    // Kept before the status check so that a refusal such as a 500 still carries its whole body,
    // while Error quotes at most 200 bytes of it.
    r.Raw = answer;
    if (status != 200) {
      r.Error = "centrix: status " + std::to_string(status) + ": " + answer.substr(0, 200);
      return r;
    }
    try {
      r.Report = ParseCreditReport(answer);
    } catch (const std::exception& e) {
      r.Error = std::string("centrix: parse response: ") + e.what();
    }
    return r;
  }

 private:
  std::string base_, key_;
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::string EnquiryBody(const std::string& firstName, const std::string& lastName, const std::string& dateOfBirth,
                        const std::string& email) {
  // ordered_json writes members in the order they are inserted, so the assignments below must stay
  // alphabetical.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (!dateOfBirth.empty()) j["dateOfBirth"] = dateOfBirth;
  j["email"] = email;
  j["firstName"] = firstName;
  j["lastName"] = lastName;
  return j.dump();
}

CreditReportResponse ParseCreditReport(const std::string& body) {
  const auto j = nlohmann::json::parse(body);
  // Valid JSON such as [] would otherwise find no members and pass as an empty report.
  if (!j.is_object()) throw std::runtime_error("answer is not an object");
  CreditReportResponse r;
  auto text = [&](const char* name, std::string& out) {
    auto it = j.find(name);
    // A missing or null member leaves the field empty; only a present value of another type is an
    // error.
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) throw std::runtime_error(std::string(name) + " is not a string");
    out = it->get<std::string>();
  };
  text("referenceId", r.ReferenceID);
  text("status", r.Status);
  if (auto it = j.find("score"); it != j.end() && !it->is_null()) {
    // 712 is taken; "712" and 712.0 are refused, not converted.
    if (!it->is_number_integer()) throw std::runtime_error("score is not an integer");
    r.Score = it->get<long long>();
  }
  return r;
}

std::shared_ptr<Client> NewHTTPClient(std::string baseURL, std::string apiKey, std::chrono::milliseconds timeout) {
  return std::make_shared<HTTPClient>(std::move(baseURL), std::move(apiKey), timeout);
}

}  // namespace centrix
