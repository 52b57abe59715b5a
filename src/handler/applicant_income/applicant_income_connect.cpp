// An applicant's bank connection for income: the portal's four routes, the copy of an account's
// credits into applicant_income_transactions and the categorising rule. Every statement names the
// applicant's profile.
#include "handler/applicant_income/applicant_income_connect.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "auth/input_rules.h"
#include "auth/token.h"
#include "bankfeed/cdr.h"
#include "handler/applicant_income/applicant_income.h"
#include "handler/applicants/pipeline.h"
#include "handler/banking/bank_connect.h"
#include "handler/banking/bank_sync.h"
#include "handler/helpers.h"
#include "http/url.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/applicant_income/applicant_income_connect.h"
#include "templates/html.h"

namespace handler {
namespace {

// Null both when nothing is registered under "cdr" and when the provider there is of another type,
// because the cast then fails.
std::shared_ptr<const bankfeed::CdrProvider> openBanking() {
  return std::dynamic_pointer_cast<const bankfeed::CdrProvider>(bankfeed::Get("cdr"));
}

// The bank's time for one fetch, in a request and in the background alike.
constexpr auto kFetchTimeout = std::chrono::seconds(30);

}  // namespace

bool applicantBankAvailable() { return openBanking() != nullptr; }

// Matches words anywhere in the lower-cased text, and the first rule that hits decides. "INVOICE
// 42 SALARY TOP-UP" is salary, not freelance, because the salary rule is tried first; "FROM J
// SMITH" hits none and is other.
std::string categorizeIncome(std::string_view description) {
  std::string d(description);
  // The unsigned char parameter matters: tolower is undefined for the negative values a plain char
  // can have with non-ASCII text.
  std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Rules with fewer than three words are padded with empty ones. The loop must skip those, since
  // an empty string is found in every description.
  struct Rule {
    std::array<std::string_view, 3> words;
    std::string_view category;
  };
  static constexpr std::array<Rule, 3> kRules{{{{"salary", "wage", ""}, "salary"},
                                               {{"benefit", "winz", "msd"}, "benefit"},
                                               {{"freelance", "invoice", ""}, "freelance"}}};
  for (const Rule& r : kRules)
    for (std::string_view w : r.words)
      if (!w.empty() && d.find(w) != std::string::npos) return std::string(r.category);
  return "other";
}

// Fetches first and opens the transaction afterwards, so the database is not held while the bank
// answers. A failed fetch throws before anything is written; the callers turn that into a log line
// or a message.
ApplicantIncomeSync syncApplicantIncome(Handler& h, const std::string& profileID, const std::string& accessToken,
                                        const std::string& accountID, const bankfeed::Provider& p,
                                        const bankfeed::Context& ctx) {
  const auto now = h.clock().Now();
  // The window is the 90 New Zealand days the income page and the landlords' views count.
  const std::string firstDay = applicants::BankVerifiedSince(now);
  const std::vector<bankfeed::BankTxn> lines =
      p.FetchTransactions(ctx, accessToken, accountID, now - std::chrono::days(90));
  ApplicantIncomeSync r;
  r.fetched = static_cast<long>(lines.size());
  h.DB->WithAdmin([&](store::Querier& q) {
    for (const auto& t : lines) {
      // The provider's id identifies a line across fetches, with the hash as fallback. A line with
      // neither is dropped below, as a repeat of it could not be recognised.
      const std::string& id = t.ProviderID.empty() ? t.Hash : t.ProviderID;
      // Dates are compared as text, which works for the year-month-day form: "2024-01-05" sorts
      // before "2024-02-06" and is left out, while the first day itself is kept.
      if (t.AmountCents <= 0 || id.empty() || t.DateText < firstDay) continue;
      // A line already stored conflicts and adds 0 to the count. The existing row is not touched,
      // so one the applicant has hidden stays hidden after a refresh. The description is also
      // stored as the counterparty, and the income page counts its sources by that.
      r.inserted += q.Exec(
          "INSERT INTO applicant_income_transactions (id, tenant_profile_id, txn_date, description, amount_cents, category, "
          "counterparty, provider_txn_id, created_at) VALUES ($1::uuid, $2::uuid, $3::date, $4, $5, $6, $4, $7, "
          "$8::timestamptz) ON CONFLICT (tenant_profile_id, provider_txn_id) DO NOTHING",
          {runtime::New(), profileID, t.DateText, t.Description, static_cast<std::int64_t>(t.AmountCents),
           categorizeIncome(t.Description), id, now});
    }
  });
  logging::Info("applicant income sync: done",
                {{"profile", profileID}, {"fetched", r.fetched}, {"inserted", r.inserted}});
  return r;
}

void startApplicantIncomeSync(Handler& h, const std::string& profileID, const std::string& accessToken,
                              const std::string& accountID, std::shared_ptr<const bankfeed::Provider> p) {
  // Strings and provider are captured by value because the task can outlive the caller's
  // variables. The handler is captured by reference and has to outlive the task.
  runtime::Go("handler/bank: applicant income sync", [&h, profileID, accessToken, accountID, p] {
    try {
      // The deadline is created inside the task, so time spent waiting to start does not use it
      // up.
      syncApplicantIncome(h, profileID, accessToken, accountID, *p, bankfeed::Context::WithTimeout(kFetchTimeout));
    } catch (const std::exception& e) {
      logging::Error("applicant income sync: fetch transactions", {{"profile", profileID}, {"err", e.what()}});
    }
  });
}

// Writes the token exactly as given, so the caller must pass it already sealed: the refresh later
// runs the stored value through decryptToken.
void storeApplicantBank(Handler& h, const std::string& profileID, const std::string& storedToken,
                        const std::string& accountID) {
  std::int64_t n = 0;
  h.DB->WithAdmin([&](store::Querier& q) {
    n = q.Exec("UPDATE tenant_profiles SET bank_user_token = $2, bank_account_id = $3 WHERE id = $1::uuid",
               {profileID, storedToken, accountID});
  });
  // An unknown profile updates no row; without this check the connection would be lost silently.
  if (n != 1) throw std::runtime_error("store applicant bank: no such profile");
}

void UIApplicantIncomeInfo(Handler&, http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& out) { html::ApplicantIncomeConnectInfoPage(out, req.ctx); });
}

// Checks the provider, creates the state and PKCE pair, has the state row stored and sends the
// browser to the bank. Each handled failure returns to the income page with its own message.
void UIApplicantIncomeConnect(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  // Two checks for two messages: nothing registered under "cdr", and a provider there that cannot
  // run the consent.
  if (!bankfeed::Get("cdr")) return toIncome(res, req, "ERR:flash.bank_not_configured");
  auto p = openBanking();
  if (!p) return toIncome(res, req, "ERR:flash.bank_not_available");
  std::string state;
  bankfeed::PKCE pkce;
  try {
    state = auth::randomState();
    pkce = bankfeed::CdrProvider::GeneratePKCE();
  } catch (const std::exception&) {
    return toIncome(res, req, "ERR:flash.server_error");
  }
  const auto now = h.clock().Now();
  std::string url;
  try {
    // The row is written from inside beginCDRConsent, not before it, so a start whose client token
    // the bank refuses leaves no state behind.
    url = beginCDRConsent(h, req, *p, state, pkce, CDRAuthorize::SignedOnly, "applicant CDR", [&] {
      // No owner: the row names the profile, and the callback brings the browser back to the portal.
      h.DB->WithAdmin([&](store::Querier& q) {
        // The verifier is stored because the callback arrives as a separate request. Expiry comes
        // from the handler's clock: a callback 31 minutes later finds the session expired.
        q.Exec(
            "INSERT INTO oauth_states (state, profile_id, return_host, expires_at, pkce_verifier, provider, created_at) "
            "VALUES ($1, $2::uuid, $3, $4::timestamptz, $5, 'cdr', $6::timestamptz)",
            {state, profile, "apply." + h.cfg().AppDomain, now + std::chrono::minutes(30), pkce.Verifier, now});
      });
    });
  } catch (const CDRStartError&) {
    return toIncome(res, req, "ERR:flash.could_not_start_bank");
  }
  res.Redirect(url, 302);
}

void UIApplicantIncomeRefresh(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  std::string stored, account;
  try {
    // This read runs without row-level security, so the id condition alone keeps it to the
    // applicant's own profile.
    h.DB->QueryRowNoRLS(
            "SELECT COALESCE(bank_user_token, ''), COALESCE(bank_account_id, '') FROM tenant_profiles "
            "WHERE id = $1::uuid",
            {profile})
        .TryScan(stored, account);
  } catch (const std::exception& e) {
    logging::Warn("applicant income refresh: connection not read", {{"profile", profile}, {"err", e.what()}});
    // Clearing the token sends a failed read down the same path as a missing connection.
    stored.clear();
  }
  // Both parts are needed for a fetch; a token without an account counts as not connected.
  if (stored.empty() || account.empty()) return toIncome(res, req, "flash.no_bank_connected");
  std::string token;
  try {
    token = decryptToken(h, stored);
  } catch (const std::exception& e) {
    logging::Error("applicant income refresh: decrypt", {{"profile", profile}, {"err", e.what()}});
    return toIncome(res, req, "ERR:flash.could_not_refresh_bank");
  }
  // Unlike the start, this accepts any provider type under "cdr", since the copy needs nothing
  // beyond the Provider interface.
  auto p = bankfeed::Get("cdr");
  if (!p) return toIncome(res, req, "ERR:flash.bank_sync_unavailable");
  // The copy runs in the request under the bank's deadline, so the page says how it went.
  ApplicantIncomeSync r;
  try {
    r = syncApplicantIncome(h, profile, token, account, *p, bankfeed::Context::WithTimeout(kFetchTimeout));
  } catch (const bankfeed::Error& e) {
    logging::Error("applicant income sync: fetch transactions", {{"profile", profile}, {"err", e.what()}});
    const std::string_view msg = e.what();
    // A refused token calls for a new connection, other bank errors for a later try. A 401 from
    // the bank gives the first message, a 500 the second.
    const bool refused = bankfeed::IsUnauthorized(e) || msg.find("unauthorized") != std::string_view::npos ||
                         msg.find("revoked") != std::string_view::npos;
    return toIncome(res, req, refused ? "ERR:flash.could_not_refresh_bank" : "ERR:flash.bank_refresh_failed");
  } catch (const std::exception& e) {
    logging::Error("applicant income refresh: store", {{"profile", profile}, {"err", e.what()}});
    return toIncome(res, req, "ERR:flash.bank_refresh_failed");
  }
  // The number after the bar is the count of new lines: 0 when the bank sent nothing new, 1 after
  // a single new credit.
  toIncome(res, req, "flash.bank_income_refreshed|" + std::to_string(r.inserted));
}

void UIApplicantIncomeDisconnect(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  std::int64_t changed = 0;
  try {
    // Only the connection goes: the income lines already copied stay on the profile, and a landlord
    // it is shared with still sees them.
    h.DB->WithAdmin([&](store::Querier& q) {
      // Either column being set is enough to match, so a half-filled connection is cleared too. A
      // second disconnect matches nothing and is told that no bank is connected.
      changed = q.Exec(
          "UPDATE tenant_profiles SET bank_user_token = NULL, bank_account_id = NULL WHERE id = $1::uuid AND "
          "(COALESCE(bank_user_token, '') <> '' OR COALESCE(bank_account_id, '') <> '')",
          {profile});
    });
  } catch (const std::exception& e) {
    logging::Error("applicant bank disconnect", {{"profile", profile}, {"err", e.what()}});
    return toIncome(res, req, "ERR:flash.server_error");
  }
  if (changed == 0) return toIncome(res, req, "flash.no_bank_connected");
  logging::Info("applicant bank disconnected", {{"profile", profile}});
  toIncome(res, req, "flash.bank_disconnected");
}

}  // namespace handler
