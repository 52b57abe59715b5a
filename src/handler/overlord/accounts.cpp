// The operator console's customer accounts (owners) and applicant accounts: lists with search and
// keyset paging, creation, detail pages, and the operator's actions on one account.
#include <algorithm>
#include <cctype>
#include <charconv>

#include "auth/cookies.h"
#include "auth/input_rules.h"
#include "auth/token.h"
#include "handler/auth/passwords.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/overlord/console.h"
#include "http/url.h"
#include "kept/platform_totals.h"
#include "money/ledger_counts.h"
#include "money/record_counts.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/overlord/pages.h"

namespace handler {
namespace {

// Serves the operator console's lists, creation forms, detail pages and single actions for two
// kinds of account, owners and applicant profiles. Lists fetch one row more than a page and encode
// the last row shown as a cursor, which the next request hands back as "after". Forms and actions
// write a change and its audit entry in one transaction and normally answer with a redirect, whose
// flash or flashErr parameter shellFor reads for the next page. Path ids go through accountID
// before they are used, and a caller has to stop when it returns nothing.
std::string trimSpace(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// The cast matters because tolower is undefined for negative values, which bytes above 127 become
// where char is signed. Folding goes byte by byte, so a multi-byte UTF-8 letter is not treated as
// one letter.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void redirectFlash(http::Response& res, std::string_view path, std::string_view param, std::string_view text) {
  res.Redirect(std::string(path) + "?" + std::string(param) + "=" + http::QueryEscape(text), 303);
}

html::OverlordShell shellFor(Handler& h, const http::Request& req, std::string title) {
  AdminInfo info = overlordAdminInfo(h, req);
  return {std::move(title), info.name, info.isSuperAdmin, req.Query("flash"), req.Query("flashErr")};
}

// The path's account id, shape-checked before any database work and lower-cased (SQLite compares
// text case-sensitively); nothing (after a 404) when the shape is wrong.
std::optional<std::string> accountID(const http::Request& req, http::Response& res) {
  const std::string id = req.Param("id");
  if (!html::isConsoleUUID(id)) {
    res.Error("404 page not found", 404);
    return std::nullopt;
  }
  return lower(id);
}

// Both password rules of the console's creation and set-password forms; "" when the password passes.
// The account password rule, the landlords' own.
std::string passwordProblem(const std::string& password) { return auth::validatePassword(password).value_or(""); }

// Anything finer than a microsecond is cut off. PostgreSQL keeps timestamps to the microsecond, so
// a time stored there comes back through fromMicros unchanged.
std::int64_t micros(runtime::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}
runtime::TimePoint fromMicros(std::int64_t us) { return runtime::TimePoint(std::chrono::microseconds(us)); }

}  // namespace

// A time 1.5 seconds after the epoch gives "1500000_" and the id; a missing time gives "n_" and
// the id, so rows without a time can be paged too.
std::string consoleCursorText(const std::optional<runtime::TimePoint>& at, const std::string& id) {
  return (at ? std::to_string(micros(*at)) : std::string("n")) + "_" + id;
}

// The reverse of consoleCursorText. Malformed text yields nothing, and the lists then show their
// first page instead of an error.
std::optional<ConsoleCursor> parseConsoleCursor(std::string_view s) {
  // Neither a number nor a UUID holds an underscore, so the first one is the border.
  auto us = s.find('_');
  if (us == std::string_view::npos) return std::nullopt;
  ConsoleCursor c;
  c.id = lower(std::string(s.substr(us + 1)));
  if (!html::isConsoleUUID(c.id)) return std::nullopt;
  auto head = s.substr(0, us);
  // For "n" the time stays unset, which callers must tell apart from having no cursor at all.
  if (head != "n") {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(head.data(), head.data() + head.size(), v);
    // The whole head has to be a number that fits 64 bits: "12x", an empty head and an overflowing
    // value are refused.
    if (ec != std::errc() || p != head.data() + head.size()) return std::nullopt;
    c.at = fromMicros(v);
  }
  return c;
}

// Wildcards in the text are made literal: "50%_a" becomes "%50\%\_a%". The statement that uses the
// pattern has to name the backslash with ESCAPE, since SQLite assumes no escape character.
std::string containsPattern(std::string_view text) {
  std::string out = "%";
  for (char c : lower(std::string(text))) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

// ---- customer accounts ----

namespace {

// The accounts of each sign-up source as the scheduled job last counted them.
std::vector<html::SignupSourceStat> signupSources(store::Querier& q) {
  std::vector<html::SignupSourceStat> out;
  // The shares need the full total, so they are worked out in a second pass: 30 and 10 accounts
  // give 75 and 25 percent. With a total of 0 that pass is skipped, which avoids a division by
  // zero.
  std::int64_t total = 0;
  for (auto& k : kept::ReadSignupSources(q)) {
    html::SignupSourceStat s;
    s.Label = std::move(k.source);
    s.Count = k.accounts;
    total += s.Count;
    out.push_back(std::move(s));
  }
  if (total > 0)
    for (auto& s : out) s.Pct = static_cast<double>(s.Count) * 100.0 / static_cast<double>(total);
  return out;
}

}  // namespace

void OverlordOwnersList(Handler& h, http::Request& req, http::Response& res) {
  std::string q = trimSpace(req.Query("q"));
  // The search reads address and name as one text joined by a line break (search_text): a search
  // holds none.
  std::replace(q.begin(), q.end(), '\n', ' ');
  const std::string after = req.Query("after");
  std::optional<ConsoleCursor> cursor = after.empty() ? std::nullopt : parseConsoleCursor(after);
  html::OwnerListPage page;
  page.paged = cursor.has_value();
  std::vector<html::SignupSourceStat> sources;
  // Newest sign-in first (the time each account keeps, read in the order of its index), accounts
  // that never signed in last, the id breaking ties so that pages neither repeat nor skip. The
  // property counts of the rows shown come from one grouped pass over their properties.
  // A search matches first (one pass over the accounts) and sorts only its matches; walking the
  // whole index in order to find a few matches would cost more.
  std::string sql;
  std::vector<store::Arg> args;
  // Appends a value and returns its placeholder, so the numbers follow the order of the calls.
  // With a search the pattern is $1, the cursor's id $2 and its time $3; without one the id is $1
  // and the time $2.
  auto arg = [&](store::Arg a) {
    args.push_back(std::move(a));
    return "$" + std::to_string(args.size());
  };
  if (!q.empty()) {
    const std::string p = arg(containsPattern(q));
    // search_text: address and name lower-cased as one text with a line break between them, kept
    // with the account; SQLite scans its index, PostgreSQL reads its trigram index.
    sql = "matched AS MATERIALIZED (SELECT id FROM owners WHERE search_text LIKE lower(" + p + ") ESCAPE '\\'), ";
  }
  // The search piece ends in a comma and so can only stand before "shown"; when it is empty, the
  // WITH begins with "shown" itself.
  sql = "WITH " + sql +
        "shown AS MATERIALIZED (SELECT o.id, o.email, o.full_name, o.created_at, o.last_login_at FROM owners o ";
  // WHERE 1 = 1 lets the cursor conditions start with AND in both forms.
  sql += q.empty() ? "WHERE 1 = 1" : "JOIN matched m ON m.id = o.id WHERE 1 = 1";
  if (cursor) {
    const std::string id = arg(cursor->id);
    if (cursor->at) {
      // After a row with a sign-in time come those with an earlier time, those with the same time
      // and a higher id, and those with no time at all. A comparison with NULL is never true,
      // hence the separate IS NULL.
      const std::string at = arg(*cursor->at);
      sql += " AND (o.last_login_at IS NULL OR o.last_login_at < " + at + " OR (o.last_login_at = " + at +
             " AND o.id > " + id + "::uuid))";
    } else {
      // Once a page has ended among the accounts without a sign-in, only such accounts with a
      // higher id remain.
      sql += " AND o.last_login_at IS NULL AND o.id > " + id + "::uuid";
    }
  }
  // The extra row tells whether another page exists without a count. The outer query sorts again,
  // because SQL does not promise to keep the order of an inner one.
  sql += " ORDER BY o.last_login_at DESC NULLS LAST, o.id LIMIT " + std::to_string(kConsoleListPage + 1) + ") ";
  // Each shown owner's property count, as the scheduled job last counted it.
  sql += "SELECT s.id::text, s.email, s.full_name, s.created_at, " + money::accountPropertyCountSQL("s.id") +
         ", s.last_login_at FROM shown s ORDER BY s.last_login_at DESC NULLS LAST, s.id";
  try {
    h.DB->WithAdminRead([&](store::Querier& tx) {
      auto rows = tx.Query(sql, args);
      while (rows.Next()) {
        html::OverlordOwner o;
        rows.Scan(o.ID, o.Email, o.FullName, o.CreatedAt, o.PropertyCount, o.LastLogin);
        page.owners.push_back(std::move(o));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordOwnersList: query", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  // Cut to size before the cursor is made: the cursor has to name the last row shown, or the
  // dropped row would be skipped on the next page.
  if (page.owners.size() > static_cast<size_t>(kConsoleListPage)) {
    page.owners.resize(kConsoleListPage);
    page.next = consoleCursorText(page.owners.back().LastLogin, page.owners.back().ID);
  }
  try {
    // A read and a catch of their own, so that a failure here leaves the list of accounts
    // standing.
    h.DB->WithAdminRead([&](store::Querier& tx) { sources = signupSources(tx); });
  } catch (const std::exception& e) {
    logging::Warn("OverlordOwnersList: sources", {{"err", e.what()}});
    sources.clear();
  }
  auto shell = shellFor(h, req, "Owners");
  const auto now = h.clock().Now();
  render(res, req, [&](html::Html& p) { html::OverlordOwnersPage(p, req.ctx, shell, sources, q, page, now); });
}

namespace {

// What differs between a landlord account and an applicant profile made from the console.
struct NewAccountKind {
  std::string_view list;         // the page the form posts from
  std::string_view logName;      // the handler's name in the log
  std::string_view insertSQL;    // $1 id, $2 e-mail, $3 name, $4 password hash, $5 now
  std::string_view action;       // the audit action
  std::string_view targetType;   // the audit target type
  std::string_view idKey;        // the log field of the new id
  std::string_view createdText;  // the flash before the address
};

// One account made by an operator: address trimmed, lower-cased and checked, the password's rules,
// the row and its audit row in one transaction; verified, terms agreed, no mail.
void createAccount(Handler& h, http::Request& req, http::Response& res, const NewAccountKind& k) {
  // Address and name are trimmed before the test for empty, so blanks alone are refused; the
  // password is taken exactly as typed.
  const std::string email = lower(trimSpace(req.FormValue("email")));
  const std::string name = trimSpace(req.FormValue("full_name"));
  const std::string password = req.FormValue("password");
  if (email.empty() || name.empty() || password.empty())
    return redirectFlash(res, k.list, "flashErr", "Email, name, and password are required");
  input::Check typed;
  typed.Text({"email", "Email", input::kEmailChars}, email).Text({"full_name", "Full name", input::kNameChars}, name);
  if (typed.refusal()) return redirectFlash(res, k.list, "flashErr", typed.refusal()->message);
  if (!auth::isValidEmail(email)) return redirectFlash(res, k.list, "flashErr", "Invalid email address");
  if (auto why = passwordProblem(password); !why.empty()) return redirectFlash(res, k.list, "flashErr", why);
  const std::string where(k.logName);
  std::string hash;
  try {
    // Hashing comes before the transaction, so a failure has nothing to undo and no transaction is
    // held open meanwhile.
    hash = hashPassword(password);
  } catch (const std::exception& e) {
    logging::Error(where + ": hash", {{"err", e.what()}});
    return redirectFlash(res, k.list, "flashErr", "Could not hash password");
  }
  const std::string id = runtime::New();
  const auto now = h.clock().Now();
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The same five values are bound for both kinds of account, so an insertSQL has to use $1 to
      // $5 in the meaning noted at the struct.
      q.Exec(k.insertSQL, {id, email, name, hash, now});
      // If the audit entry cannot be written, the exception undoes the new account as well.
      auditLogTx(q, h, req, std::string(k.action), std::string(k.targetType), id, {{"email", email}});
    });
  } catch (const store::UniqueViolation& e) {
    // The database's unique rule detects a taken address, not a lookup beforehand, so two requests
    // at the same moment cannot both succeed. Handlers are tried in order, so this narrower one
    // stands before the general one.
    logging::Error(where + ": insert", {{"err", e.what()}});
    return redirectFlash(res, k.list, "flashErr", "Could not create account (email may already exist)");
  } catch (const std::exception& e) {
    logging::Error(where + ": insert", {{"err", e.what()}});
    return redirectFlash(res, k.list, "flashErr", "Could not create account");
  }
  logging::Info(where + ": created", {{std::string(k.idKey), id}, {"email", email}});
  redirectFlash(res, k.list, "flash", std::string(k.createdText) + email);
}

}  // namespace

void OverlordCreateOwner(Handler& h, http::Request& req, http::Response& res) {
  // The texts fill NewAccountKind by position. All seven are string views, so two swapped ones
  // would still compile.
  createAccount(h, req, res,
                {"/overlord/owners", "OverlordCreateOwner",
                 "INSERT INTO owners (id, email, full_name, password_hash, terms_agreed_at, email_verified_at) "
                 "VALUES ($1::uuid, $2, $3, $4, $5, $5)",
                 "create_owner", "owner", "owner_id", "Account created: "});
}

// Only the account row is essential. Properties, sign-ins and usage are read one after another,
// each with its own catch, so a failure in one leaves that part short and the rest of the page
// intact.
void OverlordOwnerDetail(Handler& h, http::Request& req, http::Response& res) {
  auto id = accountID(req, res);
  if (!id) return;
  html::OverlordOwnerDetailData d;
  auto& o = d.Owner;
  try {
    if (!h.DB->QueryRowNoRLS("SELECT id::text, email, full_name, subdomain, created_at, COALESCE(totp_enabled, false), "
                             "deletion_requested_at, locked_at, locked_reason, signup_source, signup_referrer "
                             "FROM owners WHERE id = $1::uuid",
                             {*id})
             .TryScan(o.ID, o.Email, o.FullName, o.Subdomain, o.CreatedAt, o.TOTPEnabled, o.DeletionRequestedAt,
                      o.LockedAt, o.LockedReason, o.SignupSource, o.SignupReferrer)) {
      res.Error("404 page not found", 404);
      return;
    }
  } catch (const std::exception& e) {
    // A failed read is answered like an unknown account; only the log tells them apart.
    logging::Error("OverlordOwnerDetail: owner", {{"err", e.what()}});
    res.Error("404 page not found", 404);
    return;
  }
  const auto now = h.clock().Now();
  // The properties a page at a time in the order they were added (created_at, id), the count of
  // all with the usage below; "after" is the cursor of the last one shown.
  const std::string after = req.Query("after");
  const std::optional<ConsoleCursor> cursor = after.empty() ? std::nullopt : parseConsoleCursor(after);
  d.PropertiesPaged = cursor.has_value();
  try {
    h.DB->WithOwnerRead(*id, [&](store::Querier& q) {
      // A cursor without a time, which the owners list can produce, marks no place in this order,
      // so the properties then start from the beginning.
      const bool from = cursor && cursor->at;
      std::string sql =
          "SELECT COALESCE(address_line1, ''), COALESCE(city, ''), COALESCE(postcode, ''), COALESCE(property_type, ''), "
          "created_at, id::text FROM properties WHERE owner_id = $1::uuid";
      // The order is ascending here, so the next page wants later rows; the id settles equal
      // times.
      if (from) sql += " AND (created_at > $2 OR (created_at = $2 AND id > $3::uuid))";
      // The columns named by table: the id shown is text, and ordering by it would sort every row.
      sql += " ORDER BY properties.created_at, properties.id LIMIT " + std::to_string(kConsoleListPage + 1);
      auto rows = from ? q.Query(sql, {*id, *cursor->at, cursor->id}) : q.Query(sql, {*id});
      runtime::TimePoint lastAt{};
      std::string lastID;
      while (rows.Next()) {
        html::OwnerPropertyLine p;
        runtime::TimePoint at;
        std::string pid;
        rows.Scan(p.AddressLine1, p.City, p.Postcode, p.PropertyType, at, pid);
        // The row after a full page is read only to learn that it exists. The cursor is made from
        // lastAt and lastID, the last row kept, so the next page begins with this one.
        if (d.Properties.size() == static_cast<std::size_t>(kConsoleListPage)) {
          d.PropertiesNext = consoleCursorText(lastAt, lastID);
          break;
        }
        lastAt = at;
        lastID = store::NormalizeID(pid);
        d.Properties.push_back(std::move(p));
      }
    });
  } catch (const std::exception& e) {
    // Properties read before the error stay on the page.
    logging::Warn("OverlordOwnerDetail: properties", {{"err", e.what()}});
  }
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT method, COALESCE(ip, ''), created_at FROM login_events WHERE owner_id = $1::uuid "
          "ORDER BY created_at DESC, id LIMIT 10",
          {*id});
      while (rows.Next()) {
        html::LoginEvent e;
        runtime::TimePoint at;
        rows.Scan(e.Method, e.IP, at);
        // The same now serves these ages and the usage periods below, so both count from one
        // moment.
        e.CreatedAt = html::loginAgeText(at, now);
        d.LoginEvents.push_back(std::move(e));
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("OverlordOwnerDetail: logins", {{"err", e.what()}});
  }
  // The usage, with the account's property and tenancy counts as the scheduled job last counted them.
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto& u = d.Usage;
      // One row holds all eight figures and Scan fills them by position, so a column added here
      // needs its variable at the same place there. The last one goes to the owner and not to the
      // usage. The periods are 168 and 720 hours back from now, not calendar days.
      q.QueryRow(
           "SELECT "
           "(SELECT COUNT(*) FROM login_events WHERE owner_id = $1::uuid AND created_at >= $2), "
           "(SELECT COUNT(*) FROM login_events WHERE owner_id = $1::uuid AND created_at >= $3), "
           "(SELECT COUNT(*) FROM login_events WHERE owner_id = $1::uuid), "
           "(SELECT COUNT(*) FROM documents WHERE owner_id = $1::uuid), "
           "(SELECT COALESCE(SUM(size_bytes), 0) FROM documents WHERE owner_id = $1::uuid), " +
               money::lineCountSQL() + ", " + money::accountTenancyCountSQL("$1::uuid") + ", " +
               money::accountPropertyCountSQL("$1::uuid"),
           {*id, now - std::chrono::hours(24 * 7), now - std::chrono::hours(24 * 30)})
          .Scan(u.LoginsLast7Days, u.LoginsLast30Days, u.LoginsAllTime, u.DocCount, u.DocStorageBytes,
                u.TransactionCount, u.TenancyCount, o.PropertyCount);
    });
  } catch (const std::exception& e) {
    logging::Warn("OverlordOwnerDetail: usage", {{"err", e.what()}});
    // Clears whatever a failed Scan had already filled, so no mix of real and unset figures is
    // shown.
    d.Usage = {};
  }
  d.IsPendingDeletion = o.DeletionRequestedAt.has_value();
  d.IsLocked = o.LockedAt.has_value();
  auto shell = shellFor(h, req, "Owner: " + o.FullName);
  render(res, req, [&](html::Html& p) { html::OverlordOwnerDetailPage(p, req.ctx, shell, d); });
}

namespace {

// One change to the account row and its audit entry, in one transaction: no row changed means no
// such account, and then nothing is recorded.
// The update takes the id as $1 and, when stamped, the time as $2.
void ownerAction(Handler& h, http::Request& req, http::Response& res, std::string_view update, bool stamped,
                 const char* action, const char* logName, std::string_view done) {
  auto id = accountID(req, res);
  if (!id) return;
  const std::string back = "/overlord/owners/" + *id;
  bool found = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The values have to match the statement's placeholders, so an update without $2 must be run
      // unstamped.
      found = (stamped ? q.Exec(update, {*id, h.clock().Now()}) : q.Exec(update, {*id})) > 0;
      if (found) auditLogTx(q, h, req, action, "owner", *id);
    });
  } catch (const std::exception& e) {
    logging::Error(std::string(logName) + ": update", {{"err", e.what()}});
    return redirectFlash(res, back, "flashErr", "Database error");
  }
  // An unknown account has no page of its own: the list says so.
  if (!found) return redirectFlash(res, "/overlord/owners", "flashErr", "Account not found");
  logging::Info(std::string(logName) + ": done", {{"owner_id", *id}, {"admin_id", req.ctx.adminID}});
  redirectFlash(res, back, "flash", done);
}

}  // namespace

void OverlordOwnerDisableTOTP(Handler& h, http::Request& req, http::Response& res) {
  ownerAction(h, req, res, "UPDATE owners SET totp_enabled = false, totp_secret = '' WHERE id = $1::uuid", false,
              "disable_totp", "OverlordOwnerDisableTOTP", "2FA disabled");
}

// The update also matches an account without a deletion request, so repeating it is again recorded
// and reported as done.
void OverlordOwnerReactivate(Handler& h, http::Request& req, http::Response& res) {
  ownerAction(h, req, res, "UPDATE owners SET deletion_requested_at = NULL, updated_at = $2 WHERE id = $1::uuid", true,
              "reactivate", "OverlordOwnerReactivate", "Account reactivated");
}

// Time and reason are cleared together, so that no reason outlives its lock.
void OverlordOwnerUnlock(Handler& h, http::Request& req, http::Response& res) {
  ownerAction(h, req, res,
              "UPDATE owners SET locked_at = NULL, locked_reason = NULL, updated_at = $2 WHERE id = $1::uuid", true,
              "unlock", "OverlordOwnerUnlock", "Account unlocked");
}

void OverlordImpersonate(Handler& h, http::Request& req, http::Response& res) {
  auto id = accountID(req, res);
  if (!id) return;
  const std::string back = "/overlord/owners/" + *id;
  std::string token;
  try {
    // The token is signed first, so an audit entry is written only when there is a token to hand
    // out. It goes into a cookie only after the account has been found, and it is made from the
    // operator's id and session as well as the account's id.
    token = auth::SignImpersonateToken(*id, req.ctx.adminID, req.ctx.adminSessionID, h.cfg().SecretKey, h.clock());
  } catch (const std::exception& e) {
    logging::Error("OverlordImpersonate: sign token", {{"err", e.what()}});
    return redirectFlash(res, back, "flashErr", "Server error");
  }
  bool found = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      std::int64_t n = 0;
      q.QueryRow("SELECT COUNT(*) FROM owners WHERE id = $1::uuid", {*id}).Scan(n);
      found = n > 0;
      // Recorded in the same transaction that finds the account. If the entry fails, control goes
      // to the catch and no cookie is set.
      if (found) auditLogTx(q, h, req, "impersonate", "owner", *id);
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordImpersonate: audit", {{"err", e.what()}});
    return redirectFlash(res, back, "flashErr", "Database error");
  }
  // An unknown account has no page of its own: the list says so.
  if (!found) return redirectFlash(res, "/overlord/owners", "flashErr", "Account not found");
  http::Cookie c =
      auth::AuthCookie(req, auth::kImpersonateCookie, std::move(token), static_cast<int>(auth::kImpersonateLifetime));
  // With a domain the cookie also reaches the subdomains; without a configured one it stays with
  // the host that set it.
  if (!h.cfg().AppDomain.empty()) c.domain = "." + h.cfg().AppDomain;
  res.SetCookie(c);
  logging::Info("OverlordImpersonate: started", {{"admin_id", req.ctx.adminID}, {"owner_id", *id}});
  res.Redirect("/app/", 303);
}

// ---- applicant accounts ----

void OverlordApplicantsList(Handler& h, http::Request& req, http::Response& res) {
  const std::string q = trimSpace(req.Query("q"));
  const std::string after = req.Query("after");
  std::optional<ConsoleCursor> cursor = after.empty() ? std::nullopt : parseConsoleCursor(after);
  // This list is ordered by creation time, so a cursor without a time marks no place in it and is
  // dropped; the first page is shown.
  if (cursor && !cursor->at) cursor.reset();
  html::ApplicantListPage page;
  page.paged = cursor.has_value();
  std::string filter = " WHERE 1 = 1";
  std::vector<store::Arg> args;
  args.reserve(3);
  if (!q.empty()) {
    // The pattern is the first value added, so it is $1 and serves both columns.
    args.push_back(containsPattern(q));
    filter += " AND (lower(email) LIKE lower($1) ESCAPE '\\' OR lower(full_name) LIKE lower($1) ESCAPE '\\')";
  }
  // Copied before the cursor's values are added: the total covers all matches and not just those
  // after the cursor, and its statement has no placeholders for them.
  std::vector<store::Arg> countArgs = args;
  std::string sql = "SELECT id::text, email, full_name, email_verified_at, created_at FROM tenant_profiles" + filter;
  if (cursor) {
    args.push_back(*cursor->at);
    args.push_back(cursor->id);
    // The numbers come from the length of the list: $2 and $3 after a search pattern, $1 and $2
    // without one.
    const std::string at = "$" + std::to_string(args.size() - 1), cid = "$" + std::to_string(args.size());
    // Both sort keys run downwards, so the next rows have an earlier time, or the same time and a
    // lower id.
    sql += " AND (created_at < " + at + " OR (created_at = " + at + " AND id < " + cid + "::uuid))";
  }
  sql += " ORDER BY created_at DESC, id DESC LIMIT " + std::to_string(kConsoleListPage + 1);
  try {
    h.DB->WithAdminRead([&](store::Querier& tx) {
      tx.QueryRow("SELECT COUNT(*) FROM tenant_profiles" + filter, countArgs).Scan(page.total);
      auto rows = tx.Query(sql, args);
      while (rows.Next()) {
        html::OverlordApplicant a;
        rows.Scan(a.ID, a.Email, a.FullName, a.EmailVerifiedAt, a.CreatedAt);
        page.rows.push_back(std::move(a));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordApplicantsList: query", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  if (page.rows.size() > static_cast<size_t>(kConsoleListPage)) {
    page.rows.resize(kConsoleListPage);
    page.next = consoleCursorText(page.rows.back().CreatedAt, page.rows.back().ID);
  }
  auto shell = shellFor(h, req, "Applicants");
  render(res, req, [&](html::Html& p) { html::OverlordApplicantsPage(p, req.ctx, shell, q, page); });
}

void OverlordApplicantCreate(Handler& h, http::Request& req, http::Response& res) {
  // $5 fills the verification, creation and update times, so a new profile starts with all three
  // equal.
  createAccount(h, req, res,
                {"/overlord/applicants", "OverlordApplicantCreate",
                 "INSERT INTO tenant_profiles (id, email, full_name, password_hash, email_verified_at, created_at, "
                 "updated_at) VALUES ($1::uuid, $2, $3, $4, $5, $5, $5)",
                 "create_applicant", "tenant_profile", "profile_id", "Applicant created: "});
}

void OverlordApplicantDetail(Handler& h, http::Request& req, http::Response& res) {
  auto id = accountID(req, res);
  if (!id) return;
  html::OverlordApplicantDetailData d;
  auto& p = d.Profile;
  try {
    bool found = false;
    h.DB->WithAdminRead([&](store::Querier& q) {
      // COALESCE turns NULL into an empty text or 0 for those fields; the verification time is
      // read as it is, since its absence means not verified.
      found = q.QueryRow(
                   "SELECT id::text, email, full_name, COALESCE(phone, ''), email_verified_at, "
                   "COALESCE(date_of_birth::text, ''), COALESCE(current_address, ''), COALESCE(employment_status, ''), "
                   "COALESCE(employer_name, ''), COALESCE(job_title, ''), COALESCE(annual_income_cents, 0), "
                   "COALESCE(bio, ''), COALESCE(google_id, ''), created_at, updated_at "
                   "FROM tenant_profiles WHERE id = $1::uuid",
                   {*id})
                  .TryScan(p.ID, p.Email, p.FullName, p.Phone, p.EmailVerifiedAt, p.DateOfBirth, p.CurrentAddress,
                           p.EmploymentStatus, p.EmployerName, p.JobTitle, p.AnnualIncomeCents, p.Bio, p.GoogleID,
                           p.CreatedAt, p.UpdatedAt);
    });
    // Tested outside the callback, because a return inside it would leave only the lambda.
    if (!found) {
      res.Error("404 page not found", 404);
      return;
    }
  } catch (const std::exception& e) {
    logging::Error("OverlordApplicantDetail: profile", {{"err", e.what()}});
    res.Error("404 page not found", 404);
    return;
  }
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT id::text, recipient_email, COALESCE(recipient_name, ''), share_type, revoked_at IS NOT NULL, "
          "created_at, expires_at, first_viewed_at FROM profile_shares WHERE tenant_profile_id = $1::uuid "
          "ORDER BY created_at DESC, id",
          {*id});
      while (rows.Next()) {
        html::OverlordApplicantShare s;
        rows.Scan(s.ID, s.RecipientEmail, s.RecipientName, s.ShareType, s.Revoked, s.CreatedAt, s.ExpiresAt,
                  s.FirstViewedAt);
        d.Shares.push_back(std::move(s));
      }
      // Runs after the shares in the same block, so an error there leaves both counts unread as
      // well.
      q.QueryRow(
           "SELECT (SELECT COUNT(*) FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid), "
           "(SELECT COUNT(*) FROM tenant_applications WHERE tenant_profile_id = $1::uuid)",
           {*id})
          .Scan(d.DocCount, d.ApplicationCount);
    });
  } catch (const std::exception& e) {
    logging::Warn("OverlordApplicantDetail: shares and counts", {{"err", e.what()}});
  }
  auto shell = shellFor(h, req, "Applicant: " + p.FullName);
  const auto now = h.clock().Now();
  render(res, req,
         [&](html::Html& out) { html::OverlordApplicantDetailPage(out, req.ctx, shell, d, h.cfg().AppDomain, now); });
}

namespace {

// The counterpart of ownerAction for applicant profiles. The update gets the id as $1 and the time
// as $2, and the values in extra continue from $3. Whether the profile exists is counted after the
// update and not taken from the number of rows changed.
void applicantAction(Handler& h, http::Request& req, http::Response& res, std::string_view update,
                     std::vector<store::Arg> extra, const char* action, const char* logName, std::string_view done) {
  auto id = accountID(req, res);
  if (!id) return;
  const std::string back = "/overlord/applicants/" + *id;
  bool found = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      std::vector<store::Arg> args{*id, h.clock().Now()};
      for (auto& a : extra) args.push_back(a);
      q.Exec(update, args);
      // The verify update changes nothing on a verified account: whether the account exists decides.
      std::int64_t n = 0;
      q.QueryRow("SELECT COUNT(*) FROM tenant_profiles WHERE id = $1::uuid", {*id}).Scan(n);
      found = n > 0;
      // Verifying an address a second time is therefore recorded and answered as done, though no
      // row changed.
      if (found) auditLogTx(q, h, req, action, "tenant_profile", *id);
    });
  } catch (const std::exception& e) {
    logging::Error(std::string(logName) + ": update", {{"err", e.what()}});
    return redirectFlash(res, back, "flashErr", "Database error");
  }
  // An unknown account has no page of its own: the list says so.
  if (!found) return redirectFlash(res, "/overlord/applicants", "flashErr", "Account not found");
  logging::Info(std::string(logName) + ": done", {{"admin", req.ctx.adminID}, {"profile", *id}});
  redirectFlash(res, back, "flash", done);
}

}  // namespace

void OverlordApplicantSetPassword(Handler& h, http::Request& req, http::Response& res) {
  // applicantAction checks the id again. Checking it here first spares the hashing for a malformed
  // id and gives the refusals below an address to return to.
  auto id = accountID(req, res);
  if (!id) return;
  const std::string back = "/overlord/applicants/" + *id;
  const std::string password = req.FormValue("password");
  if (password.empty()) return redirectFlash(res, back, "flashErr", "Password is required");
  if (auto why = auth::validatePassword(password)) return redirectFlash(res, back, "flashErr", *why);
  std::string hash;
  try {
    hash = hashPassword(password);
  } catch (const std::exception& e) {
    logging::Error("OverlordApplicantSetPassword: hash", {{"err", e.what()}});
    return redirectFlash(res, back, "flashErr", "Could not hash password");
  }
  // A new password ends every session the applicant had open, as a reset does.
  applicantAction(h, req, res,
                  "UPDATE tenant_profiles SET password_hash = $3, session_generation = session_generation + 1, "
                  "updated_at = $2 WHERE id = $1::uuid",
                  {hash}, "set_applicant_password", "OverlordApplicantSetPassword", "Password updated");
}

// The condition on NULL keeps the time of the first verification. The pending token and its expiry
// are cleared in the same step, so an earlier token is no longer stored to be matched.
void OverlordApplicantVerifyEmail(Handler& h, http::Request& req, http::Response& res) {
  applicantAction(h, req, res,
                  "UPDATE tenant_profiles SET email_verified_at = $2, updated_at = $2, email_verify_token = NULL, "
                  "email_verify_expires_at = NULL WHERE id = $1::uuid AND email_verified_at IS NULL",
                  {}, "verify_applicant_email", "OverlordApplicantVerifyEmail", "Email verified");
}

// An applicant-portal session for the operator, marked as the operator's, 15 minutes, not renewed.
void OverlordApplicantImpersonate(Handler& h, http::Request& req, http::Response& res) {
  auto id = accountID(req, res);
  if (!id) return;
  const std::string back = "/overlord/applicants/" + *id;
  std::string email;
  std::int64_t generation = 0;
  bool found = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The generation is read for the token. Setting a new password raises it, for example from 3
      // to 4, so a token signed with 3 no longer carries the current one.
      found = q.QueryRow("SELECT email, session_generation FROM tenant_profiles WHERE id = $1::uuid", {*id})
                  .TryScan(email, generation);
      if (found) auditLogTx(q, h, req, "impersonate_applicant", "tenant_profile", *id, {{"email", email}});
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordApplicantImpersonate: read", {{"err", e.what()}});
    return redirectFlash(res, back, "flashErr", "Database error");
  }
  // An unknown account has no page of its own: the list says so.
  if (!found) return redirectFlash(res, "/overlord/applicants", "flashErr", "Profile not found");
  std::string token;
  try {
    // Signing has to wait for the generation, so here the audit entry is already written when the
    // token is made.
    token = auth::SignApplicantOperatorToken(*id, req.ctx.adminID, req.ctx.adminSessionID, h.cfg().SecretKey, h.clock(),
                                             generation);
  } catch (const std::exception& e) {
    logging::Error("OverlordApplicantImpersonate: sign token", {{"err", e.what()}});
    return redirectFlash(res, back, "flashErr", "Server error");
  }
  http::Cookie c = auth::AuthCookie(req, auth::kApplicantCookie, std::move(token),
                                    static_cast<int>(auth::kApplicantOperatorLifetime));
  // The page opened next is on the "apply" host under this domain. A cookie without a domain
  // returns only to the host that set it, so this one is widened to the whole domain.
  if (!h.cfg().AppDomain.empty()) c.domain = "." + h.cfg().AppDomain;
  res.SetCookie(c);
  logging::Info("OverlordApplicantImpersonate: started",
                {{"admin_id", req.ctx.adminID}, {"profile_id", *id}, {"email", email}});
  res.Redirect("https://apply." + h.cfg().AppDomain + "/apply/dashboard", 303);
}

}  // namespace handler
