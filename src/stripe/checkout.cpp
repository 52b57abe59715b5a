// The card-payment service's HTTP client over libcurl (form-encoded requests, JSON answers).
#include "stripe/checkout.h"

#include <curl/curl.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "http/curl_capture.h"
#include "http/url.h"

namespace stripe {
namespace {

// Turns each checkout operation into one blocking HTTP request made by call, which gives back a
// JSON object from a status 200 answer or throws Error. The public methods then pick out the
// fields they need and throw as well when a needed one is absent. The status in Error tells the
// cases apart: 0 when the transfer failed, the HTTP status for a refusal, and 200 for an answer
// that could not be used. Every request has its own curl handle, and the client's fields don't
// change after construction.
constexpr size_t kMaxBody = 1u << 20;

// A missing field, a null and a value of another type all read as "", so callers test for empty
// and need no JSON exception handling.
std::string text(const nlohmann::json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

CheckoutSession sessionOf(const nlohmann::json& j) {
  CheckoutSession s;
  s.ID = text(j, "id");
  s.URL = text(j, "url");
  s.Status = text(j, "status");
  s.PaymentStatus = text(j, "payment_status");
  // The service sends this field as an id, as an expanded object or as null. Null matches neither
  // branch and leaves the id empty.
  if (auto it = j.find("payment_intent"); it != j.end()) {
    if (it->is_string()) s.PaymentIntent = it->get<std::string>();
    else if (it->is_object()) s.PaymentIntent = text(*it, "id");
  }
  return s;
}

class HTTPCheckout final : public Checkout {
 public:
  HTTPCheckout(std::string base, std::string key, std::chrono::milliseconds timeout)
      : base_(std::move(base)), key_(std::move(key)), timeout_(timeout) {}

  CheckoutSession CreateSession(const CheckoutParams& p) const override {
    auto j = call("create checkout session", "POST", "/v1/checkout/sessions", CheckoutForm(p), timeout_);
    auto s = sessionOf(j);
    // A session is of use only with an id to retrieve it by and a page to send the payer to, so a
    // 200 answer without both counts as a failure.
    if (s.ID.empty() || s.URL.empty()) throw Error(200, "stripe: create checkout session: answer without id or url");
    return s;
  }
  CheckoutSession GetSession(const std::string& id, std::chrono::milliseconds timeout) const override {
    // The caller can shorten the client's own timeout but not extend it: against 20 s, a budget of
    // 5 s gives 5 s and one of 30 s gives 20 s.
    auto s = sessionOf(call("retrieve checkout session", "GET", "/v1/checkout/sessions/" + http::PathEscape(id), "",
                            std::min(timeout, timeout_)));
    if (s.ID.empty()) throw Error(200, "stripe: retrieve checkout session: answer without id");
    return s;
  }
  std::string RefundPaymentIntent(const std::string& paymentIntent) const override {
    http::Values v;
    // No amount is sent, which makes the service refund the whole payment.
    v.Add("payment_intent", paymentIntent);
    v.Add("reason", "requested_by_customer");
    const std::string id = text(call("create refund", "POST", "/v1/refunds", v.Encode(), timeout_), "id");
    if (id.empty()) throw Error(200, "stripe: create refund: answer without id");
    return id;
  }

 private:
  nlohmann::json call(const char* step, const std::string& method, const std::string& path, const std::string& body,
                      std::chrono::milliseconds timeout) const {
    std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
    if (!c) throw Error(0, std::string("stripe: ") + step + ": curl init failed");
    const std::string url = base_ + path;
    // An empty Expect header keeps libcurl from holding back a larger body while it waits for "100
    // Continue".
    curl_slist* hdrs = curl_slist_append(nullptr, "Expect:");
    hdrs = curl_slist_append(hdrs, ("Authorization: Bearer " + key_).c_str());
    if (method == "POST") hdrs = curl_slist_append(hdrs, "Content-Type: application/x-www-form-urlencoded");
    // libcurl keeps the list by pointer, so it must live until the transfer is over.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> hold(hdrs, curl_slist_free_all);
    std::string answer;
    curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
    if (method == "POST") {
      curl_easy_setopt(c.get(), CURLOPT_POST, 1L);
      // The body is not copied either; it has to outlive curl_easy_perform.
      curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
      curl_easy_setopt(c.get(), CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, hdrs);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &http::CurlCollectBody<kMaxBody>);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &answer);
    // To libcurl a timeout of 0 means no limit, so a spent budget of zero or less becomes 1 ms.
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, timeout.count())));
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    const CURLcode rc = curl_easy_perform(c.get());
    if (rc != CURLE_OK) throw Error(0, std::string("stripe: ") + step + ": http: " + curl_easy_strerror(rc));
    long status = 0;
    curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
    // With exceptions off, bad JSON gives a discarded value that is not an object. An HTML error
    // page is therefore still reported with its status and first 200 bytes.
    nlohmann::json j = nlohmann::json::parse(answer, nullptr, false);
    if (status != 200) {
      std::string message = answer.substr(0, 200);
      if (j.is_object() && j.contains("error") && j["error"].is_object()) {
        const auto& e = j["error"];
        message = text(e, "code").empty() ? text(e, "message") : text(e, "code") + ": " + text(e, "message");
      }
      throw Error(static_cast<int>(status),
                  std::string("stripe: ") + step + ": status " + std::to_string(status) + ": " + message);
    }
    if (!j.is_object()) throw Error(static_cast<int>(status), std::string("stripe: ") + step + ": answer is not JSON");
    return j;
  }

  std::string base_, key_;
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::string CheckoutForm(const CheckoutParams& p) {
  http::Values v;
  v.Add("mode", "payment");
  v.Add("line_items[0][quantity]", "1");
  v.Add("line_items[0][price_data][currency]", p.Currency);
  v.Add("line_items[0][price_data][product]", p.Product);
  // The amount is in the currency's smallest unit: 2000 with nzd is NZ$20.00.
  v.Add("line_items[0][price_data][unit_amount]", std::to_string(p.UnitAmount));
  v.Add("success_url", p.SuccessURL);
  v.Add("cancel_url", p.CancelURL);
  // Each pair becomes a field of its own, so owner_id is sent as metadata[owner_id].
  for (const auto& [k, val] : p.Metadata) v.Add("metadata[" + k + "]", val);
  if (!p.CustomerEmail.empty()) v.Add("customer_email", p.CustomerEmail);
  return v.Encode();
}

std::shared_ptr<Checkout> NewHTTPCheckout(std::string apiBase, std::string secretKey,
                                          std::chrono::milliseconds timeout) {
  return std::make_shared<HTTPCheckout>(std::move(apiBase), std::move(secretKey), timeout);
}

}  // namespace stripe
