// The expense pages.
#include "templates/money/expenses.h"

#include <fmt/format.h>

#include "model/expense_categories.h"
#include "money/text.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/shell_parts.h"

namespace html {
namespace {

// Renders the expense list with its filter, totals and table, the form for a new or edited
// expense, and a form that works out a water charge from two meter readings. The form pages share
// ExpenseFormData and the helpers for inputs and the property choice, and a new expense from
// either is posted to the same URL, so the water page differs mainly in its fixed category and
// calculated amount. Where the data asks for a property search, the page also has to write the
// picker's script after the picker. Amounts are held in cents and become text when drawn.
constexpr std::string_view kExpensesInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
constexpr std::string_view kOutlined =
    "inline-flex items-center gap-1 rounded-lg border border-gray-300 bg-white px-3 py-1.5 text-sm font-medium "
    "text-gray-700 hover:bg-gray-50";
constexpr std::string_view kExpensesPrimary =
    "inline-flex items-center gap-1 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white "
    "hover:bg-indigo-700";

// The stored category value is part of the text key: "water" looks up ll.expense.cat.water. A
// category added to the model needs a text under that prefix.
std::string catText(const http::RequestContext& ctx, std::string_view value) {
  return T(ctx, "ll.expense.cat." + std::string(value));
}

void expensesErrorBox(Html& h, std::string_view msg) {
  if (msg.empty()) return;
  h.Markup("<div role=\"alert\" class=\"mb-4 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
      .Text(msg)
      .Markup("</div>");
}

void propertySelect(Html& h, const http::RequestContext& ctx, const std::vector<IDName>& props,
                    std::string_view selected) {
  // An empty first option together with required makes the browser hold back the form until a
  // property is picked. If selected matches no ID, that prompt stays chosen.
  h.Markup("<select id=\"property_id\" name=\"property_id\" required").Attr("class", kExpensesInput).Markup(">");
  h.Markup("<option value=\"\">").Text(T(ctx, "ll.expenses.select_property")).Markup("</option>");
  for (const auto& p : props) {
    h.Markup("<option").Attr("value", p.ID);
    if (p.ID == selected) h.Markup(" selected");
    h.Markup(">").Text(p.Name).Markup("</option>");
  }
  h.Markup("</select>");
}

// The form's property: a select of the owner's properties, or past kPickerListMax of them a
// type-ahead search.
void propertyField(Html& h, const http::RequestContext& ctx, const ExpenseFormData& fd, std::string_view selected) {
  // Both ways submit property_id, so the handler need not know which was drawn. In search mode
  // selected is ignored and the starting choice comes from ChosenProperty. The page then has to
  // call SearchPickerScript as well, which this helper does not do.
  if (fd.PropertySearch)
    return SingleSearchPicker(h, ctx,
                              {.inputID = "property-search",
                               .field = "property_id",
                               .searchURL = "/app/properties/search",
                               .label = T(ctx, "ll.expenses.label_property")},
                              kPropertyPickerTexts, fd.ChosenProperty);
  FormGroup(h, "property_id", T(ctx, "ll.expenses.label_property"),
            [&](Html& h) { propertySelect(h, ctx, fd.Properties, selected); });
}

// name is used as the id too, which ties the input to the FormGroup given the same name and lets
// the water script find it. The value attribute is written even when empty. extra goes out through
// Markup, so it must be finished attribute text; callers pass literals.
void input(Html& h, std::string_view type, std::string_view name, std::string_view value, std::string_view placeholder,
           bool required, std::string_view extra = {}) {
  h.Markup("<input").Attr("type", type).Attr("id", name).Attr("name", name).Attr("value", value);
  if (!placeholder.empty()) h.Attr("placeholder", placeholder);
  if (required) h.Markup(" required");
  if (!extra.empty()) h.Markup(" ").Markup(extra);
  h.Attr("class", kExpensesInput).Markup(">");
}

}  // namespace

std::string expenseCentsToDollars(std::int64_t cents) { return centsToNZD(cents); }

// Gives the starting text of a form input, looked up by the input's own name. No expense, a name
// outside the four, or missing notes give an empty string, so callers need no checks of their own.
std::string expenseFieldVal(const std::optional<model::Expense>& e, std::string_view field) {
  if (!e) return "";
  if (field == "description") return e->Description;
  if (field == "amount") {
    // A zero or negative amount shows as blank, so the placeholder appears and not 0.00.
    if (e->AmountCents <= 0) return "";
    // A bare decimal for editing: 12345 gives "123.45" and 1205 gives "12.05", where the padding
    // keeps 5 cents from reading as 50.
    return fmt::format("{}.{:02d}", e->AmountCents / 100, e->AmountCents % 100);
  }
  if (field == "expense_date") return e->ExpenseDate;
  if (field == "notes") return e->Notes.value_or("");
  return "";
}

// The expense's own property wins; PropertyID is the fallback for a blank form or an expense that
// has no property yet.
std::string expenseSelectedProp(const ExpenseFormData& fd) {
  if (fd.Expense && !fd.Expense->PropertyID.empty()) return fd.Expense->PropertyID;
  return fd.PropertyID;
}

std::string expenseSelectedCat(const ExpenseFormData& fd) { return fd.Expense ? fd.Expense->Category : ""; }

void ExpenseFormPage(Html& h, const http::RequestContext& ctx, const ExpenseFormData& fd) {
  // An Expense without an ID still fills the fields but counts as new: the title and the URL
  // posted to follow the ID, not the presence of the Expense. The order of the test matters, as an
  // empty optional must not be dereferenced.
  const bool edit = fd.Expense && !fd.Expense->ID.empty();
  App(h, ctx, {.title = T(ctx, "ll.txn.expense"), .active = "expenses"}, [&](Html& h) {
    // FormHeader is given the id of the form below, which holds no submit button of its own, so
    // the two spellings must stay equal.
    FormHeader(h, ctx, T(ctx, edit ? "ll.expenses.edit_expense" : "ll.expenses.new_expense"), "/app/expenses",
               T(ctx, "ll.expenses.back_to"), "expense-form");
    h.Markup("<div class=\"mx-auto mt-4 max-w-xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-5\">");
      expensesErrorBox(h, fd.ErrMsg);
      h.Markup("<form id=\"expense-form\" method=\"POST\" data-form-guard class=\"space-y-4\"")
          .URLAttr("action", edit ? "/app/expenses/" + fd.Expense->ID : std::string("/app/expenses"))
          .Markup(">");
      CSRFField(h, ctx);
      propertyField(h, ctx, fd, expenseSelectedProp(fd));
      FormGroup(h, "category", T(ctx, "ll.expenses.label_category"), [&](Html& h) {
        const std::string selected = expenseSelectedCat(fd);
        h.Markup("<select id=\"category\" name=\"category\" required").Attr("class", kExpensesInput).Markup(">");
        h.Markup("<option value=\"\">").Text(T(ctx, "ll.expenses.select_category")).Markup("</option>");
        // The list depends on the country in the form data. A stored category missing from it
        // matches no option, and the select then falls back to the empty prompt, which required
        // won't let through.
        for (const auto& c : model::ExpenseCategoriesForCountry(fd.Country)) {
          h.Markup("<option").Attr("value", c.Value);
          if (c.Value == selected) h.Markup(" selected");
          h.Markup(">").Text(catText(ctx, c.Value)).Markup("</option>");
        }
        h.Markup("</select>");
      });
      FormGroup(h, "description", T(ctx, "ll.expenses.label_description"), [&](Html& h) {
        input(h, "text", "description", expenseFieldVal(fd.Expense, "description"),
              T(ctx, "ll.expenses.placeholder_desc"), true);
      });
      h.Markup("<div class=\"grid grid-cols-1 gap-4 sm:grid-cols-2\">");
      FormGroup(h, "amount", T(ctx, "ll.expenses.label_amount"), [&](Html& h) {
        // AmountText goes first, so text that cents could not hold, such as "12.3.4", can be shown
        // again as typed. The field has type text because a number input would blank such a value;
        // inputmode merely suggests a numeric keypad on touch devices.
        input(h, "text", "amount", fd.AmountText.empty() ? expenseFieldVal(fd.Expense, "amount") : fd.AmountText,
              T(ctx, "ll.expenses.placeholder_amount"), true, "inputmode=\"decimal\"");
      });
      FormGroup(h, "expense_date", T(ctx, "ll.expenses.label_date"), [&](Html& h) {
        input(h, "date", "expense_date", expenseFieldVal(fd.Expense, "expense_date"), {}, true);
      });
      h.Markup("</div>");
      h.Markup(
          "<div class=\"flex items-center gap-2\"><input type=\"checkbox\" id=\"gst_inclusive\" name=\"gst_inclusive\"");
      if (fd.Expense && fd.Expense->GSTInclusive) h.Markup(" checked");
      h.Markup(
           " class=\"h-4 w-4 rounded border-gray-300\"><label for=\"gst_inclusive\" class=\"text-sm text-gray-700\">")
          .Text(T(ctx, "ll.expenses.gst_includes"))
          .Markup("</label></div>");
      FormGroup(h, "notes", T(ctx, "ll.expenses.label_notes"), [&](Html& h) {
        h.Markup("<textarea id=\"notes\" name=\"notes\" rows=\"2\"").Attr("class", kExpensesInput).Markup(">");
        h.Text(expenseFieldVal(fd.Expense, "notes")).Markup("</textarea>");
      });
      h.Markup("</form></div>");
    });
    h.Markup("</div>");
    if (fd.PropertySearch) SearchPickerScript(h);
  });
}

// The calculator: usage = current - previous (never below 0), charge = usage x rate to the cent.
constexpr std::string_view kWaterScript = R"JS((function () {
  function num(id) { var v = parseFloat(document.getElementById(id).value); return isFinite(v) ? v : 0; }
  function calcWater() {
    var usage = num('curr_reading') - num('prev_reading');
    if (usage < 0) usage = 0;
    document.getElementById('water_usage_display').textContent = usage.toFixed(3) + ' m\u00b3';
    var charge = (Math.round(usage * num('rate_per_m3') * 100 + 1e-9) / 100).toFixed(2);
    document.getElementById('amount').value = parseFloat(charge) > 0 ? charge : '';
  }
  ['prev_reading', 'curr_reading', 'rate_per_m3'].forEach(function (id) {
    document.getElementById(id).addEventListener('input', calcWater);
  });
})();)JS";

// The amount is worked out in the browser by kWaterScript, and the form then posts like an
// ordinary expense. The readings and the rate have names, so they are sent along as fields of
// their own.
void WaterChargeFormPage(Html& h, const http::RequestContext& ctx, const ExpenseFormData& fd) {
  const std::string title = T(ctx, "ll.expenses.water_charge_title");
  App(h, ctx, {.title = title, .active = "expenses"}, [&](Html& h) {
    FormHeader(h, ctx, title, "/app/expenses", T(ctx, "ll.expenses.back_to"), "water-form");
    h.Markup("<div class=\"mx-auto mt-4 max-w-xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-5\"><p class=\"mb-4 text-sm text-gray-700\">")
          .Text(T(ctx, "ll.expenses.water_charge_hint"))
          .Markup("</p>");
      h.Markup("<form id=\"water-form\" method=\"POST\" action=\"/app/expenses\" data-form-guard class=\"space-y-4\">");
      CSRFField(h, ctx);
      // The category is fixed by country: "water" for AU, "water_charges" otherwise, an empty
      // country included. It is hidden because the user has no choice to make here.
      h.Markup("<input type=\"hidden\" name=\"category\"")
          .Attr("value", fd.Country == "AU" ? "water" : "water_charges")
          .Markup(">");
      propertyField(h, ctx, fd, fd.PropertyID);
      h.Markup("<div class=\"grid grid-cols-2 gap-4\">");
      // Steps of 0.001 cubic metre match the three decimals shown for usage. Neither reading is
      // required; the script counts a blank as 0.
      FormGroup(h, "prev_reading", T(ctx, "ll.expenses.water_prev_reading"),
                [&](Html& h) { input(h, "number", "prev_reading", "", "0.000", false, "step=\"0.001\" min=\"0\""); });
      FormGroup(h, "curr_reading", T(ctx, "ll.expenses.water_curr_reading"),
                [&](Html& h) { input(h, "number", "curr_reading", "", "0.000", false, "step=\"0.001\" min=\"0\""); });
      FormGroup(h, "rate_per_m3", T(ctx, "ll.expenses.water_rate"), [&](Html& h) {
        // 1.50 is a starting rate that the user may overwrite. The step of 0.0001 allows rates
        // finer than a cent, such as 1.8755; rounding to cents happens on the total.
        input(h, "number", "rate_per_m3", "1.50", {}, false, "step=\"0.0001\" min=\"0\"");
        h.Markup("<p class=\"mt-1 text-xs text-gray-600\">").Text(T(ctx, "ll.expenses.water_rate_hint")).Markup("</p>");
      });
      // The output shows a dash until the first input event, since the script doesn't calculate on
      // load.
      h.Markup("<div><span class=\"block text-sm font-semibold text-gray-700 mb-1\">")
          .Text(T(ctx, "ll.expenses.water_usage_m3"))
          .Markup(
              "</span><output id=\"water_usage_display\" class=\"block rounded-lg bg-gray-50 px-3 py-2 text-sm "
              "text-gray-900\">-</output></div>");
      h.Markup("</div>");
      FormGroup(h, "amount", T(ctx, "ll.expenses.water_total"), [&](Html& h) {
        h.Markup("<div class=\"flex items-center gap-2\">");
        // readonly keeps the total as calculated yet still submits it, which disabled would not.
        input(h, "text", "amount", "", "0.00", true, "readonly");
        h.Markup("<span class=\"text-xs text-gray-600\">")
            .Text(T(ctx, "ll.expenses.water_readonly_hint"))
            .Markup("</span></div>");
      });
      FormGroup(h, "description", T(ctx, "ll.expenses.label_description"),
                [&](Html& h) { input(h, "text", "description", T(ctx, "ll.expenses.water_desc_default"), {}, true); });
      FormGroup(h, "expense_date", T(ctx, "ll.expenses.label_date"),
                [&](Html& h) { input(h, "date", "expense_date", "", {}, true); });
      FormGroup(h, "notes", T(ctx, "ll.expenses.label_notes"), [&](Html& h) {
        h.Markup("<textarea id=\"notes\" name=\"notes\" rows=\"2\"")
            .Attr("placeholder", T(ctx, "ll.expenses.water_notes_hint"))
            .Attr("class", kExpensesInput)
            .Markup("></textarea>");
      });
      h.Markup("<div class=\"flex items-center gap-3\"><button type=\"submit\"")
          .Attr("class", kExpensesPrimary)
          .Markup(">");
      h.Text(T(ctx, "ll.expenses.water_save")).Markup("</button>");
      h.Markup("<a href=\"/app/expenses\" class=\"text-sm text-gray-700 hover:underline\">")
          .Text(T(ctx, "btn.cancel"))
          .Markup("</a></div>");
      h.Markup("</form></div>");
    });
    h.Markup("</div>");
    // Written after the form because the script looks its elements up by id as it runs. Readings
    // 120 and 135.5 at 1.50 give a usage of 15.500 and a charge of 23.25. The 1e-9 lifts products
    // that binary fractions leave just under a half cent: 1.005 at 1.00 comes to
    // 100.49999999999999 cents and still rounds to 101. A charge of zero empties the amount.
    InlineScript(h, ctx, kWaterScript);
    if (fd.PropertySearch) SearchPickerScript(h);
  });
}

// Walks the model's list and not the map, so the result keeps the model's category order instead
// of the map's sorted keys. Categories with no entry are left out, one with a stored zero stays,
// and a key that the list doesn't hold is dropped.
std::vector<categorySum> expenseCategorySums(const std::map<std::string, std::int64_t>& perCategory) {
  std::vector<categorySum> out;
  for (const auto& c : model::ExpenseCategoriesAll())
    if (auto it = perCategory.find(c.Value); it != perCategory.end()) out.push_back({c.Value, c.Label, it->second});
  return out;
}

namespace {

// The filter's property: a select of every property ("All properties" first), or past
// kPickerListMax of them a type-ahead search, nothing chosen for all.
void propertyFilter(Html& h, const http::RequestContext& ctx, const ExpensesListData& d) {
  // Both variants send property_id, and an empty value means no property filter. In search mode
  // the starting choice comes from ChosenProperty, in the select from PropertyID.
  if (d.PropertySearch)
    return SingleSearchPicker(h, ctx,
                              {.inputID = "filter-property-search",
                               .field = "property_id",
                               .searchURL = "/app/properties/search",
                               .label = T(ctx, "ll.expenses.property")},
                              kPropertyPickerTexts, d.ChosenProperty);
  h.Markup("<div><label for=\"filter_property\" class=\"block text-xs font-semibold text-gray-700 mb-1\">")
      .Text(T(ctx, "ll.expenses.property"))
      .Markup("</label><select id=\"filter_property\" name=\"property_id\"")
      .Attr("class", kExpensesInput)
      .Markup("><option value=\"\">")
      .Text(T(ctx, "ll.expenses.all_properties"))
      .Markup("</option>");
  for (const auto& p : d.Properties) {
    h.Markup("<option").Attr("value", p.ID);
    if (p.ID == d.PropertyID) h.Markup(" selected");
    h.Markup(">").Text(p.Name).Markup("</option>");
  }
  h.Markup("</select></div>");
}

void filterCard(Html& h, const http::RequestContext& ctx, const ExpensesListData& d) {
  Card(h, [&](Html& h) {
    h.Markup("<form method=\"GET\" action=\"/app/expenses\" class=\"flex flex-wrap items-end gap-3 p-4\">");
    propertyFilter(h, ctx, d);
    for (auto [id, name, key, value] : {std::tuple{"filter_from", "from", "label.from", &d.DateFrom},
                                        std::tuple{"filter_to", "to", "ll.expenses.label_to", &d.DateTo}}) {
      h.Markup("<div><label").Attr("for", id).Markup(" class=\"block text-xs font-semibold text-gray-700 mb-1\">");
      h.Text(T(ctx, key))
          .Markup("</label><input type=\"date\"")
          .Attr("id", id)
          .Attr("name", name)
          .Attr("value", *value);
      h.Attr("class", kExpensesInput).Markup("></div>");
    }
    h.Markup("<button type=\"submit\"")
        .Attr("class", kOutlined)
        .Markup(">")
        .Text(T(ctx, "ll.expenses.filter"))
        .Markup("</button>");
    // Clear is offered when at least one filter is set, and links to the list without parameters.
    if (!d.PropertyID.empty() || !d.DateFrom.empty() || !d.DateTo.empty())
      h.Markup("<a href=\"/app/expenses\" class=\"text-sm text-indigo-700 hover:underline\">")
          .Text(T(ctx, "ll.expenses.clear"))
          .Markup("</a>");
    h.Markup("</form>");
  });
}

// Total, Count and PerCategory arrive ready; nothing is summed from Items, so these figures need
// not match the rows on screen.
void expenseSummary(Html& h, const http::RequestContext& ctx, const ExpensesListData& d) {
  h.Markup("<div class=\"grid grid-cols-1 gap-4 md:grid-cols-2\">");
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-4\"><p class=\"text-sm text-gray-600\">").Text(T(ctx, "ll.expenses.total")).Markup("</p>");
    h.Markup("<p class=\"text-2xl font-bold text-gray-900\" data-testid=\"expenses-total\">")
        .Text(expenseCentsToDollars(d.Total))
        .Markup("</p><p class=\"text-sm text-gray-600\">")
        .Text(std::to_string(d.Count) + " " + T(ctx, "ll.expenses.expenses_count"))
        .Markup("</p></div>");
  });
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-4\"><p class=\"text-sm text-gray-600 mb-2\">")
        .Text(T(ctx, "ll.expenses.by_category"))
        .Markup("</p>");
    h.Markup("<ul class=\"space-y-1 text-sm\" data-testid=\"expenses-by-category\">");
    for (const auto& s : expenseCategorySums(d.PerCategory))
      h.Markup("<li class=\"flex justify-between\"><span class=\"text-gray-700\">")
          .Text(catText(ctx, s.Value))
          .Markup("</span><span class=\"font-medium text-gray-900\">")
          .Text(expenseCentsToDollars(s.Total))
          .Markup("</span></li>");
    h.Markup("</ul></div>");
  });
  h.Markup("</div>");
}

void expenseTable(Html& h, const http::RequestContext& ctx, const ExpensesListData& d) {
  h.Markup(
      "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead "
      "class=\"bg-gray-50\"><tr>");
  for (auto [key, align] :
       {std::pair{"ll.expenses.date", "text-left"}, std::pair{"ll.expenses.property", "text-left"},
        std::pair{"ll.expenses.category", "text-left"}, std::pair{"ll.expenses.description", "text-left"},
        std::pair{"ll.expenses.amount", "text-right"}, std::pair{"ll.expenses.gst", "text-center"}})
    h.Markup("<th scope=\"col\" class=\"px-4 py-2 font-semibold text-gray-700 ")
        .Markup(align)
        .Markup("\">")
        .Text(T(ctx, key))
        .Markup("</th>");
  h.Markup("<th scope=\"col\" class=\"px-4 py-2\"><span class=\"sr-only\">")
      .Text(T(ctx, "btn.delete"))
      .Markup("</span></th>");
  h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
  for (const auto& e : d.Items) {
    // One URL for two uses: data-href on the row, and a real link on the description, which works
    // by keyboard and without script.
    const std::string edit = "/app/expenses/" + e.ID + "/edit";
    h.Markup("<tr class=\"hover:bg-gray-50 cursor-pointer\"").Attr("data-href", edit).Markup(">");
    h.Markup("<td class=\"px-4 py-2 whitespace-nowrap text-gray-700\">").Text(fmtDate(e.ExpenseDate)).Markup("</td>");
    h.Markup("<td class=\"px-4 py-2 text-gray-700\">").Text(e.PropertyAddr).Markup("</td>");
    h.Markup(
         "<td class=\"px-4 py-2\"><span class=\"inline-flex rounded-full bg-indigo-50 px-2 py-0.5 text-xs "
         "font-medium text-indigo-800\">")
        .Text(catText(ctx, e.Category))
        .Markup("</span></td>");
    h.Markup("<td class=\"px-4 py-2 text-gray-900\"><a class=\"hover:underline\"").URLAttr("href", edit).Markup(">");
    h.Text(e.Description).Markup("</a>");
    // value_or folds missing and empty notes into one test. Past it the optional is known to hold
    // text, so it can be dereferenced.
    if (!e.Notes.value_or("").empty())
      h.Markup("<div class=\"max-w-xs truncate text-xs text-gray-600\">").Text(*e.Notes).Markup("</div>");
    h.Markup("</td><td class=\"px-4 py-2 text-right font-medium text-gray-900 whitespace-nowrap\">")
        .Text(expenseCentsToDollars(e.AmountCents))
        .Markup("</td><td class=\"px-4 py-2 text-center\">");
    if (e.GSTInclusive)
      h.Markup("<span class=\"text-green-700\">").Text(T(ctx, "ll.expenses.gst_incl")).Markup("</span>");
    else h.Markup("<span class=\"text-gray-600\">").Text(T(ctx, "ll.expenses.gst_no")).Markup("</span>");
    // Deletion goes by POST with a CSRF field, in a form of its own per row, with the question to
    // ask in data-confirm.
    h.Markup("</td><td class=\"px-4 py-2 text-right\"><form method=\"POST\"")
        .URLAttr("action", "/app/expenses/" + e.ID + "/delete")
        .Attr("data-confirm", T(ctx, "ll.expenses.confirm_delete"))
        .Markup(">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"rounded px-2 py-1 text-xs font-medium text-red-700 hover:bg-red-50\">")
        .Text(T(ctx, "btn.delete"))
        .Markup("</button></form></td></tr>");
  }
  h.Markup("</tbody></table></div>");
}

}  // namespace

void ExpensesListPage(Html& h, const http::RequestContext& ctx, const ExpensesListData& d) {
  const std::string title = T(ctx, "ll.expenses.title");
  App(h, ctx, {.title = title, .active = "expenses", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) {
      h.Markup("<div class=\"flex items-center gap-2\">");
      HelpVideoButton(h, ctx, "expenses");
      // Mileage claims are expenses too; their page keeps the vehicle and each property's distance.
      h.Markup("<a href=\"/app/mileage\"")
          .Attr("class", kOutlined)
          .Markup(">")
          .Text(T(ctx, "mileage.title"))
          .Markup("</a>");
      h.Markup("<a href=\"/app/expenses/new\"")
          .Attr("class", kExpensesPrimary)
          .Markup(">")
          .Text(T(ctx, "ll.expenses.add_expense"));
      h.Markup("</a></div>");
    });
    h.Markup("<div class=\"mx-auto mt-4 max-w-6xl space-y-4\">");
    filterCard(h, ctx, d);
    // The filter's picker needs its script as well; this is the one place on this page that asks
    // for it.
    if (d.PropertySearch) SearchPickerScript(h);
    if (d.Count > 0) expenseSummary(h, ctx, d);
    Card(h, [&](Html& h) {
      // The guide is for a list with nothing to page through. With Paged set, an empty page still
      // draws the table headings. The return leaves this callback alone, so the closing div after
      // the card is still written.
      if (d.Items.empty() && !d.Paged) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.expenses.empty"), GuideExpenses());
        return;
      }
      expenseTable(h, ctx, d);
      if (!d.OlderURL.empty()) {
        h.Markup("<div class=\"p-3 text-center\"><a").Attr("class", kOutlined).URLAttr("href", d.OlderURL).Markup(">");
        h.Text(T(ctx, "ll.expenses.older")).Markup("</a></div>");
      }
    });
    h.Markup("</div>");
  });
}

}  // namespace html
