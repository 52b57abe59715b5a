// Accounts opened on someone's behalf (a property transferred to an address without an account):
// the activation link's page and its post, which sets the name and password and signs the owner
// in, and the decline link's page whose button removes the pending account and hands each
// property back to the account that sent it, telling that account by mail. Links open pages;
// only the POSTs change anything, and each spends its token.
#include "antispam/antispam.h"
#include "auth/input_rules.h"
#include "auth/sessions.h"
#include "handler/auth/passwords.h"
#include "handler/auth/register.h"
#include "handler/auth/reset_tokens.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "mailer/mailer.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/auth/register.h"

namespace handler {
namespace {

// What a token lookup yields for the handlers below. hasPassword decides their path: true means
// the account is already set up, so neither activation nor decline may go on.
struct Pending {
  std::string ownerID, email;
  bool hasPassword = false;
};

// The account a live activation token opens (a password-reset token of an owner counts too).
std::optional<Pending> lookupActivation(Handler& h, std::string_view token) {
  // A token that yields no hash, or a missing database, ends here as an unknown token. Callers
  // therefore dereference h.DB without a check of their own once a Pending has come back.
  auto hash = resetTokenHash(token);
  if (!hash || !h.DB) return std::nullopt;
  Pending p;
  try {
    // Only reads: the token stays unspent, so a page can be opened many times. The SQL returns
    // whether a password exists, and the hash itself is never fetched.
    if (!h.DB->QueryRowNoRLS("SELECT o.id::text, o.email, o.password_hash IS NOT NULL FROM password_reset_tokens t "
                             "JOIN owners o ON o.id = t.owner_id "
                             "WHERE t.token_hash = $1 AND t.used_at IS NULL AND t.expires_at > NOW()",
                             {*hash})
             .TryScan(p.ownerID, p.email, p.hasPassword))
      return std::nullopt;
  } catch (const std::exception& e) {
    // A database error looks to the caller like a dead token; this log line is what tells the two
    // apart.
    logging::Warn("activation: lookup failed", {{"err", e.what()}});
    return std::nullopt;
  }
  return p;
}

// Self-hosted installs get an empty block. UIActivateSubmit skips verification under the same
// condition, so the two must change together, or forms without the fields would be refused.
html::SafeHtml antispamBlock(const Handler& h) {
  if (h.cfg().IsSelfHosted()) return {};
  return antispam::HiddenFields(antispam::Challenge(h.cfg().SecretKey, h.clock()));
}

// Shows the form again with msg after a refused post. The address is looked up afresh from the
// token; if the token no longer resolves, the form is still drawn, with an empty address.
void renderActivate(Handler& h, http::Request& req, http::Response& res, std::string_view token, std::string_view msg) {
  auto p = lookupActivation(h, token);
  const std::string email = p ? p->email : "";
  const html::SafeHtml spam = antispamBlock(h);
  render(res, req, [&](html::Html& out) { html::ActivatePage(out, req.ctx, email, token, msg, spam); });
}

// Best effort, because the properties have already been handed back when this runs. Without a
// mailer or an address it does nothing, and a failed send is logged and swallowed so that the
// caller's loop goes on to the next sender.
void tellSender(Handler& h, const std::string& to, const std::string& address, const std::string& recipient) {
  auto sender = mailSender(h, "activation");
  if (!sender || to.empty()) return;
  try {
    sender->Send(to, "Property transfer declined - TallowBrook",
                 "Hello,\n\n" + recipient + " declined the transfer of " + address +
                     ". The property is back in your TallowBrook account.\n\n - TallowBrook");
  } catch (const std::exception& e) {
    logging::Error("UIActivateDecline: mail to sender failed", {{"to", logging::MaskEmails(to)}, {"err", e.what()}});
  }
}

}  // namespace

void UIActivatePage(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (token.empty()) return uiRedirect(res, req, "/login?flash=flash.invalid_activation_link");
  auto p = lookupActivation(h, token);
  if (!p) {
    logging::Warn("UIActivatePage: invalid token");
    return uiRedirect(res, req, "/login?flash=flash.activation_link_expired");
  }
  // The lookup also accepts password-reset tokens, so an owner who is already set up can arrive
  // here and is sent to sign in.
  if (p->hasPassword) return uiRedirect(res, req, "/login?flash=flash.account_already_setup");
  const html::SafeHtml spam = antispamBlock(h);
  render(res, req, [&](html::Html& out) { html::ActivatePage(out, req.ctx, p->email, token, "", spam); });
}

// The order matters: every check of the input, and the hashing, comes before the token is spent,
// so a mistyped form can be corrected and posted again with the same link.
void UIActivateSubmit(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (token.empty()) return uiRedirect(res, req, "/login?flash=flash.invalid_activation_link");
  if (!h.cfg().IsSelfHosted()) {
    if (std::string why = verifyAntispam(h, req); !why.empty()) {
      logging::Warn("UIActivateSubmit: antispam rejected", {{"reason", why}, {"ip", req.remoteAddr}});
      return renderActivate(h, req, res, token, "Please try again.");
    }
  }
  auto p = lookupActivation(h, token);
  if (!p) {
    logging::Warn("UIActivateSubmit: invalid token");
    return uiRedirect(res, req, "/login?flash=flash.activation_link_expired");
  }
  if (p->hasPassword) return uiRedirect(res, req, "/login?flash=flash.account_already_setup");
  const http::Values& f = req.PostForm();
  // The name is trimmed before the checks, so one of only spaces counts as empty. The password is
  // taken exactly as posted.
  const std::string fullName(auth::trimSpace(f.Get("full_name")));
  const std::string password = f.Get("password"), confirm = f.Get("confirm_password");
  if (fullName.empty()) return renderActivate(h, req, res, token, "Full name is required.");
  // The limit counts bytes, not characters: in UTF-8 a letter such as "é" uses two.
  if (fullName.size() > auth::kMaxNameBytes) return renderActivate(h, req, res, token, auth::kNameTooLong);
  if (!input::ValidUTF8(fullName))
    return renderActivate(h, req, res, token, input::UnreadableMessage({"full_name", "Full name"}));
  if (auto msg = auth::validatePassword(password)) return renderActivate(h, req, res, token, *msg);
  if (password != confirm) return renderActivate(h, req, res, token, "Passwords do not match.");
  std::string hash;
  try {
    hash = hashPassword(password);
  } catch (const std::exception& e) {
    logging::Error("UIActivateSubmit: bcrypt", {{"err", e.what()}});
    return renderActivate(h, req, res, token, "Server error. Please try again.");
  }
  // The token is spent first, in one conditional statement: of two posts of one link, one wins.
  try {
    // The spend returns the account the token belonged to, which must be the one looked up above.
    // A mismatch is thrown so that it ends in the same redirect as a failed spend.
    if (useResetToken(*h.DB, token) != p->ownerID) throw ResetTokenError("another account");
  } catch (const std::exception&) {
    return uiRedirect(res, req, "/login?flash=flash.activation_link_expired");
  }
  // One clock reading serves the terms, update and acceptance times, so they are equal for one
  // activation.
  const std::string now = store::FormatTime(h.clock().Now());
  try {
    h.DB->WithOwner(p->ownerID, [&](store::Querier& q) {
      // The password_hash IS NULL condition keeps this statement from overwriting a password that
      // was set after the lookup.
      q.Exec(
          "UPDATE owners SET full_name = $2, password_hash = $3, password_peppered = 0, terms_agreed_at = $4, "
          "updated_at = $4 WHERE id = $1::uuid AND password_hash IS NULL",
          {p->ownerID, fullName, hash, now});
    });
    // Retires the owner's other unused tokens as well, so an earlier link to the same account
    // stops working.
    h.DB->ExecNoRLS("UPDATE password_reset_tokens SET used_at = NOW() WHERE owner_id = $1::uuid AND used_at IS NULL",
                    {p->ownerID});
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "UPDATE property_transfers SET status = 'accepted', accepted_at = $2 WHERE to_owner_id = $1::uuid AND "
          "status = 'awaiting_activation'",
          {p->ownerID, now});
    });
  } catch (const std::exception& e) {
    logging::Error("UIActivateSubmit: update owner", {{"err", e.what()}});
    return renderActivate(h, req, res, token, "Server error. Please try again.");
  }
  logging::Info("UIActivateSubmit: account activated", {{"owner_id", p->ownerID}});
  // The account is already active at this point, so when no session can be started the owner is
  // sent to sign in with the new password.
  if (!auth::StartSession(res, req, *h.DB, p->ownerID, h.cfg().SecretKey, h.cfg().AppDomain, h.clock()))
    return uiRedirect(res, req, "/login?flash=flash.account_already_setup");
  uiRedirect(res, req, "/app/?flash=flash.welcome");
}

void UIActivateDeclinePage(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (token.empty()) return uiRedirect(res, req, "/login?flash=flash.invalid_link");
  auto p = lookupActivation(h, token);
  if (!p) return uiRedirect(res, req, "/login?flash=flash.link_expired");
  if (p->hasPassword) return uiRedirect(res, req, "/login?flash=flash.account_already_activated");
  render(res, req, [&](html::Html& out) { html::ActivateDeclinePage(out, req.ctx, token); });
}

void UIActivateDecline(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (token.empty()) return uiRedirect(res, req, "/login?flash=flash.invalid_link");
  auto p = lookupActivation(h, token);
  if (!p) return uiRedirect(res, req, "/login?flash=flash.link_expired");
  // Without this check, a password-reset token of an active owner would get as far as the removal
  // below.
  if (p->hasPassword) return uiRedirect(res, req, "/login?flash=flash.account_already_activated");
  try {
    if (useResetToken(*h.DB, token) != p->ownerID) throw ResetTokenError("another account");
  } catch (const std::exception&) {
    return uiRedirect(res, req, "/login?flash=flash.link_expired");
  }
  struct Returned {
    std::string senderEmail, address;
  };
  // Filled inside the admin block but declared outside it, so the mails go out only after that
  // block has returned. If it throws, nobody is told of a return.
  std::vector<Returned> returned;
  const std::string now = store::FormatTime(h.clock().Now());
  try {
    // The operator scope: the statements span the pending account and each sender, and each names
    // the accounts it touches. Only an account still without a password is removed.
    h.DB->WithAdmin([&](store::Querier& q) {
      std::string hasPassword;
      // Repeats the password check made before the spend. If a password has been set since then,
      // the throw leaves before any row is changed.
      if (!q.QueryRow("SELECT id::text FROM owners WHERE id = $1::uuid AND password_hash IS NULL", {p->ownerID})
               .TryScan(hasPassword))
        throw store::NotFound();
      // The join on pr.owner_id picks only properties the pending account still holds. A transfer
      // whose property has since moved elsewhere is not handed back, though its status still
      // becomes declined below.
      auto rows = q.Query(
          "SELECT t.from_owner_id::text, t.property_id::text, s.email, "
          "pr.address_line1 || ', ' || pr.city FROM property_transfers t "
          "JOIN owners s ON s.id = t.from_owner_id JOIN properties pr ON pr.id = t.property_id "
          "AND pr.owner_id = t.to_owner_id WHERE t.to_owner_id = $1::uuid AND t.status = 'awaiting_activation'",
          {p->ownerID});
      std::vector<std::pair<std::string, std::string>> moves;
      while (rows.Next()) {
        std::string from, property, email, address;
        rows.Scan(from, property, email, address);
        moves.push_back({from, property});
        returned.push_back({email, address});
      }
      // The moves are gathered first and the result is closed, so no UPDATE runs on q while rows
      // are still being read.
      rows.Close();
      for (const auto& [from, property] : moves)
        q.Exec(
            "UPDATE properties SET owner_id = $1::uuid, title_owner_id = $1::uuid, updated_at = $4 "
            "WHERE id = $2::uuid AND owner_id = $3::uuid",
            {from, property, p->ownerID, now});
      // Must follow the SELECT above, which finds the transfers by this same status; run earlier,
      // it would leave nothing to return.
      q.Exec(
          "UPDATE property_transfers SET status = 'declined' WHERE to_owner_id = $1::uuid AND status = 'awaiting_activation'",
          {p->ownerID});
      // Anything else the pending account still holds stays; the account goes only when empty.
      long long left = 0;
      // Counted after the hand-back. With three properties held and two returned, left is 1, and
      // the account, its notifications and its tokens all stay.
      q.QueryRow("SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid", {p->ownerID}).Scan(left);
      if (left == 0) {
        // Rows that refer to the account go before the account itself.
        q.Exec("DELETE FROM notifications WHERE owner_id = $1::uuid", {p->ownerID});
        q.Exec("DELETE FROM password_reset_tokens WHERE owner_id = $1::uuid", {p->ownerID});
        q.Exec("DELETE FROM owners WHERE id = $1::uuid AND password_hash IS NULL", {p->ownerID});
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIActivateDecline: delete owner", {{"owner", p->ownerID}, {"err", e.what()}});
    return uiRedirect(res, req, "/login?flashErr=Could+not+process+your+request.+Please+try+again.");
  }
  logging::Info("UIActivateDecline: transfer declined, owner deleted", {{"owner", p->ownerID}});
  // One mail per property, so a sender of two gets two. p was read before the removal, so the
  // recipient's address is still at hand.
  for (const auto& r : returned) tellSender(h, r.senderEmail, r.address, p->email);
  render(res, req, [&](html::Html& out) { html::DeclineConfirmPage(out, req.ctx); });
}

}  // namespace handler
