// Notification bell and help-video player of the application shell.
#include "templates/shell_parts.h"

#include "templates/help_videos.h"
#include "templates/helpers.h"

namespace html {

// Writes the button, an empty badge and an empty hidden panel; the numbers and notices arrive
// later in the browser.
void NotificationBell(Html& h, const http::RequestContext& ctx, BellCount count) {
  // The notices are the owner's own: a share visitor, who may not open them, gets no bell.
  if (ctx.actingAsUser.starts_with("share:")) return;
  // The root is positioned relative so that the absolute panel at the end hangs from the bell. The
  // button tag is left open here for the optional count attributes.
  h.Markup("<div class=\"relative notif-root\"><button type=\"button\" class=\"notif-bell relative p-1.5 rounded-md ");
  h.Markup("text-gray-500 hover:text-gray-700 hover:bg-gray-100\" data-action=\"toggle-notif-panel\"");
  // One bell of a page asks for the count; shell.js shows its badge on the others.
  if (count == BellCount::Fetch)
    h.Markup(
        " data-notif-source hx-get=\"/app/notifications/count\" "
        "hx-trigger=\"load, refreshBadge from:body\" hx-target=\"find .notif-badge\" hx-swap=\"outerHTML\"");
  // The first character ends the button tag begun above, with or without the count attributes. The
  // fetched answer replaces the whole badge element, so it must carry the notif-badge class again,
  // or the next refreshBadge would find no target.
  h.Markup(
      ">"
      // The name is text, not aria-label, so it holds the unread count the badge shows ("Notifications 3").
      "<span class=\"sr-only\">Notifications</span><svg class=\"w-5 h-5\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path "
      "stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M14.857 17.082a23.848 23.848 0 0 0 "
      "5.454-1.31A8.967 8.967 0 0 1 18 9.75V9A6 6 0 0 0 6 9v.75a8.967 8.967 0 0 1-2.312 6.022c1.733.64 3.56 1.085 "
      "5.455 1.31m5.714 0a24.255 24.255 0 0 1-5.714 0m5.714 0a3 3 0 1 1-5.714 0\"></path></svg>"
      "<span class=\"notif-badge\"></span></button>"
      "<div class=\"notif-panel hidden absolute right-0 mt-2 w-80 bg-white rounded-lg shadow-lg border border-gray-200 "
      "z-50\"></div></div>");
}

// Separate from the button, so a page with several buttons can still load the script once.
void HelpVideoScript(Html& h) {
  h.Markup("<script src=\"").Text(staticURL("/static/help-video.js")).Markup("\"></script>");
}

// The pill and its panel share one root element. An unknown video id ends the method before
// anything is written, so callers need no check of their own.
void HelpVideoButton(Html& h, const http::RequestContext& ctx, std::string_view pageKey) {
  std::string id = HelpVideoID(pageKey);
  if (id.empty()) return;
  std::string title = HelpVideoTitle(pageKey);
  // The page key goes on the root, while the video id goes on the panel inside it.
  h.Markup("<div class=\"relative\"").Attr("data-help-video", pageKey);
  h.Markup("><button type=\"button\" data-action=\"toggle-help-video\"")
      .Attr("title", title)
      .Markup(
          " class=\"inline-flex items-center gap-1.5 px-3 py-1 text-xs font-medium text-indigo-700 bg-indigo-50 "
          "rounded-full hover:bg-indigo-100\"><svg class=\"w-4 h-4\" fill=\"none\" stroke=\"currentColor\" "
          "viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" "
          "stroke-width=\"1.5\" d=\"M21 12a9 9 0 1 1-18 0 9 9 0 0 1 18 0Z\"></path><path stroke-linecap=\"round\" "
          "stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M15.91 11.672a.375.375 0 0 1 0 .656l-5.603 3.113a.375.375 0 "
          "0 1-.557-.328V8.887c0-.286.307-.466.557-.327l5.603 3.112Z\"></path></svg><span class=\"hidden sm:inline\">");
  // Wide screens show the full title and narrow ones the word "Help"; the tooltip holds the title
  // in both cases.
  h.Text(title).Markup("</span><span class=\"sm:hidden\">Help</span></button>");
  h.Markup("<div class=\"help-video-panel hidden mt-2 w-full rounded-lg shadow-lg overflow-hidden bg-black\"")
      .Attr("data-video-id", id);
  h.Markup(
      "><div class=\"flex items-center justify-between gap-3 bg-gray-900 px-3 py-2 text-sm text-white\">"
      "<span class=\"truncate\">");
  h.Text(title).Markup("</span><div class=\"flex shrink-0 items-center gap-2\">");
  // The operator's channel, where a deployment names one.
  if (const std::string channel = HelpVideoChannel(); !channel.empty()) {
    // Opens in a new tab, and noopener keeps that tab from reaching back to this page through
    // window.opener.
    h.Markup(
         "<a target=\"_blank\" rel=\"noopener\" class=\"inline-flex items-center gap-1 rounded px-2 py-0.5 text-xs "
         "text-gray-100 hover:bg-gray-700\"")
        .URLAttr("href", channel);
    h.Markup(
        "><svg class=\"h-3.5 w-5\" viewBox=\"0 0 28 20\" aria-hidden=\"true\"><rect width=\"28\" height=\"20\" "
        "rx=\"5\" fill=\"#ff0000\"></rect><path d=\"M11 5.5v9l8-4.5z\" fill=\"#ffffff\"></path></svg>");
    h.Text(T(ctx, "ll.help_video.more_videos")).Markup("</a>");
  }
  // Has the same action name as the pill, so one toggle serves for opening and closing.
  h.Markup(
      "<button type=\"button\" data-action=\"toggle-help-video\" class=\"rounded px-2 py-0.5 "
      "text-xs text-gray-100 hover:bg-gray-700\">");
  h.Text(T(ctx, "ll.help_video.close")).Markup("</button></div></div>");
  // Percentage padding is measured against the width, so 56.25% reserves a 16:9 box: 640 pixels
  // wide gives 360 high, before any player exists.
  h.Markup(
      "<div class=\"relative w-full\" style=\"padding-bottom:56.25%\"><!-- the player frame is added on opening, "
      "so nothing loads until then --></div></div></div>");
}

// Its result takes the place of the sidebar's placeholder and has no request attributes, so a
// swapped-in counter does not ask again.
void countBadge(Html& h, std::string_view id, long count, std::string_view colour) {
  h.Markup("<span").Attr("id", id);
  // Zero and negative counts keep the element and its id but no class, so nothing is visible while
  // the id stays on the page.
  if (count <= 0) {
    h.Markup("></span>");
    return;
  }
  h.Markup(
      " class=\"ml-auto inline-flex items-center justify-center min-w-[1.1rem] h-[1.1rem] px-1 text-xs font-bold "
      "leading-none text-white ");
  // 99 prints as "99" and 100 as "99+". The colour goes into the class attribute as markup, so it
  // must be a class name fixed in code, never user input.
  h.Markup(colour).Markup(" rounded-full\">").Text(count >= 100 ? "99+" : std::to_string(count)).Markup("</span>");
}

}  // namespace html
