// The rent receipt's page and mails: the printable receipt page, the receipt mail's letter, the
// payment notice, and the public pages behind the tenant's links (receipt preference and payment
// notice opt-out).
#pragma once
#include <string>
#include <string_view>

#include "http/context.h"
#include "pdf/receipt.h"
#include "templates/html.h"

namespace html {

// The standalone printable receipt (no application shell): close, print and (with a tenant
// address) e-mail buttons that do not print, and the receipt card.
void RentReceiptPage(Html& h, const http::RequestContext& ctx, const pdf::RentReceiptData& d);

struct ReceiptEmailData {
  std::string TenantName;
  std::string Address;
  std::string DateStr;
  std::string AmountStr;
  std::string ReceiptRef;
  std::string LandlordName;
  std::string InviteURL;         // empty: no invitation block
  std::string UnsubURL;          // empty: no preference links
  std::string AlwaysReceiveURL;  // empty: no "always" link
  std::string SiteURL;           // the product's public site behind the footer's "TallowBrook"
};
// The receipt mail's HTML letter in the locale (an English document whatever the locale).
void ReceiptEmailHTML(Html& h, std::string_view locale, const ReceiptEmailData& d);

struct PaymentNotifyData {
  std::string TenantName;
  std::string AmountStr;
  std::string Address;
  std::string OwnerName;
  std::string InviteURL;  // empty: no invitation block
  std::string UnsubURL;
  std::string SiteURL;
};
// The payment notice's HTML in the locale.
void PaymentNotifyEmailHTML(Html& h, std::string_view locale, const PaymentNotifyData& d);

// The receipt preference link's question (GET): headline, body and one button whose form posts the
// link's values back to the same address.
struct ReceiptPrefConfirmData {
  std::string HeadlineKey, BodyKey, ButtonKey;
  std::string TenancyID, Email, Action, Token;
};
void ReceiptPrefConfirmPage(Html& h, const http::RequestContext& ctx, const ReceiptPrefConfirmData& d);
// After the post: "Preference updated" and the confirmation text of the key.
void ReceiptPrefUpdatedPage(Html& h, const http::RequestContext& ctx, std::string_view confirmKey);

// The payment notice opt-out link's question (GET), whose button posts to the same address.
void PaymentUnsubConfirmPage(Html& h, const http::RequestContext& ctx);
// After the post: payment confirmations turned off.
void PaymentUnsubDonePage(Html& h, const http::RequestContext& ctx);

}  // namespace html
