// Apply-to-listing links (cloud edition): the signed listing context that the tb_apply_listing
// cookie carries, the link's landing page, and the applicant's confirmation that shares the profile
// with the listing's owner and files one pending application. Following a link writes nothing;
// only a signed-in applicant's POST does.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

inline constexpr std::string_view kApplyListingCookie = "tb_apply_listing";
// A listing context is honoured this long after it was issued (the cookie's life too).
inline constexpr std::int64_t kApplyListingSeconds = 2592000;

// The listed property, its owner, the slug followed, an optional move-in date ("YYYY-MM-DD") and
// the issue time (Unix seconds).
struct ApplyListingCtx {
  std::string PropertyID, OwnerID, ListingSlug, MoveInDate;
  std::int64_t Issued = 0;
};

// Why a token was refused: "apply listing: bad format", "bad signature", "bad payload", "expired".
class ApplyListingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// HMAC-SHA256 of the payload bytes under the secret key and this use's own suffix, base64url
// without padding (43 characters).
std::string signApplyListing(std::string_view secret, std::string_view payload);
// base64url(JSON {"p","o","s"[,"m"],"t"}) + "." + signature.
std::string encodeApplyListing(const ApplyListingCtx& c, std::string_view secret);
// The context of a token signed with the secret and issued at most kApplyListingSeconds before
// now; throws ApplyListingError otherwise.
ApplyListingCtx decodeApplyListing(std::string_view token, std::string_view secret,
                                   std::chrono::system_clock::time_point now);

enum class ListingShareResult { Created, AlreadyApplied };
// In one operator-scope transaction: a live internal share of the profile with the listing's owner
// unless one made or accepted by the applicant exists, and a pending application for the property
// unless the profile has one for it in any status. Throws store::NotFound when the property is no
// longer listed by that owner, and on any database failure (nothing written then).
ListingShareResult createListingShare(Handler& h, std::string_view profileID, const ApplyListingCtx& c);

// The listing that the request's cookie remembers, while it is still listed: what the dashboard
// offers to apply for.
struct ListingOffer {
  std::string Token, Address, LandlordName;
};
std::optional<ListingOffer> pendingListingOffer(Handler& h, const http::Request& req);

// GET /apply/l/{slug} (no session needed): sets the cookie; a signed-in applicant sees the
// confirmation page, anyone else goes to sign up; a slug whose property has been let since answers
// a page that says so and offers the listings; any other slug is 404.
void UIApplyListingLanding(Handler& h, http::Request& req, http::Response& res);
// POST /apply/listing/apply (signed in), field "listing" the token: shares and applies, once.
void UIApplyListingConfirm(Handler& h, http::Request& req, http::Response& res);
// POST /apply/listing/dismiss (signed in): forgets the remembered listing.
void UIApplyListingDismiss(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
