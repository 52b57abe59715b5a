// The public property-manager directory's pages and mails: the index and city pages with their
// enquiry modal, the search page, the modal's answers, the page for managers, a listed manager's
// own page with its thank-you page, and the two enquiry mails.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/listings/public_listings.h"
#include "templates/mail/enquiry.h"

namespace html {

// One firm of the built-in city table.
struct PMPublicCompany {
  std::string Name, Suburb, City, Phone, Website, Email, Description;
};

// A link card to an office or agent profile, or to a listed manager's own page.
struct PMProfilePublicCard {
  std::string Name, OrgName, Area, URL;
};

// One city as a directory page draws it: the table's texts, its firms and the profile cards.
struct PMPublicCity {
  std::string Name, Slug;
  std::vector<PMPublicCompany> Companies;
  std::string KeywordDesc;
  std::string KeywordExtra;  // our own fixed article, written unescaped
  std::string FeeRange, LettingFee;
  std::vector<PMProfilePublicCard> ExtraProfiles;
};

// The bordered link card of one profile.
void PMProfileCard(Html& h, const PMProfilePublicCard& c);

// The index (activeCitySlug empty) or one city's page, inside the public layout, with the enquiry
// modal whose form carries the anti-spam block of antispamTok.
void PMPublicDirectoryPage(Html& h, const http::RequestContext& ctx, const std::vector<PMPublicCity>& cities,
                           std::string_view activeCitySlug, std::string_view antispamTok);
// The page's title and description.
std::string pmDirTitle(const http::RequestContext& ctx, std::string_view slug, const std::vector<PMPublicCity>& cities);
std::string pmDirDesc(const http::RequestContext& ctx, std::string_view slug, const std::vector<PMPublicCity>& cities);
// The Name of the first city whose Slug is slug, else slug itself.
std::string pmActiveCityName(const std::vector<PMPublicCity>& cities, std::string_view slug);

// The search page: the (cut) search text and up to 24 cards.
void PMDirectorySearchPage(Html& h, const http::RequestContext& ctx, std::string_view query,
                           const std::vector<PMProfilePublicCard>& results);

// The modal's answers: the thanks (the enquiry passes to the firm through us) and the error.
void PMContactThanks(Html& h, const http::RequestContext& ctx, std::string_view firm);
void PMContactError(Html& h, const http::RequestContext& ctx, std::string_view firm, std::string_view message);

// The landlord's enquiry about one firm of the table, as mailed.
struct PMCuratedEnquiryEmailData {
  std::string PMName, PMCity, EnquirerName, EnquirerEmail, EnquirerPhone, Message, ReceivedAt, PropertyType,
      PropertyBedrooms, PropertySuburb, PropertyTenanted, ManagementStart, RegisterPMURL, PMPortalURL;
};
void PMCuratedEnquiryEmailHTML(Html& h, const http::RequestContext& ctx, const PMCuratedEnquiryEmailData& d,
                               std::string_view appDomain);

// The page for managers: "" the form, "sent" the thanks, any other text the form under that error.
// The form carries the anti-spam block of antispamTok.
void PMSignupPage(Html& h, const http::RequestContext& ctx, std::string_view state, std::string_view appDomain,
                  std::string_view antispamTok);

// A listed platform manager's own page.
struct PMDirectoryDetailData {
  std::string OwnerID, CompanyName, Slug, Region, Description, Phone;
  std::string FeeMgmtFromStr, FeeMgmtToStr, FeeMgmtGSTStr;
  std::string FeeLetting, FeeInspection, FeeMarkup;
  std::vector<std::string> ServiceAreas;
  std::vector<ListingCard> ActiveListings;
  std::string AppDomain, Flash, AntispamToken;
};
// A management fee as shown: one decimal and "%" ("8.25" gives "8.2%"); "" when absent.
std::string pmFeePercent(const std::optional<double>& fee);
// " incl. GST", " + GST" or "".
std::string pmFeeGST(const std::optional<bool>& included);
void PMDirectoryDetailPage(Html& h, const http::RequestContext& ctx, const PMDirectoryDetailData& d);
// The thank-you page after an enquiry to a listed manager.
void PMDirectoryContactSuccess(Html& h, const http::RequestContext& ctx, std::string_view companyName,
                               std::string_view slug, std::string_view appDomain);

// The enquiry mail to a property manager.
struct PMEnquiryEmailData {
  std::string ProfileName, ProfileURL, CityName, EnquirerName, EnquirerEmail, EnquirerPhone, Suburb, RentSoughtStr,
      MoveInDate, Message, ReceivedAt, ClaimURL, UnsubscribeURL;
};
void PMEnquiryEmailHTML(Html& h, const http::RequestContext& ctx, const PMEnquiryEmailData& d,
                        std::string_view appDomain);

}  // namespace html
