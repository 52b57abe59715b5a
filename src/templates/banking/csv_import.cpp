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

constexpr std::string_view kImport = "/app/transactions/import";
constexpr std::string_view kBtn =
    "inline-flex items-center rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700";
constexpr std::string_view kLink = "text-sm text-gray-600 hover:text-gray-900";
constexpr std::string_view kInputCls =
    "block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";

void backToUpload(Html& h, const http::RequestContext& ctx) {
  h.Markup("<a").Attr("href", kImport).Attr("class", kLink).Markup(">&larr; ").Text(T(ctx, "ll.csv.upload_different"));
  h.Markup("</a>");
}

// The check boxes of the preview: the header box ticks or clears every line, the count follows.
constexpr std::string_view kPreviewScript = R"JS((function () {
  function boxes() { return document.querySelectorAll('input.import-cb'); }
  function updateCount() {
    var n = 0;
    boxes().forEach(function (b) { if (b.checked) n++; });
    var el = document.getElementById('selected-count');
    if (el) el.textContent = n + ' selected';
  }
  function toggleAll(src) {
    boxes().forEach(function (b) { b.checked = src.checked; });
    updateCount();
  }
  var all = document.getElementById('select-all');
  if (all) all.addEventListener('click', function () { toggleAll(all); });
  boxes().forEach(function (b) { b.addEventListener('change', updateCount); });
  updateCount();
})();)JS";

void hidden(Html& h, const std::string& name, std::string_view value) {
  h.Markup("<input type=\"hidden\"").Attr("name", name).Attr("value", value).Markup(">");
}

}  // namespace

std::string csvColLetter(std::int64_t index) {
  if (index < 0) return {};
  std::string out;
  for (std::int64_t n = index + 1; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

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
    h.Raw(SafeHtml::Trusted(
        T(ctx, jurisdiction::IsAU(ctx) ? "ll.csv.export_instructions_au_html" : "ll.csv.export_instructions_html")));
    h.Markup("</div>");
    Card(h, [&](Html& h) {
      h.Markup("<form action=\"/app/transactions/import\" method=\"POST\" enctype=\"multipart/form-data\" "
               "class=\"space-y-4 p-5\">");
      CSRFField(h, ctx);
      FormGroup(h, "csv_file", T(ctx, "ll.csv.select_file"), [&](Html& h) {
        h.Markup("<input type=\"file\" id=\"csv_file\" name=\"csv_file\" accept=\".csv\" required "
                 "class=\"block w-full text-sm text-gray-700\">");
      });
      h.Markup("<button type=\"submit\"").Attr("class", kBtn).Markup(">").Text(T(ctx, "ll.csv.upload_preview"));
      h.Markup("</button></form>");
    });
    h.Markup("</div>");
  });
}

void CSVImportMappingPage(Html& h, const http::RequestContext& ctx, const CSVMappingData& d) {
  const std::string title = T(ctx, "ll.csv.mapping_title");
  static const std::pair<std::string_view, std::string_view> kOptions[] = {
      {"", "ll.csv.col_skip"},          {"date", "ll.txn.date"},        {"description", "ll.txn.description"},
      {"particulars", "ll.csv.col_particulars"}, {"code", "ll.csv.col_code"}, {"reference", "ll.txn.reference"},
      {"amount", "ll.txn.amount"},      {"debit", "ll.csv.col_debit"},  {"credit", "ll.csv.col_credit"}};
  App(h, ctx, {.title = title, .active = "transactions"}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) { backToUpload(h, ctx); });
    h.Markup("<div class=\"mt-4 space-y-4\">");
    if (!d.Error.empty())
      h.Markup("<div role=\"alert\" id=\"mapping-error\" class=\"rounded-lg border border-red-200 bg-red-50 p-3 text-sm "
               "text-red-800\">")
          .Text(d.Error)
          .Markup("</div>");
    h.Markup("<div class=\"rounded-lg border border-blue-200 bg-blue-50 p-4 text-sm text-blue-900\"><h2 "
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
    FormGroup(h, "bank_name", T(ctx, "ll.csv.bank_name"), [&](Html& h) {
      h.Markup("<input type=\"text\" id=\"bank_name\" name=\"bank_name\" required").Attr("class", kInputCls);
      h.Markup(" placeholder=\"e.g. Cooperative Bank, TSB, SBS\" aria-describedby=\"bank-name-hint\">");
    });
    h.Markup("<p id=\"bank-name-hint\" class=\"mt-1 text-xs text-gray-500\">").Text(T(ctx, "ll.csv.mapping_saved"));
    h.Markup("</p></div>");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"overflow-x-auto\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead "
               "class=\"bg-gray-50\"><tr>");
      for (size_t i = 0; i < d.Headers.size(); ++i) {
        const std::string letter = csvColLetter(static_cast<std::int64_t>(i));
        const std::string name = "col_" + std::to_string(i);
        h.Markup("<th scope=\"col\" class=\"px-3 py-2 text-left align-top font-medium text-gray-700\"><div "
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
            .Attr("class", "mt-1 " + std::string(kInputCls))
            .Markup(">");
        for (auto [value, key] : kOptions)
          h.Markup("<option").Attr("value", value).Markup(">").Text(T(ctx, key)).Markup("</option>");
        h.Markup("</select></th>");
      }
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
      for (const auto& row : d.SampleRows) {
        h.Markup("<tr>");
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

void CSVImportPreviewPage(Html& h, const http::RequestContext& ctx, const CSVPreviewData& d) {
  const std::string title = T(ctx, "ll.csv.preview_title");
  App(h, ctx, {.title = title, .active = "transactions"}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) { backToUpload(h, ctx); });
    h.Markup("<div class=\"mt-4 space-y-4\"><div id=\"import-summary\" class=\"flex flex-wrap items-center gap-3 "
             "text-sm\"><span class=\"rounded-full bg-indigo-100 px-3 py-1 font-medium text-indigo-800\">")
        .Text(d.Bank)
        .Markup("</span><span class=\"text-gray-600\">")
        .Text(d.Filename)
        .Markup("</span><span class=\"text-gray-800\">")
        .Text(Tf(ctx, "ll.csv.n_transactions", std::to_string(d.Total)))
        .Markup("</span>");
    if (d.NewCount > 0)
      h.Markup("<span class=\"font-medium text-green-700\">").Text(Tf(ctx, "ll.csv.n_new", std::to_string(d.NewCount)));
    if (d.NewCount > 0) h.Markup("</span>");
    if (d.DupCount > 0)
      h.Markup("<span class=\"font-medium text-amber-700\">").Text(Tf(ctx, "ll.csv.n_dup", std::to_string(d.DupCount)));
    if (d.DupCount > 0) h.Markup("</span>");
    h.Markup("</div>");

    if (!d.NotImported.empty()) {
      // Lines the import leaves out because their date or amount does not read.
      constexpr size_t kShown = 20;
      h.Markup("<div id=\"not-imported\" class=\"rounded-lg border border-amber-300 bg-amber-50 p-3 text-sm "
               "text-amber-900\"><ul class=\"list-disc pl-5\">");
      for (size_t i = 0; i < d.NotImported.size() && i < kShown; ++i) {
        const auto& n = d.NotImported[i];
        h.Markup("<li>")
            .Text(Tf(ctx, "ll.csv.not_imported", std::to_string(n.Line),
                     T(ctx, n.Field == "date" ? "ll.csv.field_date" : "ll.csv.field_amount")))
            .Markup("</li>");
      }
      if (d.NotImported.size() > kShown)
        h.Markup("<li>").Text(Tf(ctx, "ll.csv.not_imported_more", std::to_string(d.NotImported.size() - kShown)));
      if (d.NotImported.size() > kShown) h.Markup("</li>");
      h.Markup("</ul></div>");
    }

    if (d.NewCount != 0) {
      h.Markup("<form method=\"POST\" action=\"/app/transactions/import/confirm\" class=\"space-y-4\">");
      CSRFField(h, ctx);
      Card(h, [&](Html& h) {
        h.Markup("<div class=\"overflow-x-auto\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead "
                 "class=\"bg-gray-50\"><tr><th scope=\"col\" class=\"px-3 py-2 text-left\"><input type=\"checkbox\" "
                 "id=\"select-all\" checked")
            .Attr("aria-label", T(ctx, "ll.csv.select_all"))
            .Markup("></th><th scope=\"col\" class=\"px-3 py-2 text-left font-medium text-gray-700\">")
            .Text(T(ctx, "ll.txn.date"))
            .Markup("</th><th scope=\"col\" class=\"px-3 py-2 text-left font-medium text-gray-700\">")
            .Text(T(ctx, "ll.txn.description"))
            .Markup("</th><th scope=\"col\" class=\"px-3 py-2 text-right font-medium text-gray-700\">")
            .Text(T(ctx, "ll.txn.amount"))
            .Markup("</th><th scope=\"col\" class=\"px-3 py-2 text-left font-medium text-gray-700\">")
            .Text(T(ctx, "ll.csv.status"))
            .Markup("</th></tr></thead><tbody class=\"divide-y divide-gray-100\">");
        for (const auto& r : d.Rows) {
          const std::string p = "row_" + std::to_string(r.Index) + "_";
          h.Markup(r.IsDuplicate ? "<tr class=\"opacity-50\">" : "<tr>").Markup("<td class=\"px-3 py-2\">");
          if (!r.IsDuplicate) {
            h.Markup("<input type=\"checkbox\" class=\"import-cb\" checked")
                .Attr("name", p + "hash")
                .Attr("value", r.ImportHash)
                .Attr("aria-label", fmtDate(r.Date) + " " + r.Description + " " + centsToNZD32(r.AmountCents))
                .Markup(">");
            hidden(h, p + "date", r.Date);
            hidden(h, p + "desc", r.Description);
            hidden(h, p + "amount", std::to_string(r.AmountCents));
            hidden(h, p + "type", r.TxnType);
            hidden(h, p + "ref", r.Reference);
            hidden(h, p + "part", r.Particulars);
            hidden(h, p + "code", r.Code);
            hidden(h, p + "oacct", r.OtherAccount);
          }
          h.Markup("</td><td class=\"whitespace-nowrap px-3 py-2 text-gray-700\">").Text(fmtDate(r.Date));
          h.Markup("</td><td class=\"px-3 py-2 text-gray-900\"><div class=\"max-w-xs truncate whitespace-nowrap\"")
              .Attr("title", r.Description)
              .Markup(">")
              .Text(r.Description)
              .Markup("</div></td><td class=\"whitespace-nowrap px-3 py-2 text-right font-semibold");
          h.Markup(r.AmountCents > 0 ? " text-green-700\">" : r.AmountCents < 0 ? " text-red-700\">" : "\">");
          h.Text(centsToNZD32(r.AmountCents)).Markup("</td><td class=\"px-3 py-2\">");
          if (r.IsDuplicate)
            h.Markup("<span class=\"rounded-full bg-gray-100 px-2 py-0.5 text-xs text-gray-700\">")
                .Text(T(ctx, "ll.csv.already_in_system"));
          else
            h.Markup("<span class=\"rounded-full bg-green-100 px-2 py-0.5 text-xs text-green-800\">")
                .Text(T(ctx, "ll.csv.new_txn"));
          h.Markup("</span></td></tr>");
        }
        h.Markup("</tbody></table></div>");
      });
      h.Markup("<div class=\"flex items-center gap-4\"><button type=\"submit\"").Attr("class", kBtn).Markup(">");
      h.Text(T(ctx, "ll.csv.import_selected")).Markup("</button><a").Attr("href", kImport).Attr("class", kLink);
      h.Markup(">").Text(T(ctx, "btn.cancel")).Markup("</a><span id=\"selected-count\" class=\"text-sm text-gray-600\">");
      h.Markup("</span></div></form>");
    } else {
      h.Markup("<div id=\"all-duplicates\" class=\"rounded-lg border border-amber-300 bg-amber-50 p-4 text-sm "
               "text-amber-900\"><p class=\"font-semibold\">")
          .Text(T(ctx, "ll.csv.all_duplicates"))
          .Markup("</p><p class=\"mt-1\">")
          .Text(T(ctx, "ll.csv.no_new_desc"))
          .Markup("</p></div>");
    }
    h.Markup("</div>");
    InlineScript(h, ctx, kPreviewScript);
  });
}

}  // namespace html
