// The public pages of a vacancy: the listings board, a listed property's page with its viewing
// form, and the viewing request mail to the manager.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "model/property.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

// What a board card shows of a listed property, and no more.
struct BoardProperty {
  std::string AddressLine1;
  std::optional<std::string> Suburb;
  std::string City, PropertyType;
  std::optional<std::int16_t> Bedrooms, Bathrooms, Carparks;
  std::optional<std::string> ListingSlug;
  std::optional<std::int64_t> ListingAskingRentCents;  // per week
  std::optional<std::string> ListingAvailableDate, ListingDescription;
};

struct PublicListingRow {
  BoardProperty Property;
  std::string CompanyName;
  std::string Subdomain;
};

// One page of the board: `listings` are the page's cards, `view` where the page stands among all
// the listed properties (view.Matched of them).
void PublicListingsBoardPage(Html& h, const http::RequestContext& ctx, std::string_view appDomain,
                             const std::vector<PublicListingRow>& listings, const ListPageView& view);
void publicListingBoardCard(Html& h, const http::RequestContext& ctx, const PublicListingRow& row,
                            std::string_view appDomain);

struct ListingCard {
  std::string Slug, Address, City;
  std::optional<int> Bedrooms;
  std::optional<std::int64_t> RentCents;
  std::string PhotoKey;  // the first photo's stored key
  std::string PhotoURL;
};

struct PublicListingData {
  model::Property Property;  // the fields the page shows
  std::string CompanyName, Subdomain, AppDomain;
  // Listed by a property manager (who takes viewing requests); else by a private landlord, who
  // takes applications only and is not named.
  bool ByManager = true;
  std::string CSRFToken;
  SafeHtml AntispamFields;  // the anti-spam block of the viewing form
  std::string Flash;
  // A refused viewing request: its message and the fields as typed.
  std::string BookingError, BookName, BookEmail, BookPhone, BookDate, BookTime, BookMessage;
  std::vector<std::string> PhotoURLs;  // photos with a link, display order
  std::vector<ListingCard> Others;
};

void PMPublicListingPage(Html& h, const http::RequestContext& ctx, const PublicListingData& d);
void listingCardSmall(Html& h, const http::RequestContext& ctx, const ListingCard& c);

// The flash values the listing page shows; any other value shows nothing.
bool knownListingFlash(std::string_view flash);

struct ViewingRequestEmailData {
  std::string ManagerName;  // the person the mail greets (the account's full name; empty: "Hello,")
  std::string PropertyAddress, ListingURL, RequesterName, RequesterEmail, RequesterPhone, PreferredDate, Message,
      EnquiriesURL;
};
void PMViewingRequestEmailHTML(Html& h, const http::RequestContext& ctx, const ViewingRequestEmailData& d);

}  // namespace html
