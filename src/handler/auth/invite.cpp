// Team invitation links: an unknown, accepted or expired code shows the registration form with the
// reason; an address without an account goes to registration with the code; an existing account
// sees a page whose button accepts (the acceptance is the POST, never the link itself).
#include "auth/input_rules.h"
#include "auth/signed_link.h"
#include "auth/token.h"
#include "handler/auth/register.h"
#include "handler/helpers.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/auth/register.h"

namespace handler {
namespace {

// Handles invitation links in two steps: the page handler looks the code up and chooses between a
// refusal, registration and the accept page, and the accept handler repeats those checks before it
// writes anything. The lookups share one convention, turning a database failure into an empty
// result, so callers see a failed read as an unknown code, account or name. Accepting grants
// access and marks the invitation first, then notifies the user, then redirects by session.
struct Invitation {
  std::string id, ownerID, email, role, expires, accepted;
};

std::optional<Invitation> findInvitation(Handler& h, std::string_view code) {
  Invitation inv;
  bool found = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      std::optional<std::string> accepted;
      // Looks up by the code's SHA-256 hash, because the table is matched on token_hash rather
      // than on the code itself.
      found = q.QueryRow(
                   "SELECT id::text, owner_id::text, email, role, expires_at::text, accepted_at::text "
                   "FROM owner_invitations WHERE token_hash = $1",
                   {auth::sha256Hex(code)})
                  .TryScan(inv.id, inv.ownerID, inv.email, inv.role, inv.expires, accepted);
      // A null accepted_at becomes an empty string, so callers test accepted.empty() for an
      // invitation still open.
      inv.accepted = accepted.value_or("");
    });
  } catch (const std::exception&) {
    found = false;
  }
  if (!found) return std::nullopt;
  return inv;
}

bool expired(Handler& h, const Invitation& inv) {
  auto exp = store::ParseTime(inv.expires);
  // An expiry that cannot be parsed counts as expired. The comparison is strict, so an invitation
  // is still usable at the exact instant it names.
  return !exp || h.clock().Now() > *exp;
}

std::string accountOf(Handler& h, std::string_view email) {
  std::string id;
  try {
    // The column is lowered and the parameter normalised, so an account stored with capitals still
    // matches the invited address.
    if (!h.DB->QueryRowNoRLS("SELECT id::text FROM owners WHERE lower(email) = $1", {auth::normalizeEmail(email)})
             .TryScan(id))
      id.clear();
  } catch (const std::exception&) {
    id.clear();
  }
  return id;
}

std::string landlordName(Handler& h, const std::string& ownerID) {
  std::string name;
  try {
    // NULLIF turns an empty full_name into null, which lets COALESCE fall back to the email.
    if (!h.DB->QueryRowNoRLS("SELECT COALESCE(NULLIF(full_name, ''), email) FROM owners WHERE id = $1::uuid", {ownerID})
             .TryScan(name))
      name.clear();
  } catch (const std::exception&) {
    name.clear();
  }
  return name;
}

void notFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found\n";
}

// The registration form with the reason the link cannot be used (the closed page when closed).
void refuse(Handler& h, http::Request& req, http::Response& res, std::string_view msg) {
  if (registrationsClosed(h, req, res)) return;
  renderRegisterFormWith(h, req, res, msg);
}

}  // namespace

void UIInvitePage(Handler& h, http::Request& req, http::Response& res) {
  if (h.cfg().IsSelfHosted()) return notFound(res);
  const std::string code = req.Param("token");
  auto inv = findInvitation(h, code);
  if (!inv) return refuse(h, req, res, "This invitation link is no longer valid.");
  if (!inv->accepted.empty()) return refuse(h, req, res, "This invitation has already been accepted.");
  if (expired(h, *inv))
    return refuse(h, req, res, "This invitation has expired. Please ask the landlord to send a new one.");
  if (accountOf(h, inv->email).empty()) {
    res.Redirect("/register?invite=" + code + "&email=" + http::QueryEscape(inv->email), 302);
    return;
  }
  const std::string name = landlordName(h, inv->ownerID);
  render(res, req, [&](html::Html& out) { html::InviteAcceptPage(out, req.ctx, name, inv->role, code); });
}

void UIInvitePageWithPrefill(Handler& h, http::Request& req, http::Response& res) {
  try {
    // Verification throws before the cookies are set. On success they are put on the response
    // first, then the ordinary page handler fills in the rest of it.
    auth::Prefill p = auth::verifyInvitePrefillToken(h.cfg().SecretKey, req.Param("prefillToken"), h.clock());
    setInvitePrefillCookies(res, p.email, p.name);
  } catch (const auth::SignedLinkError&) {
    // A prefill that does not verify sets nothing.
  }
  UIInvitePage(h, req, res);
}

void UIInviteAccept(Handler& h, http::Request& req, http::Response& res) {
  if (h.cfg().IsSelfHosted()) return notFound(res);
  const std::string code = req.Param("token");
  auto inv = findInvitation(h, code);
  // The invitation may have been used or have expired since the page was shown. The page handler
  // looks it up again and picks the matching answer. The null test must come first, since the
  // later ones dereference inv.
  if (!inv || !inv->accepted.empty() || expired(h, *inv)) return UIInvitePage(h, req, res);
  const std::string user = accountOf(h, inv->email);
  if (user.empty()) return UIInvitePage(h, req, res);
  const std::string at = store::FormatTime(h.clock().Now());
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // A user who already has access to this owner keeps a single row, with role and acceptance
      // time replaced by the new invitation's.
      q.Exec(
          "INSERT INTO owner_access (owner_id, user_id, role, accepted_at) VALUES ($1::uuid, $2::uuid, $3, $4) "
          "ON CONFLICT (owner_id, user_id) DO UPDATE SET role = EXCLUDED.role, accepted_at = EXCLUDED.accepted_at",
          {inv->ownerID, user, inv->role, at});
      q.Exec("UPDATE owner_invitations SET accepted_at = $2 WHERE id = $1::uuid AND accepted_at IS NULL",
             {inv->id, at});
    });
  } catch (const std::exception& e) {
    logging::Error("UIInviteAccept: grant failed", {{"invite", inv->id}, {"err", e.what()}});
    uiRedirect(res, req, "/login?flashErr=" + http::QueryEscape("Could not accept the invitation. Please try again."));
    return;
  }
  logging::Info("UIInvitePage: team invite accepted (existing user)",
                {{"invite", inv->id}, {"user", user}, {"owner", inv->ownerID}, {"role", inv->role}});
  const std::string name = landlordName(h, inv->ownerID);
  // The grant is done by now, so the notification has its own try block: a failure is logged and
  // the user is still redirected as accepted.
  try {
    h.DB->WithOwner(user, [&](store::Querier& q) {
      q.Exec("INSERT INTO notifications (id, owner_id, title, body, link) VALUES ($1::uuid, $2::uuid, $3, $4, $5)",
             {runtime::New(), user, "Account shared with you",
              name + " has given you " + inv->role + " access to their account.", "/app/switch-account"});
    });
  } catch (const std::exception& e) {
    logging::Warn("UIInviteAccept: notification failed", {{"user", user}, {"err", e.what()}});
  }
  // The session only decides where to go next: a token that verifies as this same user leads to
  // the account switcher, while a missing, invalid or different session leads to the login page.
  std::optional<std::string> signedIn;
  if (auto cookie = req.Cookie("tb_session")) signedIn = auth::VerifyToken(*cookie, h.cfg().SecretKey, h.clock());
  if (signedIn && *signedIn == user) {
    uiRedirect(res, req,
               "/app/switch-account?flash=" + http::QueryEscape("Invitation accepted! You now have " + inv->role +
                                                                " access to " + name + "'s account."));
    return;
  }
  uiRedirect(res, req,
             "/login?flash=" + http::QueryEscape("OK:Invitation accepted! Sign in to access the shared account as " +
                                                 inv->role + "."));
}

}  // namespace handler
