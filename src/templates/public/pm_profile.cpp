// The public profile pages, their metadata, and the pages and mails of the profile flows.
#include "templates/public/pm_profile.h"

#include <algorithm>
#include <cctype>

#include "mailer/wording.h"
#include "runtime/json_writer.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Draws the profile page and the small pages around claiming, opting out and enquiring, plus their
// mails. Pages take the caller's Html and draw inside Base, mostly through pmProfileCard; the
// mails and the two removal pages build their own Html and return a finished string. The functions
// keep no state: a flow goes from step to step by the profile ID or token that a form puts in its
// action URL. Each form also writes the CSRF field. Fixed tags go through Markup, data through
// Text or Attr, and the few prepared pieces of HTML through Raw.
constexpr std::string_view kCheckIcon =
    "<svg class=\"h-5 w-5 flex-none text-emerald-600\" viewBox=\"0 0 20 20\" fill=\"currentColor\" "
    "aria-hidden=\"true\"><path fill-rule=\"evenodd\" d=\"M16.7 5.3a1 1 0 010 1.4l-8 8a1 1 0 01-1.4 0l-4-4a1 1 0 "
    "011.4-1.4L8 12.6l7.3-7.3a1 1 0 011.4 0z\" clip-rule=\"evenodd\"/></svg>";
// The three large icons from here on centre themselves above a heading, whereas the small check
// sits inside a line of text. They are hidden from screen readers, so the heading below has to
// carry the meaning alone.
constexpr std::string_view kMailIcon =
    "<svg class=\"mx-auto h-10 w-10 text-indigo-700\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" "
    "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"2\" d=\"M3 8l7.89 "
    "5.26a2 2 0 002.22 0L21 8M5 19h14a2 2 0 002-2V7a2 2 0 00-2-2H5a2 2 0 00-2 2v10a2 2 0 002 2z\"/></svg>";
constexpr std::string_view kCircleCheck =
    "<svg class=\"mx-auto h-10 w-10 text-emerald-600\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" "
    "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"2\" d=\"M9 12l2 "
    "2 4-4m6 2a9 9 0 11-18 0 9 9 0 0118 0z\"/></svg>";
// Drawn on the expired claim link's page.
constexpr std::string_view kClock =
    "<svg class=\"mx-auto h-10 w-10 text-gray-600\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" "
    "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"2\" d=\"M12 8v4l3 "
    "3m6-3a9 9 0 11-18 0 9 9 0 0118 0z\"/></svg>";

// A narrow centred card, the frame of the flows' small pages.
void pmProfileCard(Html& h, const Component& children) {
  h.Markup(
      "<main class=\"mx-auto max-w-lg px-4 py-12\"><div class=\"rounded-lg border border-gray-200 bg-white p-8 "
      "shadow-sm\">");
  // The children run between the opening and the closing tags, so they must close every element
  // they open themselves.
  h.Render(children);
  h.Markup("</div></main>");
}

// The full-width submit button of the forms here. It is a plain submit, so it has to be written
// before the closing form tag to belong to that form.
void primaryButton(Html& h, std::string_view label, std::string_view id = "", bool disabled = false) {
  h.Markup("<button type=\"submit\"");
  // Without an id the attribute is left out altogether, so several buttons without one can stand
  // on a page without sharing an empty id.
  if (!id.empty()) h.Attr("id", id);
  // A disabled submit button sends nothing, neither by click nor by the Enter key, until a script
  // in the browser enables it.
  if (disabled) h.Markup(" disabled");
  h.Markup(
      " class=\"w-full rounded-lg bg-indigo-600 px-4 py-2.5 text-sm font-semibold text-white hover:bg-indigo-700 "
      "disabled:opacity-60\">");
  h.Text(label).Markup("</button>");
}

// Each item is a pair of text and URL, drawn in the order given. An empty URL marks the current
// page, so callers pass the current page last with "".
void breadcrumb(Html& h, const std::vector<std::pair<std::string, std::string>>& items) {
  h.Markup("<nav aria-label=\"Breadcrumb\" class=\"mb-4 text-sm text-gray-600\"><ol class=\"flex flex-wrap gap-1\">");
  for (size_t i = 0; i < items.size(); ++i) {
    h.Markup("<li>");
    // The slash goes before every item but the first, which leaves none at the end; it is hidden
    // from screen readers, which read the list itself.
    if (i) h.Markup("<span aria-hidden=\"true\" class=\"mx-1\">/</span>");
    if (items[i].second.empty())
      h.Markup("<span aria-current=\"page\" class=\"text-gray-900\">").Text(items[i].first).Markup("</span>");
    else
      h.Markup("<a class=\"underline hover:text-indigo-700\"")
          .Attr("href", items[i].second)
          .Markup(">")
          .Text(items[i].first)
          .Markup("</a>");
    h.Markup("</li>");
  }
  h.Markup("</ol></nav>");
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 127 become where char is signed. The change is made byte by byte, so it suits the plain
  // English words looked for below, not accented letters.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// An agent whose job title names property management, letting or property investment.
bool managesProperty(std::string_view jobTitle) {
  const std::string t = lower(jobTitle);
  // Word stems searched for anywhere in the lowered title, so one entry covers several endings.
  // "Senior Property Manager" matches "property manag" and "Lettings Consultant" matches
  // "letting", while "Sales Agent" matches none. New entries must be in lower case, or they can't
  // match.
  for (std::string_view w : {"property manag", "rental manag", "letting", "property invest"})
    if (t.find(w) != std::string::npos) return true;
  return false;
}

// The path of an office's page, built from its own city slug and slug: "nelson" and "acme" give
// /property-managers/nelson/acme. Nothing is encoded here, so both slugs must already fit in a
// URL. pmProfileSchema writes the same shape by hand and has to change with it.
std::string officeURL(const PMProfilePublic& o) { return "/property-managers/" + o.CitySlug + "/" + o.Slug; }

// Two columns of link cards, one column on narrow screens. PMProfileCard, called here, is the link
// card of one profile; pmProfileCard above, which differs only in the case of its first two
// letters, is the frame of a whole page. An empty list would leave an empty grid, so the callers
// test for that first.
void cardGrid(Html& h, const std::vector<PMProfilePublicCard>& cards) {
  h.Markup("<div class=\"grid grid-cols-1 gap-3 sm:grid-cols-2\">");
  for (const auto& c : cards) PMProfileCard(h, c);
  h.Markup("</div>");
}

// A label and its input. The id serves as the input's name too, so it is also the key under which
// the value is posted, and it may occur once on a page or the label would point to the wrong
// input.
void field(Html& h, std::string_view id, std::string_view label, std::string_view type, std::string_view placeholder,
           bool required, std::string_view extra = "") {
  h.Markup("<div><label class=\"block text-sm font-medium text-gray-800\"").Attr("for", id).Markup(">").Text(label);
  h.Markup("</label><input class=\"mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\"");
  h.Attr("id", id).Attr("name", id).Attr("type", type).Attr("placeholder", placeholder);
  if (required) h.Markup(" required");
  // extra is written into the open tag as it stands, so it must be a literal of complete
  // attributes that begins with a space, as " min=\"1\"" does; user text has no place in it.
  h.Markup(extra).Markup("></div>");
}

// A whole HTML mail: the grey page, one white card of at most 560 pixels, the footer line.
std::string mailDocument(std::string_view title, std::string_view domain, const Component& body) {
  // The mail is built in an Html of its own rather than in a page's, because the caller needs the
  // complete text as one string.
  Html h;
  h.Markup(
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
       "content=\"width=device-width,initial-scale=1\"><title>")
      .Text(title)
      .Markup("</title></head>");
  // Nested tables and inline styles, because many mail programs ignore style sheets and modern
  // layout. The inner cell opened last stays open for the body.
  h.Markup(
      "<body style=\"margin:0;background:#f3f4f6;font-family:-apple-system,Segoe UI,Helvetica,Arial,sans-serif\">"
      "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"background:#f3f4f6;"
      "padding:24px 0\"><tr><td align=\"center\"><table role=\"presentation\" width=\"100%\" cellpadding=\"0\" "
      "cellspacing=\"0\" style=\"max-width:560px;background:#ffffff;border:1px solid #e5e7eb;border-radius:8px\">"
      "<tr><td style=\"padding:28px;color:#111827;font-size:15px;line-height:1.5\">");
  // The body is drawn inside that table cell, so it should hold block content such as paragraphs
  // and must leave no element open.
  h.Render(body);
  h.Markup("</td></tr></table><p style=\"font-size:12px;color:#6b7280\">TallowBrook &ndash; ").Text(domain);
  h.Markup("</p></td></tr></table></body></html>");
  return h.take();
}

// A link styled as a button, since mail programs rarely let a form through. The default colour is
// indigo; the opt-out mail passes a red one.
void mailButton(Html& h, std::string_view href, std::string_view label, std::string_view colour = "#4f46e5") {
  h.Markup("<p style=\"margin:24px 0\"><a").Attr("href", href);
  // colour goes into the style attribute as markup, without escaping, so it may only be a literal
  // from the code.
  h.Markup(" style=\"display:inline-block;padding:12px 20px;background:").Markup(colour);
  h.Markup(";color:#ffffff;border-radius:6px;text-decoration:none;font-weight:600\">").Text(label).Markup("</a></p>");
}

}  // namespace

// ---- card and metadata ----

std::string pmProfileTitle(const http::RequestContext&, const PMProfilePublic& p) {
  // Name "Acme" and City "Nelson" give "Acme - Nelson property manager". The wording is fixed and
  // doesn't depend on the context, which is why that parameter has no name.
  return p.Name + " - " + p.City + " property manager";
}

// Joins full sentences, each added with its own leading space, so a part that is missing leaves no
// gap. The name and city come first and the fixed closing text last, whatever else is known.
std::string pmProfileDesc(const http::RequestContext& ctx, const PMProfilePublic& p) {
  std::string out = p.Name + " - " + p.City + ".";
  if (!p.OrgName.empty()) out += " " + T(ctx, "pm.profile.meta_at") + " " + p.OrgName + ".";
  if (!p.Suburbs.empty()) {
    out += " " + T(ctx, "pm.profile.meta_serves") + " ";
    // At most three suburbs, to keep the description short: A, B, C and D give "A, B, C". The
    // comma is put before each one but the first, so a shorter list needs no special case.
    for (size_t i = 0; i < p.Suburbs.size() && i < 3; ++i) out += (i ? ", " : "") + p.Suburbs[i];
    out += ".";
  }
  return out + " " + T(ctx, "pm.profile.meta_tail");
}

// The schema.org description of the profile as one JSON object, returned as text for the script
// element in the page. Members appear in the order they are written here, and each Begin needs its
// End.
std::string pmProfileSchema(const PMProfilePublic& p, std::string_view origin) {
  std::string out;
  // The escaping of markup is essential, since the result is put unescaped inside a script
  // element. Without it, a name that contained a closing script tag would end the element early
  // and the rest would be read as HTML.
  runtime::JSONWriter w(out, /*escapeMarkup=*/true);
  w.BeginObject();
  w.Member("@context", "https://schema.org");
  w.Member("@type", "RealEstateAgent");
  w.Member("name", p.Name);
  w.Member("url", std::string(origin) + "/property-managers/" + p.CitySlug + "/" + p.Slug);
  // The origin is put straight in front, so LogoURL must be a path that begins with a slash; a
  // full URL here would give a broken address.
  if (!p.LogoURL.empty()) w.Member("image", std::string(origin) + p.LogoURL);
  // Without a city the address is left out altogether rather than written with an empty locality.
  if (!p.City.empty()) {
    w.Key("address");
    w.BeginObject();
    w.Member("@type", "PostalAddress");
    w.Member("addressLocality", p.City);
    w.Member("addressCountry", "NZ");
    w.EndObject();
  }
  w.Key("areaServed");
  // areaServed takes one of two forms: without suburbs it is the city as a plain string, otherwise
  // an array with a Place object for each suburb. Two suburbs give two objects, and even a single
  // one is wrapped in the array.
  if (p.Suburbs.empty()) {
    w.String(p.City);
  } else {
    w.BeginArray();
    for (const auto& s : p.Suburbs) {
      w.BeginObject();
      w.Member("@type", "Place");
      w.Member("name", s);
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
  return out;
}

// Lets three exact tags through and turns every other angle bracket into a reference. "<p>Hi
// <b>you</b></p>" keeps its p tags, but the b tags come out as visible text. The match is by exact
// spelling, so "<P>", "<br/>" or a p with attributes is escaped as well, which is what keeps
// attributes out of the result. The page writes the result unescaped and relies on this.
std::string escapeBasicHTML(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    bool tag = false;
    for (std::string_view t : {"<p>", "</p>", "<br>"})
      if (in.substr(i, t.size()) == t) {
        out += t;
        // Jumps past the whole tag, so its brackets are not seen again by the escaping below. For
        // "<br>" that is four characters.
        i += t.size();
        tag = true;
        break;
      }
    // The tag has already been copied and i moved on; going further would copy the character after
    // it without testing whether another tag starts there, as in "</p><p>".
    if (tag) continue;
    const char c = in[i];
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;  // "&" starts a reference already written or stays as typed
    ++i;
  }
  return out;
}

// ---- the profile page ----

void PMProfilePublicPage(Html& h, const http::RequestContext& ctx, const PMProfilePageArgs& a) {
  // Dereferenced without a test, so the caller must set profile; a null pointer is not a valid
  // argument. The reference is used throughout the callback, and the profile has to outlive the
  // call.
  const PMProfilePublic& p = *a.profile;
  // Any Kind other than "agent" is drawn as an office, including an empty one.
  const bool agent = p.Kind == "agent";
  Base(h, ctx, pmProfileTitle(ctx, p), pmProfileDesc(ctx, p), [&](Html& h) {
    // Raw is needed because escaped quotes would no longer be JSON inside a script element.
    // Trusted is a promise made here, and it rests on pmProfileSchema having escaped the markup
    // characters.
    h.Markup("<script type=\"application/ld+json\">")
        .Raw(SafeHtml::Trusted(pmProfileSchema(p, a.origin)))
        .Markup("</script>");
    h.Markup("<main class=\"mx-auto max-w-3xl px-4 py-8\">");
    // Shown on the visit that follows a claim. The link comes right after the text with no space
    // written between, so the translation has to end in one.
    if (a.claimed) {
      h.Markup(
           "<div role=\"status\" class=\"mb-6 rounded-lg border border-emerald-300 bg-emerald-50 p-4 text-emerald-900\">"
           "<p class=\"font-semibold\">")
          .Text(T(ctx, "pm.profile.claimed.success_title"))
          .Markup("</p><p class=\"text-sm\">");
      h.Text(T(ctx, "pm.profile.claimed.success_body")).Markup("<a class=\"underline\" href=\"/app/pm/enquiries\">");
      h.Text(T(ctx, "pm.profile.claimed.success_link")).Markup("</a>.</p></div>");
    }
    std::vector<std::pair<std::string, std::string>> crumbs = {{T(ctx, "pub.nav.home"), "/"},
                                                               {T(ctx, "pm.pub.dir.breadcrumb"), "/property-managers"},
                                                               {p.City, "/property-managers/" + p.CitySlug}};
    // An agent whose office is known gets one level more: home, directory, city, office, agent. An
    // office, or an agent without a parent, goes from the city straight to its own name.
    if (agent && p.ParentOffice) crumbs.emplace_back(p.ParentOffice->Name, officeURL(*p.ParentOffice));
    // The empty URL makes this the current page, so it has to be added last.
    crumbs.emplace_back(p.Name, "");
    breadcrumb(h, crumbs);

    // Header card.
    h.Markup("<section class=\"rounded-lg border border-gray-200 bg-white p-6 shadow-sm\"><div class=\"flex gap-4\">");
    if (!p.LogoURL.empty())
      h.Markup("<img class=\"h-16 w-16 flex-none rounded-md object-cover\" loading=\"eager\"")
          .Attr("src", p.LogoURL)
          .Attr("alt", p.Name + " logo")
          .Markup(">");
    h.Markup("<div class=\"min-w-0\"><h1 class=\"text-2xl font-bold text-gray-900\">").Text(p.Name).Markup("</h1>");
    if (!p.JobTitle.empty()) h.Markup("<p class=\"text-gray-700\">").Text(p.JobTitle).Markup("</p>");
    // The badge rests on the job title alone, as read by managesProperty, and is tested for agents
    // only. An office with such a title doesn't get it.
    if (agent && managesProperty(p.JobTitle))
      h.Markup(
           "<p class=\"mt-1 inline-flex items-center gap-1 rounded-full bg-emerald-50 px-2 py-0.5 text-xs font-medium "
           "text-emerald-800\">")
          .Markup(kCheckIcon)
          .Text(T(ctx, "pm.profile.badge.confirmed_pm"))
          .Markup("</p>");
    h.Markup("<p class=\"mt-1 text-sm text-gray-700\">");
    // Three cases in order of preference: a link to the parent office for an agent, else the
    // organisation's name as plain text, else the text for an independent. An office goes to the
    // second or third case even if it has a ParentOffice.
    if (agent && p.ParentOffice)
      h.Text(T(ctx, "pm.profile.at_org"))
          .Markup(" <a class=\"underline\"")
          .Attr("href", officeURL(*p.ParentOffice))
          .Markup(">")
          .Text(p.ParentOffice->Name)
          .Markup("</a>");
    else if (!p.OrgName.empty()) h.Text(T(ctx, "pm.profile.at_org")).Text(" ").Text(p.OrgName);
    else h.Text(T(ctx, "pm.profile.org.independent"));
    h.Markup("</p></div></div>");
    h.Markup("<div class=\"mt-4\"><h2 class=\"text-sm font-semibold text-gray-800\">")
        .Text(T(ctx, "pm.profile.area_served"))
        .Markup("</h2>");
    // The same fallback as in pmProfileSchema: without suburbs the city stands for the area, so
    // the heading above never stands over an empty list.
    if (p.Suburbs.empty()) {
      h.Markup("<p class=\"text-sm text-gray-700\">").Text(p.City).Markup("</p>");
    } else {
      h.Markup("<ul class=\"mt-1 flex flex-wrap gap-2\">");
      for (const auto& s : p.Suburbs)
        h.Markup("<li class=\"rounded-full bg-gray-100 px-2 py-0.5 text-xs text-gray-800\">").Text(s).Markup("</li>");
      h.Markup("</ul>");
    }
    h.Markup("</div>");
    // At zero the line is left out, so a profile without listings says nothing about them.
    if (p.ListingCount > 0)
      h.Markup("<p class=\"mt-3 text-sm text-gray-700\"><span aria-hidden=\"true\">&#8962;</span> ")
          .Text(std::to_string(p.ListingCount))
          .Text(" ")
          .Text(T(ctx, "pm.profile.listing_count_suffix"))
          .Markup("</p>");
    // The intro may hold paragraphs and line breaks, so it can't go through Text, which would show
    // the tags. Trusted holds only because escapeBasicHTML is applied in the same expression;
    // don't pass IntroHTML on without it.
    if (!p.IntroHTML.empty())
      h.Markup("<div class=\"prose mt-4 text-sm text-gray-800\">")
          .Raw(SafeHtml::Trusted(escapeBasicHTML(p.IntroHTML)))
          .Markup("</div>");
    h.Markup("</section>");

    // Both boxes are for profiles nobody has claimed: one invites the manager to claim the
    // listing, the other points landlords to managing for themselves.
    if (!p.Claimed) {
      h.Markup(
           "<section class=\"mt-6 rounded-lg border border-indigo-200 bg-indigo-50 p-5\"><h2 class=\"font-semibold "
           "text-gray-900\">")
          .Text(T(ctx, "pm.profile.claim.title"))
          .Markup("</h2><p class=\"mt-1 text-sm text-gray-800\">");
      h.Text(T(ctx, "pm.profile.claim.body"))
          .Markup(
              "</p><a rel=\"nofollow\" class=\"mt-3 inline-block rounded-lg bg-indigo-600 "
              "px-4 py-2 text-sm font-semibold text-white hover:bg-indigo-700\"");
      // Claim, enquiry and opt-out address the profile by ID, not by the slugs that the public
      // page's own address uses. The link is nofollow, which asks search engines not to follow it.
      h.Attr("href", "/property-managers/claim/" + p.ID)
          .Markup(">")
          .Text(T(ctx, "pm.profile.claim.button"))
          .Markup("</a></section>");
      h.Markup(
          "<section class=\"mt-4 rounded-lg border border-gray-200 bg-white p-5\"><h2 class=\"font-semibold text-gray-900\">");
      h.Text(T(ctx, "pm.profile.selfmanage_unclaimed_title")).Markup("</h2><p class=\"mt-1 text-sm text-gray-800\">");
      h.Text(T(ctx, "pm.profile.selfmanage_unclaimed_body"))
          .Markup("</p><p class=\"mt-3 flex flex-wrap gap-4 text-sm\">");
      h.Markup(
          "<a class=\"font-medium text-indigo-700 underline\" href=\"/blog/the-real-cost-of-property-management-nz\">");
      h.Text(T(ctx, "pm.profile.selfmanage_unclaimed_btn"))
          .Markup(
              " &rarr;</a><a class=\"font-medium text-indigo-700 underline\" "
              "href=\"/register\">");
      h.Text(T(ctx, "pm.profile.selfmanage_unclaimed_cta")).Markup("</a></p></section>");
    }

    // The enquiry.
    h.Markup("<section id=\"enquiry\" class=\"mt-6 rounded-lg border border-gray-200 bg-white p-6 shadow-sm\">");
    // After an enquiry the thanks are put on top of the section and the form is still drawn below
    // them, so another enquiry can be sent from the same page.
    if (a.sent) {
      h.Markup(
           "<div role=\"status\" class=\"mb-4 rounded-lg border border-emerald-300 bg-emerald-50 p-4 text-emerald-900\">"
           "<p class=\"font-semibold\">")
          .Text(T(ctx, "pm.profile.enquiry.sent_title"))
          .Markup("</p><p class=\"text-sm\">");
      h.Text(T(ctx, "pm.profile.enquiry.sent_body")).Markup("</p></div>");
      // Only the exact text "tenant" chooses the tenant's texts and the link to /apply/register.
      // Any other role, an empty one included, gets the landlord's pitch and /register.
      const bool tenant = a.role == "tenant";
      h.Markup(
          "<div class=\"mb-4 rounded-lg border border-gray-200 bg-gray-50 p-4\"><p class=\"font-semibold text-gray-900\">");
      h.Text(T(ctx, tenant ? "pm.profile.pitch.tenant_title" : "pm.profile.pitch.landlord_title"))
          .Markup("</p><p class=\"text-sm text-gray-800\">");
      h.Text(T(ctx, tenant ? "pm.profile.pitch.tenant_body" : "pm.profile.pitch.landlord_body"));
      h.Markup("</p><a class=\"mt-2 inline-block text-sm font-medium text-indigo-700 underline\"")
          .Attr("href", tenant ? "/apply/register" : "/register");
      h.Markup(">")
          .Text(T(ctx, tenant ? "pm.profile.pitch.tenant_cta" : "pm.profile.pitch.landlord_cta"))
          .Markup("</a></div>");
      // Stricter than the pitch above: consent needs a token and one of the two known roles. With
      // an empty role the visitor sees the landlord's pitch but no consent box, so no unknown role
      // is posted from here.
      if (!a.ctok.empty() && (a.role == "tenant" || a.role == "landlord")) {
        h.Markup(
             "<div id=\"enquiry-consent\" class=\"mb-4 rounded-lg border border-sky-200 bg-sky-50 p-4\"><p class=\"font-semibold "
             "text-gray-900\">")
            .Text(T(ctx, "pm.profile.consent.title"))
            .Markup("</p><p class=\"text-sm text-gray-800\">");
        // htmx replaces the whole box with the answer. PMEnquiryConsentThanks therefore draws an
        // element with the same id, enquiry-consent, and the two have to be renamed together.
        h.Text(T(ctx, "pm.profile.consent.sub"))
            .Markup("</p><form method=\"post\" hx-target=\"#enquiry-consent\" hx-swap=\"outerHTML\"");
        const std::string action = "/property-managers/enquiry-consent/" + a.ctok;
        // The same URL goes into action and hx-post, so without scripts the form still posts to
        // the same place, as an ordinary page load.
        h.Attr("action", action).Attr("hx-post", action).Markup(" class=\"mt-2\">");
        CSRFField(h, ctx);
        h.Markup("<input type=\"hidden\" name=\"role\"");
        // The role is sent along again as a hidden field, because this is a separate form from the
        // enquiry and shares none of its inputs.
        h.Attr("value", a.role)
            .Markup(
                "><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm "
                "font-semibold text-white hover:bg-indigo-700\">");
        h.Text(T(ctx, "pm.profile.consent.optin_btn")).Markup("</button></form></div>");
      }
    }
    h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">")
        .Text(T(ctx, "pm.profile.enquiry.h2"))
        .Markup("</h2>");
    h.Markup("<p class=\"mt-1 text-sm text-gray-700\">").Text(T(ctx, "pm.profile.enquiry.sub")).Markup("</p>");
    h.Markup("<form method=\"post\" class=\"mt-4 space-y-4\"")
        .Attr("action", "/property-managers/" + p.ID + "/enquiry")
        .Markup(">");
    CSRFField(h, ctx);
    // The anti-spam block is finished HTML supplied by the caller and must stand inside the form,
    // or its inputs would not be posted.
    h.Raw(a.antispam);
    h.Markup("<div class=\"grid grid-cols-1 gap-4 sm:grid-cols-2\">");
    field(h, "name", T(ctx, "pm.profile.enquiry.name"), "text", T(ctx, "pm.profile.enquiry.name_ph"), true,
          " autocomplete=\"name\"");
    field(h, "email", T(ctx, "pm.profile.enquiry.email"), "email", T(ctx, "pm.profile.enquiry.email_ph"), true,
          " autocomplete=\"email\"");
    h.Markup("</div><div class=\"grid grid-cols-1 gap-4 sm:grid-cols-2\">");
    field(h, "phone", T(ctx, "pm.profile.enquiry.phone"), "tel", T(ctx, "pm.profile.enquiry.phone_ph"), false,
          " autocomplete=\"tel\"");
    // Whole numbers from 1 upwards, but the limits act in the browser only, so the receiving code
    // can't rely on them. The field is optional and may arrive empty.
    field(h, "rent_sought", T(ctx, "pm.profile.enquiry.rent"), "number", T(ctx, "pm.profile.enquiry.rent_ph"), false,
          " min=\"1\" step=\"1\"");
    h.Markup("</div>");
    field(h, "suburb", T(ctx, "pm.profile.enquiry.suburb"), "text", T(ctx, "pm.profile.enquiry.suburb_ph"), false);
    h.Markup("<fieldset><legend class=\"text-sm font-medium text-gray-800\">")
        .Text(T(ctx, "pm.profile.enquiry.role_label"));
    h.Markup("</legend><div class=\"mt-1 flex flex-col gap-1 sm:flex-row sm:gap-6\">");
    // The values are the very words that the sent part above compares role with, so a change here
    // has to be made there too. Neither choice is preset, and required on both makes the visitor
    // pick one.
    for (auto [value, key] : {std::pair{"tenant", "pm.profile.enquiry.role_tenant"},
                              std::pair{"landlord", "pm.profile.enquiry.role_landlord"}}) {
      h.Markup(
          "<label class=\"inline-flex items-center gap-2 text-sm text-gray-800\"><input type=\"radio\" name=\"role\" required");
      h.Attr("value", value).Markup(">").Text(T(ctx, key)).Markup("</label>");
    }
    h.Markup("</div></fieldset><div><label for=\"message\" class=\"block text-sm font-medium text-gray-800\">");
    h.Text(T(ctx, "pm.profile.enquiry.msg"))
        .Markup(
            "</label><textarea id=\"message\" name=\"message\" rows=\"4\" required "
            "class=\"mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\"");
    h.Attr("placeholder", T(ctx, "pm.profile.enquiry.msg_ph")).Markup("></textarea></div>");
    // Unlike the claim and opt-out forms, this one draws its button enabled, under the same id,
    // antispam-submit.
    primaryButton(h, T(ctx, "pm.profile.enquiry.submit"), "antispam-submit");
    h.Markup("</form></section>");

    // The landlord's offer of an account is pointless for someone already logged in, so it is
    // hidden then.
    if (!p.LoggedIn) {
      h.Markup(
          "<section class=\"mt-6 rounded-lg border border-gray-200 bg-white p-5\"><h2 class=\"font-semibold text-gray-900\">");
      h.Text(T(ctx, "pm.profile.landlord_cta_title")).Markup("</h2><p class=\"mt-1 text-sm text-gray-800\">");
      h.Text(T(ctx, "pm.profile.landlord_cta_body"))
          .Markup(
              "</p><p class=\"mt-3 flex flex-wrap gap-4 text-sm\"><a "
              "class=\"font-medium text-indigo-700 underline\" href=\"/register\">");
      h.Text(T(ctx, "pm.profile.landlord_cta_btn"))
          .Markup("</a><a class=\"font-medium text-indigo-700 underline\" href=\"/switch\">");
      h.Text(T(ctx, "pm.profile.switch_link")).Markup("</a></p></section>");
    }
    // Only an office lists its agents. An agent's page skips this even when Agents is filled, and
    // an empty list leaves out the heading as well.
    if (!agent && !p.Agents.empty()) {
      h.Markup("<section class=\"mt-6\"><h2 class=\"mb-3 text-lg font-semibold text-gray-900\">")
          .Text(T(ctx, "pm.profile.agents_h2"))
          .Markup("</h2>");
      cardGrid(h, p.Agents);
      h.Markup("</section>");
    }
    if (!p.RelatedOffices.empty()) {
      h.Markup("<section class=\"mt-6\"><h2 class=\"mb-3 text-lg font-semibold text-gray-900\">")
          .Text(T(ctx, "pm.profile.related_h2"))
          .Markup("</h2>");
      cardGrid(h, p.RelatedOffices);
      h.Markup("</section>");
    }
    h.Markup("<footer class=\"mt-8 border-t border-gray-200 pt-4 text-xs text-gray-700\"><p>")
        .Text(T(ctx, "pm.profile.provenance_prefix"));
    // LastScrapedAt is printed as the caller formatted it; no date is worked out here.
    h.Markup(" <strong>").Text(p.LastScrapedAt).Markup("</strong>. ").Text(T(ctx, "pm.profile.provenance_public"));
    // Offered on every profile, claimed or not, and to visitors without an account. The address
    // needs nothing but the ID.
    h.Markup("</p><p class=\"mt-2\"><a rel=\"nofollow\" class=\"underline\"")
        .Attr("href", "/property-managers/optout/" + p.ID);
    h.Markup(">").Text(T(ctx, "pm.profile.remove_listing")).Markup("</a></p></footer></main>");
  });
}

// ---- enquiry ----

void VerifiedActionCheckEmailPage(Html& h, const http::RequestContext& ctx, std::string_view email) {
  // The empty description is passed on purpose for the steps of a flow; the pages meant to be
  // found carry a text there.
  Base(h, ctx, T(ctx, "verify.check_email_title"), "", [&](Html& h) {
    pmProfileCard(h, [&](Html& h) {
      h.Markup("<div class=\"text-center\">")
          .Markup(kMailIcon)
          .Markup("<h1 class=\"mt-4 text-xl font-bold text-gray-900\">");
      h.Text(T(ctx, "verify.check_email_title")).Markup("</h1><p class=\"mt-3 text-sm text-gray-700\">");
      // The address is shown back so that a typing mistake can be noticed. Spaces are written on
      // both sides of it, so the translated prefix and suffix need none of their own.
      h.Text(T(ctx, "verify.check_email_body_prefix")).Markup(" <strong>").Text(email).Markup("</strong> ");
      h.Text(T(ctx, "verify.check_email_body_suffix")).Markup("</p></div>");
    });
  });
}

// A fragment without the layout: it answers the consent form and takes the place of the box with
// the same id. Drawing it through Base would put a whole page inside the profile page.
void PMEnquiryConsentThanks(Html& h, const http::RequestContext& ctx, std::string_view role) {
  h.Markup("<div id=\"enquiry-consent\" class=\"mb-4 flex gap-2 rounded-lg border border-sky-200 bg-sky-50 p-4\">")
      .Markup(kCheckIcon);
  h.Markup("<div><p class=\"font-semibold text-gray-900\">")
      .Text(T(ctx, "pm.profile.consent.thanks_title"))
      .Markup("</p><p class=\"text-sm text-gray-800\">");
  // As with the pitch, anything that isn't exactly "tenant" gets the landlord's text.
  h.Text(T(ctx, role == "tenant" ? "pm.profile.consent.thanks_tenant" : "pm.profile.consent.thanks_landlord"))
      .Markup("</p></div></div>");
}

// ---- claim ----

void PMProfileClaimPage(Html& h, const http::RequestContext& ctx, const PMClaimFormData& d) {
  // Explains the benefits, shows a hint of the address on file and asks for an email address. The
  // same page serves for the first visit and for a failed try, which differ only in d.Error.
  Base(h, ctx, T(ctx, "pm.claim.page_title"), T(ctx, "pm.claim.page_desc"), [&](Html& h) {
    h.Markup("<main class=\"mx-auto max-w-lg px-4 py-8\">");
    breadcrumb(h, {{T(ctx, "pub.nav.home"), "/"},
                   {T(ctx, "pm.pub.dir.breadcrumb"), "/property-managers"},
                   {T(ctx, "pm.claim.breadcrumb"), ""}});
    h.Markup(
        "<section class=\"mb-4 rounded-lg border border-emerald-200 bg-emerald-50 p-4\"><h2 class=\"font-semibold text-gray-900\">");
    h.Text(T(ctx, "pm.claim.benefits_heading")).Markup("</h2><ul class=\"mt-2 space-y-1 text-sm text-gray-800\">");
    for (std::string_view k : {"pm.claim.benefit_1", "pm.claim.benefit_2", "pm.claim.benefit_3", "pm.claim.benefit_4"})
      h.Markup("<li class=\"flex gap-2\">").Markup(kCheckIcon).Text(T(ctx, k)).Markup("</li>");
    h.Markup(
        "</ul></section><div class=\"rounded-lg border border-gray-200 bg-white p-6 shadow-sm\"><h1 class=\"text-xl font-bold text-gray-900\">");
    h.Text(T(ctx, "pm.claim.h1"))
        .Markup("</h1><p class=\"mt-1 text-sm text-gray-700\">")
        .Text(T(ctx, "pm.claim.intro_prefix"));
    h.Markup(" <strong>")
        .Text(d.ProfileName)
        .Markup(
            "</strong>.</p><div class=\"mt-4 rounded-md bg-gray-50 p-3\"><p class=\"text-xs "
            "font-medium text-gray-700\">");
    // The address is printed just as it comes in ObscuredEmail. Nothing is masked at this point,
    // so the caller must have hidden part of it already.
    h.Text(T(ctx, "pm.claim.onfile_label"))
        .Markup("</p><p class=\"font-mono text-sm text-gray-900\">")
        .Text(d.ObscuredEmail);
    h.Markup("</p><p class=\"mt-1 text-xs text-gray-700\">").Text(T(ctx, "pm.claim.onfile_hint")).Markup("</p></div>");
    // Error holds a translation key, not a finished sentence, since it is passed through T. Empty
    // means no error, and no box is drawn.
    if (!d.Error.empty())
      h.Markup(
           "<div role=\"alert\" class=\"mt-4 rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-800\">")
          .Text(T(ctx, d.Error))
          .Markup("</div>");
    h.Markup("<form method=\"post\" class=\"mt-4 space-y-3\"")
        .Attr("action", "/property-managers/claim/" + d.ProfileID)
        .Markup(">");
    CSRFField(h, ctx);
    h.Raw(d.Antispam);
    // aria-describedby refers to the id of the help paragraph written next, so that id must stay
    // the same in both places.
    field(h, "email", T(ctx, "pm.claim.email_label"), "email", T(ctx, "pm.claim.email_placeholder"), true,
          " autocomplete=\"email\" aria-describedby=\"email-help\"");
    h.Markup("<p id=\"email-help\" class=\"text-xs text-gray-700\">")
        .Text(T(ctx, "pm.claim.email_help"))
        .Markup("</p>");
    // Starts disabled under the id antispam-submit, so the form can't be sent with scripts
    // switched off.
    primaryButton(h, T(ctx, "pm.claim.submit"), "antispam-submit", /*disabled=*/true);
    h.Markup("</form><p class=\"mt-4 border-t border-gray-200 pt-3 text-xs text-gray-700\">")
        .Text(T(ctx, "pm.claim.help_prefix"));
    h.Markup("<a class=\"underline\" href=\"/contact?subject=PM+listing+claim+help\">")
        .Text(T(ctx, "pm.claim.help_link"));
    // Prefix, link and suffix are joined without spaces, so the translations have to bring their
    // own spaces and punctuation.
    h.Markup("</a>").Text(T(ctx, "pm.claim.help_suffix")).Markup("</p></div></main>");
  });
}

// The answer once the claim has been sent off. It names the profile but not the address the mail
// went to.
void PMProfileClaimSentPage(Html& h, const http::RequestContext& ctx, std::string_view name) {
  Base(h, ctx, T(ctx, "pm.claim.sent_title"), T(ctx, "pm.claim.sent_desc"), [&](Html& h) {
    pmProfileCard(h, [&](Html& h) {
      h.Markup("<div class=\"text-center\">")
          .Markup(kCircleCheck)
          .Markup("<h1 class=\"mt-4 text-xl font-bold text-gray-900\">");
      h.Text(T(ctx, "pm.claim.sent_h1"))
          .Markup("</h1><p class=\"mt-3 text-sm text-gray-700\">")
          .Text(T(ctx, "pm.claim.sent_body_prefix"));
      // No space follows the name, unlike on the check-email page, so the suffix must start with
      // its own space or punctuation.
      h.Markup(" <strong>").Text(name).Markup("</strong>").Text(T(ctx, "pm.claim.sent_body_suffix"));
      h.Markup("</p><p class=\"mt-2 text-xs text-gray-700\">")
          .Text(T(ctx, "pm.claim.sent_expiry"))
          .Markup("</p></div>");
    });
  });
}

// Drawing this page only shows a button; the claim goes on when the form is posted. A mail program
// or scanner that merely fetches the page therefore doesn't press it.
void PMProfileClaimConfirmPage(Html& h, const http::RequestContext& ctx, std::string_view name,
                               std::string_view token) {
  Base(h, ctx, T(ctx, "pm.claim.confirm.title"), "", [&](Html& h) {
    pmProfileCard(h, [&](Html& h) {
      h.Markup("<div class=\"text-center\">")
          .Markup(kCircleCheck)
          .Markup("<h1 class=\"mt-4 text-xl font-bold text-gray-900\">");
      h.Text(T(ctx, "pm.claim.confirm.h1"))
          .Markup("</h1><p class=\"mt-3 text-sm text-gray-700\">")
          .Text(T(ctx, "pm.claim.confirm.body"));
      h.Markup(" <strong>")
          .Text(name)
          .Markup("</strong>.</p><p class=\"mt-2 text-sm text-gray-700\">")
          .Text(T(ctx, "pm.claim.confirm.body2"));
      // The token travels in the path and not in a hidden field. It is joined in as it is, so it
      // must consist of characters that can stand in a URL; string() is needed because a
      // string_view can't be added to a literal.
      h.Markup("</p><form method=\"post\" class=\"mt-6\"")
          .Attr("action", "/property-managers/claim/verify/" + std::string(token))
          .Markup(">");
      CSRFField(h, ctx);
      primaryButton(h, T(ctx, "pm.claim.confirm.submit"));
      h.Markup("</form></div>");
    });
  });
}

// Needs neither name nor token, so it can be shown for a link that leads to no claim. The way on
// is the directory, from where a claim can be started again.
void PMProfileClaimExpiredPage(Html& h, const http::RequestContext& ctx) {
  Base(h, ctx, T(ctx, "pm.claim.expired.title"), "", [&](Html& h) {
    pmProfileCard(h, [&](Html& h) {
      h.Markup("<div class=\"text-center\">")
          .Markup(kClock)
          .Markup("<h1 class=\"mt-4 text-xl font-bold text-gray-900\">");
      h.Text(T(ctx, "pm.claim.expired.h1"))
          .Markup("</h1><p class=\"mt-3 text-sm text-gray-700\">")
          .Text(T(ctx, "pm.claim.expired.body"));
      h.Markup(
          "</p><a class=\"mt-4 inline-block text-sm font-medium text-indigo-700 underline\" href=\"/property-managers\">");
      h.Text(T(ctx, "pm.pub.dir.breadcrumb")).Markup("</a></div>");
    });
  });
}

// Returns the complete mail. The subject text also becomes the document's title; sending the mail
// and setting its subject line are left to the caller.
std::string PMClaimEmailHTML(const http::RequestContext& ctx, std::string_view name, std::string_view url,
                             std::string_view domain) {
  return mailDocument(T(ctx, "pm.email.claim.subject"), domain, [&](Html& h) {
    h.Markup("<p style=\"font-size:12px;text-transform:uppercase;letter-spacing:.05em;color:#4b5563;margin:0\">");
    h.Text(T(ctx, "pm.email.claim.kicker"))
        .Markup("</p><h1 style=\"font-size:22px;margin:4px 0 16px\">")
        .Text(T(ctx, "pm.email.claim.heading"));
    // The greeting is made by the mailer's shared helper and then escaped like other text, since
    // the name is data.
    h.Markup("</h1><p>").Text(mailer::greeting("Hi", name)).Markup("</p><p>").Text(T(ctx, "pm.email.claim.body1_pre"));
    h.Markup(" <strong>").Text(name).Markup("</strong> ");
    h.Text(T(ctx, "pm.email.claim.body1_post")).Markup("</p><p>").Text(T(ctx, "pm.email.claim.body2")).Markup("</p>");
    mailButton(h, url, T(ctx, "pm.email.claim.cta"));
    h.Markup("<p style=\"font-size:13px;color:#4b5563\">").Text(T(ctx, "pm.email.claim.link_label"));
    // The address is repeated as text for readers whose mail program doesn't show the button.
    // break-all lets the long URL wrap instead of stretching the 560 pixel card.
    h.Markup("</p><p style=\"font-size:12px;word-break:break-all\">")
        .Text(url)
        .Markup("</p><p style=\"font-size:13px;color:#4b5563\">");
    h.Text(T(ctx, "pm.email.claim.ignore_note")).Markup("</p>");
  });
}

// Sent with three different links: the editor as the main button, the password page in the yellow
// box and the public profile at the end. The three parameters have the same type, so swapping them
// would compile without a warning.
std::string PMClaimWelcomeEmailHTML(const http::RequestContext& ctx, std::string_view name, std::string_view profileURL,
                                    std::string_view editorURL, std::string_view passwordURL, std::string_view domain) {
  return mailDocument(T(ctx, "pm.email.claim_welcome.subject"), domain, [&](Html& h) {
    h.Markup(
         "<div style=\"background:#4f46e5;color:#ffffff;border-radius:6px;padding:16px;margin-bottom:16px\"><p "
         "style=\"font-size:12px;text-transform:uppercase;margin:0\">")
        .Text(T(ctx, "pm.email.claim_welcome.kicker"));
    h.Markup("</p><h1 style=\"font-size:22px;margin:4px 0\">")
        .Text(T(ctx, "pm.email.claim_welcome.heading"))
        .Markup("</h1><p style=\"margin:0\">");
    h.Text(name).Markup("</p></div><p>").Text(mailer::greeting("Hi", name)).Markup("</p><p>");
    h.Text(T(ctx, "pm.email.claim_welcome.body1")).Markup("</p>");
    h.Markup(
        "<div style=\"background:#f9fafb;border:1px solid #e5e7eb;border-radius:6px;padding:12px\"><p style=\"font-weight:600;margin:0 0 6px\">");
    h.Text(T(ctx, "pm.email.claim_welcome.next_steps_title")).Markup("</p>");
    // Raised before it is used, so the steps are numbered from "1. " to "4. ". The numbers are not
    // part of the translations, and the order of the keys decides them.
    int n = 0;
    for (std::string_view k : {"pm.email.claim_welcome.step1", "pm.email.claim_welcome.step2",
                               "pm.email.claim_welcome.step3", "pm.email.claim_welcome.step4"})
      h.Markup("<p style=\"margin:2px 0\">").Text(std::to_string(++n) + ". ").Text(T(ctx, k)).Markup("</p>");
    h.Markup("</div>");
    mailButton(h, editorURL, T(ctx, "pm.email.claim_welcome.cta"));
    h.Markup(
        "<div style=\"border:1px solid #fde68a;background:#fffbeb;border-radius:6px;padding:12px\"><p style=\"font-weight:600;margin:0\">");
    h.Text(T(ctx, "pm.email.claim_welcome.password_title"))
        .Markup("</p><p style=\"margin:4px 0\">")
        .Text(T(ctx, "pm.email.claim_welcome.password_body"));
    // A plain underlined link and not a second mailButton, which leaves the editor as the only
    // button in the mail.
    h.Markup("</p><a style=\"text-decoration:underline;color:#4338ca\"").Attr("href", passwordURL).Markup(">");
    h.Text(T(ctx, "pm.email.claim_welcome.password_link"))
        .Markup("</a></div><p>")
        .Text(T(ctx, "pm.email.claim_welcome.public_profile_note"));
    h.Markup(" <a style=\"color:#4338ca\"")
        .Attr("href", profileURL)
        .Markup(">")
        .Text(T(ctx, "pm.email.claim_welcome.view_profile"))
        .Markup("</a>.</p>");
  });
}

// ---- opt-out ----

void PMOptoutPage(Html& h, const http::RequestContext& ctx, std::string_view name, std::string_view id,
                  const SafeHtml& antispam) {
  // Asks for confirmation before anything is sent: the page itself changes nothing, and the
  // request goes out with the form.
  Base(h, ctx, T(ctx, "pm.optout.title"), "", [&](Html& h) {
    pmProfileCard(h, [&](Html& h) {
      h.Markup("<h1 class=\"text-xl font-bold text-gray-900\">").Text(T(ctx, "pm.optout.heading")).Text(" ").Text(name);
      h.Markup("</h1><p class=\"mt-3 text-sm text-gray-700\">").Text(T(ctx, "pm.optout.body")).Markup("</p>");
      // id is a string_view and has to become a string before it can be joined to the literal. It
      // is the same ID as in the opt-out link at the foot of the profile page.
      h.Markup("<form method=\"post\" class=\"mt-6\"")
          .Attr("action", "/property-managers/optout/" + std::string(id))
          .Markup(">");
      CSRFField(h, ctx);
      // The block has to stay within the form, between the CSRF field and the button, so that it
      // is posted together with them.
      h.Raw(antispam);
      primaryButton(h, T(ctx, "pm.optout.submit"), "antispam-submit", /*disabled=*/true);
      h.Markup("</form><p class=\"mt-4 text-xs text-gray-700\">").Text(T(ctx, "pm.optout.no_email_note"));
      h.Markup("<a class=\"underline\" href=\"/contact?subject=PM+listing+removal+help\">")
          .Text(T(ctx, "pm.optout.contact_link"))
          .Markup("</a>.</p>");
    });
  });
}

// Tells the visitor that a mail is on its way. The name is shown, but the address isn't, because
// the function isn't given it.
void PMOptoutEmailSentPage(Html& h, const http::RequestContext& ctx, std::string_view name) {
  Base(h, ctx, T(ctx, "pm.optout.sent_title"), "", [&](Html& h) {
    pmProfileCard(h, [&](Html& h) {
      h.Markup("<div class=\"text-center\">")
          .Markup(kMailIcon)
          .Markup("<h1 class=\"mt-4 text-xl font-bold text-gray-900\">");
      h.Text(T(ctx, "pm.optout.sent_title"))
          .Markup("</h1><p class=\"mt-3 text-sm text-gray-700\">")
          .Text(T(ctx, "pm.optout.sent_body_prefix"));
      h.Markup(" <strong>")
          .Text(name)
          .Markup("</strong> ")
          .Text(T(ctx, "pm.optout.sent_body_suffix"))
          .Markup("</p></div>");
    });
  });
}

// The counterpart of the claim's confirm page: a form with one button that posts the token. It has
// no anti-spam block, and so its button is enabled from the start.
void PMUnsubscribeConfirmPage(Html& h, const http::RequestContext& ctx, std::string_view name, std::string_view token) {
  Base(h, ctx, T(ctx, "pm.optout.confirm_title"), "", [&](Html& h) {
    pmProfileCard(h, [&](Html& h) {
      h.Markup("<h1 class=\"text-xl font-bold text-gray-900\">")
          .Text(T(ctx, "pm.optout.confirm_title"))
          .Markup("</h1>");
      h.Markup("<p class=\"mt-3 text-sm text-gray-700\">")
          .Text(T(ctx, "pm.optout.confirm_body"))
          .Markup(" <strong>")
          .Text(name);
      h.Markup("</strong></p><form method=\"post\" class=\"mt-6\"")
          .Attr("action", "/property-managers/unsub/" + std::string(token))
          .Markup(">");
      CSRFField(h, ctx);
      // Uses the text of the button in the opt-out mail, so the mail and this page show the same
      // words; a change to that key alters both.
      primaryButton(h, T(ctx, "pm.optout.email.cta"));
      h.Markup("</form>");
    });
  });
}

// Takes no name or token, so the same page can be shown again for a link used twice.
void PMUnsubscribePage(Html& h, const http::RequestContext& ctx) {
  Base(h, ctx, T(ctx, "pm.optout.done_title"), "", [&](Html& h) {
    pmProfileCard(h, [&](Html& h) {
      h.Markup("<div class=\"text-center\">")
          .Markup(kCircleCheck)
          .Markup("<h1 class=\"mt-4 text-xl font-bold text-gray-900\">");
      h.Text(T(ctx, "pm.optout.done_title"))
          .Markup("</h1><p class=\"mt-3 text-sm text-gray-700\">")
          .Text(T(ctx, "pm.optout.done_body"));
      h.Markup("</p><p class=\"mt-2 text-xs text-gray-700\">")
          .Text(T(ctx, "pm.optout.done_mistake"))
          .Markup("</p></div>");
    });
  });
}

// Doesn't use mailDocument, since its frame differs: a coloured header bar, a width of 600 pixels
// instead of 560, and a translated footer inside the card. Changes to the shared frame don't reach
// this mail.
std::string PMOptoutEmailHTML(const http::RequestContext& ctx, std::string_view name, std::string_view link) {
  Html h;
  h.Markup(
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
       "content=\"width=device-width,initial-scale=1\"><title>")
      .Text(T(ctx, "pm.optout.email.header"));
  // The header text is written twice, once as the title and once in the bar, because many mail
  // programs don't show the title.
  h.Markup(
       "</title></head><body style=\"margin:0;background:#f3f4f6;font-family:-apple-system,Segoe UI,Helvetica,Arial,sans-serif\">"
       "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"padding:24px 0\"><tr><td "
       "align=\"center\"><table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:600px;"
       "background:#ffffff;border:1px solid #e5e7eb;border-radius:8px\"><tr><td style=\"background:#0d9488;color:#ffffff;"
       "font-weight:700;padding:16px 24px;border-radius:8px 8px 0 0\">")
      .Text(T(ctx, "pm.optout.email.header"));
  h.Markup("</td></tr><tr><td style=\"padding:24px;color:#111827;font-size:15px;line-height:1.5\"><p>")
      .Text(T(ctx, "pm.optout.email.greeting"));
  h.Markup("</p><p>")
      .Text(T(ctx, "pm.optout.email.request_prefix"))
      .Markup(" <strong>")
      .Text(name)
      .Markup("</strong> ");
  h.Text(T(ctx, "pm.optout.email.request_suffix"))
      .Markup("</p><p>")
      .Text(T(ctx, "pm.optout.email.instruction"))
      .Markup("</p>");
  // Red in place of the default indigo, as this button leads to a removal.
  mailButton(h, link, T(ctx, "pm.optout.email.cta"), "#dc2626");
  h.Markup("<p>")
      .Text(T(ctx, "pm.optout.email.or_copy"))
      .Markup("</p><p style=\"font-size:12px;word-break:break-all\">")
      .Text(link);
  h.Markup("</p><p style=\"color:#6b7280\">").Text(T(ctx, "pm.optout.email.ignore_note"));
  h.Markup(
      "</p></td></tr><tr><td style=\"background:#f9fafb;text-align:center;font-size:12px;color:#6b7280;padding:12px\">");
  h.Text(T(ctx, "pm.optout.email.footer")).Markup("</td></tr></table></td></tr></table></body></html>");
  return h.take();
}

// ---- the operator's removal link ----

namespace {
// Ends inside an open title element, and kStandaloneStyle begins by closing it. The order is thus
// fixed: this piece, the title's text, the style piece, then the content. Two separate pieces are
// used because the title differs from page to page.
constexpr std::string_view kStandaloneHead =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width,initial-scale=1\"><title>";
// Also opens body and main, which each page has to close at its own end.
constexpr std::string_view kStandaloneStyle =
    "</title><style>body{font-family:sans-serif;color:#111;max-width:500px;margin:60px auto;padding:0 20px}"
    "button{padding:10px 16px;background:#b91c1c;color:#fff;border:0;border-radius:6px;font-size:15px}"
    "a{color:#1d4ed8}</style></head><body><main>";
}  // namespace

// A page of its own without the site's layout, with fixed English texts. The context serves for
// the CSRF field alone.
std::string PMAdminRemoveConfirmPage(const http::RequestContext& ctx, std::string_view name, std::string_view replyTo,
                                     std::string_view segment) {
  Html h;
  h.Markup(kStandaloneHead)
      .Markup("Remove listing")
      .Markup(kStandaloneStyle)
      .Markup("<h1>Remove listing</h1><p><strong>");
  h.Text(name).Markup("</strong> will be hidden and opted out.</p>");
  // Without a reply address the sentence is left out, so the operator is told of a reply only if
  // there is someone to send it to.
  if (!replyTo.empty()) h.Markup("<p>A canned reply goes to <strong>").Text(replyTo).Markup("</strong>.</p>");
  // segment is appended to the path unchanged, so the caller has to pass it ready for use in a
  // URL.
  h.Markup("<form method=\"post\"")
      .Attr("action", "/property-managers/admin-remove/" + std::string(segment))
      .Markup(">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\">Remove and reply</button></form></main></body></html>");
  return h.take();
}

// Reports what has already been done and does nothing itself. It has no form, so it needs neither
// a context nor a CSRF field.
std::string PMAdminRemoveDonePage(std::string_view name, std::string_view replyTo, bool replySent) {
  Html h;
  h.Markup(kStandaloneHead).Markup("Removed").Markup(kStandaloneStyle).Markup("<h1>Done</h1><p><strong>").Text(name);
  h.Markup("</strong> has been hidden and opted out.</p>");
  // Decided by replySent and not by whether an address exists, so a reply that couldn't be sent
  // isn't reported as sent. When it is false, replyTo isn't used.
  if (replySent) h.Markup("<p>Canned response sent to <strong>").Text(replyTo).Markup("</strong>.</p>");
  h.Markup("<p><a href=\"/overlord\">Back to overlord</a></p></main></body></html>");
  return h.take();
}

}  // namespace html
