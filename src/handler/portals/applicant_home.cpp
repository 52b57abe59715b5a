// The applicant dashboard and the applicant's contact form.
#include "handler/portals/applicant_home.h"

#include <fmt/format.h>

#include "auth/input_rules.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/portals/apply_listing.h"
#include "handler/public/contact.h"
#include "handler/tenant_portal/tenancy.h"
#include "mailer/mailer.h"
#include "middleware/ratelimit.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/html.h"
#include "templates/portals/applicant_home.h"
#include "templates/portals/applicant_landing.h"

namespace handler {
namespace {

// Serves the applicant's landing page, dashboard and contact form. The dashboard gathers counts, a
// pending listing offer and tenancies still to start, then renders them together. The contact form
// takes the sender's name and address from the profile, not from the post, and puts each message
// through validation, the hourly limit, storage and mail, in that order. Storage decides success:
// mail problems are only logged.
struct NameEmail {
  std::string name, email;
};
// Gives both fields or neither: a missing row or failed read resets the pair to empty strings, and
// callers go on with those.
NameEmail loadProfileNameEmail(Handler& h, std::string_view profileID) {
  NameEmail out;
  try {
    if (!h.DB->QueryRowNoRLS(
                 "SELECT COALESCE(full_name, ''), COALESCE(email, '') FROM tenant_profiles WHERE id = $1::uuid",
                 {std::string(profileID)})
             .TryScan(out.name, out.email))
      out = {};
  } catch (const std::exception& e) {
    logging::Warn("loadProfileNameEmail: read failed", {{"profile", std::string(profileID)}, {"err", e.what()}});
    out = {};
  }
  return out;
}

}  // namespace

ApplicantCounts readApplicantCounts(Handler& h, std::string_view profileID) {
  ApplicantCounts c;
  std::int64_t verified = 0;
  bool found = false;
  try {
    // In the profile's own scope: its applications are visible to it there and nowhere else.
    h.DB->WithProfileRead(profileID, [&](store::Querier& q) {
      // One statement with four subqueries, so the figures belong together. A share counts only
      // while not revoked and expiring strictly after the clock's present time; withdrawn and
      // rejected applications are left out.
      found =
          q.QueryRow(
               "SELECT (SELECT COUNT(*) FROM profile_shares WHERE tenant_profile_id = $1::uuid AND revoked_at IS NULL "
               "AND expires_at > $2), "
               "(SELECT COUNT(*) FROM tenant_applications WHERE tenant_profile_id = $1::uuid AND status NOT IN "
               "('withdrawn', 'rejected')), "
               "(SELECT CASE WHEN email_verified_at IS NULL THEN 0 ELSE 1 END FROM tenant_profiles WHERE id = $1::uuid), "
               "(SELECT COUNT(*) FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid)",
               {std::string(profileID), store::FormatTime(h.clock().Now())})
              .TryScan(c.liveShares, c.openApplications, verified, c.documents);
    });
  } catch (const std::exception& e) {
    logging::Error("readApplicantCounts: read failed", {{"profile", std::string(profileID)}, {"err", e.what()}});
    return {};
  }
  // A scan that yielded no row may not have filled the counts, so a fresh zeroed set is returned.
  if (!found) return {};
  c.emailVerified = verified != 0;
  return c;
}

std::string oneLineSubject(std::string_view subject) {
  std::string out;
  // True while inside a run of line breaks, so only the first one adds a space:
  // "Rent\r\n\r\nquestion" becomes "Rent question". Ordinary spaces are copied as they are.
  bool inBreak = false;
  for (char ch : subject) {
    if (ch == '\r' || ch == '\n') {
      if (!inBreak) out += ' ';
      inBreak = true;
      continue;
    }
    inBreak = false;
    out += ch;
  }
  // Trimming comes last because a break at either end has become a space by then.
  return std::string(auth::trimSpace(out));
}

void UIApplicantLandingPage(Handler&, http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& out) { html::ApplicantLandingPage(out, req.ctx); });
}

void UIApplicantDashboard(Handler& h, http::Request& req, http::Response& res) {
  // A tradesperson's home is the jobs, not an applicant's dashboard.
  if (req.ctx.profileKind == "tradie") return uiRedirect(res, req, "/tradie/jobs");
  const ApplicantCounts c = readApplicantCounts(h, req.ctx.profileID);
  const std::optional<ListingOffer> offer = pendingListingOffer(h, req);
  // The data holds a pointer into the local offer, null when there is none, so offer must outlive
  // the render call below.
  html::ApplicantDashboardData d{req.ctx.profileDisplayName,
                                 c.liveShares,
                                 c.openApplications,
                                 c.emailVerified,
                                 c.documents,
                                 offer ? &*offer : nullptr,
                                 {}};
  // The tenancies still to start, as the my-tenancy page reads them (the portal's cloud edition).
  if (html::routeExists(req.ctx, "/apply/my-tenancy")) {
    // Tenancies are an extra on this page: if they cannot be read, the dashboard is still rendered
    // without them.
    try {
      // An empty StartsOn marks a tenancy with no start still to come, and it is skipped.
      for (const auto& s : loadTenantRentStatus(h, req.ctx.profileID))
        if (!s.StartsOn.empty()) d.Starting.emplace_back(s.PropertyAddress, s.StartsOn);
    } catch (const std::exception& e) {
      logging::Warn("applicant dashboard: tenancies not read", {{"err", e.what()}});
    }
  }
  render(res, req, [&](html::Html& out) { html::ApplicantDashboardPageV2(out, req.ctx, d); });
}

void UIApplicantContactPage(Handler& h, http::Request& req, http::Response& res) {
  const NameEmail p = loadProfileNameEmail(h, req.ctx.profileID);
  render(res, req, [&](html::Html& out) { html::ApplicantContactPage(out, req.ctx, {"", p.email, p.name, "", ""}); });
}

void UIApplicantContactSubmit(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  input::Form in(req);
  // Flattened to one line before it is checked, stored or used as a mail subject, so no line break
  // reaches the subject header.
  const std::string subject = oneLineSubject(in.Text({"subject", "Subject", kContactSubjectChars}));
  const std::string message(auth::trimSpace(in.Text({"message", "Message", kContactMessageChars})));
  const NameEmail p = loadProfileNameEmail(h, profile);
  // Renders every outcome of the form except the rate limit's refusal. With keep set, the typed
  // subject and message are shown again so the applicant does not lose them.
  auto page = [&](std::string_view status, bool keep) {
    render(res, req, [&](html::Html& out) {
      html::ApplicantContactPage(out, req.ctx,
                                 {status, p.email, p.name, keep ? input::AsTyped(subject) : "",
                                  keep ? input::AsTyped(message) : ""});
    });
  };
  if (in.refusal()) {
    res.status = 422;
    return page(in.refusal()->message, true);
  }
  // Both values are already trimmed, so a message of blanks counts as missing. This runs ahead of
  // the limiter, so an incomplete form never reaches it.
  if (subject.empty() || message.empty()) {
    res.status = 422;
    return page("Subject and message are required", true);
  }
  // At most ten messages an hour from one applicant, wherever they write from.
  if (!rateLimits(h).Allow(middleware::Limit::Contact, "profile:" + profile))
    return middleware::RateLimitDeny(req, res);
  const std::string ip = req.ctx.clientIP;
  try {
    // Stored before any mail is tried, so the message survives a missing or failing mail
    // transport.
    h.DB->ExecNoRLS(
        "INSERT INTO public_contact_messages (name, email, subject, message, ip_addr, referrer) VALUES "
        "($1, $2, $3, $4, $5, 'apply-portal')",
        {p.name, p.email, subject, message, ip});
  } catch (const std::exception& e) {
    logging::Error("UIApplicantContactSubmit: store", {{"err", e.what()}});
    return page("Failed to send. Please try again.", true);
  }
  if (auto sender = mailSender(h, "applicant")) {
    const std::string to = supportMailbox(h.cfg());
    std::string body =
        fmt::format("Apply portal contact from {} <{}>\n\nSubject: {}\n\n---\n{}\n---\n\nIP: {}\nProfile: {}", p.name,
                    p.email, subject, message, ip, profile);
    // Built from the plain body, so it must precede the move of body into the closure. Escaping
    // makes markup typed by the applicant appear as text, and the pre element keeps the line
    // breaks.
    std::string htmlBody = "<pre>" + html::Escape(body) + "</pre>";
    // The closure owns copies of all it uses, because the handler's locals and the request may be
    // gone when it runs. The applicant's address is the reply-to, so an answer goes to them.
    runtime::Go("UIApplicantContactSubmit: mail",
                [sender, to, replyTo = p.email, subject, body = std::move(body), htmlBody = std::move(htmlBody)] {
                  try {
                    sender->SendHTMLWithReplyTo(to, replyTo, "[TallowBrook Apply Contact] " + subject, htmlBody, body);
                  } catch (const std::exception& e) {
                    // A failed send is handled inside the closure and does not alter the page the
                    // applicant sees.
                    logging::Error("UIApplicantContactSubmit: send email", {{"err", e.what()}});
                  }
                });
  } else {
    logging::Warn("UIApplicantContactSubmit: no mail transport, stored only", {{"email", maskEmail(p.email)}});
  }
  // Means stored, not delivered: it is also reached with no mail transport. The fields come back
  // empty.
  page("sent", false);
}

}  // namespace handler
