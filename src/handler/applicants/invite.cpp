/*
 * Handles a landlord's invitation of a tenant by e-mail address, ending in a redirect to the
 * applicant list or in that list shown again with the refused input. The checks run in order: the
 * form, the landlord's own account, the count of recent invitations, then the mail sender, so
 * nothing is written or mailed until all have passed. A lookup of the address among the tenant
 * profiles then picks one of two paths. Without a profile, a sign-up link is built and mailed;
 * with one, a live share request is found or inserted and its tenant is told by mail.
 */
#include "handler/applicants/invite.h"

#include <cctype>
#include <vector>

#include "auth/stored_secrets.h"
#include "handler/applicants/list.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/portals/apply_invite.h"
#include "i18n/i18n.h"
#include "mailer/mailer.h"
#include "mailer/wording.h"
#include "model/text.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/html.h"

namespace handler {
namespace {

// Each run of control characters as one space, trimmed: text for a header or a greeting line.
std::string inviteOneLine(std::string_view s) {
  // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up don't count as negative and
  // fall under 0x20. A gap is written only before a later character and only after an earlier one,
  // so "Ann\r\n\tLee" gives "Ann Lee" and runs at either end leave nothing.
  std::string out;
  bool gap = false;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += static_cast<char>(c);
  }
  return model::TrimSpace(out);
}

}  // namespace

void UIApplicantInvite(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string back = "/app/applicants?flash=";
  input::Form in(req);
  const std::string email = in.Email({"email", "E-mail", input::kEmailChars}).value_or("");
  const std::string name = inviteOneLine(in.Text({"full_name", "Full name", input::kNameChars}));
  // Refused input goes back as it was typed, read again from the request, since email and name
  // hold the parsed values.
  if (in.refusal())
    return RenderApplicantInviteRefusal(h, req, res, in.refusal()->message,
                                        input::AsTyped(model::TrimSpace(req.FormValue("email"))),
                                        input::AsTyped(model::TrimSpace(req.FormValue("full_name"))));
  if (email.empty() || name.empty()) return uiRedirect(res, req, back + "ERR:flash.email_and_name_required");
  // Only the exact value "on" counts as consent; a missing field stops the invitation like any
  // other value.
  if (req.FormValue("consent") != "on") return uiRedirect(res, req, back + "ERR:flash.must_confirm_contact");
  std::string llName, llEmail;
  const auto now = h.clock().Now();
  long recent = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(full_name, ''), COALESCE(email, '') FROM owners WHERE id = $1", {store::Arg(owner)})
          .TryScan(llName, llEmail);
    });
    // The two counts are added over a sliding 24 hours: invitations by the landlord's address,
    // share requests by the owner id. A reused share request inserts no row and so adds nothing to
    // the second count.
    if (!llEmail.empty())
      h.DB->QueryRowNoRLS(
              "SELECT (SELECT COUNT(*) FROM invite_refs WHERE lower(landlord_email) = lower($1) AND created_at > $3) + "
              "(SELECT COUNT(*) FROM profile_shares WHERE owner_id = $2 AND initiated_by = 'landlord' AND created_at > $3)",
              {store::Arg(llEmail), store::Arg(owner), store::Arg(store::FormatTime(now - std::chrono::hours(24)))})
          .TryScan(recent);
  } catch (const std::exception& e) {
    logging::Error("applicant invite: account read failed", {{"err", e.what()}});
  }
  llName = inviteOneLine(llName);
  // An account that can't be read ends here too, because the failure above is only logged and
  // leaves llEmail empty.
  if (llEmail.empty()) return uiRedirect(res, req, back + "ERR:flash.could_not_load_account");
  // The limit is reached at equality: 30 invitations and 20 share requests make 50 and are
  // refused, while 49 in all lets one more through.
  if (recent >= kInvitationsPerDay) return uiRedirect(res, req, back + "ERR:flash.too_many_requests");
  // Taken before the paths divide, so a missing sender also stops the path for an existing profile
  // before its share row is written, though that path mails through SendOnceEmail.
  std::shared_ptr<mailer::Sender> sender = mailSender(h, "apply_invite", owner);
  if (!sender) return uiRedirect(res, req, back + "ERR:flash.could_not_send_invitation");

  std::string profileID, profileName;
  try {
    h.DB->QueryRowNoRLS("SELECT CAST(id AS TEXT), full_name FROM tenant_profiles WHERE lower(email) = $1 LIMIT 1",
                        {store::Arg(email)})
        .TryScan(profileID, profileName);
  } catch (const std::exception&) {
    // A failed lookup is handled as an address without a profile, and clearing the id drops
    // whatever the scan may have filled in.
    profileID.clear();
  }
  const std::string site = "https://" + h.cfg().AppDomain;
  if (profileID.empty()) {
    const std::string link = buildApplyInviteURL(h, email, name, llEmail, llName);
    if (link.empty()) return uiRedirect(res, req, back + "ERR:flash.could_not_send_invitation");
    // The subject with the landlord's name needs a name to fill it; without one the plain heading
    // is used.
    const std::string subject = llName.empty() ? html::T(req.ctx, "applicant.invite.email.heading")
                                               : i18n::Tf(req.ctx.locale, "applicant.invite.email.subject", llName);
    const std::string text =
        mailer::greeting("Hi", name) + "\n\n" + llName + " (" + llEmail +
        "), a verified landlord on TallowBrook, has invited you to create your free rental profile.\n\n"
        "Get started: " +
        link + "\n\nIf you do not know this person, you can safely ignore this email.\n\n - TallowBrook\n" + site;
    // Fixed markup goes in through Markup, while names, addresses and the link go in through Text
    // or URLAttr. Keep that split for new values, as the names come from what people typed.
    html::Html out;
    out.Markup("<!doctype html><html lang=\"en\"><body style=\"font-family:Arial,sans-serif;color:#374151\"><p>")
        .Text(mailer::greeting(html::T(req.ctx, "applicant.invite.email.dear"), name))
        .Markup("</p><p><strong>")
        .Text(llName)
        .Markup("</strong> (")
        .Text(llEmail)
        .Markup("), ")
        .Text(html::T(req.ctx, "applicant.invite.email.body"))
        .Markup(
            "</p><p><a style=\"background:#0f766e;color:#ffffff;padding:12px 20px;border-radius:6px;text-decoration:none\"")
        .URLAttr("href", link)
        .Markup(">")
        .Text(html::T(req.ctx, "applicant.invite.email.cta"))
        .Markup("</a></p><p style=\"font-size:12px;word-break:break-all\">")
        .Text(link)
        .Markup("</p></body></html>");
    // The task holds its own copies of the sender and the strings, so it needs nothing of this
    // call's locals. A failed send is caught and logged inside it and doesn't change the redirect
    // below.
    runtime::Go("handler/ui_applicant_view:invite", [sender, email, subject, body = out.str(), text] {
      try {
        sender->SendHTML(email, subject, body, text);
      } catch (const std::exception& e) {
        logging::Warn("applicant invite HTML email failed", {{"err", e.what()}, {"to", email}});
      }
    });
    logging::Info("applicant invite sent (new tenant)", {{"from", llEmail}});
    return uiRedirect(res, req, back + "flash.applicant_invitation_sent");
  }

  // A live request of this landlord for the profile is reused; otherwise one new request.
  try {
    // Stays empty when no live request exists, which is what lets the insert run. Revoked and
    // expired requests don't match, so either allows a new one.
    std::string existing;
    h.DB->QueryRowNoRLS(
            "SELECT id FROM profile_shares WHERE owner_id = $1 AND tenant_profile_id = $2 AND "
            "initiated_by = 'landlord' AND revoked_at IS NULL AND expires_at > $3 LIMIT 1",
            {store::Arg(owner), store::Arg(profileID), store::Arg(store::FormatTime(now))})
        .TryScan(existing);
    const std::string shareID = runtime::New();
    // The recipient of the share is the landlord, hence llEmail and llName here, not the tenant's
    // address. The row stores a hash made from the secret key and the share's own id, and expires
    // after 24 * 30 = 720 hours.
    if (existing.empty())
      h.DB->ExecNoRLS(
          "INSERT INTO profile_shares (id, tenant_profile_id, recipient_email, recipient_name, share_token, "
          "share_type, owner_id, expires_at, initiated_by, created_at) VALUES ($1, $2, $3, $4, $5, 'internal', $6, "
          "$7, 'landlord', $8)",
          {store::Arg(shareID), store::Arg(profileID), store::Arg(llEmail), store::Arg(llName),
           store::Arg(auth::ProfileShareTokenHash(h.cfg().SecretKey, shareID)), store::Arg(owner),
           store::Arg(store::FormatTime(now + std::chrono::hours(24 * 30))), store::Arg(store::FormatTime(now))});
  } catch (const std::exception& e) {
    logging::Error("applicant invite: insert share failed", {{"err", e.what()}});
    return uiRedirect(res, req, back + "ERR:flash.could_not_send_invitation");
  }
  const std::string subject = llName + " would like to view your rental profile";
  const std::string body =
      mailer::greeting("Hi", inviteOneLine(profileName)) + "\n\n" + llName + " (" + llEmail +
      "), a verified landlord on TallowBrook, would like to view your rental profile.\n\n"
      "To share your profile, log in and visit your Shares page:\nhttps://apply." +
      h.cfg().AppDomain +
      "/apply/shares\n\nIf you do not know this person, you can safely ignore this email.\n\n - TallowBrook\n" + site;
  try {
    // The key is built from owner and profile alone, so inviting the same tenant again passes the
    // same key whether the share was reused or new. A failure here is only logged: the share
    // request already stands and the landlord still gets the success message.
    SendOnceEmail(h, owner, "applicant-invite:" + owner + ":" + profileID, email, llEmail, subject, body);
  } catch (const std::exception& e) {
    logging::Error("applicant invite: email to existing tenant failed", {{"err", e.what()}});
  }
  uiRedirect(res, req, back + "flash.applicant_request_sent");
}

}  // namespace handler
