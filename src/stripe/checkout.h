// The card-payment service (Stripe): hosted checkout sessions, their retrieval and refunds of a
// payment intent, each call authenticated with the secret API key.
#pragma once
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stripe {

inline constexpr std::string_view kDefaultAPIBase = "https://api.stripe.com";

// A failed call: "stripe: <step>: ..."; status is the HTTP status (0 for a transport failure).
class Error : public std::runtime_error {
 public:
  Error(int status, const std::string& what) : std::runtime_error(what), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// A one-item payment checkout with an inline price of a product.
struct CheckoutParams {
  std::string Product;
  long long UnitAmount = 0;
  std::string Currency;
  std::string SuccessURL, CancelURL;
  std::vector<std::pair<std::string, std::string>> Metadata;
  std::string CustomerEmail;  // empty: not sent
};

struct CheckoutSession {
  std::string ID, URL, Status, PaymentStatus;
  std::string PaymentIntent;  // the id, from a string or an expanded object; empty when none
};

class Checkout {
 public:
  virtual ~Checkout() = default;
  // Each call throws Error on failure.
  virtual CheckoutSession CreateSession(const CheckoutParams& p) const = 0;
  // Retrieval bounded by timeout (the caller's remaining budget).
  virtual CheckoutSession GetSession(const std::string& id, std::chrono::milliseconds timeout) const = 0;
  // A refund of the whole payment, reason "requested_by_customer"; gives the refund's id.
  virtual std::string RefundPaymentIntent(const std::string& paymentIntent) const = 0;
};

// The form body of a session creation (exposed for tests).
std::string CheckoutForm(const CheckoutParams& p);

// The HTTP client: apiBase without a trailing "/" (kDefaultAPIBase in production).
std::shared_ptr<Checkout> NewHTTPCheckout(std::string apiBase, std::string secretKey,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace stripe
