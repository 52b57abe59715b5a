// The listings board, the public listing page and the viewing request. The board and the page read
// across accounts in the operator scope; the request is written in the manager's own scope.
#include "handler/listings/public_listings.h"

#include "antispam/antispam.h"
#include "auth/input_rules.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/pm/viewings.h"
#include "jurisdiction/config.h"
#include "mailer/mailer.h"
#include "middleware/hosts.h"
#include "model/dates.h"
#include "model/text.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/listings/public_listings.h"

namespace handler {
namespace {

// Serves the public side of listings: a paged board, one listing's page, and the form that asks
// its manager for a viewing. Reads go through `WithAdminRead`, which spans accounts, so each query
// itself has to restrict rows to listed properties. A viewing request passes the antispam check,
// the field rules and a lookup of the manager, is stored in that manager's scope, and then
// triggers a mail in the background. A refused form comes back through `showPublicListing` with
// what was typed; the other outcomes redirect to the listing with a flash key.
constexpr input::Field kBookName{"name", "Name", kBookingNameMax}, kBookEmail{"email", "E-mail", kBookingEmailMax},
    kBookPhone{"phone", "Phone", kBookingPhoneMax}, kBookDate{"preferred_date", "Preferred date", 10},
    kBookTime{"preferred_time", "Preferred time", 8}, kBookMessage{"message", "Message", kBookingMessageMax};

// "HH:MM" as a time input sends it (a browser may add ":SS", which is dropped); nothing otherwise.
std::optional<std::string> clockTime(std::string_view t) {
  // "14:30:00" is cut to "14:30". An eight-character text without a colon at index 5 keeps its
  // length and is refused by the next check.
  if (t.size() == 8 && t[5] == ':') t = t.substr(0, 5);
  if (t.size() != 5 || t[2] != ':') return std::nullopt;
  // The digits are checked before the arithmetic below, which would be meaningless for other
  // characters.
  for (std::size_t i : {0, 1, 3, 4})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  // "23:59" passes, "24:00" fails on the hour, and "12:60" fails because its tens digit of minutes
  // is above 5.
  if ((t[0] - '0') * 10 + (t[1] - '0') > 23 || t[3] > '5') return std::nullopt;
  return std::string(t);
}

}  // namespace
namespace {

// Bounds how long the background task may wait on an SMTP server. It is applied to the sender
// before the task starts.
constexpr long kBookingMailSeconds = 20;

// The address a viewing request of this slug answers to: the listing page with a flash key.
std::string back(std::string_view slug, std::string_view flash) {
  // `flash` is a message key, not a text. The keys used here for failures begin with "ERR:", the
  // one for success does not.
  return "/rent/" + std::string(slug) + "?flash=" + std::string(flash);
}

// Photos with a link the store could make, in display order; nothing when the store has none.
std::vector<std::string> photoURLs(Handler& h, const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  if (!h.DocumentStore) return out;
  for (const auto& key : keys) {
    // Each key has its own try, so one photo without a link does not cost the page the others. The
    // result can be shorter than `keys`, and positions in the two lists need not match.
    try {
      std::string url = h.DocumentStore->PresignGetInline(key, "photo.jpg");
      if (!url.empty()) out.push_back(std::move(url));
    } catch (const std::exception&) {
    }
  }
  return out;
}

}  // namespace

std::vector<html::ListingCard> loadOwnerActiveListings(Handler& h, std::string_view ownerID, std::string_view exclude,
                                                       int limit) {
  // Zero or a negative limit means the default of six cards, not "no limit".
  if (limit <= 0) limit = 6;
  std::vector<html::ListingCard> cards;
  try {
    // The read spans accounts, so the owner and the listed status must stay in the WHERE clause.
    // With an empty `exclude` all of the owner's listed properties qualify, even those without a
    // slug; with a slug given, that listing and those without one are left out. Undated listings
    // come after dated ones.
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT COALESCE(p.listing_slug, ''), p.address_line1, p.city, p.bedrooms, p.listing_asking_rent_cents, "
          "(SELECT ph.s3_key FROM property_photos ph WHERE ph.property_id = p.id AND ph.owner_id = p.owner_id "
          "ORDER BY ph.sort_order ASC, ph.created_at ASC LIMIT 1) FROM properties p WHERE p.owner_id = $1::uuid "
          "AND p.listing_status = 'listed' AND ($2 = '' OR (p.listing_slug IS NOT NULL AND p.listing_slug <> $2)) "
          "ORDER BY p.listing_available_date ASC NULLS LAST, p.created_at DESC LIMIT $3",
          {std::string(ownerID), std::string(exclude), limit});
      while (rows.Next()) {
        html::ListingCard c;
        std::optional<int> beds;
        std::optional<std::string> photo;
        rows.Scan(c.Slug, c.Address, c.City, beds, c.RentCents, photo);
        c.Bedrooms = beds;
        // A card without a slug has no public page to lead to, so it gets no photo key, and the
        // loop further down makes no link for it.
        if (photo && !c.Slug.empty()) c.PhotoKey = *photo;
        cards.push_back(std::move(c));
      }
    });
  } catch (const std::exception&) {
    // The cards are an extra on the page that shows them, so a failed query gives an empty list
    // and the caller carries on.
    return {};
  }
  // Links are made after the database scope has ended. If one fails, its card stays in the list
  // with an empty `PhotoURL`.
  if (h.DocumentStore)
    for (auto& c : cards) {
      if (c.PhotoKey.empty()) continue;
      try {
        c.PhotoURL = h.DocumentStore->PresignGetInline(c.PhotoKey, "photo.jpg");
      } catch (const std::exception&) {
      }
    }
  return cards;
}

// Who a listing names: a property manager by its company (or name); a landlord not at all (the
// page says "Private landlord"), so no person's name or address goes on a public page.
constexpr std::string_view kListerName =
    "CASE WHEN o.account_type = 'pm' THEN COALESCE(o.pm_company_name, o.full_name, o.email, '') ELSE '' END";
// The manager's own host label; empty for a landlord, or a manager without one.
constexpr std::string_view kListerHost = "CASE WHEN o.account_type = 'pm' THEN COALESCE(o.subdomain, '') ELSE '' END";

// Counts the matching rows, derives the page from that count, then reads the page's rows, all
// within one admin read. A failure of the whole read answers 500, since there is no listing to
// fall back on.
void UIPublicListingsBoard(Handler& h, http::Request& req, http::Response& res) {
  // The listed properties a board shows; the count and the page read the same rows.
  // Every listed property with its public page: a manager's (with a subdomain) links to the
  // manager's own host, a landlord's to its page here.
  static constexpr std::string_view kListed =
      "FROM properties p JOIN owners o ON o.id = p.owner_id "
      "WHERE p.listing_status = 'listed' AND p.listing_slug IS NOT NULL AND p.listing_slug <> ''";
  static const std::string kCount = "SELECT COUNT(*) " + std::string(kListed);
  // The order ends with the id because date, city and address can be equal for several rows.
  // Without a unique last key such rows could change places between two requests, and a visitor
  // turning pages would miss or repeat one.
  static const std::string kPage =
      "SELECT p.address_line1, COALESCE(p.suburb, ''), p.city, p.property_type, p.bedrooms, p.bathrooms, "
      "p.carparks, p.listing_slug, p.listing_asking_rent_cents, p.listing_available_date::text, "
      "COALESCE(p.listing_description, ''), " +
      std::string(kListerName) + ", " + std::string(kListerHost) + " " + std::string(kListed) +
      " ORDER BY p.listing_available_date ASC NULLS LAST, p.city, p.address_line1, p.id LIMIT $1 OFFSET $2";
  html::ListPageView view;
  view.Path = "/";
  std::vector<html::PublicListingRow> rows;
  rows.reserve(html::kListPageSize);
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The count has to come first: `listPagesFor` works on the view holding it, and the offset
      // passed to the page query is taken from that same view.
      q.QueryRow(kCount, {}).Scan(view.Matched);
      view.All = view.Matched;
      html::listPagesFor(view, html::listPageNumber(req.Query("page")));
      auto r = q.Query(kPage, {html::kListPageSize, html::listPageOffset(view)});
      while (r.Next()) {
        // The row is appended first and filled in place. If the scan throws, the entry is popped
        // again, so one unreadable property drops out of the board instead of failing it; the
        // count still includes it.
        html::PublicListingRow& row = rows.emplace_back();
        std::optional<int> bed, bath, car;
        try {
          r.Scan(row.Property.AddressLine1, row.Property.Suburb, row.Property.City, row.Property.PropertyType, bed,
                 bath, car, row.Property.ListingSlug, row.Property.ListingAskingRentCents,
                 row.Property.ListingAvailableDate, row.Property.ListingDescription, row.CompanyName, row.Subdomain);
        } catch (const std::exception& e) {
          logging::Error("UIPublicListingsBoard: scan", {{"err", e.what()}});
          rows.pop_back();
          continue;
        }
        // Null columns leave the property's field unset, so an unknown number of rooms stays
        // distinct from zero.
        if (bed) row.Property.Bedrooms = static_cast<std::int16_t>(*bed);
        if (bath) row.Property.Bathrooms = static_cast<std::int16_t>(*bath);
        if (car) row.Property.Carparks = static_cast<std::int16_t>(*car);
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPublicListingsBoard: query", {{"err", e.what()}});
    return res.Error("server error", 500);
  }
  render(res, req,
         [&](html::Html& out) { html::PublicListingsBoardPage(out, req.ctx, h.cfg().AppDomain, rows, view); });
}

namespace {

// The listing's public page; with a refused viewing request, its message and the request as
// typed (422).
void showPublicListing(Handler& h, http::Request& req, http::Response& res, html::PublicListingData d = {}) {
  const std::string slug = req.Param("slug");
  // Decides where a visitor is sent when the listing can't be shown: on the listings host the
  // board is at "/", elsewhere at "/vacancies".
  const bool onBoardHost = middleware::IsListingsSubdomain(req.host, h.cfg().AppDomain);
  d.AppDomain = h.cfg().AppDomain;
  d.CSRFToken = req.ctx.csrfToken;
  // Made anew on each showing, also when a refused form is shown again, because the next
  // submission has to pass `verifyAntispam` itself.
  d.AntispamFields = antispam::HiddenFields(antispam::Challenge(h.cfg().SecretKey, h.clock()));
  std::vector<std::string> photoKeys;
  bool found = false;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto& p = d.Property;
      std::optional<int> bed, bath, cc, co, cs, occ, bond;
      // The compliance columns can be null, meaning no answer is recorded, and that must not turn
      // into "not compliant". The exemptions are plain flags.
      std::optional<bool> hh[5];
      bool ex[5] = {false, false, false, false, false};
      int manager = 0;
      found =
          q.QueryRow(
               "SELECT p.id::text, p.owner_id::text, p.address_line1, p.suburb, p.city, p.property_type, p.bedrooms, "
               "p.bathrooms, p.carparks_covered, p.carparks_offstreet, p.carparks_street, p.max_occupants, p.pets_ok, "
               "p.smokers_ok, p.hh_heating_compliant, p.hh_insulation_compliant, p.hh_ventilation_compliant, "
               "p.hh_moisture_compliant, p.hh_draught_compliant, p.hh_heating_exempt, p.hh_insulation_exempt, "
               "p.hh_ventilation_exempt, p.hh_moisture_exempt, p.hh_draught_exempt, p.listing_slug, "
               "p.listing_asking_rent_cents, p.listing_available_date::text, p.listing_description, p.bond_weeks, "
               "COALESCE(p.amenities_bitmask, 0), " +
                   std::string(kListerName) + ", " + std::string(kListerHost) +
                   ", CASE WHEN o.account_type = 'pm' THEN 1 ELSE 0 END FROM properties p JOIN owners o ON o.id = "
                   "p.owner_id WHERE p.listing_slug = $1 AND p.listing_status = 'listed'",
               {slug})
              .TryScan(p.ID, p.OwnerID, p.AddressLine1, p.Suburb, p.City, p.PropertyType, bed, bath, cc, co, cs, occ,
                       p.PetsOK, p.SmokersOK, hh[0], hh[1], hh[2], hh[3], hh[4], ex[0], ex[1], ex[2], ex[3], ex[4],
                       p.ListingSlug, p.ListingAskingRentCents, p.ListingAvailableDate, p.ListingDescription, bond,
                       p.AmenitiesBitmask, d.CompanyName, d.Subdomain, manager);
      d.ByManager = manager != 0;
      // Leaves the callback, not the function. The redirect for an unknown or unlisted slug
      // follows after the read.
      if (!found) return;
      auto i16 = [](const std::optional<int>& v) {
        return v ? std::optional<std::int16_t>(static_cast<std::int16_t>(*v)) : std::nullopt;
      };
      p.Bedrooms = i16(bed);
      p.Bathrooms = i16(bath);
      p.CarparksCovered = i16(cc);
      p.CarparksOffstreet = i16(co);
      p.CarparksStreet = i16(cs);
      p.MaxOccupants = i16(occ);
      p.BondWeeks = i16(bond);
      // The order heating, insulation, ventilation, moisture, draught is the same in the SELECT,
      // in `hh` and `ex`, and here. Changing it in one place would attach an answer to the wrong
      // standard without any error.
      model::HHStandard* standards[5] = {&p.HHHeating, &p.HHInsulation, &p.HHVentilation, &p.HHMoisture, &p.HHDraught};
      for (int i = 0; i < 5; ++i) {
        standards[i]->Compliant = hh[i];
        standards[i]->Exempt = ex[i];
      }
      // The owner is part of the condition because this scope sees the photos of all accounts.
      // Only the keys are gathered here; their links are made once the read is over.
      auto photos = q.Query(
          "SELECT s3_key FROM property_photos WHERE property_id = $1::uuid AND owner_id = $2::uuid "
          "ORDER BY sort_order ASC, created_at ASC",
          {p.ID, p.OwnerID});
      while (photos.Next()) {
        std::string key;
        photos.Scan(key);
        photoKeys.push_back(std::move(key));
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("UIPMPublicListing: lookup failed", {{"slug", slug}, {"err", e.what()}});
    // The property may have been found before the photo query threw. Resetting the flag sends that
    // case to the redirect as well, instead of showing a half-filled page.
    found = false;
  }
  if (!found) {
    logging::Warn("UIPMPublicListing: lookup failed, redirecting", {{"slug", slug}});
    return res.Redirect(onBoardHost ? "/" : "/vacancies", 302);
  }
  d.PhotoURLs = photoURLs(h, photoKeys);
  // The manager's other listings: five, with each one's first photo.
  d.Others = loadOwnerActiveListings(h, d.Property.OwnerID, slug, 5);
  d.Flash = req.Query("flash");
  // The message alone marks a refused request: with it the page answers 422, without it the status
  // is left as it was.
  if (!d.BookingError.empty()) res.status = 422;
  render(res, req, [&](html::Html& out) { html::PMPublicListingPage(out, req.ctx, d); });
}

}  // namespace

void UIPMPublicListing(Handler& h, http::Request& req, http::Response& res) { showPublicListing(h, req, res); }

void UIPMPublicBookViewing(Handler& h, http::Request& req, http::Response& res) {
  const std::string slug = req.Param("slug");
  // Checked before the form is read or the database is touched. The answer is a redirect with a
  // general message; the actual reason goes to the log.
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Warn("UIPMPublicBookViewing: antispam rejected", {{"reason", why}, {"ip", req.ctx.clientIP}});
    return uiRedirect(res, req, back(slug, "ERR:flash.viewing_request_failed"));
  }
  input::Form in(req);
  const std::string name = model::TrimSpace(in.Text(kBookName));
  const std::string email = in.Email(kBookEmail).value_or("");
  const std::string phone = model::TrimSpace(in.Text(kBookPhone));
  const auto preferredDate = in.Date(kBookDate);
  const std::string preferred = preferredDate.value_or("");
  const std::string message = model::TrimSpace(in.Text(kBookMessage));
  const std::string timeText = model::TrimSpace(in.Text(kBookTime));
  std::optional<std::string> preferredTime;
  // The time is looked at when no field has been refused so far, so an earlier message stays the
  // one shown. "25:00" is refused as a time, while a valid "14:30" without a date is refused on
  // the date field.
  if (in.ok() && !timeText.empty()) {
    preferredTime = clockTime(timeText);
    if (!preferredTime) in.Refuse(kBookTime.name, html::T(req.ctx, "pm.vacancies.err_preferred_time"));
    else if (!preferredDate) in.Refuse(kBookDate.name, html::T(req.ctx, "pm.vacancies.err_time_without_date"));
  }
  // A blank name or e-mail is no refusal by the form's rules but still stops the request here,
  // with a message of its own. The values handed back are the typed ones, not the trimmed ones.
  if (in.refusal() || name.empty() || email.empty()) {
    html::PublicListingData typed;
    typed.BookingError = in.refusal() ? in.refusal()->message : html::T(req.ctx, "flash.error_name_email_required");
    typed.BookName = in.Typed(kBookName.name);
    typed.BookEmail = in.Typed(kBookEmail.name);
    typed.BookPhone = in.Typed(kBookPhone.name);
    typed.BookDate = in.Typed(kBookDate.name);
    typed.BookTime = in.Typed(kBookTime.name);
    typed.BookMessage = in.Typed(kBookMessage.name);
    return showPublicListing(h, req, res, std::move(typed));
  }

  std::string ownerID, propertyID, address, ownerEmail, managerName, country, state;
  bool found = false;
  try {
    // The slug is looked up afresh, as the listing may have been withdrawn since the page was
    // shown. The account type is part of the condition: a landlord's listing has a page but takes
    // no viewing requests, so it ends as not found.
    h.DB->WithAdminRead([&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT p.owner_id::text, p.id::text, p.address_line1 || ', ' || p.city, o.email, "
                   "COALESCE(o.full_name, ''), COALESCE(p.country, 'NZ'), "
                   "COALESCE(p.state, '') FROM properties p "
                   "JOIN owners o ON o.id = p.owner_id WHERE p.listing_slug = $1 AND p.listing_status = 'listed' "
                   "AND o.account_type = 'pm'",
                   {slug})
                  .TryScan(ownerID, propertyID, address, ownerEmail, managerName, country, state);
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMPublicBookViewing: lookup", {{"slug", slug}, {"err", e.what()}});
    found = false;
  }
  if (!found) return uiRedirect(res, req, back(slug, "ERR:flash.error_property_not_found"));

  const std::optional<std::string> moveIn = preferredDate;
  // The time asked for is the visitor's wall-clock time at the property, as the diary reads its times.
  const jurisdiction::Zone& zone = jurisdiction::ForProperty(country, state).Location();
  std::optional<runtime::TimePoint> preferredAt;
  // A point in time needs both parts: "2025-03-08" and "14:30" are joined to "2025-03-08T14:30"
  // and read in the property's zone. A date alone is kept in `move_in_date`, and the viewing time
  // stays null.
  if (preferredDate && preferredTime) preferredAt = parseViewingTime(*preferredDate + "T" + *preferredTime, zone);
  // Turns an empty phone or message into NULL, so the row tells "not given" from a text.
  auto orNull = [](const std::string& s) {
    return s.empty() ? std::optional<std::string>() : std::optional<std::string>(s);
  };
  try {
    // The visitor has no account here, so the row is written in the scope of the manager found
    // above. `$1` fills both owner columns.
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO pm_directory_leads (owner_id, pm_owner_id, name, email, phone, message, source, source_slug, "
          "move_in_date, created_ip, user_agent, property_id, preferred_viewing_at) VALUES ($1::uuid, $1::uuid, $2, $3, "
          "$4, $5, 'listing_booking', $6, $7, $8, $9, $10::uuid, $11)",
          {ownerID, name, email, orNull(phone), orNull(message), slug, moveIn, req.ctx.clientIP,
           std::string(req.Header("User-Agent")), propertyID,
           preferredAt ? store::Arg(*preferredAt) : store::Arg(nullptr)});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMPublicBookViewing: persist lead", {{"slug", slug}, {"err", e.what()}});
    // Returning here means that no mail announces an enquiry which was not stored.
    return uiRedirect(res, req, back(slug, "ERR:flash.viewing_request_failed"));
  }

  html::ViewingRequestEmailData m;
  m.ManagerName = managerName;
  m.PropertyAddress = address;
  // The links are built from the configured domain, not from the host of the request, which may be
  // the listings host or a manager's own.
  m.ListingURL = "https://" + h.cfg().AppDomain + "/rent/" + slug;
  m.RequesterName = name;
  m.RequesterEmail = email;
  m.RequesterPhone = phone;
  // With a time, date and time are shown together in the property's zone; otherwise the date as
  // given, or nothing.
  m.PreferredDate = preferredAt ? fmtDatetime(*preferredAt, zone) : preferred;
  m.Message = message;
  m.EnquiriesURL = "https://" + h.cfg().AppDomain + "/app/pm/enquiries";
  html::Html body;
  html::PMViewingRequestEmailHTML(body, req.ctx, m);
  std::string htmlBody = body.take();
  if (auto sender = mailSender(h, "viewing_booking")) {
    // `smtpMailer` gives null for a transport that isn't SMTP, and then no timeout is set.
    if (auto* smtp = smtpMailer(sender.get())) smtp->TimeoutSeconds = kBookingMailSeconds;
    // The task can outlive the request, so it captures copies: the finished body, the address and
    // the sender handle, and nothing of `req` or `h`. Exceptions are caught inside it, because by
    // then no caller is left to receive them.
    runtime::Go("viewing request mail",
                [sender, to = ownerEmail, subject = "Viewing request: " + address, htmlBody, slug] {
                  try {
                    sender->SendHTML(to, subject, htmlBody, stripHTMLForText(htmlBody));
                  } catch (const std::exception& e) {
                    logging::Error("UIPMPublicBookViewing: send email", {{"slug", slug}, {"err", e.what()}});
                  }
                });
  } else {
    logging::Warn("UIPMPublicBookViewing: no mail transport; the enquiry is stored", {{"slug", slug}});
  }
  // Reached with or without a mail transport: success tells the visitor that the request is
  // stored, not that the mail has arrived.
  uiRedirect(res, req, back(slug, "flash.viewing_request_sent"));
}

}  // namespace handler
