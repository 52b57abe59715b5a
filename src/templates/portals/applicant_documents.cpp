// The applicant's documents page.
#include "templates/portals/applicant_documents.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {
namespace {

// Builds the documents page from one table of type keys and label keys. That table fills the
// upload form's dropdown, gives other code the list of keys and turns a stored key back into a
// translated label, so a type added there reaches all three. The page callback runs inside
// ApplicantApp: it writes the upload card or a storage notice, then the table of documents with a
// delete form per row, and last the page's script.
struct DocType {
  std::string_view key, label;
};
// Table order is dropdown order, and as no option is marked selected, a browser starts on the
// first entry. The keys are also spelled out in the hint boxes of the upload card, so renaming one
// here means changing it there too. Documents already stored under a removed key would show the
// "other" label.
constexpr DocType kTypes[] = {
    {"id_passport", "docs.type_passport"},
    {"id_licence", "docs.type_licence"},
    {"proof_income", "docs.type_proof_income"},
    {"employment_letter", "docs.type_employment"},
    {"criminal_record", "docs.type_criminal"},
    {"drug_test", "docs.type_drug_test"},
    {"credit_report", "docs.type_credit"},
    {"reference_letter", "docs.type_reference"},
    {"rental_history", "docs.type_rental"},
    {"cv", "docs.type_cv"},
    {"other", "docs.type_other"},
};

// What the file input offers: only the kinds the upload accepts.
constexpr std::string_view kAccept = ".pdf,.jpg,.jpeg,.png,.webp,.gif,.docx,.xlsx,.csv,.txt";

// Leaves its div open: the caller writes the content and must close it. The types argument is a
// space-separated list of keys from the table, so one hint can serve several types. The box starts
// with the hidden class. cls goes out as raw markup, so pass only literals.
void hintBox(Html& h, std::string_view id, std::string_view types, std::string_view cls) {
  h.Markup("<div").Attr("id", id).Attr("data-doc-hint-for", types);
  h.Markup(" class=\"hidden rounded-md border px-3 py-2 text-sm ").Markup(cls).Markup("\">");
}

void uploadCard(Html& h, const http::RequestContext& ctx) {
  Card(h, [&](Html& h) {
    h.Markup("<h2 class=\"text-lg font-semibold text-gray-900 mb-3\">")
        .Text(T(ctx, "docs.upload_a_document"))
        .Markup("</h2>");
    // The multipart encoding is what makes the browser send the file's bytes; with the default
    // encoding only its name would be posted.
    h.Markup("<form method=\"POST\" action=\"/apply/documents\" enctype=\"multipart/form-data\" class=\"space-y-3\">");
    CSRFField(h, ctx);
    h.Markup("<div><label for=\"doc_type\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "docs.document_type"))
        .Markup(
            "</label><select id=\"doc_type\" name=\"doc_type\" class=\"mt-1 block w-full rounded-md border "
            "border-gray-300 px-3 py-2 text-sm\">");
    for (const auto& t : kTypes)
      h.Markup("<option").Attr("value", t.key).Markup(">").Text(T(ctx, t.label)).Markup("</option>");
    // The accept list only steers the browser's file picker and does not stop another kind from
    // being posted. On devices that support it, capture asks for the camera.
    h.Markup("</select></div><div><label for=\"file\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "label.file"))
        .Markup("</label><input type=\"file\" id=\"file\" name=\"file\" required capture=\"environment\"")
        .Attr("accept", kAccept)
        .Markup(
            " aria-describedby=\"file-hint\" class=\"mt-1 block w-full text-sm\"><p id=\"file-hint\" class=\"mt-1 "
            "text-xs text-gray-600\">")
        .Text(T(ctx, "docs.file_hint"))
        .Markup("</p></div>");
    // Tied to two keys, so proof_income and employment_letter share this one hint.
    hintBox(h, "doc-income-hint", "proof_income employment_letter", "border-teal-200 bg-teal-50 text-teal-900");
    h.Text(T(ctx, "docs.ready_income_hint")).Markup(" <a href=\"/apply/income\" class=\"font-medium underline\">");
    h.Text(T(ctx, "docs.ready_income_link")).Markup("</a></div>");
    hintBox(h, "doc-credit-hint", "credit_report", "border-purple-200 bg-purple-50 text-purple-900");
    h.Text(T(ctx, "docs.credit_current_hint")).Markup("</div>");
    hintBox(h, "doc-criminal-hint", "criminal_record", "border-blue-200 bg-blue-50 text-blue-900");
    h.Text(T(ctx, "docs.criminal_hint"))
        .Markup(
            " <a href=\"https://www.justice.govt.nz/criminal-records/get-your-own/\" target=\"_blank\" "
            "rel=\"noopener\" class=\"font-medium underline\">www.justice.govt.nz</a></div>");
    hintBox(h, "doc-id-hint", "id_passport id_licence", "border-amber-200 bg-amber-50 text-amber-900");
    h.Markup("<p class=\"font-semibold\">").Text(T(ctx, "docs.id_protected")).Markup("</p><p>");
    h.Text(T(ctx, "docs.id_protected_detail")).Markup("</p></div>");
    h.Markup(
         "<button type=\"submit\" class=\"rounded-md bg-teal-700 px-4 py-2 text-sm font-medium text-white "
         "hover:bg-teal-800\">")
        .Text(T(ctx, "btn.upload"))
        .Markup("</button></form>");
  });
}

}  // namespace

// The list is built on the first call and kept for the life of the program, so the returned
// reference stays valid. Its views point at the table's string literals and own nothing.
const std::vector<std::string_view>& applicantDocTypes() {
  static const std::vector<std::string_view> keys = [] {
    std::vector<std::string_view> v;
    for (const auto& t : kTypes) v.push_back(t.key);
    return v;
  }();
  return keys;
}

// Scans the table for an exact match: "cv" gives the text of docs.type_cv, while an empty or
// unknown key falls through to docs.type_other, so a row is never left without a label.
std::string applicantDocTypeLabelI18n(const http::RequestContext& ctx, std::string_view docType) {
  for (const auto& t : kTypes)
    if (t.key == docType) return T(ctx, t.label);
  return T(ctx, "docs.type_other");
}

// storeAvailable governs only the upload card and the empty-list message; documents passed in are
// listed either way, with their delete buttons. flash is handed on to the layout.
void ApplicantDocumentsPage(Html& h, const http::RequestContext& ctx, std::string_view flash,
                            const std::vector<ApplicantDoc>& docs, bool storeAvailable) {
  ApplicantApp(
      h, ctx, T(ctx, "docs.title"), "documents",
      [&](Html& h) {
        h.Markup("<h1 class=\"text-2xl font-bold text-gray-900 mb-4\">").Text(T(ctx, "docs.title")).Markup("</h1>");
        if (!storeAvailable)
          h.Markup(
               "<div class=\"rounded-md border border-amber-200 bg-amber-50 px-3 py-2 text-sm text-amber-900 mb-4\">")
              .Text(T(ctx, "docs.storage_unavailable"))
              .Markup("</div>");
        else uploadCard(h, ctx);
        if (!docs.empty()) {
          h.Markup(
              "<div class=\"mt-6 overflow-x-auto rounded-lg border border-gray-200 bg-white\" tabindex=\"0\"><table class=\"min-w-full "
              "text-sm\"><thead class=\"bg-gray-50 text-left text-gray-700\"><tr>");
          for (std::string_view k : {"label.type", "label.file", "label.size", "label.uploaded"})
            h.Markup("<th scope=\"col\" class=\"px-3 py-2 font-medium\">").Text(T(ctx, k)).Markup("</th>");
          h.Markup("<th scope=\"col\" class=\"px-3 py-2 font-medium text-right\">").Text(T(ctx, "label.actions"));
          h.Markup("</th></tr></thead><tbody>");
          for (const auto& d : docs) {
            h.Markup("<tr class=\"border-t border-gray-100\"><td class=\"px-3 py-2\">")
                .Text(applicantDocTypeLabelI18n(ctx, d.DocType))
                .Markup("</td><td class=\"px-3 py-2\">");
            // A document without a URL still gets its row, with the file name as plain text
            // instead of a link.
            if (d.URL.empty()) h.Text(d.Filename);
            else
              h.Markup("<a target=\"_blank\" rel=\"noopener\" class=\"text-teal-800 underline\"")
                  .URLAttr("href", d.URL)
                  .Markup(">")
                  .Text(d.Filename)
                  .Markup("</a>");
            h.Markup("</td><td class=\"px-3 py-2\">").Text(std::to_string(d.SizeKB) + " KB");
            h.Markup("</td><td class=\"px-3 py-2\">").Text(d.Date).Markup("</td><td class=\"px-3 py-2 text-right\">");
            // Each row has its own form with the document's ID in the path, so an ID of 42 posts
            // to /apply/documents/42/delete. Deleting changes data, hence a POST and not a link.
            h.Markup("<form method=\"POST\"")
                .Attr("action", "/apply/documents/" + d.ID + "/delete")
                .Attr("data-confirm", T(ctx, "ap.docs.confirm_delete"))
                .Markup(">");
            // Repeated per row because a browser posts only the fields of the form that was
            // submitted.
            CSRFField(h, ctx);
            h.Markup(
                 "<button type=\"submit\" class=\"text-xs text-red-700 border border-red-200 rounded px-2 py-1 "
                 "hover:text-red-900\">")
                .Text(T(ctx, "btn.delete"))
                .Markup("</button></form></td></tr>");
          }
          h.Markup("</tbody></table></div>");
        } else if (storeAvailable) {
          // Shown only when the store is available; otherwise the notice above stands alone, since
          // an empty list then need not mean that nothing was uploaded.
          h.Markup("<p class=\"mt-6 text-center text-sm text-gray-600\">")
              .Text(T(ctx, "docs.no_documents_yet"))
              .Markup("</p>");
        }
        // defer runs the script after the page is parsed, so the elements above exist by then. It
        // is written in every state of the page, including those without the upload form or the
        // table.
        h.Markup("<script").Attr("src", staticURL("/static/applicant-profile.js")).Markup(" defer></script>");
      },
      flash);
}

}  // namespace html
