// The public pages of imported property-manager profiles: the profile card, the page's title,
// description and structured data, the profile page itself, and the pages and mails of the
// enquiry, claim, opt-out and operator-removal flows.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/public/pm_directory.h"  // PMProfilePublicCard, PMProfileCard

namespace html {

// The record of one profile page (an office, or an agent of an office).
struct PMProfilePublic {
  std::string ID, Kind, Name, OrgName, Slug, Brand, BrandHex, IntroHTML, City, CitySlug;
  std::vector<std::string> Suburbs;
  std::string JobTitle;
  std::int64_t ListingCount = 0;
  bool Claimed = false;
  bool LoggedIn = false;
  std::string LogoURL, LastScrapedAt;
  // An agent's office: only ID, Name, Slug, City and CitySlug are filled.
  std::shared_ptr<PMProfilePublic> ParentOffice;
  std::vector<PMProfilePublicCard> Agents, RelatedOffices;
};

// "<name> - <city> property manager".
std::string pmProfileTitle(const http::RequestContext& ctx, const PMProfilePublic& p);
// "<name> - <city>. [at <org>.] [Serving a, b, c.] Contact via the enquiry form or claim …".
std::string pmProfileDesc(const http::RequestContext& ctx, const PMProfilePublic& p);
// The RealEstateAgent JSON-LD object (compact; <, > and & escaped), without the script element.
// origin: "https://" + the application domain.
std::string pmProfileSchema(const PMProfilePublic& p, std::string_view origin);
// The stored introduction made safe as markup: <p>, </p> and <br> and character references pass,
// every other < and > is escaped.
std::string escapeBasicHTML(std::string_view intro);

struct PMProfilePageArgs {
  const PMProfilePublic* profile = nullptr;
  bool claimed = false, sent = false;
  std::string role;    // the enquirer's role named by the consent token ("" when none)
  std::string ctok;    // the consent token as it came
  SafeHtml antispam;   // the anti-spam block (antispam::HiddenFields of a fresh token)
  std::string origin;  // "https://" + the application domain (structured data)
};
void PMProfilePublicPage(Html& h, const http::RequestContext& ctx, const PMProfilePageArgs& a);

// After an enquiry post: the confirmation link went to this address.
void VerifiedActionCheckEmailPage(Html& h, const http::RequestContext& ctx, std::string_view email);
// The consent box's replacement (a fragment, id "enquiry-consent").
void PMEnquiryConsentThanks(Html& h, const http::RequestContext& ctx, std::string_view role);

// Claim: the form (errorKey "" for none), the sent page, the mailed link's confirm page (a button
// that posts) and the page of a link that no longer works; the claim and welcome mails.
struct PMClaimFormData {
  std::string ProfileID, ProfileName, ObscuredEmail, Error;
  SafeHtml Antispam;  // antispam::HiddenFields of a fresh token
};
void PMProfileClaimPage(Html& h, const http::RequestContext& ctx, const PMClaimFormData& d);
void PMProfileClaimSentPage(Html& h, const http::RequestContext& ctx, std::string_view profileName);
void PMProfileClaimConfirmPage(Html& h, const http::RequestContext& ctx, std::string_view profileName,
                               std::string_view token);
void PMProfileClaimExpiredPage(Html& h, const http::RequestContext& ctx);
std::string PMClaimEmailHTML(const http::RequestContext& ctx, std::string_view profileName, std::string_view verifyURL,
                             std::string_view domain);
std::string PMClaimWelcomeEmailHTML(const http::RequestContext& ctx, std::string_view profileName,
                                    std::string_view profileURL, std::string_view editorURL,
                                    std::string_view passwordURL, std::string_view domain);

// Opt-out: the form, the sent page, the mailed link's confirm page (a button that posts), the done
// page, and the confirmation mail.
void PMOptoutPage(Html& h, const http::RequestContext& ctx, std::string_view name, std::string_view id,
                  const SafeHtml& antispam);
void PMOptoutEmailSentPage(Html& h, const http::RequestContext& ctx, std::string_view name);
void PMUnsubscribeConfirmPage(Html& h, const http::RequestContext& ctx, std::string_view name, std::string_view token);
void PMUnsubscribePage(Html& h, const http::RequestContext& ctx);
std::string PMOptoutEmailHTML(const http::RequestContext& ctx, std::string_view name, std::string_view link);

// The operator's removal link: the confirm page (a button that posts the packed segment back) and
// the done page. Standalone documents, not the site layout.
std::string PMAdminRemoveConfirmPage(const http::RequestContext& ctx, std::string_view name, std::string_view replyTo,
                                     std::string_view segment);
std::string PMAdminRemoveDonePage(std::string_view name, std::string_view replyTo, bool replySent);

}  // namespace html
