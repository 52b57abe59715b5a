// The ledger's routes: the money ledger under /app/transactions, the arrears page, a tenancy's rent
// summary, and the rent schedule JSON API.
#include "server/ledger_routes.h"

#include <string>

#include "handler/ledger/arrears.h"
#include "handler/ledger/receipts.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/ledger/tenant_links.h"
#include "handler/ledger/transactions.h"
#include "server/routes.h"

namespace server {

// Builds each path from the caller's prefix and registers it on one of two routers: pages and CSV
// downloads on app, the rent schedule's JSON on api. An empty prefix suits a router already
// mounted below its base, so the ledger is at /transactions there and at /app/transactions when
// the prefix is "/app". The tenant's links are added by a separate function on a router that needs
// no sign-in.
void addLedgerRoutes(http::Router& app, http::Router& api, handler::Handler& h, std::string_view appPrefix,
                     std::string_view apiPrefix) {
  // A string_view cannot be joined to a literal with +, so the prefix is copied into a string
  // first; the ledger paths below all extend t.
  std::string t = std::string(appPrefix) + "/transactions";
  app.Get(t, bind(h, handler::UITransactionsList));
  app.Get(t + "/export.csv", bind(h, handler::UITransactionsCSV));
  app.Get(t + "/new", bind(h, handler::UITransactionNew));
  app.Post(t + "/new", bind(h, handler::UITransactionCreate));
  // Without an id this runs matching for the ledger as a whole; /{id}/match further down shows and
  // saves the match of one transaction.
  app.Post(t + "/match", bind(h, handler::UITransactionsRunMatch));
  app.Post(t + "/sync", bind(h, handler::UITransactionsSync));
  app.Post(t + "/ignore-debits", bind(h, handler::UITransactionIgnoreAllDebits));
  app.Get(t + "/reconcile", bind(h, handler::UIReconcileList));
  app.Post(t + "/reconcile/bulk-replace", bind(h, handler::UIReconcileBulk));
  // The {bankID} segment keeps this apart from the bulk action: /reconcile/7/replace has three
  // segments after t, /reconcile/bulk-replace has two.
  app.Post(t + "/reconcile/{bankID}/replace", bind(h, handler::UIReconcileReplace));
  app.Post(t + "/reconcile/{bankID}/keep-both", bind(h, handler::UIReconcileKeepBoth));
  app.Get(t + "/{id}/match", bind(h, handler::UITransactionMatchPage));
  app.Post(t + "/{id}/match", bind(h, handler::UITransactionMatchSave));
  app.Post(t + "/{id}/ignore", bind(h, handler::UITransactionIgnore));
  app.Post(t + "/{id}/unignore", bind(h, handler::UITransactionUnignore));
  app.Get(t + "/{id}/expense", bind(h, handler::UITransactionExpensePage));
  app.Post(t + "/{id}/expense", bind(h, handler::UITransactionCategoriseExpense));
  app.Get(t + "/{id}/receipt", bind(h, handler::UIRentReceipt));
  app.Post(t + "/{id}/receipt/email", bind(h, handler::UIRentReceiptEmail));

  std::string ar = std::string(appPrefix) + "/arrears";
  app.Get(ar, bind(h, handler::UIArrearsPage));
  app.Post(ar + "/{tenancyID}/remind-now", bind(h, handler::UIArrearsRemindNow));

  // Here {id} is a tenancy, while under t it is a transaction.
  std::string p = std::string(appPrefix) + "/tenancies/{id}";
  app.Get(p + "/rent-summary", bind(h, handler::UITenancyRentSummary));
  app.Get(p + "/rent-summary.csv", bind(h, handler::UITenancyRentSummaryCSV));

  // GET and POST share this path, so the property parameter is part of a, and "/effective" is
  // simply appended to it.
  std::string a = std::string(apiPrefix) + "/rent-schedule/{propertyID}";
  api.Get(a, bind(h, handler::GetRentSchedule));
  api.Post(a, bind(h, handler::CreateRentScheduleEntry));
  api.Get(a + "/effective", bind(h, handler::GetEffectiveRent));
}

// Each link is registered with and without {token} in the path, and both forms reach the same
// handlers, so those must cope with a request that has no token parameter.
void addTenantLinkRoutes(http::Router& r, handler::Handler& h) {
  for (std::string p : {"/receipt-pref", "/receipt-pref/{token}"}) {
    r.Get(p, bind(h, handler::UIReceiptPrefConfirm));
    r.Post(p, bind(h, handler::UIReceiptPrefApply));
  }
  for (std::string p : {"/payment-notifications/unsubscribe", "/payment-notifications/unsubscribe/{token}"}) {
    r.Get(p, bind(h, handler::UIPaymentUnsubscribePage));
    r.Post(p, bind(h, handler::UIPaymentNotificationUnsubscribe));
  }
}

}  // namespace server
