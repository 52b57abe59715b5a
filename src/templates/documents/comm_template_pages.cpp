// The letter fill page and the letter print view.
#include "templates/documents/comm_template_pages.h"

#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/search_picker.h"
#include "templates/shell_parts.h"

namespace html {
namespace {

// Writes the pages for choosing, filling, printing and editing letters. CommTemplatesPage lists
// built-in and custom letters whose links lead to a fill address, and CommTemplateFillPage draws
// either the fill form with its preview or, once the data holds a FilledBody, a bare printable
// document. On the fill page a GET form collects the tenancy and the values the body asks for,
// while separate POST forms carry the same values as hidden fields for printing and sending. The
// field names therefore have to agree between fillFields and commTemplateHiddenFields.
constexpr std::string_view kInput =
    " class=\"block w-full rounded-md border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 "
    "focus:ring-indigo-500\"";

// The values the print and send forms post; the page script keeps them equal to the inputs.
void commTemplateHiddenFields(Html& h, const CommTemplateFillData& d) {
  // The table points at the strings in d and copies none. Each name equals that of an input in
  // fillFields, and a value that was not filled in is still posted, as an empty string. A new
  // input on the fill form needs a row here to reach the print and send forms.
  const std::pair<const char*, const std::string*> fields[] = {
      {"tenancy_id", &d.TenancyID},       {"extra_date", &d.ExtraDate},         {"extra_date2", &d.ExtraDate2},
      {"extra_date3", &d.ExtraDate3},     {"extra_date4", &d.ExtraDate4},       {"extra_date5", &d.ExtraDate5},
      {"extra_time", &d.ExtraTime},       {"extra_detail", &d.ExtraDetail},     {"tradie_id", &d.TradieID},
      {"extra_message", &d.ExtraMessage}, {"extra_notice_no", &d.ExtraNoticeNo}};
  for (const auto& [name, value] : fields)
    h.Markup("<input type=\"hidden\"").Attr("name", name).Attr("value", *value).Markup(">");
}

// Tells whether the letter needs a time beside its first date: the body has one of the two time
// placeholders, or the category implies an appointment. The test is >= 0 because a placeholder at
// the very start of the body is found at position 0.
bool timeRule(const CommTemplateFillData& d) {
  const std::string& b = d.Template.Body;
  return indexOf(b, "[Time]") >= 0 || indexOf(b, "[Approximate time]") >= 0 || d.Template.Category == "inspection" ||
         d.Template.Category == "maintenance";
}

// Draws date input n, which must be 1 to 5 because it indexes the table of five values with n - 1.
// The first is named "extra_date" without a number and the others "extra_date2" to "extra_date5",
// matching the hidden fields.
void dateInput(Html& h, const http::RequestContext& ctx, const CommTemplatePage& p, int n) {
  const CommTemplateFillData& d = p.Data;
  const std::string id = n == 1 ? "extra_date" : "extra_date" + std::to_string(n);
  const std::string* values[] = {&d.ExtraDate, &d.ExtraDate2, &d.ExtraDate3, &d.ExtraDate4, &d.ExtraDate5};
  const std::string key(datePlaceholderKey(d.Template.Body, n));
  // Only the later dates pass their number to the label text; the first uses the plain text of its
  // key.
  const std::string label = n == 1 ? T(ctx, key) : Tf(ctx, key, n);
  FormGroup(h, id, label, [&](Html& h) {
    h.Markup("<input type=\"date\" required data-preview")
        .Attr("id", id)
        .Attr("name", id)
        .Attr("value", *values[n - 1]);
    // The earliest date applies only to the first date of an inspection letter; later dates and
    // other categories have no lower limit. An empty MinDate leaves the attribute out.
    if (n == 1 && d.Template.Category == "inspection" && timeRule(d) && !p.MinDate.empty()) h.Attr("min", p.MinDate);
    // kInput starts with a space and does not close the tag, so the bracket has to be written
    // after it, and further attributes could still go in between.
    h.Markup(kInput).Markup(">");
  });
}

// The GET form: tenancy chooser and the inputs the letter's body asks for.
void fillFields(Html& h, const http::RequestContext& ctx, const CommTemplatePage& p) {
  const CommTemplateFillData& d = p.Data;
  const std::string& body = d.Template.Body;
  const std::string& cat = d.Template.Category;
  // A GET form puts the choices in the address, under the same names that the hidden fields post.
  h.Markup("<form method=\"GET\" id=\"fill-form\" class=\"p-6 space-y-4\"")
      .Attr("action", d.BaseURL + "/fill")
      .Markup(">");
  if (d.TenancySearch) {
    // Too many tenancies to list: typed, searched among the live ones, chosen (the page reloads
    // with the choice).
    const std::string label = T(ctx, "ll.templates.select_tenancy_lbl"),
                      hint = T(ctx, "ll.templates.tenancy_search_hint"),
                      matches = T(ctx, "ll.templates.tenancy_matches"), chosen = T(ctx, "ll.templates.tenancy_chosen"),
                      none = T(ctx, "ll.templates.tenancy_none_found");
    // The texts given to the spec are held in named locals, which live until SearchPicker has
    // returned.
    SearchPickerSpec s;
    s.inputID = "tenancy-search";
    s.field = "tenancy_id";
    s.searchURL = "/app/tenancies/search?live=1";
    s.single = true;
    s.label = label;
    s.hint = hint;
    s.hintBelow = true;
    s.matchesLabel = matches;
    s.chosenLabel = chosen;
    s.removeKey = "ll.templates.tenancy_remove";
    s.noneLabel = none;
    // The current choice is shown only when both its ID and its address are known; an ID alone
    // would give a label without an address.
    if (!d.TenancyID.empty() && !d.PropertyAddress.empty())
      s.chosen.push_back({d.TenancyID, tenancyOptionLabel(ctx, d.PropertyAddress, d.TenantName, d.WeeklyRentCents, 0,
                                                          d.PaymentFrequency)});
    h.Markup("<div>");
    SearchPicker(h, ctx, s);
    h.Markup("</div>");
  } else {
    FormGroup(h, "tenancy_id", T(ctx, "ll.templates.select_tenancy_lbl"), [&](Html& h) {
      h.Markup("<select id=\"tenancy_id\" name=\"tenancy_id\" required").Markup(kInput).Markup(">");
      // The empty value works with "required" on the select: the browser will not submit the form
      // while this entry is chosen.
      h.Markup("<option value=\"\">").Text(T(ctx, "ll.templates.choose_tenancy")).Markup("</option>");
      for (const TenancyOption& t : d.Tenancies) {
        h.Markup("<option").Attr("value", t.ID);
        // If no ID matches, no option is marked and the browser falls back to the first one, the
        // empty prompt.
        if (t.ID == d.TenancyID) h.Markup(" selected");
        h.Markup(">")
            .Text(tenancyOptionLabel(ctx, t.PropertyAddress, t.TenantName, t.WeeklyRentCents, t.RentCentsPerPeriod,
                                     t.PaymentFrequency))
            .Markup("</option>");
      }
      h.Markup("</select>");
    });
  }
  // Inspection, maintenance and rent letters get the first date even if their body has no date
  // placeholder. Letters of other categories get it only when the body asks for one.
  if (bodyHasDate(body) || cat == "inspection" || cat == "maintenance" || cat == "rent") {
    // A letter with a time shows its first date and the time side by side in two columns; without
    // one, the date takes the full width.
    if (timeRule(d)) {
      h.Markup("<div class=\"grid grid-cols-2 gap-4\">");
      dateInput(h, ctx, p, 1);
      FormGroup(h, "extra_time", T(ctx, "ll.templates.time"), [&](Html& h) {
        h.Markup("<input type=\"time\" id=\"extra_time\" name=\"extra_time\" required data-preview")
            .Attr("value", d.ExtraTime)
            .Markup(kInput)
            .Markup(">");
      });
      h.Markup("</div>");
    } else {
      dateInput(h, ctx, p, 1);
    }
    // Later dates depend on the body alone, whatever the category: a body with three dates adds
    // extra_date2 and extra_date3, and the tests for 4 and 5 fail.
    for (int k = 2; k <= 5; ++k)
      if (bodyDateCount(body) >= k) dateInput(h, ctx, p, k);
  }
  // Maintenance letters ask for a description even when the body has no placeholder for it.
  if (bodyHasDetail(body) || cat == "maintenance") {
    FormGroup(h, "extra_detail", T(ctx, "ll.templates.description"), [&](Html& h) {
      h.Markup("<input type=\"text\" id=\"extra_detail\" name=\"extra_detail\" required data-preview")
          .Attr("value", d.ExtraDetail)
          .Attr("placeholder", T(ctx, "ll.templates.placeholder_detail"))
          .Markup(kInput)
          .Markup(">");
    });
    // The tradesperson list belongs to the description block, so other letters never show it, and
    // it is left out when there is nobody to choose. It is not required, so the empty entry is a
    // valid answer.
    if (!d.Tradies.empty())
      FormGroup(h, "tradie_id", T(ctx, "ll.templates.tradie"), [&](Html& h) {
        h.Markup("<select id=\"tradie_id\" name=\"tradie_id\"").Markup(kInput).Markup(">");
        h.Markup("<option value=\"\">- None  -</option>");
        for (const LetterTradie& t : d.Tradies) {
          h.Markup("<option").Attr("value", t.ID);
          if (t.ID == d.TradieID) h.Markup(" selected");
          h.Markup(">").Text(t.FullName + " " + (t.CompanyName ? "(" + *t.CompanyName + ")" : "")).Markup("</option>");
        }
        h.Markup("</select>");
      });
  }
  if (bodyHasMessage(body))
    FormGroup(h, "extra_message", T(ctx, "ll.templates.message"), [&](Html& h) {
      // A textarea has no value attribute, so the message goes between the tags, through Text.
      h.Markup("<textarea id=\"extra_message\" name=\"extra_message\" rows=\"5\" required data-preview")
          .Markup(kInput)
          .Markup(">")
          .Text(d.ExtraMessage)
          .Markup("</textarea>");
    });
  if (bodyHasNoticeNo(body))
    FormGroup(h, "extra_notice_no", T(ctx, "ll.templates.notice_no"), [&](Html& h) {
      h.Markup("<select id=\"extra_notice_no\" name=\"extra_notice_no\" required data-preview")
          .Markup(kInput)
          .Markup(">");
      h.Markup("<option value=\"\">-</option>");
      // The stored number is a string, and comparing it with a literal compares the characters. A
      // value other than "1", "2" or "3" leaves the dash selected, which "required" then refuses.
      for (const char* n : {"1", "2", "3"}) {
        h.Markup("<option").Attr("value", n);
        if (d.ExtraNoticeNo == n) h.Markup(" selected");
        h.Markup(">").Text(n).Markup("</option>");
      }
      h.Markup("</select>");
    });
  // The form has no other submit button. Without scripts this one is the way to send the choices
  // and reload the page with them.
  h.Markup(
       "<noscript><button type=\"submit\" class=\"px-4 py-2 text-sm font-medium text-white bg-indigo-600 rounded-md\">")
      .Text(T(ctx, "ll.comm.fill_template"))
      .Markup("</button></noscript></form>");
}

// Draws the working page: a header with the actions, then the form and the preview. Until a
// tenancy is chosen only the form is useful, so the actions, the signing note and the preview all
// hang on the same flag.
void fillPage(Html& h, const http::RequestContext& ctx, const CommTemplatePage& p) {
  const CommTemplateFillData& d = p.Data;
  // LetterRefused switches off printing, copying, sending and the preview although a tenancy is
  // selected; the form stays, so another tenancy can be picked.
  const bool chosen = !d.TenancyID.empty() && !d.LetterRefused;
  // Filled once and used twice, so the text behind the Copy button and the text in the preview are
  // the same when the page loads.
  const std::string filled = FillTemplateBody(d);
  App(h, ctx, {.title = Tf(ctx, "ll.templates.use_title", d.Template.Title), .active = "templates", .flash = d.Flash},
      [&](Html& h) {
        h.Markup("<div id=\"fill-root\"><div class=\"fill-header\">");
        PageHeader(h, d.Template.Title, [&](Html& h) {
          h.Markup("<div class=\"flex flex-wrap items-center gap-2\">");
          h.Markup("<a href=\"/app/templates\" class=\"px-3 py-2 text-sm text-gray-700 hover:underline\">&larr; ")
              .Text(T(ctx, "ll.templates.nav"))
              .Markup("</a>");
          if (chosen) {
            // Printing opens in a new tab, which leaves the half-filled form in place. It is a
            // form of its own because HTML does not allow one form inside another, so its values
            // travel as hidden fields.
            h.Markup("<form id=\"print-form\" method=\"POST\" target=\"_blank\"")
                .Attr("action", d.BaseURL + "/print")
                .Markup(">");
            // Both POST forms carry their own CSRF field and their own set of hidden values; the
            // GET form has no CSRF field.
            CSRFField(h, ctx);
            commTemplateHiddenFields(h, d);
            h.Markup(
                "<button type=\"submit\" class=\"px-3 py-2 text-sm font-medium text-gray-800 bg-white border "
                "border-gray-300 rounded-md hover:bg-gray-50\">Print / PDF</button></form>");
            h.Markup(
                 "<button type=\"button\" id=\"copy-letter\" class=\"px-3 py-2 text-sm font-medium text-gray-800 "
                 "bg-white border border-gray-300 rounded-md hover:bg-gray-50\"")
                .Attr("data-copy", filled)
                .Markup(">Copy</button>");
            // Sending needs an address. Without one a plain label with an explaining title stands
            // in the button's place, so the user sees why the action is absent.
            if (!d.TenantEmail.empty()) {
              h.Markup("<form id=\"send-form\" method=\"POST\"")
                  .Attr("action", d.BaseURL + "/send")
                  .Attr("data-i18n-sending", T(ctx, "ll.notice.sending"))
                  .Markup(">");
              CSRFField(h, ctx);
              commTemplateHiddenFields(h, d);
              h.Markup(
                   "<button type=\"submit\" class=\"px-3 py-2 text-sm font-medium text-white bg-indigo-600 "
                   "rounded-md hover:bg-indigo-700\">")
                  .Text("Email to " + d.TenantEmail)
                  .Markup("</button></form>");
            } else {
              h.Markup("<span class=\"px-3 py-2 text-sm text-gray-600 border border-gray-300 rounded-md\"")
                  .Attr("title", T(ctx, "ll.templates.tip_no_email"))
                  .Markup(">")
                  .Text(T(ctx, "ll.templates.no_email"))
                  .Markup("</span>");
            }
          }
          h.Markup("</div>");
        });
        h.Markup("</div><div class=\"fill-scroll space-y-4\">");
        h.Markup("<p class=\"text-sm text-gray-600\">").Text(d.Template.When).Markup("</p>");
        // The note describes what emailing does, so it appears under the same two conditions as
        // the send button: a chosen tenancy and a tenant address.
        if (chosen && !d.TenantEmail.empty())
          OfficialRecordNote(h, ctx, p.SignState,
                             "Emailing this template will generate a digitally signed PDF, save it to your tenancy "
                             "documents, and attach it to the email. This creates a verifiable, tamper-proof record "
                             "suitable for tribunal or compliance purposes.",
                             "rounded-md bg-blue-50 border border-blue-200 px-4 py-3 text-sm text-blue-900");
        // The form's box lets the type-ahead's list of matches overflow it (a Card clips).
        h.Markup("<div class=\"bg-white rounded-lg shadow-sm border border-gray-200\">");
        fillFields(h, ctx, p);
        h.Markup("</div>");
        if (chosen) {
          h.Markup(
               "<section class=\"rounded-lg bg-gray-50 border border-gray-200 p-4\" aria-labelledby=\"preview-h\">"
               "<h2 id=\"preview-h\" class=\"text-sm font-semibold text-gray-700 mb-2\">Preview</h2>"
               "<pre id=\"template-preview\" class=\"whitespace-pre-wrap font-sans text-sm text-gray-900\">")
              .Text(filled)
              .Markup("</pre></section>");
          // Next to the visible preview a hidden textarea keeps a second version of the letter,
          // the one from templateBodyWithStaticFills. Text escapes it, so markup typed into a
          // letter stays text.
          h.Markup("<textarea id=\"template-raw\" hidden aria-hidden=\"true\">")
              .Text(templateBodyWithStaticFills(d))
              .Markup("</textarea>");
        }
        h.Markup("</div></div>");
        // From 768px up the main area stops scrolling and only .fill-scroll does, which keeps the
        // header and its actions in view. The :has(#fill-root) test limits the rule to pages
        // containing that root, so the id and the style must change together. In print the
        // header's children go back to static positioning.
        h.Markup(
            "<style>@media (min-width:768px){main:has(#fill-root){overflow:hidden;display:flex;flex-direction:column}"
            "#fill-root{display:flex;flex-direction:column;height:100%;overflow:hidden}"
            "#fill-root .fill-header{flex:none;background:#f9fafb}"
            "#fill-root .fill-scroll{flex:1;overflow-y:auto}}"
            "@media print{#fill-root .fill-header *{position:static}}</style>");
        // The picker's script is needed only when fillFields drew the search picker, so both
        // places test the same flag.
        if (d.TenancySearch) SearchPickerScript(h);
        h.Markup("<script").Attr("src", staticURL("/static/letters.js")).Markup("></script>");
      });
}

// Writes a complete HTML document without the App frame, so nothing of the site's navigation ends
// up on paper. It prints FilledBody as given and does not fill the template again.
void printView(Html& h, const CommTemplateFillData& d) {
  // The title joins the letter's title and the property address with a dash.
  h.Markup(
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"><title>")
      .Text(d.Template.Title + " - " + d.PropertyAddress)
      .Markup("</title><link rel=\"stylesheet\"")
      .Attr("href", staticURL("/static/tailwind.min.css"))
      .Markup(">");
  // On paper the toolbar marked no-print disappears and the card loses its shadow, border and
  // width limit. The !important marks are needed to win over the card's inline padding-free rules
  // and the utility classes used below.
  h.Markup(
      "<style>@media print{.no-print{display:none!important}body{background:#fff!important;padding:0!important;"
      "margin:0!important}.letter-card{box-shadow:none!important;border:0!important;border-radius:0!important;"
      "max-width:none!important;width:100%!important}}</style></head>");
  h.Markup("<body class=\"bg-gray-100 py-8 font-sans\"><main class=\"max-w-2xl mx-auto px-4\">");
  // The two buttons have no handler in the markup; their ids are the only hook for the script
  // loaded at the end of the body.
  h.Markup(
      "<div class=\"no-print flex justify-between mb-4\">"
      "<button type=\"button\" id=\"print-close\" class=\"text-sm text-gray-600\">&larr; Close</button>"
      "<button type=\"button\" id=\"print-now\" class=\"px-4 py-2 text-sm font-medium text-white bg-indigo-600 "
      "rounded-md\">Print / Save as PDF</button></div>");
  h.Markup(
      "<div class=\"letter-card bg-white rounded-lg shadow border border-gray-200 max-w-2xl\" style=\"padding:2.5rem\">");
  // Company and phone are optional and leave no empty line when missing, while the name and the
  // property address are always written.
  if (!d.LandlordCompany.empty())
    h.Markup("<p class=\"text-sm font-bold text-gray-900\">").Text(d.LandlordCompany).Markup("</p>");
  h.Markup("<p class=\"text-sm text-gray-600\">").Text(d.LandlordName).Markup("</p>");
  if (!d.LandlordPhone.empty()) h.Markup("<p class=\"text-sm text-gray-600\">").Text(d.LandlordPhone).Markup("</p>");
  h.Markup("<p class=\"text-sm text-gray-500 mt-2 mb-8\">").Text(d.PropertyAddress).Markup("</p>");
  // The letter is plain text: the whitespace-pre-wrap class keeps its line breaks and still wraps
  // long lines.
  h.Markup("<pre class=\"whitespace-pre-wrap font-sans text-sm leading-relaxed text-gray-900\">")
      .Text(d.FilledBody)
      .Markup("</pre></div></main>");
  h.Markup("<script").Attr("src", staticURL("/static/letters.js")).Markup("></script></body></html>");
}

// One letter of the library: a disclosure with its title that opens on the raw text, its actions
// beside it (outside the summary, so no control nests in another).
void libraryCard(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view small,
                 std::string_view body, const Component& actions) {
  // The outer class tpl-card is more than styling: the delete button of a custom letter looks for
  // the closest element with it and removes that element.
  h.Markup(
       "<div class=\"tpl-card bg-white rounded-lg border border-gray-200 flex items-start gap-3 px-4 py-3\">"
       "<details class=\"group flex-1 min-w-0\"><summary class=\"flex items-center gap-2 cursor-pointer list-none\">"
       "<span aria-hidden=\"true\" class=\"text-gray-500 transition-transform group-open:rotate-90\">&#9656;</span>"
       "<div class=\"min-w-0\"><h2 class=\"text-sm font-semibold text-gray-900\">")
      .Text(title)
      .Markup("</h2>");
  if (!small.empty()) h.Markup("<p class=\"text-xs text-gray-600\">").Text(small).Markup("</p>");
  // The raw body is written twice, into the button's data-copy attribute and into the visible
  // block, so copying takes the unfilled text with its placeholders.
  h.Markup(
       "</div></summary><div class=\"pt-2\"><div class=\"text-right\"><button type=\"button\" "
       "class=\"copy-raw text-xs text-indigo-700 hover:underline\"")
      .Attr("data-copy", body)
      .Markup(">")
      .Text(T(ctx, "ll.templates.btn_copy_raw"))
      .Markup("</button></div><pre class=\"mt-2 whitespace-pre-wrap overflow-x-auto text-sm text-gray-800 font-sans\">")
      .Text(body)
      .Markup("</pre></div></details><div class=\"flex items-center gap-2 flex-none\">");
  // The actions run here, before the function returns, so callers may pass lambdas that capture
  // their loop variable by reference.
  actions(h);
  h.Markup("</div></div>");
}

// Unlike kInput this one ends with the closing bracket, so it has to come after the last attribute
// of the tag.
constexpr std::string_view kUse =
    " class=\"px-3 py-1 text-xs font-medium text-white bg-indigo-600 rounded hover:bg-indigo-700\">";

}  // namespace

// Draws the library as two tab panels, built-in letters first and the user's own second. Both
// panels are in the page from the start, with the second one hidden.
void CommTemplatesPage(Html& h, const http::RequestContext& ctx, const LawChoice& law,
                       const std::vector<CustomTemplate>& custom) {
  const std::string title = T(ctx, "ll.templates.title");
  // A law picked for display takes precedence over the one from the request. The result decides
  // which letters are listed, what data-jurisdiction says and which code the fill links carry.
  const jurisdiction::Config& rules = law.Shown ? *law.Shown : jurisdiction::FromContext(ctx);
  App(h, ctx, {.title = title, .active = "templates", .flash = ""}, [&](Html& h) {
    h.Markup("<div id=\"templates-root\"><div class=\"tpl-header\">");
    PageHeader(h, title, [&](Html& h) {
      HelpVideoButton(h, ctx, "letters");
      // The add button starts hidden, like the custom panel it belongs to.
      h.Markup(
           "<a id=\"btn-add-template\" href=\"/app/templates/custom/new\" hidden class=\"px-4 py-2 text-sm "
           "font-medium text-white bg-indigo-600 rounded-md hover:bg-indigo-700\">")
          .Text(T(ctx, "ll.templates.add_template"))
          .Markup("</a>");
    });
    h.Markup(
         "<div id=\"tip-common\" class=\"mb-3 rounded-md bg-amber-50 border border-amber-200 px-4 py-2 text-sm "
         "text-amber-900\"><strong>")
        .Text(T(ctx, "ll.templates.tip"))
        .Markup("</strong> ")
        .Text(T(ctx, "ll.templates.tip_text"))
        .Markup(" <a href=\"/app/help?from=templates-howto#howto\" class=\"underline\">")
        .Text(T(ctx, "ll.templates.tip_link"))
        .Markup("</a></div>");
    h.Markup("<div class=\"flex gap-4 border-b border-gray-200 mb-3\" role=\"tablist\">");
    // Each id gives a tab and its panel matching names: "custom" yields tab-custom here and
    // panel-custom below.
    for (auto [id, key] :
         {std::pair{"common", "ll.templates.tab_common"}, std::pair{"custom", "ll.templates.tab_custom"}})
      h.Markup("<button type=\"button\" role=\"tab\" class=\"tpl-tab px-1 py-2 text-sm border-b-2\"")
          .Attr("id", std::string("tab-") + id)
          .Attr("data-tab", id)
          .Markup(">")
          .Text(T(ctx, key))
          .Markup("</button>");
    h.Markup("</div></div><div class=\"tpl-scroll\"><div id=\"panel-common\" class=\"space-y-2\"");
    h.Attr("data-jurisdiction", rules.Code).Markup(">");
    LawChooser(h, ctx, law, "/app/templates");
    for (const CommTemplate& t : commTemplatesFor(rules)) {
      // A letter marked OwnTexts shows its own title and description. The others ask the catalogue
      // under their slug first and fall back to the letter's own words if it has no entry.
      libraryCard(h, ctx, t.OwnTexts ? t.Title : commTemplateTitle(ctx, t),
                  t.OwnTexts ? t.When : commTemplateWhen(ctx, t), t.Body, [&](Html& h) {
                    // The code travels in the link, so a letter opened from a list for another law
                    // than the request's own still names the law it was listed under.
                    h.Markup("<a")
                        .Attr("href", "/app/templates/" + t.Slug + "/fill?jurisdiction=" + rules.Code)
                        .Markup(kUse)
                        .Text(T(ctx, "ll.templates.btn_use"))
                        .Markup("</a>");
                  });
    }
    h.Markup("</div><div id=\"panel-custom\" class=\"space-y-2\" hidden>");
    if (custom.empty()) EmptyStateWithGuide(h, ctx, T(ctx, "ll.templates.no_custom"), GuideTemplates());
    for (const CustomTemplate& c : custom) {
      // The subject line is optional. An empty string makes libraryCard leave out the small line
      // altogether, so the prefix never stands alone.
      const std::string small = c.Subject.empty() ? "" : T(ctx, "ll.templates.subject_prefix") + " " + c.Subject;
      libraryCard(h, ctx, c.Title, small, c.Body, [&](Html& h) {
        const std::string base = "/app/templates/custom/" + c.ID;
        h.Markup("<a").Attr("href", base + "/fill").Markup(kUse).Text(T(ctx, "ll.templates.btn_use")).Markup("</a>");
        h.Markup("<a")
            .Attr("href", base + "/edit")
            .Markup(
                " class=\"px-3 py-1 text-xs text-gray-800 bg-white border "
                "border-gray-300 rounded\">")
            .Text(T(ctx, "ll.templates.btn_edit"))
            .Markup("</a>");
        // htmx asks for confirmation, sends DELETE to the letter's address and then removes the
        // whole card from the page. With the "delete" swap the content of the response is not
        // inserted.
        h.Markup(
             "<button type=\"button\" class=\"text-xs text-red-700 hover:underline\" hx-target=\"closest .tpl-card\" "
             "hx-swap=\"delete\"")
            .Attr("hx-delete", base)
            .Attr("hx-confirm", T(ctx, "ll.templates.confirm_delete"))
            .Markup(">")
            .Text(T(ctx, "ll.templates.btn_delete"))
            .Markup("</button>");
      });
    }
    h.Markup("</div></div></div>");
    // The same arrangement as on the fill page: on wide screens the header with the tabs stays
    // fixed and only .tpl-scroll scrolls.
    h.Markup(
        "<style>@media (min-width:768px){main:has(#templates-root){overflow:hidden;display:flex;flex-direction:column}"
        "#templates-root{display:flex;flex-direction:column;height:100%;overflow:hidden}"
        "#templates-root .tpl-header{flex:none;background:#f9fafb}#templates-root .tpl-scroll{flex:1;overflow-y:auto}}"
        "</style>");
    h.Markup("<script").Attr("src", staticURL("/static/letters.js")).Markup("></script>");
  });
}

// One form serves both adding and editing, told apart by whether t has an ID. The fields are
// filled from t in both cases, so a caller can show typed values again together with a message.
void CustomTemplateFormPage(Html& h, const http::RequestContext& ctx, const CustomTemplate& t,
                            std::string_view message) {
  const bool edit = !t.ID.empty();
  const std::string title = T(ctx, edit ? "ll.templates.form_edit_title" : "ll.templates.form_add_title");
  App(h, ctx, {.title = title, .active = "templates", .flash = ""}, [&](Html& h) {
    // The id passed last is that of the form below, which contains no button itself; the two must
    // stay equal.
    FormHeader(h, ctx, title, "/app/templates#custom", T(ctx, "ll.templates.back_to"), "custom-template-form");
    h.Markup("<div class=\"max-w-2xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6\">");
      // An empty message draws no alert box; otherwise role="alert" lets screen readers announce
      // it.
      if (!message.empty())
        h.Markup(
             "<div role=\"alert\" class=\"mb-4 rounded-md bg-red-50 border border-red-200 px-4 py-3 text-sm "
             "text-red-800\">")
            .Text(message)
            .Markup("</div>");
      // An existing letter posts to its own address, "/app/templates/custom/" plus its ID, and a
      // new one to the collection without an ID.
      h.Markup("<form id=\"custom-template-form\" data-form-guard method=\"POST\" class=\"space-y-4\"")
          .Attr("action", edit ? "/app/templates/custom/" + t.ID : std::string("/app/templates/custom"))
          .Markup(">");
      CSRFField(h, ctx);
      FormGroup(h, "title", T(ctx, "ll.templates.label_title"), [&](Html& h) {
        // Title and body are required and the subject is not. The limit of 200 characters on title
        // and subject is enforced by the browser only as far as this form goes.
        h.Markup("<input type=\"text\" id=\"title\" name=\"title\" required maxlength=\"200\"")
            .Attr("value", t.Title)
            .Markup(kInput)
            .Markup(">");
      });
      FormGroup(h, "subject", T(ctx, "ll.templates.label_subject"), [&](Html& h) {
        h.Markup("<input type=\"text\" id=\"subject\" name=\"subject\" maxlength=\"200\"")
            .Attr("value", t.Subject)
            .Markup(kInput)
            .Markup(">");
      });
      FormGroup(h, "body", T(ctx, "ll.templates.label_body"), [&](Html& h) {
        // aria-describedby points at the hint written right after the textarea, so its id has to
        // stay "body-hint".
        h.Markup("<textarea id=\"body\" name=\"body\" rows=\"14\" required aria-describedby=\"body-hint\"")
            .Markup(kInput)
            .Markup(">")
            .Text(t.Body)
            .Markup("</textarea><p id=\"body-hint\" class=\"mt-1 text-xs text-gray-600\">")
            .Text(T(ctx, "ll.templates.body_hint"))
            .Markup("</p>");
      });
      h.Markup("</form></div>");
    });
    h.Markup("</div>");
  });
}

void CommTemplateFillPage(Html& h, const http::RequestContext& ctx, const CommTemplatePage& p) {
  // A non-empty FilledBody is the sole switch between the two views. The print view gets only the
  // data, without the request context or the signing state, and the working page must therefore be
  // called with FilledBody empty.
  if (!p.Data.FilledBody.empty()) return printView(h, p.Data);
  fillPage(h, ctx, p);
}

}  // namespace html
