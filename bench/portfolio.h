// A deterministic landlord portfolio for benchmarks: properties, tenants, tenancies with their
// rent schedules and a ledger of bank lines, the same rows on every run (a fixed-seed generator of
// our own, so the data do not depend on the standard library's distributions). Shared by the
// ledger and dashboard benchmarks.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rent/periods.h"

namespace store {
class Store;
}

namespace benchdata {

struct PortfolioSize {
  int properties = 500;
  int tenanciesPerProperty = 10;  // one current, the others ended in earlier years
  int transactions = 100000;
  int historyDays = 1100;       // the bank lines' dates: spread over this many days up to ledgerEnd
  int unmatchedCredits = 5000;  // of the transactions: credits left for the matcher, half of them naming
                                // the current tenant of a property with one or two weeks' rent (the
                                // bench/portfolio program then runs the matcher's pass over them)
  // What the home page and the work hubs read besides the ledger, dated around the moment the
  // portfolio is written (so the feed, reminders and calendar have rows in their windows).
  int activityRows = 2000;
  int communications = 1000;  // crm_log entries
  int reminders = 500;
  int inspections = 200;
  // Every behindEvery-th property's current tenancy, counted back from the last property (so the
  // last one's is among them), is behind with its rent: of the rent credits drawn for it, one in
  // four is matched to it and the others to the tenancy before it, so it owes some weeks. 0: none is.
  int behindEvery = 0;
  // The moment those rows are placed around; the system clock's now when left empty.
  std::chrono::system_clock::time_point around{};
  // The ledger's last day: bank lines, tenancies and the latest rent change are dated back from
  // it. The in-process benchmarks keep the fixed day and a clock set to it; the load test's server
  // runs on the real date, so its portfolio ends on that date (bench/portfolio_db.cpp).
  rent::Date ledgerEnd = std::chrono::sys_days{std::chrono::year{2026} / 3 / 2};
  // The second group of every row id the generator writes ("b0000001-0000-4000-..." for 0): a
  // second portfolio in the same database, for another account, takes another number.
  std::uint16_t idSpace = 0;
  // Refresh the ledger tables' statistics as the ledger grows (once per 10,000 lines). A portfolio
  // written beside another one in the same PostgreSQL database leaves it to that one: two ANALYZEs
  // of one table at once collide.
  bool analyze = true;
  // Called after each of the generator's transactions has committed (a property with its rents and
  // tenancies, a slice of the ledger): the SQLite generator checkpoints its write-ahead log there,
  // so the log stays the size of one transaction.
  std::function<void()> committed;
};

struct Portfolio {
  std::vector<std::string> properties, tenancies, currentTenancies;
  std::vector<std::string> currentTenants;  // per property: its current tenancy's tenant
  // One row of each other kind, for pages that show one (bench/load.sh fills route parameters with them).
  std::string matchedCredit, inspection, reminder, communication;
  long matchedCredits = 0, unmatchedCredits = 0, debits = 0;
  long namedCredits = 0;  // of the unmatched credits: those naming a current tenant
};

// Writes the portfolio for the owner (who must exist) in one transaction of the owner's scope.
// The ledger's today is size.ledgerEnd (2026-03-02 unless set); lines run back size.historyDays (about three years).
// Activity, communications, reminders and inspections are placed around size.around (default now): activity and
// communications over the past 30 days, reminders from 30 days back to 90 ahead, inspections 60 days either side.
Portfolio GeneratePortfolio(store::Store& db, const std::string& ownerID, const PortfolioSize& size = {});

// A property manager's client landlords over a portfolio generated for the manager: `contacts`
// landlord contacts ("Landlord 100", "Landlord 101", ...), each linked to every contacts-th property,
// so every property is in the manager's reach. Ids in the portfolio's idSpace.
void LinkLandlordContacts(store::Store& db, const std::string& managerID, const Portfolio& p, std::uint16_t idSpace = 0,
                          int contacts = 50);

// The id of the n-th landlord contact LinkLandlordContacts writes.
std::string LandlordContactID(std::uint16_t idSpace, int n);

// The rows a portfolio is read at: the owner, the manager, and a property and current tenancy of
// each (the ids file's owner-id, manager-id, property, tenancy, pm-property, landlord-contact).
struct PageRowsAt {
  std::string owner, manager, property, tenancy, pmProperty, landlordContact;
  rent::Date today{};
  // The owner's e-mail and the accounts' password hash: the agent ("agent-" before the e-mail) and
  // the tradesperson ("tradie-") sign in with them.
  std::string email, passwordHash;
  // The applicant's portal account (the ids file's applicant-id) and the server secret the links'
  // tokens are made under (the cloud's SECRET_KEY in bench/load.sh).
  std::string applicantProfile, secretKey;
};
// One row of each kind whose page has the row's id in its path and that the portfolio lacks
// otherwise: the owner's expense, maintenance job, document, recharge, tradesperson, custom
// template and statement import, and a property between tenants with its next tenancy drafted; the
// manager's owner statement, viewing and maintenance job. And
// the accounts of two more areas: an agent to whom the manager delegates one property in ten (the
// manager's property among them) with an inspection of that property, and a tradesperson's portal
// account, the owner's tradesperson by its e-mail, assigned the owner's maintenance job. And the
// links a page is opened by, made as the application makes them: the applicant's profile shared
// with the owner (its token, and a full-access link of that share), an applicant-portal invitation
// of the owner's, the tenant's rent receipt (a credit matched to the owner's tenancy) and a letter
// of the template library.
// And for the writes of the load test, each post a row of its own: kVacantProperties properties
// with no tenancy (vacant-property), let by the new-tenancy form, and up to kRentChangeTenancies
// of the owner's current tenancies (rent-change-tenancy, the pages' tenancy first), whose rent
// changes (a day of use's 400 rent changes each a tenancy of its own where the portfolio has them).
// Returns the "<kind> <id>" pairs of the ids file (kind as the pages' parameters name them; a kind
// of several rows has a line for each).
// Written again over rows already there (the same ids), so a portfolio of an earlier schema gets them too.
inline constexpr int kVacantProperties = 25;
inline constexpr int kRentChangeTenancies = 400;
std::vector<std::pair<std::string, std::string>> AddPageRows(store::Store& db, const PageRowsAt& at);

}  // namespace benchdata
