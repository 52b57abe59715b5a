// The apply-to-listing confirmation page and the offer block of the dashboard.
#include "templates/portals/apply_listing.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {

// Draws the offer as a section with two ways out side by side: a form that posts the listing to
// /apply/listing/apply, and a way to decline picked by withDismiss. HTML forbids a form inside a
// form, so apply and dismiss are closed one after the other and each gets its own CSRF field.
void ApplyListingOfferForm(Html& h, const http::RequestContext& ctx, const handler::ListingOffer& o, bool withDismiss) {
  h.Markup(
      "<section class=\"rounded-lg border border-teal-200 bg-teal-50 p-5 mb-6\" data-listing-offer><h2 "
      "class=\"text-lg font-semibold text-gray-900\">");
  h.Text(Tf(ctx, "applylisting.title", o.Address)).Markup("</h2><p class=\"mt-1 text-sm text-gray-800\">");
  h.Text(Tf(ctx, "applylisting.explain", o.LandlordName))
      .Markup("</p><div class=\"mt-4 flex flex-wrap items-center gap-3\">");
  h.Markup("<form method=\"POST\" action=\"/apply/listing/apply\">");
  CSRFField(h, ctx);
  // The token is the only thing in the post that says which listing is meant; the address and
  // landlord name above are just text.
  h.Markup("<input type=\"hidden\" name=\"listing\"").Attr("value", o.Token).Markup(">");
  h.Markup(
      "<button type=\"submit\" class=\"rounded-md bg-teal-700 px-4 py-2 text-sm font-medium text-white "
      "hover:bg-teal-800\">");
  h.Text(T(ctx, "applylisting.confirm")).Markup("</button></form>");
  // Dismissing is a post to its own route. Without it the applicant gets a plain link to the
  // dashboard, which sends nothing about the offer.
  if (withDismiss) {
    h.Markup("<form method=\"POST\" action=\"/apply/listing/dismiss\">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"text-sm text-gray-700 underline hover:text-gray-900\">");
    h.Text(T(ctx, "applylisting.dismiss")).Markup("</button></form>");
  } else {
    h.Markup("<a href=\"/apply/dashboard\" class=\"text-sm text-gray-700 underline hover:text-gray-900\">");
    h.Text(T(ctx, "applylisting.not_now")).Markup("</a>");
  }
  h.Markup("</div></section>");
}

// Puts the offer form inside the ApplicantBase frame under an h1. The form's own title is an h2,
// so the headings stay in order.
void ApplyListingConfirmPage(Html& h, const http::RequestContext& ctx, const handler::ListingOffer& o) {
  ApplicantBase(h, ctx, T(ctx, "applylisting.page_title"), [&](Html& h) {
    h.Markup(
        "<main class=\"flex-1 px-4 py-10\"><div class=\"max-w-xl mx-auto\"><h1 class=\"text-2xl font-bold "
        "text-gray-900 mb-4\">");
    h.Text(T(ctx, "applylisting.page_title")).Markup("</h1>");
    // False picks the "not now" link, so the one form on this page's offer is the one that
    // applies.
    ApplyListingOfferForm(h, ctx, o, false);
    h.Markup("</div></main>");
  });
}

// Takes only an address and a link, not a ListingOffer: there is no token to post, hence no form
// and no CSRF field.
void ApplyListingLetPage(Html& h, const http::RequestContext& ctx, std::string_view address,
                         std::string_view listingsURL) {
  ApplicantBase(h, ctx, T(ctx, "applylisting.let_title"), [&](Html& h) {
    h.Markup(
        "<main class=\"flex-1 px-4 py-10\"><div class=\"max-w-xl mx-auto\"><h1 class=\"text-2xl font-bold "
        "text-gray-900 mb-4\">");
    h.Text(T(ctx, "applylisting.let_title")).Markup("</h1><p class=\"text-gray-800\" data-listing-let>");
    h.Text(Tf(ctx, "applylisting.let_explain", address)).Markup("</p><p class=\"mt-6\"><a");
    // The target comes from the caller, so it is written with URLAttr, unlike the fixed paths in
    // the forms above, which are part of the markup.
    h.URLAttr("href", listingsURL)
        .Markup(
            " class=\"inline-block rounded-md bg-teal-700 px-4 py-2 text-sm font-medium text-white "
            "hover:bg-teal-800\">");
    h.Text(T(ctx, "applylisting.let_listings")).Markup("</a></p></div></main>");
  });
}

}  // namespace html
