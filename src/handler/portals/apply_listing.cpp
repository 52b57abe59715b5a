// Apply-to-listing links: the signed context, the landing page, the confirmation and the share
// with its pending application written in one transaction.
#include "handler/portals/apply_listing.h"

#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include "auth/cookies.h"
#include "auth/stored_secrets.h"
#include "auth/token.h"
#include "handler/applicants/pipeline.h"
#include "handler/helpers.h"
#include "handler/portals/applicant_shares.h"
#include "http/cookie.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"
#include "templates/portals/apply_listing.h"

namespace handler {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// Appended to the secret key for every signature here, so a value signed under the plain key, or
// under another suffix, does not pass as a listing token. Changing it refuses each link cookie
// already handed out.
constexpr std::string_view kPurpose = ":apply-listing";

// Answers an empty slug, an unknown one, a failed lookup and a listing that went away in between
// with the same plain page, so the visitor can't tell these apart; the reason for a failure is in
// the log alone.
void applyListingNotFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

// Whole seconds, the fraction dropped, so that the issue time in a token and the time it is
// checked against are in the same unit.
std::int64_t unixSeconds(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Lax still lets the browser send the cookie when the applicant arrives by a link from another
// site. The path "/" makes it reach the dashboard as well as the landing page, and
// clearListingCookie has to name the same path. The life of 2592000 seconds is 30 days, equal to
// the token's own.
void setListingCookie(http::Response& res, const std::string& token) {
  http::Cookie c;
  c.name = std::string(kApplyListingCookie);
  c.value = token;
  c.path = "/";
  c.maxAge = static_cast<int>(kApplyListingSeconds);
  c.httpOnly = true;
  c.secure = true;
  c.sameSite = http::SameSite::Lax;
  res.SetCookie(c);
}

// A browser tells cookies apart by name and path, so both must match setListingCookie or the
// remembered listing would stay. The negative maxAge asks for removal.
void clearListingCookie(http::Response& res) {
  http::Cookie c;
  c.name = std::string(kApplyListingCookie);
  c.path = "/";
  c.maxAge = -1;
  res.SetCookie(c);
}

// The property with the slug while it is listed or once it has been let (a listed one first).
struct SlugProperty {
  std::string id, owner, address;
  bool let = false;
};
// Reads in the admin scope because the slug is all that is known: the owner comes out of the row.
// If a let property and a listed one share a slug, the CASE puts the listed one first whatever
// their ids, and the id settles ties, so repeated visits pick the same row. COALESCE is needed
// since one null part would make the whole joined address null.
std::optional<SlugProperty> propertyBySlug(Handler& h, const std::string& slug) {
  std::optional<SlugProperty> out;
  h.DB->WithAdminRead([&](store::Querier& q) {
    SlugProperty p;
    std::string status;
    if (q.QueryRow(
             "SELECT id::text, owner_id::text, listing_status, COALESCE(address_line1, '') || ', ' || "
             "COALESCE(city, '') FROM properties WHERE listing_slug = $1 AND listing_status IN ('listed', 'leased') "
             "ORDER BY CASE listing_status WHEN 'listed' THEN 0 ELSE 1 END, id LIMIT 1",
             {slug})
            .TryScan(p.id, p.owner, status, p.address)) {
      p.let = status == "leased";
      out = std::move(p);
    }
  });
  return out;
}

// What the confirmation shows of a context's listing, while it is still the owner's and listed.
std::optional<ListingOffer> describe(Handler& h, const std::string& token, const ApplyListingCtx& c) {
  // The token is passed on exactly as it came, because UIApplyListingConfirm decodes it again and
  // compares it with the cookie.
  ListingOffer o{token, "", ""};
  bool found = false;
  h.DB->WithAdminRead([&](store::Querier& q) {
    // Matches the owner as well as the property: a token issued before the property changed hands,
    // or before it left 'listed', finds no row. An owner whose name is null or empty is shown by
    // e-mail address.
    found = q.QueryRow(
                 "SELECT COALESCE(p.address_line1, '') || ', ' || COALESCE(p.city, ''), COALESCE(NULLIF(o.full_name, "
                 "''), o.email) FROM properties p JOIN owners o ON o.id = p.owner_id WHERE p.id = $1::uuid AND "
                 "p.owner_id = $2::uuid AND p.listing_status = 'listed'",
                 {c.PropertyID, c.OwnerID})
                .TryScan(o.Address, o.LandlordName);
  });
  if (!found) return std::nullopt;
  return o;
}

// Turns a refused token into nullopt and logs which caller met it ("dashboard" or "confirm"). Only
// ApplyListingError is caught; anything else passes through to the caller.
std::optional<ApplyListingCtx> tryDecode(const Handler& h, std::string_view token, std::string_view where) {
  try {
    return decodeApplyListing(token, h.cfg().SecretKey, h.clock().Now());
  } catch (const ApplyListingError& e) {
    logging::Warn("apply listing: token refused", {{"where", std::string(where)}, {"err", e.what()}});
  }
  return std::nullopt;
}

}  // namespace

// Signs the raw JSON bytes, not their base64url form, which is why decodeApplyListing has to
// decode the first part before it can check the signature.
std::string signApplyListing(std::string_view secret, std::string_view payload) {
  return auth::Base64URLRaw(auth::HmacSHA256(std::string(secret) + std::string(kPurpose), payload));
}

std::string encodeApplyListing(const ApplyListingCtx& c, std::string_view secret) {
  // The ordered JSON type keeps the keys as inserted, so equal contexts give equal tokens. An
  // empty move-in date leaves "m" out altogether, and decoding leaves the field empty again.
  nlohmann::ordered_json j;
  j["p"] = c.PropertyID;
  j["o"] = c.OwnerID;
  j["s"] = c.ListingSlug;
  if (!c.MoveInDate.empty()) j["m"] = c.MoveInDate;
  j["t"] = c.Issued;
  const std::string payload = j.dump();
  return auth::Base64URLRaw(payload) + "." + signApplyListing(secret, payload);
}

ApplyListingCtx decodeApplyListing(std::string_view token, std::string_view secret, TimePoint now) {
  // The base64url alphabet has no dot, so the first one is the border between payload and
  // signature.
  const size_t dot = token.find('.');
  if (dot == std::string_view::npos) throw ApplyListingError("apply listing: bad format");
  auto payload = auth::DecodeBase64URLRaw(token.substr(0, dot));
  if (!payload) throw ApplyListingError("apply listing: bad format");
  const std::string want = signApplyListing(secret, *payload);
  const std::string_view got = token.substr(dot + 1);
  // The sizes are compared first because CRYPTO_memcmp reads want.size() bytes from both sides and
  // would run past a shorter signature. It takes the same time wherever the bytes differ. The
  // payload is not parsed before this check has passed.
  if (got.size() != want.size() || CRYPTO_memcmp(got.data(), want.data(), want.size()) != 0)
    throw ApplyListingError("apply listing: bad signature");
  ApplyListingCtx c;
  try {
    // A syntax error, a missing key and a value of the wrong type all throw classes derived from
    // nlohmann's json::exception, so one catch covers them. "m" alone may be absent.
    auto j = nlohmann::json::parse(*payload);
    c.PropertyID = j.at("p").get<std::string>();
    c.OwnerID = j.at("o").get<std::string>();
    c.ListingSlug = j.at("s").get<std::string>();
    if (j.contains("m")) c.MoveInDate = j.at("m").get<std::string>();
    c.Issued = j.at("t").get<std::int64_t>();
  } catch (const nlohmann::json::exception&) {
    throw ApplyListingError("apply listing: bad payload");
  }
  // The ids go into SQL as ::uuid later; a malformed one is refused here as a bad payload and not
  // met there as a database error.
  if (!runtime::Valid(c.PropertyID) || !runtime::Valid(c.OwnerID))
    throw ApplyListingError("apply listing: bad payload");
  c.PropertyID = store::NormalizeID(c.PropertyID);
  c.OwnerID = store::NormalizeID(c.OwnerID);
  // An age of exactly 2592000 seconds is still accepted and 2592001 is not. An issue time of 0,
  // the field's default, counts as expired.
  if (c.Issued == 0 || unixSeconds(now) - c.Issued > kApplyListingSeconds)
    throw ApplyListingError("apply listing: expired");
  return c;
}

ListingShareResult createListingShare(Handler& h, std::string_view profileID, const ApplyListingCtx& c) {
  // Made before the insert because the share's token hash is derived from this id. The single
  // reading of the clock below serves the live check, the creation times and the expiry, so they
  // agree.
  const std::string shareID = runtime::New();
  const TimePoint now = h.clock().Now();
  const std::string profile = store::NormalizeID(profileID);
  // Set inside the callback, whose return can't carry the result out.
  bool applied = false;
  h.DB->WithAdmin([&](store::Querier& q) {
    // Filled by Scan, which throws when no row matches, where the TryScan calls below only return
    // false. Running this first means a listing that is gone stops the callback before any insert.
    std::string email, name;
    // The owner and the property as they are now: still the owner's, still listed.
    q.QueryRow(
         "SELECT o.email, COALESCE(o.full_name, '') FROM owners o JOIN properties p ON p.owner_id = o.id WHERE o.id = "
         "$1::uuid AND p.id = $2::uuid AND p.listing_status = 'listed'",
         {c.OwnerID, c.PropertyID})
        .Scan(email, name);
    int one = 0;
    // LiveShareCondition is told to use placeholders 1 and 2, the owner and the time, so the
    // profile has to be $3 although it stands first in the text. Arguments and numbers must change
    // together.
    if (!q.QueryRow("SELECT 1 FROM profile_shares s WHERE s.tenant_profile_id = $3::uuid AND " +
                        applicants::LiveShareCondition("s", 1, 2) + " LIMIT 1",
                    {c.OwnerID, applicants::NowArg(now), profile})
             .TryScan(one))
      q.Exec(
          "INSERT INTO profile_shares (id, tenant_profile_id, recipient_email, recipient_name, share_token, share_type, "
          "owner_id, property_id, expires_at, initiated_by, created_at) VALUES ($1, $2::uuid, $3, $4, $5, 'internal', "
          "$6::uuid, $7::uuid, $8, 'tenant', $9)",
          {shareID, profile, email, name.empty() ? std::nullopt : std::optional(name),
           auth::ProfileShareTokenHash(h.cfg().SecretKey, shareID), c.OwnerID, c.PropertyID, now + kShareLifetime,
           now});
    // Comes after the share on purpose of order: a profile that applied earlier but whose share
    // has lapsed gets a new share and still returns AlreadyApplied.
    if (q.QueryRow("SELECT 1 FROM tenant_applications WHERE tenant_profile_id = $1::uuid AND owner_id = $2::uuid AND "
                   "property_id = $3::uuid LIMIT 1",
                   {profile, c.OwnerID, c.PropertyID})
            .TryScan(one)) {
      applied = true;
      // Leaves the callback only; a share inserted above is kept.
      return;
    }
    // $4 fills both property columns and $6 both times. An empty move-in date is stored as NULL.
    q.Exec(
        "INSERT INTO tenant_applications (id, tenant_profile_id, owner_id, property_id, listing_source_property_id, "
        "move_in_date, status, created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $4::uuid, $5, "
        "'pending', $6, $6)",
        {runtime::New(), profile, c.OwnerID, c.PropertyID,
         c.MoveInDate.empty() ? std::nullopt : std::optional(c.MoveInDate), now});
  });
  return applied ? ListingShareResult::AlreadyApplied : ListingShareResult::Created;
}

// Never lets a bad cookie or a failed read reach the dashboard as an error: each of them just
// means no offer.
std::optional<ListingOffer> pendingListingOffer(Handler& h, const http::Request& req) {
  auto cookie = req.Cookie(kApplyListingCookie);
  if (!cookie || cookie->empty()) return std::nullopt;
  auto c = tryDecode(h, *cookie, "dashboard");
  if (!c) return std::nullopt;
  try {
    return describe(h, *cookie, *c);
  } catch (const std::exception& e) {
    logging::Warn("apply listing: offer not read", {{"err", e.what()}});
  }
  return std::nullopt;
}

void UIApplyListingLanding(Handler& h, http::Request& req, http::Response& res) {
  const std::string slug = req.Param("slug");
  if (slug.empty()) return applyListingNotFound(res);
  std::optional<SlugProperty> listed;
  try {
    // A failed read leaves the optional empty and so ends in the 404 below.
    listed = propertyBySlug(h, slug);
  } catch (const std::exception& e) {
    logging::Error("apply listing: lookup", {{"err", e.what()}});
  }
  if (!listed) return applyListingNotFound(res);
  // A link shared or saved while the property was listed says what became of it.
  if (listed->let)
    return render(res, req, [&](html::Html& out) {
      html::ApplyListingLetPage(out, req.ctx, listed->address, "https://listings." + h.cfg().AppDomain + "/");
    });
  // Issued anew on each visit, so following the link again starts the 30 days over. A link carries
  // no move-in date.
  const ApplyListingCtx c{listed->id, listed->owner, slug, "", unixSeconds(h.clock().Now())};
  const std::string token = encodeApplyListing(c, h.cfg().SecretKey);
  // Set before the session is looked at, so a visitor sent off to register keeps the listing and
  // pendingListingOffer can bring it up on the dashboard.
  setListingCookie(res, token);
  // The answer depends on the visitor's session and carries a token of its own, so no cache may
  // keep it.
  res.headers.Set("Cache-Control", "no-store");
  auto session = req.Cookie(auth::kApplicantCookie);
  if (!session || !auth::VerifyApplicantClaims(*session, h.cfg().SecretKey, h.clock()))
    return uiRedirect(res, req, "/apply/register?listing=1");
  // A second read, which also fetches the landlord's name; the property may have been let since
  // the first one, and then there is nothing to confirm.
  std::optional<ListingOffer> offer;
  try {
    offer = describe(h, token, c);
  } catch (const std::exception& e) {
    logging::Error("apply listing: describe", {{"err", e.what()}});
  }
  if (!offer) return applyListingNotFound(res);
  render(res, req, [&](html::Html& out) { html::ApplyListingConfirmPage(out, req.ctx, *offer); });
}

void UIApplyListingConfirm(Handler& h, http::Request& req, http::Response& res) {
  // Taken from the form and not from the cookie, so the listing applied for is the one on the
  // page, even if another link was followed in a second tab meanwhile.
  const std::string token = req.FormValue("listing");
  auto c = tryDecode(h, token, "confirm");
  if (!c) return uiRedirect(res, req, "/apply/dashboard?flash=ERR:flash.listing_link_invalid");
  // Left unset here because every catch below returns; it is read only after createListingShare
  // has returned.
  ListingShareResult r;
  try {
    r = createListingShare(h, req.ctx.profileID, *c);
  } catch (const store::NotFound&) {
    // The listing can no longer be applied for, so it is forgotten. The general failure below
    // keeps the cookie, which lets the applicant try again.
    clearListingCookie(res);
    return uiRedirect(res, req, "/apply/dashboard?flash=ERR:flash.listing_not_available");
  } catch (const std::exception& e) {
    logging::Error("apply listing: create share", {{"profile", req.ctx.profileID}, {"err", e.what()}});
    return uiRedirect(res, req, "/apply/dashboard?flash=ERR:flash.could_not_create_application");
  }
  // The remembered listing is done with once applied for.
  if (req.Cookie(kApplyListingCookie).value_or("") == token) clearListingCookie(res);
  uiRedirect(res, req,
             r == ListingShareResult::Created ? "/apply/applications?flash=flash.listing_applied"
                                              : "/apply/applications?flash=flash.listing_already_applied");
}

void UIApplyListingDismiss(Handler&, http::Request& req, http::Response& res) {
  clearListingCookie(res);
  uiRedirect(res, req, "/apply/dashboard");
}

}  // namespace handler
