// The public property-manager directory (cloud edition): the built-in city table, the index, city
// and search pages, the landlord's enquiry about a firm, the page for managers with its sign-up,
// and a listed manager's own page with its enquiry form.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/public/pm_directory.h"

namespace handler {

// One city of the built-in table: a page record without profile cards.
struct PMCity {
  std::string Name, Slug;
  std::vector<html::PMPublicCompany> Companies;
  std::string KeywordDesc, KeywordExtra, FeeRange, LettingFee;
};

// The eight cities in their fixed order (tabs, sections, every lookup). Read-only.
const std::vector<PMCity>& pmCities();
// A fresh page copy of the table, without profile cards.
std::vector<html::PMPublicCity> pmCitiesToPublic(const std::vector<PMCity>& cities);
// The built-in city whose Slug is exactly slug.
const PMCity* pmCityBySlug(std::string_view slug);

// The city's profile cards: its visible office profiles (at most 12, most listings first), then
// the listed property-manager accounts whose region names the city. One read each; a failed read
// leaves its cards out.
void hydrateExtraPMProfiles(Handler& h, html::PMPublicCity& city);
void hydratePlatformPMs(Handler& h, html::PMPublicCity& city);

// "Palmerston North" -> "palmerston-north": each space a hyphen, then lower case.
std::string pmSlugify(std::string_view s);
// The search text as searched: trimmed, control characters dropped, cut to 80 bytes on a
// character boundary.
std::string pmSearchText(std::string_view q);
// A LIKE pattern's text with "\", "%" and "_" escaped by "\".
std::string likeEscape(std::string_view s);

// The public profile cards that match a search text, best first, at most 24. Throws on a failed read.
std::vector<html::PMProfilePublicCard> searchPMProfiles(Handler& h, std::string_view text);

// The estimated yearly worth of a directory lead in cents: the management fee over 47 2/3 weeks of
// the weekly rent, one week's rent as letting fee, $225 of inspections and $150 of markups,
// truncated to whole cents. None without a rent or a fee above 0.
std::optional<long long> estimatedAnnualValueCents(std::optional<long long> rentCents, std::optional<double> feeFrom);
// A weekly rent typed in dollars as cents, truncated; none unless it reads as a number above 0.
std::optional<long long> rentSoughtCents(std::string_view typed);
// "5 Mar 2025, 2:07pm": New Zealand time.
std::string nzReceivedAt(runtime::TimePoint t);

void UIPMDirectoryList(Handler& h, http::Request& req, http::Response& res);    // GET /property-managers
void UIPMDirectory(Handler& h, http::Request& req, http::Response& res);        // GET /property-managers/{city}
void UIPMDirectorySearch(Handler& h, http::Request& req, http::Response& res);  // GET /property-managers/search
void UIPMContactPost(Handler& h, http::Request& req, http::Response& res);      // POST /pm-contact
void UIPMSignupPage(Handler& h, http::Request& req, http::Response& res);       // GET /property-managers/for-managers
void UIPMSignupPost(Handler& h, http::Request& req, http::Response& res);       // POST /property-managers/for-managers
void UIFindPMDetail(Handler& h, http::Request& req, http::Response& res);       // GET /find-a-pm/{slug}
void UIFindPMContact(Handler& h, http::Request& req, http::Response& res);      // POST /find-a-pm/{slug}/contact
void UIFindPMContactSuccess(Handler& h, http::Request& req, http::Response& res);  // GET /find-a-pm/{slug}/sent

}  // namespace handler
