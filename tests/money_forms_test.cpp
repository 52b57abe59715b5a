// Money typed into the landlord's forms, seen from outside on SQLite and on PostgreSQL: an amount
// with a third decimal ("0.004") is refused on every form, a required amount also refuses "0" and
// blank, and nothing is stored; the same form with a plain amount is stored, so each row of the
// table is a form that works. The landlord signs up as a person does and makes the property,
// tenant and tenancy the forms need through the JSON API.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud_node.h"
#include "cloud_signup.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"

using namespace cloudtest;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A form with one money field: what it posts besides the field, whether the field must hold an
// amount above nothing, and a count of what a stored post adds to.
struct MoneyForm {
  std::string name, path;
  Fields fields;
  std::string field;
  bool required = false;
  std::string stored;  // a statement giving one count
};

// A post the form refused: the form again (200 or 422) or a redirect that carries an error.
bool refused(const Answer& a) {
  if (a.status == 200 || a.status == 422) return true;
  return a.status == 303 &&
         (a.location.find("ERR") != std::string::npos || a.location.find("err=") != std::string::npos);
}

void moneyFormsRefuseWhatIsNotMoney(CloudNode& node, mailtest::SMTPServer& smtp,
                                    const std::function<std::string(const std::string&)>& query) {
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  signUpOwner(node, smtp, "hemi@example.com", "Hemi Landlord");
  const auto api = [&](const std::string& path, const nlohmann::json& body) {
    Answer a = node.call("POST", path, body.dump(), "application/json", {"X-CSRF-Token: " + node.jar["tb_csrf"]});
    EXPECT_EQ(a.status, 201) << path << " " << a.body;
    return a.status == 201 ? nlohmann::json::parse(a.body).value("id", "") : "";
  };
  const auto form = [&](const std::string& path, Fields fields) {
    fields.push_back({"_csrf", node.jar["tb_csrf"]});
    return node.call("POST", path, cloudFormEncode(fields), "application/x-www-form-urlencoded");
  };
  const std::string property =
      api("/properties", {{"address_line1", "8 Totara St"}, {"city", "Napier"}, {"postcode", "4110"}});
  const std::string spare =
      api("/properties", {{"address_line1", "9 Totara St"}, {"city", "Napier"}, {"postcode", "4110"}});
  const std::string tenant = api("/tenants", {{"full_name", "Aroha Tenant"}, {"email", "aroha@example.com"}});
  ASSERT_FALSE(property.empty());
  ASSERT_FALSE(spare.empty());

  std::vector<MoneyForm> forms = {
      {"property's estimated value",
       "/app/properties",
       {{"address_line1", "10 Totara St"}, {"city", "Napier"}, {"postcode", "4110"}},
       "estimated_value",
       false,
       "SELECT COUNT(*) FROM properties"},
      {"tenancy's rent",
       "/app/tenancies",
       {{"property_id", spare}, {"tenant_id", tenant}, {"start_date", "2026-01-05"}, {"payment_frequency", "weekly"}},
       "weekly_rent",
       true,
       "SELECT COUNT(*) FROM tenancies"},
      {"tenancy's bond",
       "/app/tenancies",
       {{"property_id", spare}, {"tenant_id", tenant}, {"start_date", "2026-01-05"}, {"weekly_rent", "500"}},
       "bond_amount",
       false,
       "SELECT COUNT(*) FROM tenancies"},
      {"expense",
       "/app/expenses",
       {{"property_id", property}, {"category", "insurance"}, {"description", "Cover"}, {"expense_date", "2026-01-10"}},
       "amount",
       true,
       "SELECT COUNT(*) FROM expenses"},
      {"payment recorded by hand",
       "/app/transactions/new",
       {{"txn_date", "2026-01-12"}, {"description", "CASH"}, {"confirm_duplicate", "1"}},
       "amount",
       true,
       "SELECT COUNT(*) FROM transactions"},
      {"property record's cost",
       "/app/properties/" + property + "/records",
       {{"record_type", "insurance"}, {"expiry_date", "2027-03-31"}},
       "cost",
       false,
       "SELECT COUNT(*) FROM property_records"},
      {"maintenance estimate",
       "/app/maintenance",
       {{"title", "Gutters"}, {"property_id", property}},
       "estimated_cost",
       false,
       "SELECT COUNT(*) FROM maintenance_requests"},
      {"mortgage balance",
       "/app/accounting/rate-shock/" + property + "/mortgage",
       {{"rate", "6.5"}},
       "balance",
       false,
       "SELECT COUNT(*) FROM properties WHERE mortgage_rate_bps IS NOT NULL"},
  };
  // Each control post is made unique (another address, another property), so the forms' own
  // checks (a property once, one tenancy a property at a time) do not refuse it.
  // Every refused value refused and nothing stored; the same form with a plain amount stored.
  const auto tryForm = [&](const MoneyForm& f, const Fields& control) {
    std::vector<std::string> bad = {"0.004", "12.345"};
    if (f.required) bad.insert(bad.end(), {"0", ""});
    for (const auto& value : bad) {
      const std::string before = query(f.stored);
      Fields fields = f.fields;
      fields.push_back({f.field, value});
      const Answer a = form(f.path, fields);
      EXPECT_TRUE(refused(a)) << f.name << " \"" << value << "\": " << a.status << " " << a.location;
      EXPECT_EQ(query(f.stored), before) << f.name << " \"" << value << "\" stored something";
    }
    // The same form with a plain amount is stored: the row above tested a form that works.
    const std::string before = query(f.stored);
    Fields fields = control;
    fields.push_back({f.field, "12.34"});
    const Answer a = form(f.path, fields);
    EXPECT_EQ(a.status, 303) << f.name << " " << a.body.substr(0, 300);
    EXPECT_FALSE(refused(a)) << f.name << " " << a.location;
    EXPECT_NE(query(f.stored), before) << f.name << " stored nothing";
  };
  for (size_t made = 0; made < forms.size(); ++made) {
    const MoneyForm f = forms[made];
    Fields control = f.fields;
    if (f.path == "/app/properties") control[0].second = std::to_string(20 + made) + " Totara St";
    tryForm(f, control);
    // A tenancy made above holds the spare property: the next one is made on a property of its own.
    if (f.path == "/app/tenancies") {
      const std::string next =
          api("/properties",
              {{"address_line1", std::to_string(30 + made) + " Rimu St"}, {"city", "Napier"}, {"postcode", "4110"}});
      for (auto& g : forms)
        for (auto& [k, v] : g.fields)
          if (k == "property_id" && v == spare && g.path == "/app/tenancies") v = next;
    }
  }

  // The listing's asking rent on the landlord's property form: dollars and cents stored exactly,
  // anything else refused with the field's message and the stored rent kept.
  const Fields address = {{"address_line1", "8 Totara St"}, {"city", "Napier"}, {"postcode", "4110"}};
  const std::string askingRent = "SELECT listing_asking_rent_cents FROM properties WHERE id = '" + property + "'";
  for (const auto& [typed, cents] :
       std::vector<std::pair<std::string, std::string>>{{"650.50", "65050"}, {"1,000.5", "100050"}, {"$12", "1200"}}) {
    Fields fields = address;
    fields.push_back({"asking_rent", typed});
    const Answer a = form("/app/properties/" + property, fields);
    EXPECT_EQ(a.status, 303) << typed << " " << a.body.substr(0, 300);
    EXPECT_EQ(query(askingRent), cents) << typed;
  }
  for (const std::string typed : {"0.004", "-5", "0", "12.345"}) {
    Fields fields = address;
    fields.push_back({"asking_rent", typed});
    const Answer a = form("/app/properties/" + property, fields);
    EXPECT_TRUE(refused(a)) << typed << ": " << a.status;
    EXPECT_NE(a.body.find("Asking rent: enter an amount such as 550 or $1,250.50."), std::string::npos) << typed;
    EXPECT_EQ(query(askingRent), "1200") << typed;
  }
  // Blank removes it.
  Fields blank = address;
  blank.push_back({"asking_rent", ""});
  EXPECT_EQ(form("/app/properties/" + property, blank).status, 303);
  EXPECT_EQ(query("SELECT COUNT(*) FROM properties WHERE listing_asking_rent_cents IS NOT NULL"), "0");

  // The same account as a property manager: a landlord's fee schedule, a property's listing and an
  // adjustment of the trust ledger.
  ASSERT_EQ(form("/app/settings/convert-to-pm", {}).status, 303);
  const Answer made = form("/app/pm/contacts/new", {{"name", "Kauri Trust"}, {"email", "kauri@example.com"}});
  ASSERT_EQ(made.status, 303) << made.body.substr(0, 300);
  const auto at = made.location.find("/app/pm/contacts/");
  ASSERT_NE(at, std::string::npos) << made.location;
  const std::string contact = made.location.substr(at + 17, 36);
  const std::vector<MoneyForm> managerForms = {
      {"fee schedule's rate",
       "/app/pm/contacts/" + contact + "/fees",
       {{"fee_type", "management"}, {"rate_type", "percent"}},
       "rate",
       true,
       "SELECT COUNT(*) FROM fee_schedules"},
      {"listing's asking rent",
       "/app/pm/properties/" + property + "/listing",
       {{"listing_status", "listed"}},
       "listing_asking_rent_cents",
       false,
       "SELECT COUNT(*) FROM properties WHERE listing_asking_rent_cents IS NOT NULL"},
      {"trust adjustment",
       "/app/pm/trust/ledger/adjust",
       {{"direction", "credit"},
        {"description", "Correction"},
        {"notes", "Bank fee refunded"},
        {"entry_date", "2026-01-10"},
        {"landlord_contact_id", contact}},
       "amount",
       true,
       "SELECT COUNT(*) FROM trust_ledger_entries"},
  };
  for (const auto& f : managerForms) tryForm(f, f.fields);
  // A percentage typed with a dollar sign is an amount, not a rate: refused, nothing stored.
  const std::string fees = query("SELECT COUNT(*) FROM fee_schedules");
  const Answer dollarRate = form("/app/pm/contacts/" + contact + "/fees",
                                 {{"fee_type", "letting"}, {"rate_type", "percent"}, {"rate", "$12"}});
  EXPECT_TRUE(refused(dollarRate)) << dollarRate.status << " " << dollarRate.location;
  EXPECT_EQ(query("SELECT COUNT(*) FROM fee_schedules"), fees);
  EXPECT_EQ(node.in.Stop(), 0);
}

}  // namespace

TEST(MoneyForms, RefuseWhatIsNotMoneyOnSQLite) {
  mailtest::SMTPServer smtp;
  const std::string dir = tbtest::TempDir("tb-money-forms");
  const std::string file = dir + "/cloud.db";
  auto env = mailNodeSettings(smtp);
  env["DATABASE_URL"] = "sqlite:" + file;
  CloudNode node(env);
  const auto query = [&](const std::string& sql) { return sqliteOne(file, sql); };
  moneyFormsRefuseWhatIsNotMoney(node, smtp, query);
}

TEST(MoneyForms, RefuseWhatIsNotMoneyOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  CloudNode node(mailNodeSettings(smtp));
  moneyFormsRefuseWhatIsNotMoney(node, smtp, [&](const std::string& sql) { return one(node.db, sql); });
}
