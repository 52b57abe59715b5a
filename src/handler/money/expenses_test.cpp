// The expense pages and posts on SQLite with two owners: the form reader's messages, where a post
// returns to, create, edit, update and delete, and the list with its summary, filter and pages.
#include "handler/money/expenses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "handler/money/expense_form_pages_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "money/expenses.h"
#include "store/sqlite/query_plan_testing.h"
#include "templates/search_picker.h"

using namespace handler;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Fn = void (*)(Handler&, http::Request&, http::Response&);
using tenancytest::Fields;

// The base Fixture is built first, so t, h, owner and property() are ready when these members are
// initialised. GoogleTest builds a new instance for each test, so ids and rows do not carry over.
// The second owner starts with no property; a test that needs one adds it.
struct Expenses : tenancytest::Fixture, ::testing::Test {
  std::string other = t.AddOwner("other@example.com");
  std::string home = property(owner, "12 Main Street");

  // Calls the handler function directly, with no routing. An {id} in the route therefore has to be
  // passed in params, and a test whose outcome does not rest on the path can give "/".
  http::Response call(Fn fn, const std::string& who, const std::string& method, const std::string& path,
                      Fields fields = {}, std::initializer_list<std::pair<const char*, std::string>> params = {}) {
    http::Request r = tenancytest::request(who, method, path, fields, params);
    http::Response res;
    fn(h, r, res);
    return res;
  }
  // Hands back the response unchecked, so accepted and refused posts can both go through it.
  http::Response create(const std::string& who, Fields fields) {
    return call(UIExpenseCreate, who, "POST", "/app/expenses", fields);
  }
  // A valid expense of the owner's first property.
  http::Response add(const std::string& desc, const std::string& amount, const std::string& category = "repairs",
                     const std::string& date = "2026-02-10") {
    // Sends no return, gst_inclusive or notes field. Tests built on it rely on the defaults that
    // follow: a redirect to the list, a GST flag of 0 and NULL notes.
    return create(owner, {{"property_id", home},
                          {"category", category},
                          {"description", desc},
                          {"amount", amount},
                          {"expense_date", date}});
  }
  // Looks across both owners by description alone, so the description has to be unique within the
  // test, and has to be looked up before an update changes it.
  std::string expenseID(const std::string& desc) {
    std::string id;
    t->QueryRowNoRLS("SELECT id FROM expenses WHERE description = $1", {desc}).Scan(id);
    return id;
  }
  // The query is appended as it stands, so it must bring its own "?". The status check is an
  // EXPECT because GoogleTest's ASSERT macros return without a value and cannot be used in a
  // function that returns a string.
  std::string list(const std::string& who, const std::string& query = "") {
    auto res = call(UIExpensesList, who, "GET", "/app/expenses" + query);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.body;
  }
};

// The order is description, property, category, amount, date, and the first failure gives the
// message. The first case leaves all five empty and hears only of the description. The amount is
// read whatever the message: the blank-description case still expects 500 cents, and "-5" is
// refused yet comes back as -500.
TEST(ExpenseFromForm, ChecksInOrderAndKeepsWhatWasTyped) {
  // Upper-case hex digits are accepted in an id. Only the shape is judged here, as the reader has
  // no database: this id belongs to no stored property and passes, while substr(1), one character
  // short, is refused.
  const std::string prop = "ABCDEF01-2345-4678-9ABC-DEF012345678";
  auto form = [&](std::string desc, std::string property, std::string cat, std::string amount, std::string date) {
    return std::vector<std::pair<const char*, std::string>>{{"description", desc},
                                                            {"property_id", property},
                                                            {"category", cat},
                                                            {"amount", amount},
                                                            {"expense_date", date}};
  };
  // 1.15 and 19.99 have no exact binary form: as doubles, 1.15 * 100 falls just under 115 and
  // 19.99 * 100 just under 1999, so cutting off the fraction would lose a cent. At the low end
  // 0.004 comes to 0 cents and is refused, while 0.01 is the least accepted. 2025-02-29 fails
  // because 2025 is not a leap year; 0001-01-01 is a real date and gets the range message instead.
  const struct {
    std::vector<std::pair<const char*, std::string>> fields;
    std::string msg;
    std::int64_t cents;
  } cases[] = {
      {form("", "", "", "", ""), "Description is required", 0},
      {form("   ", prop, "rates", "5", "2026-01-01"), "Description is required", 500},
      {form("Fix", "", "rates", "5", "2026-01-01"), "Property is required", 500},
      {form("Fix", "new", "rates", "5", "2026-01-01"), "Property is required", 500},
      {form("Fix", prop.substr(1), "rates", "5", "2026-01-01"), "Property is required", 500},
      {form("Fix", prop, "Rates", "5", "2026-01-01"), "Category is required", 500},
      {form("Fix", prop, " rates", "5", "2026-01-01"), "Category is required", 500},
      {form("Fix", prop, "land_tax", "5", "2026-01-01"), "", 500},  // any country's category
      {form("Fix", prop, "rates", "  ", "2026-01-01"), "Amount is required", 0},
      {form("Fix", prop, "rates", "0.004", "2026-01-01"), "Invalid amount", 0},
      {form("Fix", prop, "rates", "abc", "2026-01-01"), "Invalid amount", 0},
      {form("Fix", prop, "rates", "-5", "2026-01-01"), "Invalid amount", -500},
      {form("Fix", prop, "rates", "1e3", "2026-01-01"), "Invalid amount", 0},
      {form("Fix", prop, "rates", "0.01", "2026-01-01"), "", 1},
      {form("Fix", prop, "rates", "$1,234.56", "2026-01-01"), "", 123456},
      {form("Fix", prop, "rates", "1.15", ""), "Date is required", 115},
      {form("Fix", prop, "rates", "19.99", "31/02/2025"), "Enter dates as YYYY-MM-DD.", 1999},
      {form("Fix", prop, "rates", "19.99", "2025-02-29"), "Enter dates as YYYY-MM-DD.", 1999},
      {form("Fix", prop, "rates", "19.99", "0001-01-01"), "Date: enter a date from the year 1678 to 2261.", 1999},
      {form("Fix", prop, "rates", "19.99", "9999-12-31"), "Date: enter a date from the year 1678 to 2261.", 1999},
  };
  for (const auto& c : cases) {
    http::Request r;
    r.method = "POST";
    r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    http::Values v;
    // Encoding the values keeps characters such as "$", "," and spaces intact through the form
    // decoding, so the reader sees exactly the text in the table.
    for (const auto& [k, val] : c.fields) v.Add(k, val);
    r.body = v.Encode();
    auto [e, msg] = expenseFromForm(r);
    EXPECT_EQ(msg, c.msg) << r.body;
    EXPECT_EQ(e.AmountCents, c.cents) << r.body;
  }

  http::Request r;
  r.method = "POST";
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  // Written by hand in encoded form, where "+" stands for a space: the description arrives as "
  // Roof " and is trimmed, and notes of three spaces become no notes at all, not an empty string.
  // The property "x" is not an id, yet the other fields still come back.
  r.body = "description=+Roof+&property_id=x&gst_inclusive=true&notes=+++&expense_date=+2026-01-02+";
  auto [e, msg] = expenseFromForm(r);
  EXPECT_EQ(e.Description, "Roof");
  EXPECT_EQ(e.ExpenseDate, "2026-01-02");
  EXPECT_FALSE(e.GSTInclusive);  // only "on", what a ticked box sends
  EXPECT_FALSE(e.Notes.has_value());
  // Starts from a new request, so nothing the first read may have left in the old one can affect
  // the second body.
  r = http::Request{};
  r.method = "POST";
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  r.body = "gst_inclusive=on&notes=+paid+";
  // Reading the form does not use it up: the second call on the same request must still find the
  // notes.
  EXPECT_TRUE(expenseFromForm(r).first.GSTInclusive);
  EXPECT_EQ(expenseFromForm(r).first.Notes, "paid");
}

// The flash key joins with "&" once the path has a "?", as in /app/x?y=1. "/app" alone falls back
// to the list because the prefix includes the closing slash. A raw CR LF would end the Location
// header line early, and its percent-encoded form is turned down as well.
TEST(ExpenseReturnTarget, OnlyPathsUnderAppWithoutTricks) {
  const struct {
    const char* ret;
    const char* want;
  } cases[] = {
      {"", "/app/expenses?flash=k"},
      {"/app/properties/p1/summary", "/app/properties/p1/summary?flash=k"},
      {"/app/x?y=1", "/app/x?y=1&flash=k"},
      {"/app", "/app/expenses?flash=k"},
      {"/app/x\r\nSet-Cookie: a=b", "/app/expenses?flash=k"},
      {"/app/x%0d%0aSet-Cookie:a", "/app/expenses?flash=k"},
      {"/app//evil.example", "/app/expenses?flash=k"},
      {"/app/\\evil.example", "/app/expenses?flash=k"},
      {"https://evil.example/app/", "/app/expenses?flash=k"},
      {"/other/app/", "/app/expenses?flash=k"},
  };
  for (const auto& c : cases) EXPECT_EQ(expenseReturnTarget(c.ret, "k"), c.want) << c.ret;
}

// The amount goes from text to whole cents and back to text: "$1,234.56" is stored as 123456 and
// the activity line prints $1,234.56 again.
TEST_F(Expenses, CreateStoresCentsAndReturnsWhereAsked) {
  auto res = add("Gutter", "$1,234.56");
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "/app/expenses?flash=flash.expense_recorded");
  // The stored columns are matched in the WHERE clause, so one wrong value brings the count to 0,
  // and a second copy of the row brings it to 2.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM expenses WHERE owner_id = $1 AND amount_cents = 123456 AND category = 'repairs' "
            "AND expense_date = '2026-02-10' AND gst_inclusive = 0 AND notes IS NULL",
            {owner}),
      1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM activity_log WHERE owner_id = $1 AND action = 'expense.create' AND summary = "
                  "'Recorded expense: Gutter ($1,234.56)'",
                  {owner}),
            1);

  res = create(owner, {{"property_id", home},
                       {"category", "rates"},
                       {"description", "Rates"},
                       {"amount", "10"},
                       {"expense_date", "2026-02-10"},
                       {"return", "/app/properties/" + home + "/summary"}});
  EXPECT_EQ(res.headers.Get("Location"), "/app/properties/" + home + "/summary?flash=flash.expense_recorded");

  // A partial-page post follows HX-Redirect instead.
  http::Request r = tenancytest::request(owner, "POST", "/app/expenses",
                                         {{"property_id", home},
                                          {"category", "rates"},
                                          {"description", "Hx"},
                                          {"amount", "1"},
                                          {"expense_date", "2026-02-10"}});
  // A browser's background request follows a 303 by itself, and htmx would then swap the whole
  // target page into the fragment. A 200 with HX-Redirect makes htmx navigate instead. The request
  // is built here because call() has no way to add a header.
  r.headers.Set("HX-Request", "true");
  http::Response hx;
  UIExpenseCreate(h, r, hx);
  EXPECT_EQ(hx.status, 200);
  EXPECT_EQ(hx.headers.Get("HX-Redirect"), "/app/expenses?flash=flash.expense_recorded");
}

// The first three cases are stopped by the form reader. The last two have a well-formed property
// id and are stopped only at the write, with the same message for another owner's property as for
// an id that matches none, so the reply does not tell the two apart.
TEST_F(Expenses, RefusedCreateShowsTheFormAgainAndStoresNothing) {
  const std::string theirs = property(other, "9 Other Road");
  const struct {
    std::string property, amount, date, msg;
  } cases[] = {
      {home, "0.004", "2026-02-10", "Invalid amount"},
      {home, "12.5", "31/02/2025", "Enter dates as YYYY-MM-DD."},
      {home, "12.5", "0001-01-01", "Date: enter a date from the year 1678 to 2261."},
      {theirs, "12.5", "2026-02-10", "Property is required"},
      {runtime::New(), "12.5", "2026-02-10", "Property is required"},
  };
  for (const auto& c : cases) {
    // The ticked GST box and the description with angle brackets are there to be looked for in the
    // redrawn form: one must come back checked, the other escaped.
    auto res = create(owner, {{"property_id", c.property},
                              {"category", "repairs"},
                              {"description", "Tap <washer>"},
                              {"amount", c.amount},
                              {"expense_date", c.date},
                              {"gst_inclusive", "on"}});
    EXPECT_EQ(res.status, 200) << c.msg;
    EXPECT_THAT(res.body, HasSubstr("role=\"alert\""));
    EXPECT_THAT(res.body, HasSubstr(c.msg));
    EXPECT_THAT(res.body, HasSubstr("value=\"Tap &lt;washer&gt;\""));  // what was typed, escaped
    EXPECT_THAT(res.body, HasSubstr("action=\"/app/expenses\""));      // still a new expense
    EXPECT_THAT(res.body, HasSubstr("name=\"gst_inclusive\" checked"));
  }
  // Counts without an owner filter, so a row stored under the wrong owner would show up too.
  EXPECT_EQ(count("SELECT COUNT(*) FROM expenses"), 0);
}

TEST_F(Expenses, EditUpdateAndDeleteOnlyTheOwnersExpense) {
  add("Gutter", "50");
  // Taken now, because the update further down renames the expense and a lookup by "Gutter" would
  // then find nothing.
  const std::string id = expenseID("Gutter");

  auto page = call(UIExpenseEdit, owner, "GET", "/app/expenses/" + id + "/edit", {}, {{"id", id}});
  ASSERT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("action=\"/app/expenses/" + id + "\""));
  // The form shows the stored 5000 cents with two decimals, although "50" was typed.
  EXPECT_THAT(page.body, HasSubstr("value=\"50.00\""));
  EXPECT_THAT(page.body, HasSubstr("<option value=\"repairs\" selected>"));

  // Another owner sees no such expense, and nothing changes.
  EXPECT_EQ(call(UIExpenseEdit, other, "GET", "/", {}, {{"id", id}}).status, 404);
  // Gives the second owner a property of their own, so that the 404 below can only come from the
  // expense and not from a refused property.
  const std::string theirs = property(other, "9 Other Road");
  EXPECT_EQ(call(UIExpenseUpdate, other, "POST", "/",
                 {{"property_id", theirs},
                  {"category", "rates"},
                  {"description", "Mine"},
                  {"amount", "1"},
                  {"expense_date", "2026-01-01"}},
                 {{"id", id}})
                .status,
            404);
  // Not found before the form is read: a missing or refused field is not named to another owner.
  EXPECT_EQ(call(UIExpenseUpdate, other, "POST", "/", {}, {{"id", id}}).status, 404);
  // An update that validated first would redraw the form here, with the typed description in it
  // and a message about a field. The 404 shows that ownership is settled before that.
  EXPECT_EQ(call(UIExpenseUpdate, other, "POST", "/", {{"description", "<b>Echoed</b>"}, {"amount", "abc"}},
                 {{"id", id}})
                .status,
            404);
  EXPECT_EQ(
      call(UIExpenseUpdate, other, "POST", "/", {{"description", "Mine"}, {"notes", "\x07"}}, {{"id", id}}).status,
      404);
  EXPECT_EQ(call(UIExpenseDelete, other, "POST", "/", {}, {{"id", id}}).status, 404);
  // An id of the wrong shape is answered like an unknown one, not with a server error.
  EXPECT_EQ(call(UIExpenseEdit, owner, "GET", "/", {}, {{"id", "not-an-id"}}).status, 404);

  // The owner may not move it to another owner's property.
  auto refused = call(UIExpenseUpdate, owner, "POST", "/",
                      {{"property_id", theirs},
                       {"category", "rates"},
                       {"description", "Moved"},
                       {"amount", "1"},
                       {"expense_date", "2026-01-01"}},
                      {{"id", id}});
  // A refused update answers 200 with the form, whose action still carries the id. Posting it
  // again therefore changes this expense and does not create another.
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("Property is required"));
  EXPECT_THAT(refused.body, HasSubstr("action=\"/app/expenses/" + id + "\""));

  // Each field sent here, apart from the property, differs from what add() stored, so a column
  // left out of the UPDATE would make the count below 0.
  auto res = call(UIExpenseUpdate, owner, "POST", "/",
                  {{"property_id", home},
                   {"category", "insurance"},
                   {"description", "Cover"},
                   {"amount", "$2,000"},
                   {"expense_date", "2026-01-01"},
                   {"gst_inclusive", "on"},
                   {"notes", "annual"},
                   {"return", "/app/x?y=1"}},
                  {{"id", id}});
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "/app/x?y=1&flash=flash.expense_updated");
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM expenses WHERE id = $1 AND category = 'insurance' AND description = 'Cover' "
            "AND amount_cents = 200000 AND gst_inclusive = 1 AND notes = 'annual' AND expense_date = '2026-01-01'",
            {id}),
      1);

  res = call(UIExpenseDelete, owner, "POST", "/", {}, {{"id", id}});
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "/app/expenses?flash=flash.expense_deleted");
  // Deleting a second time finds no row and answers 404, not another redirect.
  EXPECT_EQ(call(UIExpenseDelete, owner, "POST", "/", {}, {{"id", id}}).status, 404);
  // The fields are all valid, so the 404 comes from the missing row: an update does not bring a
  // deleted expense back.
  EXPECT_EQ(call(UIExpenseUpdate, owner, "POST", "/",
                 {{"property_id", home},
                  {"category", "rates"},
                  {"description", "Gone"},
                  {"amount", "1"},
                  {"expense_date", "2026-01-01"}},
                 {{"id", id}})
                .status,
            404);
}

// The owner's four amounts make 10.50 + 20 + 0.99 + 1234.56 = 1266.05. The other owner's $5 would
// push that to 1271.05 and the count to 5, so the totals check the owner filter as well as the
// rows do.
TEST_F(Expenses, ListSumsAndOrdersTheBreakdownByTheCategoryLists) {
  add("Paint", "10.50", "repairs", "2026-02-01");
  add("Rates Q1", "20", "rates", "2026-02-02");
  add("Mop", "0.99", "cleaning", "2026-02-03");
  // Entered last but dated earliest, so the order of entry and the order by date differ.
  add("Misc", "1234.56", "other", "2026-01-15");
  create(other, {{"property_id", property(other, "9 Other Road")},
                 {"category", "rates"},
                 {"description", "Theirs"},
                 {"amount", "5"},
                 {"expense_date", "2026-02-01"}});

  std::string body = list(owner);
  EXPECT_THAT(body, HasSubstr("$1,266.05"));
  EXPECT_THAT(body, HasSubstr("4 expense(s)"));
  EXPECT_THAT(body, HasSubstr("$1,234.56"));
  EXPECT_THAT(body, Not(HasSubstr("Theirs")));
  EXPECT_THAT(body, HasSubstr("12 Main Street, Napier"));
  const auto at = [&](const char* s) { return body.find(s); };
  // Category names can appear elsewhere on the page, so the searches below start from the
  // breakdown's own marker.
  const size_t breakdown = at("expenses-by-category");
  EXPECT_LT(body.find("Rates", breakdown), body.find("Repairs &amp; Maintenance", breakdown));
  // Alphabetical order would put Cleaning before Other, so this pair tells the category lists'
  // order from it.
  EXPECT_LT(body.find("Other", breakdown), body.find("Cleaning", breakdown));
  // Rows newest first.
  EXPECT_LT(at("Mop"), at("Rates Q1"));
  EXPECT_LT(at("Rates Q1"), at("Paint"));

  // Both bounds are inclusive: Paint on the 1st and the rates on the 2nd give 10.50 + 20 = 30.50,
  // while Mop on the 3rd and Misc in January fall outside.
  body = list(owner, "?from=2026-02-01&to=2026-02-02");
  EXPECT_THAT(body, HasSubstr("$30.50"));
  EXPECT_THAT(body, HasSubstr("2 expense(s)"));
  EXPECT_THAT(body, HasSubstr(">Clear<"));
  // Bounds that are not dates are ignored; so is a property id that is not one.
  body = list(owner, "?from=yesterday&to=2026-13-01&property_id=abc");
  EXPECT_THAT(body, HasSubstr("4 expense(s)"));

  body = list(other);
  EXPECT_THAT(body, HasSubstr("1 expense(s)"));
  EXPECT_THAT(body, Not(HasSubstr("Paint")));
}

// With no rows the page shows its empty message and leaves out the summary, and with no filter it
// has no Clear link. The later sum is 1050 + 2000 + 99 = 3149 cents, shown as $31.49.
TEST_F(Expenses, TheSumsOfThreeAndTheEmptyList) {
  std::string body = list(owner);
  EXPECT_THAT(body, HasSubstr("No expenses recorded yet."));
  EXPECT_THAT(body, Not(HasSubstr("expense(s)")));
  EXPECT_THAT(body, Not(HasSubstr(">Clear<")));
  add("A", "10.50");
  add("B", "20.00");
  add("C", "0.99");
  body = list(owner, "?property_id=" + home);
  EXPECT_THAT(body, HasSubstr("$31.49"));
  EXPECT_THAT(body, HasSubstr("3 expense(s)"));
}

// The property filter is a select while the owner's properties fit one; past that it is a search,
// with the chosen property alone, and the rows and sums still follow the filter.
TEST_F(Expenses, PastASelectsWorthOfPropertiesTheFilterIsASearch) {
  const std::string shed = property(owner, "3 Shed Lane");
  add("Paint", "10.50");
  create(owner, {{"property_id", shed},
                 {"category", "repairs"},
                 {"description", "Tap"},
                 {"amount", "5"},
                 {"expense_date", "2026-02-11"}});
  const std::string theirs = property(other, "9 Other Road");
  std::string body = list(owner);
  EXPECT_THAT(body, HasSubstr("<select id=\"filter_property\""));
  EXPECT_THAT(body, HasSubstr("value=\"" + shed + "\""));

  // Counting from 2 adds one fewer than kPickerListMax. With home and the shed the owner then has
  // kPickerListMax + 1 properties, the smallest number that no longer fits a select.
  for (long i = 2; i <= html::kPickerListMax; ++i) property(owner, "Extra " + std::to_string(i) + " Road");
  body = list(owner);
  EXPECT_THAT(body, Not(HasSubstr("<select id=\"filter_property\"")));
  EXPECT_THAT(body, HasSubstr("/app/properties/search"));
  EXPECT_THAT(body, Not(HasSubstr("Extra 7 Road")));
  // 10.50 + 5 over both properties: the change from select to search must not alter what an
  // unfiltered list adds up.
  EXPECT_THAT(body, HasSubstr("$15.50"));
  EXPECT_THAT(body, HasSubstr("2 expense(s)"));

  body = list(owner, "?property_id=" + shed);
  EXPECT_THAT(body, HasSubstr("name=\"property_id\""));
  EXPECT_THAT(body, HasSubstr("value=\"" + shed + "\""));
  // The marker ties the amount to the total, as a row could also show $5. The "<" straight after
  // it shows that a whole-dollar total is printed without cents.
  EXPECT_THAT(body, HasSubstr("data-testid=\"expenses-total\">$5<"));
  EXPECT_THAT(body, HasSubstr("1 expense(s)"));
  EXPECT_THAT(body, Not(HasSubstr("Paint")));
  // Another owner's property is never the chosen one.
  body = list(owner, "?property_id=" + theirs);
  EXPECT_THAT(body, Not(HasSubstr("9 Other Road")));
  EXPECT_THAT(body, Not(HasSubstr("value=\"" + theirs + "\"")));
}

// The forms' property likewise: past a select's worth, a search showing the chosen property (the
// one asked for, the expense's, or the one a refused post named), and a post still records it.
TEST_F(Expenses, PastASelectsWorthOfPropertiesTheFormsPropertyIsASearch) {
  // Counting from 1 this time, as home is the only property so far: the total is again
  // kPickerListMax + 1.
  for (long i = 1; i <= html::kPickerListMax; ++i) property(owner, "Extra " + std::to_string(i) + " Road");
  const std::string theirs = property(other, "9 Other Road");
  // Matches the name and the value side by side, so an id that merely appears elsewhere on the
  // page does not count as the chosen property.
  const auto chosen = [](const std::string& id) { return "name=\"property_id\" value=\"" + id + "\""; };
  const struct {
    const char* what;
    Fn fn;
    std::string target;
  } pages[] = {{"new", UIExpenseNew, "/app/expenses/new?property_id=" + home},
               {"water", UIWaterChargeNew, "/app/expenses/water/new?property_id=" + home}};
  // The new-expense and water-charge forms are held to the same checks, so their property pickers
  // have to stay alike. The trace names the form that failed.
  for (const auto& p : pages) {
    SCOPED_TRACE(p.what);
    auto res = call(p.fn, owner, "GET", p.target);
    ASSERT_EQ(res.status, 200);
    EXPECT_THAT(res.body, Not(HasSubstr("<select id=\"property_id\"")));
    EXPECT_THAT(res.body, Not(HasSubstr("Extra 7 Road")));
    EXPECT_THAT(res.body, HasSubstr("data-search-url=\"/app/properties/search\""));
    EXPECT_THAT(res.body, HasSubstr(chosen(home)));
    EXPECT_THAT(res.body, HasSubstr("12 Main Street, Napier"));
    EXPECT_THAT(res.body, HasSubstr("/static/search-picker.js"));
  }
  // Another owner's property is never offered as the choice.
  auto refusedChoice = call(UIExpenseNew, owner, "GET", "/app/expenses/new?property_id=" + theirs);
  EXPECT_THAT(refusedChoice.body, Not(HasSubstr(chosen(theirs))));
  EXPECT_THAT(refusedChoice.body, Not(HasSubstr("9 Other Road")));

  ASSERT_EQ(add("Gutter", "50").status, 303);
  const std::string id = expenseID("Gutter");
  auto edit = call(UIExpenseEdit, owner, "GET", "/app/expenses/" + id + "/edit", {}, {{"id", id}});
  EXPECT_THAT(edit.body, HasSubstr(chosen(home)));
  // The property is valid and only the amount is missing, so the redrawn form has to look the
  // posted property up again to show it as the choice.
  auto refused = create(owner, {{"property_id", home},
                                {"category", "repairs"},
                                {"description", "Tap"},
                                {"amount", ""},
                                {"expense_date", "2026-02-10"}});
  EXPECT_THAT(refused.body, HasSubstr("Amount is required"));
  EXPECT_THAT(refused.body, HasSubstr(chosen(home)));
}

// The 103 rows share one date, so the date alone cannot say where a page ended; the cursor also
// carries the creation time and the id. Three rows on the second page means the first took 100,
// with none skipped or repeated at the join.
TEST_F(Expenses, OlderPagesContinueWhereTheLastEnded) {
  for (int i = 0; i < 103; ++i)
    t->ExecNoRLS(
        "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) "
        "VALUES ($1, $2, $3, 'repairs', $4, 100, '2026-01-01')",
        {runtime::New(), owner, home, "E" + std::to_string(i)});
  std::string first = list(owner, "?from=2025-01-01");
  // The summary covers the whole filter and not the page, so both pages report 103.
  EXPECT_THAT(first, HasSubstr("103 expense(s)"));
  // The link must keep the from filter beside the cursor, or the older page would list different
  // rows. In the HTML its "&" is written as "&amp;".
  const size_t at = first.find("/app/expenses?from=2025-01-01&amp;before=");
  ASSERT_NE(at, std::string::npos);
  std::string next = first.substr(at, first.find('"', at) - at);
  // Undoes the HTML escaping as a browser would before following the link; otherwise the second
  // parameter would arrive under the name "amp;before".
  for (size_t p; (p = next.find("&amp;")) != std::string::npos;) next.replace(p, 5, "&");
  // Drops the path from the link because list() puts it in front again.
  std::string second = list(owner, next.substr(std::string("/app/expenses").size()));
  size_t rows = 0;
  // Counts rows by their data-href attribute. The ++p steps past each hit, without which find
  // would return the same place for ever.
  for (size_t p = 0; (p = second.find("data-href=", p)) != std::string::npos; ++p) ++rows;
  EXPECT_EQ(rows, 3u);
  EXPECT_THAT(second, HasSubstr("103 expense(s)"));
  // The last page offers no link to older rows.
  EXPECT_THAT(second, Not(HasSubstr("before=")));
}

TEST_F(Expenses, FormsOfferTheAccountsCountryAndPreselectAProperty) {
  // The account becomes Victorian as a landlord makes it so: a property of the state added by its form.
  ASSERT_EQ(tenancytest::addStateProperty(h, owner, "2 Collins St", "Melbourne", "3000", "VIC"), 303);
  http::Request r = tenancytest::accountRequest(h, owner, "GET", "/app/expenses/new?property_id=" + home);
  http::Response res;
  UIExpenseNew(h, r, res);
  ASSERT_EQ(res.status, 200);
  EXPECT_THAT(res.body, HasSubstr("value=\"" + home + "\" selected"));
  EXPECT_THAT(res.body, HasSubstr("value=\"pest_control\""));
  // The category choices follow the account's country: pest_control is offered to this Victorian
  // account and healthy_homes is not.
  EXPECT_THAT(res.body, Not(HasSubstr("value=\"healthy_homes\"")));
  // A form opened by GET has not been checked yet, so it must not show a message about its empty
  // fields.
  EXPECT_THAT(res.body, Not(HasSubstr("role=\"alert\"")));

  http::Response water;
  UIWaterChargeNew(h, r, water);
  EXPECT_THAT(water.body, HasSubstr("name=\"category\" value=\"water\""));
  // Empties the context and puts back only the owner, leaving no country in the request. The form
  // then uses water_charges although the owner still has the Victorian property, so the country
  // comes from the request's context and not from the stored properties.
  r.ctx = {};
  r.ctx.ownerID = owner;
  http::Response nz;
  UIWaterChargeNew(h, r, nz);
  EXPECT_THAT(nz.body, HasSubstr("name=\"category\" value=\"water_charges\""));
  EXPECT_THAT(nz.body, HasSubstr("id=\"water_usage_display\""));
}

// The checks themselves are in expense_form_pages_cases.h; this test supplies the handler, both
// owners and access to this fixture's database.
TEST_F(Expenses, ManyPropertiesArePickedBySearch) {
  moneytest::ExpenseFormsPickPropertiesBySearch(h, owner, other, moneytest::ExecIn(t.db()),
                                                moneytest::NumberIn(t.db()));
}

// The profit and loss cards read each page property's hand-entered lines of the year from the
// owner's index by property, whatever the planner's statistics say once expenses are entered
// through the form on one property: the statistics of before the lines (a reader's, until the
// server refreshes them), and the statistics refreshed as a restart refreshes them (as many lines
// per property as per owner). Read by the owner's index by date, each property of the page read
// every line of the owner's year.
TEST_F(Expenses, ProfitAndLossCardsReadEachPropertysLinesAfterTheForm) {
  std::vector<std::string> props;
  for (int i = 0; i < 30; ++i) props.push_back(property(owner, std::to_string(200 + i) + " Rimu St"));
  for (int i = 0; i < 60; ++i) {
    // The 60 lines all go on the last of the 30 properties, so refreshed statistics see 60 lines
    // per owner and also 60 per property. To the planner the property column then seems to narrow
    // nothing, which is what could tempt it to the index by date.
    const http::Response res = create(owner, {{"property_id", props.back()},
                                              {"category", "repairs"},
                                              {"description", "Gutter " + std::to_string(i)},
                                              {"amount", "12.50"},
                                              {"expense_date", "2026-02-1" + std::to_string(i % 9)}});
    ASSERT_EQ(res.status, 303) << res.body;
  }
  const auto plan = [&] {
    std::string out;
    t->WithOwnerRead(owner, [&](store::Querier& q) {
      // Asks for 25 properties, as a page of cards does, and leaves out the one that holds the
      // lines. The plan is taken inside the owner's read scope, which supplies the owner id for
      // the statement.
      out += store::sqlitetest::QueryPlan(q, money::enteredExpensesOfSQL("2025-04-01", "2026-04-01"),
                                          {q.OwnerID(), std::vector<std::string>(props.begin(), props.begin() + 25)});
    });
    return out;
  };
  // The order matters: once the statistics are refreshed, the state before the lines cannot be
  // tested again.
  for (const bool refreshed : {false, true}) {
    SCOPED_TRACE(refreshed ? "statistics refreshed" : "statistics of before the lines");
    if (refreshed) t->RefreshStatistics();
    const std::string p = plan();
    // Owner and property are matched by equality and the date as a range, so each property reads
    // just its own lines of the year. COVERING means SQLite answers from the index without going
    // to the table, so a column added to the query but not to the index would fail here.
    EXPECT_THAT(p, HasSubstr("SEARCH e USING COVERING INDEX idx_expenses_owner_property_lines (owner_id=? AND "
                             "property_id=? AND expense_date>? AND expense_date<?)"));
    EXPECT_THAT(p, Not(HasSubstr("idx_expenses_owner_date")));
  }
}

}  // namespace
