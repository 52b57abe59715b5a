// The checkout client against the loopback fake: the form it sends, the session states it reads,
// refunds, and the service's refusals.
#include "stripe/checkout.h"

#include <gtest/gtest.h>

#include "http/url.h"
#include "stripe/testing/fake_stripe.h"

namespace stripe {
namespace {

// Runs the real HTTP client against a FakeStripe on loopback, so a test sees both the request as
// it arrived and what the client made of the answer. The values built here are ones the fake
// checks when a session is created; changing the amount, the currency or the end of a return URL
// makes it answer 400. Each test has a fake of its own that numbers sessions and refunds from one,
// which is why fixed ids can be expected. Failures are brought about with setMode or setSession,
// and FAIL() catches a call that should have thrown.
CheckoutParams params(std::string email = "") {
  CheckoutParams p;
  p.Product = "prod_apply_verified";
  p.UnitAmount = 2000;
  p.Currency = "nzd";
  p.SuccessURL = "https://tallowbrook.test/app/applicants/s1?flash=flash.credit_check_ordered";
  p.CancelURL = "https://tallowbrook.test/app/applicants/s1?flash=ERR:flash.payment_cancelled";
  p.Metadata = {{"owner_id", "o1"}, {"profile_id", "p1"}, {"credit_request_id", "r1"}};
  p.CustomerEmail = std::move(email);
  return p;
}

TEST(StripeCheckout, CreateSendsTheFormAndReadsTheSession) {
  stripefake::FakeStripe fake("sk_1");
  auto c = NewHTTPCheckout(fake.origin(), "sk_1");
  auto s = c->CreateSession(params("ll@example.com"));
  EXPECT_EQ(s.ID, "cs_test_1");
  EXPECT_EQ(s.URL, fake.origin() + "/pay/cs_test_1");
  EXPECT_EQ(s.Status, "open");
  EXPECT_EQ(s.PaymentIntent, "");
  auto seen = fake.requests("POST", "/v1/checkout/sessions");
  // An ASSERT, because seen[0] is read next and would be out of range if nothing had been
  // recorded.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].authorization, "Bearer sk_1");
  auto f = http::ParseQuery(seen[0].body);
  EXPECT_EQ(f.Get("metadata[credit_request_id]"), "r1");
  EXPECT_EQ(f.Get("customer_email"), "ll@example.com");
  EXPECT_EQ(f.Get("cancel_url"), "https://tallowbrook.test/app/applicants/s1?flash=ERR:flash.payment_cancelled");
  // Without an address no customer_email is sent.
  c->CreateSession(params());
  // Index 1 is the second creation; the fake keeps requests in order of arrival.
  EXPECT_FALSE(http::ParseQuery(fake.requests("POST", "/v1/checkout/sessions")[1].body).Has("customer_email"));
  // A refused creation and another key are errors carrying the status.
  fake.setMode("create-fail");
  try {
    c->CreateSession(params());
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.status(), 400);
  }
  fake.setMode("ok");
  try {
    NewHTTPCheckout(fake.origin(), "sk_other")->CreateSession(params());
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.status(), 401);
    // The fake's answer to a wrong key has no code, so the client reports the message alone.
    EXPECT_NE(std::string(e.what()).find("Invalid API Key provided"), std::string::npos);
  }
}

TEST(StripeCheckout, RetrievalReadsEachState) {
  stripefake::FakeStripe fake;
  auto c = NewHTTPCheckout(fake.origin(), "sk_test_fake");
  // One session serves all the cases and only its state changes. As the fake's first session it
  // has the payment intent pi_1.
  const std::string id = c->CreateSession(params()).ID;
  struct Case {
    const char* state;
    const char* status;
    const char* paymentStatus;
    const char* intent;
    int errorStatus;  // 0: answered
  };
  // "paid" sends the intent as a string and "paid-expanded" as an object, and both must read as
  // pi_1. "paid-no-intent" sends null, which must read as empty.
  const Case cases[] = {
      {"open", "open", "unpaid", "", 0},
      {"paid", "complete", "paid", "pi_1", 0},
      {"paid-expanded", "complete", "paid", "pi_1", 0},
      {"paid-no-intent", "complete", "paid", "", 0},
      {"complete-unpaid", "complete", "unpaid", "", 0},
      {"expired", "expired", "unpaid", "", 0},
      {"404", "", "", "", 404},
      {"500", "", "", "", 500},
  };
  for (const auto& k : cases) {
    // Names the state in a failure message, as the same checks run for each row.
    SCOPED_TRACE(k.state);
    fake.setSession(id, k.state);
    if (k.errorStatus) {
      try {
        c->GetSession(id, std::chrono::seconds(5));
        FAIL();
      } catch (const Error& e) {
        EXPECT_EQ(e.status(), k.errorStatus);
      }
      continue;
    }
    auto s = c->GetSession(id, std::chrono::seconds(5));
    EXPECT_EQ(s.Status, k.status);
    EXPECT_EQ(s.PaymentStatus, k.paymentStatus);
    EXPECT_EQ(s.PaymentIntent, k.intent);
  }
}

TEST(StripeCheckout, RefundOfAPaymentIntent) {
  stripefake::FakeStripe fake;
  auto c = NewHTTPCheckout(fake.origin(), "sk_test_fake");
  EXPECT_EQ(c->RefundPaymentIntent("pi_7"), "re_1");
  auto seen = fake.requests("POST", "/v1/refunds");
  ASSERT_EQ(seen.size(), 1u);
  // The whole body is compared, so the order of the fields counts and an added amount would fail
  // the test.
  EXPECT_EQ(seen[0].body, "payment_intent=pi_7&reason=requested_by_customer");
  fake.setMode("refund-fail");
  try {
    c->RefundPaymentIntent("pi_7");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.status(), 400);
    // Here the answer has a code, which the client puts before the message.
    EXPECT_NE(std::string(e.what()).find("charge_already_refunded"), std::string::npos);
  }
}

}  // namespace
}  // namespace stripe
