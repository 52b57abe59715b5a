// The accounting-service link: the token rule, the claimed pushes, sync now, and the webhook's
// paid invoices and bills.
#include "handler/accounting/xero_link.h"

#include <openssl/sha.h>

#include <cmath>
#include <cstdlib>

#include "auth/input_rules.h"
#include "auth/token.h"
#include "crypto/crypto.h"
#include "handler/activity.h"
#include "handler/banking/bank_sync.h"
#include "handler/handler.h"
#include "jurisdiction/todays.h"
#include "kept/kept.h"
#include "ledger/ledger.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/sha256.h"
#include "store/store.h"
#include "tenancy/current.h"
#include "xero/client.h"

namespace handler {
namespace {

// Margin that ValidToken keeps before expiry, so that a token handed to a push does not run out
// during the calls that follow. A token expiring at 12:30 is used as it stands at 12:24 and
// renewed from 12:25 on.
constexpr auto kRenewAhead = std::chrono::minutes(5);
// The one contact that expense bills are booked under; the supplier is not passed on by
// PushExpense.
constexpr const char* kExpenseContact = "TallowBrook - Property Expenses";
// Caps for one RunSyncNow pass. Rows beyond them are not lost: they still have no contact id or no
// claim, so a later pass selects them.
constexpr int kMaxSyncTenants = 200;
constexpr int kMaxSyncRecords = 500;

std::string dollars(std::int64_t cents) { return xero::DollarsText(cents); }

// Shortens an id for the log: a 36-character id keeps its first 8 characters and gets dots, while
// one of 12 or fewer is written whole.
std::string masked(const std::string& id) { return id.size() > 12 ? id.substr(0, 8) + "..." : id; }

// getenv returns null for an unset variable, and building a std::string from null is undefined, so
// unset becomes empty here.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// One connection as stored: access and refresh hold the encrypted text and must pass through
// decryptToken before use.
struct Row {
  std::string access, refresh, tenant;
  store::TimePoint expires{};
};

// An owner may have a row for each organisation. The earliest connected one is taken, with id
// settling ties, so that repeated reads pick the same row. ValidToken relies on this when it reads
// again after waiting. Returns nullopt when the owner has no row; a database error propagates.
std::optional<Row> readConnection(store::Store& db, const std::string& owner) {
  Row r;
  bool found = false;
  db.WithAdmin([&](store::Querier& q) {
    found = q.QueryRow(
                 "SELECT access_token, refresh_token, xero_tenant_id, token_expires_at FROM xero_connections "
                 "WHERE owner_id = $1::uuid ORDER BY connected_at, id LIMIT 1",
                 {owner})
                .TryScan(r.access, r.refresh, r.tenant, r.expires);
  });
  if (!found) return std::nullopt;
  return r;
}

}  // namespace

// Unset variables arrive as empty strings, which XeroSettings takes to mean that the default
// stays.
XeroEndpoints XeroEndpointsFromEnv() {
  return {env("XERO_AUTHORIZE_URL"), env("XERO_TOKEN_URL"), env("XERO_CONNECTIONS_URL"), env("XERO_API_BASE")};
}

// Overrides only the endpoints that are given, over the defaults of xero::Settings. The API base
// is made to end in a slash: a base ending in "/v2" becomes "/v2/", and one that already has the
// slash is unchanged.
xero::Settings XeroSettings(const XeroEndpoints& e) {
  xero::Settings s;
  if (!e.authorizeURL.empty()) s.authorizeURL = e.authorizeURL;
  if (!e.tokenURL.empty()) s.tokenURL = e.tokenURL;
  if (!e.connectionsURL.empty()) s.connectionsURL = e.connectionsURL;
  if (!e.apiBase.empty()) s.apiBase = e.apiBase.back() == '/' ? e.apiBase : e.apiBase + "/";
  return s;
}

// Reduces a name to lower-case ASCII letters and digits with single spaces, so that spelling
// variants compare equal: "Smith & Sons Ltd." gives "smith sons ltd" and "A.B. Co" gives "ab co".
// Bytes outside ASCII are dropped. A name with no letters or digits gives an empty string, which
// handleBillEvent must not match on.
std::string normalizeCompanyName(std::string_view name) {
  std::string out;
  bool space = false;
  for (unsigned char c : name) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      // A blank is only remembered here and written when the next kept character arrives. That
      // folds runs of blanks into one, leaves none at either end, and lets the "&" in "Smith &
      // Sons" vanish without leaving two spaces.
      space = true;
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) continue;
    if (space && !out.empty()) out += ' ';
    space = false;
    out += static_cast<char>(c);
  }
  return out;
}

// Looks for a 13-digit number, first in the contact number and then in the tax number. Everything
// but digits is ignored, so a number split by blanks or dashes still counts, while one of 12 or 14
// digits does not. Returns an empty string when neither field qualifies.
std::string extractNZBN(std::string_view contactNumber, std::string_view taxNumber) {
  for (std::string_view s : {contactNumber, taxNumber}) {
    std::string digits;
    for (char c : s)
      if (c >= '0' && c <= '9') digits += c;
    if (digits.size() == 13) return digits;
  }
  return "";
}

XeroLink::XeroLink(Handler& h, const xero::Settings& s) : h_(h) {
  // The settings are copied because the client id and secret come from the handler's
  // configuration, whatever the caller put in those two fields.
  xero::Settings settings = s;
  settings.clientID = h.cfg().XeroClientID;
  settings.clientSecret = h.cfg().XeroClientSecret;
  api_ = std::make_unique<xero::API>(settings);
}

// Work started through Spawn holds a plain pointer to this object, so destruction has to wait
// until the last of it has ended.
XeroLink::~XeroLink() { WaitIdle(); }

// The client id alone decides whether the link is on; the pushes return at once when it is empty.
bool XeroLink::Configured() const { return !h_.cfg().XeroClientID.empty(); }

// OAuth requires the redirect address in the token request to equal the one in the authorisation
// request, so both should be built from this method.
std::string XeroLink::RedirectURI() const { return "https://" + h_.cfg().AppDomain + "/callback/xero"; }

// Derives the PKCE verifier from the state and the server's secret key instead of storing it: the
// callback gets the same verifier from the state it receives. Changing the secret key or the label
// between the two steps yields a different verifier, and the code exchange would then fail.
std::string XeroLink::CodeVerifier(const std::string& state) const {
  return auth::Base64URLRaw(auth::HmacSHA256(crypto::DeriveHKDFKey(h_.cfg().SecretKey, "tb:xero-pkce"), state));
}

// The S256 form of PKCE: the hash is taken over the verifier's text as sent, and the raw digest
// bytes, not their hex form, are encoded.
std::string XeroLink::CodeChallenge(const std::string& verifier) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  runtime::Sha256(verifier, d);
  return auth::Base64URLRaw(std::string_view(reinterpret_cast<char*>(d), sizeof d));
}

// Runs fn in the background and counts it in running_, which WaitIdle watches.
void XeroLink::Spawn(const std::string& label, std::function<void()> fn) {
  {
    // Counted before the hand-over, so that a WaitIdle called right after Spawn already sees the
    // work, even if it has not begun.
    std::lock_guard lk(mu_);
    ++running_;
  }
  runtime::Go(label, [this, fn = std::move(fn)] {
    // The count drops in a destructor, so it also drops when fn throws. The notify happens under
    // the mutex: a waiter cannot return from wait, and the destructor cannot go on to destroy
    // idle_, until this block has let go of it.
    struct Done {
      XeroLink* l;
      ~Done() {
        std::lock_guard lk(l->mu_);
        if (--l->running_ == 0) l->idle_.notify_all();
      }
    } done{this};
    fn();
  });
}

void XeroLink::WaitIdle() {
  std::unique_lock lk(mu_);
  idle_.wait(lk, [this] { return running_ == 0; });
}

// Returns the owner's mutex, created on first use. mu_ covers only the map lookup, so waiting on
// one owner's lock does not hold up other owners. ValidToken and handleInvoiceEvent share this
// mutex and it is not recursive: code that holds it must not call ValidToken for the same owner.
std::shared_ptr<std::mutex> XeroLink::ownerLock(const std::string& ownerID) {
  std::lock_guard lk(mu_);
  auto& m = refreshLocks_[ownerID];
  if (!m) m = std::make_shared<std::mutex>();
  return m;
}

// Saves the tokens of a new or repeated connection. Unlike the pushes, which log and return, this
// lets encryption and database errors reach the caller. Both tokens are encrypted before the
// write, so a failure there leaves the existing row as it was.
void XeroLink::StoreTokens(const std::string& ownerID, const std::string& tenantID, const std::string& tenantName,
                           const xero::Tokens& t) {
  const store::TimePoint now = h_.clock().Now();
  // The service gives a lifetime in seconds, stored as a point in time: 1800 at 12:00 is kept as
  // 12:30.
  const store::TimePoint expires = now + std::chrono::seconds(t.expiresIn);
  std::string access, refresh;
  try {
    access = encryptToken(h_, t.accessToken);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("encrypt access token: ") + e.what());
  }
  try {
    refresh = encryptToken(h_, t.refreshToken);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("encrypt refresh token: ") + e.what());
  }
  h_.DB->WithOwner(ownerID, [&](store::Querier& q) {
    // Connecting the same organisation again updates its row but leaves connected_at alone, and
    // RunSyncNow uses that time as its starting point, so reconnecting does not move it. An empty
    // tenant name becomes NULL and then gives way to the name already stored.
    q.Exec(
        "INSERT INTO xero_connections (id, owner_id, xero_tenant_id, tenant_name, access_token, refresh_token, "
        "token_expires_at, connected_at, updated_at) VALUES ($1::uuid, $2::uuid, $3, NULLIF($4, ''), $5, $6, $7, $8, $8) "
        "ON CONFLICT (owner_id, xero_tenant_id) DO UPDATE SET access_token = EXCLUDED.access_token, "
        "refresh_token = EXCLUDED.refresh_token, token_expires_at = EXCLUDED.token_expires_at, "
        "updated_at = EXCLUDED.updated_at, tenant_name = COALESCE(EXCLUDED.tenant_name, xero_connections.tenant_name)",
        {runtime::New(), ownerID, tenantID, tenantName, access, refresh, expires, now});
  });
}

// Returns a decrypted access token and its organisation, renewing the pair first when it is about
// to expire. The row is read without the lock, which is enough while the token is fresh, and read
// again under the owner's lock before a renewal. Throws std::runtime_error when there is no
// connection, when decryption fails or when the renewal is refused; callers treat that as "no push
// now".
XeroLink::Token XeroLink::ValidToken(const std::string& ownerID) {
  // Strictly less: a token with exactly five minutes left counts as stale.
  auto fresh = [&](const Row& r) { return h_.clock().Now() + kRenewAhead < r.expires; };
  auto read = [&] {
    std::optional<Row> r;
    try {
      r = readConnection(*h_.DB, ownerID);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("no xero connection: ") + e.what());
    }
    if (!r) throw std::runtime_error("no xero connection: store: not found");
    return *r;
  };
  auto openAccess = [&](const Row& r) {
    try {
      return Token{decryptToken(h_, r.access), r.tenant};
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("decrypt access token: ") + e.what());
    }
  };
  Row r = read();
  if (fresh(r)) return openAccess(r);

  // One renewal at a time for the owner: the others wait and then find the renewed row.
  auto lock = ownerLock(ownerID);
  // The mutex serialises renewals within this process only. Between nodes, the second read after a
  // failed refresh and the condition on the UPDATE below do that work.
  std::lock_guard guard(*lock);
  r = read();
  // This check spares the waiting callers a second refresh, which would spend the token that the
  // first one has just been given.
  if (fresh(r)) return openAccess(r);
  logging::Info("xero: access token expired, refreshing", {{"owner", ownerID}});
  if (r.refresh.empty()) throw std::runtime_error("access token expired and no refresh token");
  std::string refresh;
  try {
    refresh = decryptToken(h_, r.refresh);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("decrypt refresh token: ") + e.what());
  }
  xero::Tokens t;
  try {
    t = api_->Refresh(refresh);
  } catch (const std::exception& e) {
    // Each use rotates the refresh token: another node that renewed with the same one first has
    // its pair in the row by now, and that pair serves this push too.
    std::optional<Row> again;
    try {
      again = readConnection(*h_.DB, ownerID);
    } catch (const std::exception&) {
    }
    // The comparison is between stored, encrypted values. A different one means that the row was
    // rewritten since it was read, and it is used only if its access token is fresh too; otherwise
    // the original error is reported.
    if (again && again->refresh != r.refresh && fresh(*again)) return openAccess(*again);
    logging::Warn("xero: refresh failed - token may be revoked", {{"owner", ownerID}, {"err", e.what()}});
    throw std::runtime_error(std::string("refresh failed: ") + e.what());
  }
  // The new pair replaces the row only while it still holds the refresh token used: another node
  // that renewed meanwhile keeps its pair.
  try {
    const store::TimePoint now = h_.clock().Now();
    std::int64_t n = 0;
    // Both values are encrypted before the statement runs, so the row never gets one new token
    // beside an old one.
    const std::string access = encryptToken(h_, t.accessToken), rt = encryptToken(h_, t.refreshToken);
    h_.DB->WithAdmin([&](store::Querier& q) {
      // $7 is the encrypted refresh token exactly as read, so the row matches only while nobody
      // has replaced it. Comparing with the decrypted value would match nothing.
      n = q.Exec(
          "UPDATE xero_connections SET access_token = $3, refresh_token = $4, token_expires_at = $5, updated_at = $6 "
          "WHERE owner_id = $1::uuid AND xero_tenant_id = $2 AND refresh_token = $7",
          {ownerID, r.tenant, access, rt, now + std::chrono::seconds(t.expiresIn), now, r.refresh});
    });
    if (n == 0) logging::Warn("xero: connection renewed elsewhere; refreshed tokens not stored", {{"owner", ownerID}});
    else logging::Info("xero: tokens refreshed successfully", {{"owner", ownerID}});
  } catch (const std::exception& e) {
    // Failing to store does not fail the call: the service has already issued the access token,
    // and the push that asked for it can go ahead.
    logging::Warn("xero: failed to store refreshed tokens", {{"owner", ownerID}, {"err", e.what()}});
  }
  return Token{t.accessToken, r.tenant};
}

// Marks a sync on every connection row of the owner. A NULL sync_count is read as 0, so the first
// sync makes it 1. Errors are only logged, because the push before it has already succeeded.
void XeroLink::BumpLastSync(const std::string& ownerID) {
  try {
    const store::TimePoint now = h_.clock().Now();
    h_.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "UPDATE xero_connections SET last_sync_at = $2, updated_at = $2, sync_count = COALESCE(sync_count, 0) + 1 "
          "WHERE owner_id = $1::uuid",
          {ownerID, now});
    });
  } catch (const std::exception& e) {
    logging::Warn("xero sync: failed to update last_sync_at", {{"owner", ownerID}, {"err", e.what()}});
  }
}

// Reserves a record for pushing before anything is sent. The insert and the duplicate check are
// one statement, so of two callers with the same owner, kind and key only one gets a row back and
// is told Claimed. It needs a unique constraint on those three columns. A database error is
// thrown, and the pushes then send nothing.
Claim XeroLink::claim(const std::string& ownerID, const std::string& kind, const std::string& key) {
  std::string id;
  bool got = false;
  h_.DB->WithAdmin([&](store::Querier& q) {
    got = q.QueryRow(
               "INSERT INTO xero_pushed_records (owner_id, local_kind, local_key, pushed_at) "
               "VALUES ($1::uuid, $2, $3, $4) ON CONFLICT (owner_id, local_kind, local_key) DO NOTHING "
               "RETURNING id::text",
               {ownerID, kind, key, h_.clock().Now()})
              .TryScan(id);
  });
  return got ? Claim::Claimed : Claim::Taken;
}

// Completes a claim with the id the service returned. handleInvoiceEvent looks this id up to
// recognise an invoice that was pushed from here.
void XeroLink::record(const std::string& ownerID, const std::string& kind, const std::string& key,
                      const std::string& xeroID) {
  try {
    h_.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "UPDATE xero_pushed_records SET xero_id = $4 WHERE owner_id = $1::uuid AND local_kind = $2 AND local_key = $3",
          {ownerID, kind, key, xeroID});
    });
  } catch (const std::exception& e) {
    logging::Warn("xero sync: record push id failed", {{"owner", ownerID}, {"key", key}, {"err", e.what()}});
  }
}

// Gives a claim back after a failed push, so that the record can be tried again. The test for a
// NULL xero_id protects claims that have been completed: deleting one of those would let the same
// payment be sent twice.
void XeroLink::release(const std::string& ownerID, const std::string& kind, const std::string& key) {
  try {
    h_.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "DELETE FROM xero_pushed_records WHERE owner_id = $1::uuid AND local_kind = $2 AND local_key = $3 "
          "AND xero_id IS NULL",
          {ownerID, kind, key});
    });
  } catch (const std::exception& e) {
    logging::Warn("xero sync: release claim failed", {{"owner", ownerID}, {"key", key}, {"err", e.what()}});
  }
}

// Builds the same key each time for the same record: owner 42, kind "rent" and id 7 give
// "tb:42:rent:7". A repeat after a lost reply therefore carries the key of the first attempt, by
// which the service can tell that it is the same request.
std::string XeroLink::idempotencyKey(const std::string& ownerID, const std::string& kind, const std::string& id) const {
  return "tb:" + ownerID + ":" + kind + ":" + id;
}

// Creates the contact for a tenant and remembers its id on the tenant row, which is what stops
// later calls from creating it again. No claim is taken. With an empty tenantID there is no row to
// look at or write to, so the contact is sent on each call.
void XeroLink::SyncTenantContact(const std::string& ownerID, const std::string& tenantID, const std::string& name,
                                 const std::string& email) {
  if (!Configured()) return;
  if (!tenantID.empty()) {
    std::string cached;
    try {
      h_.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
        if (!q.QueryRow("SELECT COALESCE(xero_contact_id, '') FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid",
                        {tenantID, ownerID})
                 .TryScan(cached))
          cached.clear();
      });
    } catch (const std::exception&) {
      // A failed lookup counts as "no contact yet": the call goes on and relies on the idempotency
      // key.
      cached.clear();
    }
    if (!cached.empty()) return;
  }
  Token tok;
  try {
    tok = ValidToken(ownerID);
  } catch (const std::exception& e) {
    // Logged at debug level because an owner who never connected the service also ends up here.
    logging::Debug("xero sync: skipping tenant contact (no connection)", {{"owner", ownerID}, {"err", e.what()}});
    return;
  }
  std::string contactID;
  try {
    xero::Client c(*api_, tok.accessToken, tok.tenantID);
    contactID =
        c.CreateContact(name, email,
                        idempotencyKey(ownerID, "contact", tenantID.empty() ? auth::sha256Hex(name) : tenantID));
  } catch (const std::exception& e) {
    logging::Warn("xero sync: create tenant contact failed", {{"owner", ownerID}, {"tenant", name}, {"err", e.what()}});
    return;
  }
  // An empty contact id is not written; the tenant stays among those that RunSyncNow selects.
  if (!tenantID.empty() && !contactID.empty()) {
    try {
      h_.DB->WithOwner(ownerID, [&](store::Querier& q) {
        q.Exec("UPDATE tenants SET xero_contact_id = $3 WHERE id = $1::uuid AND owner_id = $2::uuid",
               {tenantID, ownerID, contactID});
      });
    } catch (const std::exception& e) {
      logging::Warn("xero sync: persist tenant contact_id failed",
                    {{"owner", ownerID}, {"tenant", name}, {"err", e.what()}});
    }
  }
  logging::Info("xero sync: tenant contact created/verified",
                {{"owner", ownerID}, {"tenant", name}, {"contact_id_masked", masked(contactID)}});
  BumpLastSync(ownerID);
}

// Sends one received rent payment as an invoice. The order matters: the token comes first, so that
// an owner without a connection leaves no claim behind, then the claim, then the calls to the
// service. Each failure after the claim that stops the push releases it. Amounts of zero or less
// and payments without a transaction id are ignored.
void XeroLink::PushRentPayment(const std::string& ownerID, const std::string& tenancyID,
                               const std::string& transactionID, std::int64_t cents, const std::string& date) {
  if (!Configured() || cents <= 0 || transactionID.empty()) return;
  Token tok;
  try {
    tok = ValidToken(ownerID);
  } catch (const std::exception& e) {
    logging::Debug("xero sync: skipping rent (no connection)", {{"owner", ownerID}, {"err", e.what()}});
    return;
  }
  // RunSyncNow compares this key with the transaction id as text to find payments not yet pushed;
  // a different key here would make it select them all again.
  const std::string key = transactionID;
  try {
    if (claim(ownerID, "rent", key) == Claim::Taken) {
      logging::Debug("xero sync: rent already pushed, skipping", {{"owner", ownerID}, {"key", key}});
      return;
    }
  } catch (const std::exception& e) {
    // When the claim cannot be decided nothing is sent, since another push may hold it.
    logging::Warn("xero sync: rent idempotency claim failed", {{"owner", ownerID}, {"err", e.what()}});
    return;
  }
  // The LEFT JOIN keeps a tenancy that has no tenant row, and the name is then "Tenant".
  std::string tenant = "Tenant", address;
  try {
    bool found = false;
    h_.DB->WithAdmin([&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT COALESCE(tn.full_name, 'Tenant'), COALESCE(p.address_line1, '') || ', ' || "
                   "COALESCE(p.city, '') FROM tenancies t "
                   "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
                   "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
                   "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
                   {tenancyID, ownerID})
                  .TryScan(tenant, address);
    });
    // Thrown so that a missing tenancy takes the same path as a failed read: log, release and
    // stop.
    if (!found) throw store::NotFound();
  } catch (const std::exception& e) {
    // Released, so that a later push or sync now can send the payment once the tenancy reads.
    logging::Warn("xero sync: failed to lookup tenancy", {{"tenancyID", tenancyID}, {"err", e.what()}});
    release(ownerID, "rent", key);
    return;
  }
  xero::Client c(*api_, tok.accessToken, tok.tenantID);
  try {
    // A failure here does not stop the push, because the invoice carries the contact's name
    // itself.
    c.CreateContact(tenant, "", idempotencyKey(ownerID, "contact", auth::sha256Hex(tenant)));
  } catch (const std::exception& e) {
    logging::Warn("xero sync: create contact failed (continuing)", {{"tenant", tenant}, {"err", e.what()}});
  }
  xero::Invoice inv;
  inv.contactName = tenant;
  inv.description = "[TallowBrook] Rent - " + address;
  inv.cents = cents;
  inv.date = inv.dueDate = date;
  // handleInvoiceEvent knows rent invoices by the prefix "RENT-", so the two must change together.
  // A payment of 2024-05-01 gets "RENT-2024-05-01".
  inv.reference = "RENT-" + date;
  inv.accountCode = "200";
  std::string id;
  try {
    id = c.CreateInvoice(inv, idempotencyKey(ownerID, "rent", key));
  } catch (const std::exception& e) {
    // The claim goes back so that sync now can find the payment again; the next attempt uses the
    // same idempotency key.
    release(ownerID, "rent", key);
    logging::Error("xero sync: failed to create rent invoice",
                   {{"owner", ownerID}, {"tenant", tenant}, {"amount", dollars(cents)}, {"err", e.what()}});
    return;
  }
  // The id is recorded before the sync time is updated, so that a webhook for this invoice can be
  // recognised as early as possible.
  record(ownerID, "rent", key, id);
  logging::Info("xero sync: rent invoice created",
                {{"owner", ownerID}, {"tenant", tenant}, {"amount", dollars(cents)}, {"invoiceID", id}});
  BumpLastSync(ownerID);
}

// Sends one expense as a bill, with the same order of token, claim, call and record as
// PushRentPayment. The caller supplies the key; it has to be the expense's id for RunSyncNow to
// see that the expense was pushed.
void XeroLink::PushExpense(const std::string& ownerID, const std::string& propertyID, const std::string& description,
                           const std::string& category, std::int64_t cents, const std::string& date, bool gstInclusive,
                           const std::string& key) {
  if (!Configured() || cents <= 0 || key.empty()) return;
  Token tok;
  try {
    tok = ValidToken(ownerID);
  } catch (const std::exception& e) {
    logging::Debug("xero sync: skipping expense (no connection)", {{"owner", ownerID}, {"err", e.what()}});
    return;
  }
  try {
    if (claim(ownerID, "expense", key) == Claim::Taken) {
      logging::Debug("xero sync: expense already pushed, skipping", {{"owner", ownerID}, {"key", key}});
      return;
    }
  } catch (const std::exception& e) {
    logging::Warn("xero sync: expense idempotency claim failed", {{"owner", ownerID}, {"err", e.what()}});
    return;
  }
  std::string address;
  // The address only adds to the description. An expense without a property, or whose property
  // cannot be read, is still sent, whereas a rent payment is held back when its tenancy is
  // missing.
  if (!propertyID.empty()) {
    try {
      h_.DB->WithAdmin([&](store::Querier& q) {
        if (!q.QueryRow(
                  "SELECT address_line1 || ', ' || city FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                  {propertyID, ownerID})
                 .TryScan(address))
          address.clear();
      });
    } catch (const std::exception&) {
      address.clear();
    }
  }
  xero::Bill b;
  b.contactName = kExpenseContact;
  // "Plumber" for a known property becomes "[TallowBrook] Plumber - " and the address; without one
  // the dash is left out as well.
  b.description = address.empty() ? "[TallowBrook] " + description : "[TallowBrook] " + description + " - " + address;
  b.cents = cents;
  b.date = date;
  b.reference = "TB-EXP-" + category + "-" + date;
  b.accountCode = "300";
  b.category = category;
  b.gstInclusive = gstInclusive;
  std::string id;
  try {
    id = xero::Client(*api_, tok.accessToken, tok.tenantID).CreateBill(b, idempotencyKey(ownerID, "expense", key));
  } catch (const std::exception& e) {
    release(ownerID, "expense", key);
    logging::Error("xero sync: failed to create expense bill",
                   {{"owner", ownerID}, {"category", category}, {"amount", dollars(cents)}, {"err", e.what()}});
    return;
  }
  record(ownerID, "expense", key, id);
  logging::Info(
      "xero sync: expense bill created",
      {{"owner", ownerID}, {"category", category}, {"amount", dollars(cents)}, {"property", address}, {"billID", id}});
  BumpLastSync(ownerID);
}

// Starts a full sync in the background and returns at once. Returns false when one is already
// running for this owner.
bool XeroLink::StartSyncNow(const std::string& ownerID) {
  {
    std::lock_guard lk(mu_);
    // insert reports whether the owner was new to the set, which makes the check and the mark one
    // step under the mutex.
    if (!syncing_.insert(ownerID).second) return false;
  }
  Spawn("handler/xero: sync now", [this, ownerID] {
    // Takes the owner out of the set even if the sync throws; otherwise no further sync could
    // start for that owner. It runs before Spawn's own Done lowers the count, so the link still
    // exists at this point.
    struct Done {
      XeroLink* l;
      std::string owner;
      ~Done() {
        std::lock_guard lk(l->mu_);
        l->syncing_.erase(owner);
      }
    } done{this, ownerID};
    RunSyncNow(ownerID);
  });
  return true;
}

// Reads everything still to be sent first and then sends it through the same methods as the live
// pushes, outside the read. Their claims therefore cover both ways in.
void XeroLink::RunSyncNow(const std::string& ownerID) {
  struct TenantRow {
    std::string id, name, email;
  };
  // One shape for both halves of the UNION below. Rent rows fill tenancy and leave property,
  // description and category empty; expense rows do the reverse. id is the transaction or the
  // expense and becomes the claim key.
  struct Pending {
    std::string kind, id, tenancy, property, description, category, date;
    std::int64_t cents = 0;
    bool gst = false;
  };
  std::vector<TenantRow> tenants;
  std::vector<Pending> pending;
  try {
    h_.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      // Active tenants with no stored contact id; SyncTenantContact fills that column, so they
      // drop out of the next pass.
      tenants = store::CollectRows(
          q.Query("SELECT id::text, full_name, COALESCE(email, '') FROM tenants WHERE owner_id = $1::uuid "
                  "AND deactivated_at IS NULL AND COALESCE(xero_contact_id, '') = '' ORDER BY full_name, id LIMIT $2",
                  {ownerID, kMaxSyncTenants}),
          [](store::Row& r) {
            TenantRow t;
            r.Scan(t.id, t.name, t.email);
            return t;
          });
      // What the live pushes may have missed since the connection: matched rent credits, expenses
      // and completed maintenance costs with no claim, oldest first.
      pending = store::CollectRows(
          q.Query(
              "WITH c AS (SELECT MIN(connected_at) AS since FROM xero_connections WHERE owner_id = $1::uuid) "
              "SELECT 'rent', t.id::text, m.tenancy_id::text, '', '', '', t.txn_date::text, t.amount_cents, false, "
              "m.created_at AS at FROM transactions t CROSS JOIN transaction_matches m CROSS JOIN tenancies tn, c "
              "WHERE t.owner_id = $1::uuid AND" TB_KEPT_MATCHED_INCOME_RULE(
                  "t", "m",
                  "tn") "AND t.source <> 'xero' AND m.created_at >= c.since "
                        "AND NOT EXISTS (SELECT 1 FROM xero_pushed_records r WHERE r.owner_id = t.owner_id AND r.local_kind = 'rent' "
                        "AND r.local_key = t.id::text) "
                        "UNION ALL "
                        "SELECT 'expense', e.id::text, '', e.property_id::text, e.description, e.category, e.expense_date::text, "
                        "e.amount_cents, e.gst_inclusive, e.created_at FROM expenses e, c "
                        "WHERE e.owner_id = $1::uuid AND e.amount_cents > 0 AND e.created_at >= c.since "
                        "AND NOT EXISTS (SELECT 1 FROM xero_pushed_records r WHERE r.owner_id = e.owner_id "
                        "AND r.local_kind = 'expense' AND r.local_key = e.id::text) "
                        "ORDER BY 10 LIMIT $2",
              {ownerID, kMaxSyncRecords}),
          [](store::Row& r) {
            Pending p;
            // Read only to use up the tenth column, which is in the query for ORDER BY 10.
            std::string at;
            r.Scan(p.kind, p.id, p.tenancy, p.property, p.description, p.category, p.date, p.cents, p.gst, at);
            return p;
          });
    });
  } catch (const std::exception& e) {
    // If only the second query fails, the tenants already read are still sent.
    logging::Warn("xero sync now: read failed", {{"owner", ownerID}, {"err", e.what()}});
  }
  for (const auto& t : tenants) SyncTenantContact(ownerID, t.id, t.name, t.email);
  for (const auto& p : pending) {
    // Each push claims its record again, so one that a live push has taken since the read is
    // skipped and not doubled.
    if (p.kind == "rent") PushRentPayment(ownerID, p.tenancy, p.id, p.cents, p.date);
    else PushExpense(ownerID, p.property, p.description, p.category, p.cents, p.date, p.gst, p.id);
  }
  BumpLastSync(ownerID);
  logging::Info("xero sync now: done", {{"owner", ownerID},
                                        {"tenants", std::to_string(tenants.size())},
                                        {"records", std::to_string(pending.size())}});
}

// Finds the account that a webhook event belongs to. Returns an empty string when no owner has the
// organisation, when more than one does, or when the read fails; callers then drop the event. With
// several owners nothing tells whose books are meant.
std::string XeroLink::ownerOfOrganisation(const std::string& tenantID) {
  std::vector<std::string> owners;
  try {
    h_.DB->WithAdmin([&](store::Querier& q) {
      owners = store::CollectRows(
          q.Query("SELECT DISTINCT owner_id::text FROM xero_connections WHERE xero_tenant_id = $1 LIMIT 2", {tenantID}),
          [](store::Row& r) {
            std::string s;
            r.Scan(s);
            return s;
          });
    });
  } catch (const std::exception&) {
    return "";
  }
  if (owners.size() > 1) {
    logging::Warn("xero webhook: organisation connected to more than one account; event not applied",
                  {{"tenant", tenantID}});
    return "";
  }
  return owners.empty() ? "" : owners[0];
}

// Handles the events one after another. Each has its own try block, so one that fails is logged
// and the rest still run.
void XeroLink::ProcessEvents(const std::vector<XeroEvent>& events) {
  for (const auto& e : events) {
    try {
      logging::Debug("xero webhook event",
                     {{"category", e.eventCategory}, {"type", e.eventType}, {"id", e.resourceID}});
      if (e.eventCategory == "INVOICE") handleInvoiceEvent(e);
      else if (e.eventCategory == "BILL") handleBillEvent(e);
      else if (e.eventCategory == "CONTACT")
        logging::Debug("xero webhook: CONTACT event ignored", {{"id", e.resourceID}});
      else if (e.eventCategory == "CREDIT_NOTE")
        logging::Debug("xero webhook: CREDIT_NOTE event ignored", {{"id", e.resourceID}});
      else logging::Debug("xero webhook: unknown category", {{"category", e.eventCategory}});
    } catch (const std::exception& ex) {
      logging::Warn("xero webhook: event failed", {{"id", e.resourceID}, {"err", ex.what()}});
    }
  }
}

// Reacts to an invoice being paid. The event only names the invoice, so its state is fetched from
// the service. A paid invoice gets one activity row; a rent invoice that was not pushed from here
// is also entered in the ledger and matched to a tenancy. Delivery can be repeated, and each write
// has its own guard against that.
void XeroLink::handleInvoiceEvent(const XeroEvent& e) {
  if (e.eventType != "UPDATE") return;
  const std::string owner = ownerOfOrganisation(e.tenantID);
  if (owner.empty()) return;
  Token tok;
  try {
    tok = ValidToken(owner);
  } catch (const std::exception& ex) {
    logging::Warn("xero webhook: failed to get token", {{"owner", owner}, {"err", ex.what()}});
    return;
  }
  std::optional<xero::InvoiceDetails> inv;
  try {
    inv = xero::Client(*api_, tok.accessToken, tok.tenantID).GetInvoice(e.resourceID);
    // Thrown so that a missing invoice is logged and dropped like a failed fetch.
    if (!inv) throw std::runtime_error("invoice not found");
  } catch (const std::exception& ex) {
    logging::Warn("xero webhook: failed to fetch invoice",
                  {{"owner", owner}, {"xero_id", e.resourceID}, {"err", ex.what()}});
    return;
  }
  logging::Info("xero webhook: invoice update",
                {{"owner", owner}, {"invoice", inv->invoiceNumber}, {"status", inv->status}});
  if (inv->status != "PAID") return;

  std::string date = inv->dateString;
  // Keeps only the day: "2024-05-01T00:00:00" becomes "2024-05-01". A string without a T is used
  // unchanged.
  if (auto t = date.find('T'); t != std::string::npos && t > 0) date = date.substr(0, t);
  // ACCREC is a sales invoice, money owed to the owner. The rfind from position 0 is a prefix
  // test, so "RENT-" further along in a reference does not count.
  const bool rent = inv->type == "ACCREC" && inv->reference.rfind("RENT-", 0) == 0;
  // Rounds because the total is a floating-point number: 19.99 times 100 can come out just under
  // 1999, and cutting it off would record 1998 cents.
  const std::int64_t cents = static_cast<std::int64_t>(std::llround(inv->total * 100.0));
  // Built from the service's invoice id, so each delivery gives the same value and RecordPayment
  // can skip a payment that is already there.
  const std::string hash = "xero:" + inv->invoiceID;
  const std::string summary = "Xero invoice " + inv->invoiceNumber + " marked as paid";
  // The tenancy paid for is current on its own property's today.
  const auto todays = jurisdiction::Todays::At(h_.clock().Now(), ownerJurisdiction(h_, owner));

  // One handling of an owner's invoice at a time, so that two deliveries write one activity row.
  auto lock = ownerLock(owner);
  // Taken only after ValidToken has returned, because that method may lock the same mutex and
  // would otherwise wait on itself.
  std::lock_guard guard(*lock);
  h_.DB->WithAdmin([&](store::Querier& q) {
    std::int64_t seen = 0;
    // The summary text is what identifies an earlier row, so its wording must stay the same for
    // repeats to be found.
    q.QueryRow(
         "SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND action = 'xero.invoice.paid' "
         "AND summary = $2",
         {owner, summary})
        .Scan(seen);
    if (seen == 0) logActivityTx(q, nullptr, owner, "", "", "xero.invoice.paid", summary);
    // Leaves only the lambda, after the activity row: a paid invoice that is not for rent is noted
    // but makes no ledger entry.
    if (!rent) return;
    // An invoice this system pushed for a ledger payment is that payment, not a second one.
    std::int64_t ours = 0;
    q.QueryRow(
         "SELECT COUNT(*) FROM xero_pushed_records WHERE owner_id = $1::uuid AND local_kind = 'rent' AND xero_id = $2",
         {owner, inv->invoiceID})
        .Scan(ours);
    if (ours > 0) return;
    if (date.empty() || inv->contactName.empty() || cents <= 0) {
      logging::Debug("xero auto-match: incomplete invoice fields", {{"invoice", inv->invoiceNumber}});
      return;
    }
    // The 3 is the number of the first placeholder the condition may use. The owner and the
    // contact name take $1 and $2, so AppendTodayArgs has to add its values straight after those
    // two.
    const std::string current = tenancy::CurrentOnPropertyTodaySQL("t", "p", 3);
    std::vector<store::Arg> args{owner, inv->contactName};
    jurisdiction::AppendTodayArgs(args, todays);
    std::string tenancy;
    // The contact name must equal the tenant's full name exactly. If several current tenancies
    // fit, the one that started last is taken, and then the lowest id.
    if (!q.QueryRow(
              "SELECT t.id::text FROM tenancies t JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
              "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
              "WHERE t.owner_id = $1::uuid AND tn.full_name = $2 AND " +
                  current + " ORDER BY t.start_date DESC, t.id LIMIT 1",
              args)
             .TryScan(tenancy)) {
      logging::Debug("xero auto-match: no tenancy for contact", {{"contact", inv->contactName}, {"owner", owner}});
      return;
    }
    ledger::NewLine line;
    line.TxnDate = date;
    line.Description = "Xero: " + inv->invoiceNumber;
    line.AmountCents = cents;
    line.Source = "xero";
    line.ImportHash = hash;
    // A false result means that a line with this import hash exists, from an earlier delivery of
    // the same event.
    if (!ledger::RecordPayment(q, owner, line,
                               ledger::MatchTo{tenancy, "manual", 90,
                                               "Auto-matched from Xero invoice " + inv->invoiceNumber},
                               ledger::Repeat::SkipSameImportHash)) {
      logging::Debug("xero auto-match: already processed", {{"invoice", inv->invoiceNumber}});
      return;
    }
    logging::Info("xero auto-match: rent payment recorded", {{"owner", owner},
                                                             {"tenancy", tenancy},
                                                             {"amount_cents", std::to_string(cents)},
                                                             {"date", date},
                                                             {"invoice", inv->invoiceNumber}});
  });
}

// Takes in a supplier's bill: logs it once, tries to find the tradie it came from and, when that
// leads to a single property, books it as an expense. CREATE and UPDATE are both accepted, and
// whichever arrives first does the work.
void XeroLink::handleBillEvent(const XeroEvent& e) {
  if (e.eventType != "CREATE" && e.eventType != "UPDATE") return;
  const std::string owner = ownerOfOrganisation(e.tenantID);
  if (owner.empty()) {
    logging::Debug("xero BILL: no owner for tenant", {{"tenant", e.tenantID}});
    return;
  }
  Token tok;
  try {
    tok = ValidToken(owner);
  } catch (const std::exception& ex) {
    logging::Warn("xero BILL: getValidXeroToken", {{"owner", owner}, {"err", ex.what()}});
    return;
  }
  std::optional<xero::InvoiceDetails> bill;
  try {
    bill = xero::Client(*api_, tok.accessToken, tok.tenantID).GetInvoice(e.resourceID);
  } catch (const std::exception& ex) {
    logging::Warn("xero BILL: fetch failed", {{"owner", owner}, {"invoice_id", e.resourceID}, {"err", ex.what()}});
    return;
  }
  // ACCPAY is a bill to be paid. The service returns sales invoices through the same call, and
  // those are left to handleInvoiceEvent.
  if (!bill || bill->type != "ACCPAY") return;
  const std::string nzbn = extractNZBN(bill->contactNumber, bill->taxNumber);
  // Adds half a cent and rounds down, so 19.99 gives 1999 even if the product falls just below it.
  const std::int64_t cents = static_cast<std::int64_t>(std::floor(bill->total * 100.0 + 0.5));
  const std::string issue = xero::ParseXeroDate(bill->date), due = xero::ParseXeroDate(bill->dueDate);
  const std::string supplier = bill->contactName, wanted = normalizeCompanyName(supplier);

  // A tradie with the number of properties linked to it. property is the lowest of their ids and
  // names the right place only when properties is 1.
  struct Tradie {
    std::string id, nzbn, company, name, property;
    std::int64_t properties = 0;
  };
  std::string confidence = "no_match", property, expenseID;
  h_.DB->WithOwner(owner, [&](store::Querier& q) {
    // The log row is the claim of the bill: a second delivery finds it and stops here.
    std::string logID;
    // The conflict rule on owner and invoice lets a single delivery insert the row. RETURNING
    // gives nothing for the others. The row starts as "no_match" and the UPDATE at the end fills
    // in the result.
    if (!q.QueryRow(
              "INSERT INTO peppol_inbound_log (id, owner_id, xero_invoice_id, supplier_name, supplier_nzbn, "
              "amount_cents, issue_date, due_date, reference, match_confidence) VALUES ($1::uuid, $2::uuid, $3, $4, $5, "
              "$6, NULLIF($7, '')::date, NULLIF($8, '')::date, $9, 'no_match') "
              "ON CONFLICT (owner_id, xero_invoice_id) DO NOTHING RETURNING id::text",
              {runtime::New(), owner, bill->invoiceID, supplier, nzbn, cents, issue, due, bill->reference})
             .TryScan(logID)) {
      logging::Debug("xero BILL: already processed", {{"owner", owner}, {"invoice_id", bill->invoiceID}});
      confidence.clear();
      return;
    }
    auto tradies = store::CollectRows(
        q.Query("SELECT t.id::text, COALESCE(t.nzbn, ''), COALESCE(t.company_name, ''), COALESCE(t.full_name, ''), "
                "COALESCE((SELECT MIN(tp.property_id::text) FROM tradie_properties tp WHERE tp.tradie_id = t.id "
                "AND tp.owner_id = t.owner_id), ''), "
                "(SELECT COUNT(*) FROM tradie_properties tp WHERE tp.tradie_id = t.id AND tp.owner_id = t.owner_id) "
                "FROM tradies t WHERE t.owner_id = $1::uuid ORDER BY t.created_at, t.id",
                {owner}),
        [](store::Row& r) {
          Tradie t;
          r.Scan(t.id, t.nzbn, t.company, t.name, t.property, t.properties);
          return t;
        });
    const Tradie* hit = nullptr;
    // All tradies are checked by number before any is checked by name, so an exact number wins
    // over a name match that stands earlier in the list.
    if (!nzbn.empty())
      for (const auto& t : tradies)
        if (t.nzbn == nzbn) {
          hit = &t;
          confidence = "exact_nzbn";
          break;
        }
    // The test for an empty name matters: a tradie without a company name also normalises to an
    // empty string and would match any supplier whose name has no letters or digits. Among equal
    // names the tradie created first is taken.
    if (!hit && !wanted.empty())
      for (const auto& t : tradies)
        if (normalizeCompanyName(t.company) == wanted || normalizeCompanyName(t.name) == wanted) {
          hit = &t;
          confidence = "fuzzy_name";
          break;
        }
    // With two or more properties the bill could belong to any of them, so none is chosen. The
    // match is still logged, but no expense is made.
    if (hit && hit->properties == 1) property = hit->property;
    // An expense needs a date, so a bill with no issue date only stays in the log.
    if (!property.empty() && !issue.empty()) {
      expenseID = runtime::New();
      std::string description = "Peppol inbound: " + supplier;
      if (!bill->reference.empty()) description += " (ref " + bill->reference + ")";
      q.Exec(
          "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date, "
          "created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, 'maintenance', $4, $5, $6::date, $7, $7)",
          {expenseID, owner, property, description, cents, issue, h_.clock().Now()});
    }
    // Empty ids become NULL, so the log row shows how far the matching got: a confidence, perhaps
    // a property, perhaps an expense.
    q.Exec(
        "UPDATE peppol_inbound_log SET match_confidence = $3, matched_property_id = NULLIF($4, '')::uuid, "
        "matched_expense_id = NULLIF($5, '')::uuid WHERE id = $1::uuid AND owner_id = $2::uuid",
        {logID, owner, confidence, property, expenseID});
  });
  // expenseID is set only where an expense is inserted, so repeats and unmatched bills write no
  // activity row.
  if (!expenseID.empty()) {
    char amount[48];
    std::snprintf(amount, sizeof amount, "%.2f", bill->total);
    logActivity(h_, nullptr, owner, "", property, "expense.peppol.auto",
                "Auto-created expense from " + supplier + ": $" + amount + " (" + confidence + ")");
  }
}

}  // namespace handler
