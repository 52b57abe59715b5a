// The e-sign pages: the landlord's start page and request status page, the tenant's signing page,
// and the bodies of the invitation and completion mails.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct ESignInitData {
  std::string DocumentID, Filename, DocumentHash, SizeText, SignerName, SignerEmail, Fingerprint;
  std::string Error;                             // a message carried back in the query
  std::string ActiveRequestID;                   // a pending request of the document, when there is one
  std::string TenantName, TenantEmail, Message;  // what was typed, when a post was refused
};
void ESignInitPage(Html& h, const http::RequestContext& ctx, const ESignInitData& d);

struct ESignEventView {
  std::string Label, ActorRole, IPAddress, CreatedAt;
};
struct ESignStatusData {
  std::string RequestID, DocumentName, DocumentHash, Status, StatusLabel, StatusColor, TenantName, TenantEmail, Message,
      CreatedAt, LandlordSignedAt, TenantSignedAt, LandlordSigID, TenantSigID, TokenExpiresAt;
  std::vector<ESignEventView> Events;
  std::string Flash;
};
void ESignStatusPage(Html& h, const http::RequestContext& ctx, const ESignStatusData& d);

struct ESignTenantData {
  std::string RequestID, Token, DocumentName, DocumentHash, TenantName, TenantEmail, LandlordName, LandlordSignedAt;
  bool LandlordSigValid = false;
  std::string Message, Fingerprint, Error;
  bool Expired = false, Completed = false, Cancelled = false, HasDownload = false;
};
void ESignTenantPage(Html& h, const http::RequestContext& ctx, const ESignTenantData& d, std::string_view appDomain);

// The invitation's HTML document (the logo as "cid:logo").
std::string ESignInviteEmailHTML(const http::RequestContext& ctx, std::string_view tenantName,
                                 std::string_view landlordName, std::string_view landlordEmail,
                                 std::string_view fileName, std::string_view documentHash, std::string_view message,
                                 std::string_view signURL, std::string_view appDomain);

struct ESignCompleteEmailData {
  std::string RecipientName, DocName, DocHash, LandlordSigURL, TenantSigURL;
};
std::string ESignCompleteTenantEmailBody(const http::RequestContext& ctx, const ESignCompleteEmailData& d);
std::string ESignCompleteLandlordEmailBody(const http::RequestContext& ctx, const ESignCompleteEmailData& d);

}  // namespace html
