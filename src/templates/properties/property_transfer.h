// Handing a property to another account by invitation: the sender's transfer page, the public
// acceptance and expired pages, and the mails (invitation, the tenants' notice of a new landlord,
// the direct transfer's notice to the new owner).
#pragma once
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct PropertyTransferData {
  std::string PropertyID, Address, TenantName;
  bool HasActiveTenancy = false;
  bool IsNZ = true;  // the tenant-notice paragraph cites New Zealand law
  std::string Flash, FlashErr;
  std::string PendingTransferID, PendingToEmail, PendingExpiresAt;  // "5 Mar 2026"
  std::string TypedEmail, TypedMessage;                             // what was typed, when a post was refused
};
// GET /app/properties/{id}/transfer.
void PropertyTransferPage(Html& h, const http::RequestContext& ctx, const PropertyTransferData& d);

struct PropertyTransferAcceptData {
  std::string SellerName, Address;
  bool IncludesTenancy = false;
  std::string URLToken;    // as it stands in the link
  bool CanAccept = false;  // the invited account is signed in: the page carries the accept button
};
// GET /transfer/{token}.
void PropertyTransferAcceptPage(Html& h, const http::RequestContext& ctx, const PropertyTransferAcceptData& d);
void PropertyTransferExpiredPage(Html& h, const http::RequestContext& ctx);

struct MailParts {
  std::string Subject, HTML, Text;
};
// The invitation to the recipient (English), greeting them by name ("Hello," without one).
MailParts propertyTransferInviteEmail(std::string_view recipientName, std::string_view senderName,
                                      std::string_view address, bool includeTenancy, std::string_view message,
                                      std::string_view acceptURL, std::string_view appDomain);
// The notice to a tenant that the landlord has changed (New Zealand, s.48 RTA; English). date: "7 March 2026".
MailParts rtaS48TenantNoticeEmail(std::string_view tenantName, std::string_view address, std::string_view date,
                                  std::string_view landlordName, std::string_view landlordEmail,
                                  std::string_view appDomain);
// The direct transfer's notice to the account that received the property (English).
MailParts propertyTransferredEmail(std::string_view address, std::string_view loginURL, std::string_view appDomain);

}  // namespace html
