// The tenant's signed links and the mail that carries the opt-out one: the receipt preference links
// of receipt mails (/receipt-pref), the payment notice and its opt-out (/payment-notifications/
// unsubscribe). A link's values travel packed in one path segment (or, the older form, in the
// query); its token is the first 32 hex digits of HMAC-SHA256 under the secret key over a purpose
// prefix and the values, and it never expires. Opening a link changes nothing; its page's button
// posts, and only the post writes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// HMAC over "receipt-pref:" tid ":" email ":" action.
std::string receiptPrefToken(const Handler& h, std::string_view tenancyID, std::string_view email,
                             std::string_view action);
// <public base>/receipt-pref/<packed action, email, tid, token>; empty without a public base URL.
std::string buildReceiptUnsubURL(const Handler& h, std::string_view tenancyID, std::string_view email,
                                 std::string_view action);

// HMAC over "payment-unsub:" tid ":" email.
std::string paymentUnsubToken(std::string_view tenancyID, std::string_view email, std::string_view secretKey);
// <public base>/payment-notifications/unsubscribe/<packed email, tid, token>; empty without a public base.
std::string paymentUnsubURL(const Handler& h, std::string_view tenancyID, std::string_view email);

// GET /receipt-pref[/{p}]: the question of a valid link (400 "Invalid link" / "Invalid action").
void UIReceiptPrefConfirm(Handler& h, http::Request& req, http::Response& res);
// POST /receipt-pref[/{p}]: sets the tenancy's receipt preference to the link's action when the
// link's address is still one of the tenancy's tenants (any case); 400 "This link no longer applies
// to this tenancy." when it changed nothing, 500 when the update failed.
void UIReceiptPrefApply(Handler& h, http::Request& req, http::Response& res);

// GET /payment-notifications/unsubscribe[/{p}]: the question of a valid link; writes nothing.
void UIPaymentUnsubscribePage(Handler& h, http::Request& req, http::Response& res);
// POST of the same link: records the opt-out of that tenancy and address (once) and says so; 400
// "Invalid unsubscribe link" for a bad link, 500 when the insert failed.
void UIPaymentNotificationUnsubscribe(Handler& h, http::Request& req, http::Response& res);

// Tells the tenancy's primary tenant that a rent payment of cents arrived, in the locale, when an
// SMTP host and a public base URL are configured, the tenancy's payment notices are on and the
// tenant has not opted out with this address. Background work: failures are logged, never thrown.
void SendPaymentNotification(Handler& h, const std::string& ownerID, const std::string& tenancyID, std::int64_t cents,
                             const std::string& locale);
// What payment notices still need before any can be sent, as the catalogue key of the sentence
// that says so ("ll.tenancies.payment_notif_needs_mail", "..._needs_public_url"); empty when
// they can be sent. The tenancy form shows it by the setting.
std::string paymentNoticeNeeds(const runtime::Config& cfg);

}  // namespace handler
