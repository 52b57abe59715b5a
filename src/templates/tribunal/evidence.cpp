// The evidence bundle page and its build's progress bar.
#include <fmt/format.h>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/tribunal/tribunal.h"

namespace html {
namespace {

// Looks up a key that may have no translation. T handing back the key itself is taken as a miss,
// and the caller's fallback is returned in its place, so a raw key isn't shown to the user. The
// fallback is copied into the result, so the view only has to live for the call.
std::string evidenceTOr(const http::RequestContext& ctx, const std::string& key, std::string_view fallback) {
  std::string t = T(ctx, key);
  return t == key ? std::string(fallback) : t;
}

// Drawn in currentColor, so it takes the text colour of the box around it: red in the missing
// agreement alert, amber in the bond note. It is hidden from screen readers because the text
// beside it carries the message.
constexpr std::string_view kWarnIcon =
    "<svg aria-hidden=\"true\" class=\"h-5 w-5 flex-none\" viewBox=\"0 0 20 20\" fill=\"currentColor\"><path "
    "fill-rule=\"evenodd\" d=\"M8.485 2.495c.673-1.167 2.357-1.167 3.03 0l6.28 10.875c.673 1.167-.17 2.625-1.516 "
    "2.625H3.72c-1.347 0-2.189-1.458-1.515-2.625L8.485 2.495zM10 6a.75.75 0 01.75.75v3.5a.75.75 0 01-1.5 0v-3.5A.75.75 "
    "0 0110 6zm0 9a1 1 0 100-2 1 1 0 000 2z\" clip-rule=\"evenodd\"/></svg>";

// One list item for a finished bundle, used both by the finished build bar and by the page's list
// of bundles. It writes a bare li, so the caller must open and close the ul around it.
void packageRow(Html& h, const http::RequestContext& ctx, const std::string& caseID, const EvidencePackage& p) {
  h.Markup(
       "<li class=\"flex items-center justify-between gap-3 py-2\" data-bundle-row><div><div class=\"text-sm "
       "font-medium text-gray-900\">")
      .Text(p.Filename)
      .Markup("</div><div class=\"text-xs text-gray-600\">")
      .Text(Tf(ctx, "ll.tribunal.bundle_meta",
               TfCount(ctx, "ll.tribunal.bundle_docs", static_cast<long>(p.IncludedDocs)),
               TfCount(ctx, "ll.tribunal.bundle_comms", static_cast<long>(p.IncludedCRM))) +
            " - " + evidenceFileSize(p.SizeBytes) + " - " + p.Created)
      .Markup("</div></div><a class=\"text-sm font-medium text-indigo-700 hover:underline\"")
      .URLAttr("href", "/app/tribunal/" + caseID + "/evidence/" + p.ID + "/download")
      .Markup(">")
      .Text(T(ctx, "btn.download"))
      .Markup("</a></li>");
}

}  // namespace

// Below 1048576 bytes the size is whole KB by integer division, so 1023 gives "0 KB" and 1048575
// gives "1023 KB". From there on it is MB with one decimal: 1572864 gives "1.5 MB".
std::string evidenceFileSize(long long bytes) {
  if (bytes < 1048576) return fmt::format("{} KB", bytes / 1024);
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1048576.0);
}

// The key is built from the stored type, so "photo" looks up ll.tribunal.doctype_photo. A type
// with no translation is shown as its own stored value, which means a new type still gets a label
// before its key is added.
std::string evidenceDocTypeLabel(const http::RequestContext& ctx, std::string_view docType) {
  return evidenceTOr(ctx, "ll.tribunal.doctype_" + std::string(docType), docType);
}

std::string tribunalCaseTypeLabel(const http::RequestContext& ctx, std::string_view caseType) {
  return evidenceTOr(ctx, "ll.tribunal.type_" + std::string(caseType), caseType);
}

// Writes the whole bundle-build element for one state of a build: running, done, or anything else,
// which counts as failed. The element replaces itself while polling, so each response must again
// have this same outer div.
void EvidenceBuildBar(Html& h, const http::RequestContext& ctx, const EvidenceBuild& b) {
  const std::string self = "/app/tribunal/" + b.CaseID + "/evidence/builds/" + b.ID;
  h.Markup(
       "<div id=\"bundle-build\" role=\"status\" aria-live=\"polite\" class=\"rounded-lg border border-indigo-200 "
       "bg-white p-4\"")
      .Attr("data-status", b.Status);
  // The polling attributes are written only while the build runs. The outerHTML swap then brings
  // in a div without them once the status changes, and that is what ends the requests. They must
  // come before the closing bracket below, while the div tag is still open.
  if (b.Status == "running") h.Attr("hx-get", self).Markup(" hx-trigger=\"every 1s\" hx-swap=\"outerHTML\"");
  h.Markup(">");
  if (b.Status == "running") {
    // The merging, stamping and storing steps have fixed texts. Only the fallback text takes the
    // Done and Total counts.
    std::string text = b.Step == "merging"    ? T(ctx, "ll.tribunal.build_merging")
                       : b.Step == "stamping" ? T(ctx, "ll.tribunal.build_stamping")
                       : b.Step == "storing"  ? T(ctx, "ll.tribunal.build_storing")
                                              : Tf(ctx, "ll.tribunal.build_reading", b.Done, b.Total);
    // Total may still be 0 when reading starts, so max is raised to at least 1, as a progress
    // element needs a max above zero. Steps other than reading have no count and use 1 of 1, a
    // full bar.
    const long long max = b.Step == "reading" ? std::max<long long>(b.Total, 1) : 1;
    // Done is capped at max: 3 of 12 gives value 3 and max 12, while 13 of 12 would give 12.
    const long long value = b.Step == "reading" ? std::min(b.Done, max) : 1;
    h.Markup("<p class=\"mb-2 text-sm text-gray-800\" data-build-text>")
        .Text(text)
        .Markup("</p><progress class=\"w-full\"")
        .Attr("max", std::to_string(max))
        .Attr("value", std::to_string(value))
        .Attr("aria-label", text)
        .Markup("></progress>");
  } else if (b.Status == "done") {
    h.Markup("<p class=\"mb-2 text-sm font-medium text-green-800\" data-build-text>")
        .Text(TfCount(ctx, "flash.tribunal_bundle_created", static_cast<long>(b.IncludedDocs)))
        .Markup("</p>");
    // A build can be done without a package attached. The success text then stands alone, with no
    // download row.
    if (b.Package) {
      h.Markup("<ul>");
      packageRow(h, ctx, b.CaseID, *b.Package);
      h.Markup("</ul>");
    }
  } else {
    // Reached for every status other than running and done. An empty ErrorKey falls back to the
    // general merge failure message.
    h.Markup("<p class=\"text-sm font-medium text-red-800\" data-build-text>")
        .Text(T(ctx, b.ErrorKey.empty() ? std::string("flash.pdf_merge_failed") : b.ErrorKey))
        .Markup("</p>");
  }
  h.Markup("</div>");
}

// Renders the full page from data that is already loaded. The order is case summary, warnings,
// build bar, checklist with the form, then earlier bundles.
void TribunalEvidencePage(Html& h, const http::RequestContext& ctx, const TribunalEvidenceData& d) {
  const std::string title = T(ctx, "ll.tribunal.bundle_title");
  App(h, ctx, {.title = title, .active = "tribunal", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) {
      h.Markup("<a class=\"text-sm font-medium text-indigo-700 hover:underline\"")
          .URLAttr("href", "/app/tribunal/" + d.CaseID)
          .Markup(">&larr; ")
          .Text(T(ctx, "ll.tribunal.back_to_case"))
          .Markup("</a>");
    });
    h.Markup("<div class=\"mx-auto mt-4 max-w-5xl space-y-4\">");
    h.Markup("<div class=\"grid grid-cols-2 gap-4 rounded-lg bg-white p-4 shadow-sm md:grid-cols-4\">");
    // Takes a translation key for the label but a finished string for the value, so values that
    // need translating are resolved by the caller.
    auto cell = [&](const char* key, const std::string& value) {
      h.Markup("<div><div class=\"text-xs text-gray-600\">")
          .Text(T(ctx, key))
          .Markup(
              "</div><div class=\"text-sm "
              "font-medium text-gray-900\">")
          .Text(value)
          .Markup("</div></div>");
    };
    cell("ll.tribunal.property", d.PropertyAddress);
    cell("ll.tribunal.tenants", d.TenantNames);
    cell("ll.tribunal.case_type", tribunalCaseTypeLabel(ctx, d.CaseType));
    cell("ll.tribunal.tt_number", d.TTNumber.empty() ? T(ctx, "ll.tribunal.not_filed") : d.TTNumber);
    h.Markup("</div>");
    // The same flag disables the submit button further down, so this alert tells the user why. Its
    // message goes through Raw as markup, so it should stay a fixed translation with no case data
    // mixed in.
    if (d.MissingTenancyAgreement) {
      h.Markup(
           "<div role=\"alert\" class=\"flex gap-2 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
          .Markup(kWarnIcon)
          .Markup("<div>")
          .Raw(SafeHtml::Trusted(T(ctx, "ll.tribunal.missing_agreement_html")));
      // Without a tenancy ID the link would point at a bare /app/tenancies/ path, so it is left
      // out and the alert keeps only its text.
      if (!d.TenancyID.empty())
        h.Markup("<div class=\"mt-1\"><a class=\"font-medium underline\"")
            .URLAttr("href", "/app/tenancies/" + d.TenancyID)
            .Markup(">")
            .Text(T(ctx, "ll.tribunal.upload_agreement_link"))
            .Markup("</a></div>");
      h.Markup("</div></div>");
    }
    // BondWarning arrives as display text, not as a key. It only informs and doesn't affect the
    // submit button.
    if (!d.BondWarning.empty())
      h.Markup(
           "<div role=\"note\" class=\"flex gap-2 rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm "
           "text-amber-900\">")
          .Markup(kWarnIcon)
          .Markup("<div>")
          .Text(d.BondWarning)
          .Markup("</div></div>");
    h.Markup("<div class=\"rounded-lg border border-indigo-200 bg-indigo-50 p-3 text-sm text-indigo-900\">")
        .Raw(SafeHtml::Trusted(T(ctx, "ll.tribunal.bundle_desc_html")))
        .Markup("</div>");
    // Placed outside the form's card, so the swap each second leaves the user's ticked boxes
    // alone.
    if (d.Build) EvidenceBuildBar(h, ctx, *d.Build);
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-5\"><h2 class=\"mb-3 text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.tribunal.evidence_checklist"))
          .Markup("</h2><ul class=\"space-y-1\">");
      // The count is shown only for items that were found; the others get a "missing" label.
      for (const auto& it : d.Checklist) {
        if (it.Found)
          h.Markup(
               "<li class=\"flex items-center gap-2 text-sm\"><span class=\"text-green-700\" aria-hidden=\"true\">&#10004;"
               "</span><span class=\"text-gray-900\">")
              .Text(it.Label)
              .Markup("</span><span class=\"text-xs text-gray-600\">(")
              .Text(std::to_string(it.Count))
              .Markup(")</span></li>");
        else
          h.Markup(
               "<li class=\"flex items-center gap-2 text-sm\"><span class=\"text-gray-500\" aria-hidden=\"true\">&#9675;"
               "</span><span class=\"text-gray-600\">")
              .Text(it.Label)
              .Markup("</span><span class=\"text-xs text-red-700\">")
              .Text(T(ctx, "ll.tribunal.missing"))
              .Markup("</span></li>");
      }
      h.Markup("</ul><p class=\"mt-3 border-t border-gray-100 pt-3 text-xs text-gray-600\">")
          .Text(Tf(ctx, "ll.tribunal.doc_summary", TfCount(ctx, "count.documents", static_cast<long>(d.TotalDocs)),
                   TfCount(ctx, "count.communications", static_cast<long>(d.CRMCount)),
                   TfCount(ctx, "count.signatures", static_cast<long>(d.SignatureCount))))
          .Markup("</p><form id=\"evidence-form\" method=\"POST\" class=\"mt-4\"")
          .Attr("action", "/app/tribunal/" + d.CaseID + "/evidence")
          .Attr("data-generating", T(ctx, "ll.tribunal.generating"))
          .Markup(">");
      // Has to be written between the form's opening and closing tags, or the token isn't posted
      // with it.
      CSRFField(h, ctx);
      // With nothing to select, the select-all box is absent too, which is why the script below
      // checks for it.
      if (!d.SelectableDocs.empty()) {
        h.Markup("<p class=\"mb-2 text-sm font-medium text-gray-800\">")
            .Text(T(ctx, "ll.tribunal.photos_label"))
            .Markup(
                "</p><div class=\"max-h-48 overflow-y-auto rounded border border-gray-200 p-2\"><label class=\"flex "
                "items-center gap-2 text-sm font-medium\"><input type=\"checkbox\" id=\"evidence-select-all\" checked> ")
            .Text(T(ctx, "ll.tribunal.select_all"))
            .Markup("</label>");
        // Every box starts ticked and shares the name doc_ids, so the form posts one value for
        // each ticked document. Browsers leave out unticked boxes, so clearing them all posts no
        // doc_ids. The select-all box has no name and is never posted.
        for (const auto& s : d.SelectableDocs)
          h.Markup("<label class=\"flex items-center gap-2 text-sm\"><input type=\"checkbox\" name=\"doc_ids\" checked")
              .Attr("value", s.ID)
              .Markup("> <span>")
              .Text(s.Filename)
              .Markup("</span> <span class=\"text-xs text-gray-600\">(")
              .Text(evidenceDocTypeLabel(ctx, s.DocType) + ", " + s.CreatedDate)
              .Markup(")</span></label>");
        h.Markup("</div>");
      }
      h.Markup("<div class=\"mt-4 flex justify-end\">");
      // Both branches leave the button open; its label and closing tag are written once after
      // them.
      if (d.MissingTenancyAgreement)
        h.Markup(
             "<button type=\"submit\" disabled class=\"cursor-not-allowed rounded-lg bg-gray-300 px-4 py-2 text-sm "
             "font-medium text-gray-700\"")
            .Attr("title", T(ctx, "ll.tribunal.tip_missing_docs"))
            .Markup(">");
      else
        h.Markup(
            "<button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white "
            "hover:bg-indigo-700\">");
      h.Text(T(ctx, "ll.tribunal.generate_btn")).Markup("</button></div></form></div>");
    });
    // Comes after the form because it looks up the elements as soon as it runs. Disabling the
    // button on submit blocks a second click, and its waiting text is read from data-generating,
    // which keeps translated text out of the script.
    InlineScript(
        h, ctx,
        "(function(){var f=document.getElementById('evidence-form');if(!f)return;"
        "f.addEventListener('submit',function(){var b=f.querySelector('button[type=submit]');"
        "if(b){b.disabled=true;b.textContent=f.getAttribute('data-generating');}});"
        "var all=document.getElementById('evidence-select-all');if(all)all.addEventListener('change',function(){"
        "f.querySelectorAll('input[name=doc_ids]').forEach(function(c){c.checked=all.checked;});});})();");
    if (!d.Packages.empty()) {
      Card(h, [&](Html& h) {
        h.Markup("<div class=\"p-5\"><h2 class=\"mb-2 text-base font-semibold text-gray-900\">")
            .Text(T(ctx, "ll.tribunal.generated_bundles"))
            .Markup("</h2><ul class=\"divide-y divide-gray-100\">");
        for (const auto& p : d.Packages) packageRow(h, ctx, d.CaseID, p);
        h.Markup("</ul></div>");
      });
    }
    // The last markup closes two divs: this tip and the page container opened before the case
    // summary.
    h.Markup("<div class=\"rounded-lg border border-blue-200 bg-blue-50 p-3 text-sm text-blue-900\">")
        .Raw(SafeHtml::Trusted(T(ctx, "ll.tribunal.print_tip_html")))
        .Markup("</div></div>");
  });
}

}  // namespace html
