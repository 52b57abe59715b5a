// Acting for another account: the list of the user's own and shared accounts, switching to an
// account that granted access, leaving a grant, and returning to the own account. Every check is
// made for the real signed-in user, never for the account acted for.
#include "templates/auth/switch_account.h"
#include "auth/cookies.h"
#include "handler/auth/auth.h"
#include "handler/helpers.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {
// Lets a signed-in user act for another account through a cookie that holds that account's id for
// 86400 seconds, one day. Each handler that reads or deletes grants first asks realUser who is
// really signed in, then works on the owner_access rows of that user. Switching needs an accepted
// grant and sets the cookie; leaving deletes the grant, and clearing leaves it in place. Both of
// these drop the cookie by writing it empty with an age of 0.
constexpr int kActingAsMaxAge = 86400;
}  // namespace

// While acting, ctx.ownerID is the account acted for and actingAsUser the person behind it: user U
// acting for A gives U, and with actingAsUser empty ownerID is returned. An empty result means
// nobody who may switch, so callers test for it before using it as a uuid.
std::string Auth::realUser(const http::Request& req) const {
  const auto& acting = req.ctx.actingAsUser;
  if (!acting.empty() && !acting.starts_with("share:")) return acting;
  // A share visitor has no account of its own to switch from.
  if (acting.starts_with("share:")) return {};
  return req.ctx.ownerID;
}

void Auth::UISwitchAccountPage(http::Request& req, http::Response& res) {
  const std::string user = realUser(req);
  if (user.empty() || !h_.DB) {
    res.Redirect("/login", 303);
    return;
  }
  store::Store& db = *h_.DB;
  html::SwitchAccountData d;
  try {
    // A missing row or a failed read leaves the name and address empty, and the page is still
    // shown.
    db.QueryRowNoRLS("SELECT full_name, email FROM owners WHERE id = $1::uuid", {user}).TryScan(d.OwnName, d.OwnEmail);
  } catch (const std::exception&) {
    d.OwnName.clear();
    d.OwnEmail.clear();
  }
  // Stays empty when the user is in the own account, so the page can tell the two states apart.
  if (req.ctx.ownerID != user) d.CurrentActingAs = req.ctx.ownerID;
  try {
    db.WithAdmin([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT a.owner_id::text, o.full_name, o.email, a.role FROM owner_access a JOIN owners o ON o.id = a.owner_id "
          "WHERE a.user_id = $1::uuid AND a.accepted_at IS NOT NULL ORDER BY o.full_name",
          {user});
      while (rows.Next()) {
        html::SharedAccount a;
        rows.Scan(a.OwnerID, a.OwnerName, a.OwnerEmail, a.Role);
        d.SharedAccounts.push_back(std::move(a));
      }
    });
  } catch (const std::exception& e) {
    // The page still renders, with the shared accounts read before the failure.
    logging::Error("UISwitchAccountPage", {{"err", e.what()}});
  }
  d.Flash = req.Query("flash");
  render(res, req, [&](html::Html& h) { html::SwitchAccountPage(h, req.ctx, d); });
}

void Auth::UISwitchAccountSet(http::Request& req, http::Response& res) {
  const std::string target = req.FormValue("owner_id");
  if (target.empty()) {
    res.Redirect("/app/switch-account", 303);
    return;
  }
  const std::string user = realUser(req);
  std::string role;
  bool granted = false;
  if (!user.empty() && h_.DB) {
    try {
      h_.DB->WithAdmin([&](store::Querier& q) {
        // The target comes from the form, so this row alone decides. Both ids must match, and a
        // grant not yet accepted does not count.
        granted = q.QueryRow(
                       "SELECT role FROM owner_access WHERE owner_id = $1::uuid AND user_id = $2::uuid AND "
                       "accepted_at IS NOT NULL",
                       {store::NormalizeID(target), user})
                      .TryScan(role);
      });
    } catch (const std::exception&) {
      granted = false;
    }
  }
  // Also reached with no user, no database or a failed lookup, since granted then stays false or
  // is reset.
  if (!granted) {
    logging::Warn("UISwitchAccountSet: no grant", {{"user", user}, {"target", target}});
    res.Redirect("/app/switch-account", 303);
    return;
  }
  res.SetCookie(auth::AuthCookie(req, auth::kActingAsCookie, target, kActingAsMaxAge));
  logging::Info("UISwitchAccountSet", {{"user", user}, {"acting_as", target}, {"role", role}});
  res.Redirect("/app/", 303);
}

void Auth::UISwitchAccountLeave(http::Request& req, http::Response& res) {
  const std::string target = req.FormValue("owner_id");
  if (target.empty()) {
    res.Redirect("/app/switch-account", 303);
    return;
  }
  const std::string user = realUser(req);
  if (user.empty() || !h_.DB) {
    res.Redirect("/login", 303);
    return;
  }
  try {
    h_.DB->WithAdmin([&](store::Querier& q) {
      // Binding user_id to the real user limits the delete to that user's own grant. Acceptance is
      // not asked for, so a pending grant can be dropped too.
      q.Exec("DELETE FROM owner_access WHERE owner_id = $1::uuid AND user_id = $2::uuid",
             {store::NormalizeID(target), user});
    });
  } catch (const std::exception& e) {
    logging::Error("UISwitchAccountLeave", {{"err", e.what()}});
  }
  // The cookie goes only when it names the account just left: acting for B while leaving A keeps
  // B.
  if (auto c = req.Cookie(auth::kActingAsCookie); c && *c == target)
    res.SetCookie(auth::AuthCookie(req, auth::kActingAsCookie, "", 0));
  logging::Info("UISwitchAccountLeave", {{"user", user}, {"left", target}});
  res.Redirect("/app/switch-account?flash=flash.access_removed", 303);
}

void Auth::UISwitchAccountClear(http::Request& req, http::Response& res) {
  // Needs no grant check, as it only gives up access.
  res.SetCookie(auth::AuthCookie(req, auth::kActingAsCookie, "", 0));
  res.Redirect("/app/", 303);
}

}  // namespace handler
