// The statement import's pages. Every statement text is escaped; only our own catalogue markup
// (the export instructions, the mapping hint) is written as it stands.
#include "templates/banking/csv_import.h"

#include <string>

#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Serves as the upload page's address and as the prefix of the addresses that belong to one
// import, which add "/" and the import ID.
constexpr std::string_view kImport = "/app/transactions/import";
constexpr std::string_view kBtn =
    "inline-flex items-center rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700";
constexpr std::string_view kLink = "text-sm text-gray-600 hover:text-gray-900";
constexpr std::string_view kCsvImportInputCls =
    "block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";

// The arrow entity goes through Markup because Text would escape its ampersand and show the
// entity's letters. The translated label goes through Text.
void backToUpload(Html& h, const http::RequestContext& ctx) {
  h.Markup("<a").Attr("href", kImport).Attr("class", kLink).Markup(">&larr; ").Text(T(ctx, "ll.csv.upload_different"));
  h.Markup("</a>");
}

// The preview's header box ticks or clears every new line of the page; one change event then
// posts the page's ticks (the table body posts on any change of a box inside it).
constexpr std::string_view kPreviewScript = R"JS((function () {
  var all = document.getElementById('select-all');
  if (!all) return;
  all.addEventListener('click', function () {
    var boxes = document.querySelectorAll('input.import-cb');
    boxes.forEach(function (b) { b.checked = all.checked; });
    if (boxes.length) boxes[0].dispatchEvent(new Event('change', { bubbles: true }));
  });
})();)JS";

// Writes the value as an attribute, so quotes and angle brackets in a statement cannot end the tag
// early. The mapping form relies on this to carry the whole CSV text.
void hidden(Html& h, const std::string& name, std::string_view value) {
  h.Markup("<input type=\"hidden\"").Attr("name", name).Attr("value", value).Markup(">");
}

}  // namespace

// Turns a zero-based column index into spreadsheet letters: 0 is A, 25 is Z, 26 is AA. A negative
// index gives an empty string.
std::string csvColLetter(std::int64_t index) {
  if (index < 0) return {};
  std::string out;
  // These letters have no zero digit, so 1 is taken off before both the remainder and the
  // division. The lowest letter comes out first, hence the insert at the front. Index 27 starts
  // with n = 28: 27 % 26 = 1 gives B, then n = 27 / 26 = 1 gives A, making "AB".
  for (std::int64_t n = index + 1; n > 0; n = (n - 1) / 26)
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

// Statement rows may be shorter than the header, so an index outside the row yields an empty cell
// instead of reading past the end.
std::string csvSafeCol(const std::vector<std::string>& row, std::int64_t i) {
  if (i < 0 || static_cast<std::uint64_t>(i) >= row.size()) return {};
  return row[static_cast<size_t>(i)];
}

void CSVImportPage(Html& h, const http::RequestContext& ctx, std::string_view flash) {
  const std::string title = T(ctx, "ll.csv.import_title");
  App(h, ctx, {.title = title, .active = "transactions", .flash = std::string(flash)}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) {
      h.Markup("<a href=\"/app/transactions\"").Attr("class", kLink).Markup(">&larr; ").Text(T(ctx, "ll.txn.title"));
      h.Markup("</a>");
    });
    h.Markup("<div class=\"mx-auto mt-4 max-w-2xl space-y-6\">");
    h.Markup("<div class=\"rounded-lg border border-blue-200 bg-blue-50 p-4 text-sm text-blue-900 space-y-1\">");
    // The instructions contain markup of their own and are written raw, which is only right
    // because no uploaded text is mixed into them. Australian contexts get their own text, and the
    // rest share the other one.
    h.Raw(SafeHtml::Trusted(
        T(ctx, jurisdiction::IsAU(ctx) ? "ll.csv.export_instructions_au_html" : "ll.csv.export_instructions_html")));
    h.Markup("</div>");
    Card(h, [&](Html& h) {
      // The multipart encoding is what makes the browser send the file's contents. With the
      // default form encoding only its name would be posted.
      h.Markup(
          "<form action=\"/app/transactions/import\" method=\"POST\" enctype=\"multipart/form-data\" "
          "class=\"space-y-4 p-5\">");
      CSRFField(h, ctx);
      FormGroup(h, "csv_file", T(ctx, "ll.csv.select_file"), [&](Html& h) {
        h.Markup(
            "<input type=\"file\" id=\"csv_file\" name=\"csv_file\" accept=\".csv\" required "
            "class=\"block w-full text-sm text-gray-700\">");
      });
      h.Markup("<button type=\"submit\"").Attr("class", kBtn).Markup(">").Text(T(ctx, "ll.csv.upload_preview"));
      h.Markup("</button></form>");
    });
    h.Markup("</div>");
  });
}

// Lets the user say what each column of an unrecognised layout means. The statement text, its file
// name and the two line settings travel along as hidden fields, so the preview request carries
// them together with the choices.
void CSVImportMappingPage(Html& h, const http::RequestContext& ctx, const CSVMappingData& d) {
  const std::string title = T(ctx, "ll.csv.mapping_title");
  // Pairs the value posted for a column with the catalogue key of its label. The skip entry has to
  // stay first: no option is marked as selected, so the browser starts each list on the first one,
  // and an untouched column posts an empty value.
  static const std::pair<std::string_view, std::string_view> kOptions[] = {{"", "ll.csv.col_skip"},
                                                                           {"date", "ll.txn.date"},
                                                                           {"description", "ll.txn.description"},
                                                                           {"particulars", "ll.csv.col_particulars"},
                                                                           {"code", "ll.csv.col_code"},
                                                                           {"reference", "ll.txn.reference"},
                                                                           {"amount", "ll.txn.amount"},
                                                                           {"debit", "ll.csv.col_debit"},
                                                                           {"credit", "ll.csv.col_credit"}};
  App(h, ctx, {.title = title, .active = "transactions"}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) { backToUpload(h, ctx); });
    h.Markup("<div class=\"mt-4 space-y-4\">");
    if (!d.Error.empty())
      h.Markup(
           "<div role=\"alert\" id=\"mapping-error\" class=\"rounded-lg border border-red-200 bg-red-50 p-3 text-sm "
           "text-red-800\">")
          .Text(d.Error)
          .Markup("</div>");
    // The file name is put into the sentence before Text escapes the whole, so it cannot bring in
    // markup. Only the fixed catalogue hint after it is written raw.
    h.Markup(
         "<div class=\"rounded-lg border border-blue-200 bg-blue-50 p-4 text-sm text-blue-900\"><h2 "
         "class=\"font-semibold\">")
        .Text(T(ctx, "ll.csv.col_mapping"))
        .Markup("</h2><p class=\"mt-1\">")
        .Text(Tf(ctx, "ll.csv.mapping_desc", d.Filename))
        .Markup("</p><p class=\"mt-1\">")
        .Raw(SafeHtml::Trusted(T(ctx, "ll.csv.mapping_minimum")))
        .Markup("</p></div>");
    h.Markup("<form method=\"POST\" action=\"/app/transactions/import/mapping/preview\" class=\"space-y-4\">");
    CSRFField(h, ctx);
    hidden(h, "csv_data", d.RawCSV);
    hidden(h, "filename", d.Filename);
    hidden(h, "skip_lines", std::to_string(d.SkipLines));
    hidden(h, "header_line", std::to_string(d.HeaderLine));
    h.Markup("<div class=\"max-w-md\">");
    // The input's aria-describedby names the hint paragraph written after this group, so the two
    // IDs must change together.
    FormGroup(h, "bank_name", T(ctx, "ll.csv.bank_name"), [&](Html& h) {
      h.Markup("<input type=\"text\" id=\"bank_name\" name=\"bank_name\" required").Attr("class", kCsvImportInputCls);
      h.Markup(" placeholder=\"e.g. Cooperative Bank, TSB, SBS\" aria-describedby=\"bank-name-hint\">");
    });
    h.Markup("<p id=\"bank-name-hint\" class=\"mt-1 text-xs text-gray-500\">").Text(T(ctx, "ll.csv.mapping_saved"));
    h.Markup("</p></div>");
    Card(h, [&](Html& h) {
      h.Markup(
          "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead "
          "class=\"bg-gray-50\"><tr>");
      // The posted field name carries the zero-based column index, while the user sees the letter.
      // The third column is shown as "Col C" and posts as "col_2", so code reading the form must
      // count from zero.
      for (size_t i = 0; i < d.Headers.size(); ++i) {
        const std::string letter = csvColLetter(static_cast<std::int64_t>(i));
        const std::string name = "col_" + std::to_string(i);
        h.Markup(
             "<th scope=\"col\" class=\"px-3 py-2 text-left align-top font-medium text-gray-700\"><div "
             "class=\"text-xs text-gray-500\">Col ")
            .Text(letter)
            .Markup("</div><div class=\"max-w-[12rem] truncate\"")
            .Attr("title", d.Headers[i])
            .Markup(">")
            .Text(d.Headers[i])
            .Markup("</div><select")
            .Attr("name", name)
            .Attr("id", name)
            .Attr("aria-label", "Col " + letter + " " + d.Headers[i])
            .Attr("class", "mt-1 " + std::string(kCsvImportInputCls))
            .Markup(">");
        for (auto [value, key] : kOptions)
          h.Markup("<option").Attr("value", value).Markup(">").Text(T(ctx, key)).Markup("</option>");
        h.Markup("</select></th>");
      }
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
      for (const auto& row : d.SampleRows) {
        h.Markup("<tr>");
        // Runs over the headers and not over the row's own cells, which keeps the table
        // rectangular. With five headers, a row of three cells gets two blank ones, and a row of
        // seven loses its last two.
        for (size_t i = 0; i < d.Headers.size(); ++i) {
          const std::string cell = csvSafeCol(row, static_cast<std::int64_t>(i));
          h.Markup("<td class=\"px-3 py-2 text-gray-700\"><div class=\"max-w-[12rem] truncate whitespace-nowrap\"")
              .Attr("title", cell)
              .Markup(">")
              .Text(cell)
              .Markup("</div></td>");
        }
        h.Markup("</tr>");
      }
      h.Markup("</tbody></table></div>");
    });
    h.Markup("<div class=\"flex items-center gap-4\"><button type=\"submit\"").Attr("class", kBtn).Markup(">");
    h.Text(T(ctx, "ll.csv.check_mapping")).Markup("</button><a").Attr("href", kImport).Attr("class", kLink).Markup(">");
    h.Text(T(ctx, "btn.cancel")).Markup("</a></div></form></div>");
  });
}

// Writes bare text without an element around it, because it fills the inside of the
// #selected-count span. The preview page uses it for the first count, and the table's htmx request
// swaps new content into that same span.
void CSVImportSelectedCount(Html& h, const http::RequestContext& ctx, int selected) {
  h.Text(Tf(ctx, "ll.csv.n_selected", std::to_string(selected)));
}

// Shows one page of lines under totals for the whole import. Ticks go to the import's "/lines"
// address, either on a change or when paging, and the main button posts the same form to the
// confirm address.
void CSVImportPreviewPage(Html& h, const http::RequestContext& ctx, const CSVPreviewData& d) {
  const std::string title = T(ctx, "ll.csv.preview_title");
  // Prefix for the tick and cancel addresses of this import. The confirm address has no ID in it,
  // which is why the form also carries import_id as a hidden field.
  const std::string base = std::string(kImport) + "/" + d.ImportID;
  App(h, ctx, {.title = title, .active = "transactions"}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) { backToUpload(h, ctx); });
    h.Markup(
         "<div class=\"mt-4 space-y-4\"><div id=\"import-summary\" class=\"flex flex-wrap items-center gap-3 "
         "text-sm\"><span class=\"rounded-full bg-indigo-100 px-3 py-1 font-medium text-indigo-800\">")
        .Text(d.Bank)
        .Markup("</span><span class=\"text-gray-600\">")
        .Text(d.Filename)
        .Markup("</span><span class=\"text-gray-800\">")
        .Text(TfCount(ctx, "ll.csv.n_transactions", static_cast<long>(d.Total)))
        .Markup("</span>");
    // This condition opens the span and the next one closes it, so both tests must stay identical
    // or the summary's markup becomes unbalanced. The duplicate count below works the same way.
    if (d.NewCount > 0)
      h.Markup("<span class=\"font-medium text-green-700\">").Text(Tf(ctx, "ll.csv.n_new", std::to_string(d.NewCount)));
    if (d.NewCount > 0) h.Markup("</span>");
    if (d.DupCount > 0)
      h.Markup("<span class=\"font-medium text-amber-700\">").Text(Tf(ctx, "ll.csv.n_dup", std::to_string(d.DupCount)));
    if (d.DupCount > 0) h.Markup("</span>");
    // An empty first date means there is no range to show, so the whole entry is left out.
    if (!d.FirstDate.empty())
      h.Markup("<span class=\"text-gray-800\">")
          .Text(Tf(ctx, "ll.csv.date_range", fmtDate(d.FirstDate), fmtDate(d.LastDate)))
          .Markup("</span>");
    h.Markup("<span class=\"text-gray-800\">").Text(Tf(ctx, "ll.csv.money_in", centsToNZD(d.CreditCents)));
    h.Markup("</span><span class=\"text-gray-800\">").Text(Tf(ctx, "ll.csv.money_out", centsToNZD(d.DebitCents)));
    h.Markup("</span>");
    if (d.UnreadCount > 0)
      h.Markup("<span class=\"font-medium text-amber-700\">")
          .Text(Tf(ctx, "ll.csv.n_unread", std::to_string(d.UnreadCount)))
          .Markup("</span>");
    h.Markup("</div>");

    if (!d.NotImported.empty()) {
      // Lines the import leaves out because their date or amount does not read.
      h.Markup(
          "<div id=\"not-imported\" class=\"rounded-lg border border-amber-300 bg-amber-50 p-3 text-sm "
          "text-amber-900\"><ul class=\"list-disc pl-5\">");
      for (const auto& n : d.NotImported)
        h.Markup("<li>")
            .Text(Tf(ctx, "ll.csv.not_imported", std::to_string(n.Line),
                     T(ctx, n.Field == "date" ? "ll.csv.field_date" : "ll.csv.field_amount")))
            .Markup("</li>");
      // The list can hold fewer entries than were unreadable, and the remainder becomes one
      // closing line. With 12 unread lines and 10 listed, it reports 2 more; with all of them
      // listed, nothing is added.
      const int more = d.UnreadCount - static_cast<int>(d.NotImported.size());
      if (more > 0) h.Markup("<li>").Text(Tf(ctx, "ll.csv.not_imported_more", std::to_string(more))).Markup("</li>");
      h.Markup("</ul></div>");
    }

    // Pages count from 1, positions from 0, and "to" is inclusive. With a page size of 50, page 3
    // starts at (3 - 1) * 50 = 100, and if it holds 20 rows it ends at 119.
    const int from = (d.Page - 1) * d.PageSize;
    const int to = from + static_cast<int>(d.Rows.size()) - 1;
    // The form, with its table, pager and buttons, exists only when there is something new to
    // import. Otherwise a notice takes its place and nothing can be submitted.
    if (d.NewCount != 0) {
      h.Markup(
          "<form method=\"POST\" action=\"/app/transactions/import/confirm\" id=\"import-form\" class=\"space-y-4\">");
      CSRFField(h, ctx);
      hidden(h, "import_id", d.ImportID);
      // Browsers do not send unticked boxes. The range tells which lines this page showed, so a
      // line missing from the "keep" values can be told apart from one that was on another page.
      hidden(h, "from", std::to_string(from));
      hidden(h, "to", std::to_string(to));
      Card(h, [&](Html& h) {
        h.Markup(
            "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead "
            "class=\"bg-gray-50\"><tr><th scope=\"col\" class=\"px-3 py-2 text-left\"><input type=\"checkbox\" "
            "id=\"select-all\"");
        // Duplicates have no box and are passed over here. One excluded new line is enough to
        // leave the header box clear, and a page holding only duplicates starts with it ticked.
        bool allTicked = true;
        for (const auto& r : d.Rows)
          if (!r.IsDuplicate && r.Excluded) allTicked = false;
        if (allTicked) h.Markup(" checked");
        // The input tag is still open here, so the label can be added after the optional
        // "checked". Further down, the table body listens for changes bubbling up from its boxes.
        // As htmx adds the enclosing form's fields to a POST, the CSRF field, import ID and range
        // go with the ticks. The header box sits outside that body, so its own change does not
        // trigger the request.
        h.Attr("aria-label", T(ctx, "ll.csv.select_all_page"))
            .Markup("></th><th scope=\"col\" class=\"px-3 py-2 text-left font-medium text-gray-700\">")
            .Text(T(ctx, "ll.txn.date"))
            .Markup("</th><th scope=\"col\" class=\"px-3 py-2 text-left font-medium text-gray-700\">")
            .Text(T(ctx, "ll.txn.description"))
            .Markup("</th><th scope=\"col\" class=\"px-3 py-2 text-right font-medium text-gray-700\">")
            .Text(T(ctx, "ll.txn.amount"))
            .Markup("</th><th scope=\"col\" class=\"px-3 py-2 text-left font-medium text-gray-700\">")
            .Text(T(ctx, "ll.csv.status"))
            .Markup("</th></tr></thead><tbody id=\"import-lines\" class=\"divide-y divide-gray-100\"")
            .Attr("hx-post", base + "/lines")
            .Markup(" hx-trigger=\"change\" hx-target=\"#selected-count\" hx-swap=\"innerHTML\">");
        // A duplicate stays visible, greyed and labelled, but gets no box, so the page offers no
        // way to keep it.
        for (const auto& r : d.Rows) {
          h.Markup(r.IsDuplicate ? "<tr class=\"bg-gray-50\">" : "<tr>").Markup("<td class=\"px-3 py-2\">");
          if (!r.IsDuplicate) {
            // All boxes share the name "keep" and differ by the line's Seq, so the form posts one
            // value for each ticked line.
            h.Markup("<input type=\"checkbox\" class=\"import-cb\" name=\"keep\"").Attr("value", std::to_string(r.Seq));
            if (!r.Excluded) h.Markup(" checked");
            // The box has no visible label, so date, description and amount together name it for
            // screen readers. This call also closes the input tag, after the optional "checked".
            h.Attr("aria-label", fmtDate(r.Date) + " " + r.Description + " " + centsToNZD32(r.AmountCents)).Markup(">");
          }
          h.Markup("</td><td class=\"whitespace-nowrap px-3 py-2 text-gray-700\">").Text(fmtDate(r.Date));
          h.Markup("</td><td class=\"px-3 py-2 text-gray-900\"><div class=\"max-w-xs truncate whitespace-nowrap\"")
              .Attr("title", r.Description)
              .Markup(">")
              .Text(r.Description)
              .Markup("</div></td><td class=\"whitespace-nowrap px-3 py-2 text-right font-semibold");
          // The cell's class attribute was left open above, so each of the three endings must
          // close both the attribute and the tag. Money in is green, money out is red, and a zero
          // amount keeps the default colour.
          h.Markup(r.AmountCents > 0 ? " text-green-700\">" : r.AmountCents < 0 ? " text-red-700\">" : "\">");
          h.Text(centsToNZD32(r.AmountCents)).Markup("</td><td class=\"px-3 py-2\">");
          if (r.IsDuplicate)
            h.Markup("<span class=\"rounded-full bg-gray-100 px-2 py-0.5 text-xs text-gray-700\">")
                .Text(T(ctx, "ll.csv.already_in_system"));
          else
            h.Markup("<span class=\"rounded-full bg-green-100 px-2 py-0.5 text-xs text-green-800\">")
                .Text(T(ctx, "ll.csv.new_txn"));
          // Closes the status badge that either branch above has opened.
          h.Markup("</span></td></tr>");
        }
        h.Markup("</tbody></table></div>");
      });
      if (d.Pages > 1) {
        // Paging posts this page's ticks first, so they hold without a script too.
        h.Markup("<nav id=\"import-pager\" class=\"flex items-center gap-3 text-sm\"")
            .Attr("aria-label", T(ctx, "ll.csv.preview_title"));
        // Positions are shown counting from 1, hence the added ones. Page 2 with 50 rows a page in
        // an import of 120 has from = 50 and to = 99, and reads 51, 100 and 120.
        h.Markup("><span class=\"text-gray-700\">")
            .Text(Tf(ctx, "ll.csv.page_of", std::to_string(from + 1), std::to_string(to + 1), std::to_string(d.Total)))
            .Markup("</span>");
        // These buttons submit the surrounding form, but formaction sends it to "/lines" instead
        // of confirm. A browser posts only the pressed button's value, so "page" names the page to
        // go to.
        auto pageButton = [&](int page, std::string_view key) {
          h.Markup("<button type=\"submit\" name=\"page\" formnovalidate")
              .Attr("value", std::to_string(page))
              .Attr("formaction", base + "/lines")
              .Markup(" class=\"rounded-lg border border-gray-300 px-3 py-1.5 text-gray-800 hover:bg-gray-50\">")
              .Text(T(ctx, key))
              .Markup("</button>");
        };
        // The first page has no previous button and the last has no next one, so the buttons never
        // ask for a page outside 1 to Pages.
        if (d.Page > 1) pageButton(d.Page - 1, "ll.csv.page_prev");
        if (d.Page < d.Pages) pageButton(d.Page + 1, "ll.csv.page_next");
        h.Markup("</nav>");
      }
      h.Markup("<div class=\"flex items-center gap-4\"><button type=\"submit\"").Attr("class", kBtn).Markup(">");
      h.Text(T(ctx, "ll.csv.import_selected")).Markup("</button><button type=\"submit\" formnovalidate");
      // Cancelling is a submit button styled as a link, not a real link, so it goes out as a POST
      // with the form's CSRF field.
      h.Attr("formaction", base + "/cancel").Attr("class", kLink).Markup(">").Text(T(ctx, "btn.cancel"));
      // The table body's hx-target refers to this ID, so renaming it would stop the count from
      // updating. The status role lets screen readers announce the new number.
      h.Markup("</button><span id=\"selected-count\" role=\"status\" class=\"text-sm text-gray-600\">");
      CSVImportSelectedCount(h, ctx, d.Selected);
      h.Markup("</span></div></form>");
    } else {
      h.Markup(
           "<div id=\"all-duplicates\" class=\"rounded-lg border border-amber-300 bg-amber-50 p-4 text-sm "
           "text-amber-900\"><p class=\"font-semibold\">")
          .Text(T(ctx, "ll.csv.all_duplicates"))
          .Markup("</p><p class=\"mt-1\">")
          .Text(T(ctx, "ll.csv.no_new_desc"))
          .Markup("</p></div>");
    }
    h.Markup("</div>");
    // The script looks for the header box as soon as it runs, so it has to come after the table.
    // When there are no new lines the box does not exist and the script returns at once.
    InlineScript(h, ctx, kPreviewScript);
  });
}

// Draws one state of a running import and keeps itself up to date. While importing, the block
// fetches its successor 700 ms after loading and is replaced whole; the new block carries its own
// trigger, so polling goes on until one arrives without it.
void CSVImportProgressStatus(Html& h, const http::RequestContext& ctx, const CSVImportProgressData& d) {
  h.Markup("<div id=\"import-progress\" role=\"status\" class=\"space-y-3 p-5 text-sm\"");
  // Only this status adds the request attributes. The opening tag is left unfinished above so that
  // they can still be written into it.
  if (d.Status == "importing")
    h.Attr("hx-get", std::string(kImport) + "/" + d.ImportID + "/progress")
        .Markup(" hx-trigger=\"load delay:700ms\" hx-swap=\"outerHTML\"");
  h.Markup(">");
  if (d.Status == "done") {
    std::string text = TfCount(ctx, "ll.csv.imported_n", static_cast<long>(d.Imported));
    // The skipped count is added in brackets only when there is one, so an import without skipped
    // lines shows just the imported number.
    if (d.Skipped > 0) text += " (" + Tf(ctx, "ll.csv.skipped_n", std::to_string(d.Skipped)) + ")";
    h.Markup("<p id=\"import-result\" class=\"font-medium text-green-800\">").Text(text).Markup("</p>");
    h.Markup("<a href=\"/app/transactions\"").Attr("class", kBtn).Markup(">").Text(T(ctx, "ll.csv.view_transactions"));
    h.Markup("</a>");
  } else if (d.Status == "failed") {
    // Lines are stored a slice at a time: a failure after the first slices says how many stayed.
    h.Markup("<p id=\"import-result\" class=\"font-medium text-red-800\">")
        .Text(d.Imported > 0
                  ? Tf(ctx, "ll.csv.import_failed_partial", std::to_string(d.Imported), std::to_string(d.Total))
                  : T(ctx, "ll.csv.import_failed"));
    h.Markup("</p>");
    backToUpload(h, ctx);
  } else {
    // A total of zero means the number of lines is not known yet, so the text speaks of starting
    // instead of showing "0 of 0".
    const std::string text = d.Total > 0 ? Tf(ctx, "ll.csv.importing", std::to_string(d.Done), std::to_string(d.Total))
                                         : T(ctx, "ll.csv.import_starting");
    h.Markup("<p class=\"text-gray-800\">").Text(text).Markup("</p><progress class=\"w-full\"");
    // Without max and value the browser draws a moving bar with no set position, which suits the
    // starting phase. With 120 of 300 lines done, the bar gets max 300 and value 120.
    if (d.Total > 0) h.Attr("max", std::to_string(d.Total)).Attr("value", std::to_string(d.Done));
    h.Attr("aria-label", text).Markup("></progress>");
  }
  h.Markup("</div>");
}

// Wraps the status block in the full page for the first view. Later polls replace only the block
// inside the card, so the title and layout stay in place.
void CSVImportProgressPage(Html& h, const http::RequestContext& ctx, const CSVImportProgressData& d) {
  const std::string title = T(ctx, "ll.csv.progress_title");
  App(h, ctx, {.title = title, .active = "transactions"}, [&](Html& h) {
    PageHeader(h, title);
    h.Markup("<div class=\"mx-auto mt-4 max-w-2xl\">");
    Card(h, [&](Html& h) { CSVImportProgressStatus(h, ctx, d); });
    h.Markup("</div>");
  });
}

}  // namespace html
