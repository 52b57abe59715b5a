// The blog's navigation, list page and article page.
#include "templates/public/blog.h"

#include <nlohmann/json.hpp>

#include "http/url.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Builds the public blog's HTML by appending to an Html buffer, so the order of calls is the order
// on the page. BlogListPage and BlogPostPage each hand Base a callback that writes blogNav, then
// blogHero, then the page's own main element. The article page is put together from the small
// helpers in the unnamed namespace, which keep no state between calls and take their wording from
// T(ctx, key). Fixed markup goes through Markup and values through Text or an attribute call,
// while finished HTML such as blogJSONLD's script element goes through Raw.
constexpr std::string_view kMenuIcon =
    "<svg class=\"w-6 h-6\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" stroke-width=\"2\" "
    "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M4 6h16M4 12h16M4 18h16\">"
    "</path></svg>";

// Used in blogJSONLD as the one entry of the publisher's sameAs list.
constexpr std::string_view kOperatorCompanyPage = "https://www.linkedin.com/company/tallowbrook";

// The applicant portal's sign-up page (the apply host serves its pages under /apply/).
std::string applicantRegisterURL() { return applySiteURL() + "/apply/register"; }

// cls is written with Markup, exactly as given, so callers pass class literals from this file and
// never a value from a post or a request. Values that vary belong in href or text.
void link(Html& h, std::string_view href, std::string_view cls, std::string_view text) {
  h.Markup("<a").URLAttr("href", href).Markup(" class=\"").Markup(cls).Markup("\">").Text(text).Markup("</a>");
}

// BlogPostPage calls this twice, above the title and after the footer cards, so a change here
// shows in both places.
void backLink(Html& h, const http::RequestContext& ctx) {
  h.Markup("<a href=\"/blog\" class=\"text-sm text-indigo-700 hover:text-indigo-800\">&larr; ")
      .Text(T(ctx, "blog.all_articles"))
      .Markup("</a>");
}

// The article body's own style sheet (the body is plain HTML without utility classes).
constexpr std::string_view kContentStyle =
    "<style>"
    ".blog-content h2{font-size:1.375rem;font-weight:700;color:#111827;margin:2rem 0 .75rem;line-height:1.3}"
    ".blog-content h3{font-size:1.125rem;font-weight:600;color:#111827;margin:1.5rem 0 .5rem}"
    ".blog-content p{margin:0 0 1rem;line-height:1.75;color:#374151}"
    ".blog-content ul,.blog-content ol{margin:0 0 1rem 1.5rem;color:#374151;line-height:1.7}"
    ".blog-content ul{list-style:disc}.blog-content ol{list-style:decimal}"
    ".blog-content li{margin:.25rem 0}.blog-content strong{color:#111827;font-weight:600}"
    ".blog-content a{color:#4338ca;text-decoration:underline}.blog-content a:hover{color:#3730a3}"
    ".blog-content table{width:100%;border-collapse:collapse;margin:0 0 1.25rem;font-size:.9rem;display:block;"
    "overflow-x:auto}"
    ".blog-content th,.blog-content td{border:1px solid #e5e7eb;padding:.5rem .75rem;text-align:left;"
    "vertical-align:top}"
    ".blog-content th{background:#f9fafb;font-weight:600;color:#111827}"
    // The mid-article call to action is moved into the body: it keeps its own look.
    ".blog-content #blog-mid-cta p{margin:0 0 .25rem;line-height:1.5}"
    ".blog-content #blog-mid-cta a{color:#fff;text-decoration:none}"
    "</style>";

// One call-to-action card.
void ctaCard(Html& h, const http::RequestContext& ctx, std::string_view titleKey, std::string_view bodyKey,
             std::string_view btnKey, std::string_view href, bool applicant, bool arrow, bool heading) {
  // One flag picks both colours, so box and button always match: teal for applicants, as on the
  // applicants link in blogNav, and indigo for everyone else.
  const std::string_view box = applicant ? "bg-teal-50 border-teal-200" : "bg-indigo-50 border-indigo-200";
  const std::string_view btn = applicant ? "bg-teal-700 hover:bg-teal-800" : "bg-indigo-600 hover:bg-indigo-700";
  h.Markup("<div class=\"flex-1 min-w-[240px] rounded-xl border p-5 ").Markup(box).Markup("\">");
  // The opening and closing tags are chosen by separate tests of the same flag; change one without
  // the other and the element no longer closes properly. With heading false the title is a plain
  // paragraph and adds no entry to the article's heading outline.
  h.Markup(heading ? "<h2 class=\"text-lg font-semibold text-gray-900\">" : "<p class=\"font-semibold text-gray-900\">")
      .Text(T(ctx, titleKey))
      .Markup(heading ? "</h2>" : "</p>");
  h.Markup("<p class=\"mt-1 text-sm text-gray-700\">").Text(T(ctx, bodyKey)).Markup("</p>");
  h.Markup("<a")
      .URLAttr("href", href)
      .Markup(" class=\"inline-block mt-3 px-4 py-2 text-sm font-medium text-white rounded-lg ")
      .Markup(btn)
      .Markup("\">")
      .Text(T(ctx, btnKey));
  // The arrow is an entity, so it goes through Markup after the label; inside Text it would be
  // treated as part of the wording.
  if (arrow) h.Markup(" &rarr;");
  h.Markup("</a></div>");
}

// Fixes the wording, the target and the applicant colours, leaving the caller only the two layout
// flags. The temporary string from applicantRegisterURL lives until the ctaCard call ends, which
// is long enough for the string_view parameter. BlogPostPage calls it only when DualAudience is
// set.
void applicantCard(Html& h, const http::RequestContext& ctx, bool arrow, bool heading) {
  ctaCard(h, ctx, "blog.cta_applicant_title", "blog.cta_applicant_body", "blog.cta_applicant_btn",
          applicantRegisterURL(), true, arrow, heading);
}

// Writes both stages of the survey at once: the question, which is visible, and the follow-up,
// which starts hidden. The buttons are of type "button" and stand in no form, so they submit
// nothing by themselves; the ids and data-blog attributes are what a script has to work with.
// Renaming one means changing the script too.
void surveyCard(Html& h, const http::RequestContext& ctx, bool google) {
  h.Markup(
       "<section id=\"blog-survey\" class=\"my-6 rounded-xl border border-gray-200 bg-white p-4 shadow-sm\" "
       "aria-label=\"")
      .Text(T(ctx, "blog.audience.question"))
      .Markup("\"><div class=\"flex items-start justify-between gap-3\"><div id=\"blog-survey-question\">");
  h.Markup("<p class=\"text-sm font-medium text-gray-900\">").Text(T(ctx, "blog.audience.question")).Markup("</p>");
  h.Markup("<div class=\"mt-3 flex flex-wrap gap-2\">");
  // The first member goes out in data-blog-aud, the second builds translation keys. They are equal
  // in each row, but only the second is tied to the wording, so a key can be renamed without
  // changing the value the page reports.
  const std::pair<std::string_view, std::string_view> answers[] = {{"tenant", "tenant"},
                                                                   {"landlord", "landlord"},
                                                                   {"pm", "pm"}};
  // Each row needs two translations: "pm" reads "blog.audience.pm" for the label and
  // "blog.audience.confirm_pm" for data-confirm. A new answer therefore needs both keys. The
  // std::string conversions are there because a string_view can't be joined with "+".
  for (auto [value, key] : answers) {
    h.Markup(
         "<button type=\"button\" class=\"px-3 py-1.5 text-sm rounded-full border border-indigo-300 text-indigo-700 "
         "hover:bg-indigo-50\" data-blog-aud=\"")
        .Text(value)
        .Markup("\"")
        .Attr("data-confirm", T(ctx, std::string("blog.audience.confirm_") + std::string(key)))
        .Markup(">")
        .Text(T(ctx, std::string("blog.audience.") + std::string(key)))
        .Markup("</button>");
  }
  // Closes the button row and the question, then opens the follow-up as the question's sibling, so
  // one can be hidden while the other shows. The confirm paragraph is served empty, as its text
  // depends on the answer and travels in each button's data-confirm.
  h.Markup(
      "</div></div><div id=\"blog-survey-followup\" class=\"hidden\"><p id=\"blog-survey-confirm\" "
      "class=\"text-sm text-gray-900\"></p><div class=\"mt-3 flex flex-wrap items-center gap-3\">");
  // Without Google sign-in the follow-up holds just the confirmation and the "no thanks" button.
  // The link asks for register mode, since the survey speaks to readers who may have no account
  // yet.
  if (google) {
    h.Markup(
         "<a id=\"blog-survey-google\" href=\"/auth/google?mode=register\" class=\"inline-flex items-center gap-2 px-3 "
         "py-1.5 text-sm font-medium rounded-lg border border-gray-300 bg-white text-gray-800 hover:bg-gray-50\">"
         "<svg class=\"w-4 h-4\" viewBox=\"0 0 48 48\" aria-hidden=\"true\"><path fill=\"#EA4335\" d=\"M24 9.5c3.5 0 "
         "6.6 1.2 9 3.6l6.7-6.7C35.6 2.4 30.2 0 24 0 14.6 0 6.6 5.4 2.7 13.3l7.8 6C12.4 13.7 17.7 9.5 24 9.5z\"/>"
         "<path fill=\"#4285F4\" d=\"M46.5 24.5c0-1.6-.1-3.1-.4-4.5H24v9h12.7c-.6 3-2.3 5.5-4.8 7.2l7.5 5.8c4.4-4 "
         "7.1-10 7.1-17.5z\"/><path fill=\"#FBBC05\" d=\"M10.5 28.7A14.5 14.5 0 0 1 9.5 24c0-1.6.3-3.2.8-4.7l-7.8-6"
         "A24 24 0 0 0 0 24c0 3.9.9 7.5 2.6 10.7l7.9-6z\"/><path fill=\"#34A853\" d=\"M24 48c6.5 0 11.9-2.1 15.9-5.8"
         "l-7.5-5.8c-2.1 1.4-4.9 2.3-8.4 2.3-6.3 0-11.6-4.2-13.5-10l-7.9 6C6.6 42.6 14.6 48 24 48z\"/></svg>")
        .Text(T(ctx, "blog.audience.continue_google"))
        .Markup("</a>");
  }
  h.Markup(
       "<button type=\"button\" data-blog-dismiss class=\"text-sm text-gray-600 underline "
       "hover:text-gray-800\">")
      .Text(T(ctx, "blog.audience.no_thanks"))
      .Markup("</button></div></div>");
  // This button sits outside both stages, so it stays available whichever one is showing. It
  // carries the same data-blog-dismiss attribute as "no thanks", which lets one handler serve
  // both.
  h.Markup(
      "<button type=\"button\" data-blog-dismiss aria-label=\"Dismiss\" class=\"shrink-0 w-8 h-8 rounded-full "
      "text-gray-500 hover:bg-gray-100 hover:text-gray-700 text-xl leading-none\">&times;</button></div></section>");
}

// key is a view of a string literal and needs no storage, while href is put together at run time
// and so has to own its text.
struct Share {
  std::string_view key;
  std::string href;
};

// The share targets are ordinary links that carry the title and the canonical URL in their query,
// so the strip loads nothing from those services. Only the copy button depends on a script.
void shareStrip(Html& h, const http::RequestContext& ctx, const BlogPostData& d) {
  const std::string title = d.Title, url = d.CanonicalURL;
  // mailto: spaces as %20 (RFC 6068), never "+", which mail programs show as it is.
  auto mailEscape = [](std::string_view s) {
    // Works on the escaped text, where a "+" stands for a space: "Rent rise" becomes "Rent+rise"
    // and then "Rent%20rise". Replacing before the escape would not do, because the new percent
    // signs would be escaped in turn.
    std::string q = http::QueryEscape(s), out;
    for (char c : q) {
      if (c == '+') out += "%20";
      else out += c;
    }
    return out;
  };
  // The rows appear as pills in this order. Title and URL are escaped before they join the
  // address, so an "&" in a title can't start a new parameter. WhatsApp has a single text
  // parameter, so there the two are joined with " - " first and escaped together.
  const Share shares[] = {
      {"blog.share.email", "mailto:?subject=" + mailEscape(title) + "&body=" + mailEscape(url)},
      {"blog.share.whatsapp", "https://wa.me/?text=" + http::QueryEscape(title + " - " + url)},
      {"blog.share.linkedin", "https://www.linkedin.com/sharing/share-offsite/?url=" + http::QueryEscape(url)},
      {"blog.share.facebook", "https://www.facebook.com/sharer/sharer.php?u=" + http::QueryEscape(url)},
      {"blog.share.x",
       "https://twitter.com/intent/tweet?text=" + http::QueryEscape(title) + "&url=" + http::QueryEscape(url)},
  };
  h.Markup(
       "<section class=\"mt-10 text-center\" aria-labelledby=\"blog-share-title\"><h2 id=\"blog-share-title\" "
       "class=\"text-base font-semibold text-gray-900\">")
      .Text(T(ctx, "blog.share.title"))
      .Markup("</h2><div class=\"mt-3 flex flex-wrap justify-center gap-2\">");
  // Begins with a space because it is written straight after the tag name or another attribute,
  // both for the links and for the copy button.
  constexpr std::string_view pill =
      " class=\"inline-flex items-center gap-1.5 px-3 py-1.5 text-sm rounded-full border border-gray-300 bg-white "
      "text-gray-800 hover:bg-gray-50\"";
  for (const auto& s : shares) {
    h.Markup("<a").Attr("href", s.href).Markup(pill);
    // A mailto link hands over to the mail program, so a new tab would only be left blank. The
    // others open a tab, and noopener keeps the opened page from reaching this one through
    // window.opener.
    if (s.key != "blog.share.email") h.Markup(" target=\"_blank\" rel=\"noopener\"");
    h.Markup(">").Text(T(ctx, s.key)).Markup("</a>");
  }
  // Both labels are translated here and sent along, so the script can switch from "copy" to
  // "copied" and back without knowing the reader's language.
  h.Markup("<button type=\"button\" id=\"blog-share-copy\"")
      .Markup(pill)
      .Attr("data-url", url)
      .Attr("data-label", T(ctx, "blog.share.copy"))
      .Attr("data-copied", T(ctx, "blog.share.copied"))
      .Markup(">")
      .Text(T(ctx, "blog.share.copy"))
      .Markup("</button></div></section>");
}

// Escapes what could end a script element or break a JavaScript string: "<", ">", "&", U+2028, U+2029.
std::string scriptSafeJSON(const std::string& json) {
  std::string out;
  // The spare 16 bytes cover three replaced ASCII characters, as each grows from one byte to six.
  // With more of them the string simply reallocates.
  out.reserve(json.size() + 16);
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else if (c == '\xe2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
             (json[i + 2] == '\xa8' || json[i + 2] == '\xa9')) {
      // In UTF-8 the two separators are the bytes E2 80 A8 and E2 80 A9, so only the last byte
      // tells them apart. Other characters that start with E2, such as the long dash E2 80 94,
      // fail the test and are copied byte by byte.
      out += json[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      // Steps over the two remaining bytes of the character; the loop's own increment then moves
      // to the next one. Without this they would be copied as stray bytes and make the text
      // invalid UTF-8.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Writes the destinations twice, as a bar for medium and wider screens and as a drop-down panel
// for narrow ones, so a link added to one block has to be added to the other. The language
// switcher appears in the bar only.
void blogNav(Html& h, const http::RequestContext& ctx) {
  constexpr std::string_view kLink = "text-sm font-medium text-gray-600 hover:text-indigo-600";
  // The highlight is tied to the Blog entry rather than worked out from the request, so this bar
  // suits the blog's own pages only.
  constexpr std::string_view kCurrent = "text-sm font-semibold text-indigo-600";
  // Kept in a variable because both menus use it. The menus link to this address as it stands,
  // while the applicant cards add the sign-up path.
  const std::string apply = applySiteURL();
  h.Markup(
      "<nav class=\"relative bg-white border-b px-4 sm:px-6\"><div class=\"flex items-center justify-between h-16\">");
  h.Markup("<a")
      .URLAttr("href", mainSiteURL(ctx, "/"))
      .Markup(
          " class=\"flex items-center gap-2\"><img src=\"/static/logo.png\" alt=\"TallowBrook\" style=\"height:36px\">"
          "<span class=\"font-semibold text-gray-900\">TallowBrook <span class=\"text-indigo-600\">NZ</span></span></a>");
  h.Markup("<div class=\"hidden md:flex items-center gap-5\">");
  link(h, "/switch", kLink, T(ctx, "pub.nav.switching"));
  link(h, "/blog", kCurrent, T(ctx, "pub.nav.blog"));
  link(h, "/faq", kLink, T(ctx, "pub.nav.faq"));
  const std::string contact = contactPageURL(ctx);
  link(h, contact, kLink, T(ctx, "pub.nav.contact"));
  link(h, apply, "text-sm font-medium text-teal-700 hover:text-teal-800", T(ctx, "pub.nav.applicants"));
  h.Markup("<span class=\"text-xs border-l border-gray-200 pl-4\">");
  langSwitcher(h, ctx);
  h.Markup("</span>");
  link(h, "/login", "text-sm font-medium text-indigo-700 hover:text-indigo-800", T(ctx, "pub.nav.sign_in"));
  link(h, "/register", "px-4 py-2 text-sm font-medium text-white bg-indigo-600 rounded-lg hover:bg-indigo-700",
       T(ctx, "pub.nav.start_free"));
  h.Markup("</div><div class=\"flex md:hidden items-center gap-2\">");
  link(h, "/register", "px-3 py-1.5 text-xs font-medium text-white bg-indigo-600 rounded-md",
       T(ctx, "pub.nav.start_free"));
  // data-target has to equal the id of the panel below, as that is the only tie between button and
  // menu.
  h.Markup(
       "<button type=\"button\" aria-label=\"menu\" class=\"p-2 text-gray-600\" data-action=\"toggle-hidden\" "
       "data-target=\"blog-mobile-nav\">")
      .Markup(kMenuIcon)
      .Markup("</button></div></div>");
  // md:hidden keeps the panel out of sight on wide screens even after the plain hidden class has
  // been toggled off, for instance when a phone is turned. Its absolute position is measured from
  // the nav element, which is why that one is marked relative.
  h.Markup(
      "<div id=\"blog-mobile-nav\" class=\"hidden md:hidden absolute right-4 top-full z-40 min-w-[200px] bg-white "
      "border rounded-lg shadow-lg py-2\">");
  constexpr std::string_view kItem = "block px-4 py-2 text-sm text-gray-700 hover:bg-gray-50";
  link(h, "/switch", kItem, T(ctx, "pub.nav.switching"));
  link(h, "/blog", "block px-4 py-2 text-sm font-semibold text-indigo-600 hover:bg-gray-50", T(ctx, "pub.nav.blog"));
  link(h, "/faq", kItem, T(ctx, "pub.nav.faq"));
  link(h, contact, kItem, T(ctx, "pub.nav.contact"));
  link(h, apply, "block px-4 py-2 text-sm text-teal-700 hover:bg-gray-50", T(ctx, "pub.nav.applicants"));
  link(h, "/login", kItem, T(ctx, "pub.nav.sign_in"));
  h.Markup("<div class=\"px-4 pt-2\">");
  link(h, "/register", "block w-full text-center px-4 py-2 text-sm font-medium text-white bg-indigo-600 rounded-lg",
       T(ctx, "pub.nav.start_free"));
  h.Markup("</div></div></nav>");
}

// min-w-0 lets the text column shrink below its natural width so that truncate can cut it, while
// shrink-0 keeps the button whole on narrow screens.
void blogHero(Html& h, const http::RequestContext& ctx) {
  h.Markup(
       "<div class=\"w-full bg-gradient-to-r from-indigo-50 to-white border-b\"><div class=\"max-w-3xl mx-auto px-4 "
       "py-3 flex items-center justify-between gap-4\"><div class=\"min-w-0\"><p class=\"text-sm font-semibold "
       "text-gray-900 truncate\">")
      .Text(T(ctx, "blog.hero.title"))
      .Markup("</p><p class=\"text-xs text-gray-600 truncate\">")
      .Text(T(ctx, "blog.hero.tagline"))
      .Markup("</p></div>");
  link(h, "/register",
       "shrink-0 whitespace-nowrap px-3 py-1.5 text-sm font-medium text-white bg-indigo-600 rounded-lg "
       "hover:bg-indigo-700",
       T(ctx, "blog.hero.cta"));
  h.Markup("</div></div>");
}

// Shows the items in the order given, all on one page; sorting and selection are up to the caller.
// The callback captures by reference, so it must run before this function returns.
void BlogListPage(Html& h, const http::RequestContext& ctx, const std::vector<BlogListItem>& items) {
  Base(
      h, ctx, "Blog", "Property management insights, NZ landlord guides, and rental market data from TallowBrook.",
      [&](Html& h) {
        blogNav(h, ctx);
        h.Markup(" ");
        blogHero(h, ctx);
        h.Markup("<main class=\"max-w-3xl mx-auto w-full px-4 py-12\"><h1 class=\"text-3xl font-bold text-gray-900\">")
            .Text(T(ctx, "blog.title"))
            .Markup("</h1><p class=\"mt-2 text-gray-600\">")
            .Text(T(ctx, "blog.subtitle"))
            .Markup("</p>");
        // With no articles the reader gets two lines of notice instead of an empty list. The link
        // home below is written in both cases.
        if (items.empty()) {
          h.Markup("<div class=\"mt-12 text-center\"><p class=\"text-lg text-gray-600\">")
              .Text(T(ctx, "blog.coming_soon"))
              .Markup("</p><p class=\"mt-2 text-sm text-gray-600\">")
              .Text(T(ctx, "blog.coming_soon2"))
              .Markup("</p></div>");
        } else {
          h.Markup("<div class=\"mt-10 space-y-10\">");
          for (const auto& it : items) {
            // Shared by the title link and the "read more" link, so the two can't drift apart. A
            // slug of "bond-refunds" gives "/blog/bond-refunds".
            const std::string href = "/blog/" + it.Slug;
            h.Markup("<article class=\"border-b border-gray-200 pb-8\"><a")
                .URLAttr("href", href)
                .Markup(
                    " class=\"group\"><h2 class=\"text-xl font-semibold text-gray-900 group-hover:text-indigo-700\">");
            h.Text(it.Title).Markup(
                "</h2></a><div class=\"mt-2 flex flex-wrap items-center gap-2 text-xs text-gray-600\">");
            h.Markup("<time>").Text(it.Date).Markup("</time>");
            for (const auto& tag : it.Tags)
              h.Markup("<span class=\"px-2 py-0.5 rounded-full bg-gray-100 text-gray-700\">")
                  .Text(tag)
                  .Markup("</span>");
            h.Markup("</div><p class=\"mt-3 text-gray-700\">")
                .Text(it.Summary)
                .Markup("</p><a")
                .URLAttr("href", href)
                .Markup(" class=\"mt-3 inline-block text-sm font-medium text-indigo-700 hover:text-indigo-800\">")
                .Text(T(ctx, "blog.read_more"))
                .Markup(" &rarr;</a></article>");
          }
          h.Markup("</div>");
        }
        h.Markup(
             "<p class=\"mt-12 text-center\"><a href=\"/\" class=\"text-sm text-indigo-700 hover:text-indigo-800\">&larr; ")
            .Text(T(ctx, "blog.back_home"))
            .Markup("</a></p></main>");
      });
}

// Takes no request context, so the result is the same for every reader and the language stays
// en-NZ whatever the interface shows. There is a single date in BlogPostData, and it serves as
// both published and modified.
std::string blogJSONLD(const BlogPostData& d) {
  const std::string site = "https://" + settings().PublicSiteDomain;
  // nlohmann's object keeps its members in a std::map: ascending byte order at every level.
  nlohmann::json j = {
      {"@context", "https://schema.org"},
      {"@type", "BlogPosting"},
      {"headline", d.Title},
      {"description", d.Summary},
      {"author", {{"@type", "Person"}, {"name", d.Author}, {"url", site + "/about"}}},
      {"publisher",
       {{"@type", "Organization"},
        {"name", "TallowBrook NZ"},
        {"url", site + "/"},
        {"logo", {{"@type", "ImageObject"}, {"url", site + "/static/logo.png"}, {"width", 256}, {"height", 256}}},
        {"sameAs", nlohmann::json::array({kOperatorCompanyPage})}}},
      {"datePublished", d.ISODate},
      {"dateModified", d.ISODate},
      {"mainEntityOfPage", {{"@type", "WebPage"}, {"@id", d.CanonicalURL}}},
      {"url", d.CanonicalURL},
      {"inLanguage", "en-NZ"},
      {"isAccessibleForFree", true},
  };
  // Without tags both members are left out, and the test also guards front(), which is undefined
  // on an empty vector. The order of tags matters: "Bond", "Tax" gives both as keywords but "Bond"
  // as the section.
  if (!d.Tags.empty()) {
    j["keywords"] = d.Tags;
    j["articleSection"] = d.Tags.front();
  }
  // The -1 gives compact output, and false leaves non-ASCII text as UTF-8, which is why
  // scriptSafeJSON has to look for raw separator bytes. The replace handler swaps invalid UTF-8
  // for U+FFFD where the default would throw and lose the page. Escaping must follow dump, as dump
  // would double the backslashes.
  return "<script type=\"application/ld+json\">" +
         scriptSafeJSON(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) + "</script>";
}

void BlogPostPage(Html& h, const http::RequestContext& ctx, const BlogPostData& d) {
  Base(h, ctx, d.Title, d.Summary, [&](Html& h) {
    blogNav(h, ctx);
    h.Markup(" ");
    blogHero(h, ctx);
    // blogJSONLD returns a whole script element with its values already escaped, so it is inserted
    // as it is; Text would print it for the reader to see.
    h.Raw(SafeHtml::Trusted(blogJSONLD(d)));
    h.Raw(SafeHtml::Trusted(std::string(kContentStyle)));
    h.Markup("<main class=\"max-w-3xl mx-auto w-full px-4 py-10\"><article>");
    // Header.
    backLink(h, ctx);
    h.Markup("<h1 class=\"mt-4 text-3xl font-bold text-gray-900 leading-tight\">").Text(d.Title).Markup("</h1>");
    h.Markup("<p class=\"mt-3 text-sm text-gray-600\">")
        .Text(d.Author)
        .Markup(" &middot; <time>")
        .Text(d.Date)
        .Markup("</time></p>");
    if (!d.Tags.empty()) {
      h.Markup("<div class=\"mt-3 flex flex-wrap gap-2\">");
      for (const auto& t : d.Tags)
        h.Markup("<span class=\"px-2 py-0.5 text-xs rounded-full bg-gray-100 text-gray-700\">")
            .Text(t)
            .Markup("</span>");
      h.Markup("</div>");
    }
    // GoogleSignIn matters only inside the survey, so it has no effect while ShowAudienceSurvey is
    // false.
    if (d.ShowAudienceSurvey) surveyCard(h, ctx, d.GoogleSignIn);
    if (!d.AnswerLede.empty())
      h.Markup("<p class=\"my-6 border-l-4 border-indigo-500 bg-indigo-50 px-4 py-3 text-gray-900\">")
          .Text(d.AnswerLede)
          .Markup("</p>");
    // Top call to action.
    h.Markup("<div class=\"my-6 flex flex-wrap gap-4\">");
    // The three flags mean indigo, with an arrow, and a title that is no heading. The applicant
    // card that may follow shares the flex row and drops below when there isn't room for two cards
    // of 240 pixels.
    ctaCard(h, ctx, "blog.cta_top_title", "blog.cta_top_body", "blog.cta_top_btn", "/register", false, true, false);
    if (d.DualAudience) applicantCard(h, ctx, true, false);
    h.Markup("</div>");
    // Body.
    h.Markup("<div class=\"blog-content\" id=\"blog-body\"")
        .Attr("data-slug", d.Slug)
        .Markup(">")
        .Raw(SafeHtml::Trusted(servedLinks(ctx, d.Content.str())))
        .Markup("</div>");
    // Mid-article call to action: placed and shown by the script when the body has three sections.
    h.Markup("<div id=\"blog-mid-cta\" class=\"hidden my-8 flex flex-wrap gap-4\">");
    // The wrapper starts hidden, so a reader without scripts never sees this pair and still has
    // the cards at the top and the end.
    ctaCard(h, ctx, "blog.cta_mid_title", "blog.cta_mid_body", "blog.cta_mid_btn", "/register", false, true, false);
    if (d.DualAudience) applicantCard(h, ctx, true, false);
    h.Markup("</div>");
    // defer runs the script after the whole document is parsed, so it can find the share strip's
    // copy button although that is written further down.
    h.Markup("<script").Attr("src", staticURL("/static/blog.js")).Markup(" defer></script>");
    // The read-depth beacon exists in the cloud edition only.
    if (!isSelfHosted())
      h.Markup("<script").Attr("src", staticURL("/static/blog-beacon.js")).Markup(" defer></script>");
    // Related articles.
    if (!d.RelatedArticles.empty()) {
      h.Markup(
           "<section class=\"mt-12\" aria-labelledby=\"blog-related-title\"><h2 id=\"blog-related-title\" "
           "class=\"text-lg font-semibold text-gray-900\">")
          .Text(T(ctx, "blog.related_articles"))
          .Markup("</h2><div class=\"mt-4 grid grid-cols-1 md:grid-cols-3 gap-4\">");
      // Reads only the slug, title and date of each item, so Summary and Tags may stay empty for
      // related articles.
      for (const auto& r : d.RelatedArticles) {
        h.Markup("<a")
            .URLAttr("href", "/blog/" + r.Slug)
            .Markup(
                " class=\"block rounded-xl border border-gray-200 bg-white p-4 hover:border-indigo-300\"><p class=\"font-medium "
                "text-gray-900\">");
        h.Text(r.Title).Markup("</p><p class=\"mt-2 text-xs text-gray-600\">").Text(r.Date).Markup("</p></a>");
      }
      h.Markup("</div></section>");
    }
    shareStrip(h, ctx, d);
    // Footer.
    h.Markup("<div class=\"mt-12 flex flex-wrap gap-4\">");
    // The closing cards reverse the last two flags of the earlier ones: no arrow, and a title that
    // is a real h2, level with the share and related headings.
    ctaCard(h, ctx, "blog.cta_title", "blog.cta_desc", "blog.cta_button", "/register", false, false, true);
    if (d.DualAudience) applicantCard(h, ctx, false, true);
    h.Markup("</div><p class=\"mt-8\">");
    backLink(h, ctx);
    h.Markup("</p></article></main>");
  });
}

}  // namespace html
