// The bank pages' handlers.
#include "handler/banking/bank_pages.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "bankfeed/akahu.h"
#include "handler/banking/bank_connect.h"
#include "handler/banking/bank_sync.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "http/url.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/banking/bank_pages.h"

namespace handler {
namespace {

// Where the self-hosted edition is sent from the Akahu form. The outcome redirects spell the
// address out because they carry a flash key in the query.
constexpr std::string_view kBankPage = "/app/bank";

// The disconnect answers: 200 and HX-Redirect whether or not the request came from htmx.
void hxRedirect(http::Response& res, const std::string& target) {
  // htmx acts on HX-Redirect by loading the target as a whole page. A 3xx answer would be followed
  // by the browser inside the htmx request, and the bank page's markup would land in the element
  // being swapped.
  res.status = 200;
  res.headers.Set("HX-Redirect", target);
}

// Builds one list from two tables so that the page need not know where a connection came from.
// Both reads share one owner-scoped call, and a failure of either throws to the caller instead of
// giving half a list.
std::vector<html::BankConnectionView> loadConnections(Handler& h, const std::string& owner) {
  std::vector<html::BankConnectionView> out;
  const bool selfHosted = h.cfg().IsSelfHosted();
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT id::text, provider, display_name, account_name, connected_at, last_synced_at, connection_status "
        "FROM bank_connections WHERE owner_id = $1::uuid ORDER BY connected_at DESC",
        {q.OwnerID()});
    while (rows.Next()) {
      html::BankConnectionView c;
      // Scan fills by position, so this order must follow the SELECT list above; the same holds
      // for the second query.
      rows.Scan(c.ID, c.Provider, c.DisplayName, c.AccountName, c.ConnectedAt, c.LastSyncedAt, c.ConnectionStatus);
      out.push_back(std::move(c));
    }
    if (!selfHosted) return;
    // Accounts connected through the cloud: the cloud holds their consent, so they are active here.
    auto sh = q.Query(
        "SELECT id::text, provider, account_id, account_name, created_at, last_synced_at FROM sh_bank_connections "
        "WHERE owner_id = $1::uuid ORDER BY created_at DESC",
        {q.OwnerID()});
    while (sh.Next()) {
      html::BankConnectionView c;
      std::string accountID, name;
      sh.Scan(c.ID, c.Provider, accountID, name, c.ConnectedAt, c.LastSyncedAt);
      // An account the cloud sent without a name is shown under its id: name "" and account_id
      // "acc1" give the heading "acc1".
      c.DisplayName = name.empty() ? accountID : name;
      c.AccountName = accountID;
      // UIBankConnectionsList tests for this exact word when it decides which providers are
      // connected, so a proxied account counts like a direct one.
      c.ConnectionStatus = "ACTIVE";
      out.push_back(std::move(c));
    }
  });
  // Each query is sorted already, but the two lists are only appended, so they are merged here,
  // newest first. Stable, so that rows with equal times keep the order they were read in,
  // bank_connections before sh_bank_connections.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.ConnectedAt > b.ConnectedAt; });
  return out;
}

// Never fails the page: a read that throws is logged, and a missing row, a null or an empty
// country ends in the same "NZ".
std::string ownerCountry(Handler& h, const std::string& owner) {
  std::optional<std::string> country;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT country FROM owners WHERE id = $1::uuid", {q.OwnerID()}).TryScan(country);
    });
  } catch (const std::exception& e) {
    logging::Warn("UIBankConnectionsList: country", {{"err", e.what()}});
  }
  return country && !country->empty() ? *country : "NZ";
}

// Text of whitespace alone comes out empty. For "  " the first search finds nothing and returns
// npos, so everything is erased; the second search then also returns npos, and npos + 1 wraps to
// 0, which is a valid position in the empty string.
std::string trim(std::string s) {
  const auto ws = " \t\r\n\f\v";
  s.erase(0, s.find_first_not_of(ws));
  s.erase(s.find_last_not_of(ws) + 1);
  return s;
}

// Shared by the GET page, which passes an empty message, and the refusals of the POST. It leaves
// the status alone, so those refusals go out as ordinary pages; only the field check in
// UIBankConnect sets 422 and renders for itself.
void renderConnect(Handler& h, http::Request& req, http::Response& res, std::string_view message) {
  const bool ob = !h.cfg().AkahuAppSecret.empty();
  render(res, req, [&](html::Html& out) { html::BankConnectPage(out, req.ctx, ob, message); });
}

}  // namespace

// The test environment is let through, so the demonstration owner can connect there.
bool bankDemoRefused(const Handler& h, const std::string& ownerID) {
  return ownerID == kBankDemoOwner && h.cfg().AppEnv != "test";
}

void UIBankConnectionsList(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  html::BankConnectionsData d;
  d.Flash = req.Query("flash");
  // The "ERR:" prefix marks a flash as an error. The disconnect handlers put the same prefix
  // directly into flash, so both ways of reporting a failure reach the page in one form.
  if (std::string err = req.Query("flashErr"); !err.empty()) d.Flash = "ERR:" + err;
  const std::string country = ownerCountry(h, owner);
  try {
    // Unlike the country, the connections have no fallback: an empty list would tell a connected
    // owner that nothing is connected, so a failed read ends in a 500.
    d.Connections = loadConnections(h, owner);
  } catch (const std::exception& e) {
    logging::Error("UIBankConnectionsList: connections", {{"err", e.what()}, {"owner_id", owner}});
    return res.Error("database error", 500);
  }
  // Only active rows mark a provider as connected. An owner whose single "cdr" row is REVOKED
  // still sees that row listed, but "cdr" stays out of the set.
  for (const auto& c : d.Connections)
    if (c.ConnectionStatus == "ACTIVE") d.Connected.insert(c.Provider);
  for (const auto& p : bankfeed::ForCountry(country))
    d.Providers.push_back({p->Name(), p->DisplayName(), p->Countries()});
  render(res, req, [&](html::Html& out) { html::BankConnectionsPage(out, req.ctx, d); });
}

void UIBankConnectPage(Handler& h, http::Request& req, http::Response& res) {
  if (h.cfg().IsSelfHosted()) return uiRedirect(res, req, kBankPage);
  renderConnect(h, req, res, "");
}

void UIBankConnect(Handler& h, http::Request& req, http::Response& res) {
  if (h.cfg().IsSelfHosted()) return uiRedirect(res, req, kBankPage);
  const std::string& owner = req.ctx.ownerID;
  // Refused before the form is read, so nothing the demo visitor typed is checked, sent to Akahu
  // or stored.
  if (bankDemoRefused(h, owner))
    return renderConnect(h, req, res, "Bank connections are disabled on the demo account.");
  std::string token, accountID, displayName;
  try {
    // The trimmed values are the ones checked, verified and stored. Whitespace pasted around a
    // token would otherwise be sent to Akahu as part of it.
    token = trim(req.FormValue("user_token"));
    accountID = trim(req.FormValue("account_id"));
    displayName = trim(req.FormValue("display_name"));
  } catch (const std::exception&) {
    return renderConnect(h, req, res, "Invalid form");
  }
  // Length and readability are checked before anything leaves the server. A display name of 101
  // characters stops here with 422, with no call to Akahu and no write.
  if (auto r = input::Check{}
                   .Text({"user_token", "User token", 500}, token)
                   .Text({"account_id", "Account ID", 100}, accountID)
                   .Text({"display_name", "Display name", 100}, displayName)
                   .refusal()) {
    const bool ob = !h.cfg().AkahuAppSecret.empty();
    res.status = 422;
    // The account id and display name go back as typed, untrimmed, so the user can correct them.
    // The token is left out, which keeps the secret out of the page's HTML.
    return render(res, req, [&](html::Html& out) {
      html::BankConnectPage(out, req.ctx, ob, r->message, {req.FormValue("account_id"), req.FormValue("display_name")});
    });
  }
  // Runs on the trimmed values, so a token of spaces alone counts as missing.
  if (token.empty() || accountID.empty()) return renderConnect(h, req, res, "User token and account ID are required");
  const runtime::Config& cfg = h.cfg();
  if (cfg.AkahuAppToken.empty()) return renderConnect(h, req, res, "Bank sync not configured - contact support");
  std::string accountName;
  try {
    bankfeed::AkahuClient client(cfg.AkahuAppToken, token,
                                 cfg.AkahuBaseURL.empty() ? std::string(bankfeed::kAkahuDefaultBaseURL)
                                                          : cfg.AkahuBaseURL);
    // Bounds the check at 30 seconds, since the user's request waits for it.
    client.ctx = bankfeed::Context::WithTimeout(std::chrono::seconds(30));
    // One call does two jobs: it proves that the token reaches this account, because a failure
    // throws, and it brings the name used when the user gave none.
    accountName = client.GetAccountName(accountID);
  } catch (const std::exception& e) {
    logging::Warn("UIBankConnect: credential verification failed", {{"err", e.what()}});
    // The cause goes to the log only. Akahu's message can name the accounts a token does reach,
    // which the page must not show.
    return renderConnect(h, req, res, "Could not verify credentials - check your user token and account ID");
  }
  std::string stored;
  try {
    // Encrypted before the database is touched, so a failure here leaves no row and the plain
    // token is never written.
    stored = encryptToken(h, token);
  } catch (const std::exception& e) {
    logging::Error("UIBankConnect: encrypt token", {{"err", e.what()}});
    return renderConnect(h, req, res, "Server error - please try again");
  }
  if (displayName.empty()) displayName = accountName;
  try {
    // Connecting the same account again renews the token and both names on the existing row, which
    // keeps its id and connected_at. The conflict key includes the owner, so two owners may each
    // hold the same account id.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO bank_connections (id, owner_id, provider, display_name, user_token, account_id, account_name, "
          "connected_at) VALUES ($5::uuid, $6::uuid, 'akahu', $1, $2, $3, $4, $7::timestamptz) "
          "ON CONFLICT (owner_id, account_id) DO UPDATE SET user_token = EXCLUDED.user_token, "
          "display_name = EXCLUDED.display_name, account_name = EXCLUDED.account_name",
          {displayName, stored, accountID, accountName, runtime::New(), q.OwnerID(), h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIBankConnect: upsert bank_connection", {{"err", e.what()}});
    return renderConnect(h, req, res, "Could not save bank connection - please try again");
  }
  uiRedirect(res, req, "/app/bank?flash=flash.bank_connected");
}

// Tries the direct connections first and, in the self-hosted edition, the proxied ones when no
// direct row had the id. The page sends ids from both tables to this one address.
void UIBankDisconnect(Handler& h, http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) return res.Error("404 page not found", 404);
  // Capitals in the address must not decide whether the id matches. The lambda takes unsigned char
  // because tolower is undefined for negative values.
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string& owner = req.ctx.ownerID;
  std::int64_t deleted = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The owner is part of the condition, so another owner's id deletes nothing and ends in the
      // same 404 as an unknown one.
      deleted = q.Exec("DELETE FROM bank_connections WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()});
    });
    if (deleted == 0 && h.cfg().IsSelfHosted()) {
      // An account connected through the cloud: the cloud forgets its consent first.
      std::string provider, accountID;
      bool found = false;
      h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
        found = q.QueryRow(
                     "SELECT provider, account_id FROM sh_bank_connections WHERE id = $1::uuid AND owner_id = $2::uuid",
                     {id, q.OwnerID()})
                    .TryScan(provider, accountID);
      });
      if (!found) return res.Error("404 page not found", 404);
      CloudAnswer a = cloudCall(h, "DELETE", "/api/license/proxy/cdr/disconnect", instanceGrant(h),
                                nlohmann::json{{"provider", provider}, {"account_id", accountID}}.dump());
      // A 404 means the cloud no longer knows the account, so the local row may go as well.
      // Anything else, including status 0 for no answer, keeps the row so that the user can try
      // again; deleting it would leave a consent at the cloud with nothing here to end it by.
      if (a.status != 200 && a.status != 404) {
        logging::Error("UIBankDisconnect: cloud disconnect", {{"status", a.status}, {"err", a.error}});
        return hxRedirect(res, "/app/bank?flash=ERR:flash.sh_bank_disconnect_failed");
      }
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        deleted =
            q.Exec("DELETE FROM sh_bank_connections WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()});
      });
    }
  } catch (const std::exception& e) {
    logging::Error("UIBankDisconnect", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (deleted == 0) return res.Error("404 page not found", 404);
  hxRedirect(res, "/app/bank?flash=flash.bank_disconnected");
}

void UIBankDisconnectProvider(Handler& h, http::Request& req, http::Response& res) {
  const std::string provider = req.Param("provider");
  // Akahu connections are removed one at a time through UIBankDisconnect.
  if (provider.empty() || provider == "akahu") return res.Error("invalid provider", 400);
  const std::string& owner = req.ctx.ownerID;
  std::int64_t deleted = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      deleted =
          q.Exec("DELETE FROM bank_connections WHERE owner_id = $1::uuid AND provider = $2", {q.OwnerID(), provider});
    });
    if (h.cfg().IsSelfHosted()) {
      long proxied = 0;
      h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
        q.QueryRow("SELECT COUNT(*) FROM sh_bank_connections WHERE owner_id = $1::uuid AND provider = $2",
                   {q.OwnerID(), provider})
            .Scan(proxied);
      });
      // The cloud is asked only when the owner has a proxied account of this provider, so removing
      // direct connections does not depend on the cloud being reachable.
      if (proxied > 0) {
        // Without an account_id the request covers the provider as a whole; UIBankDisconnect sends
        // both fields for a single account.
        CloudAnswer a = cloudCall(h, "DELETE", "/api/license/proxy/cdr/disconnect", instanceGrant(h),
                                  nlohmann::json{{"provider", provider}}.dump());
        if (a.status != 200 && a.status != 404) {
          logging::Error("UIBankDisconnectProvider: cloud disconnect", {{"status", a.status}, {"err", a.error}});
          return hxRedirect(res, "/app/bank?flash=ERR:flash.sh_bank_disconnect_failed");
        }
        h.DB->WithOwner(owner, [&](store::Querier& q) {
          // Added to the first count, so the 404 below comes only when neither table lost a row: 0
          // direct and 2 proxied rows make 2, a success.
          deleted += q.Exec("DELETE FROM sh_bank_connections WHERE owner_id = $1::uuid AND provider = $2",
                            {q.OwnerID(), provider});
        });
      }
    }
  } catch (const std::exception& e) {
    logging::Error("UIBankDisconnectProvider", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (deleted == 0) return res.Error("404 page not found", 404);
  hxRedirect(res, "/app/bank?flash=flash.bank_provider_disconnected");
}

void deleteBankConnections(Handler& h, const std::string& ownerID) {
  try {
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      q.Exec("DELETE FROM bank_connections WHERE owner_id = $1::uuid", {q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Warn("deleteBankConnections", {{"err", e.what()}, {"owner_id", ownerID}});
  }
  logging::Info("deleteBankConnections: done", {{"owner_id", ownerID}});
}

// With two ACTIVE rows, one REVOKED and one proxied the answer is 3. sh_bank_connections is read
// in both editions, so the table must exist in the cloud's database too; if either query fails the
// whole count is 0.
long countBankConnections(Handler& h, const std::string& ownerID) {
  long n = 0;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      long active = 0, proxied = 0;
      q.QueryRow("SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid AND connection_status = 'ACTIVE'",
                 {q.OwnerID()})
          .Scan(active);
      q.QueryRow("SELECT COUNT(*) FROM sh_bank_connections WHERE owner_id = $1::uuid", {q.OwnerID()}).Scan(proxied);
      n = active + proxied;
    });
  } catch (const std::exception& e) {
    logging::Warn("countBankConnections", {{"err", e.what()}});
    return 0;
  }
  return n;
}

// The first row in the order of idx_transactions_date: as EXISTS, PostgreSQL's plan for any owner
// read the table from its start until a row of the owner came, every row for an owner with none.
const std::string& hasTransactionsSQL() {
  // The inner SELECT gives null when the owner has no row, so the outer one returns exactly one
  // row holding true or false, and the caller's Scan has a value to read in both cases.
  static const std::string sql =
      "SELECT (SELECT 1 FROM transactions WHERE owner_id = $1::uuid ORDER BY txn_date DESC LIMIT 1) IS NOT NULL";
  return sql;
}

bool hasTransactions(Handler& h, const std::string& ownerID) {
  bool any = false;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { q.QueryRow(hasTransactionsSQL(), {q.OwnerID()}).Scan(any); });
  } catch (const std::exception& e) {
    logging::Warn("hasTransactions", {{"err", e.what()}});
    return false;
  }
  return any;
}

// Both helpers turn a failed read into 0 or false, so the wizard is drawn even when the database
// does not answer, as for an owner who has nothing yet.
void UIImportBankWizard(Handler& h, http::Request& req, http::Response& res) {
  html::ImportBankWizardData d;
  d.ConnectionCount = countBankConnections(h, req.ctx.ownerID);
  d.HasTransactions = hasTransactions(h, req.ctx.ownerID);
  render(res, req, [&](html::Html& out) { html::ImportBankWizardPage(out, req.ctx, d); });
}

}  // namespace handler
