// Management invitations. The link token is stored only as its SHA-256; the invitation row is
// written once the mail carrying the link was accepted by the transport; opening the link changes
// nothing, the page's buttons post the answer, and the manager is told of it in the app.
#include "handler/pm/invites.h"

#include <chrono>

#include "auth/input_rules.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/notifications.h"
#include "http/url.h"
#include "mailer/mailer.h"
#include "model/property.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/pm/invites.h"

namespace handler {
namespace {

// 168 hours, counted from the moment the invitation row is written. An invitation stored on a
// Monday at 09:00 UTC stops matching at 09:00 UTC the following Monday.
constexpr auto kInviteLife = std::chrono::hours{24 * 7};

// The flash is put into the address as it stands, so the caller must pass either a plain key or
// text that is already escaped.
void back(http::Request& req, http::Response& res, const std::string& flash) {
  uiRedirect(res, req, "/app/pm/?flash=" + flash);
}
// For message keys, which hold no characters that need escaping. The "ERR:" prefix marks the flash
// as an error.
void refuse(http::Request& req, http::Response& res, std::string_view key) {
  back(req, res, "ERR:" + std::string(key));
}
// For finished sentences. Spaces, '&' or '#' in them would break the query string, so the whole
// flash is escaped, prefix included.
void refuseText(http::Request& req, http::Response& res, const std::string& text) {
  back(req, res, http::QueryEscape("ERR:" + text));
}

std::string lower(std::string s) {
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An unknown token, a lapsed invitation and one already answered get this same answer, so the page
// does not tell which of them it was.
void expired(http::Request& req, http::Response& res) {
  res.Error(html::T(req.ctx, "flash.invite_expired_or_invalid"), 404);
}

// The manager's answer notice; a failure is logged.
void tellManager(Handler& h, const std::string& manager, bool accepted, const std::string& who,
                 const std::string& address) {
  // The landlord's answer is already stored when this is called. An exception let through here
  // would turn a recorded answer into an error page, so it ends in the log.
  try {
    // An acceptance links to the property list, where the property can now be found; a refusal has
    // nothing to open and carries no link.
    CreateNotification(
        h, manager, "tenancy", accepted ? "Management invitation accepted" : "Management invitation declined",
        who + (accepted ? " accepted your invitation to manage " : " declined your invitation to manage ") + address +
            ".",
        accepted ? std::optional<std::string>("/app/pm/properties") : std::nullopt);
  } catch (const std::exception& e) {
    logging::Error("UIPMAcceptManagementInvite: notify", {{"pm", manager}, {"err", e.what()}});
  }
}

}  // namespace

void UIPMSendManagementInvite(Handler& h, http::Request& req, http::Response& res) {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  // The address is lowercased and trimmed before it is checked, so the same form of it is
  // validated, mailed to and stored.
  const std::string email = model::TrimSpace(lower(req.FormValue("ll_email")));
  const std::string name = model::TrimSpace(req.FormValue("ll_name"));
  const std::string property = model::TrimSpace(req.FormValue("property_id"));
  // A missing address is caught first to give its own message; the checks that follow judge what
  // was typed.
  if (email.empty()) return refuse(req, res, "flash.ll_email_required");
  if (auto r = input::Check{}
                   .Email({"ll_email", "Landlord's e-mail", input::kEmailChars}, email)
                   .Text({"ll_name", "Landlord's name", input::kNameChars}, name)
                   .refusal())
    return refuseText(req, res, r->message);
  // The INSERT below writes consent_confirmed as a literal true. This test is what makes that
  // value hold, so it must stay ahead of the insert.
  if (req.FormValue("consent_confirmed") != "1") return refuse(req, res, "flash.pm_consent_required");
  if (!runtime::Valid(property)) return refuse(req, res, "flash.invalid_id");
  // A link the landlord cannot open from their own machine is never mailed.
  const std::string base = h.cfg().PublicBase();
  // Asked before any lookup or token, because the mailed link starts with this address.
  if (base.empty()) return refuseText(req, res, "Invitations need a public web address for this server.");
  const std::string propertyID = store::NormalizeID(property);

  std::string address;
  bool found = false;
  try {
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      // The lookup does two jobs: it proves that the property belongs to the manager, and it
      // builds the address line used in the mail. Another manager's property yields no row and
      // reads as not found.
      found = q.QueryRow("SELECT " + model::StreetLabelSQL("p") +
                             " || ', ' || p.city FROM properties p WHERE p.id = $1::uuid AND p.owner_id = $2::uuid",
                         {propertyID, manager})
                  .TryScan(address);
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMSendManagementInvite: property lookup", {{"err", e.what()}});
    return refuse(req, res, "flash.generic_db_error");
  }
  if (!found) return refuse(req, res, "flash.not_found");

  std::string token;
  try {
    unsigned char raw[32];
    runtime::RandomBytes(raw, sizeof raw);
    static constexpr char kHex[] = "0123456789abcdef";
    // Each byte becomes two hex digits, high half first: 167 gives 167 >> 4 = 10 and 167 & 15 = 7,
    // so "a7". The 32 bytes make a token of 64 characters, which can sit in a link without
    // escaping.
    for (unsigned char b : raw) {
      token += kHex[b >> 4];
      token += kHex[b & 15];
    }
  } catch (const std::exception& e) {
    logging::Error("UIPMSendManagementInvite: rand", {{"err", e.what()}});
    // Without random bytes there is no token, so nothing is mailed or stored.
    return refuse(req, res, "flash.generic_error");
  }

  std::optional<std::string> company, fullName, ownerEmail;
  try {
    // The name only dresses the mail, so a failure here is a warning and the invitation goes on.
    h.DB->QueryRowNoRLS("SELECT pm_company_name, full_name, email FROM owners WHERE id = $1::uuid", {manager})
        .TryScan(company, fullName, ownerEmail);
  } catch (const std::exception& e) {
    logging::Warn("UIPMSendManagementInvite: display name", {{"err", e.what()}});
  }
  // The first value that is not NULL wins: company name, full name, then the account's e-mail.
  // With none of them the name is empty.
  const std::string display = company ? *company : fullName ? *fullName : ownerEmail.value_or("");

  // The mail first: an invitation whose mail was not accepted is not kept.
  auto sender = mailSender(h, "pm_invite");
  if (!sender) return refuseText(req, res, html::T(req.ctx, "pm.invite.err_no_mail"));
  // The link carries the token itself. This is its last use in that form; the row below gets the
  // digest, so the link cannot be rebuilt from the database.
  auto mail = html::PMManagementInviteEmail(req.ctx, name, display, address, base + "/accept-management/" + token);
  try {
    sender->SendHTML(email, mail.Subject, mail.HTML, mail.Text);
  } catch (const std::exception& e) {
    logging::Warn("UIPMSendManagementInvite: send email", {{"to", maskEmail(email)}, {"err", e.what()}});
    // Returning here is what keeps a refused mail from leaving an invitation behind.
    return refuseText(req, res, html::T(req.ctx, "pm.invite.err_mail_refused"));
  }
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      // $2 fills both pm_owner_id and owner_id, so the manager owns the row as well as the
      // invitation. Expiry is fixed here and only compared later. If this insert fails, the mailed
      // link matches no row and opens on the 404 answer, while the manager sees the database
      // error.
      q.Exec(
          "INSERT INTO pm_management_invites (id, pm_owner_id, owner_id, property_id, ll_email, ll_name, invite_token, "
          "invite_token_expires_at, consent_confirmed) VALUES ($1::uuid, $2::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7, true)",
          {runtime::New(), manager, propertyID, email, name.empty() ? store::Arg(nullptr) : store::Arg(name),
           auth::sha256Hex(token), h.clock().Now() + kInviteLife});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMSendManagementInvite: insert", {{"err", e.what()}});
    return refuse(req, res, "flash.generic_db_error");
  }
  logging::Info("UIPMSendManagementInvite: sent",
                {{"pm", manager}, {"ll_email", maskEmail(email)}, {"property", propertyID}});
  back(req, res, http::QueryEscape(html::T(req.ctx, "flash.pm_invite_sent")));
}

void UIPMAcceptManagementInvite(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (token.empty()) return res.Error(kNotFound, 404);
  html::PMManagementInviteData d;
  d.Token = token;
  bool found = false;
  try {
    // The visitor is the landlord, who comes without the manager's account, so the row is not
    // looked up by owner. The digest of the token in the link selects it.
    h.DB->WithAdmin([&](store::Querier& q) {
      std::optional<std::string> name, company, fullName;
      std::string email, ownerEmail;
      // Expiry and both answers are tested in the statement, so an invitation that can no longer
      // be accepted is simply not found. The inner joins do the same when the manager's account or
      // the property no longer exists.
      found =
          q.QueryRow(
               "SELECT i.ll_email, i.ll_name, o.pm_company_name, o.full_name, o.email, " + model::StreetLabelSQL("p") +
                   " || ', ' || p.city "
                   "FROM pm_management_invites i JOIN owners o ON o.id = i.pm_owner_id JOIN properties p ON p.id = i.property_id "
                   "WHERE i.invite_token = $1 AND i.invite_token_expires_at > $2 AND i.accepted_at IS NULL "
                   "AND i.declined_at IS NULL",
               {auth::sha256Hex(token), h.clock().Now()})
              .TryScan(email, name, company, fullName, ownerEmail, d.Address);
      // With a name the landlord is shown as name plus address in brackets, otherwise by the
      // address alone. These two lines also run when no row was read, but the page data is then
      // dropped by the test on found.
      d.LLDisplay = name && !name->empty() ? *name + " (" + email + ")" : email;
      d.PMCompany = company ? *company : fullName ? *fullName : ownerEmail;
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMAcceptManagementInvite: load", {{"err", e.what()}});
  }
  // A lookup that threw was logged above and ends here as well, since found is still false.
  if (!found) return expired(req, res);
  render(res, req, [&](html::Html& b) { html::PMManagementInvitePage(b, req.ctx, d); });
}

void UIPMAcceptManagementInviteAccept(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (token.empty()) return res.Error(kNotFound, 404);
  const std::string digest = auth::sha256Hex(token);
  // One reading of the clock serves the expiry test, the acceptance and the assignment, so
  // accepted_at and assigned_at agree exactly.
  const auto now = h.clock().Now();
  std::string manager, property, email, address;
  bool accepted = false;
  try {
    // Closing the invitation, creating the assignment and linking the two belong to one call. An
    // exception undoes them together; a plain return leaves without an assignment and with
    // accepted still false.
    h.DB->WithAdmin([&](store::Querier& q) {
      // Closing the invitation first decides a race: only one answer changes the row.
      if (q.Exec(
              "UPDATE pm_management_invites SET accepted_at = $2 WHERE invite_token = $1 AND invite_token_expires_at > $2 "
              "AND accepted_at IS NULL AND declined_at IS NULL",
              {digest, now}) != 1)
        return;
      // This read must not filter on accepted_at or the expiry: the row was closed a moment ago,
      // and the digest alone still finds it.
      if (!q.QueryRow(
                "SELECT i.pm_owner_id::text, i.property_id::text, i.ll_email, " + model::StreetLabelSQL("p") +
                    " || ', ' || p.city "
                    "FROM pm_management_invites i JOIN owners o ON o.id = i.pm_owner_id JOIN properties p ON p.id = i.property_id "
                    "WHERE i.invite_token = $1",
                {digest})
               .TryScan(manager, property, email, address))
        throw store::NotFound();  // the account or property is gone: undo the answer
      // If the manager already has an open assignment for this property, it is kept and no second
      // one is made. Only open ones conflict, so an assignment that has ended does not stop a new
      // one.
      q.Exec(
          "INSERT INTO pm_property_assignments (id, property_id, pm_owner_id, granted_by, owner_id, assigned_at) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, $3::uuid, $3::uuid, $4) ON CONFLICT (property_id, pm_owner_id) WHERE ended_at IS NULL "
          "DO NOTHING",
          {runtime::New(), property, manager, now});
      // The id is read back instead of reusing the one generated above, because after a conflict
      // the open assignment carries an older id. Exactly this row must exist by now, with or
      // without a conflict.
      std::string assignment;
      q.QueryRow(
           "SELECT id::text FROM pm_property_assignments WHERE property_id = $1::uuid AND pm_owner_id = $2::uuid "
           "AND ended_at IS NULL",
           {property, manager})
          .Scan(assignment);
      // Ties the invitation to the assignment it led to, be it new or already open.
      q.Exec("UPDATE pm_management_invites SET assignment_id = $2::uuid WHERE invite_token = $1", {digest, assignment});
      // Set last, so that each earlier way out of the callback leaves it false.
      accepted = true;
    });
  } catch (const store::NotFound&) {
    // The account or property has gone since the invitation was sent. The landlord gets the same
    // 404 as for a lapsed link, not a server error.
    accepted = false;
  } catch (const std::exception& e) {
    logging::Error("UIPMAcceptManagementInviteAccept", {{"err", e.what()}});
    return res.Error("Could not create assignment", 500);
  }
  if (!accepted) return expired(req, res);
  logging::Info("UIPMAcceptManagementInviteAccept: accepted", {{"pm", manager}, {"property", property}});
  // Told after the database call has returned, so the manager hears only of an acceptance that was
  // stored.
  tellManager(h, manager, true, email, address);
  render(res, req, [&](html::Html& b) { html::PMManagementInviteAcceptedPage(b, req.ctx); });
}

void UIPMAcceptManagementInviteDecline(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (token.empty()) return res.Error(kNotFound, 404);
  const std::string digest = auth::sha256Hex(token);
  std::string manager, email, address;
  bool declined = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The notice needs the manager, the landlord's address and the property, so they are read
      // before the row is closed. The LEFT JOIN and COALESCE let a landlord decline although the
      // property is gone; the address is then empty. Accepting, in contrast, cannot do without the
      // property.
      if (!q.QueryRow(
                "SELECT i.pm_owner_id::text, i.ll_email, COALESCE(" + model::StreetLabelSQL("p") +
                    " || ', ' || p.city, '') FROM "
                    "pm_management_invites i LEFT JOIN properties p ON p.id = i.property_id WHERE i.invite_token = $1 "
                    "AND i.accepted_at IS NULL AND i.declined_at IS NULL",
                {digest})
               .TryScan(manager, email, address))
        return;
      // The conditions are repeated because another answer may arrive between the read and this
      // update. It then changes no row, and declined stays false.
      declined =
          q.Exec(
              "UPDATE pm_management_invites SET declined_at = $2 WHERE invite_token = $1 AND accepted_at IS NULL "
              "AND declined_at IS NULL",
              {digest, h.clock().Now()}) == 1;
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMAcceptManagementInviteDecline", {{"err", e.what()}});
  }
  logging::Info("UIPMAcceptManagementInviteDecline: declined", {{"token", token.substr(0, 8)}});
  // Only the request that closed the invitation sends the notice, so pressing the button twice
  // tells the manager once.
  if (declined) tellManager(h, store::NormalizeID(manager), false, email, address);
  render(res, req, [&](html::Html& b) { html::PMManagementInviteDeclinedPage(b, req.ctx); });
}

}  // namespace handler
