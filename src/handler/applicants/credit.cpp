// Landlord-ordered credit checks: a NZ$20 checkout per order, settled when the landlord views the
// applicant (never by a webhook), a bureau enquiry in the background or a live report of the same
// applicant reused, and every failure after payment refunded.
#include "handler/applicants/credit.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "centrix/client.h"
#include "handler/applicants/pipeline.h"
#include "handler/bond/bond_lodge.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "mailer/wording.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "stripe/checkout.h"

namespace applicants {
namespace {

// Takes a landlord's credit check order from consent to report or refund, with the
// credit_report_requests row as shared state. Checkout inserts it as pending_payment and stores
// the Stripe session id; checkAndActivateLLCreditCheck moves it to pending_report once paid;
// resolvePaidOrder links a live report or starts triggerCentrixCreditReport, which stores the
// report and then sets ready. Failures after payment go through failCreditRequest, as do orders
// the sweep finds stuck. Status moves name the expected old status in their WHERE clause, so the
// database settles races. The first helpers cut report JSON apart as text.
void skipSpace(std::string_view s, size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
}

// The end of the JSON string starting at s[i] == '"' (one past its closing quote).
size_t stringEnd(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    // A backslash takes the next character with it, so an escaped quote doesn't end the string:
    // for the six characters "a\"b" starting at 0 the result is 6.
    if (s[i] == '\\') ++i;
    else if (s[i] == '"') return i + 1;
  }
  throw std::runtime_error("unterminated string");
}

// The end of the JSON value starting at s[i] (already validated as a whole document).
size_t valueEnd(std::string_view s, size_t i) {
  if (s[i] == '"') return stringEnd(s, i);
  // One depth counter serves both bracket kinds, which is enough because the caller has already
  // had the whole document accepted as JSON.
  if (s[i] == '{' || s[i] == '[') {
    int depth = 0;
    for (; i < s.size(); ++i) {
      if (s[i] == '"') {
        // Jumps over strings whole, so brackets inside them don't count: {"a":"}"} ends at 9, not
        // at the brace within the value. The minus one makes up for the loop's own increment.
        i = stringEnd(s, i) - 1;
      } else if (s[i] == '{' || s[i] == '[') {
        ++depth;
      } else if (s[i] == '}' || s[i] == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    throw std::runtime_error("unterminated value");
  }
  // Numbers, true, false and null have no closing mark; they run to the next comma, closing
  // bracket or white space.
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\t' && s[i] != '\n' &&
         s[i] != '\r')
    ++i;
  return i;
}

// The value's text without white space outside strings.
std::string compact(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '"') {
      // Strings are copied untouched, spaces included: {"a b": [1, 2]} becomes {"a b":[1,2]}.
      const size_t e = stringEnd(v, i);
      out.append(v.substr(i, e - i));
      i = e - 1;
    } else if (v[i] != ' ' && v[i] != '\t' && v[i] != '\n' && v[i] != '\r') {
      out += v[i];
    }
  }
  return out;
}

}  // namespace

// Works on the text rather than re-serialising parsed values, so a number such as 1.10 keeps its
// digits. Members come out sorted by name, and only the top level is filtered: {"score": 7,
// "enquiryId": "x", "bands": [1, 2]} gives {"bands":[1,2],"score":7}. A body that isn't a JSON
// object comes back unchanged.
std::string stripCentrixReferenceIDs(std::string_view body) {
  try {
    // Validating first is what lets the scanning below assume a colon after each name and balanced
    // brackets.
    if (!nlohmann::json::accept(body)) return std::string(body);
    size_t i = 0;
    skipSpace(body, i);
    if (i >= body.size() || body[i] != '{') return std::string(body);
    ++i;
    std::map<std::string, std::string> members;  // decoded name -> compact value; a repeated name keeps the last
    skipSpace(body, i);
    while (i < body.size() && body[i] != '}') {
      const size_t keyEnd = stringEnd(body, i);
      const std::string name = nlohmann::json::parse(body.substr(i, keyEnd - i)).get<std::string>();
      i = keyEnd;
      skipSpace(body, i);
      ++i;  // ':'
      skipSpace(body, i);
      const size_t end = valueEnd(body, i);
      members[name] = compact(body.substr(i, end - i));
      i = end;
      skipSpace(body, i);
      if (i < body.size() && body[i] == ',') {
        ++i;
        skipSpace(body, i);
      }
    }
    for (const char* drop : {"referenceId", "enquiryId", "applicationId"}) members.erase(drop);
    std::string out = "{";
    for (const auto& [name, value] : members) {
      // The size passes 1 once a member has been written, so the comma goes between members; if
      // none are left the result is {}.
      if (out.size() > 1) out += ',';
      out += nlohmann::json(name).dump();
      out += ':';
      out += value;
    }
    return out + "}";
  } catch (const std::exception&) {
    return std::string(body);
  }
}

}  // namespace applicants

namespace handler {
namespace {

using Clock = std::chrono::steady_clock;

// One answer for a malformed id, a missing owner and a share that isn't live for this owner, so
// the response doesn't tell them apart.
void creditNotFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

// Cuts off fractions of a millisecond: 1500.9 ms reads "1500ms".
std::string ms(std::chrono::system_clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + "ms";
}

// The applicant's current consent flag with no grace. It fails closed: a missing profile or a
// failed read leaves the answer at no.
bool strictConsent(Handler& h, std::string_view profileID) {
  int given = 0;
  try {
    h.DB->QueryRowNoRLS("SELECT CASE WHEN consent_credit_check THEN 1 ELSE 0 END FROM tenant_profiles WHERE id = $1",
                        {store::Arg(profileID)})
        .TryScan(given);
  } catch (const std::exception&) {
    return false;
  }
  return given != 0;
}

// The order's live report of the profile, read in the operator scope ("" when none).
std::string liveReport(Handler& h, const std::string& profileID, std::chrono::system_clock::time_point now) {
  std::string id;
  h.DB->WithAdmin([&](store::Querier& q) {
    // Not filtered by owner, so a report fetched for one landlord's order can serve another's.
    // Rows without raw_response belong to enquiries that haven't delivered and are passed over; of
    // several live reports the one that expires last wins.
    q.QueryRow(
         "SELECT CAST(id AS TEXT) FROM credit_report_cache WHERE tenant_profile_id = $1 AND raw_response IS NOT NULL "
         "AND expires_at > $2 ORDER BY expires_at DESC LIMIT 1",
         {store::Arg(profileID), store::Arg(now)})
        .TryScan(id);
  });
  return id;
}

// A paid order (now pending_report, moved by this view): the live report when there is one, else
// a new cache row and the enquiry in the background.
void resolvePaidOrder(Handler& h, const std::string& ownerID, const std::string& requestID,
                      const std::string& profileID) {
  const auto now = h.clock().Now();
  // Payment has been taken by now, and consent may have gone between checkout and this view. No
  // grace applies here, so a withdrawal ends in failCreditRequest and its refund step.
  if (!creditCheckConsentOK(h, profileID, ConsentGrace::None)) {
    failCreditRequest(h, requestID, "consent withdrawn before the report was fetched");
    return;
  }
  std::string cached;
  try {
    cached = liveReport(h, profileID, now);
  } catch (const std::exception& e) {
    // Carries on with cached empty: a failed lookup leads to a fresh enquiry instead of failing a
    // paid order.
    logging::Warn("ll credit check: cache lookup failed", {{"request", requestID}, {"err", e.what()}});
  }
  if (!cached.empty()) {
    try {
      h.DB->WithAdmin([&](store::Querier& q) {
        q.Exec(
            "UPDATE credit_report_requests SET cache_id = $3, status = 'ready' WHERE id = $1 AND owner_id = $2 "
            "AND status = 'pending_report'",
            {store::Arg(requestID), store::Arg(ownerID), store::Arg(cached)});
      });
      logging::Info("ll credit check: reused cached report", {{"request", requestID}, {"cache", cached}});
    } catch (const std::exception& e) {
      failCreditRequest(h, requestID, std::string("linking the cached report failed: ") + e.what());
    }
    return;
  }
  const std::string cacheID = runtime::New();
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The row starts without raw_response, which keeps liveReport from handing it out until the
      // enquiry has filled it. Its requested_at is also the time from which SweepStaleCreditChecks
      // measures the wait.
      q.Exec(
          "INSERT INTO credit_report_cache (id, tenant_profile_id, requested_at, expires_at) VALUES ($1::uuid, $2::uuid, $3, $4)",
          {store::Arg(cacheID), store::Arg(profileID), store::Arg(now),
           store::Arg(now + applicants::kCreditReportLifetime)});
      // If the order has left pending_report meanwhile, no row matches and the throw leads to the
      // catch below, so no enquiry is started for an order that is already settled.
      if (q.Exec(
              "UPDATE credit_report_requests SET cache_id = $3 WHERE id = $1 AND owner_id = $2 AND status = 'pending_report'",
              {store::Arg(requestID), store::Arg(ownerID), store::Arg(cacheID)}) != 1)
        throw std::runtime_error("order no longer awaits its report");
    });
  } catch (const std::exception& e) {
    logging::Error("ll credit check: cache row not created", {{"request", requestID}, {"err", e.what()}});
    failCreditRequest(h, requestID, "cache row not created");
    return;
  }
  // The ids are copied into the task because this call returns before it runs; the handler is
  // captured by reference and has to outlive it.
  runtime::Go("handler/applicants:credit-report",
              [&h, requestID, cacheID, profileID] { triggerCentrixCreditReport(h, requestID, cacheID, profileID); });
}

}  // namespace

// The origin of the page the checkout redirect leads to, for use in a policy directive; "" means
// there is none to allow. With the default API base that is Stripe's hosted checkout, with another
// base it is that base's own scheme, host and port.
std::string creditCheckoutOrigin(const runtime::Config& cfg) {
  if (cfg.StripeSecretKey.empty()) return "";
  const std::string base = cfg.StripeAPIBase.empty() ? std::string(stripe::kDefaultAPIBase) : cfg.StripeAPIBase;
  if (base == stripe::kDefaultAPIBase) return "https://checkout.stripe.com";
  const size_t scheme = base.find("://");
  if (scheme == std::string::npos) return "";
  // The search starts behind "://" so that its slashes don't end the origin. A base with port 9090
  // and path /v1 keeps the port and loses the path; with no path at all the whole base is kept.
  std::string origin = base.substr(0, base.find_first_of("/?#", scheme + 3));
  // Nothing that could end the directive or add another.
  if (origin.find_first_of("; ,'\"\r\n") != std::string::npos) return "";
  return origin;
}

// Checks Cfg before reading through it, then asks for all three parts of the flow: a Stripe key,
// the payments client and the Centrix client. With any of them absent, checkout is refused and
// open orders aren't settled.
bool creditChecksConfigured(const Handler& h) {
  return h.Cfg && !h.cfg().StripeSecretKey.empty() && h.Payments && h.Centrix;
}

// Consent in force passes at once. With AllowRecentWithdrawal a withdrawal no older than
// kConsentGrace passes too; the checkout page asks that way, while the steps that fetch or link a
// report ask with None. Read errors count as no consent.
bool creditCheckConsentOK(Handler& h, std::string_view profileID, ConsentGrace grace) {
  if (strictConsent(h, profileID)) return true;
  if (grace == ConsentGrace::None) return false;
  std::chrono::system_clock::time_point withdrawn{};
  bool found = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The newest withdrawal decides. If the flag is off and the log holds no withdrawal, consent
      // was never shown to have been given, so there is no grace to apply.
      found = q.QueryRow(
                   "SELECT created_at FROM applicant_consent_log WHERE tenant_profile_id = $1 AND "
                   "consent_type = 'credit_check' AND consented = false ORDER BY created_at DESC LIMIT 1",
                   {store::Arg(profileID)})
                  .TryScan(withdrawn);
    });
  } catch (const std::exception&) {
    return false;
  }
  if (!found) return false;
  const auto ago = h.clock().Now() - withdrawn;
  // The limit is inclusive: a withdrawal exactly kConsentGrace ago still passes.
  if (ago <= applicants::kConsentGrace) {
    logging::Info("credit check: consent withdrawn within grace period, allowing checkout",
                  {{"profile", std::string(profileID)}, {"withdrawn_ago", ms(ago)}});
    return true;
  }
  logging::Info("credit check: consent withdrawn outside grace period, denying checkout",
                {{"profile", std::string(profileID)},
                 {"withdrawn_ago",
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(ago).count()) + "s"}});
  return false;
}

// Checks run before anything is written: share, consent, existing orders, configuration. Then the
// order row is inserted, the Stripe session is created with the order's id in its metadata, and
// the session id is stored on the row. If either of the last two steps fails, the row is removed
// again.
void UIApplicantLLCreditCheckout(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string share = applicants::CanonicalID(req.Param("id"));
  if (share.empty() || owner.empty()) return creditNotFound(res);
  const auto now = h.clock().Now();
  std::string profile;
  try {
    // LiveShareCondition is told to use placeholders 1 and 2, for the owner and the time, so the
    // share id has to be $3 and the arguments must keep this order.
    h.DB->QueryRowNoRLS("SELECT CAST(s.tenant_profile_id AS TEXT) FROM profile_shares s WHERE s.id = $3 AND " +
                            applicants::LiveShareCondition("s", 1, 2),
                        {store::Arg(owner), store::Arg(applicants::NowArg(now)), store::Arg(share)})
        .TryScan(profile);
  } catch (const std::exception& e) {
    logging::Error("ll credit check: share not found", {{"share", share}, {"owner", owner}, {"err", e.what()}});
    return creditNotFound(res);
  }
  if (profile.empty()) {
    logging::Error("ll credit check: share not found", {{"share", share}, {"owner", owner}, {"err", "no live share"}});
    return creditNotFound(res);
  }
  const std::string back = "/app/applicants/" + share + "?flash=";
  if (!creditCheckConsentOK(h, profile, ConsentGrace::AllowRecentWithdrawal))
    return uiRedirect(res, req, back + "ERR:flash.credit_check_no_consent");
  bool haveReport = false, pending = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      long long n = 0;
      // An order counts as a usable report while it is ready and its linked cache row hasn't
      // expired; after expiry the landlord can order again.
      q.QueryRow(
           "SELECT COUNT(*) FROM credit_report_requests r JOIN credit_report_cache c ON c.id = r.cache_id "
           "WHERE r.owner_id = $1 AND r.tenant_profile_id = $2 AND r.status = 'ready' AND c.expires_at > $3",
           {store::Arg(owner), store::Arg(profile), store::Arg(now)})
          .TryScan(n);
      haveReport = n > 0;
      n = 0;
      // An unpaid order blocks a second one whatever its age. It stops blocking when
      // checkAndActivateLLCreditCheck finds its session paid, expired or completed without
      // payment.
      q.QueryRow(
           "SELECT COUNT(*) FROM credit_report_requests WHERE owner_id = $1 AND tenant_profile_id = $2 AND "
           "status = 'pending_payment'",
           {store::Arg(owner), store::Arg(profile)})
          .TryScan(n);
      pending = n > 0;
    });
  } catch (const std::exception& e) {
    logging::Warn("ll credit check: order lookup failed", {{"owner", owner}, {"err", e.what()}});
  }
  if (haveReport) return uiRedirect(res, req, back + "flash.credit_check_already_have");
  if (pending) return uiRedirect(res, req, back + "flash.credit_check_pending_exists");
  if (!creditChecksConfigured(h)) return uiRedirect(res, req, back + "ERR:flash.payments_not_configured");
  // Looked up before the insert, so a missing price leaves no order row behind.
  const auto product = h.cfg().StripePrices.find("apply:verified");
  if (product == h.cfg().StripePrices.end() || product->second.empty())
    return uiRedirect(res, req, back + "ERR:flash.product_not_configured");

  // Made here rather than by the database because the same id goes into the row, the session
  // metadata and the clean-up.
  const std::string request = runtime::New();
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO credit_report_requests (id, tenant_profile_id, owner_id, amount_cents, status, requested_at) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4, 'pending_payment', $5)",
          {store::Arg(request), store::Arg(profile), store::Arg(owner), store::Arg(applicants::kCreditCheckCents),
           store::Arg(now)});
    });
  } catch (const std::exception& e) {
    logging::Error("ll credit check: could not create request",
                   {{"profile", profile}, {"owner", owner}, {"err", e.what()}});
    return uiRedirect(res, req, back + "ERR:flash.credit_check_error");
  }
  // Undoes the insert when checkout can't go ahead. Its own failure is logged and not thrown, so
  // the landlord still gets the error redirect.
  auto dropOrder = [&] {
    try {
      h.DB->WithAdmin([&](store::Querier& q) {
        q.Exec("DELETE FROM credit_report_requests WHERE id = $1 AND owner_id = $2",
               {store::Arg(request), store::Arg(owner)});
      });
    } catch (const std::exception& e) {
      logging::Error("ll credit check: could not delete request", {{"request", request}, {"err", e.what()}});
    }
  };
  std::string email;
  try {
    h.DB->QueryRowNoRLS("SELECT COALESCE(email, '') FROM owners WHERE id = $1", {store::Arg(owner)}).TryScan(email);
  } catch (const std::exception&) {
    // The address is passed to the checkout as the customer's email; without it the order still
    // goes ahead.
    email.clear();
  }
  stripe::CheckoutParams p;
  p.Product = product->second;
  p.UnitAmount = applicants::kCreditCheckCents;
  p.Currency = "nzd";
  const std::string page = "https://" + h.cfg().AppDomain + "/app/applicants/" + share;
  // Coming back to this page shows a message and proves nothing about payment; the order moves on
  // when the session itself is read from Stripe.
  p.SuccessURL = page + "?flash=flash.credit_check_ordered";
  p.CancelURL = page + "?flash=ERR:flash.payment_cancelled";
  p.Metadata = {{"owner_id", owner}, {"profile_id", profile}, {"credit_request_id", request}};
  p.CustomerEmail = email;
  stripe::CheckoutSession session;
  try {
    session = h.Payments->CreateSession(p);
  } catch (const std::exception& e) {
    logging::Error("ll credit check: Stripe checkout failed",
                   {{"owner", owner}, {"profile", profile}, {"err", e.what()}});
    dropOrder();
    return uiRedirect(res, req, back + "ERR:flash.credit_check_error");
  }
  // An order without its session could never be settled and would block new orders: it goes.
  bool stored = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The session id is the handle by which the order is later found and settled, so anything
      // but exactly one updated row counts as failure.
      stored = q.Exec("UPDATE credit_report_requests SET stripe_charge_id = $3 WHERE id = $1 AND owner_id = $2",
                      {store::Arg(request), store::Arg(owner), store::Arg(session.ID)}) == 1;
    });
  } catch (const std::exception& e) {
    logging::Error("ll credit check: could not store session", {{"request", request}, {"err", e.what()}});
  }
  if (!stored) {
    dropOrder();
    return uiRedirect(res, req, back + "ERR:flash.credit_check_error");
  }
  logging::Info("ll credit check: checkout created",
                {{"owner", owner}, {"profile", profile}, {"request", request}, {"session", session.ID}});
  // Status 303 makes the browser fetch the payment page with GET, even after a form post.
  res.Redirect(session.URL, 303);
}

// Settles this landlord's unpaid orders for one applicant by asking Stripe about each session. It
// returns nothing and logs its errors, so the view that calls it isn't stopped by a payment
// problem.
void checkAndActivateLLCreditCheck(Handler& h, std::string_view ownerArg, std::string_view profileArg) {
  if (!creditChecksConfigured(h)) return;
  const std::string owner(ownerArg), profile(profileArg);
  struct Open {
    std::string id, session;
  };
  std::vector<Open> open;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The cs_ prefix picks orders that hold a checkout session id; one still without a session
      // has nothing to ask Stripe about. Newest come first, so the limit leaves out the oldest.
      auto rows = q.Query(
          "SELECT CAST(id AS TEXT), stripe_charge_id FROM credit_report_requests WHERE owner_id = $1 AND "
          "tenant_profile_id = $2 AND status = 'pending_payment' AND substr(stripe_charge_id, 1, 3) = 'cs_' "
          "ORDER BY requested_at DESC LIMIT " +
              std::to_string(applicants::kSettleSessions),
          {store::Arg(owner), store::Arg(profile)});
      while (rows.Next()) {
        Open o;
        // Caught per row, so one unreadable order doesn't keep the others from being settled.
        try {
          rows.Scan(o.id, o.session);
          open.push_back(std::move(o));
        } catch (const std::exception&) {
        }
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("ll credit check: open orders not read", {{"owner", owner}, {"err", e.what()}});
    return;
  }
  // One budget for the whole loop, since the landlord is waiting for the page. With a budget of 3
  // s and a first call that took 1 s, the second may take 2 s; orders not reached stay
  // pending_payment for a later view. A steady clock keeps this independent of wall clock changes.
  const auto deadline = Clock::now() + applicants::kSettleBudget;
  for (const auto& o : open) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    stripe::CheckoutSession s;
    try {
      s = h.Payments->GetSession(o.session, left);
    } catch (const std::exception&) {
      continue;  // tried again on the next view
    }
    // Neither kind of session will turn into a paid one, so the order is deleted and the landlord
    // can order afresh. The status condition in the DELETE spares an order that another view has
    // moved on.
    if (s.Status == "expired" || (s.Status == "complete" && s.PaymentStatus != "paid")) {
      try {
        h.DB->WithAdmin([&](store::Querier& q) {
          q.Exec("DELETE FROM credit_report_requests WHERE id = $1 AND owner_id = $2 AND status = 'pending_payment'",
                 {store::Arg(o.id), store::Arg(owner)});
        });
        logging::Info("ll credit check: cleaned up expired/unpaid session",
                      {{"request", o.id}, {"session_status", s.Status}});
      } catch (const std::exception& e) {
        logging::Warn("ll credit check: could not delete request", {{"request", o.id}, {"err", e.what()}});
      }
      continue;
    }
    // Still open: the landlord may yet pay, so the order stays as it is.
    if (s.PaymentStatus != "paid") continue;
    // From here stripe_charge_id no longer holds the session id but the payment intent, which a
    // refund needs. "paid" stands in when Stripe names no intent, and failCreditRequest knows it
    // as nothing to refund.
    const std::string ref = s.PaymentIntent.empty() ? "paid" : s.PaymentIntent;
    // Only the view whose guarded update moved the order goes on: two views of one paid session
    // run one enquiry.
    bool moved = false;
    try {
      h.DB->WithAdmin([&](store::Querier& q) {
        moved = q.Exec(
                    "UPDATE credit_report_requests SET status = 'pending_report', stripe_charge_id = $3 WHERE id = $1 "
                    "AND owner_id = $2 AND status = 'pending_payment'",
                    {store::Arg(o.id), store::Arg(owner), store::Arg(ref)}) == 1;
      });
    } catch (const std::exception& e) {
      logging::Warn("ll credit check: payment not recorded", {{"request", o.id}, {"err", e.what()}});
    }
    if (!moved) continue;
    logging::Info("ll credit check: payment confirmed, resolving report",
                  {{"request", o.id}, {"owner", owner}, {"profile", profile}, {"pi", ref}});
    resolvePaidOrder(h, owner, o.id, profile);
  }
}

// Runs in the background for an order in pending_report with an empty cache row. The report is
// written before the order becomes ready, so a ready order has its report in place. Each early
// exit before that goes through failCreditRequest.
void triggerCentrixCreditReport(Handler& h, const std::string& requestID, const std::string& cacheID,
                                const std::string& profileID) {
  std::string fullName, email, dob, given, family;
  try {
    h.DB->QueryRowNoRLS(
            "SELECT COALESCE(full_name, ''), COALESCE(email, ''), COALESCE(CAST(date_of_birth AS TEXT), ''), "
            "COALESCE(realme_given_name, ''), COALESCE(realme_family_name, '') FROM tenant_profiles WHERE id = $1",
            {store::Arg(profileID)})
        .TryScan(fullName, email, dob, given, family);
  } catch (const std::exception&) {
    fullName.clear(), email.clear(), dob.clear(), given.clear(), family.clear();
  }
  // Keeps the date part of a timestamp: "1990-04-02 00:00:00" becomes "1990-04-02". An empty text
  // stays empty.
  dob = dob.substr(0, 10);
  auto [firstWord, rest] = splitName(fullName);
  // Each half falls back by itself: with a realme given name but no family name, the first comes
  // from realme and the last from the split full name.
  const std::string first = given.empty() ? firstWord : given, last = family.empty() ? rest : family;
  if (!h.Centrix) {
    logging::Warn("centrix: API not configured - credit report cannot be fetched",
                  {{"request", requestID}, {"cache", cacheID}});
    return failCreditRequest(h, requestID, "Centrix API not configured");
  }
  // The paid enquiry runs only while the applicant still consents (no grace here).
  if (!creditCheckConsentOK(h, profileID, ConsentGrace::None))
    return failCreditRequest(h, requestID, "consent withdrawn before the enquiry");
  auto result = h.Centrix->GetCreditReport({}, first, last, dob, email);
  if (!result.ok()) {
    logging::Error("centrix: credit report failed", {{"request", requestID}, {"err", result.Error}});
    return failCreditRequest(h, requestID, result.Error);
  }
  const std::string cleaned = applicants::stripCentrixReferenceIDs(result.Raw.value_or(""));
  bool stored = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // Matching the profile as well as the row id keeps a report from being written to another
      // applicant's row.
      stored = q.Exec("UPDATE credit_report_cache SET raw_response = $2 WHERE id = $1 AND tenant_profile_id = $3",
                      {store::Arg(cacheID), store::Arg(cleaned), store::Arg(profileID)}) == 1;
    });
  } catch (const std::exception& e) {
    logging::Error("centrix: cache update failed", {{"cache", cacheID}, {"err", e.what()}});
  }
  if (!stored) return failCreditRequest(h, requestID, "cache write failed");
  std::string owner, share;
  bool ready = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // Matches nothing if the sweep has failed the order in the meantime, so a refunded order
      // isn't turned ready.
      ready = q.Exec("UPDATE credit_report_requests SET status = 'ready' WHERE id = $1 AND status = 'pending_report'",
                     {store::Arg(requestID)}) == 1;
      q.QueryRow("SELECT CAST(owner_id AS TEXT) FROM credit_report_requests WHERE id = $1", {store::Arg(requestID)})
          .TryScan(owner);
      if (!owner.empty())
        q.QueryRow(
             "SELECT CAST(id AS TEXT) FROM profile_shares WHERE owner_id = $1 AND tenant_profile_id = $2 AND "
             "revoked_at IS NULL ORDER BY CASE WHEN initiated_by = 'tenant' THEN 0 ELSE 1 END, created_at DESC LIMIT 1",
             {store::Arg(owner), store::Arg(profileID)})
            .TryScan(share);
    });
  } catch (const std::exception& e) {
    logging::Error("centrix: order not marked ready", {{"request", requestID}, {"err", e.what()}});
  }
  if (!ready) return;  // failed meanwhile (the sweep): the report stays for later orders
  logging::Info("centrix: credit report stored", {{"request", requestID}, {"cache", cacheID}, {"profile", profileID}});
  if (owner.empty()) return;
  if (share.empty()) {
    logging::Warn("centrix: no share left to link the report mail", {{"request", requestID}});
    return;
  }
  runtime::Go("handler/applicants:credit-report-mail",
              [&h, owner, share, fullName] { sendCreditReportReadyEmail(h, owner, share, fullName); });
}

// Ends an order that can't be fulfilled: read the payment reference, claim the move to failed,
// refund, store the refund id. Calling it for an order that is already ready or failed changes
// nothing.
void failCreditRequest(Handler& h, const std::string& requestID, const std::string& reason) {
  std::string ref;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // Read up front because it decides on the refund; the claim below changes the status alone
      // and leaves this column as it is.
      q.QueryRow("SELECT COALESCE(stripe_charge_id, '') FROM credit_report_requests WHERE id = $1",
                 {store::Arg(requestID)})
          .TryScan(ref);
    });
  } catch (const std::exception&) {
    ref.clear();
  }
  // The move to failed is claimed first, so an order is refunded once even when the sweep and
  // its enquiry fail it at the same time.
  bool claimed = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      claimed = q.Exec(
                    "UPDATE credit_report_requests SET status = 'failed' WHERE id = $1 AND status IN "
                    "('pending_payment', 'pending_report')",
                    {store::Arg(requestID)}) == 1;
    });
  } catch (const std::exception& e) {
    logging::Error("centrix: could not mark request failed", {{"request", requestID}, {"err", e.what()}});
    // Without a claim there is no refund: the order keeps its status, and one left in
    // pending_report is picked up by a later sweep.
    return;
  }
  if (!claimed) {
    logging::Info("centrix: request already settled, not failed again", {{"request", requestID}, {"reason", reason}});
    return;
  }
  std::optional<std::string> refund;
  // Only a payment intent can be refunded. An empty reference, the "paid" placeholder and a cs_
  // session id are skipped, and the order is failed without a refund. The Centrix client isn't
  // asked for, since its absence is one of the reasons for coming here.
  if (!h.cfg().StripeSecretKey.empty() && h.Payments && !ref.empty() && ref != "paid" && ref.rfind("cs_", 0) != 0) {
    try {
      refund = h.Payments->RefundPaymentIntent(ref);
      logging::Info("centrix: Stripe refund issued", {{"request", requestID}, {"pi", ref}, {"refund", *refund}});
    } catch (const std::exception& e) {
      logging::Error("centrix: Stripe refund failed", {{"request", requestID}, {"pi", ref}, {"err", e.what()}});
    }
  }
  // Stored in a separate step after Stripe has answered; if the write fails, the log line keeps
  // the refund id beside the order's.
  if (refund) {
    try {
      h.DB->WithAdmin([&](store::Querier& q) {
        q.Exec("UPDATE credit_report_requests SET refund_id = $2 WHERE id = $1",
               {store::Arg(requestID), store::Arg(*refund)});
      });
    } catch (const std::exception& e) {
      logging::Error("centrix: refund id not stored", {{"request", requestID}, {"refund", *refund}, {"err", e.what()}});
    }
  }
  logging::Warn("centrix: credit request failed",
                {{"request", requestID}, {"reason", reason}, {"refund", refund.value_or("")}});
}

// Tells the landlord that the report is ready, with a link to the applicant's page. A missing
// address or a failed send is logged and leaves the order ready.
void sendCreditReportReadyEmail(Handler& h, const std::string& ownerID, const std::string& shareID,
                                const std::string& applicantName) {
  std::string email, ownerName;
  try {
    h.DB->QueryRowNoRLS("SELECT COALESCE(email, ''), COALESCE(full_name, '') FROM owners WHERE id = $1",
                        {store::Arg(ownerID)})
        .TryScan(email, ownerName);
  } catch (const std::exception&) {
    email.clear();
  }
  if (email.empty()) {
    logging::Warn("sendCreditReportReadyEmail: no email for owner", {{"owner", ownerID}});
    return;
  }
  const std::string link = "https://" + h.cfg().AppDomain + "/app/applicants/" + shareID;
  // Names go in through Text and the link through Attr; Markup is kept for the fixed tags, so
  // stored names aren't passed in as markup.
  html::Html body;
  body.Markup("<p>")
      .Text(mailer::greeting("Hi", ownerName))
      .Markup("</p><p>The credit report for <strong>")
      .Text(applicantName)
      .Markup("</strong> is now ready.</p><p><a")
      .Attr("href", link)
      .Markup(">View the applicant profile</a></p>");
  try {
    SendOnceEmail(h, ownerID, "credit-report-ready:" + shareID, email, "", "Credit report ready", body.str());
  } catch (const std::exception& e) {
    logging::Warn("sendCreditReportReadyEmail: send failed", {{"owner", ownerID}, {"err", e.what()}});
  }
}

// Fails orders whose report hasn't arrived within kReportTimeout, for instance because the process
// stopped during the enquiry. Returns how many stale orders it found, 0 if they couldn't be read.
int SweepStaleCreditChecks(Handler& h) {
  const auto cutoff = h.clock().Now() - applicants::kReportTimeout;
  std::vector<std::string> stale;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The left join keeps orders that never got a cache row; those are aged by their own
      // requested_at. Otherwise the enquiry's start counts: for an order placed at 09:00 whose
      // enquiry began at 09:40, a 30-minute timeout ends at 10:10, not 09:30.
      auto rows = q.Query(
          "SELECT CAST(r.id AS TEXT) FROM credit_report_requests r LEFT JOIN credit_report_cache c ON c.id = r.cache_id "
          "WHERE r.status = 'pending_report' AND c.raw_response IS NULL AND "
          "COALESCE(c.requested_at, r.requested_at) < $1 ORDER BY r.requested_at",
          {store::Arg(cutoff)});
      while (rows.Next()) {
        std::string id;
        rows.Scan(id);
        stale.push_back(std::move(id));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("credit check sweep: read failed", {{"err", e.what()}});
    return 0;
  }
  // Runs after the read has finished, as failCreditRequest opens operator scopes of its own and
  // may wait on Stripe. A report that arrives in between leaves the order ready, and the claim
  // then finds nothing to fail. The reason text is fixed and doesn't follow kReportTimeout.
  for (const auto& id : stale) failCreditRequest(h, id, "no report within 30 minutes");
  return static_cast<int>(stale.size());
}

}  // namespace handler
