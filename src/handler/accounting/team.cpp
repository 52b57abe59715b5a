// Team access (cloud edition): the page listing members (from owner_access, as long as their
// access lasts) and pending invitations, the invitation with its e-mail sent in the request (an
// invitation whose e-mail was not accepted is removed), the revoke and the cancel.
#include <openssl/rand.h>

#include "auth/input_rules.h"
#include "handler/accounting/accounting.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "http/url.h"
#include "mailer/mailer.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/accounting/team.h"
#include "templates/accounting/xero.h"

namespace handler {
namespace {

// Added to the insert time to give expires_at. The listing and the duplicate test compare that
// column with the handler's clock, so an invitation past it drops out of both without being
// deleted.
constexpr auto kInviteLife = std::chrono::hours(24 * 30);

void teamFlash(http::Response& res, const std::string& message) {
  res.Redirect("/app/accounting/team?flash=" + http::QueryEscape(message), 303);
}
void teamFlashErr(http::Response& res, const std::string& message) { teamFlash(res, "ERR:" + message); }

// True means the 403 is already written and the caller must return at once. Either sign of the
// self-hosted edition, the request's or the configuration's, is enough.
bool refuseSelfHosted(Handler& h, const http::Request& req, http::Response& res) {
  if (!req.ctx.selfHosted && !h.cfg().IsSelfHosted()) return false;
  res.Error("Not available in self-hosted mode", 403);
  return true;
}

std::string trimLower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// 32 random bytes become 64 lower-case hex digits, which need no escaping in the link's path. A
// failed random source throws, so an unfilled buffer never becomes a token.
std::string newToken() {
  unsigned char b[32];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("team: random source failed");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) out += hex[c >> 4], out += hex[c & 15];
  return out;
}

}  // namespace

void UIAccountingTeam(Handler& h, http::Request& req, http::Response& res) {
  if (req.ctx.selfHosted || h.cfg().IsSelfHosted()) return res.Redirect("/app/accounting", 303);
  const std::string owner = req.ctx.ownerID;
  html::AccountingTeamData d;
  try {
    // A member's name and address come from another account's owners row, read here with admin
    // rights; the owner_id condition in both halves of the UNION is what keeps the list to this
    // owner.
    h.DB->WithAdminRead([&](store::Querier& q) {
      // Members as long as their access row lasts (named once accepted), then the invitations still
      // pending.
      d.Rows = store::CollectRows(
          q.Query("SELECT a.id::text, COALESCE(o.email, ''), COALESCE(o.full_name, ''), a.role, a.accepted_at, true, "
                  "0 AS k FROM owner_access a JOIN owners o ON o.id = a.user_id "
                  "WHERE a.owner_id = $1::uuid AND a.accepted_at IS NOT NULL "
                  "UNION ALL "
                  "SELECT i.id::text, i.email, '', i.role, i.created_at, false, 1 FROM owner_invitations i "
                  "WHERE i.owner_id = $1::uuid AND i.accepted_at IS NULL AND i.expires_at > $2 "
                  "ORDER BY 7, 5 DESC, 1",
                  {owner, h.clock().Now()}),
          [](store::Row& r) {
            // Scan follows the order of the SELECT, so a column added there must be added here.
            // kind is read only to fill its place: column 7 sorts members (0) before invitations
            // (1), then the newest date first, then the id. at is the acceptance for a member and
            // the creation for an invitation.
            html::TeamRow row;
            store::TimePoint at{};
            int kind = 0;
            r.Scan(row.ID, row.Email, row.Name, row.Role, at, row.Accepted, kind);
            row.Date = html::xeroDay(at);
            return row;
          });
    });
  } catch (const std::exception& e) {
    logging::Error("UIAccountingTeam", {{"err", std::string("invitations: ") + e.what()}});
    return res.Error("Database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::AccountingTeamPage(b, req.ctx, d); });
}

void UIAccountingTeamInvite(Handler& h, http::Request& req, http::Response& res) {
  if (refuseSelfHosted(h, req, res)) return;
  const std::string owner = req.ctx.ownerID;
  // Normalised before any use, so the self test, the duplicate test's lower(email) = $2 and the
  // stored row all work on the same form.
  const std::string email = trimLower(req.FormValue("email"));
  // Too long, unreadable or no address at all: the one message the page knows.
  if (email.empty() || !input::Check{}.Email({"email", "E-mail", input::kEmailChars}, email).ok())
    return teamFlashErr(res, "flash.team_email_invalid");
  std::string role = req.FormValue("role");
  // A missing or unknown role becomes accountant instead of an error, so the row holds one of the
  // two roles.
  if (role != "accountant" && role != "viewer") role = "accountant";
  std::string ownEmail, ownerName;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      if (!q.QueryRow(
                "SELECT COALESCE(email, ''), COALESCE(NULLIF(full_name, ''), email, '') FROM owners WHERE id = $1::uuid",
                {owner})
               .TryScan(ownEmail, ownerName))
        ownEmail.clear();
    });
  } catch (const std::exception&) {
    ownEmail.clear();
  }
  // email is not empty by now, so an own address that is empty or could not be read cannot match
  // it by accident.
  if (trimLower(ownEmail) == email) return teamFlashErr(res, "flash.team_cannot_invite_self");
  std::string token;
  try {
    token = newToken();
  } catch (const std::exception&) {
    return teamFlashErr(res, "flash.team_invite_gen_failed");
  }
  // The token, the sender and the base address are all settled before the insert, so a failure in
  // any of them leaves no row to remove.
  auto sender = mailSender(h, "team_invite", owner);
  const std::string base = h.cfg().PublicBase();
  if (!sender || base.empty()) {
    logging::Error("UIAccountingTeamInvite: email failed", {{"to", email}, {"err", "no mail transport"}});
    return teamFlashErr(res, "flash.team_invite_mail_failed");
  }
  // Made here and not by the database, so that the delete after a failed send can name the row.
  const std::string id = runtime::New();
  const store::TimePoint now = h.clock().Now();
  // The return inside the callback leaves only the callback; this flag carries the refusal out to
  // the answer below.
  bool duplicate = false;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      std::int64_t n = 0;
      // An unexpired invitation to the address, or a member with it, is a duplicate.
      q.QueryRow(
           "SELECT (SELECT COUNT(*) FROM owner_invitations WHERE owner_id = $1::uuid AND lower(email) = $2 "
           "AND expires_at > $3 AND accepted_at IS NULL) + "
           "(SELECT COUNT(*) FROM owner_access a WHERE a.owner_id = $1::uuid AND a.accepted_at IS NOT NULL "
           "AND a.user_id IN (SELECT o.id FROM owners o WHERE lower(o.email) = $2))",
           {owner, email, now})
          .Scan(n);
      if (n > 0) {
        duplicate = true;
        return;
      }
      // The row keeps the token's hash; the token itself goes into the mailed link, so the link
      // cannot be rebuilt from the table.
      q.Exec(
          "INSERT INTO owner_invitations (id, owner_id, email, role, token_hash, expires_at, created_at) "
          "VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6, $7)",
          {id, owner, email, role, auth::sha256Hex(token), now + kInviteLife, now});
    });
  } catch (const std::exception& e) {
    logging::Error("UIAccountingTeamInvite", {{"err", e.what()}});
    return teamFlashErr(res, "flash.team_invite_create_failed");
  }
  if (duplicate) return teamFlashErr(res, "flash.team_invite_duplicate");

  const auto mail = html::TeamInviteEmail(req.ctx, ownerName, role, base + "/invite/" + token, h.cfg().AppDomain);
  try {
    // Sent after the insert, so the link has its row when it arrives, and outside the database
    // call, so a slow mail server does not hold that call open.
    sender->SendHTML(email, mail.Subject, mail.HTML, mail.Text);
  } catch (const std::exception& e) {
    // An invitation nobody received is no invitation: it goes, and the owner is told.
    logging::Error("UIAccountingTeamInvite: email failed", {{"to", email}, {"err", e.what()}});
    // A failed delete has its own catch and is only logged: the owner still hears that the mail
    // failed.
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        q.Exec("DELETE FROM owner_invitations WHERE id = $1::uuid AND owner_id = $2::uuid", {id, owner});
      });
    } catch (const std::exception& de) {
      logging::Error("UIAccountingTeamInvite: remove unsent invitation", {{"err", de.what()}});
    }
    return teamFlashErr(res, "flash.team_invite_mail_failed");
  }
  teamFlash(res, "flash.team_invite_sent|" + email);
}

void UIAccountingTeamRevoke(Handler& h, http::Request& req, http::Response& res) {
  if (refuseSelfHosted(h, req, res)) return;
  const std::string owner = req.ctx.ownerID;
  const std::string raw = req.FormValue("access_id");
  // Checked before the ::uuid cast, which would fail on a malformed id and turn "not found" into
  // "update failed".
  if (!runtime::Valid(raw)) return teamFlashErr(res, "flash.team_not_found");
  const std::string access = store::NormalizeID(raw);
  // Success only when the access went: another owner's id, or one already gone, is not found.
  std::int64_t removed = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // Read before the delete, because the access row is what links the access id to the member
      // whose invitations are expired next.
      std::string user;
      if (!q.QueryRow("SELECT user_id::text FROM owner_access WHERE id = $1::uuid AND owner_id = $2::uuid",
                      {access, owner})
               .TryScan(user))
        return;
      removed = q.Exec("DELETE FROM owner_access WHERE id = $1::uuid AND owner_id = $2::uuid", {access, owner});
      // Invitations still running for the member's address end now, so they no longer count as
      // pending in the duplicate test and the address can be invited afresh.
      q.Exec(
          "UPDATE owner_invitations SET expires_at = $3 WHERE owner_id = $1::uuid AND lower(email) = "
          "(SELECT lower(email) FROM owners WHERE id = $2::uuid) AND expires_at > $3",
          {owner, user, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIAccountingTeamRevoke", {{"err", e.what()}});
    return teamFlashErr(res, "flash.team_update_failed");
  }
  if (removed == 0) return teamFlashErr(res, "flash.team_not_found");
  teamFlash(res, "flash.access_revoked");
}

void UIAccountingTeamCancel(Handler& h, http::Request& req, http::Response& res) {
  if (refuseSelfHosted(h, req, res)) return;
  const std::string owner = req.ctx.ownerID;
  const std::string raw = req.FormValue("invitation_id");
  if (!runtime::Valid(raw)) return teamFlashErr(res, "flash.team_not_found");
  const std::string id = store::NormalizeID(raw);
  std::int64_t removed = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // An accepted invitation is left alone and answers "not found"; the access it gave is ended
      // by the revoke.
      removed =
          q.Exec("DELETE FROM owner_invitations WHERE id = $1::uuid AND owner_id = $2::uuid AND accepted_at IS NULL",
                 {id, owner});
    });
  } catch (const std::exception& e) {
    logging::Error("UIAccountingTeamCancel", {{"err", e.what()}});
    return teamFlashErr(res, "flash.team_update_failed");
  }
  if (removed == 0) return teamFlashErr(res, "flash.team_not_found");
  teamFlash(res, "flash.invitation_cancelled");
}

}  // namespace handler
