// The Trade Me status card; every value is escaped.
#include "templates/listings/trademe_listing.h"

#include "templates/components.h"
#include "templates/helpers.h"

namespace html {
namespace {

constexpr std::string_view kLink = "px-3 py-2 text-sm rounded-lg border border-gray-300 text-gray-800 hover:bg-gray-50";

void link(Html& h, std::string_view href, std::string_view label, bool newWindow = false) {
  h.Markup("<a").URLAttr("href", href).Attr("class", kLink);
  if (newWindow) h.Markup(" target=\"_blank\" rel=\"noopener noreferrer\"");
  h.Markup(">").Text(label).Markup("</a>");
}

}  // namespace

void TradeMeStatusCard(Html& h, const http::RequestContext& ctx, const TradeMeStatusData& d) {
  const std::string base = "/app/properties/" + d.PropertyID + "/trademe";
  h.Markup("<div id=\"trademe-status-card\" class=\"mt-6 rounded-xl border border-gray-200 bg-white p-6\">"
           "<div class=\"flex flex-wrap items-start justify-between gap-4\"><div><h2 class=\"text-lg font-semibold text-gray-900\">");
  h.Text(T(ctx, "trademe.card_title")).Markup("</h2><p class=\"mt-1 text-sm text-gray-700\">");
  if (!d.Connected) {
    h.Text(T(ctx, "trademe.not_connected_msg"));
  } else if (d.Status == "live") {
    h.Markup("<span class=\"px-2 py-0.5 rounded-full text-xs font-medium bg-green-100 text-green-800\">");
    h.Text(T(ctx, "trademe.status_live")).Markup("</span>");
    if (!d.ExpiresAt.empty()) h.Markup(" ").Text(T(ctx, "trademe.expires_label") + " " + d.ExpiresAt);
  } else if (d.Status == "expired") {
    h.Markup("<span class=\"px-2 py-0.5 rounded-full text-xs font-medium bg-amber-100 text-amber-800\">");
    h.Text(T(ctx, "trademe.status_expired")).Markup("</span>");
    if (!d.ExpiresAt.empty()) h.Markup(" ").Text(T(ctx, "trademe.expired_label") + " " + d.ExpiresAt);
  } else {
    h.Text(T(ctx, "trademe.status_unlisted"));
  }
  h.Markup("</p></div><div class=\"flex flex-wrap items-center gap-2\">");
  if (!d.Connected) {
    link(h, "/app/settings#integrations", T(ctx, "trademe.settings_link"));
  } else if (d.Status == "live") {
    if (!d.LiveURL.empty()) link(h, d.LiveURL, T(ctx, "trademe.view_listing"), true);
    if (routeExists(ctx, base + "/withdraw", "POST")) {
      h.Markup("<form method=\"post\"").URLAttr("action", base + "/withdraw").Markup(">");
      CSRFField(h, ctx);
      h.Markup("<input type=\"hidden\" name=\"listing_id\"").Attr("value", d.TradeMeListingID);
      h.Markup("><button type=\"submit\" class=\"px-3 py-2 text-sm rounded-lg bg-red-600 text-white hover:bg-red-700\">");
      h.Text(T(ctx, "trademe.withdraw_btn")).Markup("</button></form>");
    }
  } else if (routeExists(ctx, base + "/new")) {
    link(h, base + "/new", T(ctx, d.Status == "expired" ? "trademe.relist_btn" : "trademe.list_btn"));
  }
  h.Markup("</div></div></div>");
}

}  // namespace html
