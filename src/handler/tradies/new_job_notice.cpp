// The contractor's new-job notice.
#include "handler/tradies/new_job_notice.h"

#include "handler/mail/mail.h"
#include "handler/tradies/tradie_invite.h"
#include "mailer/mailer.h"
#include "mailer/wording.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {

// Builds the text from its arguments and the translations alone, without reading or sending
// anything. Each optional part brings its own line breaks, so an empty owner name, address or link
// drops out without leaving a gap or a lone heading.
TradieNewJobMail tradieNewJobMail(const http::RequestContext& ctx, std::string_view tradieName,
                                  std::string_view ownerName, std::string_view title, std::string_view propertyAddress,
                                  std::string_view jobsLink, std::string_view signUpLink) {
  TradieNewJobMail m;
  m.Subject = html::T(ctx, "tradie.newjob.email.subject");
  m.Body = mailer::greeting(html::T(ctx, "tradie.invite.email.greeting"), tradieName) + "\n\n";
  m.Body.append(html::T(ctx, "tradie.newjob.email.intro"));
  if (!ownerName.empty()) m.Body.append(" (").append(ownerName).append(")");
  m.Body.append("\n\n").append(title);
  if (!propertyAddress.empty()) m.Body.append("\n").append(propertyAddress);
  m.Body.append("\n\n");
  if (!jobsLink.empty())
    m.Body.append(html::T(ctx, "tradie.newjob.email.cta")).append("\n").append(jobsLink).append("\n\n");
  if (!signUpLink.empty())
    m.Body.append(html::T(ctx, "tradie.newjob.email.signup")).append("\n").append(signUpLink).append("\n\n");
  m.Body.append(html::T(ctx, "tradie.newjob.email.signoff"));
  return m;
}

std::string tradieJobsLink(const runtime::Config& cfg) {
  // An empty result makes `tradieNewJobMail` leave out the jobs paragraph, so these installations
  // send the notice without that link.
  if (cfg.IsSelfHosted() || cfg.AppDomain.empty()) return {};
  return "https://apply." + cfg.AppDomain + "/tradie/jobs";
}

void sendTradieNewJobNotification(Handler& h, const http::RequestContext& ctx, const std::string& ownerID,
                                  const std::string& tradieID, const std::string& title,
                                  const std::string& propertyID) {
  if (!runtime::Valid(tradieID)) return;
  std::string email, name, address, ownerName;
  try {
    // All three reads run in the owner's scope and also filter by owner id, so an id from another
    // account yields no address to write to.
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT COALESCE(email, ''), COALESCE(full_name, '') FROM tradies WHERE id = $1::uuid AND owner_id = $2::uuid",
           {store::NormalizeID(tradieID), q.OwnerID()})
          .TryScan(email, name);
      // The property is optional: with an id that is not valid the mail simply lacks its address
      // line.
      if (runtime::Valid(propertyID))
        q.QueryRow("SELECT address_line1 || ', ' || city FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                   {store::NormalizeID(propertyID), q.OwnerID()})
            .TryScan(address);
      q.QueryRow("SELECT COALESCE(NULLIF(full_name, ''), email, '') FROM owners WHERE id = $1::uuid", {q.OwnerID()})
          .TryScan(ownerName);
    });
  } catch (const std::exception& e) {
    // A failed read does not end the call by itself. If the e-mail was read before the failure,
    // the notice still goes out with the details gathered so far; if not, the check below stops
    // it.
    logging::Warn("sendTradieNewJobNotification: read", {{"err", e.what()}});
  }
  if (email.empty()) return;
  std::shared_ptr<mailer::Sender> sender = mailSender(h, "tradie_job");
  if (!sender) return;
  // A tradesperson not yet signed up gets the sign-up link too: it fills in and proves this address.
  TradieNewJobMail m =
      tradieNewJobMail(ctx, name, ownerName, title, address, h.Cfg ? tradieJobsLink(h.cfg()) : std::string(),
                       h.Cfg ? tradieSignUpLink(h.cfg(), email, name, h.clock()) : std::string());
  // The task may outlive the request, so it captures copies and a shared hold on the sender, not
  // `h` or `ctx`. The text is already built by then, in the request's language.
  runtime::Go("handler/tradies: new-job notice", [sender, email, m] {
    try {
      sender->Send(email, m.Subject, m.Body);
      logging::Info("sendTradieNewJobNotification: sent", {{"to_masked", maskEmail(email)}});
    } catch (const std::exception& e) {
      // Caught inside the task because the caller has moved on by then; the log gets the masked
      // address only.
      logging::Error("sendTradieNewJobNotification: send", {{"err", e.what()}, {"to_masked", maskEmail(email)}});
    }
  });
}

}  // namespace handler
