// The owner portal. Codes and session tokens are 32 random bytes as hex, stored only as the SHA-256
// of that text; a code lives 10 minutes and is spent by the POST of the link's page (a mail scanner's
// GET changes nothing); a session lives 2 hours in a cookie bound to the contact's path.
#include "handler/pm/owner_portal.h"

#include <algorithm>
#include <chrono>

#include "handler/activity.h"
#include "handler/alert.h"
#include "handler/content_disposition.h"
#include "handler/documents/documents.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/pm/statements.h"
#include "http/content.h"
#include "jurisdiction/config.h"
#include "mailer/mailer.h"
#include "middleware/ratelimit.h"
#include "model/text.h"
#include "rent/schedule.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "statements/statements.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/pm/owner_portal.h"

namespace handler {
namespace {

// The name is the same for every contact; the path set at sign-in tells the cookies apart, so one
// browser can hold sessions for several contacts at once.
constexpr std::string_view kCookie = "tb_portal_session";
// Added to the clock when a code is stored. The check at sign-in wants an expiry later than now,
// so a code stored at 14:00 works at 14:09 and no longer at 14:10.
constexpr auto kCodeLife = std::chrono::minutes{10};
// Sets both the expiry of the session row and that of the cookie. The row decides whether a
// session is live, the cookie's date only when the browser drops it.
constexpr auto kSessionLife = std::chrono::hours{2};

// The 32 bytes become 64 hex digits, which need no escaping in a link's path or in a cookie. The
// caller holds the only clear copy: what it stores is the hash.
std::string newToken() {
  unsigned char raw[32];
  runtime::RandomBytes(raw, sizeof raw);
  return runtime::Hex(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes of non-ASCII text can have where char is signed.
std::string ownerPortalLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Missing values arrive here as empty strings, since the query replaces nulls, so callers test
// with empty(). The display name is the first non-null of the company name, the full name, the
// manager's email and a fixed phrase.
struct PortalContact {
  std::string ownerID, name, email, display, subdomain;
};

// The contact with its manager, read across accounts; nullopt when none.
std::optional<PortalContact> findContact(Handler& h, const std::string& contactID) {
  // Text that is not a UUID would make the cast in the query fail with a database error; stopping
  // here lets it count as a contact that does not exist.
  if (!runtime::Valid(contactID)) return std::nullopt;
  std::optional<PortalContact> out;
  h.DB->WithAdmin([&](store::Querier& q) {
    PortalContact c;
    if (q.QueryRow(
             "SELECT c.owner_id::text, c.name, COALESCE(c.email, ''), COALESCE(o.pm_company_name, o.full_name, o.email, "
             "'Your property manager'), COALESCE(o.subdomain, '') FROM landlord_contacts c JOIN owners o ON o.id = c.owner_id "
             "WHERE c.id = $1::uuid",
             {store::NormalizeID(contactID)})
            .TryScan(c.ownerID, c.name, c.email, c.display, c.subdomain)) {
      // Normalised so that callers can compare it as plain text with a manager id they have
      // normalised themselves.
      c.ownerID = store::NormalizeID(c.ownerID);
      out = c;
    }
  });
  return out;
}

// The manager's own subdomain is used only on a hosted server with both a subdomain and an
// AppDomain; every other case falls back to the public base. The result can be empty, so callers
// check it before they build a link to send.
std::string baseFor(Handler& h, const std::string& subdomain) {
  const auto& cfg = h.cfg();
  if (!cfg.IsSelfHosted() && !subdomain.empty() && !cfg.AppDomain.empty())
    return "https://" + subdomain + "." + cfg.AppDomain;
  return cfg.PublicBase();
}

// The manager of a live session of this contact; empty when none.
std::string sessionOwner(Handler& h, http::Request& req, const std::string& contactID) {
  auto c = req.Cookie(std::string(kCookie));
  // Without a cookie there is nothing to look up, and the database is not asked.
  if (!c || c->empty()) return "";
  std::string owner;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // Hash, contact and expiry must all match in one row: a cookie replayed under another
      // contact's path finds nothing, and an expired row gives no access even while it is still in
      // the table.
      if (!q.QueryRow(
                "SELECT owner_id::text FROM owner_portal_sessions WHERE token_hash = $1 AND contact_id = $2::uuid "
                "AND expires_at > $3",
                {hashPortalToken(*c), contactID, h.clock().Now()})
               .TryScan(owner))
        owner.clear();
    });
  } catch (const std::exception&) {
    // A failed read counts as no session, so a database error leads to the sign-in step and never
    // to the portal's data.
    owner.clear();
  }
  return owner.empty() ? owner : store::NormalizeID(owner);
}

// The flash text goes into the query unescaped, which works because the callers pass fixed message
// keys.
std::string toPortal(const std::string& contactID, std::string_view flash = {}) {
  return "/owner/" + contactID + (flash.empty() ? std::string() : "?flash=" + std::string(flash));
}

}  // namespace

// Codes and session tokens are both stored and looked up through this one function, so changing it
// would leave every pending code and live session without a match. Finding a row by equality needs
// the same output for the same token each time, hence no salt; the tokens are random enough to do
// without one.
std::string hashPortalToken(std::string_view token) { return sha256Hex(token); }

// Clears the count kept per contact and the one kept per client address together, since a request
// for a code has to pass both.
void ResetOwnerPortalLimiters() {
  middleware::ProcessLimiter(middleware::Limit::OwnerPortalCode).Reset();
  middleware::ProcessLimiter(middleware::Limit::OwnerPortalAddress).Reset();
}

// A failed read, an unknown manager and a null subdomain all end the same way, with the server's
// public base, so a page that only shows the address still renders.
std::string portalBase(Handler& h, std::string_view managerID) {
  std::optional<std::string> subdomain;
  try {
    h.DB->QueryRowNoRLS("SELECT subdomain FROM owners WHERE id = $1::uuid", {store::NormalizeID(managerID)})
        .TryScan(subdomain);
  } catch (const std::exception&) {
  }
  return baseFor(h, subdomain.value_or(""));
}

void contactPortalSection(Handler& h, html::Html& b, const http::RequestContext& ctx, const html::LandlordContact& c) {
  const std::string base = portalBase(h, ctx.ownerID);
  // An empty base is passed on as empty rather than joined with the path, which would give the
  // card an address without a host.
  html::PMContactPortalSection(b, ctx, c.ID, c.Email && !c.Email->empty(),
                               base.empty() ? base : base + "/owner/" + c.ID);
}

// The portal address needs nothing made: the card shows it, so this only confirms it is ready to share,
// for the manager's own contact, and says so only where the server has a public address to share.
void UIPMGeneratePortalToken(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw), manager = store::NormalizeID(req.ctx.ownerID);
  auto c = findContact(h, id);
  // findContact reads across accounts, so the ownership test has to be made here. Another
  // manager's contact gets the same 404 as a missing one, which does not reveal that the id
  // exists.
  if (!c || c->ownerID != manager) return res.Error(kNotFound, 404);
  const bool shareable = !baseFor(h, c->subdomain).empty();
  uiRedirect(res, req,
             "/app/pm/contacts/" + id +
                 "?flash=" + (shareable ? "pm.portal.url_ready" : "ERR:pm.portal.no_public_url") + "#owner-portal");
}

// Mails the portal's plain address with no code in it, so the link does not expire and grants
// nothing by itself: the contact still asks for a code there. Mail address, public base and mail
// transport are checked in turn, each with its own message, before anything is sent.
void UIPMSendPortalLink(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw), manager = store::NormalizeID(req.ctx.ownerID);
  // Every outcome after the contact is known goes back to its card. The ERR: prefix marks a
  // failure, and the fragment comes last because a query placed after it would not reach the
  // server.
  auto back = [&](std::string_view key, bool err) {
    uiRedirect(res, req,
               "/app/pm/contacts/" + id + "?flash=" + (err ? std::string("ERR:") : std::string()) + std::string(key) +
                   "#owner-portal");
  };
  auto c = findContact(h, id);
  if (!c || c->ownerID != manager) return res.Error(kNotFound, 404);
  if (c->email.empty()) return back("pm.portal.no_email", true);
  const std::string base = baseFor(h, c->subdomain);
  if (base.empty()) return back("pm.portal.no_public_url", true);
  auto sender = mailSender(h, "owner_portal_link", manager);
  if (!sender) return back("pm.portal.no_mail", true);
  auto mail = html::PMPortalWelcomeEmail(req.ctx, c->display, c->name, base + "/owner/" + id, h.cfg().PublicBase());
  try {
    sender->SendHTML(c->email, mail.Subject, mail.HTML, stripHTMLForText(mail.HTML));
  } catch (const std::exception& e) {
    logging::Error("UIPMSendPortalLink: send", {{"contact", id}, {"err", e.what()}});
    return back("pm.portal.send_failed", true);
  }
  logging::Info("UIPMSendPortalLink: sent", {{"owner", manager}, {"contact", id}});
  back("pm.portal.link_sent", false);
}

// Cancels the pending code and ends the live sessions. It does not close the portal to the
// contact, who can ask for a new code at its own address.
void UIPMRevokePortalToken(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw), manager = store::NormalizeID(req.ctx.ownerID);
  std::int64_t found = 0;
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      found = q.Exec(
          "UPDATE landlord_contacts SET portal_token = NULL, portal_token_expires_at = NULL, updated_at = $3 "
          "WHERE id = $1::uuid AND owner_id = $2::uuid",
          {id, manager, h.clock().Now()});
      // The update above matches only a contact of this manager, so its row count guards the
      // delete and, after the block, chooses between the 404 and the confirmation.
      if (found)
        q.Exec("DELETE FROM owner_portal_sessions WHERE contact_id = $1::uuid AND owner_id = $2::uuid", {id, manager});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMRevokePortalToken", {{"contact", id}, {"err", e.what()}});
    return uiRedirect(res, req, "/app/pm/contacts/" + id + "?flash=ERR:flash.generic_error#owner-portal");
  }
  if (!found) return res.Error(kNotFound, 404);
  uiRedirect(res, req, "/app/pm/contacts/" + id + "?flash=pm.portal.sessions_revoked#owner-portal");
}

namespace {

// The contact's look-up, its code and its mail, after the answer: a code only for the contact's
// own address, three codes an hour for one contact.
void sendPortalCode(Handler& h, const http::RequestContext& ctx, const std::string& contactID,
                    const std::string& email) {
  // The visitor has already been answered when this runs, so each way out only logs or returns,
  // and exceptions are caught here because no request is left to report them to.
  std::optional<PortalContact> c;
  try {
    c = findContact(h, contactID);
  } catch (const std::exception& e) {
    logging::Error("portal OTP: contact read", {{"contact", contactID}, {"err", e.what()}});
    return;
  }
  // The typed address was trimmed and lower-cased by the request handler; lower-casing the stored
  // one as well makes the comparison ignore capitals.
  if (!c || c->email.empty() || ownerPortalLower(c->email) != email) {
    if (c) logging::Info("portal OTP: email mismatch", {{"contact", contactID}});
    return;
  }
  // These checks, like the address match above, come before the limiter, so wrong guesses at the
  // address or a server without mail do not use up the contact's three codes an hour.
  const std::string base = baseFor(h, c->subdomain);
  auto sender = mailSender(h, "owner_portal_code");
  if (base.empty() || !sender) {
    logging::Warn("portal OTP: no public address or mail transport", {{"contact", contactID}});
    return;
  }
  // A pending code is replaced at most three times an hour.
  if (!rateLimits(h).Allow(middleware::Limit::OwnerPortalCode, contactID)) {
    logging::Info("portal OTP: limited", {{"contact", contactID}});
    return;
  }
  // A code is mailed only once it is stored: a contact removed meanwhile gets none.
  std::string code;
  std::int64_t saved = 0;
  try {
    code = newToken();
    h.DB->WithAdmin([&](store::Querier& q) {
      const auto now = h.clock().Now();
      // The contact row has room for one code, so storing a new one makes any code mailed earlier
      // useless, even within its ten minutes.
      saved = q.Exec(
          "UPDATE landlord_contacts SET portal_token = $2, portal_token_expires_at = $3, updated_at = $4 WHERE id = $1::uuid",
          {contactID, hashPortalToken(code), now + kCodeLife, now});
    });
  } catch (const std::exception& e) {
    logging::Error("portal OTP: save", {{"contact", contactID}, {"err", e.what()}});
    return;
  }
  if (saved != 1) {
    logging::Warn("portal OTP: contact gone before its code was stored", {{"contact", contactID}});
    return;
  }
  // The clear code leaves the server only in this mail; the row holds its hash, so a lost link
  // cannot be rebuilt and a new code must be requested.
  auto mail = html::PMPortalOTPEmail(ctx, c->display, c->name, base + "/owner/" + contactID + "/verify/" + code,
                                     h.cfg().PublicBase());
  try {
    sender->SendHTML(c->email, mail.Subject, mail.HTML, stripHTMLForText(mail.HTML));
  } catch (const std::exception& e) {
    // The stored code stays until it expires or is replaced. The visitor has already been told to
    // expect a mail, so this log line is the only trace of the failure.
    logging::Error("portal OTP: send email", {{"contact", contactID}, {"err", e.what()}});
  }
}

}  // namespace

void UIPMOwnerPortalRequestAccess(Handler& h, http::Request& req, http::Response& res) {
  const std::string contactID = store::NormalizeID(req.Param("contactID"));
  // Put in the form sendPortalCode compares with: lower case and without surrounding spaces. A
  // field of spaces only becomes empty and is refused below.
  const std::string email = model::TrimSpace(ownerPortalLower(req.FormValue("email")));
  if (contactID.empty() || email.empty()) return res.Error(kNotFound, 404);
  const std::string done = toPortal(contactID, "pm.portal.otp_sent");
  // Every address answers alike and after the same work: ten requests an hour from one client
  // address, then the answer; whether the contact and its address exist is looked up only after it.
  if (rateLimits(h).Allow(middleware::Limit::OwnerPortalAddress, middleware::RateLimitClientKey(req)))
    runtime::Go("ownerPortalCode", [&h, ctx = req.ctx, contactID, email] { sendPortalCode(h, ctx, contactID, email); });
  // Status 303 turns the form's POST into a GET, so reloading the page that follows does not ask
  // for another code.
  res.Redirect(done, 303);
}

// Does not test the code: an expired or spent one gets the same page and is refused only when that
// page is posted. The contact is read just for the manager's display name, and a failed read
// answers like an unknown contact.
void UIPMOwnerPortalVerifyPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string contactID = store::NormalizeID(req.Param("contactID")), otp = req.Param("token");
  if (contactID.empty() || otp.empty()) return res.Error(kNotFound, 404);
  std::optional<PortalContact> c;
  try {
    c = findContact(h, contactID);
  } catch (const std::exception&) {
  }
  if (!c) return res.Error(kNotFound, 404);
  // This page's own address contains the code; without the header a browser could pass it on in
  // the Referer of later requests.
  res.headers.Set("Referrer-Policy", "no-referrer");
  render(res, req, [&](html::Html& b) {
    html::PMOwnerPortalVerifyPage(b, req.ctx, c->display, "/owner/" + contactID + "/verify/" + otp);
  });
}

void UIPMOwnerPortalVerify(Handler& h, http::Request& req, http::Response& res) {
  const std::string contactID = store::NormalizeID(req.Param("contactID")), otp = req.Param("token");
  if (contactID.empty() || otp.empty()) return res.Error(kNotFound, 404);
  // Checked before any SQL, where the cast would fail and turn a malformed link into a server
  // error.
  if (!runtime::Valid(contactID)) return res.Redirect(toPortal(contactID, "pm.portal.otp_expired"), 303);
  // Becomes the session token, separate from the mailed code: its hash goes into the session row
  // and its clear text into the cookie.
  const std::string token = newToken();
  std::string owner;
  try {
    // The code is spent and the session made in one transaction: a code yields at most one session.
    h.DB->WithAdmin([&](store::Querier& q) {
      const auto now = h.clock().Now();
      // Finds the manager for this contact, code and unexpired time. When nothing matches, owner
      // stays empty, and that is what reports the failure after the transaction.
      if (!q.QueryRow("SELECT owner_id::text FROM landlord_contacts WHERE id = $1::uuid AND portal_token = $2 AND "
                      "portal_token_expires_at > $3",
                      {contactID, hashPortalToken(otp), now})
               .TryScan(owner))
        return;
      // Repeating the code in the condition settles a double submit: both requests may have read
      // the code above, but only one can still match it and change the row. The other sees a count
      // of zero and makes no session.
      if (q.Exec(
              "UPDATE landlord_contacts SET portal_token = NULL, portal_token_expires_at = NULL, updated_at = $3 WHERE id = $1::uuid "
              "AND portal_token = $2",
              {contactID, hashPortalToken(otp), now}) != 1) {
        // The read above has already filled owner, so it must be emptied here or the code below
        // would set a cookie for a session that was never stored.
        owner.clear();
        return;
      }
      owner = store::NormalizeID(owner);
      // Each sign-in clears this contact's expired rows. Live ones stay, so signing in on a second
      // device does not end the session on the first.
      q.Exec("DELETE FROM owner_portal_sessions WHERE contact_id = $1::uuid AND expires_at <= $2", {contactID, now});
      q.Exec(
          "INSERT INTO owner_portal_sessions (id, contact_id, owner_id, token_hash, expires_at, created_ip) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, $4, $5, $6)",
          {runtime::New(), contactID, owner, hashPortalToken(token), now + kSessionLife, req.ctx.clientIP});
    });
  } catch (const std::exception& e) {
    logging::Error("portal verify: create session", {{"contact", contactID}, {"err", e.what()}});
    return res.Error(html::T(req.ctx, "pm.portal.server_error"), 500);
  }
  if (owner.empty()) {
    logging::Warn("portal verify: OTP not found or expired", {{"contact", contactID}});
    return res.Redirect(toPortal(contactID, "pm.portal.otp_expired"), 303);
  }
  http::Cookie cookie;
  cookie.name = std::string(kCookie);
  cookie.value = token;
  // Browsers compare cookie paths by exact case, so this uses the same normalised id as the
  // redirect below. It limits the cookie to this contact's portal page and the addresses under it.
  cookie.path = "/owner/" + contactID;
  cookie.expires = http::HTTPDate(std::chrono::system_clock::to_time_t(h.clock().Now() + kSessionLife));
  cookie.httpOnly = true;
  cookie.secure = true;
  // Lax still sends the cookie when the contact follows a link to the portal from a mail, but not
  // with a form posted from another site. HttpOnly keeps it from page scripts and Secure from
  // plain HTTP.
  cookie.sameSite = http::SameSite::Lax;
  res.SetCookie(cookie);
  res.Redirect(toPortal(contactID), 303);
}

void UIPMOwnerPortal(Handler& h, http::Request& req, http::Response& res) {
  const std::string contactID = store::NormalizeID(req.Param("contactID"));
  std::optional<PortalContact> c;
  try {
    c = findContact(h, contactID);
  } catch (const std::exception&) {
  }
  if (!c) return res.Error(kNotFound, 404);
  const std::string flash = req.Query("flash");
  // The session's manager must be the one the contact belongs to now. No session gives an empty
  // string, which differs too, so both cases show the form that asks for a code and none of the
  // data below is read.
  if (sessionOwner(h, req, contactID) != c->ownerID)
    return render(res, req,
                  [&](html::Html& b) { html::PMOwnerPortalOTPPage(b, req.ctx, c->display, flash, contactID); });

  html::OwnerPortalData d;
  d.ContactID = contactID;
  d.ContactName = c->name;
  d.PMCompany = c->display;
  const std::string manager = c->ownerID;
  const auto& rules = ownerJurisdiction(h, manager);
  // The day is taken in the manager's jurisdiction, not from the server's own date, and decides
  // which tenancy and which rent count as in force.
  const std::string today = rules.Now(h.clock()).DateText();
  try {
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      // The rent in force today: its weekly figure, and the amount per period of its frequency as set.
      static const std::string sql =
          "SELECT p.id::text, p.address_line1 || COALESCE(', ' || p.city, ''), COALESCE(p.property_type, ''), p.bedrooms, "
          "t.id IS NOT NULL, COALESCE(t.end_date::text, ''), " +
          rent::RentInForceColumnsSQL("rs") +
          " FROM properties p LEFT JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id AND t.start_date <= $3::date "
          "AND (t.end_date IS NULL OR t.end_date >= $3::date) " +
          rent::RentInForceJoinSQL("p.id", "p.owner_id", "$3::date", "rs") +
          " WHERE p.owner_id = $1::uuid AND p.landlord_contact_id = $2::uuid "
          "ORDER BY p.city, p.address_line1, p.id";
      // The left join keeps a property without a tenancy, shown as not tenanted. Both ends of a
      // tenancy are inclusive: one ending on the 30th still counts on the 30th and is gone on the
      // 1st.
      auto props = q.Query(sql, {manager, contactID, today});
      while (props.Next()) {
        html::OwnerPortalProperty p;
        props.Scan(p.ID, p.Address, p.PropertyType, p.Bedrooms, p.Tenanted, p.LeaseExpiry, p.WeeklyRentCents,
                   p.RentCentsPerPeriod, p.PaymentFrequency);
        p.LeaseExpiry = p.LeaseExpiry.substr(0, std::min<size_t>(10, p.LeaseExpiry.size()));
        d.Properties.push_back(std::move(p));
      }
      props.Close();
      // Only sent and paid statements are listed, the six latest by period. The PDF download
      // accepts the same two statuses, so the two conditions have to change together or the list
      // would offer files that answer 404.
      auto stmts = q.Query(
          "SELECT id::text, period_start::text, period_end::text, status, gross_rent_cents, net_payout_cents FROM "
          "owner_statements WHERE owner_id = $1::uuid AND landlord_contact_id = $2::uuid AND status IN ('sent', 'paid') "
          "ORDER BY period_start DESC, id LIMIT 6",
          {manager, contactID});
      while (stmts.Next()) {
        html::OwnerStatement s;
        stmts.Scan(s.ID, s.PeriodStart, s.PeriodEnd, s.Status, s.GrossRentCents, s.NetPayoutCents);
        s.ID = store::NormalizeID(s.ID);
        s.PeriodStart = s.PeriodStart.substr(0, 10);
        s.PeriodEnd = s.PeriodEnd.substr(0, 10);
        d.Statements.push_back(std::move(s));
      }
      stmts.Close();
      // trustBalanceSQL takes the contact as an expression and the manager as a parameter number,
      // so the argument list must keep the manager first and the contact second.
      q.QueryRow("SELECT " + statements::trustBalanceSQL("$2::uuid", 1), {manager, contactID})
          .Scan(d.TrustBalanceCents);
      // The visibility test keeps every other kind of log entry from the contact, and the join
      // limits the notes to properties now linked to it; the newest 30 are read.
      auto notes = q.Query(
          "SELECT l.logged_at, l.body, p.address_line1 || COALESCE(', ' || p.city, '') FROM crm_log l JOIN properties p "
          "ON p.id = l.property_id AND p.owner_id = l.owner_id WHERE l.owner_id = $1::uuid AND l.visibility = 'll_facing' "
          "AND p.landlord_contact_id = $2::uuid ORDER BY l.logged_at DESC, l.id LIMIT 30",
          {manager, contactID});
      while (notes.Next()) {
        html::OwnerPortalNote n;
        store::TimePoint at{};
        notes.Scan(at, n.Body, n.PropertyAddress);
        // The instant is turned into a date in the manager's zone first, as an entry made near
        // midnight could otherwise show the wrong day. The pieces are then reordered: 2031-03-07
        // becomes 07/03/2031.
        const std::string ymd = rules.Location().DateText(at);
        n.Date = ymd.substr(8, 2) + "/" + ymd.substr(5, 2) + "/" + ymd.substr(0, 4);
        d.Notes.push_back(std::move(n));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMOwnerPortal: load data", {{"contact", contactID}, {"err", e.what()}});
    // One failed read drops the whole page, so the contact never sees a portal with some of its
    // lists or its balance silently missing.
    return res.Error(html::T(req.ctx, "pm.portal.server_error"), 500);
  }
  render(res, req, [&](html::Html& b) { html::PMOwnerPortal(b, req.ctx, d, flash); });
}

void UIPMOwnerPortalStatementPDF(Handler& h, http::Request& req, http::Response& res) {
  const std::string contactID = store::NormalizeID(req.Param("contactID"));
  std::string file = req.Param("file");
  if (contactID.empty() || !file.ends_with(".pdf")) return res.Error(kNotFound, 404);
  // The ending was checked above, so the name has at least four characters and the subtraction
  // cannot wrap. A name of 40 characters leaves the 36 of a UUID.
  const std::string stmtID = store::NormalizeID(file.substr(0, file.size() - 4));
  if (!runtime::Valid(contactID) || !runtime::Valid(stmtID)) return res.Error(kNotFound, 404);
  const std::string owner = sessionOwner(h, req, contactID);
  // A lapsed session goes back to the portal, where a new code can be requested, rather than to a
  // 404; this is decided before the statement is looked up.
  if (owner.empty()) return res.Redirect(toPortal(contactID, "pm.portal.session_expired"), 303);
  std::optional<html::OwnerStatement> s;
  std::optional<PortalContact> c;
  try {
    c = findContact(h, contactID);
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      s = getOwnerStatementByID(q, owner, stmtID);
      // The look-up is given only the manager and the statement id, so the contact and the status
      // are tested here. Without this a signed-in contact could fetch another contact's statement,
      // or one not yet sent, by its id.
      if (s && (s->LandlordContactID != contactID || (s->Status != "sent" && s->Status != "paid"))) s.reset();
    });
  } catch (const std::exception& e) {
    logging::Warn("portal PDF: not found", {{"stmt", stmtID}, {"contact", contactID}, {"err", e.what()}});
  }
  // A missing statement, one that is not this contact's and a failed read all answer alike, so ids
  // cannot be probed.
  if (!s || !c) return res.Error(kNotFound, 404);
  const auto& rules = ownerJurisdiction(h, owner);
  const auto now = rules.Now(h.clock());
  // The date handed to the PDF is the manager's local today, not the statement's period. The
  // configuration may be null here, in which case the domain is left empty.
  std::string bytes =
      buildOwnerStatementPDF(*s, c->display, c->email, h.Cfg ? h.Cfg->AppDomain : "", html::stmtDay(now.DateText()));
  res.status = 200;
  res.headers.Set("Content-Type", "application/pdf");
  res.headers.Set("Content-Disposition", contentDisposition("attachment", ownerStatementFileName(*s)));
  // Keeps browsers and proxies from storing a copy, so a later request has to pass the session
  // check again.
  res.headers.Set("Cache-Control", "no-store");
  res.body = std::move(bytes);
}

}  // namespace handler
