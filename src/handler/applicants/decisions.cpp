/*
 * Records a landlord's decision on an application and saves the private notes kept on a share.
 * Both handlers take the owner from the request context, check the path id, read the form, and
 * redraw the applicant's page with the typed text when a field is refused; otherwise they mostly
 * end in a redirect carrying a flash code. The decision is written first, and the applicant's
 * address is read in the same owner scope. The mail is handed to a task of its own only after
 * that, so a failed send is logged and leaves the saved status alone.
 */
#include "handler/applicants/decisions.h"

#include "handler/applicants/detail.h"
#include "handler/applicants/pipeline.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "mailer/mailer.h"
#include "model/text.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

constexpr size_t kReasonChars = 500;
constexpr size_t kNotesChars = 10000;
// The statuses a landlord may set here. Withdrawn is not among them, though the update below
// treats it as final.
constexpr std::string_view kDecisions[] = {"reviewing", "approved", "rejected"};

void decisionsNotFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

// Each run of CR/LF (and other control characters) as one space, trimmed: a header value.
std::string oneLine(std::string_view s) {
  std::string out;
  // A run of control characters is only remembered here, and its space is written when the next
  // kept character arrives. Runs at either end therefore add nothing: "\r\nA\r\n\tB\n" becomes "A
  // B".
  bool gap = false;
  // Unsigned, because the bytes of UTF-8 letters are 0x80 and up; as signed values they would be
  // negative and be taken for control characters.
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

// Makes text fit for HTML content and quoted attributes in a single pass, so the ampersands it
// writes are not escaped again: a<b & c becomes a&lt;b &amp; c.
std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

DecisionMail applicationStatusMail(std::string_view name, std::string_view propertyAddress, std::string_view status,
                                   std::string_view reason) {
  DecisionMail m;
  const std::string address = oneLine(propertyAddress), who = oneLine(name);
  // The subject is plain text, so the address goes in on one line but unescaped; the name and the
  // reason go into HTML and are escaped.
  m.Subject = "Update on your rental application" + (address.empty() ? std::string() : " for " + address);
  const std::string greeting = "<p>Kia ora" + (who.empty() ? std::string() : " " + escape(who)) + ",</p>\n";
  // The last branch serves "reviewing" and would take any other status too, so a new entry in
  // kDecisions needs its own branch here. The reason is quoted only in a rejection, though it is
  // stored with every decision.
  if (status == "approved") {
    m.HTML =
        greeting +
        "<p>Great news: the landlord has marked your application as <strong>approved</strong>.</p>\n<p>They will be "
        "in touch shortly to arrange the next steps.</p>\n<p>- The TallowBrook team</p>";
  } else if (status == "rejected") {
    m.HTML =
        greeting + "<p>The landlord has reviewed your application and has decided not to proceed at this time.</p>";
    if (!reason.empty())
      m.HTML +=
          "<p><strong>Their note:</strong></p><blockquote style=\"border-left:3px solid #ddd; padding-left:12px; "
          "color:#555;\">" +
          escape(reason) + "</blockquote>";
    m.HTML +=
        "<p>You can keep your TallowBrook Apply profile and use it for other applications. The more complete your "
        "profile, the easier the next application becomes.</p>\n<p>- The TallowBrook team</p>";
  } else {
    m.HTML = greeting +
             "<p>The landlord has marked your application as <strong>under review</strong>. They are taking a closer "
             "look.</p>\n<p>- The TallowBrook team</p>";
  }
  return m;
}

void UIApplicantUpdateStatus(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string id = applicants::CanonicalID(req.Param("id"));
  if (id.empty() || owner.empty()) return decisionsNotFound(res);
  const std::string back = "/app/applicants/" + id + "?flash=";
  input::Form in(req);
  const std::string appID = in.ID({"application_id", "Application", 50}).value_or("");
  const std::string status = in.OneOf({"status", "Decision", 20}, kDecisions);
  const std::string reason = model::TrimSpace(in.Text({"decision_reason", "Reason", kReasonChars}));
  // An application id that is no id is a form nobody's page made.
  if ((in.ok() && appID.empty()) || (in.refusal() && in.refusal()->field == "application_id"))
    return uiRedirect(res, req, back + "ERR:flash.invalid_application");
  // Asked only while nothing else is refused, so an earlier refusal keeps its own message.
  if (in.ok() && status.empty()) in.Refuse("status", "Decision: choose one of reviewing, approved, rejected.");
  if (in.refusal())
    return RenderApplicantDetailRefusal(h, req, res,
                                        {in.refusal()->message, appID, input::AsTyped(reason), std::nullopt});
  long long changed = 0;
  std::string email, name, address;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Withdrawn, rejected and approved are final. An application under review can be approved,
      // but a later rejection then matches no row and changed stays 0. The same test lets only the
      // first of two competing final decisions through.
      changed = q.Exec(
          "UPDATE tenant_applications SET status = $3, decision_reason = $4, decided_at = $5, updated_at = $5 "
          "WHERE id = $1 AND owner_id = $2 AND status NOT IN ('withdrawn', 'rejected', 'approved')",
          {store::Arg(appID), store::Arg(owner), store::Arg(status),
           reason.empty() ? store::Arg(nullptr) : store::Arg(reason), store::Arg(h.clock().Now())});
      if (changed != 1) return;
      // The row is already updated at this point. Without this inner catch, a failed lookup of the
      // mail details would reach the outer one and be reported as a failed update; here it only
      // leaves email empty.
      try {
        q.QueryRow(
             "SELECT p.email, p.full_name, CASE WHEN pr.address_line1 IS NULL OR pr.city IS NULL THEN '' ELSE "
             "pr.address_line1 || ', ' || pr.city END FROM tenant_applications a JOIN tenant_profiles p ON "
             "p.id = a.tenant_profile_id LEFT JOIN properties pr ON pr.id = a.property_id AND pr.owner_id = a.owner_id "
             "WHERE a.id = $1 AND a.owner_id = $2",
             {store::Arg(appID), store::Arg(owner)})
            .TryScan(email, name, address);
      } catch (const std::exception&) {
      }
    });
  } catch (const std::exception& e) {
    logging::Error("applicant status update failed", {{"err", e.what()}});
    return uiRedirect(res, req, back + "ERR:flash.could_not_update_status");
  }
  // An unknown application, another owner's and one already decided all end here with the same
  // message.
  if (changed != 1) return uiRedirect(res, req, back + "ERR:flash.could_not_update_status");
  // With no address no sender is asked for. A null sender, for either cause, means the decision is
  // saved and the landlord is told that the applicant was not notified.
  std::shared_ptr<mailer::Sender> sender = email.empty() ? nullptr : mailSender(h, "application_decision");
  if (!sender) return uiRedirect(res, req, back + "flash.application_status_saved_not_notified");
  const DecisionMail m = applicationStatusMail(name, address, status, reason);
  // Everything is captured by value, since the handler may return before the task runs; the shared
  // pointer keeps the sender alive until the mail is done.
  runtime::Go("application status email", [sender, email, m] {
    try {
      sender->SendHTML(email, m.Subject, m.HTML, stripHTMLForText(m.HTML));
    } catch (const std::exception& e) {
      logging::Warn("sendApplicationStatusEmail: send failed", {{"to", email}, {"err", e.what()}});
    }
  });
  // The status is one of kDecisions by now, so it can join the URL without encoding, as in
  // flash.application_marked_approved.
  uiRedirect(res, req, back + "flash.application_marked_" + status);
}

void UIApplicantViewNotes(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string id = applicants::CanonicalID(req.Param("id"));
  if (id.empty() || owner.empty()) return decisionsNotFound(res);
  const std::string back = "/app/applicants/" + id + "?flash=";
  input::Form in(req);
  const std::string notes = model::TrimSpace(in.Text({"private_notes", "Private notes", kNotesChars}));
  if (in.refusal())
    return RenderApplicantDetailRefusal(h, req, res, {in.refusal()->message, "", "", input::AsTyped(notes)});
  std::int64_t changed = 0;
  try {
    // This call bypasses row-level security, so the owner_id test is what confines the write to
    // the account's own shares. Empty notes are stored as empty text, which is how a landlord
    // clears them.
    changed = h.DB->ExecNoRLS("UPDATE profile_shares SET private_notes = $3 WHERE id = $1 AND owner_id = $2",
                              {store::Arg(id), store::Arg(owner), store::Arg(notes)});
  } catch (const std::exception& e) {
    logging::Error("applicant view notes: update failed", {{"err", e.what()}});
    return uiRedirect(res, req, back + "ERR:flash.could_not_save_notes");
  }
  // Another account's share, or none: nothing of this account's was saved.
  if (changed == 0) return decisionsNotFound(res);
  uiRedirect(res, req, back + "flash.notes_saved");
}

}  // namespace handler
