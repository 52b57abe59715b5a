// The console's demo seed: the shared read-only demo account wiped and made again with sample New
// Zealand data, written through the same create functions the landlord's own forms use, so the
// kept totals, matches and automatic reminders come out as they would for a real account.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "auth/input_rules.h"
#include "handler/ledger/transactions.h"
#include "handler/maintenance/maintenance.h"
#include "handler/money/expenses.h"
#include "handler/overlord/console.h"
#include "handler/properties/properties.h"
#include "handler/public/demo.h"
#include "handler/reminders/reminders.h"
#include "handler/settings/settings.h"
#include "handler/tenancies/tenancy_tx.h"
#include "handler/tenants/tenants.h"
#include "handler/tradies/tradies.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "rent/periods.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// The sample account: every name, street, address and number is made up (example.nz addresses,
// 555 numbers).
struct SampleProperty {
  // Plain pointers to literals, so the table can be constexpr; the seeding code makes strings of
  // them where a request needs one.
  const char *line1, *suburb, *city, *postcode, *type;
  std::int16_t bedrooms, bathrooms, carparks;
  std::int64_t valueCents;
};
// Amounts are in cents: 115000000 is 1,150,000 dollars. The order matters, because later steps
// refer to a property by its position here.
constexpr SampleProperty kProperties[] = {
    {"12 Demonstration Road", "Grey Lynn", "Auckland", "1021", "residential", 3, 1, 1, 115000000},
    {"4/27 Sample Terrace", "Mount Eden", "Auckland", "1024", "apartment", 2, 1, 1, 72000000},
    {"88 Fictional Avenue", "Newtown", "Wellington", "6021", "residential", 4, 2, 2, 98000000},
};

struct SampleTenant {
  const char *name, *email, *phone;
};
// Order matters here too: kPrimary, the co-tenant and the arrears reminder pick tenants by
// position.
constexpr SampleTenant kTenants[] = {
    {"Aroha Sampleton", "aroha.sampleton@example.nz", "021 555 0101"},
    {"Ben Placeholder", "ben.placeholder@example.nz", "022 555 0102"},
    {"Mei Placeholder", "mei.placeholder@example.nz", "027 555 0103"},
    {"Dana Exampleby", "dana.exampleby@example.nz", "021 555 0104"},
};

// Tenancy i lets property i to tenant kPrimary[i]; the second tenancy has a co-tenant.
constexpr int kPrimary[] = {0, 1, 3};
// In cents a week, so 65000 is 650 dollars. This array, kPrimary and kUnpaidWeeks run in parallel
// with kProperties, and the loops below count to a fixed 3, so a fourth tenancy means changing
// them all.
constexpr std::int32_t kWeeklyRent[] = {65000, 52000, 78000};
constexpr int kWeeks = 26;                 // six months of weekly rent
constexpr int kUnpaidWeeks[] = {0, 0, 3};  // the last tenancy is three weeks behind

std::string dateOf(rent::Date d) { return rent::FormatDate(d); }

// Gives a failure the name of the step it happened in and passes on whatever fn returns, including
// nothing. An error that already is a SeedDemoError goes through unchanged, so the innermost step
// name survives.
template <class Fn>
auto step(const char* name, Fn&& fn) {
  try {
    return fn();
  } catch (const SeedDemoError&) {
    throw;
  } catch (const std::exception& e) {
    throw SeedDemoError(name, e.what());
  }
}

// Runs inside the caller's single WithOwner call. The steps depend on each other in this order:
// the owner first, then properties and tenants, then the tenancies joining them, then everything
// that refers to those ids.
void seedData(store::Querier& q, const std::string& email, const runtime::Clock& clock) {
  const runtime::TimePoint now = clock.Now();
  // Today is the date in New Zealand, not in UTC: at 20:00 UTC it is already the next day there.
  const std::string todayText = jurisdiction::GetByCode("NZ").Now(clock).DateText();
  const rent::Date today = *rent::ParseDate(todayText);
  // 182 days back, which is the same weekday as today, so the last weekly payment date falls
  // exactly on today.
  const rent::Date start = today - std::chrono::days(7 * kWeeks);

  step("owner", [&] {
    // Written with plain SQL under the fixed id that SeedDemo also passes to WithOwner. Setting
    // email_verified_at makes the address count as verified from the start.
    q.Exec(
        "INSERT INTO owners (id, email, full_name, account_type, jurisdiction, country, email_verified_at) "
        "VALUES ($1::uuid, $2, 'Demo Landlord', 'landlord', 'NZ', 'NZ', $3)",
        {std::string(kDemoOwnerID), email, now});
  });

  // The ids come back in the order of kProperties, so properties[i] matches its sample row.
  std::vector<std::string> properties = step("properties", [&] {
    std::vector<std::string> ids;
    for (const auto& s : kProperties) {
      model::PropertyRequest r;
      r.AddressLine1 = s.line1;
      r.Suburb = std::string(s.suburb);
      r.City = s.city;
      r.Postcode = s.postcode;
      r.Country = "NZ";
      r.PropertyType = s.type;
      r.Bedrooms = s.bedrooms;
      r.Bathrooms = s.bathrooms;
      r.Carparks = s.carparks;
      r.EstimatedValueCents = s.valueCents;
      // The create function is called directly, so the request check is made here by hand. A
      // refusal is thrown as an error and stops the seed under the step "properties".
      if (auto refusal = checkPropertyRequest(r)) throw std::runtime_error(refusal->message);
      auto p = createPropertyTx(q, r, now);
      if (!p) throw std::runtime_error("duplicate property " + std::string(s.line1));
      ids.push_back(p->ID);
    }
    return ids;
  });

  std::vector<std::string> tenants = step("tenants", [&] {
    std::vector<std::string> ids;
    for (const auto& s : kTenants) {
      model::Tenant t;
      t.FullName = s.name;
      t.Email = std::string(s.email);
      t.Phone = std::string(s.phone);
      ids.push_back(createTenantTx(q, t).ID);
    }
    return ids;
  });

  std::vector<std::string> tenancies = step("tenancies", [&] {
    std::vector<std::string> ids;
    // Tenancy i lets property i, and later steps rely on that by using one index for both.
    for (int i = 0; i < 3; ++i) {
      TenancyParams p;
      p.PropertyID = properties[i];
      p.TenantID = tenants[kPrimary[i]];
      p.StartDate = dateOf(start);
      if (i == 1) {
        p.TenancyType = "fixed";
        // A one-year term ends the day before the anniversary: a start on 10 March gives an end on
        // 9 March. As the start is 26 weeks back, the term is still running.
        p.EndDate = dateOf(rent::AddYears(start, 1) - std::chrono::days(1));
        p.CoTenantIDs = {tenants[2]};
      } else {
        p.TenancyType = "periodic";
      }
      p.PaymentFrequency = "weekly";
      // Both amounts are equal only because the rent is paid weekly; another frequency would need
      // a different amount per period.
      p.RentCentsPerPeriod = kWeeklyRent[i];
      p.WeeklyRentCents = kWeeklyRent[i];
      // The bond is four weeks' rent: 65000 becomes 260000 cents, or 2,600 dollars.
      p.BondCents = kWeeklyRent[i] * 4;
      p.BondLodged = true;
      p.BondReference = "DEMO-BOND-" + std::to_string(1001 + i);
      ids.push_back(createTenancyTx(q, p, Activation::Live, clock));
    }
    return ids;
  });

  step("payments", [&] {
    for (int i = 0; i < 3; ++i) {
      // Takes what follows the first space, so "Aroha Sampleton" gives "Sampleton".
      const std::string surname =
          std::string(kTenants[kPrimary[i]].name).substr(std::string(kTenants[kPrimary[i]].name).find(' ') + 1);
      // Rent is paid in advance on each week's first day, from the start to today.
      for (int w = 0; w <= kWeeks - kUnpaidWeeks[i]; ++w) {
        const std::string day = dateOf(start + std::chrono::days(7 * w));
        ManualTransaction t{
            day,         "RENT " + surname, kWeeklyRent[i], "CREDIT", "Rent " + std::string(kProperties[i].line1),
            tenancies[i]};
        if (!recordTransactionTx(q, t, jurisdiction::Todays::At(clock.Now(), jurisdiction::GetByCode("NZ"))))
          throw std::runtime_error("tenancy not found");
      }
    }
  });

  step("expenses", [&] {
    struct E {
      int property;
      const char *category, *description;
      std::int64_t cents;
      int daysAgo;
      bool gst;
    };
    // The first number is a position in kProperties, and the days count back from today. The
    // largest, 170, stays below the 182 days since the tenancies began.
    const E kExpenses[] = {
        {0, "rates", "Council rates instalment", 124050, 150, false},
        {0, "rates", "Council rates instalment", 124050, 60, false},
        {0, "insurance", "Landlord insurance, annual premium", 189000, 120, true},
        {0, "repairs", "Replace kitchen mixer tap", 38500, 40, true},
        {1, "body_corporate", "Body corporate levy", 145000, 90, true},
        {2, "healthy_homes", "Heat pump for the living room", 320000, 170, true},
        {2, "repairs", "Gutter clearing", 26000, 25, true},
    };
    for (const E& e : kExpenses) {
      model::Expense x;
      x.PropertyID = properties[e.property];
      x.Category = e.category;
      x.Description = e.description;
      x.AmountCents = e.cents;
      x.ExpenseDate = dateOf(today - std::chrono::days(e.daysAgo));
      x.GSTInclusive = e.gst;
      if (!createExpenseTx(q, x)) throw std::runtime_error("property not found");
    }
  });

  std::vector<std::string> tradies = step("tradespeople", [&] {
    struct T {
      const char *type, *company, *name, *email, *phone;
      // Positions in kProperties, turned into real ids when the tradesperson is created.
      std::vector<int> properties;
    };
    const T kTradies[] = {
        {"Plumber", "Kauri Sample Plumbing Ltd", "Sam Pipewright", "plumbing@example.nz", "09 555 0110", {0, 1}},
        {"Electrician", "Tui Demo Electrical", "Jo Sparkfield", "sparks@example.nz", "04 555 0120", {2}},
    };
    std::vector<std::string> ids;
    for (const T& s : kTradies) {
      model::Tradie t;
      t.ContactType = s.type;
      t.CompanyName = std::string(s.company);
      t.FullName = s.name;
      t.Email = std::string(s.email);
      t.Phone = std::string(s.phone);
      for (int p : s.properties) t.PropertyIDs.push_back(properties[p]);
      ids.push_back(createTradieTx(q, t));
    }
    return ids;
  });

  step("maintenance", [&] {
    // The tenancy number also selects the property, and the tradie number is a position in
    // kTradies. Both jobs use a tradesperson who is linked to that property above.
    struct M {
      int tenancy, tradie;
      const char *title, *description, *priority;
      std::int64_t estimateCents;
      int dueInDays;
    };
    const M kJobs[] = {
        {0, 0, "Dripping kitchen tap", "The kitchen mixer drips steadily when turned off.", "normal", 18000, 14},
        {2, 1, "Bathroom extractor fan not working", "The fan hums but does not spin; the bathroom stays damp.", "high",
         35000, 5},
    };
    for (const M& j : kJobs) {
      model::MaintenanceRequest r;
      r.PropertyID = properties[j.tenancy];
      r.TenancyID = tenancies[j.tenancy];
      r.AssignedTradieID = tradies[j.tradie];
      r.Title = j.title;
      r.Description = std::string(j.description);
      r.Priority = j.priority;
      r.DueDate = dateOf(today + std::chrono::days(j.dueInDays));
      r.EstimatedCostCents = j.estimateCents;
      // Here a refusal comes back as text in the result, so it has to be turned into an exception
      // for the seed to stop.
      if (auto made = createMaintenanceRequestTx(q, r); !made.refused.empty()) throw std::runtime_error(made.refused);
    }
  });

  step("reminders", [&] {
    // Linked to the property alone. The title below repeats the address of the first sample
    // property and must be changed along with it.
    ReminderLinks smoke{properties[0], std::nullopt, std::nullopt};
    createReminderTx(q, smoke, "Test the smoke alarms at 12 Demonstration Road",
                     std::string("Press each alarm's test button and replace flat batteries."),
                     dateOf(today + std::chrono::days(10)), now);
    // Points at the tenancy with three unpaid weeks and its tenant, so the reminder agrees with
    // the payments made above.
    ReminderLinks arrears{properties[2], tenants[3], tenancies[2]};
    createReminderTx(q, arrears, "Call Dana about the missed rent", std::nullopt, dateOf(today + std::chrono::days(2)),
                     now);
  });
}

}  // namespace

// An unset variable gives an empty string, which SeedDemo refuses at the step "settings".
std::string demoEmailSetting() {
  const char* v = std::getenv("DEMO_EMAIL");
  return v ? auth::normalizeEmail(v) : std::string();
}

// The address is checked before the wipe, so a missing or malformed setting leaves the existing
// demo account as it is.
void SeedDemo(Handler& h, const std::string& email) {
  if (email.empty() || !auth::isValidEmail(email))
    throw SeedDemoError("settings", "DEMO_EMAIL is not set to an e-mail address");
  step("wipe", [&] {
    // On the first run there is no account to purge, and seeding goes straight on.
    if (!demoAccountExists(h)) return;
    purgeAccount(h, std::string(kDemoOwnerID), h.clock().Now(), PurgeOptions{.requireMark = false, .extract = false});
  });
  // The wipe is complete before this call starts, so a failure in here does not bring the old
  // account back.
  h.DB->WithOwner(kDemoOwnerID, [&](store::Querier& q) { seedData(q, email, h.clock()); });
}

void OverlordSeedDemo(Handler& h, http::Request& req, http::Response& res) {
  const std::string email = demoEmailSetting();
  // The full cause goes to the log for each failure; the operator reads it only for the settings
  // step, whose text is written in this code.
  auto refuse = [&](const std::string& step, const std::string& cause) {
    logging::Error("OverlordSeedDemo: failed", {{"step", step}, {"err", cause}});
    // The step is named; a database's own words stay in the log.
    std::string text = "Demo seed failed at step \"" + step +
                       "\": " + (step == "settings" ? cause : std::string("the server log has the cause"));
    res.Redirect("/overlord/?flashErr=" + http::QueryEscape(text), 303);
  };
  try {
    SeedDemo(h, email);
  } catch (const SeedDemoError& e) {
    return refuse(e.step, e.cause);
  } catch (const std::exception& e) {
    // Errors inside the steps arrive as SeedDemoError, so another exception comes from around
    // them, such as when WithOwner completes its transaction.
    return refuse("commit", e.what());
  }
  logging::Info("OverlordSeedDemo: seeded", {{"email", email}});
  // Recorded on its own after the seed has succeeded; a failed run is logged but leaves no audit
  // entry.
  auditLog(h, req, req.ctx.adminID, "seed_demo", "owner", std::string(kDemoOwnerID), {{"email", email}});
  res.Redirect("/overlord/?flash=" + http::QueryEscape("Demo account seeded (" + email + ")"), 303);
}

}  // namespace handler
