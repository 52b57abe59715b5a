// The tradesperson's job list.
#include "templates/portals/tradie_jobs.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {
namespace {

// The space at the end is needed, because colour classes are appended directly: the last class
// here must not run into "bg-red-100".
constexpr std::string_view kBadge = "inline-flex items-center rounded-full px-2 py-0.5 text-xs font-semibold ";
// Shared by the text inputs of the quote and invoice forms, so both look the same.
constexpr std::string_view kTradieJobsInput =
    "block w-full rounded-md border border-gray-300 px-3 py-2 text-sm focus:border-teal-600 focus:outline-none";
// Styles a label wrapped around a file input that is itself visually hidden. The label is what
// people see and click, and focus-within draws the ring on it when the keyboard reaches the hidden
// input.
constexpr std::string_view kPicker =
    "inline-flex cursor-pointer items-center gap-1 rounded-md border border-gray-300 bg-white px-3 py-2 text-sm "
    "font-medium text-gray-800 hover:bg-gray-50 focus-within:ring-2 focus-within:ring-teal-600";

// Hidden from screen readers because the label's text stands beside it. The stroke is
// currentColor, so the icon follows the label's text colour.
constexpr std::string_view kCameraIcon =
    "<svg aria-hidden=\"true\" class=\"h-4 w-4\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
    "viewBox=\"0 0 24 24\"><path d=\"M3 9a2 2 0 012-2h.93a2 2 0 001.66-.9l.82-1.2A2 2 0 0110.07 4h3.86a2 2 0 011.66.9l.82 "
    "1.2a2 2 0 001.66.9H19a2 2 0 012 2v9a2 2 0 01-2 2H5a2 2 0 01-2-2V9z\"/><circle cx=\"12\" cy=\"13\" r=\"3\"/></svg>";
constexpr std::string_view kDocumentIcon =
    "<svg aria-hidden=\"true\" class=\"h-4 w-4\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
    "viewBox=\"0 0 24 24\"><path d=\"M9 12h6m-6 4h6M7 4h7l5 5v11a1 1 0 01-1 1H7a1 1 0 01-1-1V5a1 1 0 011-1z\"/></svg>";

// Picking a photo sends it at once.
constexpr std::string_view kPhotoScript =
    "document.querySelectorAll('input[data-tradie-photo]').forEach(function(i){i.addEventListener('change',"
    "function(){if(i.files&&i.files.length)i.form.submit();});});";

// A form with one button that asks for one status change. The label is a catalogue key and is
// translated here, while target is the raw status value. For job "7" and target "completed" it
// posts status=completed to /tradie/jobs/7/status.
void statusForm(Html& h, const http::RequestContext& ctx, const TradieJobRow& j, std::string_view target,
                std::string_view colour, std::string_view label) {
  h.Markup("<form method=\"POST\"").URLAttr("action", "/tradie/jobs/" + j.ID + "/status").Markup(">");
  CSRFField(h, ctx);
  h.Markup("<input type=\"hidden\" name=\"status\"").Attr("value", target).Markup(">");
  h.Markup("<button type=\"submit\"")
      .Attr("class", "rounded-md px-3 py-2 text-sm font-semibold text-white " + std::string(colour))
      .Markup(">")
      .Text(T(ctx, label))
      .Markup("</button></form>");
}

// The refusal of this job's form of that name, if any.
const TradieJobRefusal* refusalOf(const TradieJobsData& d, const TradieJobRow& j, std::string_view form) {
  // Both the job and the form name must match, so a refused quote on job "7" shows in that card's
  // quote form and nowhere else. The pointer leads into d.Refused and is valid only as long as d
  // is.
  return d.Refused && d.Refused->JobID == j.ID && d.Refused->Form == form ? &*d.Refused : nullptr;
}

// The message of a refused form, in red, above its fields.
void refusalNote(Html& h, const TradieJobRefusal* r, std::string_view cls = "") {
  // Null means nothing was refused, so callers can pass the result of refusalOf without testing it
  // first.
  if (!r) return;
  h.Markup("<p role=\"alert\" data-field-error")
      .Attr("data-field", r->Field)
      .Attr("class", std::string("text-sm font-medium text-red-700 ") + std::string(cls))
      .Markup(">")
      .Text(r->Message)
      .Markup("</p>");
}

// The quote form of one card. With r null the fields start empty; with a refusal the message comes
// first and the fields get back what was typed.
void quoteForm(Html& h, const http::RequestContext& ctx, const TradieJobRow& j, const TradieJobRefusal* r) {
  // Each card repeats this form, and ids must be unique in a page, so the job's ID is added:
  // "quote-amount-7". The labels find their inputs through these ids.
  const std::string amountID = "quote-amount-" + j.ID, descID = "quote-desc-" + j.ID;
  h.Markup("<form method=\"POST\" class=\"mt-3 grid grid-cols-1 gap-2 sm:grid-cols-3\" data-tradie-quote")
      .URLAttr("action", "/tradie/jobs/" + j.ID + "/quote")
      .Markup(">");
  CSRFField(h, ctx);
  // From the sm width up the form is a grid of three columns; the class makes the message take a
  // whole row instead of pushing the amount field aside.
  refusalNote(h, r, "sm:col-span-3");
  // One text serves as both placeholder and hidden label, because a placeholder disappears on
  // typing and the field still needs a name for screen readers.
  const std::string amountPH = T(ctx, "tradie.jobs.quote_amount_placeholder"),
                    descPH = T(ctx, "tradie.jobs.quote_desc_placeholder");
  h.Markup("<div><label class=\"sr-only\"").Attr("for", amountID).Markup(">").Text(amountPH).Markup("</label>");
  // A text input with inputmode "decimal" brings up a number keypad but accepts other characters,
  // so something like "1,200" is sent exactly as typed.
  h.Markup("<input type=\"text\" name=\"amount\" required inputmode=\"decimal\"").Attr("id", amountID);
  // Amount is the string as typed, not a parsed number, so a refused entry comes back unaltered to
  // be corrected.
  if (r) h.Attr("value", r->Amount);
  h.Attr("placeholder", amountPH).Attr("class", kTradieJobsInput).Markup("></div>");
  h.Markup("<div class=\"sm:col-span-2\"><label class=\"sr-only\"").Attr("for", descID).Markup(">").Text(descPH);
  h.Markup("</label><input type=\"text\" name=\"description\" maxlength=\"2000\"").Attr("id", descID);
  if (r) h.Attr("value", r->Description);
  h.Attr("placeholder", descPH).Attr("class", kTradieJobsInput).Markup("></div>");
  h.Markup(
       "<div class=\"sm:col-start-3\"><button type=\"submit\" class=\"w-full rounded-md bg-emerald-700 px-3 py-2 "
       "text-sm font-semibold text-white hover:bg-emerald-800\">")
      .Text(T(ctx, "tradie.jobs.quote_submit"))
      .Markup("</button></div></form>");
}

// Works like quoteForm but also sends a file, which needs the multipart encoding: without it the
// browser would post only the file's name. Its fields are stacked rather than set in a grid, so
// the refusal message needs no column class.
void invoiceForm(Html& h, const http::RequestContext& ctx, const TradieJobRow& j, const TradieJobRefusal* r) {
  const std::string amountID = "invoice-amount-" + j.ID, descID = "invoice-desc-" + j.ID,
                    fileID = "invoice-file-" + j.ID;
  h.Markup("<form method=\"POST\" enctype=\"multipart/form-data\" class=\"mt-3 space-y-2\" data-tradie-invoice")
      .URLAttr("action", "/tradie/jobs/" + j.ID + "/invoice")
      .Markup(">");
  CSRFField(h, ctx);
  refusalNote(h, r);
  const std::string amountPH = T(ctx, "tradie.jobs.invoice_amount_placeholder"),
                    descPH = T(ctx, "tradie.jobs.invoice_desc_placeholder");
  h.Markup("<label class=\"sr-only\"").Attr("for", amountID).Markup(">").Text(amountPH).Markup("</label>");
  h.Markup("<input type=\"text\" name=\"amount\" required inputmode=\"decimal\"").Attr("id", amountID);
  // After a refusal only the amount and description come back. Browsers do not let a page fill in
  // a file input, so the file has to be picked again.
  if (r) h.Attr("value", r->Amount);
  h.Attr("placeholder", amountPH).Attr("class", kTradieJobsInput).Markup(">");
  h.Markup("<label class=\"sr-only\"").Attr("for", descID).Markup(">").Text(descPH).Markup("</label>");
  h.Markup("<input type=\"text\" name=\"description\" maxlength=\"2000\"").Attr("id", descID);
  if (r) h.Attr("value", r->Description);
  h.Attr("placeholder", descPH).Attr("class", kTradieJobsInput).Markup(">");
  h.Markup("<div class=\"flex flex-wrap items-center gap-2\"><label").Attr("class", kPicker).Markup(">");
  h.Markup(kDocumentIcon).Markup("<span>").Text(T(ctx, "tradie.jobs.invoice_pick_file"));
  // The input sits inside the label, so a click on the visible label opens the picker. The accept
  // list only guides what the picker offers; the browser does not enforce it. Unlike the photo,
  // the file waits for the submit button, since the amount goes in the same post.
  h.Markup(
       "</span><input type=\"file\" name=\"invoice\" required class=\"sr-only\" "
       "accept=\"application/pdf,image/jpeg,image/png\"")
      .Attr("id", fileID)
      .Markup("></label>");
  h.Markup(
       "<button type=\"submit\" class=\"rounded-md bg-indigo-600 px-3 py-2 text-sm font-semibold text-white "
       "hover:bg-indigo-700\">")
      .Text(T(ctx, "tradie.jobs.invoice_submit"))
      .Markup("</button></div></form>");
}

// Draws one job from top to bottom: priority and title, address, contacts, status, description,
// then the status and photo forms, then the folded quote and invoice forms. It takes the whole of
// d, not just the job, because the refusal to look up is kept there.
void jobCard(Html& h, const http::RequestContext& ctx, const TradieJobsData& d, const TradieJobRow& j) {
  h.Markup("<li class=\"rounded-lg border border-gray-200 bg-white p-4 shadow-sm\" data-tradie-job")
      .Attr("data-job-id", j.ID)
      .Markup("><div class=\"flex items-start justify-between gap-3\"><div class=\"min-w-0\">");
  // The raw priority is used twice, for the colour and in the catalogue key: "urgent" gives the
  // red classes and the text of "maint.priority.urgent".
  h.Markup("<div class=\"flex flex-wrap items-center gap-2\"><span")
      .Attr("class", std::string(kBadge) + tradiePriorityClass(j.Priority))
      .Markup(">")
      .Text(T(ctx, "maint.priority." + j.Priority))
      .Markup("</span><h2 class=\"text-base font-semibold text-gray-900\">")
      .Text(j.Title)
      .Markup("</h2></div>");
  h.Markup("<p class=\"mt-1 text-sm text-gray-600\">").Text(j.PropertyAddress).Markup("</p>");
  // Who to call: the landlord (or manager) who gave the job, and the tenant who lets the work in.
  auto contact = [&](std::string_view label, std::string_view name, std::string_view phone, std::string_view email,
                     std::string_view attr) {
    // The attr argument is written as markup, so pass only fixed attribute names, as both calls
    // below do. Values from the job go through Text or URLAttr.
    h.Markup("<p class=\"mt-1 text-sm text-gray-700\" ").Markup(attr).Markup(">").Text(label).Text(": ").Text(name);
    // Phone and e-mail are each optional. A missing one leaves out its link, so no bare "tel:" or
    // "mailto:" is drawn.
    if (!phone.empty())
      h.Markup(" <a class=\"text-teal-700 underline\"")
          .URLAttr("href", "tel:" + std::string(phone))
          .Markup(">")
          .Text(phone)
          .Markup("</a>");
    if (!email.empty())
      h.Markup(" <a class=\"break-all text-teal-700 underline\"")
          .URLAttr("href", "mailto:" + std::string(email))
          .Markup(">")
          .Text(email)
          .Markup("</a>");
    h.Markup("</p>");
  };
  contact(T(ctx, "tradie.jobs.landlord"), j.Landlord, j.LandlordPhone, j.LandlordEmail, "data-job-landlord");
  // The name alone decides whether the tenant line appears; the landlord line above is drawn for
  // each job.
  if (!j.TenantName.empty())
    contact(T(ctx, "tradie.jobs.tenant"), j.TenantName, j.TenantPhone, j.TenantEmail, "data-job-tenant");
  h.Markup("</div><span")
      .Attr("class", std::string(kBadge) + "shrink-0 bg-amber-100 text-amber-800")
      .Markup(" data-job-status>");
  h.Text(T(ctx, "maint.status." + j.Status)).Markup("</span></div>");
  if (!j.Description.empty())
    h.Markup("<p class=\"mt-3 whitespace-pre-line text-sm text-gray-800\">").Text(j.Description).Markup("</p>");

  // The status form has no visible field to hold a message, so its refusal stands above the row of
  // buttons.
  refusalNote(h, refusalOf(d, j, "status"), "mt-3");
  h.Markup("<div class=\"mt-3 flex flex-wrap items-center gap-2\">");
  // Offers one step at a time: "reported" or "assigned" gets the start button, "in_progress" gets
  // the complete button, and "completed" gets neither. Any other status falls into the second
  // branch and also gets the start button.
  if (j.Status == "in_progress")
    statusForm(h, ctx, j, "completed", "bg-green-700 hover:bg-green-800", "tradie.jobs.complete_btn");
  else if (j.Status != "completed")
    statusForm(h, ctx, j, "in_progress", "bg-indigo-600 hover:bg-indigo-700", "tradie.jobs.start_btn");
  // A form of its own beside the status form, so sending a photo does not also post a status
  // change.
  h.Markup("<form method=\"POST\" enctype=\"multipart/form-data\"")
      .URLAttr("action", "/tradie/jobs/" + j.ID + "/photo")
      .Markup(">");
  CSRFField(h, ctx);
  h.Markup("<label").Attr("class", kPicker).Markup(">").Markup(kCameraIcon).Markup("<span>");
  // This form has no submit button. kPhotoScript finds the input by data-tradie-photo and submits
  // its form on change, so the attribute here and the selector in the script must keep the same
  // name.
  h.Text(T(ctx, "tradie.jobs.photo_btn"))
      .Markup("</span><input type=\"file\" name=\"photo\" class=\"sr-only\" data-tradie-photo ");
  // On phones that support it, capture="environment" asks for the rear camera directly instead of
  // a file list.
  h.Markup(
      "accept=\"image/jpeg,image/png,image/webp,image/heic,image/heif\" capture=\"environment\"></label></form></div>");

  // Each lookup is used twice below: to open the section and to fill its form.
  const TradieJobRefusal* quote = refusalOf(d, j, "quote");
  const TradieJobRefusal* invoice = refusalOf(d, j, "invoice");
  // In HTML the mere presence of "open" unfolds a details element, whatever its value, so it is
  // written only for a refusal. Otherwise the message would sit out of sight in a closed section.
  h.Markup("<details class=\"mt-3\"")
      .Markup(quote ? " open" : "")
      .Markup("><summary class=\"cursor-pointer text-sm font-medium text-teal-800\">+ ")
      .Text(T(ctx, "tradie.jobs.quote_btn"))
      .Markup("</summary>");
  quoteForm(h, ctx, j, quote);
  h.Markup("</details><details class=\"mt-2\"")
      .Markup(invoice ? " open" : "")
      .Markup("><summary class=\"cursor-pointer text-sm font-medium text-teal-800\">+ ")
      .Text(T(ctx, "tradie.jobs.invoice_btn"))
      .Markup("</summary>");
  invoiceForm(h, ctx, j, invoice);
  h.Markup("</details></li>");
}

}  // namespace

// The comparison is exact and case-sensitive. "normal" has no line of its own and gets its blue
// from the last return, as does an unknown value.
std::string tradiePriorityClass(std::string_view priority) {
  if (priority == "low") return "bg-gray-100 text-gray-600";
  if (priority == "high") return "bg-orange-100 text-orange-700";
  if (priority == "urgent") return "bg-red-100 text-red-700";
  return "bg-blue-100 text-blue-700";
}

// Draws the list inside the signed-in shell, with one jobCard for each job. A refusal is seen only
// through the card of its job, so that job has to be in d.Jobs. The body is a callback that
// captures title and d by reference, so both must live until ApplicantApp has run it.
void TradieJobsPage(Html& h, const http::RequestContext& ctx, const TradieJobsData& d) {
  const std::string title = T(ctx, "tradie.jobs.title");
  ApplicantApp(
      h, ctx, title, "tradie-jobs",
      [&](Html& h) {
        h.Markup("<div class=\"mx-auto max-w-3xl\"><h1 class=\"text-2xl font-bold text-gray-900\">").Text(title);
        h.Markup("</h1><p class=\"mt-1 mb-6 text-sm text-gray-600\">")
            .Text(T(ctx, "tradie.jobs.subtitle"))
            .Markup("</p>");
        // With no jobs there are no photo inputs either, so the script is left out along with the
        // list.
        if (d.Jobs.empty()) {
          h.Markup(
               "<div class=\"rounded-lg border border-gray-200 bg-white p-6 text-center text-sm text-gray-700\" "
               "data-tradie-empty>")
              .Text(T(ctx, "tradie.jobs.empty"))
              .Markup("</div>");
        } else {
          h.Markup("<ul class=\"space-y-4\">");
          for (const auto& j : d.Jobs) jobCard(h, ctx, d, j);
          h.Markup("</ul>");
          // Written once, after the list: the script looks for the photo inputs as soon as it
          // runs, and would find none if it came before the cards.
          InlineScript(h, ctx, kPhotoScript);
        }
        h.Markup("<p class=\"mt-6 text-center text-xs text-gray-600\">").Text(T(ctx, "tradie.jobs.footer_note"));
        h.Markup("</p></div>");
      },
      d.Flash);
}

}  // namespace html
