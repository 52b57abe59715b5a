// Transfer by invitation: the sender's page and posts, the recipient's link, the execution and
// the tenants' notice.
#include "handler/properties/transfer_invite.h"

#include <openssl/sha.h>

#include <chrono>
#include <map>
#include <set>

#include "auth/input_rules.h"
#include "auth/sessions.h"
#include "auth/token.h"
#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/properties/property_transfer.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "ledger/ledger.h"
#include "mailer/mailer.h"
#include "model/text.h"
#include "rent/changes.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/sha256.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/properties/property_transfer.h"

namespace handler {
namespace {

// Both link handlers answer an unknown token, a failed lookup and a wrong account with this same
// redirect, so the reply does not tell which it was.
constexpr std::string_view kNotFoundRedirect = "/?flash=flash.transfer_not_found";

// Writes two lower-case digits a byte, high half first: A7 gives kHex[10] and kHex[7], "a7".
// Stored token hashes are compared as text, so the letter case must not change.
std::string hexOf(const unsigned char* p, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 15];
  }
  return out;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 can be where char is signed. Both sides of each address comparison pass through
// here.
std::string transferInviteLower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "5 Mar 2026" ("7 March 2026" with full month names) of an instant in New Zealand.
std::string dayText(const Handler& h, runtime::TimePoint t, bool fullMonth) {
  // The fields are cut by position: "2026-03-05" gives 2026, 3 and 5. Reading them as numbers
  // drops the leading zero, so the result is "5 Mar 2026".
  std::string date = jurisdiction::GetByCode("NZ").Location().DateText(t);  // YYYY-MM-DD
  (void)h;
  int y = std::stoi(date.substr(0, 4)), m = std::stoi(date.substr(5, 2)), d = std::stoi(date.substr(8, 2));
  return std::to_string(d) + " " + std::string(fullMonth ? html::monthName(m) : html::monthShortName(m)) + " " +
         std::to_string(y);
}

// The path's property id lower-cased, or nothing (answered 404) when it is not UUID text.
std::optional<std::string> propertyIDFrom(http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  // When nothing is returned the response has already been written, so callers just return. The id
  // is tested before the sign-in, so a malformed id gives 404 even to a signed-out visitor.
  if (!runtime::Valid(id)) {
    res.Error(kNotFound, 404);
    return std::nullopt;
  }
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return std::nullopt;
  }
  // One normal form lets the id go into queries, redirects and log entries alike.
  return store::NormalizeID(id);
}

// The query goes in as given, so the caller must have encoded it: either a literal with plus signs
// for spaces or text passed through QueryEscape.
std::string transferPage(std::string_view id, std::string_view query) {
  return "/app/properties/" + std::string(id) + "/transfer?" + std::string(query);
}

// The invited account signed in on this browser: a valid tb_session of an existing owner whose
// session generation still holds.
std::optional<std::string> signedInOwner(Handler& h, const http::Request& req) {
  // A missing or empty cookie, a token that fails verification and a generation mismatch all give
  // nothing, which callers treat as signed out.
  auto cookie = req.Cookie("tb_session");
  if (!cookie || cookie->empty()) return std::nullopt;
  auto claims = auth::VerifyTokenWithIssuedAt(*cookie, h.cfg().SecretKey, h.clock());
  if (!claims) return std::nullopt;
  try {
    // A token that still verifies is refused once the account's generation has moved on, for
    // example a token of generation 3 when the account is at 4.
    auto gen = auth::SessionGeneration(*h.DB, claims->ownerID);
    if (!gen || *gen != claims->generation) return std::nullopt;
  } catch (const std::exception& e) {
    // A failed read counts as signed out, so an error here never lets a visitor act as the invited
    // account.
    logging::Warn("UIPropertyTransferAccept: session", {{"err", e.what()}});
    return std::nullopt;
  }
  return store::NormalizeID(claims->ownerID);
}

// A snapshot taken at lookup. toEmail was trimmed and lower-cased when the invitation was stored,
// so the other side of a comparison must be treated the same way. The lookup does not judge
// expiresAt; callers must.
struct PendingTransfer {
  std::string id, fromOwner, toEmail, propertyID, senderName, address, country;
  bool includeTenancy = false;
  runtime::TimePoint expiresAt{};
};

// The pending transfer of a link token, with its sender and property; nothing when none.
std::optional<PendingTransfer> pendingByToken(Handler& h, const std::string& tokenHash) {
  PendingTransfer t;
  bool found = false;
  // The visitor may be signed out or own nothing here yet, so the lookup runs in the admin scope
  // instead of an owner's. The token hash is what limits it to one invitation.
  h.DB->WithAdmin([&](store::Querier& q) {
    std::optional<std::string> country;
    // The join also demands that the sender still owns the property, so an invitation for a
    // property that has since left the sender is not found. Expired rows are returned on purpose,
    // so that the callers can show the expired page.
    found = q.QueryRow(
                 "SELECT pt.id::text, pt.from_owner_id::text, pt.to_email, pt.property_id::text, o.full_name, "
                 "p.address_line1 || ', ' || p.city, p.country, pt.include_tenancy, pt.expires_at "
                 "FROM property_transfers pt JOIN owners o ON o.id = pt.from_owner_id "
                 "JOIN properties p ON p.id = pt.property_id AND p.owner_id = pt.from_owner_id "
                 "WHERE pt.token_hash = $1 AND pt.status = 'pending'",
                 {tokenHash})
                .TryScan(t.id, t.fromOwner, t.toEmail, t.propertyID, t.senderName, t.address, country, t.includeTenancy,
                         t.expiresAt);
    // A property without a country counts as NZ, which also decides whether the tenants' notice is
    // sent after the transfer.
    t.country = country.value_or("NZ");
  });
  if (!found) return std::nullopt;
  return t;
}

}  // namespace

// Hashes the 32 bytes that the 64 hex digits stand for, not the text, so a link typed in upper
// case gives the same hash. Any other length or a non-hex character gives nothing. Submitting and
// opening a link both use this function, so a change here would leave links already sent without a
// match.
std::optional<std::string> transferTokenHash(std::string_view linkToken) {
  if (linkToken.size() != 64) return std::nullopt;
  unsigned char bytes[32];
  for (size_t i = 0; i < 32; ++i) {
    int v = 0;
    for (size_t k = 0; k < 2; ++k) {
      char c = linkToken[i * 2 + k];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return std::nullopt;
      // The first digit is shifted up by 16 when the second arrives: "7f" goes 7, then 7 * 16 + 15
      // = 127.
      v = v * 16 + d;
    }
    bytes[i] = static_cast<unsigned char>(v);
  }
  unsigned char digest[SHA256_DIGEST_LENGTH];
  runtime::Sha256(bytes, sizeof bytes, digest);
  return hexOf(digest, sizeof digest);
}

namespace {

// The transfer page of property *id; after a refused post, with its message and what was typed (422).
void drawTransferPage(Handler& h, http::Request& req, http::Response& res, const std::optional<std::string>& id,
                      const input::Refusal* refused) {
  // id must hold a value, since it is dereferenced without a test; both callers return earlier
  // when it is empty.
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  html::PropertyTransferData d;
  d.PropertyID = *id;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::optional<std::string> country, state;
      if (!q.QueryRow("SELECT address_line1 || ', ' || city, country, state FROM properties WHERE id = $1::uuid AND "
                      "owner_id = $2::uuid",
                      {*id, owner})
               .TryScan(d.Address, country, state))
        throw store::NotFound();
      // A missing country is taken as NZ here and in the choice of jurisdiction below, so the page
      // and its date agree.
      d.IsNZ = country.value_or("NZ") == "NZ";
      std::string today =
          jurisdiction::ForProperty(country.value_or("NZ"), state.value_or("")).Now(h.clock()).DateText();
      // Takes the latest-started tenancy that has not ended on the property's own local date. An
      // end date equal to today counts as ended: on 5 March, a tenancy ending 5 March is left out
      // and one ending 6 March is shown.
      q.QueryRow(
           "SELECT tn.full_name FROM tenancies t JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
           "WHERE t.property_id = $1::uuid AND t.owner_id = $2::uuid AND (t.end_date IS NULL OR t.end_date > $3::date) "
           "ORDER BY t.start_date DESC LIMIT 1",
           {*id, owner, today})
          .TryScan(d.TenantName);
      // With no matching row the name stays empty, and that is what marks the property as having
      // no active tenancy.
      d.HasActiveTenancy = !d.TenantName.empty();
      runtime::TimePoint expires{};
      if (q.QueryRow("SELECT id::text, to_email, expires_at FROM property_transfers WHERE property_id = $1::uuid AND "
                     "from_owner_id = $2::uuid AND status = 'pending'",
                     {*id, owner})
              .TryScan(d.PendingTransferID, d.PendingToEmail, expires)) {
        // This only hides the lapsed invitation from the page. Its row stays 'pending' until a new
        // invitation, a cancel or a late acceptance changes it.
        if (expires < h.clock().Now()) {
          d.PendingTransferID.clear();  // past its expiry: no longer pending
          d.PendingToEmail.clear();
        } else {
          d.PendingExpiresAt = dayText(h, expires, false);
        }
      }
    });
  } catch (const store::NotFound&) {
    res.Error(kNotFound, 404);
    return;
  } catch (const std::exception& e) {
    logging::Error("UIPropertyTransferPage", {{"id", *id}, {"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  d.Flash = req.Query("flash");
  d.FlashErr = req.Query("flashErr");
  // The refusal replaces any flash from the address, so a single message shows. The typed values
  // are taken from the form again, not from the trimmed and lower-cased copies, so the user sees
  // exactly what was entered.
  if (refused) {
    d.Flash.clear();
    d.FlashErr = refused->message;
    d.TypedEmail = req.FormValue("to_email");
    d.TypedMessage = req.FormValue("message");
  }
  render(res, req, [&](html::Html& out) { html::PropertyTransferPage(out, req.ctx, d); });
  // The refused post gets the same page as a plain visit, and only the status tells them apart for
  // a client.
  if (refused) res.status = 422;
}

}  // namespace

void UIPropertyTransferPage(Handler& h, http::Request& req, http::Response& res) {
  auto id = propertyIDFrom(req, res);
  if (!id) return;
  drawTransferPage(h, req, res, id, nullptr);
}

// Works in the order ownership, input, mail set-up, stored invitation, e-mail. Each check comes
// before the first write, so a refusal among them leaves nothing to undo; after the insert, a mail
// failure has to cancel the row.
void UIPropertyTransferSubmit(Handler& h, http::Request& req, http::Response& res) {
  auto id = propertyIDFrom(req, res);
  if (!id) return;
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  auto back = [&](std::string_view query) { uiRedirect(res, req, transferPage(*id, query)); };
  // The property is the account's before anything posted is looked at.
  std::string address, senderName, senderEmail;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      if (!q.QueryRow(
                "SELECT address_line1 || ', ' || city FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                {*id, owner})
               .TryScan(address))
        throw store::NotFound();
      // The name may be NULL, so it is read through an optional and becomes an empty string.
      std::optional<std::string> name;
      q.QueryRow("SELECT full_name, email FROM owners WHERE id = $1::uuid", {owner}).TryScan(name, senderEmail);
      senderName = name.value_or("");
    });
  } catch (const store::NotFound&) {
    res.Error(kNotFound, 404);
    return;
  } catch (const std::exception& e) {
    logging::Error("UIPropertyTransferSubmit: read", {{"id", *id}, {"err", e.what()}});
    return back("flashErr=Could+not+create+transfer");
  }
  std::string email = transferInviteLower(model::TrimSpace(req.FormValue("to_email")));
  std::string message = model::TrimSpace(req.FormValue("message"));
  input::Check c;
  c.Text({"to_email", "Buyer's e-mail", input::kEmailChars}, email).Text({"message", "Message", 2000}, message);
  // The refusal belongs to c, which outlives this call, so passing its address is sound.
  if (c.refusal()) return drawTransferPage(h, req, res, id, &*c.refusal());
  // Text checks length and readable characters; whether the value is an address at all is decided
  // here, and this refusal is a redirect that does not keep the typed text.
  if (email.empty() || !auth::isValidEmail(email)) return back("flashErr=Valid+email+is+required");
  bool includeTenancy = req.FormValue("include_tenancy") == "true";

  // The account's stored address may have capitals or spaces, so it is put in the same form before
  // comparing.
  if (transferInviteLower(model::TrimSpace(senderEmail)) == email)
    return back("flashErr=You+cannot+transfer+a+property+to+yourself");

  // Without a public address no link can be built, and without a sender none can be delivered.
  // Finding out before the insert means there is no invitation to cancel.
  std::string base = h.cfg().PublicBase();
  auto sender = mailSender(h, "transfer_invite");
  if (base.empty() || !sender) {
    logging::Warn("UIPropertyTransferSubmit: no mail transport or public address");
    return back("flashErr=" +
                http::QueryEscape("The invitation could not be e-mailed: mail is not set up. Nothing was sent."));
  }

  // These 32 random bytes are the whole secret of the link, so a failure to get them ends the
  // request instead of going on with a weaker token.
  unsigned char raw[32];
  try {
    runtime::RandomBytes(raw, sizeof raw);
  } catch (const std::exception& e) {
    logging::Error("UIPropertyTransferSubmit: random", {{"err", e.what()}});
    res.Error("server error", 500);
    return;
  }
  const std::string token = hexOf(raw, sizeof raw);
  // The dereference cannot fail, because hexOf turns 32 bytes into exactly 64 hex digits. The row
  // keeps only the hash; the token itself leaves in the e-mail.
  const std::string tokenHash = *transferTokenHash(token);
  // Made before the insert so that the cancel after a failed e-mail can name this very row.
  const std::string transferID = runtime::New();
  // One reading of the clock both expires the old invitation and dates the new one, so the two
  // cannot disagree.
  const auto now = h.clock().Now();
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Still the caller's property inside the write (it may have moved since the read).
      int one = 0;
      if (!q.QueryRow("SELECT 1 FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid", {*id, owner})
               .TryScan(one))
        throw store::NotFound();
      // A pending invitation past its expiry no longer holds the property.
      q.Exec(
          "UPDATE property_transfers SET status = 'expired' WHERE property_id = $1::uuid AND status = 'pending' AND "
          "expires_at < $2",
          {*id, now});
      // The expiry is counted in hours from now, 24 for each valid day, so it falls at the same
      // elapsed time and not at a local midnight.
      q.Exec(
          "INSERT INTO property_transfers (id, from_owner_id, to_email, property_id, token_hash, include_tenancy, message, "
          "expires_at) VALUES ($1::uuid, $2::uuid, $3, $4::uuid, $5, $6, $7, $8)",
          {transferID, owner, email, *id, tokenHash, includeTenancy, message,
           now + std::chrono::hours(24 * kTransferValidDays)});
    });
  } catch (const store::UniqueViolation&) {
    // A unique violation from the insert is answered as an invitation already pending. Lapsed rows
    // were marked 'expired' just before, so they do not cause it.
    return back("flashErr=A+transfer+is+already+pending+for+this+property");
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIPropertyTransferSubmit: insert failed", {{"err", e.what()}});
    return back("flashErr=Could+not+create+transfer");
  }

  // The invitation goes out in the request; an invitation that was not sent is cancelled. It greets
  // the recipient by the name of their account, when the address has one.
  std::string recipientName;
  // The name is only for the greeting, so a failed read is logged and the mail goes out without
  // it. When several accounts share the address, the oldest one gives the name.
  try {
    h.DB->QueryRowNoRLS(
            "SELECT COALESCE(full_name, '') FROM owners WHERE lower(email) = $1 ORDER BY created_at LIMIT 1", {email})
        .TryScan(recipientName);
  } catch (const std::exception& e) {
    logging::Warn("UIPropertyTransferSubmit: recipient name", {{"err", e.what()}});
  }
  auto mail = html::propertyTransferInviteEmail(recipientName, senderName, address, includeTenancy, message,
                                                base + "/transfer/" + token, h.cfg().AppDomain);
  std::string failure;
  try {
    // The limit covers mail to this recipient over the last day: a count of 19 still sends, 20
    // does not. Reaching it sets failure, so it takes the same path as an error thrown while
    // sending.
    if (recipientMailsLastDay(h, email) >= 20) failure = "the recipient has had too many e-mails today";
    else sender->SendHTML(email, mail.Subject, mail.HTML, mail.Text);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    logging::Error("UIPropertyTransferSubmit: invitation not sent", {{"to", maskEmail(email)}, {"err", failure}});
    try {
      // An unsent invitation left 'pending' would block the next attempt for this property, so it
      // is withdrawn by its own id.
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        q.Exec("UPDATE property_transfers SET status = 'cancelled' WHERE id = $1::uuid AND from_owner_id = $2::uuid",
               {transferID, owner});
      });
    } catch (const std::exception& e) {
      logging::Error("UIPropertyTransferSubmit: cancel unsent", {{"err", e.what()}});
    }
    return back("flashErr=" +
                http::QueryEscape("The invitation e-mail could not be sent, so the transfer was cancelled. "
                                  "Please try again later."));
  }
  // Reached only when the mail was handed over without an error, so the activity log does not
  // record invitations that never went out.
  logActivity(h, &req.ctx, owner, "", "", "property.transfer.initiated",
              "Transfer initiated for " + address + " to " + email);
  uiRedirect(res, req, "/app/properties/" + *id + "/summary?flash=flash.transfer_invitation_sent");
}

// Withdraws whatever invitation is pending for the property, without needing its id from the form.
void UIPropertyTransferCancel(Handler& h, http::Request& req, http::Response& res) {
  auto id = propertyIDFrom(req, res);
  if (!id) return;
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  // The property is checked as the caller's inside the write: another owner's id is not found,
  // and a cancel with no pending transfer changes nothing and says so.
  std::int64_t cancelled = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      int one = 0;
      if (!q.QueryRow("SELECT 1 FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid", {*id, owner})
               .TryScan(one))
        throw store::NotFound();
      // The row count tells a real cancel from an empty one. The status condition keeps accepted,
      // expired and already cancelled transfers as they are, while a lapsed row still marked
      // 'pending' is cancelled too.
      cancelled = q.Exec(
          "UPDATE property_transfers SET status = 'cancelled' WHERE property_id = $1::uuid AND "
          "from_owner_id = $2::uuid AND status = 'pending'",
          {*id, owner});
    });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIPropertyTransferCancel", {{"err", e.what()}});
    return uiRedirect(res, req, transferPage(*id, "flashErr=Could+not+cancel+transfer"));
  }
  // Returning here keeps a cancel that changed nothing out of the activity log.
  if (cancelled == 0)
    return uiRedirect(res, req, transferPage(*id, "flashErr=No+transfer+is+pending+for+this+property"));
  logActivity(h, &req.ctx, owner, "", *id, "property.transfer.cancelled",
              html::T(req.ctx, "ll.activity.event_transfer_cancelled"));
  uiRedirect(res, req, transferPage(*id, "flash=flash.transfer_cancelled"));
}

// Opening the link changes no data: an expired invitation is only reported as such, and the
// transfer itself needs the post.
void UIPropertyTransferAccept(Handler& h, http::Request& req, http::Response& res) {
  std::string token = req.Param("token");
  // Text that cannot be a token gets a 404, while a well-formed token without a pending transfer
  // is redirected with a flash.
  auto hash = transferTokenHash(token);
  if (!hash) {
    res.Error(kNotFound, 404);
    return;
  }
  std::optional<PendingTransfer> t;
  try {
    // A lookup error leaves t empty, so the visitor gets the same redirect as for an unknown token
    // and the cause is only in the log.
    t = pendingByToken(h, *hash);
  } catch (const std::exception& e) {
    logging::Warn("UIPropertyTransferAccept: lookup", {{"err", e.what()}});
  }
  if (!t) return res.Redirect(std::string(kNotFoundRedirect), 303);
  // The exact moment of expiry still counts as valid, as it does on the sender's page.
  if (h.clock().Now() > t->expiresAt) {
    render(res, req, [&](html::Html& out) { html::PropertyTransferExpiredPage(out, req.ctx); });
    return;
  }
  html::PropertyTransferAcceptData d{t->senderName, t->address, t->includeTenancy, token, false};
  // A signed-out visitor still sees the invitation, but with CanAccept false. A signed-in one must
  // be the invited account or is sent away.
  if (auto who = signedInOwner(h, req)) {
    std::string email;
    h.DB->QueryRowNoRLS("SELECT email FROM owners WHERE id = $1::uuid", {*who}).TryScan(email);
    // The id test is not covered by the address test: a sender who later changes their own address
    // to the invited one would pass the second but not the first.
    if (*who == t->fromOwner || transferInviteLower(model::TrimSpace(email)) != t->toEmail)
      return res.Redirect(std::string(kNotFoundRedirect), 303);
    d.CanAccept = true;
  }
  render(res, req, [&](html::Html& out) { html::PropertyTransferAcceptPage(out, req.ctx, d); });
}

// Repeats the checks of the page, because a post can come without it and the invitation may have
// been cancelled, accepted or have expired since the page was drawn.
void UIPropertyTransferAcceptPost(Handler& h, http::Request& req, http::Response& res) {
  std::string token = req.Param("token");
  auto hash = transferTokenHash(token);
  if (!hash) {
    res.Error(kNotFound, 404);
    return;
  }
  std::optional<PendingTransfer> t;
  try {
    t = pendingByToken(h, *hash);
  } catch (const std::exception& e) {
    logging::Warn("UIPropertyTransferAccept: lookup", {{"err", e.what()}});
  }
  if (!t) return res.Redirect(std::string(kNotFoundRedirect), 303);
  if (h.clock().Now() > t->expiresAt) {
    try {
      h.DB->WithAdmin([&](store::Querier& q) {
        // The status condition leaves a transfer alone that was settled after the lookup. A
        // failure is only a warning, since the time test above already refuses the acceptance.
        q.Exec("UPDATE property_transfers SET status = 'expired' WHERE id = $1::uuid AND status = 'pending'", {t->id});
      });
    } catch (const std::exception& e) {
      logging::Warn("UIPropertyTransferAccept: expire", {{"err", e.what()}});
    }
    render(res, req, [&](html::Html& out) { html::PropertyTransferExpiredPage(out, req.ctx); });
    return;
  }
  auto who = signedInOwner(h, req);
  // Signing in leads back to the invitation page and not to this post, so the recipient confirms
  // again after the login.
  if (!who) return res.Redirect("/login?next=" + http::QueryEscape("/transfer/" + token), 303);
  std::string email;
  h.DB->QueryRowNoRLS("SELECT email FROM owners WHERE id = $1::uuid", {*who}).TryScan(email);
  if (*who == t->fromOwner || transferInviteLower(model::TrimSpace(email)) != t->toEmail)
    return res.Redirect(std::string(kNotFoundRedirect), 303);
  try {
    // The recipient is the signed-in account's id and not the invited address, so the property
    // goes to the account that passed the check above.
    executeTransfer(h, t->id, t->propertyID, t->fromOwner, *who, t->includeTenancy);
  } catch (const std::exception& e) {
    logging::Error("UIPropertyTransferAccept: execute failed", {{"err", e.what()}});
    res.Error("Transfer failed - please try again", 500);
    return;
  }
  // Comes after the transfer because the notice looks for the tenancies under the new owner. It is
  // sent only when they moved along and the property counts as NZ.
  if (t->includeTenancy && t->country == "NZ") sendRTAS48TenantNotice(h, *who, t->propertyID, t->address);
  res.Redirect("/app/properties?flash=flash.property_transferred", 303);
}

// Returns true for the call that claimed the transfer and false when it was no longer pending;
// other failures are thrown. The admin scope is needed because the work touches rows of both
// sender and recipient.
bool executeTransfer(Handler& h, std::string_view transferID, std::string_view propertyID, std::string_view senderID,
                     std::string_view recipientID, bool includeTenancy) {
  const std::string tid(transferID), pid = store::NormalizeID(propertyID), from = store::NormalizeID(senderID),
                                     to = store::NormalizeID(recipientID);
  const auto now = h.clock().Now();
  bool claimed = false;
  h.DB->WithAdmin([&](store::Querier& q) {
    std::string got;
    // The update is both test and claim: only a 'pending' row changes and returns its id. If two
    // acceptances arrive together, the later one finds 'accepted', gets no row and moves nothing.
    if (!q.QueryRow("UPDATE property_transfers SET status = 'accepted', to_owner_id = $2::uuid, accepted_at = $3 "
                    "WHERE id = $1::uuid AND status = 'pending' RETURNING id::text",
                    {tid, to, now})
             .TryScan(got))
      return;
    claimed = true;
    // Exactly one row must change. If the property is no longer the sender's, the count is 0 and
    // the throw stops the work before any tenancy or tenant is touched.
    if (q.Exec(
            "UPDATE properties SET owner_id = $2::uuid, title_owner_id = $2::uuid, updated_at = $4 WHERE id = $1::uuid "
            "AND owner_id = $3::uuid",
            {pid, to, from, now}) != 1)
      throw std::runtime_error("reassign property: the sender no longer holds the property");

    // A property manager receives the property for the sender as a landlord contact.
    std::string accountType;
    q.QueryRow("SELECT account_type FROM owners WHERE id = $1::uuid", {to}).TryScan(accountType);
    if (accountType == "pm") {
      std::string contact;
      // A contact made for an earlier property from the same sender is used again, so two
      // transfers from one landlord share one contact.
      if (!q.QueryRow("SELECT id::text FROM landlord_contacts WHERE owner_id = $1::uuid AND source_owner_id = $2::uuid "
                      "ORDER BY created_at LIMIT 1",
                      {to, from})
               .TryScan(contact)) {
        std::optional<std::string> name, email;
        q.QueryRow("SELECT full_name, email FROM owners WHERE id = $1::uuid", {from}).TryScan(name, email);
        // Falls back from name to e-mail to a fixed word, treating NULL and empty alike, so the
        // contact is never shown blank.
        std::string shown = name && !name->empty() ? *name : email && !email->empty() ? *email : "Landlord";
        contact = runtime::New();
        q.Exec(
            "INSERT INTO landlord_contacts (id, owner_id, name, email, source_owner_id) VALUES ($1::uuid, $2::uuid, $3, $4, "
            "$5::uuid)",
            {contact, to, shown, email, from});
      }
      // The property already belongs to the recipient at this point, so the condition names the
      // new owner.
      q.Exec("UPDATE properties SET landlord_contact_id = $2::uuid WHERE id = $1::uuid AND owner_id = $3::uuid",
             {pid, contact, to});
    }
    // Without the tenancy, the property and any landlord contact are settled and the records below
    // stay with the sender.
    if (!includeTenancy) return;

    // The property's tenancies and the tenants linked to them.
    std::vector<std::string> tenancies;
    {
      // Read while the tenancies still belong to the sender. The list then picks out the same rows
      // after their owner has changed. The enclosing block ends the result's life before the next
      // statement.
      auto rows =
          q.Query("SELECT id::text FROM tenancies WHERE property_id = $1::uuid AND owner_id = $2::uuid", {pid, from});
      while (rows.Next()) {
        std::string v;
        rows.Scan(v);
        tenancies.push_back(std::move(v));
      }
    }
    if (tenancies.empty()) return;
    std::set<std::string> tenants;
    {
      // Joins the tenant of record with the co-tenants. UNION and the set both drop repeats, so a
      // tenant on two of the tenancies is handled once.
      auto rows = q.Query(
          "SELECT tenant_id::text FROM tenancies WHERE id = ANY($1::uuid[]) AND tenant_id IS NOT NULL "
          "UNION SELECT tenant_id::text FROM tenancy_tenants WHERE tenancy_id = ANY($1::uuid[]) AND "
          "owner_id = $2::uuid",
          {tenancies, from});
      while (rows.Next()) {
        std::string v;
        rows.Scan(v);
        tenants.insert(std::move(v));
      }
    }
    // A tenant the sender still uses on a tenancy it keeps is copied for the recipient.
    std::set<std::string> shared;
    // With no tenants there is nothing to share, and the query is skipped.
    if (!tenants.empty()) {
      std::vector<std::string> ids(tenants.begin(), tenants.end());
      // Looks for the same tenants on the sender's other tenancies. If A rents the moving flat and
      // another flat the sender keeps, A is shared and gets copied; B, who rents only the moving
      // flat, changes owner.
      auto rows = q.Query(
          "SELECT tenant_id::text FROM tenancies WHERE owner_id = $1::uuid AND tenant_id = ANY($2::uuid[]) AND "
          "NOT (id = ANY($3::uuid[])) UNION SELECT tt.tenant_id::text FROM tenancy_tenants tt WHERE "
          "tt.owner_id = $1::uuid AND tt.tenant_id = ANY($2::uuid[]) AND NOT (tt.tenancy_id = ANY($3::uuid[]))",
          {from, ids, tenancies});
      while (rows.Next()) {
        std::string v;
        rows.Scan(v);
        shared.insert(std::move(v));
      }
    }
    q.Exec(
        "UPDATE tenancies SET owner_id = $2::uuid, updated_at = $4 WHERE id = ANY($1::uuid[]) AND owner_id = $3::uuid",
        {tenancies, to, from, now});
    q.Exec("UPDATE tenancy_tenants SET owner_id = $2::uuid WHERE tenancy_id = ANY($1::uuid[]) AND owner_id = $3::uuid",
           {tenancies, to, from});
    std::vector<std::string> moved;
    // Each tenant takes one of two ways: the row itself is collected to change owner, or the
    // sender keeps it and the recipient gets a copy with a new id.
    for (const auto& t : tenants) {
      if (!shared.count(t)) {
        moved.push_back(t);
        continue;
      }
      std::string copy = runtime::New();
      // Copies from the sender's row, which stays untouched, and gives the copy the time of the
      // transfer as both its dates.
      q.Exec(
          "INSERT INTO tenants (id, owner_id, full_name, email, phone, date_of_birth, emergency_contact_name, "
          "emergency_contact_phone, notes, created_at, updated_at) SELECT $1::uuid, $2::uuid, full_name, email, phone, "
          "date_of_birth, emergency_contact_name, emergency_contact_phone, notes, $4, $4 FROM tenants WHERE id = $3::uuid "
          "AND owner_id = $5::uuid",
          {copy, to, t, now, from});
      // Points the moved tenancies at the copy. They belong to the recipient by now, so the rows
      // are chosen by tenancy id and old tenant id without an owner condition.
      q.Exec("UPDATE tenancies SET tenant_id = $2::uuid WHERE id = ANY($1::uuid[]) AND tenant_id = $3::uuid",
             {tenancies, copy, t});
      q.Exec(
          "UPDATE tenancy_tenants SET tenant_id = $2::uuid WHERE tenancy_id = ANY($1::uuid[]) AND tenant_id = $3::uuid",
          {tenancies, copy, t});
      // Must run before the documents change owner further down, because it finds them under the
      // sender. Only papers of this property or its tenancies are redirected; the tenant's others
      // keep pointing at the sender's row.
      q.Exec(
          "UPDATE documents SET tenant_id = $2::uuid WHERE owner_id = $4::uuid AND tenant_id = $3::uuid AND "
          "(property_id = $5::uuid OR tenancy_id = ANY($1::uuid[]))",
          {tenancies, copy, t, from, pid});
      // The same order holds for reminders: the tenant is replaced while the sender still owns
      // them, and the owner changes later.
      q.Exec(
          "UPDATE reminders SET tenant_id = $2::uuid WHERE owner_id = $4::uuid AND tenant_id = $3::uuid AND "
          "tenancy_id = ANY($1::uuid[])",
          {tenancies, copy, t, from});
    }
    // Tenants who were not copied keep their ids, so the tenancies, documents and reminders that
    // name them need no rewriting.
    if (!moved.empty())
      q.Exec(
          "UPDATE tenants SET owner_id = $2::uuid, updated_at = $4 WHERE id = ANY($1::uuid[]) AND owner_id = $3::uuid",
          {moved, to, from, now});
    rent::MoveScheduleToOwner(q, from, pid, to);
    // Takes documents tied to the property or to any moved tenancy, so one that names just the
    // tenancy comes along too.
    q.Exec(
        "UPDATE documents SET owner_id = $2::uuid WHERE owner_id = $3::uuid AND (property_id = $1::uuid OR "
        "tenancy_id = ANY($4::uuid[]))",
        {pid, to, from, tenancies});
    // Completed and cancelled requests stay with the sender as their history; the rest go with the
    // property.
    q.Exec(
        "UPDATE maintenance_requests SET owner_id = $2::uuid WHERE property_id = $1::uuid AND owner_id = $3::uuid AND "
        "status NOT IN ('completed', 'cancelled')",
        {pid, to, from});
    q.Exec("UPDATE reminders SET owner_id = $2::uuid WHERE tenancy_id = ANY($1::uuid[]) AND owner_id = $3::uuid",
           {tenancies, to, from});

    // Payment history: read-only copies of the latest matched credits, each with an id of its own.
    struct Credit {
      std::string date, description, type;
      std::int64_t cents = 0;
    };
    std::vector<Credit> credits;
    {
      // The newest credits come first, so the limit drops the oldest. The id breaks ties between
      // credits of one day, which keeps the choice the same from run to run. The matches are read
      // under the sender, who keeps them.
      auto rows = q.Query(
          "SELECT tr.txn_date::text, COALESCE(tr.description, ''), tr.amount_cents::bigint, tr.txn_type "
          "FROM transactions tr JOIN transaction_matches tm ON tm.transaction_id = tr.id AND "
          "tm.owner_id = tr.owner_id WHERE tr.owner_id = $1::uuid AND tm.tenancy_id = ANY($2::uuid[]) AND "
          "tr.txn_type = 'CREDIT' ORDER BY tr.txn_date DESC, tr.id LIMIT $3",
          {from, tenancies, kTransferCopiedCredits});
      while (rows.Next()) {
        Credit c;
        rows.Scan(c.date, c.description, c.cents, c.type);
        credits.push_back(std::move(c));
      }
    }
    // The credits are read in full before anything is written, and the new lines are then stored
    // for the recipient in one call.
    std::vector<ledger::NewLine> copies;
    copies.reserve(credits.size());
    for (const auto& c : credits) {
      ledger::NewLine& l = copies.emplace_back();
      l.TxnDate = c.date;
      l.Description = c.description;
      l.AmountCents = c.cents;
      l.TxnType = c.type;
      // History only: shown as settled, without a match row (the payments stay the sender's).
      l.MatchStatus = "matched";
      l.Source = "transfer";
      l.Reference = "Transferred from previous owner";
      l.CreatedAt = now;
    }
    ledger::RecordLines(q, to, copies, ledger::Repeat::Store);
  });
  // Logged only by the call that made the transfer, after the scope has ended without an error.
  if (claimed) logging::Info("executeTransfer: done", {{"from", from}, {"to", to}, {"property", pid}});
  return claimed;
}

// Call it after the transfer, since tenants are looked up under the new owner. Returns how many
// mails were sent; 0 can mean no sender, a failed read or no tenant with an address.
int sendRTAS48TenantNotice(Handler& h, std::string_view newOwnerID, std::string_view propertyID,
                           std::string_view address) {
  auto sender = mailSender(h, "transfer_invite");
  if (!sender) return 0;
  std::string owner = store::NormalizeID(newOwnerID), pid = store::NormalizeID(propertyID);
  std::optional<std::string> landlordName, landlordEmail;
  std::vector<std::pair<std::string, std::string>> recipients;
  // The NZ date decides which tenancies are current, so the server's own time zone has no part in
  // it. A tenancy ending today is left out.
  const std::string today = jurisdiction::GetByCode("NZ").Now(h.clock()).DateText();
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT full_name, email FROM owners WHERE id = $1::uuid", {owner})
          .TryScan(landlordName, landlordEmail);
      // Every tenant of a current tenancy, the tenant of record and co-tenants alike, once each.
      auto rows = q.Query(
          "SELECT tn.full_name, tn.email FROM tenants tn WHERE tn.owner_id = $2::uuid AND tn.email IS NOT NULL "
          "AND tn.email <> '' AND tn.id IN (SELECT t.tenant_id FROM tenancies t WHERE t.property_id = $1::uuid "
          "AND t.owner_id = $2::uuid AND (t.end_date IS NULL OR t.end_date > $3::date) UNION SELECT tt.tenant_id "
          "FROM tenancy_tenants tt JOIN tenancies t ON t.id = tt.tenancy_id AND t.owner_id = tt.owner_id WHERE "
          "t.property_id = $1::uuid AND t.owner_id = $2::uuid AND (t.end_date IS NULL OR t.end_date > $3::date)) "
          "ORDER BY tn.full_name, tn.id",
          {pid, owner, today});
      // The addresses are collected first and mailed after the read scope has closed, so slow mail
      // does not hold it open.
      while (rows.Next()) {
        std::string name, email;
        rows.Scan(name, email);
        recipients.emplace_back(std::move(name), std::move(email));
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("sendRTAS48TenantNotice: recipients", {{"err", e.what()}});
    return 0;
  }
  std::string date = dayText(h, h.clock().Now(), true);
  int sent = 0;
  // Each tenant gets a mail of their own, with their name and without the other addresses.
  for (const auto& [name, email] : recipients) {
    auto m = html::rtaS48TenantNoticeEmail(name, address, date, landlordName.value_or(""), landlordEmail.value_or(""),
                                           h.cfg().AppDomain);
    try {
      sender->SendHTML(email, m.Subject, m.HTML, m.Text);
      // Counted only once the send has returned: with three tenants and an error on the second,
      // the loop goes on and the result is 2.
      ++sent;
    } catch (const std::exception& e) {
      logging::Warn("sendRTAS48TenantNotice: email failed", {{"tenant", maskEmail(email)}, {"err", e.what()}});
    }
  }
  return sent;
}

// Reports failure through the result and the log and does not throw when sending fails, so the
// caller can carry on.
bool sendPropertyTransferEmail(Handler& h, std::string_view toEmail, std::string_view address) {
  auto sender = mailSender(h, "transfer_invite");
  if (!sender) {
    logging::Warn("sendPropertyTransferEmail: no mail transport");
    return false;
  }
  std::string base = h.cfg().PublicBase();
  // Without a public address the mail still goes out, just with an empty login link; an invitation
  // would be useless without its link, but this notice is not.
  auto m = html::propertyTransferredEmail(address, base.empty() ? std::string() : base + "/login", h.cfg().AppDomain);
  try {
    sender->SendHTML(toEmail, m.Subject, m.HTML, m.Text);
  } catch (const std::exception& e) {
    logging::Error("sendPropertyTransferEmail: failed", {{"to", maskEmail(toEmail)}, {"err", e.what()}});
    return false;
  }
  return true;
}

}  // namespace handler
