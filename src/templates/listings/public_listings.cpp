// The listings board, the public listing page and the viewing request mail; every value escaped.
#include "templates/listings/public_listings.h"

#include <map>
#include <string_view>
#include <vector>

#include "mailer/wording.h"
#include "model/amenities.h"
#include "money/text.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Writes the public board of listings, the page of one listing with its viewing request form, and
// the mail that passes such a request on. Both pages start with head, which leaves the body for
// the caller to open and close, and leaves the description tag out when given an empty text. The
// board draws its cards through one CardTexts, a cache that lives for one page;
// publicListingBoardCard makes its own for a single card. The mail uses neither: it carries inline
// styles, encodes addresses with percentEncode and writes dates with requestedWhen.
void head(Html& h, std::string_view title, std::string_view description) {
  h.Markup(
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"><title>");
  h.Text(title).Markup("</title>");
  if (!description.empty()) h.Markup("<meta name=\"description\"").Attr("content", description).Markup(">");
  h.Markup("<link rel=\"stylesheet\"").URLAttr("href", staticURL("/static/tailwind.min.css")).Markup("></head>");
}

// Writes each byte outside the kept set as % and two hex digits: a space (0x20) becomes %20, a
// plus (0x2B) %2B. '@' is kept, so a mail address stays readable in its mailto link; '?' and '&'
// are not, so a typed address can't add a subject or other mail fields to the link.
std::string percentEncode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // unsigned matters: a plain char may be negative for bytes from 0x80, which isalnum does not
  // accept and which would make c >> 4 a negative index. As unsigned, 0xC3 splits into 12 and 3
  // and gives %C3.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '@') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

namespace {

// The card texts of one page, each translated once however many cards share it, and looked up
// without building a key per card.
struct CardTexts {
  // Has to stay the first member: members are set up in the order they are declared, and the two
  // texts below call T with it. It is a reference, so a CardTexts must not outlive the request's
  // context.
  const http::RequestContext& ctx;
  std::string perWeek = T(ctx, "pm.vacancies.per_week");
  std::string privateLandlord = T(ctx, "listing.private_landlord");
  // std::less<> lets find take a string_view, so a hit makes no std::string; only a miss builds
  // the key.
  std::map<std::string, std::string, std::less<>> types, dates;
  std::map<std::int64_t, std::string> rents;
  std::vector<std::string> counts[3];  // bed, bath, car: the text for n at index n

  // The reference stays good while the CardTexts lives, since a map does not move its entries and
  // nothing here erases any. availableFrom and rent work the same way.
  const std::string& type(std::string_view propertyType) {
    auto it = types.find(propertyType);
    if (it == types.end())
      it = types.emplace(std::string(propertyType), T(ctx, "ll.props.type_" + std::string(propertyType))).first;
    return it->second;
  }
  // "Available from 01/03/2025".
  const std::string& availableFrom(std::string_view date) {
    auto it = dates.find(date);
    if (it == dates.end())
      it = dates.emplace(std::string(date), Tf(ctx, "pm.vacancies.available_from", money::dayMonthYear(date))).first;
    return it->second;
  }
  const std::string& rent(std::int64_t cents) {
    auto it = rents.find(cents);
    if (it == rents.end()) it = rents.emplace(cents, centsToNZD(cents)).first;
    return it->second;
  }
  // `which` is 0, 1 or 2 and indexes both kKeys and counts without a check. Use the returned text
  // before the next call: growing a list can move its strings, and a count outside 0 to 64
  // overwrites `scratch`.
  const std::string& count(int which, int n) {
    static constexpr const char* kKeys[] = {"listing.card.bed_count", "listing.card.bath_count",
                                            "listing.card.car_count"};
    auto& list = counts[which];
    // The bound keeps one odd row from sizing the list: a count of 5000 would otherwise make 5001
    // strings, and a negative one has no index at all. Such counts are translated anew on each
    // call.
    if (n < 0 || n > 64) {
      scratch = Tf(ctx, kKeys[which], n);
      return scratch;
    }
    // Grows only as far as needed: n = 3 on an empty list makes four strings, of which only index
    // 3 is filled. An empty string marks a count not yet translated, so index 1 is filled when a
    // card first asks for it.
    if (list.size() <= static_cast<size_t>(n)) list.resize(static_cast<size_t>(n) + 1);
    if (list[static_cast<size_t>(n)].empty()) list[static_cast<size_t>(n)] = Tf(ctx, kKeys[which], n);
    return list[static_cast<size_t>(n)];
  }
  std::string scratch;
};

void boardCard(Html& h, CardTexts& t, const PublicListingRow& row, std::string_view appDomain) {
  const auto& p = row.Property;
  h.Markup("<a class=\"block rounded-xl border border-gray-200 bg-white p-5 shadow-sm hover:shadow-md\"");
  // The scheme is this literal, so the address needs no scheme filter; its parts are escaped.
  std::string href;
  // The fixed parts come to at most 23 characters (8 for the scheme, 8 for "listings", 1 for the
  // dot, 6 for "/rent/"), so 32 spares the string from growing while it is put together.
  href.reserve(32 + row.Subdomain.size() + appDomain.size() + (p.ListingSlug ? p.ListingSlug->size() : 0));
  // A manager's own host, else the listing's page on this board's host.
  href.append("https://")
      .append(row.Subdomain.empty() ? std::string_view("listings") : std::string_view(row.Subdomain));
  href.append(".").append(appDomain).append("/rent/").append(p.ListingSlug.value_or(""));
  h.Attr("href", href);
  h.Markup("><div class=\"flex items-start justify-between gap-3\"><div class=\"min-w-0\">");
  h.Markup("<p class=\"truncate font-semibold text-gray-900\">").Text(p.AddressLine1).Markup("</p>");
  h.Markup("<p class=\"text-sm text-gray-700\">");
  if (p.Suburb && !p.Suburb->empty()) h.Text(*p.Suburb).Markup(", ");
  h.Text(p.City).Markup("</p></div>");
  if (p.ListingAskingRentCents) {
    h.Markup("<div class=\"text-right\"><p class=\"font-bold text-gray-900\">").Text(t.rent(*p.ListingAskingRentCents));
    h.Markup("</p><p class=\"text-xs text-gray-700\">").Text(t.perWeek).Markup("</p></div>");
  }
  h.Markup("</div><div class=\"mt-3 flex flex-wrap gap-2 text-xs\">");
  auto tag = [&](const std::string& text) {
    h.Markup("<span class=\"rounded-full bg-gray-100 px-2 py-0.5 text-gray-800\">").Text(text).Markup("</span>");
  };
  tag(t.type(p.PropertyType));
  // Being set is enough for bedrooms and bathrooms, so 0 bedrooms still gets a tag; car parks also
  // have to be above zero. int{} refuses a narrowing conversion, so a wider column type would fail
  // to compile here.
  if (p.Bedrooms) tag(t.count(0, int{*p.Bedrooms}));
  if (p.Bathrooms) tag(t.count(1, int{*p.Bathrooms}));
  if (p.Carparks && *p.Carparks > 0) tag(t.count(2, int{*p.Carparks}));
  h.Markup("</div>");
  if (p.ListingAvailableDate && !p.ListingAvailableDate->empty())
    h.Markup("<p class=\"mt-2 text-sm text-green-800\">").Text(t.availableFrom(*p.ListingAvailableDate)).Markup("</p>");
  if (p.ListingDescription && !p.ListingDescription->empty())
    h.Markup("<p class=\"mt-2 line-clamp-2 text-sm text-gray-700\">").Text(*p.ListingDescription).Markup("</p>");
  h.Markup("<p class=\"mt-3 text-xs text-gray-700\">")
      .Text(row.CompanyName.empty() ? t.privateLandlord : row.CompanyName)
      .Markup("</p></a>");
}

}  // namespace

void publicListingBoardCard(Html& h, const http::RequestContext& ctx, const PublicListingRow& row,
                            std::string_view appDomain) {
  CardTexts t{ctx};
  boardCard(h, t, row, appDomain);
}

// `listings` holds the rows of the current page, while view.Matched counts matches over all pages.
// Matched alone decides between the empty text and the cards; listings.size() only tells the pager
// how many rows are shown.
void PublicListingsBoardPage(Html& h, const http::RequestContext& ctx, std::string_view appDomain,
                             const std::vector<PublicListingRow>& listings, const ListPageView& view) {
  head(h, T(ctx, "listings.page_title"), T(ctx, "listings.meta_desc"));
  h.Markup(
      "<body class=\"bg-gray-50 text-gray-900\"><header class=\"border-b border-gray-200 bg-white\">"
      "<div class=\"mx-auto flex max-w-6xl flex-wrap items-center justify-between gap-3 px-4 py-3\">");
  h.Markup("<a class=\"font-bold text-indigo-700\"")
      .URLAttr("href", "https://" + std::string(appDomain))
      .Markup(">TallowBrook</a>");
  h.Markup(
      "<div class=\"flex items-center gap-3\"><a class=\"rounded-lg bg-indigo-600 px-3 py-1.5 text-sm text-white\"");
  h.URLAttr("href", "https://apply." + std::string(appDomain))
      .Markup(">")
      .Text(T(ctx, "listings.apply_link"))
      .Markup("</a>");
  langSwitcher(h, ctx);
  h.Markup("</div></div></header><main class=\"mx-auto max-w-6xl px-4 py-8\">");
  h.Markup("<h1 class=\"text-3xl font-bold\">").Text(T(ctx, "listings.heading")).Markup("</h1>");
  h.Markup("<p class=\"mt-2 text-gray-700\">").Text(T(ctx, "listings.subheading")).Markup("</p>");
  if (view.Matched == 0) {
    h.Markup("<p class=\"mt-10 text-center text-gray-700\">").Text(T(ctx, "listings.empty")).Markup("</p>");
  } else {
    h.Markup("<p class=\"mt-6 text-sm text-gray-700\">")
        .Text(TfCount(ctx, "listings.count", static_cast<long>(view.Matched)));
    h.Markup("</p><div id=\"listings-cards\" class=\"mt-4 grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3\">");
    // Made once outside the loop: twenty cards with the same type and rent cost one translation of
    // the type and one formatted amount.
    CardTexts texts{ctx};
    for (const auto& row : listings) boardCard(h, texts, row, appDomain);
    h.Markup("</div>");
    if (view.Pages > 1) {
      h.Markup("<div class=\"mt-6 rounded-xl border border-gray-200 bg-white\">");
      ListPager(h, ctx, view, listings.size(), "listings-showing");
      h.Markup("</div>");
    }
  }
  h.Markup("<section class=\"mt-12 rounded-xl bg-indigo-50 p-6 text-center\"><h2 class=\"text-xl font-semibold\">");
  h.Text(T(ctx, "listings.ll_cta_title"))
      .Markup("</h2><p class=\"mt-2 text-gray-800\">")
      .Text(T(ctx, "listings.ll_cta_body"));
  h.Markup("</p><a class=\"mt-4 inline-block rounded-lg bg-indigo-600 px-4 py-2 text-white\"");
  h.URLAttr("href", "https://" + std::string(appDomain))
      .Markup(">")
      .Text(T(ctx, "listings.ll_cta_btn"))
      .Markup("</a></section>");
  h.Markup("</main><footer class=\"py-8 text-center text-sm text-gray-700\"><a class=\"underline\"");
  h.URLAttr("href", "https://" + std::string(appDomain)).Markup(">TallowBrook</a></footer></body></html>");
}

// Compares the whole text, "ERR:" included, so an error key without its prefix is unknown, and so
// is an empty flash. PMPublicListingPage shows nothing for an unknown one, which keeps arbitrary
// text out of its banner; a new message has to be added here before it can appear.
bool knownListingFlash(std::string_view flash) {
  for (std::string_view k :
       {"ERR:flash.error_name_email_required", "ERR:flash.error_property_not_found", "ERR:flash.viewing_request_failed",
        "ERR:flash.viewing_request_invalid", "flash.viewing_request_sent"})
    if (flash == k) return true;
  return false;
}

// The link has no host, so it opens on whichever host shows the page, unlike a board card, which
// names its host in full.
void listingCardSmall(Html& h, const http::RequestContext& ctx, const ListingCard& c) {
  h.Markup("<a class=\"block overflow-hidden rounded-xl border border-gray-200 bg-white hover:shadow\"");
  h.URLAttr("href", "/rent/" + c.Slug).Markup(">");
  if (!c.PhotoURL.empty()) {
    h.Markup("<img class=\"h-32 w-full object-cover\" alt=\"Listing\" loading=\"lazy\"")
        .URLAttr("src", c.PhotoURL)
        .Markup(">");
  } else {
    h.Markup("<div class=\"flex h-32 items-center justify-center bg-gray-100 text-sm text-gray-700\">");
    h.Text(T(ctx, "listing.page.no_photos")).Markup("</div>");
  }
  h.Markup("<div class=\"p-3\"><p class=\"truncate font-medium\">").Text(c.Address).Markup("</p>");
  h.Markup("<p class=\"truncate text-sm text-gray-700\">")
      .Text(c.City)
      .Markup("</p><div class=\"mt-1 flex justify-between text-sm\"><span>");
  // The span is written even when the count is unset: with justify-between, the rent would move to
  // the left edge if it were the only child.
  if (c.Bedrooms) h.Text(std::to_string(*c.Bedrooms) + " " + T(ctx, "listing.page.bedrooms"));
  h.Markup("</span><span class=\"font-bold\">");
  if (c.RentCents) h.Text(centsToNZD(*c.RentCents));
  h.Markup("</span></div></div></a>");
}

// ByManager picks the lister's name in the title, the hint by the apply button and whether the
// viewing form is written; the header's link back also needs a Subdomain to lead to the manager's
// own pages. The other sections do not depend on who the lister is.
void PMPublicListingPage(Html& h, const http::RequestContext& ctx, const PublicListingData& d) {
  const auto& p = d.Property;
  const std::string slug = p.ListingSlug.value_or("");
  const std::string manager = "https://" + d.Subdomain + "." + d.AppDomain;
  const std::string lister = d.ByManager ? d.CompanyName : T(ctx, "listing.private_landlord");
  head(h, p.AddressLine1 + ", " + p.City + " - " + lister, "");
  h.Markup(
      "<body class=\"bg-gray-50 text-gray-900\"><header class=\"border-b border-gray-200 bg-white\">"
      "<div class=\"mx-auto flex max-w-3xl items-center justify-between gap-3 px-4 py-3 text-sm\">");
  // A manager with a host of its own has a vacancies page there; without one, the board lists its places.
  if (d.ByManager && !d.Subdomain.empty()) {
    h.Markup("<a class=\"text-gray-700 underline\"").URLAttr("href", manager + "/vacancies").Markup(">");
    h.Text(T(ctx, "pm.vacancies.back_to_company") + " " + d.CompanyName).Markup("</a>");
  } else {
    h.Markup("<a class=\"text-gray-700 underline\"")
        .URLAttr("href", "https://listings." + d.AppDomain + "/")
        .Markup(">");
    h.Text(T(ctx, "listing.page.all_listings")).Markup("</a>");
  }
  h.Markup("<a class=\"text-indigo-700 underline\"").URLAttr("href", "https://apply." + d.AppDomain).Markup(">");
  h.Text(T(ctx, "pm.vacancies.apply_portal_link"))
      .Markup("</a></div></header><main class=\"mx-auto max-w-3xl px-4 py-6\">");

  if (knownListingFlash(d.Flash)) {
    // The prefix only chooses the red alert over the green status. substr(4) then drops it, so
    // "ERR:flash.viewing_request_failed" is translated as "flash.viewing_request_failed".
    const bool err = d.Flash.starts_with("ERR:");
    h.Markup(err ? "<div role=\"alert\" class=\"mb-4 rounded-lg bg-red-50 p-3 text-red-800\">"
                 : "<div role=\"status\" class=\"mb-4 rounded-lg bg-green-50 p-3 text-green-800\">");
    h.Text(translateFlash(ctx, err ? d.Flash.substr(4) : d.Flash)).Markup("</div>");
  }
  if (!d.PhotoURLs.empty()) {
    h.Markup("<img class=\"h-64 w-full rounded-xl object-cover\" alt=\"Listing\"")
        .URLAttr("src", d.PhotoURLs.front())
        .Markup(">");
    // The first photo is already the large one, so the strip starts at index 1: six photos give
    // one large and five small, a full row of the five columns.
    if (d.PhotoURLs.size() > 1) {
      h.Markup("<div class=\"mt-2 grid grid-cols-5 gap-2\">");
      for (std::size_t i = 1; i < d.PhotoURLs.size(); ++i)
        h.Markup("<img class=\"h-16 w-full rounded object-cover\" alt=\"Listing\" loading=\"lazy\"")
            .URLAttr("src", d.PhotoURLs[i])
            .Markup(">");
      h.Markup("</div>");
    }
  }

  h.Markup(
      "<section class=\"mt-4 rounded-xl border border-gray-200 bg-white p-5\"><div class=\"flex justify-between gap-3\"><div>");
  h.Markup("<h1 class=\"text-2xl font-bold\">").Text(p.AddressLine1).Markup("</h1><p class=\"text-gray-700\">");
  h.Text(p.Suburb && !p.Suburb->empty() ? p.City + ", " + *p.Suburb : p.City).Markup("</p></div>");
  if (p.ListingAskingRentCents) {
    h.Markup("<div class=\"text-right\"><p class=\"text-2xl font-bold\">").Text(centsToNZD(*p.ListingAskingRentCents));
    h.Markup("</p><p class=\"text-sm text-gray-700\">").Text(T(ctx, "listing.page.rent_per_week")).Markup("</p></div>");
  }
  h.Markup("</div><div class=\"mt-3 flex flex-wrap gap-2 text-sm\">");
  auto chip = [&](std::string_view cls, const std::string& text) {
    h.Markup("<span")
        .Attr("class", "rounded-full px-3 py-1 " + std::string(cls))
        .Markup(">")
        .Text(text)
        .Markup("</span>");
  };
  constexpr std::string_view grey = "bg-gray-100 text-gray-800";
  chip(grey, T(ctx, "ll.props.type_" + p.PropertyType));
  if (p.Bedrooms) chip(grey, std::to_string(*p.Bedrooms) + " " + T(ctx, "listing.page.bedrooms"));
  if (p.Bathrooms) chip(grey, std::to_string(*p.Bathrooms) + " " + T(ctx, "listing.page.bathrooms"));
  if (long cars = totalCarparks(p); cars > 0) chip(grey, std::to_string(cars) + " " + T(ctx, "listing.page.carparks"));
  if (p.MaxOccupants) chip(grey, T(ctx, "listing.page.max_occupants") + ": " + std::to_string(*p.MaxOccupants));
  // The flag must be both set and true: an unset answer shows nothing, just as a no does.
  if (p.PetsOK && *p.PetsOK) chip("bg-green-100 text-green-800", T(ctx, "listing.page.pets_ok"));
  if (p.SmokersOK && *p.SmokersOK) chip(grey, T(ctx, "listing.page.smokers_ok"));
  if (p.HHCompliantCount() == 5) chip("bg-indigo-100 text-indigo-800", T(ctx, "listing.page.healthy_homes"));
  h.Markup("</div>");
  if (p.ListingAvailableDate && !p.ListingAvailableDate->empty())
    h.Markup("<p class=\"mt-3\"><span class=\"font-medium\">")
        .Text(T(ctx, "listing.page.available_from") + ":")
        .Markup("</span> ")
        .Text(fmtDate(*p.ListingAvailableDate))
        .Markup("</p>");
  if (p.BondWeeks && *p.BondWeeks > 0)
    h.Markup("<p class=\"mt-1\"><span class=\"font-medium\">")
        .Text(T(ctx, "listing.page.bond") + ":")
        .Markup("</span> ")
        .Text(std::to_string(*p.BondWeeks) + " " + T(ctx, "listing.page.weeks"))
        .Markup("</p>");
  if (p.AmenitiesBitmask != 0) {
    h.Markup("<h2 class=\"mt-4 text-xs font-semibold uppercase text-gray-700\">")
        .Text(T(ctx, "listing.page.amenities"));
    h.Markup("</h2><div class=\"mt-2 flex flex-wrap gap-2 text-sm\">");
    // Tests each amenity's Bit against the mask: with a mask of 5 (binary 101), entries whose Bit
    // is 1 or 4 get a chip and one with 2 does not. A set bit that no entry of Amenities() has is
    // passed over.
    for (const auto& a : model::Amenities())
      if (p.AmenitiesBitmask & a.Bit) chip("bg-green-50 text-green-800", T(ctx, a.I18nKey()));
    h.Markup("</div>");
  }
  if (p.ListingDescription && !p.ListingDescription->empty())
    h.Markup("<p class=\"mt-4 whitespace-pre-line text-gray-800\">").Text(*p.ListingDescription).Markup("</p>");
  h.Markup("</section>");

  const std::string apply = "https://apply." + d.AppDomain;
  h.Markup("<section class=\"mt-4 rounded-xl bg-indigo-700 p-5 text-white\"><h2 class=\"text-lg font-semibold\">");
  h.Text(T(ctx, "listing.page.apply_cta"))
      .Markup("</h2><p class=\"mt-1 text-sm\">")
      .Text(T(ctx, d.ByManager ? "listing.page.apply_hint" : "listing.page.apply_hint_landlord"));
  h.Markup("</p><a class=\"mt-3 inline-block rounded-lg bg-white px-4 py-2 text-indigo-800\"")
      .URLAttr("href", apply + "/apply/l/" + slug);
  h.Markup(">").Text(T(ctx, "listing.page.apply_cta")).Markup("</a></section>");

  // The form posts back to the host that shows the page (its policy lets forms go to itself only),
  // which takes the request for the manager. A private landlord takes applications, above, and
  // keeps no enquiry pipeline to receive viewing requests.
  if (d.ByManager) {
    h.Markup(
        "<section class=\"mt-4 rounded-xl border border-gray-200 bg-white p-5\"><h2 class=\"text-lg font-semibold\">");
    h.Text(T(ctx, "pm.vacancies.book_viewing_title")).Markup("</h2>");
    if (!d.BookingError.empty())
      h.Markup("<div role=\"alert\" class=\"mt-3 rounded-lg bg-red-50 p-3 text-sm text-red-800\">")
          .Text(d.BookingError)
          .Markup("</div>");
    h.Markup("<form method=\"post\" class=\"mt-3\"");
    h.URLAttr("action", "/rent/" + slug + "/book").Markup(">");
    h.Markup("<input type=\"hidden\" name=\"_csrf\"").Attr("value", d.CSRFToken).Markup(">");
    // AntispamFields is the one value here written with Raw: it holds markup to be put in as it
    // stands, so text typed by a visitor must not become part of it.
    h.Raw(d.AntispamFields);
    h.Markup("<div class=\"grid grid-cols-1 gap-3 sm:grid-cols-2\">");
    // Writes one labelled input, tied to its label by the id: name "email" gives id "book-email".
    // An empty placeholder or value and a `max` of 0 leave their attribute out; maxlength="0"
    // would let nothing be typed. `required` and maxlength bind only the browser, so whatever
    // takes the post has to check the values itself.
    auto field = [&](std::string_view name, std::string_view type, std::string_view label, std::string_view placeholder,
                     bool required, std::size_t max, const std::string& value) {
      const std::string id = "book-" + std::string(name);
      h.Markup("<div><label class=\"block text-sm font-medium\"")
          .Attr("for", id)
          .Markup(">")
          .Text(label)
          .Markup("</label>");
      h.Markup("<input class=\"mt-1 w-full rounded-lg border border-gray-300 p-2\"").Attr("id", id).Attr("name", name);
      h.Attr("type", type);
      if (!placeholder.empty()) h.Attr("placeholder", placeholder);
      if (max) h.Attr("maxlength", std::to_string(max));
      if (required) h.Markup(" required");
      if (!value.empty()) h.Attr("value", value);
      h.Markup("></div>");
    };
    field("name", "text", T(ctx, "pm.vacancies.form_name"), "Jo Bloggs", true, 100, d.BookName);
    field("email", "email", T(ctx, "pm.vacancies.form_email"), "jo@example.com", true, 254, d.BookEmail);
    field("phone", "tel", T(ctx, "pm.vacancies.form_phone"), "021 123 456", false, 40, d.BookPhone);
    // Date and time pass no placeholder or limit, as these input types ignore both. A browser
    // accepts a date's value only in the form "2030-03-14" and a time's as "10:00", so BookDate
    // and BookTime need those forms to show up in the fields.
    field("preferred_date", "date", T(ctx, "pm.vacancies.form_preferred_date"), "", false, 0, d.BookDate);
    field("preferred_time", "time", T(ctx, "pm.vacancies.form_preferred_time"), "", false, 0, d.BookTime);
    h.Markup("</div><label for=\"book-message\" class=\"mt-3 block text-sm font-medium\">")
        .Text(T(ctx, "pm.vacancies.form_message"));
    h.Markup(
        "</label><textarea id=\"book-message\" name=\"message\" rows=\"3\" maxlength=\"2000\" "
        "class=\"mt-1 w-full rounded-lg border border-gray-300 p-2\" placeholder=\"Any questions or comments...\">");
    h.Text(d.BookMessage).Markup("</textarea>");
    // Starts disabled, so the form can't be sent with it until a script clears the attribute; the
    // id gives such a script something to find it by.
    h.Markup(
        "<button type=\"submit\" id=\"antispam-submit\" disabled "
        "class=\"mt-3 rounded-lg bg-indigo-600 px-4 py-2 text-white disabled:opacity-60\">");
    h.Text(T(ctx, "pm.vacancies.send_viewing_request")).Markup("</button></form></section>");
  }

  h.Markup("<section class=\"mt-4 rounded-xl bg-indigo-50 p-5\"><h2 class=\"text-lg font-semibold\">");
  h.Text(T(ctx, "pm.vacancies.apply_pitch_title")).Markup("</h2><p class=\"mt-1 text-sm text-gray-800\">");
  h.Text(T(ctx, "pm.vacancies.apply_pitch_desc"))
      .Markup("</p><a class=\"mt-2 inline-block text-indigo-800 underline\"");
  h.URLAttr("href", apply).Markup(">").Text(T(ctx, "pm.vacancies.create_apply_profile")).Markup("</a></section>");

  if (!d.Others.empty()) {
    h.Markup("<section class=\"mt-6\"><h2 class=\"text-lg font-semibold\">")
        .Text(T(ctx, "listing.page.other_listings"));
    h.Markup("</h2><div class=\"mt-3 grid grid-cols-1 gap-3 sm:grid-cols-2 md:grid-cols-3\">");
    for (const auto& c : d.Others) listingCardSmall(h, ctx, c);
    h.Markup("</div></section>");
  }
  h.Markup("</main><footer class=\"py-8 text-center text-sm text-gray-700\">");
  h.Text(T(ctx, "pm.portal.powered_by") + " " + d.CompanyName + " · ");
  h.Markup("<a class=\"underline\"")
      .URLAttr("href", "https://" + d.AppDomain)
      .Markup(">TallowBrook</a></footer></body></html>");
}

namespace {

// A requested date (and time) as the house writes it: "14/03/2030 10:00" for "2030-03-14T10:00".
std::string requestedWhen(std::string_view when) {
  // Only the length and the two dashes are checked, not the digits. Text without that shape comes
  // back unchanged, so "next Monday" is shown as typed. The length test has to come first, as it
  // makes the two index reads valid.
  if (when.size() < 10 || when[4] != '-' || when[7] != '-') return std::string(when);
  // Position 10 is valid even for a text of exactly ten characters and gives an empty rest, so
  // "2030-03-14" becomes the date alone. Whatever follows the date is kept; only a leading T turns
  // into a space.
  std::string rest(when.substr(10));
  if (!rest.empty() && rest[0] == 'T') rest[0] = ' ';
  return fmtDate(when.substr(0, 10)) + rest;
}

}  // namespace

// Styles are inline because many mail programs ignore linked stylesheets. A mail also has no page
// to resolve a relative link against, so ListingURL and EnquiriesURL have to arrive as complete
// addresses.
void PMViewingRequestEmailHTML(Html& h, const http::RequestContext& ctx, const ViewingRequestEmailData& d) {
  const std::string mailto = "mailto:" + percentEncode(d.RequesterEmail);
  h.Markup("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>").Text(T(ctx, "pm.email.viewing.subject"));
  h.Markup(
      "</title></head><body style=\"margin:0;background:#f3f4f6;font-family:Arial,sans-serif\">"
      "<div style=\"max-width:560px;margin:24px auto;background:#fff;border-radius:8px;padding:24px\">");
  h.Markup("<p style=\"font-size:12px;text-transform:uppercase;color:#4b5563\">")
      .Text(T(ctx, "pm.email.viewing.kicker"));
  h.Markup("</p><h1 style=\"font-size:20px\">").Text(T(ctx, "pm.email.viewing.heading")).Markup("</h1><p>");
  h.Text(mailer::greeting("Hi", d.ManagerName)).Markup("</p><p>");
  h.Text(T(ctx, "pm.email.viewing.for_prefix") + " ")
      .Markup("<strong>")
      .Text(d.PropertyAddress)
      .Markup("</strong></p>");
  h.Markup("<p style=\"color:#4b5563\">")
      .Text(T(ctx, "pm.email.viewing.from_label"))
      .Markup("</p><p>")
      .Text(d.RequesterName);
  h.Markup("<br><a").Attr("href", mailto).Markup(">").Text(d.RequesterEmail).Markup("</a>");
  // The phone is optional. Its link holds the encoded number, "021 123" as "tel:021%20123", while
  // the visible text keeps the number as given.
  if (!d.RequesterPhone.empty())
    h.Markup("<br><a")
        .Attr("href", "tel:" + percentEncode(d.RequesterPhone))
        .Markup(">")
        .Text(d.RequesterPhone)
        .Markup("</a>");
  h.Markup("</p>");
  if (!d.PreferredDate.empty())
    h.Markup("<p style=\"color:#4b5563\">")
        .Text(T(ctx, "pm.email.viewing.date_label"))
        .Markup("</p><p>")
        .Text(requestedWhen(d.PreferredDate))
        .Markup("</p>");
  // Without a message the label and its grey box are both left out; with one, pre-line keeps the
  // breaks between its lines.
  if (!d.Message.empty())
    h.Markup("<p style=\"color:#4b5563\">")
        .Text(T(ctx, "pm.email.viewing.msg_label"))
        .Markup("</p><p style=\"white-space:pre-line;background:#f3f4f6;padding:12px\">")
        .Text(d.Message)
        .Markup("</p>");
  h.Markup("<p><a style=\"display:inline-block;background:#4f46e5;color:#fff;padding:10px 16px;border-radius:6px\"");
  h.Attr("href", mailto).Markup(">").Text(T(ctx, "pm.email.viewing.reply_cta")).Markup("</a></p>");
  h.Markup("<p style=\"font-size:12px;color:#4b5563\">").Text(T(ctx, "pm.email.viewing.provenance")).Markup("<br><a");
  h.URLAttr("href", d.ListingURL).Markup(">").Text(T(ctx, "pm.email.viewing.view_listing")).Markup("</a> · <a");
  h.URLAttr("href", d.EnquiriesURL).Markup(">").Text(T(ctx, "pm.email.viewing.inbox_link")).Markup("</a></p></div>");
  h.Markup(
      "<p style=\"text-align:center;font-size:12px;color:#6b7280\">TallowBrook · tallowbrook.nz</p></body></html>");
}

}  // namespace html
