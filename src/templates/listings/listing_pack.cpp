// The listing pack page; every text is escaped and the copy buttons are wired by listing-pack.js.
#include "templates/listings/listing_pack.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Writes a page of ready advertisement texts for one property, each in a read-only field with a
// button that copies it. ListingPackPage lays the page out inside App's content callback and hands
// the sections that hold a single text to listingPackBlock; the one with both a title and a body
// is written in place. A button and its field are tied only by the field's id, which copyButton
// puts in data-lp-copy. The script is linked last, after the elements it works on.
constexpr std::string_view kCard = "mt-6 rounded-xl border border-gray-200 bg-white p-6";
constexpr std::string_view kCopyBtn =
    "px-3 py-1.5 text-sm rounded-lg border border-gray-300 text-gray-800 hover:bg-gray-50";
constexpr std::string_view kArea = "mt-1 w-full rounded-lg border border-gray-300 p-2 font-mono text-sm";

// `target` is the id of the field to copy, without a "#", and must match an id on the page. The
// label is written twice, as the button's text and in data-copy beside data-copied, so that a
// script can swap the two texts and put the first one back without translating anything.
void copyButton(Html& h, const http::RequestContext& ctx, std::string_view label, std::string_view target) {
  h.Markup("<button type=\"button\"").Attr("class", kCopyBtn).Attr("data-copy", label);
  h.Attr("data-copied", T(ctx, "listing_pack.copied")).Attr("data-lp-copy", target).Markup(">");
  h.Text(label).Markup("</button>");
}

// `id` does three jobs: the copy button's target, the label's `for` and the textarea's own id, so
// it must be unique on the page. The caller passes its texts already translated; only the button's
// label is looked up here.
void listingPackBlock(Html& h, const http::RequestContext& ctx, std::string_view id, std::string_view heading,
                      std::string_view tip, std::string_view label, std::string_view body) {
  h.Markup("<section").Attr("class", kCard).Markup("><div class=\"flex items-center justify-between gap-4\">");
  h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">").Text(heading).Markup("</h2>");
  copyButton(h, ctx, T(ctx, "listing_pack.copy"), id);
  h.Markup("</div><p class=\"mt-1 text-sm text-gray-700\">").Text(tip).Markup("</p>");
  h.Markup("<label class=\"mt-3 block text-sm font-medium text-gray-800\"").Attr("for", id).Markup(">").Text(label);
  // readonly rather than disabled keeps the field focusable and its text selectable by hand.
  h.Markup("</label><textarea readonly rows=\"10\"").Attr("id", id).Attr("class", kArea).Markup(">");
  h.Text(body).Markup("</textarea></section>");
}

}  // namespace

void ListingPackPage(Html& h, const http::RequestContext& ctx, const ListingPackVM& vm) {
  App(h, ctx, {.title = T(ctx, "listing_pack.title"), .active = "properties"}, [&](Html& h) {
    h.Markup("<div class=\"mx-auto max-w-3xl\">");
    PageHeader(h, T(ctx, "listing_pack.title"));
    h.Markup("<p class=\"text-gray-800 font-medium\">").Text(vm.PropertyAddress).Markup("</p>");
    h.Markup("<p class=\"mt-2 text-sm text-gray-700\">").Text(T(ctx, "listing_pack.intro")).Markup("</p>");
    h.Markup("<a class=\"mt-4 inline-block px-4 py-2 rounded-lg bg-indigo-600 text-white hover:bg-indigo-700\"");
    h.URLAttr("href", "/app/properties/" + vm.PropertyID + "/listing-pack.zip").Markup(">");
    h.Text(T(ctx, "listing_pack.download")).Markup("</a>");

    // Two copy buttons need two targets here, lp-tm-title and lp-tm-body, which is more than
    // listingPackBlock can write.
    h.Markup("<section").Attr("class", kCard).Markup("><div class=\"flex items-center justify-between gap-4\">");
    h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">").Text(T(ctx, "listing_pack.platform.trademe"));
    h.Markup("</h2>");
    copyButton(h, ctx, T(ctx, "listing_pack.copy_body"), "lp-tm-body");
    h.Markup("</div><div class=\"mt-3 flex items-center justify-between gap-4\">");
    h.Markup("<label for=\"lp-tm-title\" class=\"text-sm font-medium text-gray-800\">");
    // A title of size 42 is labelled "(42/80)". The 80 is only text: nothing here cuts a longer
    // title.
    h.Text(T(ctx, "listing_pack.title_label") + " (" + std::to_string(vm.TradeMeTitle.size()) + "/80)");
    h.Markup("</label>");
    copyButton(h, ctx, T(ctx, "listing_pack.copy_title"), "lp-tm-title");
    h.Markup("</div><input type=\"text\" readonly id=\"lp-tm-title\"").Attr("class", kArea);
    h.Attr("value", vm.TradeMeTitle).Markup(">");
    h.Markup("<label for=\"lp-tm-body\" class=\"mt-3 block text-sm font-medium text-gray-800\">");
    h.Text(T(ctx, "listing_pack.body_label")).Markup("</label>");
    h.Markup("<textarea readonly rows=\"12\" id=\"lp-tm-body\"").Attr("class", kArea).Markup(">");
    h.Text(vm.TradeMeBody).Markup("</textarea>");
    h.Markup("<p class=\"mt-2 text-sm text-gray-700\">")
        .Text(T(ctx, "listing_pack.tip.trademe"))
        .Markup("</p></section>");

    listingPackBlock(h, ctx, "lp-fb", T(ctx, "listing_pack.platform.facebook"), T(ctx, "listing_pack.tip.facebook"),
                     T(ctx, "listing_pack.body_label"), vm.FacebookBody);
    listingPackBlock(h, ctx, "lp-generic", T(ctx, "listing_pack.platform.generic"), T(ctx, "listing_pack.tip.generic"),
                     T(ctx, "listing_pack.body_label"), vm.GenericBody);

    h.Markup("<section").Attr("class", kCard).Markup("><h2 class=\"text-lg font-semibold text-gray-900\">");
    h.Text(T(ctx, "listing_pack.photos") + " (" + std::to_string(vm.PhotoCount) + ")").Markup("</h2>");
    // PhotoCount decides, not PhotoURLs, so photos that no store can link still count: 3 photos
    // without addresses give "(3)" in the heading and a grid with no images, not the text for no
    // photos.
    if (vm.PhotoCount > 0) {
      h.Markup("<div class=\"mt-3 grid grid-cols-2 gap-3 sm:grid-cols-3 md:grid-cols-4\">");
      for (const auto& url : vm.PhotoURLs) {
        h.Markup("<img class=\"h-32 w-full rounded-lg object-cover\" alt=\"Listing photo\" loading=\"lazy\"");
        h.URLAttr("src", url).Markup(">");
      }
      h.Markup("</div>");
    } else {
      h.Markup("<p class=\"mt-2 text-sm text-gray-700\">").Text(T(ctx, "listing_pack.no_photos")).Markup("</p>");
    }
    h.Markup("</section></div>");
    h.Markup("<script").Attr("src", staticURL("/static/listing-pack.js")).Markup("></script>");
  });
}

}  // namespace html
