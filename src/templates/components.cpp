// The shared page components.
#include "templates/components.h"
#include "templates/official_record.h"

#include "jurisdiction/context.h"
#include "templates/helpers.h"

namespace html {

// Shared by the link in BtnPrimary and the submit button in FormHeader so that they look the same.
// It holds the class names alone; the caller writes the attribute and its quotes.
constexpr std::string_view kBtnPrimaryClass =
    "inline-flex items-center gap-2 px-4 py-2 bg-indigo-600 text-white text-sm font-medium rounded-lg "
    "hover:bg-indigo-700 transition-colors";

// The children land to the right of the title and wrap below it on narrow screens. The negative
// side margins match the padding, so the sticky bar's background covers content scrolling under
// it; in print it is static.
void PageHeader(Html& h, std::string_view title, const Component& children) {
  h.Markup(
      "<div class=\"sticky top-0 z-20 bg-gray-50 -mx-4 px-4 sm:-mx-6 sm:px-6 py-3 mb-6 "
      "print:static print:mb-4\"><div class=\"flex flex-wrap items-center justify-between gap-3\">"
      "<h1 class=\"text-lg font-semibold text-gray-900\">");
  h.Text(title).Markup("</h1>").Render(children).Markup("</div></div>");
}

// overflow-hidden clips the children to the rounded corners, and would also cut off anything
// placed to stick out of the card.
void Card(Html& h, const Component& children) {
  h.Markup("<div class=\"bg-white rounded-lg shadow-sm border border-gray-200 overflow-hidden\">");
  h.Render(children).Markup("</div>");
}

// The icon is hidden from screen readers, so the message has to make sense by itself.
void EmptyState(Html& h, std::string_view message) {
  h.Markup(
      "<div class=\"text-center py-16 text-gray-500\"><svg class=\"mx-auto h-12 w-12 text-gray-300 mb-3\" "
      "fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path "
      "stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1\" d=\"M2.25 13.5h3.86a2.25 2.25 0 0 1 "
      "2.012 1.244l.256.512a2.25 2.25 0 0 0 2.013 1.244h3.218a2.25 2.25 0 0 0 2.013-1.244l.256-.512a2.25 2.25 0 0 1 "
      "2.013-1.244h3.859m-19.5.338V18a2.25 2.25 0 0 0 2.25 2.25h15A2.25 2.25 0 0 0 21.75 18v-4.162c0-.224-.034-.447"
      "-.1-.661L19.24 5.338a2.25 2.25 0 0 0-2.15-1.588H6.911a2.25 2.25 0 0 0-2.15 1.588L2.35 13.177a2.25 2.25 0 0 0-"
      ".1.661Z\"></path></svg><p class=\"text-sm\">");
  h.Text(message).Markup("</p></div>");
}

// Renders a link, not a button: it navigates by GET and cannot submit a form. FormHeader writes
// its own button for that.
void BtnPrimary(Html& h, std::string_view href, std::string_view label) {
  h.Markup("<a").Attr("href", href).Markup(" class=\"").Markup(kBtnPrimaryClass).Markup("\">");
  h.Text(label).Markup("</a>");
}

// The id must be that of the control the children draw; otherwise a click on the label does not
// focus it and a screen reader finds no name for it.
void FormGroup(Html& h, std::string_view id, std::string_view label, const Component& children) {
  h.Markup("<div><label").Attr("for", id).Markup(" class=\"block text-sm font-semibold text-gray-700 mb-1\">");
  h.Text(label).Markup("</label>").Render(children).Markup("</div>");
}

// Under a content security policy with nonces the browser runs the script just when this nonce
// matches the one in the response header. The body is written as markup, so it must not contain a
// closing script tag.
void InlineScript(Html& h, const http::RequestContext& ctx, std::string_view body) {
  h.Markup("<script").Attr("nonce", ctx.cspNonce).Markup(">").Markup(body).Markup("</script>");
}

// Call it between a form's opening and closing tags; a hidden input elsewhere is not posted with
// that form.
void CSRFField(Html& h, const http::RequestContext& ctx) {
  h.Markup("<input type=\"hidden\" name=\"_csrf\"").Attr("value", csrfToken(ctx)).Markup(">");
}

// Fills PageHeader's right side with the back link, the caller's own children and the save button,
// in that order.
void FormHeader(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view backHref,
                std::string_view backLabel, std::string_view formID, const Component& children) {
  PageHeader(h, title, [&](Html& h) {
    h.Markup("<div class=\"flex flex-wrap items-center gap-3\"><a").Attr("href", backHref);
    h.Markup(" class=\"text-sm text-gray-500 hover:text-gray-700\" data-form-back>").Text(backLabel).Markup("</a>");
    h.Render(children);
    // The form attribute lets the button submit a form it is not inside. formID must be the id of
    // a form on the same page.
    h.Markup("<button type=\"submit\"").Attr("form", formID).Markup(" class=\"").Markup(kBtnPrimaryClass);
    h.Markup("\">").Text(T(ctx, "ll.btn.save")).Markup("</button></div>");
    // Carries the translated unsaved-changes question in an attribute, so the text is in the page
    // without being shown.
    h.Markup("<span id=\"i18n-unsaved-confirm\" class=\"hidden\"")
        .Attr("data-msg", T(ctx, "ll.layout.unsaved_confirm"));
    h.Markup("></span>");
  });
  h.Markup("<script src=\"").Text(staticURL("/static/form-guard.js")).Markup("\"></script>");
}

void AddressNoDataNote(Html& h, const http::RequestContext& ctx, std::string_view id) {
  // A self-hosted instance gets New Zealand's address data through its cloud link.
  const bool viaLink = ctx.selfHosted && !jurisdiction::IsAU(ctx) && routeExists(ctx, "/app/sh/cloud");
  // Starts hidden, so something on the page has to remove that class before the note is seen; the
  // id is there to find it by.
  h.Markup("<p role=\"status\" class=\"hidden mt-1 text-xs text-gray-700\"").Attr("id", id).Markup(">");
  // One flag picks both the wording and the link after it, so the text that speaks of linking is
  // not shown without its link.
  h.Text(T(ctx, viaLink ? "address.no_data_link" : "address.no_data"));
  if (viaLink)
    h.Markup(" <a class=\"underline text-indigo-700\" href=\"/app/sh/cloud\">")
        .Text(T(ctx, "address.no_data_link_cta"))
        .Markup("</a>");
  h.Markup("</p>");
}

// The idle label is written twice, as the visible text and as an attribute, so it can still be
// read from the attribute after the visible text changes.
void DictateButton(Html& h, const http::RequestContext& ctx, std::string_view targetSelector) {
  std::string idle = T(ctx, "ll.dictate.idle");
  h.Markup("<span data-dictate-wrap").Attr("data-dictate-ios-hint", T(ctx, "ll.dictate.ios_hint"));
  h.Markup(" class=\"print:hidden\"><button type=\"button\" class=\"dictate-btn\" data-dictate-btn");
  // Continues the button tag left open above; the ">" two statements further on closes it, so new
  // attributes belong before that.
  h.Attr("data-dictate-target", targetSelector).Attr("data-dictate-label-idle", idle);
  h.Attr("data-dictate-label-listening", T(ctx, "ll.dictate.listening"));
  h.Markup(" aria-pressed=\"false\"").Attr("title", T(ctx, "ll.dictate.tooltip")).Markup(">");
  h.Markup(
      "<svg fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" stroke-width=\"2\" aria-hidden=\"true\">"
      "<path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M12 18.75a6 6 0 0 0 6-6v-1.5m-6 7.5a6 6 0 0 1-6-6"
      "v-1.5m6 7.5v3.75m-3.75 0h7.5M12 15.75a3 3 0 0 1-3-3V4.5a3 3 0 1 1 6 0v8.25a3 3 0 0 1-3 3Z\"></path></svg> "
      "<span data-dictate-label aria-live=\"polite\">");
  h.Text(idle).Markup("</span></button></span>");
}

void OfficialRecordNote(Html& h, const http::RequestContext& ctx, Signing signing, std::string_view signedText,
                        std::string_view classes) {
  h.Markup("<div id=\"official-record\"").Attr("class", classes).Markup("><strong>");
  h.Text(T(ctx, "ll.signing.official_record")).Markup("</strong> ");
  // signedText is used in the Possible case alone; the other two explain why there is no
  // signature. There is no default, so a new Signing value would print the heading with no text
  // until it gets a case here.
  switch (signing) {
    case Signing::Possible: h.Text(signedText); break;
    case Signing::NeedsCloudLink:
      h.Text(T(ctx, "ll.signing.unsigned_needs_link")).Markup(" <a class=\"underline\" href=\"/app/sh/cloud\">");
      h.Text(T(ctx, "ll.signing.link_instance")).Markup("</a>");
      break;
    case Signing::NotConfigured: h.Text(T(ctx, "ll.signing.unsigned_not_configured")); break;
  }
  h.Markup("</div>");
}

// Leaves its div open: the caller writes the content and then the closing tag. The tabindex lets
// keyboard users focus the region and scroll it, and the label gives the region its name.
void ScrollRegionStart(Html& h, std::string_view label) {
  h.Markup("<div class=\"overflow-x-auto\" tabindex=\"0\" role=\"region\"").Attr("aria-label", label).Markup(">");
}

}  // namespace html
