// Owner statements, the trust ledger and the owner portal, told once and run on SQLite and on
// PostgreSQL: a test file defines Env (db(), clock, manager, landlord account, second manager)
// before including this. The clock stands at 2025-04-06 10:00 in New Zealand.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <tuple>

#include "handler/content_disposition.h"
#include "handler/documents/documents.h"
#include "handler/ledger/transactions.h"
#include "handler/money/expenses.h"
#include "handler/money/pnl.h"
#include "handler/money/tax_summary.h"
#include "handler/pm/contacts.h"
#include "handler/pm/dashboard.h"
#include "handler/pm/maintenance.h"
#include "handler/pm/owner_portal.h"
#include "handler/pm/pm_properties.h"
#include "handler/pm/statements.h"
#include "handler/pm/trust.h"
#include "handler/properties/summary_seed_testing.h"
#include "handler/search.h"
#include "http/url.h"
#include "kept/kept.h"
#include "ledger/ledger.h"
#include "ledger/money_seed_testing.h"
#include "mailer/smtp_server_testing.h"
#include "middleware/session_auth.h"
#include "money/payments.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/encoding.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "statements/statements.h"
#include "store/localdocs/localdocs.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/search_picker.h"

namespace handler {
namespace stmtcases {

using ::testing::HasSubstr;
using ::testing::Not;

// 2025-04-06 10:00 NZST.
inline const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2025} / 4 / 5} + std::chrono::hours{22};

using Fn = void (*)(Handler&, http::Request&, http::Response&);
using Params = std::vector<std::pair<std::string, std::string>>;

// The bench each case stands on: one environment, a handler wired to it, and helpers that seed
// rows, post forms and read results back. Its SQL helpers go through WithAdmin, outside any
// manager's scope, so a check sees the rows of both managers and a seed can write what a form
// would refuse. The handler holds pointers to this object's own cfg and env.clock, so an Office
// must stay where it was built; a copy's handler would still point into the first one.
template <class Env>
struct Office {
  Env env;
  runtime::Config cfg;
  Handler h;
  store::Store& db;

  // db is a reference taken from env, so env has to be declared before it: members are initialised
  // in the order they are declared, not in the order of this list. The handler gets plain
  // pointers, which means a case that later changes cfg or env.clock changes what the next call
  // sees, without building anything again.
  Office() : db(*env.db()) {
    h.DB = &db;
    h.Cfg = &cfg;
    h.Clock = &env.clock;
    cfg.AppDomain = "tallowbrook.test";
  }
  // Throws when the database refuses the statement. Several cases rely on that to show that a
  // unique key or a check constraint holds by itself, even when a write does not come through the
  // handlers.
  void exec(const std::string& sql, store::Args args) {
    db.WithAdmin([&](store::Querier& q) { q.Exec(sql, args); });
  }
  // Reads a single value as text. A NULL comes back as the text <null>, so a case can tell a
  // cleared column (notes saved as blanks, a used portal code) from an empty string.
  std::string text(const std::string& sql, store::Args args) {
    std::optional<std::string> v;
    db.WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return v.value_or("<null>");
  }
  // std::stoll throws on the text <null>, so a SUM that may run over no rows has to be wrapped in
  // COALESCE by the caller, as the fee check of feeOnStatements does.
  long long count(const std::string& sql, store::Args args) { return std::stoll(text(sql, args)); }
  // Rows of a query, columns joined by " | ".
  std::vector<std::string> rows(const std::string& sql, store::Args args) {
    // The number of columns is taken once, before the first row, and each value is decoded to
    // text, so one expected line such as "receipt | 200000 | 2025-03-03 | rent" covers numbers,
    // dates and text alike. Row order is the query's own, which is why callers that compare lists
    // give an ORDER BY.
    std::vector<std::string> out;
    db.WithAdmin([&](store::Querier& q) {
      auto r = q.Query(sql, args);
      const size_t n = r.Columns().size();
      while (r.Next()) {
        std::string line;
        for (size_t i = 0; i < n; ++i) {
          std::string v;
          store::Decode(r.Get(static_cast<int>(i)), v);
          line += (i ? " | " : "") + v;
        }
        out.push_back(line);
      }
    });
    return out;
  }
  // Calls a handler function directly, with no routing in between: the target and the path
  // parameters are given separately and nothing here checks that they agree. Several cases pass
  // "/" as the target and let params carry the id. An empty owner means nobody is signed in, which
  // is how the landlord's portal is reached. Some callers read a status of 0 as 200, for a page
  // whose handler set none.
  http::Response call(Fn fn, const std::string& owner, const std::string& method, const std::string& target,
                      Params params = {}, Params form = {}) {
    http::Request r;
    http::SetTarget(r, target);
    r.method = method;
    if (!owner.empty()) {
      // EXPECT and not ASSERT, because an ASSERT returns without a value and this function returns
      // a response. A failed sign-in is therefore reported with the owner's id and the call still
      // goes on.
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
    }
    r.ctx.locale = "en";
    r.ctx.csrfToken = "tok";
    // These stand for what the route's pattern would have taken out of the path, such as id,
    // lineID, feeID, contactID, token or file.
    for (auto& [k, v] : params) r.params.emplace_back(k, v);
    // An empty form leaves the request with neither a body nor a content type. A form is encoded
    // as a browser would send it, so spaces, commas and bytes that are not UTF-8 go through the
    // handler's own decoding.
    if (!form.empty()) {
      http::Values v;
      for (const auto& [k, val] : form) v.Add(k, val);
      r.body = v.Encode();
      r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    }
    http::Response res;
    fn(h, r, res);
    return res;
  }
  // An empty email is stored as NULL and not as an empty string. That is the landlord without an
  // address whom emailStatement expects to be refused with err_no_email.
  std::string contact(const std::string& owner, const std::string& name, const std::string& email = "") {
    std::string id = runtime::New();
    exec("INSERT INTO landlord_contacts (id, owner_id, name, email) VALUES ($1::uuid, $2::uuid, $3, $4)",
         {id, owner, name, email.empty() ? store::Arg(nullptr) : store::Arg(email)});
    return id;
  }
  // The rate is in percent, or in dollars for the fixed type: 150 gives a fee of $150.00. With
  // inclusive false, GST is added on top, so 8 % of $2,000.00 is $160.00 plus $24.00. No
  // effective_to is written, which leaves the schedule open; one contact may be given several, and
  // the cases use that to see which one a month picks.
  void fee(const std::string& owner, const std::string& contact, const std::string& rateType, double rate,
           bool inclusive, const std::string& from = "2025-01-01") {
    exec(
        "INSERT INTO fee_schedules (id, owner_id, landlord_contact_id, fee_type, rate_type, rate, gst_inclusive, effective_from) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, 'management', $4, $5, $6, $7::date)",
        {runtime::New(), owner, contact, rateType, rate, inclusive, from});
  }
  // A property of the contact with a tenancy from 2025-01-01.
  std::string tenancy(const std::string& owner, const std::string& contact, const std::string& address,
                      const std::string& suburb = "") {
    // The property is created first and linked to the contact by the update that follows. That
    // link makes it the landlord's: a contact with none is refused with "has no properties
    // assigned", and the expenses of a property linked to another contact stay off the statement.
    std::string p = summaryseed::property(db, owner, {.address = address, .suburb = suburb, .city = "Auckland"});
    exec("UPDATE properties SET landlord_contact_id = $2::uuid WHERE id = $1::uuid", {p, contact});
    return summaryseed::tenancy(db, owner, p, summaryseed::tenant(db, owner, "Tenant of " + address), "2025-01-01");
  }
  // tenancy() hands back only the tenancy's id, so a case that also needs the property, to book an
  // expense on it or to assign it to another landlord, reads it back here.
  std::string propertyOf(const std::string& tenancy) {
    return store::NormalizeID(text("SELECT property_id::text FROM tenancies WHERE id = $1::uuid", {tenancy}));
  }
  // Records a payment already matched to the tenancy and returns the id of its transaction. Cents
  // are positive for money received. The match matters: a credit without a tenancy does not count
  // as rent awaiting a statement, as receiptsHeldBeforeAStatement shows.
  std::string rent(const std::string& owner, const std::string& tenancy, long long cents, const std::string& date,
                   const std::string& description) {
    std::string txn;
    db.WithAdmin([&](store::Querier& q) { txn = moneyseed::payment(q, owner, tenancy, date, cents, description); });
    return txn;
  }
  // The amount is signed as on a bank statement, so a cost is passed negative: -15000 for a
  // $150.00 plumber. entered() below takes its cost positive. On a statement both come out
  // negative, as -15000 and -11500 in the Kauri month.
  std::string expense(const std::string& owner, const std::string& property, long long cents, const std::string& date,
                      const std::string& description) {
    // Categorised to the property as the transaction's expense form does it.
    ledger::NewLine line;
    line.TxnDate = date;
    line.Description = description;
    line.AmountCents = cents;
    line.TxnType = "DEBIT";
    line.MatchStatus = "expense";
    line.ExpensePropertyID = property;
    line.ExpenseCategory = "repairs";
    std::string txn;
    db.WithAdmin([&](store::Querier& q) { txn = ledger::RecordLine(q, owner, line, ledger::Repeat::Store).value(); });
    return txn;
  }
  // An expense entered by hand for the property.
  std::string entered(const std::string& owner, const std::string& property, long long cents, const std::string& date,
                      const std::string& description) {
    // Such an expense lives in the expenses table and has no bank transaction behind it. It
    // therefore gets a line and a trust entry on a statement, yet no disbursement_statement_id
    // mark, which is why generateOne counts two marked transactions for three pulled items.
    std::string id = runtime::New();
    exec(
        "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, 'cleaning', $4, $5, $6::date)",
        {id, owner, property, description, cents, date});
    return id;
  }
  // Posts the generation form; the new statement's id, or "" when the form came back.
  std::string generate(const std::string& owner, const std::string& contact, const std::string& month = "03",
                       bool autoPull = true, http::Response* out = nullptr) {
    // The year is fixed at 2025 and the month is two digits: "03" is taken and "3" is refused.
    // auto_pull behaves like a checkbox, sent as "on" or left out altogether; without it the
    // statement starts with no lines at all.
    Params form{{"landlord_contact_id", contact}, {"period_year", "2025"}, {"period_month_num", month}};
    if (autoPull) form.emplace_back("auto_pull", "on");
    auto res = call(UIPMStatementGenerate, owner, "POST", "/app/pm/statements/generate", {}, form);
    if (out) *out = res;
    const std::string loc = res.headers.Get("Location");
    // Success is a redirect to the new statement's page, and a refused form is the page itself
    // without that Location. The prefix "/app/pm/statements/" is 19 characters long and an id is
    // 36, so the cut also drops a query that may follow the id.
    if (res.status != 303 || !loc.starts_with("/app/pm/statements/")) return "";
    return loc.substr(19, 36);
  }
  // The statement's id goes in twice, as the path parameter the handler reads and inside the
  // target. Further path parameters, such as lineID for removing a line, come through extra, since
  // the action text alone does not give them to the handler.
  http::Response post(Fn fn, const std::string& owner, const std::string& stmt, const std::string& action,
                      Params form = {}, Params extra = {}) {
    Params params{{"id", stmt}};
    for (auto& p : extra) params.push_back(p);
    form.emplace_back("_csrf", "tok");
    return call(fn, owner, "POST", "/app/pm/statements/" + stmt + "/" + action, params, form);
  }
  // The order is gross rent, management fee, letting fee, other fees, maintenance, other expenses,
  // net payout. Fees and costs are stored as positive amounts and taken off the rent. Adjustments
  // have no column of their own and show up only in the net, so the net may differ from the sum of
  // the columns before it by exactly their total.
  std::string totals(const std::string& stmt) {
    return text(
        "SELECT gross_rent_cents || ' ' || management_fee_cents || ' ' || letting_fee_cents || ' ' || other_fees_cents || "
        "' ' || maintenance_costs_cents || ' ' || other_expenses_cents || ' ' || net_payout_cents FROM owner_statements "
        "WHERE id = $1::uuid",
        {stmt});
  }
};

// The Kauri Rd month: contact C at 8 % plus GST, rent 200000 "AP RENT" on 3 March, a plumber of
// 15000 on 10 March.
template <class Env>
struct KauriMonth {
  // A reference, not a copy: the office must outlive the month built on it. All the seeding
  // happens in the constructor, and the ids of the tenancy, property and both transactions are
  // kept so that a case can match, unbook or edit exactly those rows.
  Office<Env>& o;
  std::string manager, c, ty, property, rentTxn, plumberTxn;
  explicit KauriMonth(Office<Env>& office, const std::string& name = "Kowhai Holdings")
      : o(office), manager(office.env.manager) {
    // The address has capitals on purpose of the portal cases: a landlord who types it in lower
    // case is still recognised, and the mail goes to the address as stored.
    c = o.contact(manager, name, "Jo@Example.com");
    // GST comes on top of the 8 %: 200000 cents of rent give a fee of 16000, plus 15 % of that,
    // 2400, so the fee line is -18400 with 2400 of GST in it.
    o.fee(manager, c, "percent", 8, false);
    ty = o.tenancy(manager, c, "1 Kauri Rd", "Ponsonby");
    property = o.propertyOf(ty);
    // With no other item the month nets 200000 - 18400 - 15000 = 166600 cents, the figure the
    // payment case expects to be paid out.
    rentTxn = o.rent(manager, ty, 200000, "2025-03-03", "AP RENT");
    plumberTxn = o.expense(manager, property, -15000, "2025-03-10", "Plumber");
  }
};

// The Kauri Rd month with a gutter clean of 11500 entered by hand on 20 March: its statement's lines
// (type, text, amount, GST, date, order), totals and trust entries, whichever way it is made.
inline const std::vector<std::string> kKauriLines = {
    "rent | Rent - 1 Kauri Rd, Ponsonby (AP RENT) | 200000 | 0 | 2025-03-03 | 0",
    "expense | Plumber | -15000 | 0 | 2025-03-10 | 1", "expense | Gutter clean | -11500 | 0 | 2025-03-20 | 2",
    "management_fee | Management fee (8.00% of $2,000.00 rent) + GST $24.00 | -18400 | 2400 | 2025-03-31 | 3"};
// In the order of Office::totals. The plumber and the gutter clean share the other expenses
// column, 15000 + 11500 = 26500, and the net is 200000 - 18400 - 26500 = 155100. The maintenance
// column stays 0, since both are lines of type expense.
inline constexpr const char* kKauriTotals = "200000 18400 0 0 0 26500 155100";
template <class Env>
void expectKauriStatement(Office<Env>& o, const std::string& id) {
  // Checks the statement in three layers: its lines in order, the totals stored on the statement,
  // and one trust entry per line. A statement made by the form and one made by the run over all
  // landlords go through this same check, so the two ways cannot drift apart unnoticed.
  EXPECT_THAT(
      o.rows(
          "SELECT line_type, description, amount_cents, gst_cents, line_date::text, sort_order FROM owner_statement_lines "
          "WHERE statement_id = $1::uuid ORDER BY sort_order",
          {id}),
      ::testing::ElementsAreArray(kKauriLines));
  // Trust entries, unlike lines, carry positive amounts, and their type says whether money came in
  // or went out. The query below sorts them by amount, which gives one fixed order because the
  // four amounts differ.
  EXPECT_EQ(o.totals(id), kKauriTotals) << "the expenses count in other expenses";
  // Each line's entry, linked to it; the fee's dated the month's last day, before today.
  EXPECT_THAT(o.rows("SELECT e.entry_type, e.amount_cents, e.entry_date::text, l.line_type FROM trust_ledger_entries e "
                     "JOIN owner_statement_lines l ON l.id = e.statement_line_id WHERE e.statement_id = $1::uuid "
                     "ORDER BY e.amount_cents DESC",
                     {id}),
              ::testing::ElementsAre("receipt | 200000 | 2025-03-03 | rent",
                                     "fee | 18400 | 2025-03-31 | management_fee",
                                     "expense | 15000 | 2025-03-10 | expense",
                                     "expense | 11500 | 2025-03-20 | expense"));
}

template <class Env>
void generateOne() {
  // Follows one landlord's month through the form, then every refusal the form gives, then a
  // statement made without pulling anything. The steps share one database, so the counts of
  // statements and trust entries after the second attempt also prove that the refused attempt left
  // nothing behind.
  Office<Env> o;
  KauriMonth<Env> k(o);
  const std::string acme = o.env.manager;
  // Entered by hand on the landlord's property; another landlord's and a day after the month are not theirs.
  o.entered(acme, k.property, 11500, "2025-03-20", "Gutter clean");
  // One day past the period. Together with the other landlord's expense on the same day as the
  // gutter clean, it shows that an item has to fit both the month and the landlord's properties to
  // be pulled.
  o.entered(acme, k.property, 4400, "2025-04-01", "Next month");
  std::string other = o.contact(acme, "Other Landlord");
  o.entered(acme, o.propertyOf(o.tenancy(acme, other, "5 Other St")), 7700, "2025-03-20", "Not theirs");
  std::string id = o.generate(acme, k.c);
  ASSERT_FALSE(id.empty());
  expectKauriStatement(o, id);
  // The rent and the plumber are bank transactions and carry the statement's id. The gutter clean,
  // entered by hand, has no transaction to mark.
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM transactions WHERE disbursement_statement_id = $1::uuid", {id}), 2);

  // Again: refused, nothing written.
  http::Response again;
  // A second statement for the same landlord and period is a refused form: status 200 with the
  // message, no redirect. The counts that follow stay at one statement and four trust entries, one
  // for each line of the first.
  EXPECT_EQ(o.generate(acme, k.c, "03", true, &again), "");
  EXPECT_EQ(again.status, 200);
  EXPECT_THAT(again.body, HasSubstr("A statement for this landlord and period already exists."));
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM owner_statements", {}), 1);
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM trust_ledger_entries", {}), 4);
  // The key itself holds when a second insert gets past the check.
  EXPECT_THROW(
      o.exec("INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end) VALUES "
             "($1::uuid, $2::uuid, $3::uuid, '2025-03-01', '2025-03-31')",
             {runtime::New(), acme, k.c}),
      store::UniqueViolation);

  // The form's refusals, in order; another manager's contact is not found.
  http::Response r;
  // The contact is checked first, then the month, then the landlord's properties, then the fee
  // schedule. Each step below satisfies the earlier checks, so that the message it gets belongs to
  // the check it is about.
  EXPECT_EQ(o.generate(acme, "", "03", true, &r), "");
  EXPECT_THAT(r.body, HasSubstr("Please select a landlord contact."));
  // "3" is refused for its length, "13" and "00" for being no month.
  for (auto month : {"3", "13", "00"}) {
    EXPECT_EQ(o.generate(acme, k.c, month, true, &r), "");
    EXPECT_THAT(r.body, HasSubstr("Please select a valid statement month.")) << month;
  }
  std::string bare = o.contact(acme, "No Props");
  o.generate(acme, bare, "03", true, &r);
  EXPECT_THAT(r.body, HasSubstr("has no properties assigned"));
  // This landlord has a let property and lacks only a fee schedule, so the refusal comes from the
  // last check. The schedule inserted next covers 1 January to 2 March; it was in force for part
  // of the month but not on 31 March, and the answer stays the same.
  std::string noFee = o.contact(acme, "No Fee");
  o.tenancy(acme, noFee, "9 Fee St");
  o.generate(acme, noFee, "03", true, &r);
  EXPECT_THAT(r.body, HasSubstr("No management fee schedule is in force"));
  // A schedule that ends before the month's last day is not in force.
  o.exec(
      "INSERT INTO fee_schedules (id, owner_id, landlord_contact_id, fee_type, rate_type, rate, effective_from, effective_to) "
      "VALUES ($1::uuid, $2::uuid, $3::uuid, 'management', 'percent', 8, '2025-01-01', '2025-03-02')",
      {runtime::New(), acme, noFee});
  o.generate(acme, noFee, "03", true, &r);
  EXPECT_THAT(r.body, HasSubstr("No management fee schedule is in force"));
  // April is used because the contact has no statement for that month: the 404 then comes from
  // whose contact it is and not from a duplicate.
  o.generate(o.env.otherManager, k.c, "04", true, &r);
  EXPECT_EQ(r.status, 404);

  // Without auto-pull: an empty draft of zeros.
  std::string april = o.generate(acme, k.c, "04", false);
  ASSERT_FALSE(april.empty());
  EXPECT_EQ(o.totals(april), "0 0 0 0 0 0 0");
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM owner_statement_lines WHERE statement_id = $1::uuid", {april}), 0);
}

// The generation form lists the contacts whole while a list holds them; one more and it searches
// them instead, the page then naming none of them. The search finds the manager's own contacts by
// name, company or e-mail, and a refused post draws the chosen contact again.
template <class Env>
void generateContactPicker() {
  // Walks the form across its limit: first exactly kPickerListMax contacts, which it still lists,
  // then one more, which turns the list into a search. The limit counts one manager's contacts
  // only, so the other manager's contact neither appears nor uses up a place.
  Office<Env> o;
  const std::string acme = o.env.manager, other = o.env.otherManager;
  // Made through the contact form, as the manager makes them.
  const auto added = [&](const std::string& owner, const std::string& name, const std::string& email,
                         const std::string& company = "") {
    // The creation answers with a redirect to the contact's page, and the new id is the 36
    // characters after the path's prefix. NormalizeID puts it in the form the later comparisons
    // use.
    auto res = o.call(UIPMContactCreate, owner, "POST", "/app/pm/contacts/new", {},
                      {{"name", name}, {"email", email}, {"company_name", company}});
    EXPECT_EQ(res.status, 303) << name;
    return store::NormalizeID(res.headers.Get("Location").substr(std::string_view("/app/pm/contacts/").size(), 36));
  };
  std::vector<std::string> ids;
  // Numbered from 00 with two digits, so that names can be looked for exactly: "Landlord 07" finds
  // one contact where "Landlord 7" would find none. After the loop the manager has as many
  // contacts as a list holds, and the last name is kPickerListMax - 1.
  for (long i = 0; i < html::kPickerListMax; ++i)
    ids.push_back(added(acme, fmt::format("Landlord {:02d}", i), fmt::format("l{}@example.com", i)));
  const std::string theirs = added(other, "Landlord Theirs", "theirs@example.com");
  const auto page = [&](const std::string& target = "/app/pm/statements/generate") {
    auto res = o.call(UIPMStatementGenerate, acme, "GET", target);
    EXPECT_EQ(res.status == 0 ? 200 : res.status, 200);
    return res.body;
  };
  std::string body = page();
  EXPECT_THAT(body, HasSubstr("<select id=\"landlord_contact_id\""));
  EXPECT_THAT(body, HasSubstr(">Landlord 00 (0 properties)</option>"));
  EXPECT_THAT(body, HasSubstr(fmt::format(">Landlord {:02d} (0 properties)</option>", html::kPickerListMax - 1)));
  EXPECT_THAT(body, Not(HasSubstr("Landlord Theirs")));

  // The contact that goes past the limit. From here on the page must name nobody, neither the old
  // contacts nor this one; it only says where to search.
  const std::string kowhai = added(acme, "Kowhai Holdings", "jo@example.com", "Kowhai Trust Ltd");
  body = page();
  EXPECT_THAT(body, Not(HasSubstr("<select id=\"landlord_contact_id\"")));
  EXPECT_THAT(body, HasSubstr("data-search-url=\"/app/pm/contacts/search\""));
  EXPECT_THAT(body, HasSubstr("/static/search-picker.js"));
  EXPECT_THAT(body, Not(HasSubstr("Landlord 00")));
  EXPECT_THAT(body, Not(HasSubstr("Kowhai")));

  // Each hit is flattened to "id name / detail". The detail is the company when there is one and
  // the e-mail otherwise. The word template before get is needed because the type of res depends
  // on Env, so the compiler cannot know that get is a template.
  const auto search = [&](const std::string& who, const std::string& q) {
    auto res = o.call(UIPMContactSearch, who, "GET", "/app/pm/contacts/search?q=" + http::QueryEscape(q));
    EXPECT_EQ(res.status == 0 ? 200 : res.status, 200);
    std::vector<std::string> found;
    for (const auto& hit : nlohmann::json::parse(res.body))
      found.push_back(hit["id"].template get<std::string>() + " " + hit["name"].template get<std::string>() + " / " +
                      hit["detail"].template get<std::string>());
    return found;
  };
  const std::vector<std::string> kowhaiHit{kowhai + " Kowhai Holdings / Kowhai Trust Ltd"};
  // The table covers which fields are searched, that case does not matter, that each manager finds
  // only their own, and that neither an empty query nor a lone percent sign lists everybody. No
  // name, company or address here holds a percent sign, so taken as a plain character it finds
  // nothing.
  const struct {
    std::string who, q;
    std::vector<std::string> want;
  } cases[] = {
      {acme, "kowhai", kowhaiHit},
      {acme, "TRUST LTD", kowhaiHit},                                     // the company
      {acme, "jo@example", kowhaiHit},                                    // the e-mail
      {acme, "Landlord 07", {ids[7] + " Landlord 07 / l7@example.com"}},  // no company: the e-mail
      {acme, "Theirs", {}},                                               // another manager's
      {other, "Kowhai", {}},
      {other, "Landlord", {theirs + " Landlord Theirs / theirs@example.com"}},
      {acme, "%", {}},  // a wildcard is a character
      {acme, "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(search(c.who, c.q), c.want) << c.q;
  // All the numbered landlords match this word, so the number of hits shows the cap on an answer
  // and not the number of contacts.
  EXPECT_EQ(search(acme, "Landlord").size(), static_cast<size_t>(kSearchResults));

  // A refused post draws the chosen contact again as the picker's chip, with its hint.
  http::Response refused;
  // The month is wrong and the contact right, so the form has a valid choice to draw again. In
  // search mode it has no list to select from; the hidden field with the id has to carry the
  // choice, or the next post would arrive without a landlord.
  EXPECT_EQ(o.generate(acme, kowhai, "13", true, &refused), "");
  EXPECT_THAT(refused.body, HasSubstr("Please select a valid statement month."));
  EXPECT_THAT(refused.body, HasSubstr("name=\"landlord_contact_id\" value=\"" + kowhai + "\""));
  EXPECT_THAT(refused.body, HasSubstr("This contact has no properties assigned."));
  EXPECT_THAT(refused.body, Not(HasSubstr("Landlord 00")));
  // Another manager's contact is still not found, and one of the manager's is still generated.
  EXPECT_EQ(o.generate(acme, theirs, "03", true, &refused), "");
  EXPECT_EQ(refused.status, 404);
  // Switches back to a contact made by the loop, gives it what a statement needs, a let property
  // and a schedule, and generates. The form's change from list to search does not affect what a
  // post accepts.
  o.tenancy(acme, ids[3], "3 Picker Rd");
  o.fee(acme, ids[3], "percent", 8, false);
  EXPECT_FALSE(o.generate(acme, ids[3]).empty());
}

// The fee of the newest schedule in force on the month's last day, with the account's GST.
template <class Env>
void feeOnStatements() {
  Office<Env> o;
  const std::string acme = o.env.manager;
  // One schedule, one rent and the fee line expected of them, all in cents except the rate.
  // Amounts round to the cent: 8 % of 12345 is 987.6, so 988, its GST is 148.2, so 148, and the
  // line is -1136. 999 gives 79.92, so 80, plus 12. A fixed fee of 150 dollars does not depend on
  // the rent: 15000 + 2250 = 17250. An inclusive rate adds nothing and shows no GST.
  struct Case {
    const char* rateType;
    double rate;
    bool inclusive;
    long long rent;
    long long line, gst;
    long long trustFee;  // 0: no trust fee entry
  } cases[] = {
      {"percent", 8, false, 1000, -92, 12, 92},         {"percent", 8, false, 12345, -1136, 148, 1136},
      {"fixed", 150, false, 1000, -17250, 2250, 17250}, {"percent", 8, true, 1000, -80, 0, 80},
      {"markup_percent", 10, false, 1000, 0, 0, 0},     {"percent", 8, false, 999, -92, 12, 92},
  };
  int n = 0;
  // Each round takes a new contact, since one landlord can have only one statement for a period.
  // The case's own schedule lies between an older one and one that starts on 1 April, both at 50
  // %, so picking the wrong one would give a fee far from the expected figure.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rateType) + " " + std::to_string(c.rent));
    std::string contact = o.contact(acme, "Fee " + std::to_string(++n));
    o.fee(acme, contact, "percent", 50, false, "2024-01-01");  // older: replaced by the case's schedule
    o.fee(acme, contact, c.rateType, c.rate, c.inclusive, "2025-02-01");
    o.fee(acme, contact, "percent", 50, false, "2025-04-01");  // starts after the month
    // The rent comes in on the month's last day, which still belongs to the period.
    o.rent(acme, o.tenancy(acme, contact, std::to_string(n) + " Fee Rd"), c.rent, "2025-03-31", "");
    std::string id = o.generate(acme, contact);
    ASSERT_FALSE(id.empty());
    // The line's amount is negative, as a cost to the landlord, while the GST inside it is stored
    // positive. A markup_percent schedule of type management still writes its line, with 0 in
    // both.
    EXPECT_EQ(
        o.text("SELECT amount_cents || ' ' || gst_cents FROM owner_statement_lines WHERE statement_id = $1::uuid AND "
               "line_type = 'management_fee'",
               {id}),
        std::to_string(c.line) + " " + std::to_string(c.gst));
    // A fee of nothing gets no trust entry, because the trust ledger refuses an amount of 0. The
    // COALESCE turns the sum over no rows into 0, which is the value the table gives for that
    // case.
    EXPECT_EQ(
        o.count("SELECT COALESCE(SUM(amount_cents), 0) FROM trust_ledger_entries WHERE statement_id = $1::uuid AND "
                "entry_type = 'fee'",
                {id}),
        c.trustFee);
  }
  // An Australian manager adds 10 % GST.
  const std::string au = o.env.otherManager;
  // The rate of GST follows the manager's jurisdiction: the same 80 cents of fee carry 8 cents
  // here, where the first case above has 12.
  o.exec("UPDATE owners SET jurisdiction = 'QLD' WHERE id = $1::uuid", {au});
  std::string contact = o.contact(au, "Aussie");
  o.fee(au, contact, "percent", 8, false);
  o.rent(au, o.tenancy(au, contact, "1 Wattle St"), 1000, "2025-03-15", "");
  std::string id = o.generate(au, contact);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(
      o.text(
          "SELECT gst_cents FROM owner_statement_lines WHERE statement_id = $1::uuid AND line_type = 'management_fee'",
          {id}),
      "8");
}

template <class Env>
void generateAll() {
  // Four landlords, of whom only the first can have a statement made, run through the button that
  // drafts last month for everyone. The run must not stop at a landlord it cannot serve; it counts
  // that landlord as skipped and goes on. A second run shows that repeating it adds nothing.
  Office<Env> o;
  const std::string acme = o.env.manager;
  // 2025-04-01 00:30 in New Zealand, still 31 March in UTC.
  o.env.clock.Set(std::chrono::sys_days{std::chrono::year{2025} / 3 / 31} + std::chrono::hours{11} +
                  std::chrono::minutes{30});
  KauriMonth<Env> k(o, "A Kowhai");
  o.entered(acme, k.property, 11500, "2025-03-20", "Gutter clean");
  // B has a property let but no fee schedule, C a statement of the month already, D nothing: each
  // is skipped as the form would refuse it.
  std::string b = o.contact(acme, "B Rimu"), c = o.contact(acme, "C Totara");
  o.rent(acme, o.tenancy(acme, b, "2 Rimu Rd"), 50000, "2025-03-05", "");
  o.contact(acme, "D Nothing");
  o.exec(
      "INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end) VALUES "
      "($1::uuid, $2::uuid, $3::uuid, '2025-03-01', '2025-03-31')",
      {runtime::New(), acme, c});
  auto res = o.call(UIPMStatementsGenerateAll, acme, "POST", "/app/pm/statements/generate-all", {}, {{"_csrf", "tok"}});
  // The values after the flash key, set apart by bars, are the statements drafted and the
  // landlords skipped. flashText puts them into the sentence checked next.
  EXPECT_EQ(res.headers.Get("Location"), "/app/pm/statements?flash=flash.pm_genall_done|1|3");
  http::RequestContext ctx;
  ctx.locale = "en";
  EXPECT_EQ(
      html::flashText(ctx, "flash.pm_genall_done|1|3"),
      "Last month's statements drafted: 1. Landlords skipped: 3 (a statement exists, or no property, tenancy or fee schedule).");
  const std::string a = o.text("SELECT id::text FROM owner_statements WHERE landlord_contact_id = $1::uuid", {k.c});
  // Last month is counted by New Zealand's clock. It is 11:30 on 31 March in UTC, and with 13
  // hours of daylight time already 00:30 on 1 April there, so the month is March. Counted by the
  // UTC date it would have been February.
  EXPECT_EQ(o.text("SELECT period_start::text || ' ' || period_end::text FROM owner_statements WHERE id = $1::uuid",
                   {a}),
            "2025-03-01 2025-03-31");
  // The statement the form makes: rent, both kinds of expense, the fee, their trust entries.
  expectKauriStatement(o, a);
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM owner_statements WHERE landlord_contact_id = $1::uuid", {b}), 0);
  res = o.call(UIPMStatementsGenerateAll, acme, "POST", "/app/pm/statements/generate-all", {}, {{"_csrf", "tok"}});
  // Now the first landlord has a statement as well, so all four are skipped. The four trust
  // entries left are those of the one statement the first run made.
  EXPECT_EQ(res.headers.Get("Location"), "/app/pm/statements?flash=flash.pm_genall_done|0|4");
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM trust_ledger_entries", {}), 4);
}

// Lines while a draft: the house money reader, the totals rule in the same transaction, refusals.
template <class Env>
void lines() {
  // Starts from an empty draft, so each count and total below comes from lines this case typed.
  // The order matters: amounts, then totals and trust, then removal, then notes and refused texts,
  // and sending last, because a sent statement takes no more lines.
  Office<Env> o;
  KauriMonth<Env> k(o);
  const std::string acme = o.env.manager;
  std::string id = o.generate(acme, k.c, "03", false);
  ASSERT_FALSE(id.empty());
  // Posts one line with a description in surrounding spaces. With no who given it posts as the
  // manager; the name of another one is used only to see the 404.
  auto add = [&](const std::string& type, const std::string& amount, const std::string& who = "") {
    return o.post(UIPMStatementAddLine, who.empty() ? acme : who, id, "lines",
                  {{"line_type", type}, {"description", " Item "}, {"amount_dollars", amount}});
  };
  // Amounts that binary fractions cannot hold exactly. 1.15 times 100 in floating point is a
  // little under 115, so cutting it off would store 114; 4.35 and 19.99 behave alike. Every one
  // has to arrive as the cents that were typed. The row with the highest sort_order is the line
  // just added.
  for (auto [amount, cents] :
       {std::pair{"19.99", 1999LL}, {"4.35", 435LL}, {"1.15", 115LL}, {"12.35", 1235LL}, {"$5", 500LL}}) {
    auto r = add("adjustment", amount);
    EXPECT_EQ(r.headers.Get("Location"), "/app/pm/statements/" + id + "?flash=pm.statements.flash_line_added#lines");
    EXPECT_EQ(
        o.text(
            "SELECT amount_cents FROM owner_statement_lines WHERE statement_id = $1::uuid ORDER BY sort_order DESC LIMIT 1",
            {id}),
        std::to_string(cents))
        << amount;
  }
  // A line of no money is refused, also where the reader rounds it to none.
  for (auto bad : {"1e3", "NaN", "", "abc", "1e308", "99999999999999999999", "0", "0.004", "12.349", "-0.00"})
    EXPECT_EQ(add("other", bad).headers.Get("Location"),
              "/app/pm/statements/" + id + "?flash=ERR:flash.statement_invalid_amount")
        << bad;
  // Line types are matched exactly: "Rent" is no type although "rent" is.
  EXPECT_EQ(add("Rent", "5").headers.Get("Location"),
            "/app/pm/statements/" + id + "?flash=ERR:flash.statement_invalid_item");
  // Only the five accepted amounts are there; none of the refused posts left a row. The order
  // counts from 0, so the fifth line has 4.
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM owner_statement_lines WHERE statement_id = $1::uuid", {id}), 5);
  EXPECT_EQ(o.text("SELECT MAX(sort_order) FROM owner_statement_lines WHERE statement_id = $1::uuid", {id}), "4");
  // These ten lines mix the signs on purpose. The type decides the sign, so rent typed as 1000 and
  // as -5 gives 100500, and fees typed as -80 and 2 give 8200. Inspection 1, renewal 2 and other
  // 0.50 share the other fees column, 350. The five adjustments before them add up to 4284 cents
  // and count only in the net.
  add("rent", "1000");
  add("management_fee", "-80");
  add("maintenance", "-55");
  add("expense", "-20");
  add("rent", "-5");
  add("management_fee", "2");
  add("inspection_fee", "-1");
  add("renewal_fee", "-2");
  add("other", "-0.5");
  add("letting_fee", "-3");
  // A rent line is money in and a fee a cost, however typed.
  EXPECT_EQ(o.totals(id),
            "100500 8200 300 350 5500 2000 " + std::to_string(4284 + 100500 - 8200 - 300 - 350 - 5500 - 2000));
  // Every line moves the landlord's money in trust as it says, so the ledger (and the owner's
  // portal, which reads it) holds what the statement pays out; the fees are fee entries.
  const auto heldIsNet = [&] {
    // The landlord's balance in trust has to equal the statement's net. This works as a check only
    // while the statement is the contact's sole source of trust entries; the rent of the Kauri
    // month was not pulled, so it has none. The 1 tells trustBalanceSQL which placeholder holds
    // the manager.
    EXPECT_EQ(o.text("SELECT " + statements::trustBalanceSQL("$2::uuid", 1), {acme, k.c}),
              o.text("SELECT net_payout_cents FROM owner_statements WHERE id = $1::uuid", {id}));
  };
  heldIsNet();
  // Two management fees, an inspection, a renewal and a letting fee. The line of type other adds
  // to the other fees total, yet its trust entry is not of type fee.
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM trust_ledger_entries WHERE statement_id = $1::uuid AND entry_type = 'fee'",
                    {id}),
            5);
  // Five adjustments and ten typed lines, each with an entry that points back to it. That link is
  // what lets a removed line take its own entry along and no other.
  EXPECT_EQ(
      o.count("SELECT COUNT(*) FROM trust_ledger_entries e JOIN owner_statement_lines l ON l.id = e.statement_line_id "
              "WHERE e.statement_id = $1::uuid",
              {id}),
      15);

  // Removing a line recomputes; a line of another statement or manager is not found.
  std::string line =
      o.text("SELECT id::text FROM owner_statement_lines WHERE statement_id = $1::uuid AND line_type = 'maintenance'",
             {id});
  // The line exists and the id is right; only the manager is another. The answer is the same 404
  // that a line which does not exist gets.
  EXPECT_EQ(o.post(UIPMStatementDeleteLine, o.env.otherManager, id, "lines/" + line + "/delete", {}, {{"lineID", line}})
                .status,
            404);
  auto removed = o.post(UIPMStatementDeleteLine, acme, id, "lines/" + line + "/delete", {}, {{"lineID", line}});
  EXPECT_EQ(removed.headers.Get("Location"),
            "/app/pm/statements/" + id + "?flash=pm.statements.flash_line_removed#lines");
  // It was the only maintenance line, so the column falls back to 0. The trust balance is compared
  // with the net again straight away, which would fail if the line had gone and its entry had
  // stayed.
  EXPECT_EQ(o.text("SELECT maintenance_costs_cents FROM owner_statements WHERE id = $1::uuid", {id}), "0");
  heldIsNet();
  EXPECT_EQ(o.post(UIPMStatementDeleteLine, acme, id, "lines/" + line + "/delete", {}, {{"lineID", line}}).status, 404);

  // Notes in every status; another manager's statement is not found.
  auto notes = o.post(UIPMStatementSaveNotes, acme, id, "notes", {{"notes", "  "}});
  EXPECT_EQ(notes.headers.Get("Location"), "/app/pm/statements/" + id + "?flash=pm.statements.flash_notes_saved");
  EXPECT_EQ(o.text("SELECT notes FROM owner_statements WHERE id = $1::uuid", {id}), "<null>");
  // Text that is not UTF-8 or too long: 422 on the statement's page with the field's message, nothing stored.
  const std::string lines = o.text("SELECT COUNT(*)::text FROM owner_statement_lines", {});
  // Three handlers and four forms that must be refused before anything is written. Fn(...) gives
  // the function a plain pointer type, so that all the rows of this list share one tuple type. The
  // length limit is tried at 2001, one character over.
  for (auto [fn, action, form, message] :
       {std::tuple{Fn(UIPMStatementSaveNotes), "notes", Params{{"notes", "Bad \xff"}}, "Notes: holds characters"},
        {Fn(UIPMStatementSaveNotes), "notes", Params{{"notes", std::string(2001, 'n')}},
         "Notes: at most 2000 characters"},
        {Fn(UIPMStatementAddLine), "lines",
         Params{{"line_type", "other"}, {"description", "Bad \xff"}, {"amount_dollars", "5"}},
         "Description: holds characters"},
        {Fn(UIPMStatementMarkPaid), "paid", Params{{"payout_reference", "Bad \xff"}},
         "Payout reference: holds characters"}}) {
    auto refused = o.post(fn, acme, id, action, form);
    EXPECT_EQ(refused.status, 422) << message;
    EXPECT_THAT(refused.body, HasSubstr(message));
    // The refused text is drawn again in its field, so the page has to stay valid UTF-8: the raw
    // byte must not be copied into it.
    EXPECT_EQ(refused.body.find('\xff'), std::string::npos) << message;
  }
  EXPECT_EQ(o.text("SELECT notes FROM owner_statements WHERE id = $1::uuid", {id}), "<null>");
  EXPECT_EQ(o.text("SELECT COUNT(*)::text FROM owner_statement_lines", {}), lines);
  EXPECT_EQ(o.post(UIPMStatementSaveNotes, o.env.otherManager, id, "notes", {{"notes", "x"}}).status, 404);
  EXPECT_EQ(add("other", "1", o.env.otherManager).status, 404);

  // Sent: no more lines; sending twice is refused, not answered as sent.
  EXPECT_EQ(o.post(UIPMStatementMarkSent, acme, id, "send").headers.Get("Location"),
            "/app/pm/statements/" + id + "?flash=pm.statements.flash_sent");
  EXPECT_EQ(o.post(UIPMStatementMarkSent, acme, id, "send").headers.Get("Location"),
            "/app/pm/statements/" + id + "?flash=ERR:pm.statements.err_already_sent");
  EXPECT_EQ(add("other", "1").headers.Get("Location"),
            "/app/pm/statements/" + id + "?flash=ERR:pm.statements.err_not_draft");
  EXPECT_EQ(o.post(UIPMStatementMarkSent, o.env.otherManager, id, "send").status, 404);

  // Once sent, the page no longer offers the form for a new line; the handler's refusal above
  // covers a post made without it.
  auto page = o.call(UIPMStatementDetail, acme, "GET", "/app/pm/statements/" + id, {{"id", id}});
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("Kowhai Holdings - March 2025"));
  EXPECT_THAT(page.body, Not(HasSubstr("Add line item")));
  EXPECT_EQ(o.call(UIPMStatementDetail, o.env.otherManager, "GET", "/", {{"id", id}}).status, 404);
  // An id that is not in the form of one is answered like an id that does not exist, not as a
  // failure of the query.
  EXPECT_EQ(o.call(UIPMStatementDetail, acme, "GET", "/", {{"id", "nope"}}).status, 404);
}

// Paying: status, marks and disbursement at once; the landlord's own ledger once; then deleting.
template <class Env>
void payAndDelete() {
  // Pays a statement, tries everything that a paid statement must refuse, removes it by hand, and
  // then deletes a draft through the handler. The landlord contact is tied to an account of its
  // own first, because a payout is also entered in the ledger of such an account.
  Office<Env> o;
  KauriMonth<Env> k(o);
  const std::string acme = o.env.manager, ll = o.env.landlord;
  // source_owner_id names the landlord's own account. The payout appears there as income received,
  // which the check on that account's transactions looks for below.
  o.exec("UPDATE landlord_contacts SET source_owner_id = $2::uuid WHERE id = $1::uuid", {k.c, ll});
  std::string id = o.generate(acme, k.c);
  ASSERT_FALSE(id.empty());
  // The 30th of February has the shape of a date but is none. The refusal leaves the statement
  // payable, as the accepted payout two steps on shows.
  EXPECT_EQ(o.post(UIPMStatementMarkPaid, acme, id, "paid",
                   {{"payout_reference", "ABC"}, {"payout_date", "2025-02-30"}})
                .headers.Get("Location"),
            "/app/pm/statements/" + id + "?flash=ERR:pm.statements.err_payout_date");
  EXPECT_EQ(o.post(UIPMStatementMarkPaid, o.env.otherManager, id, "paid", {{"payout_date", "2025-04-05"}}).status, 404);
  // Paying changes several things together: the statement's status, date and reference, one
  // disbursement in the trust ledger of the net 166600, the mark on the two transactions it holds,
  // and the landlord's own transaction. The checks that follow take them one by one.
  auto paid =
      o.post(UIPMStatementMarkPaid, acme, id, "paid", {{"payout_reference", "ABC"}, {"payout_date", "2025-04-05"}});
  EXPECT_EQ(paid.headers.Get("Location"), "/app/pm/statements/" + id + "?flash=pm.statements.flash_paid");
  EXPECT_EQ(
      o.text(
          "SELECT status || ' ' || payout_date::text || ' ' || payout_reference FROM owner_statements WHERE id = $1::uuid",
          {id}),
      "paid 2025-04-05 ABC");
  EXPECT_THAT(
      o.rows(
          "SELECT amount_cents, entry_date::text, description FROM trust_ledger_entries WHERE entry_type = 'disbursement'",
          {}),
      ::testing::ElementsAre("166600 | 2025-04-05 | Disbursement to landlord - 01/03/2025 to 31/03/2025 (ABC)"));
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid AND disbursed_at IS NOT NULL", {acme}),
            2);
  // The row in the landlord's own account is a credit of the same amount and date, with
  // match_status ignored. Its import_hash is built from the statement's id, so a payout can be
  // recognised by its statement.
  const auto payout = o.rows(
      "SELECT amount_cents, txn_type, match_status, import_hash, txn_date::text FROM transactions "
      "WHERE owner_id = $1::uuid",
      {ll});
  EXPECT_THAT(payout, ::testing::ElementsAre("166600 | CREDIT | ignored | pm_payout_" + id + " | 2025-04-05"));
  // A second payment with another reference and date must change nothing: still one transaction in
  // the landlord's account and one disbursement.
  auto again =
      o.post(UIPMStatementMarkPaid, acme, id, "paid", {{"payout_reference", "XYZ"}, {"payout_date", "2025-04-06"}});
  EXPECT_EQ(again.headers.Get("Location"), "/app/pm/statements/" + id + "?flash=ERR:pm.statements.err_not_sendable");
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {ll}), 1);
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM trust_ledger_entries WHERE entry_type = 'disbursement'", {}), 1);
  // The database itself allows one disbursement per statement, whatever the amount, so the rule
  // holds also for a write that does not go through the handler.
  EXPECT_THROW(
      o.exec("INSERT INTO trust_ledger_entries (owner_id, entry_type, amount_cents, entry_date, statement_id) VALUES "
             "($1::uuid, 'disbursement', 5, '2025-04-05', $2::uuid)",
             {acme, id}),
      store::UniqueViolation);
  // Deleting is for drafts alone. Sending a paid statement is refused with a different key from
  // the one used for a statement already sent.
  EXPECT_EQ(o.post(UIPMStatementDelete, acme, id, "delete").headers.Get("Location"),
            "/app/pm/statements/" + id + "?flash=ERR:pm.statements.err_delete_not_draft");
  EXPECT_EQ(o.post(UIPMStatementMarkSent, acme, id, "send").headers.Get("Location"),
            "/app/pm/statements/" + id + "?flash=ERR:pm.statements.err_not_sendable");

  // A draft goes with its lines, its trust entries and its marks; the rent is pulled again.
  o.exec("DELETE FROM trust_ledger_entries WHERE statement_id = $1::uuid", {id});
  // The paid statement is taken apart by hand, since the handler refuses it: the trust entries
  // first, because they point at the lines, then the lines, then the statement. ClearStatement
  // last takes the marks off the transactions; while they carried them, a new statement could not
  // pull the rent again.
  o.exec("DELETE FROM owner_statement_lines WHERE statement_id = $1::uuid", {id});
  o.exec("DELETE FROM owner_statements WHERE id = $1::uuid", {id});
  o.db.WithAdmin([&](store::Querier& q) { ledger::ClearStatement(q, acme, id); });
  std::string draft = o.generate(acme, k.c);
  ASSERT_FALSE(draft.empty());
  EXPECT_EQ(o.post(UIPMStatementDelete, o.env.otherManager, draft, "delete").status, 404);
  // Deleting answers with the list, since the statement's own page is gone.
  EXPECT_EQ(o.post(UIPMStatementDelete, acme, draft, "delete").headers.Get("Location"),
            "/app/pm/statements?flash=pm.statements.flash_deleted");
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM owner_statement_lines WHERE statement_id = $1::uuid", {draft}), 0);
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM trust_ledger_entries WHERE statement_id = $1::uuid", {draft}), 0);
  // No transaction names a statement any more. The next generation relies on it and gets the full
  // month back: 200000 - 18400 - 15000 = 166600.
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM transactions WHERE disbursement_statement_id IS NOT NULL", {}), 0);
  std::string renewed = o.generate(acme, k.c);
  ASSERT_FALSE(renewed.empty());
  EXPECT_EQ(o.totals(renewed), "200000 18400 0 0 0 15000 166600");
}

// A statement of the month in progress, paid out before its month ends: the fee is taken no later
// than the payout, so the payout's row of the ledger shows what remains (nothing), and the fee
// schedule added today from the first of last month lets last month's statement be made.
template <class Env>
void payoutLeavesWhatRemains() {
  // Two months are open together: March, which is over, and April, of which only six days have
  // passed. The point is the date of the fee's trust entry. It may lie neither in the future nor
  // after the payout, or the ledger would show money left after a payout that in fact emptied the
  // statement.
  Office<Env> o;
  const std::string acme = o.env.manager;
  const std::string c = o.contact(acme, "Kowhai Holdings");
  const std::string ty = o.tenancy(acme, c, "1 Kauri Rd");
  o.rent(acme, ty, 200000, "2025-04-02", "AP RENT");
  o.rent(acme, ty, 150000, "2025-03-03", "AP RENT");
  // Added today (6 April) through the contact's form, from 1 March.
  const auto added = o.call(UIPMFeeCreate, acme, "POST", "/app/pm/contacts/" + c + "/fees", {{"id", c}},
                            {{"fee_type", "management"},
                             {"rate_type", "percent"},
                             {"rate", "8"},
                             {"add_gst", "on"},
                             {"effective_from", "2025-03-01"},
                             {"_csrf", "tok"}});
  // The date is sent by the form and kept as typed, not replaced by today. Only a schedule that
  // starts by 31 March can serve the March statement made below.
  EXPECT_EQ(added.headers.Get("Location"), "/app/pm/contacts/" + c + "?flash=flash.fee_added#fees");
  EXPECT_EQ(
      o.text("SELECT effective_from::text FROM fee_schedules WHERE landlord_contact_id = $1::uuid", {c}).substr(0, 10),
      "2025-03-01");
  // A day that does not exist and a word are both refused with the message about the date, though
  // the rate of 9 in the same form is fine.
  for (auto bad : {"2025-02-30", "yesterday"})
    EXPECT_EQ(o.call(UIPMFeeCreate, acme, "POST", "/app/pm/contacts/" + c + "/fees", {{"id", c}},
                     {{"fee_type", "management"},
                      {"rate_type", "percent"},
                      {"rate", "9"},
                      {"effective_from", bad},
                      {"_csrf", "tok"}})
                  .headers.Get("Location"),
              "/app/pm/contacts/" + c + "?flash=ERR:flash.fee_invalid_from#fees")
        << bad;
  EXPECT_FALSE(o.generate(acme, c, "03").empty()) << "last month's statement under the schedule from 1 March";
  // Made on 6 April for the whole of April. The month's last day is still to come, so the fee is
  // dated today instead.
  const std::string april = o.generate(acme, c, "04");
  ASSERT_FALSE(april.empty());
  // Reads the one fee entry of the April statement; it is called before and after the payout to
  // see the date move. The cut to ten characters keeps the date alone.
  const auto feeDate = [&] {
    return o
        .text("SELECT entry_date::text FROM trust_ledger_entries WHERE statement_id = $1::uuid AND entry_type = 'fee'",
              {april})
        .substr(0, 10);
  };
  EXPECT_EQ(feeDate(), "2025-04-06") << "not the month's last day, still to come";
  // March paid on the day, April two days before today.
  o.post(UIPMStatementMarkPaid, acme,
         o.text("SELECT id::text FROM owner_statements WHERE period_start = '2025-03-01'", {}), "paid",
         {{"payout_date", "2025-04-06"}});
  // The payout is dated 4 April, two days before the fee's entry. Paying therefore moves the fee
  // back to 4 April, so that it leaves the account no later than the payout does.
  EXPECT_EQ(o.post(UIPMStatementMarkPaid, acme, april, "paid", {{"payout_date", "2025-04-04"}}).headers.Get("Location"),
            "/app/pm/statements/" + april + "?flash=pm.statements.flash_paid");
  EXPECT_EQ(feeDate(), "2025-04-04");
  // The balances in the order things happened: rent in March, $1,500.00; its fee of $138.00,
  // $1,362.00; April's rent, $3,362.00; its fee of $184.00, $3,178.00; April's payout of
  // $1,816.00, $1,362.00; March's payout, $0.00. The page lists them from the last to the first.
  const auto ledger = o.call(UIPMTrustLedger, acme, "GET", "/app/pm/trust/ledger", {{"landlord_contact_id", c}}).body;
  // Newest first: March's payout (nothing left), its fee; April's payout (nothing left), its fee, its rent.
  std::vector<std::string> balances;
  // Collects the text of every balance cell in page order, by looking for its marker and then
  // reading up to the next tag. Starting the next search at + 1 is what moves it on to the
  // following row.
  for (size_t at = ledger.find("data-testid=\"trust-balance\">"); at != std::string::npos;
       at = ledger.find("data-testid=\"trust-balance\">", at + 1)) {
    const size_t from = ledger.find('>', at) + 1;
    balances.push_back(ledger.substr(from, ledger.find('<', from) - from));
  }
  // Each row's balance after it: March's payout leaves nothing; April's, paid first, leaves March's
  // money, its fee (taken before it on the same day) already out.
  EXPECT_THAT(balances,
              ::testing::ElementsAre("$0.00", "$1,362.00", "$3,178.00", "$3,362.00", "$1,362.00", "$1,500.00"));
  EXPECT_THAT(ledger, HasSubstr("data-figure=\"held\">$0.00<"));
}

// The manager's profit and loss and Accounting page: its own income is the statements' fees less
// GST; the rent and costs of the properties it manages for landlords are theirs; its own property
// counts as any owner's.
template <class Env>
void managerIncomeIsTheFees() {
  // Follows the same figures through the Accounting page, the profit and loss, and the files for
  // accountants. First the manager only looks after other people's properties; then it gets one of
  // its own. Whatever belongs to a landlord has to stay out of every one of these, and the fee
  // less GST has to be in all of them.
  Office<Env> o;
  KauriMonth<Env> k(o);
  const std::string acme = o.env.manager;
  // The statement is the only source of the manager's income here: a fee line of $184.00 with
  // $24.00 of GST in it, so $160.00. Without a statement there would be no fee to show, however
  // much rent had come in.
  ASSERT_FALSE(o.generate(acme, k.c).empty());
  // Two more of the landlord's properties: the manager manages three and holds none of its own.
  o.tenancy(acme, k.c, "2 Kauri Rd", "Ponsonby");
  o.tenancy(acme, k.c, "3 Kauri Rd", "Ponsonby");
  // A manager of landlords' properties alone: its Accounting page and P&L show its fees, and say
  // what its income is (never "No properties found", nor the income of matched rent). Its count of
  // properties is of its own, which the totals cover (none), and the three it manages stand apart.
  const auto managedOnly = o.call(UITaxSummary, acme, "GET", "/app/accounting?year=2025", {{"year", "2025"}});
  for (const char* want :
       {"data-testid=\"tax-fees\">$160.00<", "data-testid=\"tax-net\">$160.00<", "held in trust",
        "Own properties</p><p class=\"text-lg font-bold text-gray-900\" data-testid=\"tax-properties\">0<",
        "Managed for landlords (not in these totals)", "data-testid=\"tax-managed-properties\">3<"})
    EXPECT_THAT(managedOnly.body, HasSubstr(want)) << want;
  // The variable is spelled not_ because not by itself is an operator in C++.
  for (const char* not_ : {"No properties found", "payments matched to a tenancy", "1 Kauri Rd"})
    EXPECT_THAT(managedOnly.body, Not(HasSubstr(not_))) << not_;
  const auto pnlManaged = o.call(UIPnLReport, acme, "GET", "/app/accounting/pnl?year=2025", {{"year", "2025"}});
  EXPECT_THAT(pnlManaged.body, HasSubstr("Management fees = the fees of your owner statements"));
  EXPECT_THAT(pnlManaged.body, HasSubstr("data-testid=\"pnl-income\">$160.00<"))
      << "the fees alone, no landlord's rent";
  EXPECT_THAT(pnlManaged.body, Not(HasSubstr("Income = payments matched to tenancies")));
  // A property without a landlord contact is the manager's own. Its rent counts as the manager's
  // income, beside the fees.
  const std::string own = summaryseed::property(o.db, acme, {.address = "9 Own St", .city = "Auckland"});
  o.rent(acme, summaryseed::tenancy(o.db, acme, own, summaryseed::tenant(o.db, acme, "Own Tenant"), "2025-01-01"),
         10000, "2025-03-05", "");
  const auto pnl = o.call(UIPnLReport, acme, "GET", "/app/accounting/pnl?year=2025", {{"year", "2025"}});
  // Income is 160.00 + 100.00 = 260.00 and nothing is spent, since the plumber is the landlord's
  // cost. The tax shown, $85.80, is 33 % of $260.00.
  ASSERT_EQ(pnl.status, 200);
  // Fees $184.00 less $24.00 GST, and $100 of the manager's own rent; no cost of the landlord's.
  for (const char* want :
       {"data-testid=\"pnl-income\">$260.00<", "data-testid=\"pnl-expenses\">$0.00<", "data-testid=\"pnl-tax\">$85.80<",
        "data-testid=\"pnl-fees\"", ">$160.00<", "9 Own St, Auckland"})
    EXPECT_THAT(pnl.body, HasSubstr(want)) << want;
  EXPECT_THAT(pnl.body, Not(HasSubstr("1 Kauri Rd")));
  // The fees have a row of their own, named after the statements and not after a property, while
  // the rent stands under the address. The address holds a comma and is therefore quoted.
  const auto csv = o.call(UIPnLReportCSV, acme, "GET", "/app/accounting/pnl.csv?year=2025", {{"year", "2025"}});
  EXPECT_THAT(csv.body, HasSubstr("Owner statements,Management Fees,160.00,2025\n"));
  EXPECT_THAT(csv.body, HasSubstr("\"9 Own St, Auckland\",Rental Income,100.00,2025\n"));
  EXPECT_THAT(csv.body, Not(HasSubstr("Kauri")));
  // The Accounting page of the tax year to 31 March 2025 counts alike.
  const auto tax = o.call(UITaxSummary, acme, "GET", "/app/accounting?year=2025", {{"year", "2025"}});
  ASSERT_EQ(tax.status, 200);
  for (const char* want :
       {"data-testid=\"tax-total-rent\">$100.00<", "data-testid=\"tax-fees\">$160.00<",
        "data-testid=\"tax-total-expenses\">$0.00<", "data-testid=\"tax-net\">$260.00<", "9 Own St, Auckland",
        "data-testid=\"tax-properties\">1<", "data-testid=\"tax-managed-properties\">3<"})
    EXPECT_THAT(tax.body, HasSubstr(want)) << want;
  EXPECT_THAT(tax.body, Not(HasSubstr("1 Kauri Rd")));
  // So do the accountant's file and the Xero lines of the year: the own rent, the own property's
  // costs (a bank line and one entered by hand) and the fees, none of the landlord's.
  o.expense(acme, own, -4500, "2025-03-12", "Own Gutter");
  o.entered(acme, own, 2000, "2025-03-13", "Own Clean");
  const auto accountant = o.call(UIExportAccountantCSV, acme, "GET", "/app/accounting/export-accountant.csv?year=2025");
  for (const char* want : {"\nGross rents,100.00\n", "\nManagement fees received,160.00\n", ",Kowhai Holdings,160.00\n",
                           "\n2025-03-12,\"9 Own St, Auckland\",Repairs and maintenance,Own Gutter,,-45.00\n",
                           "\nRepairs and maintenance,-45.00\n", "\nCleaning,-20.00\n"})
    EXPECT_THAT(accountant.body, HasSubstr(want)) << want;
  // In this file the fee is dated with the last day of the statement's month and carries the
  // landlord's name. Dates are written day first here, unlike the accountant's file above.
  const auto xero = o.call(UIExportXeroCSV, acme, "GET", "/app/accounting/export-xero.csv?year=2025");
  EXPECT_THAT(xero.body, HasSubstr("31/03/2025,160.00,Kowhai Holdings,"));
  EXPECT_THAT(xero.body, HasSubstr("13/03/2025,-20.00,\"9 Own St, Auckland\",Own Clean,"));
  // The OFX file is looked at for the manager's own cost and for the landlord's plumber, by
  // description.
  const auto ofx = o.call(UIExportMyobOFX, acme, "GET", "/app/accounting/export-myob.ofx?year=2025");
  EXPECT_THAT(ofx.body, HasSubstr("<MEMO>9 Own St, Auckland - Own Gutter\n"));
  EXPECT_THAT(ofx.body, Not(HasSubstr("Plumber")));
  // The landlord's company is called Kowhai and the property is on Kauri Rd, so the name may
  // appear with the fee while the address may not appear at all.
  for (const std::string& file : {accountant.body, xero.body}) {
    EXPECT_THAT(file, Not(HasSubstr("Kauri")));
    EXPECT_THAT(file, Not(HasSubstr("Plumber")));
  }
}

// The rent and the fee one statement writes on the same day: the trust ledger and its CSV list the
// rent first, so the running balance never goes below nothing (the entries' ids alone order at random).
template <class Env>
void oneDaysEntriesInTheirOrder() {
  // Eight landlords, each with a rent and a fee on the same day. If the order hung on the random
  // ids alone, one landlord would come out right about half the time, and all eight only about
  // once in 256 runs; a single landlord would hide the mistake too often.
  Office<Env> o;
  const std::string acme = o.env.manager;
  std::vector<std::string> contacts;
  for (int i = 0; i < 8; ++i) {
    const std::string c = o.contact(acme, "Landlord " + std::to_string(i), "l" + std::to_string(i) + "@example.com");
    o.fee(acme, c, "percent", 8, false);
    const std::string ty = o.tenancy(acme, c, std::to_string(i + 1) + " Rimu Rd", "Ponsonby");
    // $1,000.00 of rent carries a fee of $80.00 plus $12.00 GST. In the right order the balance
    // runs 1000.00, then 908.00; the other way round it would start at -92.00.
    o.rent(acme, ty, 100000, "2025-03-31", "RENT");  // the fee's day, the month's last
    ASSERT_FALSE(o.generate(acme, c).empty());
    contacts.push_back(c);
  }
  for (const auto& c : contacts) {
    // Limited to one landlord, so that the first receipt and the first fee found in the file
    // belong together.
    const auto csv = o.call(UIPMTrustLedgerCSV, acme, "GET", "/app/pm/trust/ledger.csv?landlord_contact_id=" + c);
    ASSERT_EQ(csv.status, 200);
    const std::string& body = csv.body;
    const auto receipt = body.find(",receipt,"), fee = body.find(",fee,");
    ASSERT_NE(receipt, std::string::npos);
    ASSERT_NE(fee, std::string::npos);
    EXPECT_LT(receipt, fee) << body;
    EXPECT_THAT(body, HasSubstr(",-92.00,908.00,")) << "the fee after the rent, never a negative balance";
    EXPECT_THAT(body, HasSubstr("Management fee - 01/03/2025 to 31/03/2025"));
  }
}

template <class Env>
void payoutsAndFees() {
  Office<Env> o;
  const std::string acme = o.env.manager;
  // The names are chosen for the export. A text that starts with an equals sign or an at sign
  // would be read by a spreadsheet as a formula, so the file puts an apostrophe before it; the
  // comma in the first name calls for quotes as well.
  std::string a = o.contact(acme, "=Evil, Ltd"), b = o.contact(acme, "Bee");
  o.exec(
      "UPDATE landlord_contacts SET bank_account = '12-3456-7890123-00', bank_account_name = '@Bee Trust' WHERE id = $1::uuid",
      {b});
  // One statement sent with a negative net, one draft, and one of February already paid. The
  // export without a period lists the two of March and not the paid one; asked for February by
  // name, it lists that one.
  o.exec(
      "INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end, status, gross_rent_cents, "
      "net_payout_cents) VALUES ($1::uuid, $2::uuid, $3::uuid, '2025-03-01', '2025-03-31', 'sent', 100000, -1250), "
      "($4::uuid, $2::uuid, $5::uuid, '2025-03-01', '2025-03-31', 'draft', 80, 80), "
      "($6::uuid, $2::uuid, $5::uuid, '2025-02-01', '2025-02-28', 'paid', 5, 5)",
      {runtime::New(), acme, a, runtime::New(), b, runtime::New()});
  auto csv = o.call(UIPMPayoutsCSV, acme, "GET", "/app/pm/statements/payouts.csv");
  EXPECT_EQ(csv.status, 200);
  // The file begins with the three bytes of a UTF-8 byte order mark. Amounts are plain numbers
  // without a currency sign, -1250 cents as -12.50, and the currency stands in the heading. A
  // landlord with no bank account gets two empty fields.
  EXPECT_EQ(
      csv.body,
      std::string("\xEF\xBB\xBF") +
          "Landlord,Period,Gross rent,Management fee,Letting fee,Other fees,Maintenance,Other expenses,Net payout "
          "(NZD),Bank account name,Bank account,Status\n"
          "\"'=Evil, Ltd\",2025-03-01 to 2025-03-31,1000.00,0.00,0.00,0.00,0.00,0.00,-12.50,,,sent\n"
          "Bee,2025-03-01 to 2025-03-31,0.80,0.00,0.00,0.00,0.00,0.00,0.80,'@Bee Trust,12-3456-7890123-00,draft\n");
  auto feb = o.call(UIPMPayoutsCSV, acme, "GET", "/app/pm/statements/payouts.csv?period=2025-02");
  EXPECT_THAT(feb.body, HasSubstr("Bee,2025-02-01 to 2025-02-28,0.05"));
  // A month of one digit is not read as February, nor does it fall back to the export without a
  // period: that one holds a row for this landlord, and here there is none.
  EXPECT_THAT(o.call(UIPMPayoutsCSV, acme, "GET", "/x?period=2025-2").body, Not(HasSubstr("Bee")));
  // The heading's currency follows the manager's jurisdiction, and the file exists, with its
  // heading, even for a manager without statements.
  o.exec("UPDATE owners SET jurisdiction = 'QLD' WHERE id = $1::uuid", {o.env.otherManager});
  EXPECT_THAT(o.call(UIPMPayoutsCSV, o.env.otherManager, "GET", "/x").body, HasSubstr("Net payout (AUD)"));
  EXPECT_THAT(o.call(UIPMPayoutsCSV, o.env.otherManager, "GET", "/x").body, Not(HasSubstr("Bee")));

  auto list = o.call(UIPMStatementsList, acme, "GET", "/app/pm/statements");
  EXPECT_EQ(list.status, 200);
  EXPECT_THAT(list.body, HasSubstr("-$12.50"));
  EXPECT_THAT(list.body, HasSubstr("Mar 2025"));
  EXPECT_THAT(o.call(UIPMStatementsList, o.env.otherManager, "GET", "/").body, HasSubstr("No statements yet."));

  // The switch is remembered only.
  auto on = o.call(UIPMStatementsToggleAutoSend, acme, "POST", "/", {}, {{"enabled", "true"}});
  EXPECT_EQ(on.headers.Get("Location"), "/app/pm/statements?flash=pm.statements.flash_autosend_on");
  EXPECT_EQ(o.text("SELECT pm_auto_send_statements FROM owners WHERE id = $1::uuid", {acme}) == "0", false);
  EXPECT_THAT(o.call(UIPMStatementsList, acme, "GET", "/").body, HasSubstr("not e-mailed automatically"));
  o.call(UIPMStatementsToggleAutoSend, acme, "POST", "/", {}, {{"enabled", "TRUE"}});
  EXPECT_THAT(o.call(UIPMStatementsList, acme, "GET", "/").body, HasSubstr("Auto-send: off"));

  // Fee schedules: the house reader, the ranges, the manager's own contact.
  auto fee = [&](const std::string& who, const std::string& contact, const std::string& rateType,
                 const std::string& rate) {
    // The form sends add_gst as a checkbox, which is the opposite of the stored gst_inclusive:
    // ticked means that GST comes on top. This shows below, where the loaded schedule has
    // GSTInclusive false.
    return o.call(UIPMFeeCreate, who, "POST", "/", {{"id", contact}},
                  {{"fee_type", "management"}, {"rate_type", rateType}, {"rate", rate}, {"add_gst", "on"}});
  };
  // A percentage has to lie between 0 and 100, so 100.01 is one step too far. A fixed fee of
  // 100000 is refused, while 99,999 is accepted further down. Words, exponents and an empty field
  // count as no rate.
  for (auto [type, rate] : {std::pair{"percent", "NaN"},
                            {"percent", "1e308"},
                            {"percent", "-1"},
                            {"percent", "100.01"},
                            {"fixed", "100000"},
                            {"percent", ""}})
    EXPECT_EQ(fee(acme, a, type, rate).headers.Get("Location"),
              "/app/pm/contacts/" + a + "?flash=ERR:flash.fee_invalid_rate#fees")
        << type << " " << rate;
  EXPECT_EQ(fee(acme, a, "Percent", "8").headers.Get("Location"),
            "/app/pm/contacts/" + a + "?flash=ERR:flash.fee_invalid_type#fees");
  EXPECT_EQ(fee(o.env.otherManager, a, "percent", "8").status, 404);
  // Spaces around a number are dropped, and the comma in the next one is read as a thousands
  // separator.
  EXPECT_EQ(fee(acme, a, "percent", " 8.5 ").headers.Get("Location"),
            "/app/pm/contacts/" + a + "?flash=flash.fee_added#fees");
  EXPECT_EQ(fee(acme, a, "fixed", "99,999").headers.Get("Location"),
            "/app/pm/contacts/" + a + "?flash=flash.fee_added#fees");
  // Both schedules are still in the table, though only one is open.
  EXPECT_THAT(
      o.rows("SELECT rate_type, rate, gst_inclusive, effective_from::text, COALESCE(effective_to::text, '-') FROM "
             "fee_schedules WHERE landlord_contact_id = $1::uuid ORDER BY created_at, rate",
             {a}),
      ::testing::ElementsAre(::testing::StartsWith("percent | 8.5 | "), ::testing::StartsWith("fixed | 99999")));
  // The second schedule of the type management took the place of the first: the loader returns
  // open schedules only, and that is now the fixed one. The 8.5 % stays on record as a closed
  // schedule.
  auto fees = loadFeeSchedules(o.h, acme, a);
  ASSERT_EQ(fees.size(), 1u);
  EXPECT_EQ(fees[0].RateType, "fixed");
  EXPECT_FALSE(fees[0].GSTInclusive);
  // Deleting needs the manager, the contact and the schedule to belong together. The calls below
  // break one of these at a time: another manager, then the manager's other contact, then the
  // right pair, then the same again once it has gone.
  auto del = [&](const std::string& who, const std::string& contact, const std::string& id) {
    return o.call(UIPMFeeDelete, who, "POST", "/", {{"id", contact}, {"feeID", id}});
  };
  EXPECT_EQ(del(o.env.otherManager, a, fees[0].ID).status, 404);
  EXPECT_EQ(del(acme, b, fees[0].ID).status, 404);
  EXPECT_EQ(del(acme, a, fees[0].ID).headers.Get("Location"),
            "/app/pm/contacts/" + a + "?flash=flash.fee_removed#fees");
  EXPECT_EQ(del(acme, a, fees[0].ID).status, 404);
  auto page = o.call(UIPMContactDetail, acme, "GET", "/", {{"id", a}});
  EXPECT_THAT(page.body, HasSubstr("No fees configured yet."));
}

// The console home reads the same figures.
template <class Env>
void homeFigures() {
  // Fills the tables directly, without statements behind the trust entries, and reads the
  // console's first page. One landlord is in credit and one in debt, so the figure held shows how
  // the two are combined.
  Office<Env> o;
  const std::string acme = o.env.manager;
  std::string a = o.contact(acme, "A"), b = o.contact(acme, "B");
  o.exec(
      "INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end, net_payout_cents) VALUES "
      "($1::uuid, $2::uuid, $3::uuid, '2025-02-01', '2025-02-28', 123456), ($4::uuid, $2::uuid, $3::uuid, '2025-01-01', "
      "'2025-01-31', 0)",
      {runtime::New(), acme, a, runtime::New()});
  // The first landlord has 80000 - 30000 = 50000 cents and the second 10000 - 30000 = -20000. The
  // page says $500.00 held and not $300.00: a landlord who owes does not lower what is held for
  // the others.
  o.exec(
      "INSERT INTO trust_ledger_entries (owner_id, entry_type, amount_cents, entry_date, landlord_contact_id) VALUES "
      "($1::uuid, 'receipt', 80000, '2025-03-01', $2::uuid), ($1::uuid, 'disbursement', 30000, '2025-03-02', $2::uuid), "
      "($1::uuid, 'receipt', 10000, '2025-03-01', $3::uuid), ($1::uuid, 'fee', 30000, '2025-03-02', $3::uuid)",
      {acme, a, b});
  auto page = o.call(UIPMDashboard, acme, "GET", "/app/pm/");
  EXPECT_THAT(page.body, HasSubstr("$500.00 held in trust"));
  EXPECT_THAT(page.body, HasSubstr("$1,234.56 total to disburse"));
  // The ledger's checks.
  EXPECT_ANY_THROW(
      o.exec("INSERT INTO trust_ledger_entries (owner_id, entry_type, amount_cents, entry_date) VALUES "
             "($1::uuid, 'bonus', 5, '2025-03-01')",
             {acme}));
  // An entry of nothing is refused by the table, just like an unknown type. Code that writes
  // entries has to leave out amounts of 0, as generation does for a fee of nothing.
  EXPECT_ANY_THROW(
      o.exec("INSERT INTO trust_ledger_entries (owner_id, entry_type, amount_cents, entry_date) VALUES "
             "($1::uuid, 'receipt', 0, '2025-03-01')",
             {acme}));
}

// Rent received before any statement: the ledger shows it held, newest first, for every landlord
// and one landlord's; the statement that takes it moves it into the ledger's entries. The figures are
// the landlords' kept rows, which equal their full definition after each write: a payment entered
// through the transaction form, the statement deleted (its receipt awaits again), a property handed
// to another landlord.
template <class Env>
void receiptsHeldBeforeAStatement() {
  // Rent that no statement has taken yet is a figure kept in rows of its own, not worked out on
  // each page. The case moves money in every way that changes it and, after each step, compares
  // the kept rows with the full calculation and the page with the amounts expected.
  Office<Env> o;
  KauriMonth<Env> k(o);
  const std::string acme = o.env.manager;
  // The figure is looked up by name, and ASSERT stops the case if there is none, since holds()
  // goes on to use the pointer.
  const kept::Figure* kept = kept::Find("rent_awaiting_statement");
  ASSERT_NE(kept, nullptr);
  auto holds = [&](const std::string& step) {
    // Check returns the rows on which the kept value and the worked one differ, so an empty answer
    // means the two agree. Only the first difference is printed, with the step that caused it.
    const auto diffs = kept::Check(o.db, *kept, acme);
    EXPECT_TRUE(diffs.empty()) << step << ": ["
                               << (diffs.empty()
                                       ? ""
                                       : diffs[0].key + "] kept " + diffs[0].kept + " worked " + diffs[0].worked);
  };
  auto awaiting = [&](const std::string& contact) {
    // Reads the figure from the page, for one landlord or for all. The page leaves the figure out
    // when nothing is waiting, which comes back here as "none", apart from an amount of zero.
    const std::string page = o.call(UIPMTrustLedger, acme, "GET",
                                    "/app/pm/trust/ledger" + (contact.empty() ? "" : "?landlord_contact_id=" + contact))
                                 .body;
    const std::string mark = "data-figure=\"awaiting\">";
    const auto at = page.find(mark);
    return at == std::string::npos ? std::string("none")
                                   : page.substr(at + mark.size(), page.find('<', at) - at - mark.size());
  };
  const std::string other = o.contact(acme, "Other Landlord");
  const std::string otherTenancy = o.tenancy(acme, other, "5 Other St");
  o.rent(acme, otherTenancy, 45000, "2025-03-05", "OTHER RENT");
  holds("two landlords' rent");
  auto page = o.call(UIPMTrustLedger, acme, "GET", "/app/pm/trust/ledger").body;
  // 2000.00 from the Kauri tenancy and 450.00 from the other. In the list the rent of 5 March
  // stands before that of 3 March.
  EXPECT_THAT(page, HasSubstr("data-figure=\"awaiting\">$2,450.00<"));
  EXPECT_THAT(page, HasSubstr("Receipts held in the trust account: 2."));
  const auto newer = page.find("5 Other St"), older = page.find("1 Kauri Rd");
  EXPECT_TRUE(newer != std::string::npos && older != std::string::npos && newer < older);
  auto mine = o.call(UIPMTrustLedger, acme, "GET", "/app/pm/trust/ledger?landlord_contact_id=" + k.c).body;
  EXPECT_THAT(mine, HasSubstr("data-figure=\"awaiting\">$2,000.00<"));
  EXPECT_THAT(mine, Not(HasSubstr("5 Other St")));
  // The statement takes the $2,000.00 out of the waiting rent and puts them in the ledger as an
  // entry. What the ledger then holds is 2000.00 - 150.00 - 184.00 = 1666.00. The other landlord's
  // $450.00 keep waiting.
  const std::string stmt = o.generate(acme, k.c);
  ASSERT_FALSE(stmt.empty());
  holds("the statement taken");
  mine = o.call(UIPMTrustLedger, acme, "GET", "/app/pm/trust/ledger?landlord_contact_id=" + k.c).body;
  EXPECT_THAT(mine, Not(HasSubstr("data-figure=\"awaiting\"")));
  EXPECT_THAT(mine, HasSubstr("data-figure=\"held\">$1,666.00<"));
  EXPECT_EQ(awaiting(""), "$450.00");

  const http::Response paid = o.call(UITransactionCreate, acme, "POST", "/app/transactions/new", {},
                                     {{"txn_date", "2025-04-02"},
                                      {"description", "APRIL RENT"},
                                      {"amount", "300.00"},
                                      {"tenancy_id", k.ty},
                                      {"confirm_duplicate", "1"}});
  EXPECT_EQ(paid.status, 303) << paid.body.substr(0, 300);
  holds("a payment entered through the form");
  // The new payment is dated after the statement's month and belongs to no statement, so it waits
  // on its own: 300.00 for this landlord, 750.00 with the other's 450.00.
  EXPECT_EQ(awaiting(k.c), "$300.00");
  EXPECT_EQ(awaiting(""), "$750.00");
  EXPECT_EQ(o.post(UIPMStatementDelete, acme, stmt, "delete").headers.Get("Location"),
            "/app/pm/statements?flash=pm.statements.flash_deleted");
  holds("the statement deleted");
  // With the draft deleted its rent is free again: 2000.00 + 300.00 = 2300.00. Without clearing
  // the mark on the transaction the figure would have stayed at 300.00.
  EXPECT_EQ(awaiting(k.c), "$2,300.00");
  EXPECT_EQ(awaiting(""), "$2,750.00");
  EXPECT_EQ(
      o.call(UIPMAssignContact, acme, "POST", "/x", {{"id", o.propertyOf(otherTenancy)}}, {{"contact_id", k.c}}).status,
      303);
  holds("a property handed to another landlord");
  // Waiting rent follows the property. All $2,750.00 now belong to the new landlord, the former
  // one has none left, and the total over all landlords has not changed, since no money moved.
  EXPECT_EQ(awaiting(k.c), "$2,750.00");
  EXPECT_EQ(awaiting(other), "none");
  EXPECT_EQ(awaiting(""), "$2,750.00");

  // Past ten receipts the list holds the ten newest, newest first; a credit matched to no tenancy
  // is none of them.
  for (int day = 1; day <= 11; ++day)
    o.rent(acme, otherTenancy, 10000 + day, "2025-06-" + std::string(day < 10 ? "0" : "") + std::to_string(day),
           "JUNE RENT");
  // A credit newer than all the others, with an amount that occurs nowhere else. Were it counted,
  // it would stand at the top of the list and push out one of the ten.
  o.db.WithAdmin([&](store::Querier& q) { moneyseed::line(q, acme, "2025-06-20", 77700, "UNMATCHED"); });
  const std::string full = o.call(UIPMTrustLedger, acme, "GET", "/app/pm/trust/ledger").body;
  // The page is cut down to the section of waiting receipts first, so that list items elsewhere on
  // it are not counted.
  const auto from = full.find("id=\"trust-awaiting\""), to = full.find("</section>", from);
  ASSERT_NE(from, std::string::npos);
  const std::string list = full.substr(from, to - from);
  size_t rows = 0;
  for (auto at = list.find("<li"); at != std::string::npos; at = list.find("<li", at + 1)) ++rows;
  EXPECT_EQ(rows, 10u) << list;
  // The tag's closing bracket is part of what is looked for: "1 Jun 2025" by itself would also be
  // found inside "11 Jun 2025". Of the eleven days of June the ten newest run from the 11th to the
  // 2nd.
  EXPECT_LT(list.find(">11 Jun 2025"), list.find(">2 Jun 2025")) << list;
  EXPECT_EQ(list.find(">1 Jun 2025"), std::string::npos) << list;
  EXPECT_EQ(list.find("$777.00"), std::string::npos) << list;
}

// The ledger of the acceptance month: two landlords, an adjustment of the whole account, a payout.
template <class Env>
void trustLedger() {
  // Builds a small ledger with known balances and reads it through every view: the page, the file,
  // one landlord's part, the month's summary. It goes on to adjustments, paging and the kept
  // balances, each of which adds to or changes the same entries, so the later figures depend on
  // all the steps before them.
  Office<Env> o;
  const std::string acme = o.env.manager;
  std::string a = o.contact(acme, "Alpha"), b = o.contact(acme, "Beta");
  int n = 0;
  auto entry = [&](const std::string& date, const std::string& type, const std::string& contact, long long cents) {
    // created_at one second apart: the insertion order of one date.
    o.exec(
        "INSERT INTO trust_ledger_entries (owner_id, entry_type, amount_cents, entry_date, landlord_contact_id, description, created_at) "
        "VALUES ($1::uuid, $2, $3, $4::date, $5::uuid, $6, $7)",
        {acme, type, cents, date, contact.empty() ? store::Arg(nullptr) : store::Arg(contact), "=cmd " + type,
         kNow + std::chrono::seconds{++n}});
  };
  // The balance over the whole account runs 2000.00, 1850.00, 2350.00, 2166.00, 2120.00, 2130.00
  // and 464.00. By landlord that ends at 0.00 for Alpha and 454.00 for Beta, with 10.00 in the
  // account's own adjustment.
  entry("2025-03-03", "receipt", a, 200000);
  entry("2025-03-10", "expense", a, 15000);
  entry("2025-03-20", "receipt", b, 50000);
  entry("2025-03-31", "fee", a, 18400);
  entry("2025-03-31", "fee", b, 4600);
  entry("2025-04-02", "adjustment", "", 1000);
  entry("2025-04-05", "disbursement", a, 166600);

  auto page = o.call(UIPMTrustLedger, acme, "GET", "/app/pm/trust/ledger");
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("data-figure=\"held\">$464.00<"));
  // Newest first, each row with its landlord's balance after it.
  const auto first = page.body.find("5 Apr 2025"), second = page.body.find("2 Apr 2025"),
             last = page.body.find("3 Mar 2025");
  // The page shows the rows the other way round from how they were entered, while the file further
  // down starts with the oldest. On the page a row's balance is that of its own landlord; in the
  // file without a filter it is that of the whole account.
  EXPECT_TRUE(first < second && second < last);
  EXPECT_THAT(
      page.body,
      HasSubstr(
          "-$1,666.00</td><td class=\"px-4 py-2 text-right font-mono text-gray-700 hidden lg:table-cell\" data-testid=\"trust-balance\">$0.00"));
  EXPECT_THAT(
      page.body,
      HasSubstr(
          "-$46.00</td><td class=\"px-4 py-2 text-right font-mono text-gray-700 hidden lg:table-cell\" data-testid=\"trust-balance\">$454.00"));

  auto csv = o.call(UIPMTrustLedgerCSV, acme, "GET", "/app/pm/trust/ledger.csv");
  EXPECT_EQ(csv.headers.Get("Content-Disposition"), "attachment; filename=\"trust-ledger.csv\"");
  std::vector<std::string> balances;
  // Drops the three bytes of the byte order mark, so that the heading starts at 0.
  std::string body = csv.body.substr(3);
  // Skips the heading, then takes each row apart at its commas and keeps the sixth field, the
  // running balance. This plain split is enough because none of these names or descriptions holds
  // a comma or a quote. at() throws if a row is shorter than expected.
  for (size_t at = body.find('\n') + 1; at < body.size();) {
    size_t end = body.find('\n', at);
    std::string line = body.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> f;
    for (size_t i = 0, j; i <= line.size(); i = j + 1) {
      j = line.find(',', i);
      if (j == std::string::npos) j = line.size();
      f.push_back(line.substr(i, j - i));
    }
    balances.push_back(f.at(5));
  }
  // Amounts and balances as numbers a spreadsheet sums.
  EXPECT_THAT(balances,
              ::testing::ElementsAre("2000.00", "1850.00", "2350.00", "2166.00", "2120.00", "2130.00", "464.00"));
  EXPECT_THAT(body, HasSubstr("2025-03-03,receipt,Alpha,'=cmd receipt,2000.00,2000.00,,system\n"));
  // With one landlord chosen, the running balance starts from that landlord's entries alone:
  // 500.00 - 46.00 = 454.00, not the 2120.00 of the whole account at the same row.
  auto only = o.call(UIPMTrustLedgerCSV, acme, "GET", "/app/pm/trust/ledger.csv?landlord_contact_id=" + b);
  EXPECT_THAT(only.body, HasSubstr(",-46.00,454.00,"));
  EXPECT_THAT(only.body, Not(HasSubstr("Alpha")));

  // The month's summary: closing per landlord, Unknown last, the liability as at the month's end.
  auto march = o.call(UIPMTrustReconcile, acme, "GET", "/app/pm/trust/reconcile?month=2025-03");
  EXPECT_EQ(march.status, 200);
  // What is owed at the end of March: 1666.00 to Alpha and 454.00 to Beta. The adjustment of 2
  // April and the payout of 5 April are not yet in it.
  EXPECT_THAT(march.body, HasSubstr("data-figure=\"liability\">$2,120.00<"));
  EXPECT_THAT(march.body, HasSubstr("as at 31 Mar 2025"));
  EXPECT_THAT(march.body, Not(HasSubstr("-$0.00"))) << "nothing is written as minus nothing";
  EXPECT_THAT(march.body, HasSubstr("text-green-800 font-semibold\">$1,666.00</td>"));
  EXPECT_THAT(march.body, HasSubstr("text-green-800 font-semibold\">$454.00</td>"));
  // Landlords come by name, and the row without one comes after them whatever its name would sort
  // as.
  EXPECT_LT(march.body.find(">Alpha<"), march.body.find(">Beta<"));
  EXPECT_LT(march.body.find(">Beta<"), march.body.find(">Unknown<"));
  EXPECT_THAT(march.body, HasSubstr(">Unknown<"))
      << "the entries without a landlord, all dated after March: a row of zeros";
  EXPECT_THAT(march.body, HasSubstr("Trust ledger summary for the month"));
  EXPECT_THAT(march.body, Not(HasSubstr("REAA")));
  // The month may be given with one digit here, which the payouts export does not accept.
  auto april = o.call(UIPMTrustReconcile, acme, "GET", "/app/pm/trust/reconcile?month=2025-4");
  EXPECT_THAT(april.body, HasSubstr("data-figure=\"liability\">$464.00<"));
  // April is still running on the 6th: as at today, not the month's last day.
  EXPECT_THAT(april.body, HasSubstr("as at 6 Apr 2025"));
  EXPECT_THAT(april.body, Not(HasSubstr("as at 30 Apr 2025")));
  EXPECT_THAT(april.body, HasSubstr("text-gray-600\">$0.00</td>"));
  EXPECT_THAT(april.body, HasSubstr("month=2025-03"));
  // A month that cannot be read gives the current one, which by the case's clock is April 2025,
  // and not an error. A full date, tried after the loop, is read as its month.
  for (auto bad : {"2025-13", "2025-0", "abc", "2025"})
    EXPECT_THAT(o.call(UIPMTrustReconcile, acme, "GET", std::string("/x?month=") + bad).body, HasSubstr("April 2025"))
        << bad;
  EXPECT_THAT(o.call(UIPMTrustReconcile, acme, "GET", "/x?month=2025-03-31").body, HasSubstr("March 2025"));

  // Adjustments: the house money reader, the checks, the manager's own landlord.
  auto adjust = [&](const std::string& who, Params form) {
    // Posts the adjustment form as the manager named. The target never changes; the landlord it
    // concerns is a field of the form.
    return o.call(UIPMTrustAdjust, who, "POST", "/app/pm/trust/ledger/adjust", {}, form);
  };
  // The complete form that is accepted. Each refusal below starts from a copy of it and spoils one
  // field, so the message can only come from that field.
  Params ok{{"direction", "debit"}, {"amount", "12.35"},          {"description", "Fix"},
            {"notes", "Typo"},      {"entry_date", "2025-04-06"}, {"landlord_contact_id", b}};
  EXPECT_EQ(adjust(acme, ok).headers.Get("Location"), "/app/pm/trust/ledger?flash=flash.trust.adjust.saved");
  // A debit is stored as a disbursement with a positive amount, 1235 cents, and marked as made by
  // pm; entries without such a hand show system in the file.
  EXPECT_EQ(
      o.text(
          "SELECT entry_type || ' ' || amount_cents || ' ' || created_by FROM trust_ledger_entries WHERE description = 'Fix'",
          {}),
      "disbursement 1235 pm");
  // Refused: 422 with the field's message, the form open again as typed, nothing stored.
  const std::string zero = "Amount must be greater than zero.",
                    unread = "Amount: enter an amount such as 550 or $1,250.50.";
  const std::string badDate = "Date: enter a date as YYYY-MM-DD.";
  // Two messages share the amount field. What reads as a number but is not above zero, and an
  // empty field, get "greater than zero"; what cannot be read as money, including 0.004 with its
  // third decimal, gets the hint on how to write it. An empty date has its own message as well.
  const std::pair<Params, std::string> refused[] = {
      {{{"amount", "0.004"}}, unread},
      {{{"amount", "0"}}, zero},
      {{{"amount", "-5"}}, zero},
      {{{"amount", ""}}, zero},
      {{{"amount", "1e3"}}, unread},
      {{{"amount", "NaN"}}, unread},
      {{{"entry_date", "2025-02-30"}}, badDate},
      {{{"entry_date", "2025-2-3"}}, badDate},
      {{{"entry_date", ""}}, "Invalid date format."},
      {{{"notes", " "}}, "Audit notes are required."},
      {{{"direction", "sideways"}}, "Direction: choose one of credit, debit."},
  };
  // Counted once before the loop and compared after it, so one check covers all the refused posts.
  const std::string before = o.text("SELECT COUNT(*)::text FROM trust_ledger_entries", {});
  for (const auto& [change, message] : refused) {
    auto f = ok;
    for (auto& [k, v] : f)
      if (k == change[0].first) v = change[0].second;
    // The page is compared with the message in its escaped form, since that is how it is written
    // into HTML. The description "Fix" in its field shows that the form comes back as it was
    // filled in.
    auto res = adjust(acme, f);
    EXPECT_EQ(res.status, 422) << message;
    EXPECT_THAT(res.body, HasSubstr(html::Escape(message)));
    EXPECT_THAT(res.body, HasSubstr("value=\"Fix\"")) << message;
  }
  EXPECT_EQ(o.text("SELECT COUNT(*)::text FROM trust_ledger_entries", {}), before);
  EXPECT_EQ(adjust(o.env.otherManager, ok).status, 404) << "another manager's landlord";

  // Another manager sees none of it.
  EXPECT_THAT(o.call(UIPMTrustLedger, o.env.otherManager, "GET", "/").body, HasSubstr("No trust ledger entries yet."));
  // Asking for another manager's landlord by id is a 404, while the page without a filter opens
  // and is simply empty.
  EXPECT_EQ(o.call(UIPMTrustLedger, o.env.otherManager, "GET", "/x?landlord_contact_id=" + a).status, 404);
  EXPECT_THAT(o.call(UIPMTrustReconcile, o.env.otherManager, "GET", "/x?month=2025-03").body,
              HasSubstr("No trust activity"));

  // Pages of 100, newest first, by keyset.
  for (int i = 0; i < 150; ++i) entry("2025-05-01", "receipt", b, 100);
  auto p1 = o.call(UIPMTrustLedger, acme, "GET", "/app/pm/trust/ledger");
  // The link to older entries carries the id of the entry to continue from, 36 characters after
  // "before=". There are now 7 + 1 + 150 = 158 entries, so the first page holds 100 and the second
  // the other 58, with no further link.
  auto cursor = p1.body.find("before=");
  ASSERT_NE(cursor, std::string::npos);
  std::string next = p1.body.substr(cursor + 7, 36);
  auto p2 = o.call(UIPMTrustLedger, acme, "GET", "/app/pm/trust/ledger?before=" + next);
  EXPECT_EQ(p2.status, 200);
  EXPECT_THAT(p2.body, HasSubstr("3 Mar 2025"));
  EXPECT_THAT(p2.body, Not(HasSubstr("before=")));
  EXPECT_THAT(p2.body, HasSubstr("$454.00"));
  // One landlord's pages: the second starts from Beta's balance before the cursor.
  auto b1 = o.call(UIPMTrustLedger, acme, "GET", "/app/pm/trust/ledger?landlord_contact_id=" + b);
  // Beta's 454.00, less the adjustment of 12.35, plus 150 receipts of 1.00: 591.65.
  EXPECT_THAT(b1.body, HasSubstr("data-figure=\"held\">$591.65<"));
  auto bCursor = b1.body.find("before=");
  ASSERT_NE(bCursor, std::string::npos);
  auto b2 = o.call(UIPMTrustLedger, acme, "GET",
                   "/app/pm/trust/ledger?landlord_contact_id=" + b + "&before=" + b1.body.substr(bCursor + 7, 36));
  // The second page cannot begin at zero. It has to carry over the balance of the entries beyond
  // it, so that the adjustment's row shows 454.00 - 12.35 = 441.65 and the fee's row, below it,
  // 454.00.
  EXPECT_THAT(
      b2.body,
      HasSubstr(
          "-$12.35</td><td class=\"px-4 py-2 text-right font-mono text-gray-700 hidden lg:table-cell\" data-testid=\"trust-balance\">$441.65"));
  EXPECT_THAT(
      b2.body,
      HasSubstr(
          "-$46.00</td><td class=\"px-4 py-2 text-right font-mono text-gray-700 hidden lg:table-cell\" data-testid=\"trust-balance\">$454.00"));

  // The kept balances follow every change of the entries (an edited amount, type or landlord, a
  // removal, a landlord left with none) and always equal the sums over the entries.
  auto drift = [&] {
    // The kept balances and the sums worked from the entries are compared as two sets of rows:
    // landlord, balance and number of entries. EXCEPT is taken both ways, because one direction
    // alone would overlook a row that only the other side has. The result is the number of rows
    // that differ, 0 when the two agree.
    const std::string kept =
        "SELECT landlord_key, balance_cents, entry_count FROM trust_balances WHERE owner_id = $1::uuid";
    const std::string summed =
        "SELECT COALESCE(landlord_contact_id::text, ''), SUM(" + statements::trustSignedAmountSQL("") +
        "), COUNT(*) FROM trust_ledger_entries WHERE owner_id = $1::uuid GROUP BY landlord_contact_id";
    return o.count("SELECT COUNT(*) FROM (" + kept + " EXCEPT " + summed + ") k", {acme}) +
           o.count("SELECT COUNT(*) FROM (" + summed + " EXCEPT " + kept + ") s", {acme});
  };
  EXPECT_EQ(drift(), 0);
  const std::string firstOfB = o.text(
      "SELECT id::text FROM trust_ledger_entries WHERE landlord_contact_id = $1::uuid AND "
      "entry_date = '2025-05-01' ORDER BY created_at LIMIT 1",
      {b});
  // One change that touches two landlords at once: Beta loses a receipt of 100 cents and one
  // entry, Alpha gains 700 cents and one entry. Both kept rows have to follow from the same
  // update.
  o.exec("UPDATE trust_ledger_entries SET landlord_contact_id = $1::uuid, amount_cents = 700 WHERE id = $2::uuid",
         {a, firstOfB});
  EXPECT_EQ(drift(), 0);
  // A receipt that becomes a fee turns from 700 in to 700 out, so the balance moves by 1400 cents
  // though the amount stays the same.
  o.exec("UPDATE trust_ledger_entries SET entry_type = 'fee' WHERE id = $1::uuid", {firstOfB});
  EXPECT_EQ(drift(), 0);
  // Taking the landlord away moves the entry to the account's own row, whose key is an empty text
  // in the kept table and NULL in the entries.
  o.exec("UPDATE trust_ledger_entries SET landlord_contact_id = NULL WHERE id = $1::uuid", {firstOfB});
  EXPECT_EQ(drift(), 0);
  o.exec("DELETE FROM trust_ledger_entries WHERE landlord_contact_id = $1::uuid", {b});
  EXPECT_EQ(drift(), 0);
  // A landlord left without entries has no kept row at all, not a row of zeros.
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM trust_balances WHERE owner_id = $1::uuid AND landlord_key = $2", {acme, b}),
            0);
  // Alpha $0.00; the pool without a landlord $10.00 less the $7.00 fee: $3.00 held.
  EXPECT_THAT(o.call(UIPMTrustLedger, acme, "GET", "/app/pm/trust/ledger").body,
              HasSubstr("data-figure=\"held\">$3.00<"));
  // A landlord whose entries all come after a month has a row of zeros in that month's summary.
  std::string g = o.contact(acme, "Gamma");
  // Dated in June, after everything else. The April summary must still list this landlord, with
  // zeros, while June counts the dollar.
  entry("2025-06-01", "receipt", g, 100);
  auto aprilAgain = o.call(UIPMTrustReconcile, acme, "GET", "/x?month=2025-04");
  EXPECT_THAT(aprilAgain.body, HasSubstr(">Gamma<"));
  EXPECT_THAT(aprilAgain.body, HasSubstr("data-figure=\"liability\">$10.00<"))
      << "the pool's $7.00 fee is dated in May";
  auto june = o.call(UIPMTrustReconcile, acme, "GET", "/x?month=2025-06");
  EXPECT_THAT(june.body, HasSubstr(">Gamma<"));
  // 10.00 from the adjustment, less the 7.00 fee of May, plus Gamma's 1.00: 4.00.
  EXPECT_THAT(june.body, HasSubstr("data-figure=\"liability\">$4.00<"));
  EXPECT_EQ(drift(), 0);
}

// The decoded body of the mail's part whose headers hold marker.
inline std::string mailPart(const std::string& raw, const std::string& marker) {
  // The marker has to stand in the part's own headers. From there the body begins after the next
  // blank line, hence the + 4 for its two line ends, and stops at the line of the next boundary.
  size_t at = raw.find(marker);
  if (at == std::string::npos) return "";
  size_t body = raw.find("\r\n\r\n", at) + 4, end = raw.find("\r\n--", body);
  std::string b64;
  // Base64 in a mail is broken into lines, and the breaks are taken out before decoding. A marker
  // that is not found, or a body that does not decode, gives an empty text, on which the caller's
  // next check fails.
  for (char ch : raw.substr(body, end - body))
    if (ch != '\r' && ch != '\n') b64 += ch;
  return runtime::base64Decode(b64).value_or("");
}

// What a command prints, and whether it exited 0.
inline std::pair<std::string, bool> run(const std::string& cmd) {
  // The command goes to the shell as it is, so callers put quotes round the paths. Error output is
  // joined to the normal one, which means that a tool that is not installed shows up in the text
  // compared, with false as the second value.
  std::string out;
  FILE* f = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!f) return {"", false};
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  return {out, ::pclose(f) == 0};
}

// The statement e-mailed: archived once, mailed with the PDF, marked sent.
template <class Env>
void emailStatement() {
  // Follows the mail from a setup without a mail server to a landlord with an awkward name. It
  // looks at the mail a real SMTP conversation delivered, at the PDF inside it with outside tools,
  // and at the archive. It needs qpdf, pdfinfo and pdftotext on the machine.
  Office<Env> o;
  mailtest::SMTPServer smtp;
  // A directory with a fresh id in its name, so that runs side by side do not meet. It holds the
  // archived documents and the copy of the PDF, and is removed at the end.
  const auto dir = std::filesystem::temp_directory_path() / ("tb-stmt-mail-" + runtime::New());
  auto docs = localdocs::Store::New(dir.string(), "https://tallowbrook.test");
  // The handler gets a bare pointer, so docs has to live until the last call of this case.
  o.h.DocumentStore = docs.get();
  const std::string acme = o.env.manager;
  o.exec(
      "UPDATE owners SET pm_company_name = 'Kowhai Property Management', email = 'acme@example.com' WHERE id = $1::uuid",
      {acme});
  KauriMonth<Env> k(o);
  std::string id = o.generate(acme, k.c);
  ASSERT_FALSE(id.empty());
  auto email = [&](const std::string& who) { return o.post(UIPMStatementEmailSend, who, id, "email"); };

  // Without a transport the page says so and the button is not offered.
  EXPECT_EQ(email(acme).headers.Get("Location"), "/app/pm/statements/" + id + "?flash=ERR:flash.smtp_not_configured");
  EXPECT_THAT(o.call(UIPMStatementDetail, acme, "GET", "/", {{"id", id}}).body, HasSubstr("needs outgoing mail"));
  // The handler reads the configuration at each call, so setting it here is enough to make the
  // next one able to send.
  o.cfg.AppEnv = "prod";
  o.cfg.SMTPHost = "127.0.0.1";
  o.cfg.SMTPPort = smtp.port();
  o.cfg.SMTPFrom = "noreply@tallowbrook.test";
  EXPECT_EQ(email(o.env.otherManager).status, 404);
  o.post(UIPMStatementAddLine, acme, id, "lines",
         {{"line_type", "adjustment"}, {"description", "Tāmaki \u2014 gate"}, {"amount_dollars", "1.50"}});
  EXPECT_EQ(email(acme).headers.Get("Location"), "/app/pm/statements/" + id + "?flash=pm.statements.flash_emailed");
  // One delivery although three posts were made so far: the one without a transport and the one of
  // the other manager sent nothing.
  auto mails = smtp.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  const auto& m = mails[0];
  EXPECT_THAT(m.Rcpts, ::testing::ElementsAre("Jo@Example.com"));
  EXPECT_THAT(m.Data, HasSubstr("Reply-To: acme@example.com"));
  EXPECT_THAT(m.Data, HasSubstr("Subject: Owner Statement - Mar 2025 (Kowhai Property Management)"));
  EXPECT_THAT(m.Data, HasSubstr("filename=\"owner-statement-Kowhai Holdings-2025-03.pdf\""));
  EXPECT_THAT(mailPart(m.Data, "Content-Type: text/html"), HasSubstr("cid:logo"));
  // The PDF is taken out of the mail itself, so everything checked on it below holds for what the
  // landlord receives.
  const std::string pdf = mailPart(m.Data, "filename=\"owner-statement-Kowhai Holdings-2025-03.pdf\"");
  ASSERT_TRUE(pdf.starts_with("%PDF"));
  EXPECT_EQ(o.text("SELECT status FROM owner_statements WHERE id = $1::uuid", {id}), "sent");
  // Exactly one document was archived, and its hash equals that of the attachment: the copy on
  // file and the one sent are the same bytes.
  EXPECT_EQ(
      o.text("SELECT COUNT(*) || ' ' || MIN(sha256) || ' ' || MIN(doc_type) FROM documents WHERE owner_id = $1::uuid",
             {acme}),
      "1 " + sha256Hex(pdf) + " correspondence");

  // The PDF as a reader sees it.
  const auto file = dir / "statement.pdf";
  std::ofstream(file, std::ios::binary) << pdf;
  // The tool exits with 0 only for a file without errors in its structure, so run()'s second value
  // is the result.
  EXPECT_TRUE(run("qpdf --check '" + file.string() + "'").second);
  EXPECT_THAT(run("pdfinfo '" + file.string() + "'").first,
              ::testing::ContainsRegex("595\\.2[0-9]* x 841\\.89 pts \\(A4\\)"));
  // The net is 1666.00 plus the adjustment of 1.50. The line's text keeps its letter with the
  // macron, while the long dash comes out as a hyphen.
  const std::string text = run("pdftotext -layout '" + file.string() + "' -").first;
  for (auto want :
       {"OWNER STATEMENT", "Net payout to landlord", "$1,667.50", "3 Mar 25", "Statement for: Kowhai Holdings",
        "Prepared by Kowhai Property Management", "-$184.00", "-$150.00", "Tāmaki - gate"})
    EXPECT_THAT(text, HasSubstr(want));

  // Again: a new mail, the same archived copy; a paid statement is refused in its own words.
  EXPECT_EQ(email(acme).headers.Get("Location"), "/app/pm/statements/" + id + "?flash=pm.statements.flash_emailed");
  EXPECT_EQ(smtp.deliveries(2).size(), 2u);
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM documents WHERE owner_id = $1::uuid", {acme}), 1);
  o.post(UIPMStatementMarkPaid, acme, id, "paid", {{"payout_date", "2025-04-05"}});
  // Paying moves the statement out of the states that can be mailed. The wording checked next
  // tells the manager that it has been paid, which the key alone would not.
  EXPECT_EQ(email(acme).headers.Get("Location"),
            "/app/pm/statements/" + id + "?flash=ERR:pm.statements.err_not_sendable");
  http::RequestContext ctx;
  ctx.locale = "en";
  EXPECT_EQ(html::flashText(ctx, "ERR:pm.statements.err_not_sendable"), "This statement has already been paid.");

  // A landlord without an address is told so; a name with quotes and line breaks still makes one header.
  std::string bare = o.contact(acme, "A\"B\r\nX");
  o.fee(acme, bare, "percent", 8, false);
  o.tenancy(acme, bare, "2 Rimu Rd");
  std::string other = o.generate(acme, bare);
  ASSERT_FALSE(other.empty());
  EXPECT_EQ(o.post(UIPMStatementEmailSend, acme, other, "email").headers.Get("Location"),
            "/app/pm/statements/" + other + "?flash=ERR:pm.statements.err_no_email");
  o.exec("UPDATE landlord_contacts SET email = 'q@example.com' WHERE id = $1::uuid", {bare});
  EXPECT_EQ(o.post(UIPMStatementEmailSend, acme, other, "email").headers.Get("Location"),
            "/app/pm/statements/" + other + "?flash=pm.statements.flash_emailed");
  // In the mail the quote becomes an underscore and the line break disappears, giving A_BX, so the
  // name stays on one header line.
  const std::string quoted = smtp.deliveries(3).back().Data;
  EXPECT_THAT(quoted, HasSubstr("filename=\"owner-statement-A_BX-2025-03.pdf\""));
  EXPECT_EQ(
      contentDisposition("attachment", "owner-statement-A\"B\r\nX-2025-03.pdf"),
      "attachment; filename=\"owner-statement-ABX-2025-03.pdf\"; filename*=UTF-8''owner-statement-A%22BX-2025-03.pdf");
  // The letter a with a macron takes two bytes in UTF-8, C4 and 81, so the plain name has two
  // underscores for it. The second, encoded name keeps the letter for programs that read it.
  EXPECT_EQ(contentDisposition("attachment", "Tāmaki.pdf"),
            "attachment; filename=\"T__maki.pdf\"; filename*=UTF-8''T%C4%81maki.pdf");
  // Reached only when no ASSERT above has ended the case early.
  std::filesystem::remove_all(dir);
}

// A money text of the statement pages and PDF ("$1,234.50", "-$5.00") in cents.
inline long long centsOf(std::string text) {
  // Puts all the digits together and ignores every other character, so "$1,234.50" gives 123450
  // cents. That is right only for texts with exactly two decimals. The minus may stand anywhere in
  // the text.
  const bool minus = text.find('-') != std::string::npos;
  long long cents = 0;
  for (char ch : text)
    if (ch >= '0' && ch <= '9') cents = cents * 10 + (ch - '0');
  return minus ? -cents : cents;
}

// The landlord's portal session, through the code mailed to the contact's address.
template <class Env>
std::string portalSession(Office<Env>& o, mailtest::SMTPServer& smtp, const std::string& contact,
                          const std::string& email) {
  // The counters of the portal's limits live outside the Office, so without this reset the
  // requests of an earlier case would count here.
  ResetOwnerPortalLimiters();
  o.cfg.AppEnv = "prod";
  o.cfg.SMTPHost = "127.0.0.1";
  o.cfg.SMTPPort = smtp.port();
  o.cfg.SMTPFrom = "noreply@tallowbrook.test";
  o.call(UIPMOwnerPortalRequestAccess, "", "POST", "/owner/" + contact + "/request-access", {{"contactID", contact}},
         {{"email", email}});
  const auto mails = smtp.deliveries(1);
  // Every step that fails gives back an empty session: no mail, no link in it, or no cookie in the
  // answer. The caller checks for a length of 64 before going on.
  if (mails.empty()) return "";
  const std::string html = mailPart(mails.back().Data, "Content-Type: text/html");
  const std::string marker = "/owner/" + contact + "/verify/";
  const size_t at = html.find(marker);
  if (at == std::string::npos) return "";
  // The code is the 64 characters after the link's fixed part, and the session in the cookie has
  // the same length. Posting the code is what opens the session; the link's own page does not.
  const std::string code = html.substr(at + marker.size(), 64);
  const auto opened = o.call(UIPMOwnerPortalVerify, "", "POST", marker + code,
                             {{"contactID", contact}, {"token", code}}, {{"_csrf", "tok"}});
  const std::string cookie = opened.headers.Get("Set-Cookie");
  return cookie.substr(cookie.find('=') + 1, 64);
}

// Lines of every type typed either way: each is signed by its type (rent in, fees and costs out,
// an adjustment as typed), and the Summary's rows sum to the net payout on the statement's page, in
// its PDF and on the landlord's portal.
template <class Env>
void summaryAddsUp() {
  // The same figures are read from four places: the stored totals, the page, the landlord's portal
  // and the PDF printed from there. The statement already holds the Kauri month, and every type of
  // line is added to it, some with the sign one would expect and some without.
  Office<Env> o;
  KauriMonth<Env> k(o);
  const std::string acme = o.env.manager;
  const std::string id = o.generate(acme, k.c);
  ASSERT_FALSE(id.empty());
  // A line as typed and the cents it should be stored as. Only an adjustment keeps the sign that
  // was typed; both expenses, 5 and -5, become -500.
  struct Typed {
    const char *type, *amount;
    long long cents;
  };
  for (const Typed& t : {Typed{"rent", "-5", 500},
                         {"management_fee", "7", -700},
                         {"letting_fee", "-3", -300},
                         {"inspection_fee", "2", -200},
                         {"renewal_fee", "-1", -100},
                         {"other", "0.50", -50},
                         {"maintenance", "55", -5500},
                         {"expense", "5", -500},
                         {"expense", "-5", -500},
                         {"adjustment", "10", 1000},
                         {"adjustment", "-2.50", -250}}) {
    const auto added = o.post(UIPMStatementAddLine, acme, id, "lines",
                              {{"line_type", t.type}, {"description", "Typed"}, {"amount_dollars", t.amount}});
    EXPECT_EQ(added.headers.Get("Location"),
              "/app/pm/statements/" + id + "?flash=pm.statements.flash_line_added#lines");
    EXPECT_EQ(o.text("SELECT amount_cents FROM owner_statement_lines WHERE statement_id = $1::uuid ORDER BY "
                     "sort_order DESC LIMIT 1",
                     {id}),
              std::to_string(t.cents))
        << t.type << " " << t.amount;
  }
  // Rent 2000 + 5; fees 184 + 7, 3, 2 + 1 + 0.50; costs 55, 150 + 5 + 5; adjustments 10 - 2.50.
  EXPECT_EQ(o.totals(id), "200500 19100 300 350 5500 16000 160000");
  EXPECT_EQ(o.text("SELECT " + statements::trustBalanceSQL("$2::uuid", 1), {acme, k.c}), "160000")
      << "the trust ledger holds what the statement pays out";

  const std::vector<std::string> summary = {"$2,005.00", "-$191.00", "-$3.00", "-$3.50",
                                            "-$55.00",   "-$160.00", "$7.50",  "$1,600.00"};
  // The page: the Summary's figures in order, the net last.
  const auto page = o.call(UIPMStatementDetail, acme, "GET", "/app/pm/statements/" + id, {{"id", id}});
  ASSERT_EQ(page.status, 200);
  const size_t from = page.body.find("Summary</h2>"), to = page.body.find("</dl>", from);
  ASSERT_NE(from, std::string::npos);
  std::vector<std::string> shown;
  // Only the values between the Summary heading and the end of its list are taken, each from its
  // tag's end to the next tag. The list is compared in order, so a row added or moved is noticed.
  for (size_t at = page.body.find("<dd", from); at < to; at = page.body.find("<dd", at + 1)) {
    const size_t open = page.body.find('>', at) + 1;
    shown.push_back(page.body.substr(open, page.body.find('<', open) - open));
  }
  EXPECT_EQ(shown, summary);
  EXPECT_THAT(page.body, HasSubstr("Adjustments</dt>"));
  long long rows = 0;
  // Stops before the last row, which is the net itself. Writing i + 1 < size keeps an empty list
  // from wrapping round, as size() - 1 would.
  for (size_t i = 0; i + 1 < shown.size(); ++i) rows += centsOf(shown[i]);
  EXPECT_EQ(rows, centsOf(shown.back()));

  // The landlord's portal: the statement sent, its figures, and its PDF's Summary.
  mailtest::SMTPServer smtp;
  // The landlord sees a statement only once it is sent or paid, so this has to come before the
  // portal is opened.
  EXPECT_EQ(o.post(UIPMStatementMarkSent, acme, id, "send").headers.Get("Location"),
            "/app/pm/statements/" + id + "?flash=pm.statements.flash_sent");
  const std::string session = portalSession(o, smtp, k.c, "jo@example.com");
  ASSERT_EQ(session.size(), 64u);
  // Builds its request by hand because Office::call has no way to pass a cookie, and the portal
  // knows its visitor by that alone; no account is signed in.
  auto portalGet = [&](Fn fn, Params params) {
    http::Request r;
    http::SetTarget(r, "/owner/" + k.c);
    r.method = "GET";
    r.ctx.locale = "en";
    r.ctx.csrfToken = "tok";
    for (auto& p : params) r.params.push_back(p);
    r.headers.Set("Cookie", "tb_portal_session=" + session);
    http::Response res;
    fn(o.h, r, res);
    return res;
  };
  const auto portal = portalGet(UIPMOwnerPortal, {{"contactID", k.c}});
  EXPECT_THAT(portal.body, HasSubstr("$2,005.00"));
  EXPECT_THAT(portal.body, HasSubstr("$1,600.00"));
  const auto pdf = portalGet(UIPMOwnerPortalStatementPDF, {{"contactID", k.c}, {"file", id + ".pdf"}});
  ASSERT_EQ(pdf.status, 200);
  const auto file = std::filesystem::temp_directory_path() / ("tb-stmt-summary-" + runtime::New() + ".pdf");
  std::ofstream(file, std::ios::binary) << pdf.body;
  const std::string text = run("pdftotext -layout '" + file.string() + "' -").first;
  std::filesystem::remove(file);
  // The printed summary lies between its heading and the end of the line with the net payout. If
  // either is not found, the whole text is shown with the failure.
  const size_t head = text.find("Summary"), net = text.find("Net payout to landlord");
  ASSERT_NE(head, std::string::npos) << text;
  ASSERT_NE(net, std::string::npos) << text;
  std::vector<std::string> printed;
  std::string line;
  for (std::istringstream in(text.substr(head, text.find('\n', net) - head)); std::getline(in, line);) {
    // Takes the last amount on each line, together with a minus directly before the dollar sign,
    // and passes over lines without one, such as the heading. The result must equal the page's
    // list word for word.
    const size_t dollar = line.rfind('$');
    if (dollar == std::string::npos) continue;
    const size_t start = dollar > 0 && line[dollar - 1] == '-' ? dollar - 1 : dollar;
    printed.push_back(line.substr(start, line.find_first_of(" \t", start) - start));
  }
  EXPECT_EQ(printed, summary) << text;
  EXPECT_THAT(text, HasSubstr("Adjustments"));
}

// A payout dated before money the statement pays out came in is refused with the first day that
// would do, on the statement's page; the trust ledger then never runs below zero.
template <class Env>
void payoutNotBeforeItsReceipts() {
  Office<Env> o;
  KauriMonth<Env> k(o);
  const std::string acme = o.env.manager;
  // A second rent, late in the month. The statement then pays out money that came in on 3 and on
  // 28 March, and the later day sets the earliest possible payout.
  o.rent(acme, k.ty, 65000, "2025-03-28", "AP RENT");
  const std::string id = o.generate(acme, k.c);
  ASSERT_FALSE(id.empty());
  auto pay = [&](const std::string& date) {
    return o.post(UIPMStatementMarkPaid, acme, id, "paid", {{"payout_reference", "NOV"}, {"payout_date", date}})
        .headers.Get("Location");
  };
  // The date appears twice because the message uses it twice: once as the day the money came, once
  // as the first day that will do. Since it holds spaces and bars, the flash is escaped in the
  // address.
  const std::string refused = "/app/pm/statements/" + id + "?flash=" +
                              http::QueryEscape("ERR:pm.statements.err_payout_before_receipt|28 Mar 2025|28 Mar 2025");
  EXPECT_EQ(pay("2025-03-25"), refused);
  EXPECT_EQ(pay("2025-03-27"), refused);
  // An adjustment in, dated later, moves the first day on.
  o.post(UIPMStatementAddLine, acme, id, "lines",
         {{"line_type", "adjustment"},
          {"description", "Insurance refund"},
          {"amount_dollars", "12"},
          {"line_date", "2025-03-30"}});
  // The 29th would have done before the adjustment was added; now the latest money in is dated the
  // 30th, and both dates in the message move with it.
  EXPECT_EQ(pay("2025-03-29"),
            "/app/pm/statements/" + id +
                "?flash=" + http::QueryEscape("ERR:pm.statements.err_payout_before_receipt|30 Mar 2025|30 Mar 2025"));
  // Three refused payouts have left the statement a draft, with no disbursement and no transaction
  // marked as paid out.
  EXPECT_EQ(o.text("SELECT status FROM owner_statements WHERE id = $1::uuid", {id}), "draft");
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM trust_ledger_entries WHERE entry_type = 'disbursement'", {}), 0);
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM transactions WHERE disbursed_at IS NOT NULL", {}), 0);
  http::RequestContext ctx;
  ctx.locale = "en";
  EXPECT_EQ(html::flashText(ctx, "ERR:pm.statements.err_payout_before_receipt|30 Mar 2025|30 Mar 2025"),
            "The payout date is before 30 Mar 2025, the date of the latest money this statement pays out. Pay it out "
            "on or after 30 Mar 2025.");
  // On the day of the latest money in, the payout is taken.
  EXPECT_EQ(pay("2025-03-30"), "/app/pm/statements/" + id + "?flash=pm.statements.flash_paid");
  const auto csv = o.call(UIPMTrustLedgerCSV, acme, "GET", "/app/pm/trust/ledger.csv");
  ASSERT_EQ(csv.status, 200);
  const std::string body = csv.body.substr(3);
  std::vector<std::string> balances;
  for (size_t at = body.find('\n') + 1; at < body.size();) {
    const size_t end = body.find('\n', at);
    const std::string row = body.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> f;
    for (size_t i = 0, j; i <= row.size(); i = j + 1) {
      j = row.find(',', i);
      if (j == std::string::npos) j = row.size();
      f.push_back(row.substr(i, j - i));
    }
    balances.push_back(f.at(5));
  }
  ASSERT_FALSE(balances.empty());
  // The rule is checked on every row and not just at the end, since a payout dated too early would
  // dip below zero and come back up.
  for (const auto& b : balances) EXPECT_FALSE(b.starts_with("-")) << body;
  EXPECT_EQ(balances.back(), "0.00") << body;
}

// Once a statement is paid, what it holds stays as it was paid out: its receipt is not matched
// elsewhere, its bank expense not un-booked, its hand-entered expense neither edited nor deleted,
// and the ledger service refuses an edit, an unmatch or a deletion of its lines; each refusal names
// the statement. Money no paid statement holds still moves.
template <class Env>
void paidStatementHoldsItsMoney() {
  // Tries to change each kind of item a paid statement holds, first through the pages and then
  // through the ledger service itself, so that a new page cannot get round the rule. After each
  // attempt the row is read again to see that it is as before.
  Office<Env> o;
  KauriMonth<Env> k(o);
  const std::string acme = o.env.manager;
  // Together with the Kauri month this puts two receipts, a bank expense and a hand-entered
  // expense on one statement, one for each way of changing money that is tried below.
  const std::string receipt = o.rent(acme, k.ty, 65000, "2025-03-17", "AP RENT");
  const std::string gutter = o.entered(acme, k.property, 11500, "2025-03-20", "Gutter clean");
  const std::string other = o.contact(acme, "Rata Trust");
  const std::string otherTenancy = o.tenancy(acme, other, "9 Rata St");
  const std::string id = o.generate(acme, k.c);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(o.post(UIPMStatementMarkPaid, acme, id, "paid", {{"payout_date", "2025-04-05"}}).headers.Get("Location"),
            "/app/pm/statements/" + id + "?flash=pm.statements.flash_paid");
  // Taken after the payout and compared at the end, when all the refused changes are behind.
  const std::string totals = o.totals(id);
  const std::string trust = o.text("SELECT " + statements::trustBalanceSQL("$2::uuid", 1), {acme, k.c});
  // The refusal names the landlord and the month, so that the manager knows which statement to
  // look at. The same text is expected from the pages of transactions and of expenses.
  const std::string held = http::QueryEscape("ERR:pm.statements.err_held_by_paid|Kowhai Holdings|March 2025");
  auto form = [&](Fn fn, const std::string& target, const std::string& pathID, Params fields) {
    fields.emplace_back("_csrf", "tok");
    return o.call(fn, acme, "POST", target, {{"id", pathID}}, fields);
  };

  // Matching the receipt to another landlord's tenancy would take money out of a statement that
  // has already been paid. It stays matched to the tenancy it had.
  const auto moved =
      form(UITransactionMatchSave, "/app/transactions/" + receipt + "/match", receipt, {{"tenancy_id", otherTenancy}});
  EXPECT_EQ(moved.headers.Get("Location"), "/app/transactions?flash=" + held);
  EXPECT_EQ(o.text("SELECT tenancy_id::text FROM transaction_matches WHERE transaction_id = $1::uuid", {receipt}),
            k.ty);
  // Undoing the booking would turn the plumber's cost back into an open bank line, though the
  // landlord has been charged for it.
  const auto unbooked =
      form(UITransactionUnignore, "/app/transactions/" + k.plumberTxn + "/unignore", k.plumberTxn, {});
  EXPECT_EQ(unbooked.headers.Get("Location"), "/app/transactions?flash=" + held);
  EXPECT_EQ(o.text("SELECT match_status FROM transactions WHERE id = $1::uuid", {k.plumberTxn}), "expense");
  // All the fields are valid and only the amount is different, 125.00 for 115.00, so the refusal
  // is due to the statement and not to the form.
  const Params edit{{"property_id", k.property},
                    {"category", "cleaning"},
                    {"description", "Gutter clean"},
                    {"expense_date", "2025-03-20"},
                    {"amount", "125.00"}};
  EXPECT_EQ(form(UIExpenseUpdate, "/app/expenses/" + gutter, gutter, edit).headers.Get("Location"),
            "/app/expenses?flash=" + held);
  EXPECT_EQ(form(UIExpenseDelete, "/app/expenses/" + gutter + "/delete", gutter, {}).headers.Get("Location"),
            "/app/expenses?flash=" + held);
  EXPECT_EQ(o.text("SELECT amount_cents FROM expenses WHERE id = $1::uuid", {gutter}), "11500");
  // Five ways of writing to the receipt: unmatch, edit, delete, move to another owner and match
  // elsewhere. They are wrapped as functions without arguments so that one loop can demand the
  // same exception of each.
  for (const auto& write : std::vector<std::function<void()>>{
           [&] { ledger::Own(o.db, acme, ledger::Unmatch, receipt); },
           [&] { ledger::Own(o.db, acme, ledger::EditLine, receipt, ledger::LineEdit{.AmountCents = 70000}); },
           [&] { ledger::Own(o.db, acme, ledger::DeleteLine, receipt); },
           [&] {
             o.db.WithAdmin([&](store::Querier& q) { ledger::MoveToOwner(q, acme, receipt, o.env.otherManager, ""); });
           },
           [&] {
             ledger::Own(o.db, acme, ledger::Match, receipt, ledger::MatchTo{otherTenancy}, ledger::Rematch::Replace);
           }}) {
    // Getting past write() is itself the failure. Only HeldByPaidStatement is caught; any other
    // exception would end the case, so a refusal for a different reason does not pass for this
    // one.
    try {
      write();
      ADD_FAILURE() << "a write to a paid statement's line went through";
    } catch (const ledger::HeldByPaidStatement& e) {
      EXPECT_EQ(e.statement.ID, id);
      EXPECT_EQ(e.statement.LandlordName, "Kowhai Holdings");
      EXPECT_EQ(e.statement.PeriodStart, "2025-03-01");
    }
  }
  http::RequestContext ctx;
  ctx.locale = "en";
  EXPECT_EQ(html::flashText(ctx, "ERR:pm.statements.err_held_by_paid|Kowhai Holdings|March 2025"),
            "This is on the paid statement of Kowhai Holdings for March 2025, so it stays as it was paid out. Put "
            "the correction on the next statement as an adjustment.");
  // The statement, the trust ledger and the tenancy's figures keep what was paid out.
  EXPECT_EQ(o.totals(id), totals);
  // The tenancy's received total is 200000 + 65000 = 265000 cents, the two rents, as it was when
  // the statement was paid.
  EXPECT_EQ(o.text("SELECT " + statements::trustBalanceSQL("$2::uuid", 1), {acme, k.c}), trust);
  EXPECT_EQ(o.text("SELECT pt.received_cents FROM tenancies t" + money::paymentTotalsJoinSQL("t", "t.owner_id") +
                       " WHERE t.id = $1::uuid",
                   {k.ty}),
            "265000");
  EXPECT_EQ(o.text("SELECT amount_cents FROM transactions WHERE id = $1::uuid", {receipt}), "65000");

  // April's receipt, on no statement, moves as before.
  const std::string april = o.rent(acme, k.ty, 65000, "2025-04-02", "AP RENT");
  EXPECT_EQ(form(UITransactionMatchSave, "/app/transactions/" + april + "/match", april, {{"tenancy_id", otherTenancy}})
                .headers.Get("Location"),
            "/app/transactions?flash=flash.txn_matched");
  EXPECT_EQ(o.text("SELECT tenancy_id::text FROM transaction_matches WHERE transaction_id = $1::uuid", {april}),
            otherTenancy);
}

// The landlord's portal: a code by mail, a link whose page posts, a session of two hours.
template <class Env>
void ownerPortal() {
  // Takes a landlord through the portal from the first visit to the end of the session, and checks
  // at each step what somebody without the right code, session or contact gets. The mail server is
  // real enough to count mails, which is how the case proves that a request sent nothing.
  Office<Env> o;
  ResetOwnerPortalLimiters();
  mailtest::SMTPServer smtp;
  o.cfg.AppEnv = "prod";
  o.cfg.SMTPHost = "127.0.0.1";
  o.cfg.SMTPPort = smtp.port();
  o.cfg.SMTPFrom = "noreply@tallowbrook.test";
  const std::string acme = o.env.manager;
  o.exec("UPDATE owners SET pm_company_name = 'Kowhai Property Management', subdomain = 'kowhai' WHERE id = $1::uuid",
         {acme});
  KauriMonth<Env> k(o);
  const std::string c = k.c;
  // Seven statements sent or paid, one draft.
  std::vector<std::string> ids;
  // January to August 2024, in that order in ids. Odd months are sent, even ones paid, and August
  // is a draft. The portal should therefore list ids 1 to 6: 0 is the seventh newest of those it
  // may show, and 7 is the draft.
  for (int m = 1; m <= 8; ++m) {
    ids.push_back(runtime::New());
    o.exec(
        "INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end, status, gross_rent_cents, "
        "net_payout_cents) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::date, $5::date, $6, 100000, 90000)",
        {ids.back(), acme, c, fmt::format("2024-{:02d}-01", m), fmt::format("2024-{:02d}-28", m),
         m == 8  ? "draft"
         : m % 2 ? "sent"
                 : "paid"});
  }
  auto request = [&](const std::string& email) {
    return o.call(UIPMOwnerPortalRequestAccess, "", "POST", "/owner/" + c + "/request-access", {{"contactID", c}},
                  {{"email", email}});
  };
  // Like Office::call for a GET without a signed-in account, but with the portal's cookie when one
  // is given.
  auto get = [&](Fn fn, const std::string& target, Params params, const std::string& cookie = "") {
    http::Request r;
    http::SetTarget(r, target);
    r.method = "GET";
    r.ctx.locale = "en";
    r.ctx.csrfToken = "tok";
    for (auto& p : params) r.params.push_back(p);
    if (!cookie.empty()) r.headers.Set("Cookie", "tb_portal_session=" + cookie);
    http::Response res;
    fn(o.h, r, res);
    return res;
  };

  // No session: the code page; a contact that is none: 404.
  auto page = get(UIPMOwnerPortal, "/owner/" + c, {{"contactID", c}});
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("Access your property portal"));
  EXPECT_EQ(get(UIPMOwnerPortal, "/owner/x", {{"contactID", runtime::New()}}).status, 404);

  // The address is typed with spaces and in lower case, and still matches. The mail goes to the
  // address on file, not to the text that was typed.
  auto sent = request(" jo@example.com ");
  EXPECT_EQ(sent.headers.Get("Location"), "/owner/" + c + "?flash=pm.portal.otp_sent");
  auto mails = smtp.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0].Rcpts, ::testing::ElementsAre("Jo@Example.com"));
  const std::string html = mailPart(mails[0].Data, "Content-Type: text/html");
  const std::string prefix = "https://kowhai.tallowbrook.test/owner/" + c + "/verify/";
  auto at = html.find(prefix);
  ASSERT_NE(at, std::string::npos) << html;
  // The code is cut out of the link in the mail, because the database holds only its hash, as the
  // next check shows; it cannot be read back from there.
  const std::string code = html.substr(at + prefix.size(), 64);
  EXPECT_EQ(o.text("SELECT portal_token FROM landlord_contacts WHERE id = $1::uuid", {c}), hashPortalToken(code));
  EXPECT_NE(o.text("SELECT portal_token FROM landlord_contacts WHERE id = $1::uuid", {c}), code);

  // A wrong address, a near miss and a contact that is none: the answer of the right address
  // (status, location, cookies, body), no mail; the pending code stays.
  const std::string unknown = runtime::New();
  // Each of these should be answered exactly like the right address, so that the answer does not
  // tell whether an address or a contact is known.
  struct Ask {
    const char* what;
    std::string contact, email;
  };
  for (const Ask& a : {Ask{"wrong address", c, "someone@example.com"}, Ask{"near miss", c, "jo@example.co"},
                       Ask{"unknown contact", unknown, "jo@example.com"}}) {
    auto res = o.call(UIPMOwnerPortalRequestAccess, "", "POST", "/owner/" + a.contact + "/request-access",
                      {{"contactID", a.contact}}, {{"email", a.email}});
    EXPECT_EQ(res.status, sent.status) << a.what;
    EXPECT_EQ(res.headers.Get("Location"), "/owner/" + a.contact + "?flash=pm.portal.otp_sent") << a.what;
    EXPECT_EQ(res.headers.Values("Set-Cookie"), sent.headers.Values("Set-Cookie")) << a.what;
    EXPECT_EQ(res.body, sent.body) << a.what;
  }
  // Mails go out in the background, so their number means something only once that work is done.
  // Without the wait a mail sent wrongly could arrive after the count.
  EXPECT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(30)));
  EXPECT_EQ(smtp.deliveries().size(), 1u);
  EXPECT_EQ(o.text("SELECT portal_token FROM landlord_contacts WHERE id = $1::uuid", {c}), hashPortalToken(code));

  // Opening the link changes nothing; its page posts.
  auto linkPage =
      get(UIPMOwnerPortalVerifyPage, "/owner/" + c + "/verify/" + code, {{"contactID", c}, {"token", code}});
  EXPECT_EQ(linkPage.status, 200);
  EXPECT_EQ(linkPage.headers.Get("Set-Cookie"), "");
  EXPECT_THAT(linkPage.body,
              HasSubstr("method=\"post\" class=\"mt-4\" action=\"/owner/" + c + "/verify/" + code + "\""));
  EXPECT_EQ(o.text("SELECT portal_token FROM landlord_contacts WHERE id = $1::uuid", {c}), hashPortalToken(code));
  auto verify = [&](const std::string& otp, const std::string& contact) {
    return o.call(UIPMOwnerPortalVerify, "", "POST", "/owner/" + contact + "/verify/" + otp,
                  {{"contactID", contact}, {"token", otp}}, {{"_csrf", "tok"}});
  };
  // A code belongs to one contact. Tried on another it is answered as expired, and the attempt
  // does not use it up, since the right contact opens the portal with it in the next step.
  EXPECT_EQ(verify(code, k.c == c ? o.contact(acme, "Other") : c).headers.Get("Location").find("otp_expired") !=
                std::string::npos,
            true);
  auto opened = verify(code, c);
  EXPECT_EQ(opened.headers.Get("Location"), "/owner/" + c);
  const std::string setCookie = opened.headers.Get("Set-Cookie");
  // The cookie is tied to this contact's path, so a browser sends it to no other part of the site.
  EXPECT_THAT(setCookie, HasSubstr("Path=/owner/" + c));
  EXPECT_THAT(setCookie, HasSubstr("HttpOnly"));
  EXPECT_THAT(setCookie, HasSubstr("Secure"));
  EXPECT_THAT(setCookie, HasSubstr("SameSite=Lax"));
  EXPECT_THAT(setCookie, HasSubstr("Expires="));
  const std::string session = setCookie.substr(setCookie.find('=') + 1, 64);
  // As with the code, the table holds the session's hash. The code itself is cleared on use, which
  // makes the link good for one session only.
  EXPECT_EQ(o.text("SELECT token_hash FROM owner_portal_sessions WHERE contact_id = $1::uuid", {c}),
            hashPortalToken(session));
  EXPECT_EQ(o.text("SELECT portal_token FROM landlord_contacts WHERE id = $1::uuid", {c}), "<null>");
  EXPECT_EQ(verify(code, c).headers.Get("Location"), "/owner/" + c + "?flash=pm.portal.otp_expired")
      << "the link again";

  // The portal: sent and paid statements, six newest; the draft's PDF is not found.
  auto portal = get(UIPMOwnerPortal, "/owner/" + c, {{"contactID", c}}, session);
  EXPECT_THAT(portal.body, HasSubstr("Your property summary"));
  EXPECT_THAT(portal.body, HasSubstr("1 Kauri Rd, Auckland"));
  // February to July, the six newest that are sent or paid.
  for (int i = 1; i < 7; ++i) EXPECT_THAT(portal.body, HasSubstr("/statement/" + ids[i] + ".pdf"));
  EXPECT_THAT(portal.body, Not(HasSubstr(ids[0])));
  EXPECT_THAT(portal.body, Not(HasSubstr(ids[7])));
  // January is off the portal's list, but its PDF can still be fetched: the list is limited in
  // length, the landlord's right to a sent statement is not.
  auto pdf = get(UIPMOwnerPortalStatementPDF, "/", {{"contactID", c}, {"file", ids[0] + ".pdf"}}, session);
  EXPECT_EQ(pdf.status, 200);
  EXPECT_TRUE(pdf.body.starts_with("%PDF"));
  EXPECT_EQ(
      pdf.headers.Get("Content-Disposition"),
      "attachment; filename=\"owner-statement-Kowhai Holdings-2024-01.pdf\"; filename*=UTF-8''owner-statement-Kowhai%20Holdings-2024-01.pdf");
  // The draft is the landlord's own too, yet it is answered as not found until it is sent. Without
  // a session the answer is a redirect to the code page instead.
  EXPECT_EQ(get(UIPMOwnerPortalStatementPDF, "/", {{"contactID", c}, {"file", ids[7] + ".pdf"}}, session).status, 404);
  EXPECT_EQ(
      get(UIPMOwnerPortalStatementPDF, "/", {{"contactID", c}, {"file", ids[1] + ".pdf"}}).headers.Get("Location"),
      "/owner/" + c + "?flash=pm.portal.session_expired");
  // The session opens no other contact's portal.
  std::string other = o.contact(acme, "Second");
  EXPECT_THAT(get(UIPMOwnerPortal, "/", {{"contactID", other}}, session).body,
              HasSubstr("Access your property portal"));

  // Three codes an hour: the fourth request sends nothing.
  request("jo@example.com");
  // With the first request this makes three mails. The wrong addresses tried in between did not
  // use up any of the hour's three codes, or this one would not have been sent.
  request("jo@example.com");
  EXPECT_EQ(smtp.deliveries(3).size(), 3u);
  request("jo@example.com");
  EXPECT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(30)));
  // The fourth request is not compared for its answer here; what counts is that, with all
  // background work finished, there are still three mails.
  EXPECT_EQ(smtp.deliveries().size(), 3u);

  // Revoke: every session ends; another manager gets 404 and changes nothing.
  auto revoke = [&](const std::string& who) {
    return o.call(UIPMRevokePortalToken, who, "POST", "/", {{"id", c}}, {{"_csrf", "tok"}});
  };
  EXPECT_EQ(revoke(o.env.otherManager).status, 404);
  // The other manager's attempt must leave the open session in place; the contact's own manager
  // then ends it, and the same cookie only gets the code page.
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM owner_portal_sessions", {}), 1);
  EXPECT_EQ(revoke(acme).headers.Get("Location"),
            "/app/pm/contacts/" + c + "?flash=pm.portal.sessions_revoked#owner-portal");
  EXPECT_THAT(get(UIPMOwnerPortal, "/", {{"contactID", c}}, session).body, HasSubstr("Access your property portal"));
  // The acknowledgement: the manager's own contact only, and only where there is an address to share.
  auto ready = [&](const std::string& who, const std::string& id) {
    // This only confirms that the portal's address can be shared. It makes no session and sends no
    // mail, which is why the mail count below goes from three to four by the link alone.
    return o.call(UIPMGeneratePortalToken, who, "POST", "/", {{"id", id}}, {{"_csrf", "tok"}});
  };
  EXPECT_EQ(ready(acme, c).headers.Get("Location"),
            "/app/pm/contacts/" + c + "?flash=pm.portal.url_ready#owner-portal");
  EXPECT_EQ(ready(o.env.otherManager, c).status, 404);
  EXPECT_EQ(ready(acme, runtime::New()).status, 404);
  EXPECT_EQ(ready(acme, "not-an-id").status, 404);
  EXPECT_EQ(o.call(UIPMSendPortalLink, o.env.otherManager, "POST", "/", {{"id", c}}).status, 404);
  EXPECT_EQ(o.call(UIPMSendPortalLink, acme, "POST", "/", {{"id", c}}).headers.Get("Location"),
            "/app/pm/contacts/" + c + "?flash=pm.portal.link_sent#owner-portal");
  EXPECT_THAT(smtp.deliveries(4).back().Data, HasSubstr("Your property portal"));
  EXPECT_THAT(o.call(UIPMContactDetail, acme, "GET", "/", {{"id", c}}).body,
              HasSubstr("https://kowhai.tallowbrook.test/owner/" + c));
  // Run this way, the installation has no public address for the landlord to open. The contact's
  // page says so, and the confirmation that succeeded before is now refused.
  o.cfg.AppEnv = "self-hosted";
  EXPECT_THAT(o.call(UIPMContactDetail, acme, "GET", "/", {{"id", c}}).body, HasSubstr("needs a public web address"));
  EXPECT_EQ(ready(acme, c).headers.Get("Location"),
            "/app/pm/contacts/" + c + "?flash=ERR:pm.portal.no_public_url#owner-portal");
}

// A code that fails to go out (here the mail server refuses it) is answered as any address is, and
// no answer says a code was sent: the page tells the landlord to try again if none arrives.
template <class Env>
void ownerPortalFailuresAnswerAsAnyAddress() {
  // Compares the answer to a right address whose mail cannot be delivered with that to a wrong
  // address. They must agree in status, body, cookies and location, and the page must not promise
  // a mail that may not come.
  Office<Env> o;
  ResetOwnerPortalLimiters();
  o.cfg.AppEnv = "prod";
  o.cfg.SMTPHost = "127.0.0.1";
  o.cfg.SMTPPort = "1";  // nothing listens: every send fails
  o.cfg.SMTPFrom = "noreply@tallowbrook.test";
  const std::string acme = o.env.manager;
  o.exec("UPDATE owners SET subdomain = 'kowhai' WHERE id = $1::uuid", {acme});
  const std::string tui = o.contact(acme, "Tui Landlord", "tui@example.com");
  auto request = [&](const std::string& contact, const std::string& email) {
    return o.call(UIPMOwnerPortalRequestAccess, "", "POST", "/owner/" + contact + "/request-access",
                  {{"contactID", contact}}, {{"email", email}});
  };
  // The wrong address is asked first and the right one second, and both answers are kept so that
  // every part of them can be compared.
  const auto unknown = request(tui, "someone@example.com");
  const auto known = request(tui, "tui@example.com");
  // Lets the failed sending finish before the checks, so that the stored code is looked at when
  // nothing more will change.
  EXPECT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(30)));
  EXPECT_EQ(known.status, unknown.status);
  EXPECT_EQ(known.body, unknown.body);
  EXPECT_EQ(known.headers.Values("Set-Cookie"), unknown.headers.Values("Set-Cookie"));
  EXPECT_EQ(known.headers.Get("Location"), unknown.headers.Get("Location"));
  EXPECT_EQ(known.headers.Get("Location"), "/owner/" + tui + "?flash=pm.portal.otp_sent");
  // The code was stored and its mail refused.
  EXPECT_NE(o.text("SELECT portal_token FROM landlord_contacts WHERE id = $1::uuid", {tui}), "<null>");

  http::Request r;
  http::SetTarget(r, "/owner/" + tui + "?flash=pm.portal.otp_sent");
  r.method = "GET";
  r.ctx.locale = "en";
  r.params.push_back({"contactID", tui});
  http::Response page;
  UIPMOwnerPortal(o.h, r, page);
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("If this address is on file, a code is on its way; if none arrives, try again"));
  EXPECT_THAT(page.body, Not(HasSubstr("we have sent")));
}

// A job's cost billed once to a draft of its own landlord.
template <class Env>
void billing() {
  // Bills the cost of a maintenance job to a landlord's draft and then tries the ways it could go
  // wrong: another landlord's draft, another manager, an unreadable amount, a second bill.
  Office<Env> o;
  const std::string acme = o.env.manager;
  KauriMonth<Env> k(o);
  std::string job = runtime::New();
  // The job is tied to the property and not to a landlord; whose draft may take it follows from
  // the property's contact.
  o.exec(
      "INSERT INTO maintenance_requests (id, owner_id, property_id, title, status, actual_cost_cents) VALUES "
      "($1::uuid, $2::uuid, $3::uuid, 'Plumber', 'completed', 25000)",
      {job, acme, k.property});
  // An empty April draft, so that the bill will be its only line and the totals can be read
  // directly.
  std::string draft = o.generate(acme, k.c, "04", false);
  std::string otherLandlord = o.contact(acme, "Other Landlord");
  std::string foreign = runtime::New();
  o.exec(
      "INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end) VALUES "
      "($1::uuid, $2::uuid, $3::uuid, '2025-04-01', '2025-04-30')",
      {foreign, acme, otherLandlord});
  // Posts the form with 250 dollars unless told otherwise, the job's cost of 25000 cents.
  auto bill = [&](const std::string& who, const std::string& stmt, const std::string& amount = "250") {
    return o.call(UIPMMaintenanceBill, who, "POST", "/app/pm/maintenance/" + job + "/bill", {{"id", job}},
                  {{"statement_id", stmt}, {"description", "Plumber"}, {"amount_dollars", amount}});
  };
  auto page = o.call(UIPMMaintenanceBill, acme, "GET", "/", {{"id", job}});
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("$250.00 actual cost"));
  EXPECT_THAT(page.body, HasSubstr("value=\"250.00\""));
  // The page offers the drafts to choose from, and another landlord's is not among them. The post
  // is checked as well, in the next steps, since the id of a draft could be sent without having
  // been offered.
  EXPECT_THAT(page.body, HasSubstr("value=\"" + draft + "\""));
  EXPECT_THAT(page.body, Not(HasSubstr(foreign)));
  EXPECT_EQ(bill(acme, foreign).status, 404) << "a draft of another landlord";
  EXPECT_EQ(bill(o.env.otherManager, draft).status, 404);
  EXPECT_THAT(bill(acme, draft, "1e3").body, HasSubstr("Enter the amount in dollars"));
  auto billed = bill(acme, draft);
  EXPECT_EQ(billed.headers.Get("Location"),
            "/app/pm/statements/" + draft + "?flash=pm.statements.flash_line_added#lines");
  // The cost is stored as a negative line of type maintenance and keeps the job's id, which is how
  // a second bill is recognised.
  EXPECT_EQ(
      o.text(
          "SELECT amount_cents || ' ' || line_type || ' ' || maintenance_request_id::text FROM owner_statement_lines "
          "WHERE statement_id = $1::uuid",
          {draft}),
      "-25000 maintenance " + job);
  // With no rent on the draft the net is -25000: a statement may come out negative, meaning that
  // the landlord owes.
  EXPECT_EQ(o.totals(draft), "0 0 0 0 25000 0 -25000");
  // The second attempt comes back as the page with a message that names the statement the job is
  // on, so the manager can find it. It writes no line.
  auto again = bill(acme, draft);
  EXPECT_EQ(again.status, 200);
  EXPECT_THAT(again.body, HasSubstr("This job is already billed on the statement Kowhai Holdings - Apr 2025."));
  EXPECT_THAT(again.body, HasSubstr("bg-red-50"));
  EXPECT_EQ(o.count("SELECT COUNT(*) FROM owner_statement_lines WHERE maintenance_request_id IS NOT NULL", {}), 1);
  // The database allows one line per job over all statements: this insert goes to a different
  // draft and is still refused.
  EXPECT_THROW(
      o.exec("INSERT INTO owner_statement_lines (id, owner_id, statement_id, line_type, maintenance_request_id) VALUES "
             "($1::uuid, $2::uuid, $3::uuid, 'maintenance', $4::uuid)",
             {runtime::New(), acme, foreign, job}),
      store::UniqueViolation);
  EXPECT_EQ(o.call(UIPMMaintenanceBill, o.env.otherManager, "GET", "/", {{"id", job}}).status, 404);
  // Deleting the draft frees the job for a new bill.
  o.post(UIPMStatementDelete, acme, draft, "delete");
  // The line went with the draft, and with it the hold on the job. The same month can be started
  // again and billed as at first.
  std::string next = o.generate(acme, k.c, "04", false);
  EXPECT_EQ(bill(acme, next).headers.Get("Location"),
            "/app/pm/statements/" + next + "?flash=pm.statements.flash_line_added#lines");
}

}  // namespace stmtcases
}  // namespace handler
