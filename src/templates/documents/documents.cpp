// The document library list and the upload form.
#include "templates/documents/documents.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "http/url.h"
#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/search_picker.h"
#include "templates/shell_parts.h"

namespace html {
namespace {

// Renders the document library and the upload form as HTML, from data the caller has already
// loaded. The library page draws filter chips, whose links are worked out by docChipURL, and then
// one table row per document, with documentActions adding the row's controls. Output appears in
// the order of the calls on h, and many tags and attributes are opened in one call and closed in a
// later one, so calls cannot be moved freely. Fixed markup goes through Markup, which writes tags
// as given, while names, labels and addresses from data go through Text, Attr or URLAttr; keep to
// that split.
constexpr std::string_view kDocTypes[] = {"tenancy_agreement",
                                          "condition_report",
                                          "inspection_report",
                                          "bond_lodgement",
                                          "bond_release",
                                          "rent_increase_notice",
                                          "tenancy_notice",
                                          "healthy_homes",
                                          "tribunal_document",
                                          "insurance",
                                          "invoice",
                                          "correspondence",
                                          "maintenance_report",
                                          "other"};

// The instant's date in the account's zone, "DD/MM/YYYY".
std::string ddmmyyyy(const http::RequestContext& ctx, std::chrono::system_clock::time_point t) {
  // The instant is moved to local time before it is cut to a day; the other way round would give
  // the UTC date. In a zone 13 hours ahead, 20:00 UTC on 3 March is already 4 March. floor rounds
  // down for instants before 1970 too.
  std::chrono::year_month_day ymd{
      std::chrono::floor<std::chrono::days>(jurisdiction::FromContext(ctx).Location().ToLocal(t))};
  // The casts turn the calendar types into plain numbers that the format can pad, so 4 March 2025
  // gives "04/03/2025".
  return fmt::format("{:02}/{:02}/{:04}", static_cast<unsigned>(ymd.day()), static_cast<unsigned>(ymd.month()),
                     static_cast<int>(ymd.year()));
}

std::string lower(std::string_view s) {
  std::string out(s);
  // Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
  // negative values, which the bytes of accented UTF-8 letters are where char is signed.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const char* boolAttr(bool v) { return v ? "true" : "false"; }

// A filter chip: a link to the library with the chip chosen or unchosen; chosen chips are marked
// for screen readers too.
void chip(Html& h, const DocumentsView& v, std::string_view filter, std::string_view label) {
  // "all" is not stored as a choice: it counts as active when nothing is chosen. With "signed"
  // chosen, the "signed" chip is active and "all" is not.
  const bool active =
      filter == "all" ? v.Chosen.empty() : std::find(v.Chosen.begin(), v.Chosen.end(), filter) != v.Chosen.end();
  // The class attribute is left open here, the next call adds the colours, and the call after that
  // writes the closing quote before the other attributes.
  h.Markup("<a class=\"doc-chip px-3 py-1 rounded-full text-xs font-medium ");
  h.Markup(active ? "bg-indigo-600 text-white" : "bg-gray-100 text-gray-700 hover:bg-gray-200");
  h.Markup("\"").Attr("href", docChipURL(v, filter)).Attr("data-filter", filter);
  if (active) h.Markup(" aria-current=\"true\"");
  h.Markup(">").Text(label).Markup("</a>");
}

// Rename, delete (never for a signed document), the tenant's view of a tenancy's document and the
// certified copy of a signed PDF.
void documentActions(Html& h, const http::RequestContext& ctx, const model::Document& d) {
  // Starts with a space because it is appended to a class list already begun with the colour;
  // without it the two class names would run together. The caller writes the closing quote.
  constexpr std::string_view kLink = " ml-2 text-sm hover:underline";
  h.Markup("<div class=\"mt-1 flex flex-wrap justify-end items-center gap-x-2\">");
  // Any one of a signature, an e-signing request or a retention date hides the rename button. The
  // button submits nothing itself: the document's ID and the translated texts sit in data
  // attributes for the page's script. data-current holds the name the row shows as its title,
  // which is the description or, when that is empty, the filename.
  if (!d.HasSignatures && d.ESignTotal == 0 && !d.RetentionUntil)
    h.Markup("<button type=\"button\" data-action=\"doc-rename\" class=\"text-indigo-700")
        .Markup(kLink)
        .Markup("\"")
        .Attr("data-doc", d.ID)
        .Attr("data-current", d.Description.empty() ? d.Filename : d.Description)
        .Attr("data-prompt", T(ctx, "ll.docs.rename_prompt"))
        .Attr("data-failed", T(ctx, "ll.docs.rename_failed"))
        .Attr("aria-label", T(ctx, "ll.docs.rename") + ": " + d.Filename)
        .Markup(">")
        .Text(T(ctx, "ll.docs.rename"))
        .Markup("</button>");
  // A tenancy ID that is absent and one that is empty both mean no tenancy, and then there is
  // nobody to share with.
  if (d.TenancyID && !d.TenancyID->empty()) {
    // Sharing changes stored state, so it is a POST form with its own CSRF field and not a link.
    // The address is the same for sharing and unsharing and the form does not send the wanted
    // state; only the label follows SharedWithTenant.
    h.Markup("<form method=\"POST\" class=\"inline\"")
        .Attr("action", "/app/documents/" + d.ID + "/share-tenant")
        .Markup(">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"text-indigo-700")
        .Markup(kLink)
        .Markup("\"")
        .Attr("aria-label",
              T(ctx, d.SharedWithTenant ? "ll.docs.unshare_tenant" : "ll.docs.share_tenant") + ": " + d.Filename)
        .Markup(">")
        .Text(T(ctx, d.SharedWithTenant ? "ll.docs.unshare_tenant" : "ll.docs.share_tenant"))
        .Markup("</button></form>");
  }
  // Both conditions are needed: a signed file of another content type gets no link to a certified
  // copy.
  if (d.HasSignatures && d.ContentType == "application/pdf")
    h.Markup("<a class=\"text-indigo-700")
        .Markup(kLink)
        .Markup("\"")
        .URLAttr("href", "/app/documents/" + d.ID + "/download-certified")
        .Attr("aria-label", T(ctx, "ll.docs.certified_copy") + ": " + d.Filename)
        .Markup(">")
        .Text(T(ctx, "ll.docs.certified_copy"))
        .Markup("</a>");
  if (!d.HasSignatures)
    h.Markup("<button type=\"button\" data-action=\"doc-delete\" class=\"text-red-700")
        .Markup(kLink)
        .Markup("\"")
        .Attr("data-doc", d.ID)
        .Attr("data-confirm", T(ctx, "ll.docs.delete_confirm"))
        .Attr("data-failed", T(ctx, "ll.docs.delete_failed"))
        .Attr("aria-label", T(ctx, "ll.docs.delete") + ": " + d.Filename)
        .Markup(">")
        .Text(T(ctx, "ll.docs.delete"))
        .Markup("</button>");
  h.Markup("</div>");
}

}  // namespace

// Gives the reader's text for a stored type. An empty type returns at once, since its key would be
// the bare prefix. A type without a text is still shown legibly, with its underscores turned into
// spaces: "site_plan" would read "site plan".
std::string docTypeLabel(const http::RequestContext& ctx, std::string_view docType) {
  if (docType.empty()) return "";
  std::string key = "ll.doc_type." + std::string(docType);
  std::string label = T(ctx, key);
  // A result equal to the key is taken to mean that no text was found.
  if (label != key) return label;
  std::string out(docType);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

// Puts properties before the other options and orders each group by label without regard to ASCII
// case. Tenancy "Ann", property "rata st" and property "Birch Rd" come out as Birch Rd, rata st,
// Ann. The sort is stable, so options with equal labels keep the order they came in.
void sortDocFilterOptions(std::vector<DocFilterOption>& options) {
  std::stable_sort(options.begin(), options.end(), [](const DocFilterOption& a, const DocFilterOption& b) {
    // Labels are compared only within one kind. This expects a single kind besides "property",
    // since two different other kinds would compare as equal whatever their labels.
    if (a.Kind != b.Kind) return a.Kind == "property";
    return lower(a.Label) < lower(b.Label);
  });
}

// Builds the address a chip leads to by toggling its key in a copy of the current choice. With
// "general" chosen, the "signed" chip leads to "/app/documents?f=general&f=signed" and the
// "general" chip to "/app/documents". The "all" chip starts from an empty list and so drops every
// choice. Only filters are written, so a page number is not carried over to the new selection.
std::string docChipURL(const DocumentsView& v, std::string_view filter) {
  std::vector<std::string> chosen;
  if (filter != "all") {
    chosen = v.Chosen;
    auto it = std::find(chosen.begin(), chosen.end(), filter);
    if (it == chosen.end()) chosen.emplace_back(filter);
    else chosen.erase(it);
  }
  std::string url = "/app/documents";
  // The first filter follows "?" and later ones "&", all under the same name f. Keys are escaped
  // because those of properties and tenancies contain a colon and an ID.
  for (size_t i = 0; i < chosen.size(); ++i) url += (i ? "&f=" : "?f=") + http::QueryEscape(chosen[i]);
  return url;
}

// Draws the header, the chips and a card that holds one of three things: a no-match note, the
// guide for an empty library, or the table. docs holds just the rows to show, while view carries
// the filters and the page figures. The lambdas capture by reference, so they must run before this
// function returns.
void DocumentsPage(Html& h, const http::RequestContext& ctx, const std::vector<model::Document>& docs,
                   std::string_view flash, const DocumentsView& view) {
  App(h, ctx, {.title = T(ctx, "ll.docs.title"), .active = "documents", .flash = std::string(flash)}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.docs.title"), [&](Html& h) {
      h.Markup("<div class=\"flex items-center gap-2\">");
      HelpVideoButton(h, ctx, "documents");
      if (!docs.empty()) {
        // The button starts disabled and nothing in this markup enables it; that is left to the
        // page's script once documents are ticked.
        h.Markup(
             "<button type=\"button\" id=\"merge-btn\" data-action=\"doc-merge\" disabled "
             "class=\"px-3 py-2 text-sm font-medium rounded-lg border border-gray-300 bg-white text-gray-800 "
             "hover:bg-gray-50 disabled:opacity-50\"")
            .Attr("data-prompt", T(ctx, "ll.docs.merge_prompt"))
            .Markup(">")
            .Text(T(ctx, "ll.docs.merge_selected"))
            .Markup("</button>");
        // The merge is sent through this hidden form, because the button stands outside any form.
        // Both fields are empty here and have to be filled in the browser before it is submitted.
        h.Markup("<form id=\"merge-form\" method=\"POST\" action=\"/app/documents/merge\" hidden>");
        CSRFField(h, ctx);
        h.Markup("<input type=\"hidden\" name=\"doc_ids\"><input type=\"hidden\" name=\"filename\"></form>");
      }
      BtnPrimary(h, "/app/documents/upload", T(ctx, "ll.docs.add_document"));
      h.Markup("</div>");
    });
    // Pages.All has to count the documents before filtering. If it held the filtered count, a
    // choice that matches nothing would remove the chips, and with them the means to undo it. The
    // signature chips alone do not bring up the bar: there must also be an option or general
    // documents.
    if (view.Pages.All > 0 && (!view.Options.empty() || view.General)) {
      h.Markup("<nav id=\"doc-filters\" class=\"mb-4 flex flex-wrap items-center gap-2\"")
          .Attr("aria-label", T(ctx, "ll.docs.filter_label"))
          .Markup(">");
      chip(h, view, "all", T(ctx, "ll.docs.all"));
      if (view.General) chip(h, view, "general", T(ctx, "ll.docs.general"));
      // The key is the kind, a colon and the ID, such as "property:p1". It must be built exactly
      // as the entries of view.Chosen are, or the chip will not show as active and a click will
      // add the key again.
      for (const auto& o : view.Options) chip(h, view, o.Kind + ":" + o.ID, o.Label);
      h.Markup("<span class=\"text-gray-400\" aria-hidden=\"true\">|</span>");
      chip(h, view, "signed", T(ctx, "ll.docs.signed"));
      chip(h, view, "esigned", T(ctx, "ll.docs.esigned"));
      h.Markup("</nav>");
    }
    Card(h, [&](Html& h) {
      // This check has to come before the plain empty check below, or a filter that matches
      // nothing would be answered with the guide for a new library.
      if (docs.empty() && view.Pages.All > 0) {
        h.Markup("<p id=\"documents-no-match\" class=\"p-6 text-sm text-gray-700\">")
            .Text(T(ctx, "ll.docs.no_match"))
            .Markup("</p>");
        // Ends only the card's lambda, so the rest of the page is still written.
        return;
      }
      if (docs.empty()) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.docs.empty"), GuideDocuments());
        return;
      }
      // The tabindex lets keyboard users focus the box and scroll a table wider than the screen.
      h.Markup(
          "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\">");
      h.Markup("<thead class=\"bg-gray-50\"><tr><th scope=\"col\" class=\"px-4 py-3\"><span class=\"sr-only\">")
          .Text(T(ctx, "ll.docs.merge_selected"))
          .Markup("</span></th>");
      // These five headings stand between one for the checkbox and one for the actions, both
      // visible to screen readers only. That makes seven columns, and each row below must write
      // seven cells, even when one is empty.
      for (auto key :
           {"ll.docs.col_document", "ll.docs.type", "ll.docs.col_linked_to", "ll.docs.size", "ll.docs.uploaded"})
        h.Markup("<th scope=\"col\" class=\"px-4 py-3 text-left text-xs font-medium text-gray-600 uppercase\">")
            .Text(T(ctx, key))
            .Markup("</th>");
      h.Markup("<th scope=\"col\" class=\"px-4 py-3\"><span class=\"sr-only\">").Text(T(ctx, "ll.docs.col_actions"));
      h.Markup("</span></th></tr></thead><tbody id=\"doc-tbody\" class=\"divide-y divide-gray-100\">");
      for (const auto& d : docs) {
        // True as soon as an e-signing request exists, finished or not, so it is separate from
        // HasSignatures.
        bool esigned = d.ESignTotal > 0;
        h.Markup("<tr class=\"doc-row\"").Attr("id", "doc-" + d.ID);
        // A missing property or tenancy becomes an empty attribute, so the row has both attributes
        // in either case. The row's tag stays open until the last attribute has been written.
        h.Attr("data-doc-property", d.PropertyID.value_or("")).Attr("data-doc-tenancy", d.TenancyID.value_or(""));
        h.Attr("data-doc-signed", boolAttr(d.HasSignatures)).Attr("data-doc-esigned", boolAttr(esigned)).Markup(">");
        h.Markup("<td class=\"px-4 py-3\">");
        // Only PDFs can be ticked for merging. For other files the cell stays empty, which keeps
        // the columns aligned.
        if (d.ContentType == "application/pdf")
          h.Markup("<input type=\"checkbox\" class=\"doc-select h-4 w-4\" data-change=\"doc-select\"")
              .Attr("value", d.ID)
              .Attr("aria-label", Tf(ctx, "ll.docs.select_doc", d.Filename))
              .Markup(">");
        h.Markup("</td><td class=\"px-4 py-3\">");
        // The description serves as the title with the filename beneath it; without a description
        // the filename takes the title's place and is not repeated.
        if (!d.Description.empty()) {
          h.Markup("<div class=\"font-medium text-gray-900\">").Text(d.Description).Markup("</div>");
          h.Markup("<div class=\"text-xs text-gray-600\">").Text(d.Filename).Markup("</div>");
        } else {
          h.Markup("<div class=\"font-medium text-gray-900\">").Text(d.Filename).Markup("</div>");
        }
        h.Markup("</td><td class=\"px-4 py-3 text-gray-700\">").Text(docTypeLabel(ctx, d.DocType));
        h.Markup("</td><td class=\"px-4 py-3\">");
        if (!d.PropertyName.empty()) h.Markup("<div class=\"text-gray-900\">").Text(d.PropertyName).Markup("</div>");
        if (!d.TenancyLabel.empty())
          h.Markup("<div class=\"text-xs text-indigo-700\">").Text(d.TenancyLabel).Markup("</div>");
        h.Markup("</td><td class=\"px-4 py-3 text-gray-700 whitespace-nowrap\">").Text(fmtFileSize(d.SizeBytes));
        h.Markup("</td><td class=\"px-4 py-3 text-gray-700 whitespace-nowrap\">").Text(ddmmyyyy(ctx, d.CreatedAt));
        h.Markup("</td><td class=\"px-4 py-3 text-right whitespace-nowrap\">");
        // A document without a download address gets no link, but its signing links and actions
        // are still drawn.
        if (!d.DownloadURL.empty()) {
          h.Markup("<a class=\"text-indigo-700 hover:underline font-medium\"").URLAttr("href", d.DownloadURL);
          h.Attr("title", T(ctx, "ll.docs.tip_download"))
              .Attr("aria-label", T(ctx, "btn.download") + ": " + d.Filename);
          h.Markup(">").Text(T(ctx, "btn.download")).Markup("</a>");
        }
        // Signing: the request's status while e-signing runs, the signature once signed, else the
        // ways to sign a document whose hash is known.
        if (d.ESignTotal > 0 && routeExists(ctx, "/app/esign/" + d.ESignRequestID)) {
          // Yellow while signatures are pending, green once none are. One pending signature has
          // its own text because the counted text is for several: 1 uses awaiting_one, 3 uses
          // awaiting_n with the number.
          h.Markup(" <a class=\"ml-2 inline-block rounded-full px-2 py-0.5 text-xs font-medium ")
              .Markup(d.ESignPending > 0 ? "bg-yellow-100 text-yellow-900" : "bg-green-100 text-green-900")
              .Markup("\"")
              .URLAttr("href", "/app/esign/" + d.ESignRequestID)
              .Markup(">")
              .Text(d.ESignPending > 0
                        ? (d.ESignPending == 1 ? T(ctx, "esign.awaiting_one")
                                               : Tf(ctx, "esign.awaiting_n", static_cast<long>(d.ESignPending)))
                        : T(ctx, "ll.docs.signed_mark"))
              .Markup("</a>");
        } else if (d.HasSignatures && !d.SignatureID.empty()) {
          // An e-signed document also ends up here when the page of its request has no route,
          // provided it has a signature to show.
          h.Markup(" <a class=\"ml-2 text-green-800 hover:underline text-sm\" target=\"_blank\" rel=\"noopener\"")
              .URLAttr("href", "/verify/" + d.SignatureID)
              .Markup(">")
              .Text(T(ctx, "ll.docs.view_signature"))
              .Markup("</a>");
        } else if (!d.SHA256.empty() && d.ESignTotal == 0) {
          // Each way of signing is offered only when its route exists, so the row never links to a
          // page that is not served. The branch also requires that no e-signing request exists, so
          // a document already sent out is not offered for signing again.
          if (routeExists(ctx, "/app/documents/" + d.ID + "/sign"))
            h.Markup(" <a class=\"ml-2 text-indigo-700 hover:underline text-sm\"")
                .URLAttr("href", "/app/documents/" + d.ID + "/sign")
                .Attr("aria-label", T(ctx, "ll.docs.sign_action") + ": " + d.Filename)
                .Markup(">")
                .Text(T(ctx, "ll.docs.sign_action"))
                .Markup("</a>");
          // Tested on its own and not as an alternative to the link above, so a document can show
          // both.
          if (routeExists(ctx, "/app/documents/" + d.ID + "/esign"))
            h.Markup(" <a class=\"ml-2 text-indigo-700 hover:underline text-sm\"")
                .URLAttr("href", "/app/documents/" + d.ID + "/esign")
                .Attr("aria-label", T(ctx, "ll.docs.esign_action") + ": " + d.Filename)
                .Markup(">")
                .Text(T(ctx, "ll.docs.esign_action"))
                .Markup("</a>");
        }
        documentActions(h, ctx, d);
        // The date is shown in the account's zone, like the upload date. The same field hides the
        // rename button in documentActions.
        if (d.RetentionUntil)
          h.Markup("<div class=\"text-xs text-gray-600\">")
              .Text(Tf(ctx, "ll.docs.retained_until", ddmmyyyy(ctx, *d.RetentionUntil)))
              .Markup("</div>");
        h.Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
      // A single page needs no pager. docs.size() is the number of rows on this page, not in the
      // whole library.
      if (view.Pages.Pages > 1) ListPager(h, ctx, view.Pages, docs.size(), "documents-count");
      // Loaded only along with the table. That matches the merge button, which is likewise drawn
      // only when there are documents.
      h.Markup("<script").Attr("src", staticURL("/static/documents.js")).Markup("></script>");
    });
  });
}

// Draws the upload form with an optional error message on top. It is given no earlier input, so
// after an error the fields start afresh. Property and tenancy can each appear as a plain list or
// as a search box, and both forms use the same field name, property_id or tenancy_id.
void DocumentUploadPage(Html& h, const http::RequestContext& ctx, const DocumentUploadChoices& choices,
                        std::string_view errMsg) {
  const auto& props = choices.Properties;
  const auto& tenancies = choices.Tenancies;
  constexpr std::string_view kInput =
      "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
  App(h, ctx, {.title = T(ctx, "ll.docs.page_add_title"), .active = "documents"}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.docs.page_add_title"), [&](Html& h) {
      h.Markup("<a href=\"/app/documents\" class=\"text-sm text-gray-600 hover:text-gray-900\">← ")
          .Text(T(ctx, "ll.docs.title"))
          .Markup("</a>");
    });
    h.Markup("<div class=\"max-w-xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6 space-y-4\">");
      if (!errMsg.empty())
        h.Markup("<div role=\"alert\" class=\"rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
            .Text(errMsg)
            .Markup("</div>");
      h.Markup("<p class=\"text-sm text-gray-700\">").Text(T(ctx, "ll.docs.upload_note")).Markup("</p>");
      h.Markup("<div class=\"rounded-lg bg-blue-50 p-3 text-sm text-blue-900\"><p><strong>")
          .Text(T(ctx, "ll.docs.upload_formats"))
          .Markup("</strong> ")
          .Text(T(ctx, "ll.docs.upload_formats_list"))
          .Markup("</p><p class=\"mt-1\">")
          .Text(T(ctx, "ll.docs.max_size_detail"))
          .Markup("</p></div>");
      // Starts empty and hidden, for a message set in the browser about the chosen file's size.
      // Errors reported by the server appear in the separate block above.
      h.Markup(
          "<div id=\"file-size-error\" role=\"alert\" class=\"hidden rounded-lg border border-red-200 bg-red-50 p-3 "
          "text-sm text-red-800\"></div>");
      // The multipart encoding is required: without it a browser sends the file's name and not its
      // contents.
      h.Markup(
          "<form id=\"upload-form\" method=\"POST\" action=\"/app/documents\" enctype=\"multipart/form-data\" "
          "class=\"space-y-4\">");
      CSRFField(h, ctx);
      FormGroup(h, "file", T(ctx, "ll.docs.lbl_file"), [&](Html& h) {
        // accept only narrows the browser's file chooser and does not decide what the server
        // takes. Keep the list in step with the formats named in the note above. capture asks
        // phones for the rear camera.
        h.Markup(
            "<input type=\"file\" id=\"file\" name=\"file\" required capture=\"environment\" data-change=\"doc-file\" "
            "accept=\".pdf,.jpg,.jpeg,.png,.webp,.gif,.heic,.heif,.doc,.docx,.xls,.xlsx,.txt,.csv\" class=\"block w-full text-sm\">");
      });
      FormGroup(h, "description", T(ctx, "ll.docs.lbl_description"), [&](Html& h) {
        // Browsers count maxlength in UTF-16 units, so an emoji can use up two of the 200, and the
        // text can be longer than 200 bytes in UTF-8.
        h.Markup("<input type=\"text\" id=\"description\" name=\"description\" maxlength=\"200\"")
            .Attr("placeholder", T(ctx, "ll.docs.desc_placeholder"))
            .Markup(" class=\"")
            .Markup(kInput)
            .Markup("\">");
      });
      FormGroup(h, "doc_type", T(ctx, "ll.docs.lbl_doc_type"), [&](Html& h) {
        h.Markup("<select id=\"doc_type\" name=\"doc_type\" class=\"").Markup(kInput).Markup("\">");
        // The options follow the order of kDocTypes and post the stored value, while the reader
        // sees the translated label. "other" is preselected, so a type is sent even when the user
        // picks none. A new type needs an entry in that list and a text under "ll.doc_type.";
        // without the text, docTypeLabel shows the name with spaces.
        for (auto t : kDocTypes) {
          h.Markup("<option").Attr("value", t);
          if (t == "other") h.Markup(" selected");
          h.Markup(">").Text(docTypeLabel(ctx, t)).Markup("</option>");
        }
        h.Markup("</select>");
      });
      // With this flag set the list of properties is not read at all, and the user searches for
      // one instead.
      if (choices.PropertySearch) {
        SingleSearchPicker(h, ctx,
                           {.inputID = "property-search",
                            .field = "property_id",
                            .searchURL = "/app/properties/search",
                            .label = T(ctx, "ll.docs.lbl_property")},
                           kPropertyPickerTexts, std::nullopt);
      } else {
        FormGroup(h, "property_id", T(ctx, "ll.docs.lbl_property"), [&](Html& h) {
          // The first option has an empty value and stands for no property. The data-change name
          // lets the script narrow the tenancies below to the chosen property.
          h.Markup("<select id=\"property_id\" name=\"property_id\" data-change=\"doc-filter-tenancies\" class=\"")
              .Markup(kInput)
              .Markup("\"><option value=\"\">")
              .Text(T(ctx, "ll.docs.lbl_none"))
              .Markup("</option>");
          for (const auto& p : props)
            h.Markup("<option")
                .Attr("value", p.ID)
                .Markup(">")
                .Text(p.AddressLine1 + ", " + p.City)
                .Markup("</option>");
          h.Markup("</select>");
        });
      }
      if (choices.TenancySearch) {
        // searchWith names the property field, so that the search can take the chosen property
        // into account. The search address already has a query, so further parameters must be
        // joined with "&".
        SingleSearchPicker(h, ctx,
                           {.inputID = "tenancy-search",
                            .field = "tenancy_id",
                            .searchURL = "/app/tenancies/search?all=1",
                            .label = T(ctx, "ll.docs.lbl_tenancy"),
                            .searchWith = "property_id"},
                           {"ll.templates.tenancy_search_hint", "ll.templates.tenancy_matches",
                            "ll.templates.tenancy_chosen", "ll.templates.tenancy_none_found"},
                           std::nullopt);
      } else if (!tenancies.empty()) {
        // With no tenancies and no search the field is left out entirely, and the form then posts
        // no tenancy_id.
        FormGroup(h, "tenancy_id", T(ctx, "ll.docs.lbl_tenancy"), [&](Html& h) {
          h.Markup("<select id=\"tenancy_id\" name=\"tenancy_id\" class=\"")
              .Markup(kInput)
              .Markup("\"><option value=\"\">")
              .Text(T(ctx, "ll.docs.lbl_none"))
              .Markup("</option>");
          // Each option carries its property's ID, which is what the property list's script needs
          // to tell which tenancies belong to the choice.
          for (const auto& t : tenancies)
            h.Markup("<option")
                .Attr("value", t.ID)
                .Attr("data-property", t.PropertyID)
                .Markup(">")
                .Text(t.Label)
                .Markup("</option>");
          h.Markup("</select>");
        });
      }
      h.Markup(
           "<div class=\"flex items-center gap-3\"><button type=\"submit\" id=\"upload-btn\" class=\"px-4 py-2 "
           "bg-indigo-600 text-white text-sm font-medium rounded-lg hover:bg-indigo-700\">")
          .Text(T(ctx, "ll.docs.upload_btn"))
          .Markup("</button><a href=\"/app/documents\" class=\"text-sm text-gray-700 hover:underline\">")
          .Text(T(ctx, "btn.cancel"))
          .Markup("</a></div></form></div>");
    });
    // Closes the width-limiting box opened before the card. The script comes after the form, so
    // the elements it works on already exist when it runs.
    h.Markup("</div><script").Attr("src", staticURL("/static/documents.js")).Markup("></script>");
    // Written once even when both fields are search boxes, and left out when both are plain lists.
    if (choices.PropertySearch || choices.TenancySearch) SearchPickerScript(h);
  });
}

}  // namespace html
