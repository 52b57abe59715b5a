// The tenancy record's routes.
#include "server/tenancies_routes.h"

#include <string>

#include "handler/documents/letter_email.h"
#include "handler/tenancies/arrears_notice.h"
#include "handler/tenancies/end_of_tenancy.h"
#include "handler/tenancies/end_tenancy_wizard.h"
#include "handler/tenancies/new_tenancy_wizard.h"
#include "handler/tenancies/notices.h"
#include "handler/tenancies/overdue_notices.h"
#include "handler/tenancies/rent_increase.h"
#include "handler/tenancies/send_arrears_wizard.h"
#include "handler/tenancies/summary.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_agreement.h"
#include "handler/tenancies/tenancy_checklist.h"
#include "handler/tenancies/tenancy_choices.h"
#include "handler/tenancies/tenancy_inbox.h"
#include "handler/tenancies/timeline.h"
#include "server/routes.h"

namespace server {

// Binds the tenancy pages to one router and the JSON calls to another, since the two groups can be
// mounted and prefixed separately. It only fills the route tables; requests reach the handlers
// later through the shared handler h. Paths are relative to the given prefixes, so the prefix and
// the mount point of a router must together spell the address once.
void addTenancyRoutes(http::Router& app, http::Router& api, handler::Handler& h, std::string_view appPrefix,
                      std::string_view apiPrefix) {
  // With appPrefix "/app" this is "/app/tenancies"; with the default "" it is "/tenancies", and
  // the mount supplies the "/app".
  std::string p = std::string(appPrefix) + "/tenancies";
  app.Get(p, bind(h, handler::UITenanciesList));
  app.Post(p, bind(h, handler::UITenancyCreate));
  // "/new" and "/search" also fit the pattern "/{id}", so they stand ahead of it: where the first
  // match wins, "new" would otherwise be taken for a tenancy id.
  app.Get(p + "/new", bind(h, handler::UITenancyNew));
  app.Get(p + "/search", bind(h, handler::UITenancySearch));
  app.Get(p + "/{id}", bind(h, handler::UITenancySummary));
  app.Post(p + "/{id}", bind(h, handler::UITenancyUpdate));
  // A second address for the page at "/{id}"; both share one handler, so links of either form show
  // the same thing.
  app.Get(p + "/{id}/summary", bind(h, handler::UITenancySummary));
  app.Get(p + "/{id}/rent-increase", bind(h, handler::UIRentIncreaseWizard));
  app.Post(p + "/{id}/rent-increase", bind(h, handler::UIRentIncreaseWizard));
  // Recording has its own path because a POST to "/rent-increase" already goes back to the wizard.
  app.Post(p + "/{id}/rent-increase/record", bind(h, handler::UIRentIncreaseRecord));
  // Statutory notices, printed from the page.
  app.Get(p + "/{id}/entry-notice", bind(h, handler::UIEntryNotice));
  // From here to the termination notice, GET and POST of a path share one handler, so a change to
  // such a handler affects both the opened page and the submitted form.
  app.Post(p + "/{id}/entry-notice", bind(h, handler::UIEntryNotice));
  app.Get(p + "/{id}/breach-notice", bind(h, handler::UIBreachNotice));
  app.Post(p + "/{id}/breach-notice", bind(h, handler::UIBreachNotice));
  app.Get(p + "/{id}/welcome-letter", bind(h, handler::UIWelcomeLetter));
  app.Post(p + "/{id}/welcome-letter", bind(h, handler::UIWelcomeLetter));
  app.Get(p + "/{id}/fixed-term-notice", bind(h, handler::UIFixedTermNotice));
  app.Post(p + "/{id}/fixed-term-notice", bind(h, handler::UIFixedTermNotice));
  app.Get(p + "/{id}/termination-notice", bind(h, handler::UITerminationNotice));
  app.Post(p + "/{id}/termination-notice", bind(h, handler::UITerminationNotice));
  // Overdue-rent notices of a New Zealand tenancy: the tracker, the notice, recording it.
  app.Get(p + "/{id}/overdue-notices", bind(h, handler::UIOverdueNoticeTracker));
  // Singular, unlike the tracker's "/overdue-notices". Here GET and POST go to different handlers:
  // reading the notice and recording it stay apart.
  app.Get(p + "/{id}/overdue-notice", bind(h, handler::UIOverdueNoticeGenerate));
  app.Get(p + "/{id}/overdue-notice.pdf", bind(h, handler::UIOverdueNoticePDF));
  app.Post(p + "/{id}/overdue-notice", bind(h, handler::UIOverdueNoticeRecord));
  // The rent-arrears notice under the property's statute, printed or sent to the tenant.
  app.Get(p + "/{id}/arrears-notice", bind(h, handler::UIArrearsNotice));
  app.Get(p + "/{id}/arrears-notice.pdf", bind(h, handler::UIArrearsNoticePDF));
  app.Post(p + "/{id}/arrears-notice", bind(h, handler::UIArrearsNoticeSend));
  app.Get(p + "/{id}/edit", bind(h, handler::UITenancyEdit));
  app.Post(p + "/{id}/bond-topup-notify", bind(h, handler::UIBondTopupNotify));
  app.Get(p + "/{id}/inbox", bind(h, handler::UITenancyInboxPage));
  app.Post(p + "/{id}/inbox/reply", bind(h, handler::UITenancyInboxReply));
  app.Get(p + "/{id}/timeline", bind(h, handler::UITenancyTimeline));
  // POST only: the agreement is read through "/agreement/esign" or "/agreement.pdf".
  app.Post(p + "/{id}/agreement", bind(h, handler::UITenancyAgreementCreate));
  app.Get(p + "/{id}/agreement/esign", bind(h, handler::UITenancyAgreementESign));
  // Without e-signing: the agreement printed, then recorded as signed on paper.
  app.Get(p + "/{id}/agreement.pdf", bind(h, handler::UITenancyAgreementPDF));
  app.Post(p + "/{id}/agreement/signed", bind(h, handler::UITenancyAgreementMarkSigned));
  // A letter of the tenancy filed, signed and mailed to its tenant.
  app.Post(p + "/{id}/email-letter", bind(h, handler::EmailLetter));
  app.Post(p + "/{id}/letter-pdf", bind(h, handler::DownloadLetterPDF));

  std::string a = std::string(apiPrefix) + "/tenancies";
  api.Get(a, bind(h, handler::ListTenancies));
  // The collection is bound with and without the trailing slash, so both spellings reach the same
  // handler; the "/{id}" routes have no such twin.
  api.Get(a + "/", bind(h, handler::ListTenancies));
  api.Post(a, bind(h, handler::CreateTenancy));
  api.Post(a + "/", bind(h, handler::CreateTenancy));
  api.Get(a + "/{id}", bind(h, handler::GetTenancy));
  // An update is a PUT here but a POST on the page routes, as HTML forms can send only GET and
  // POST.
  api.Put(a + "/{id}", bind(h, handler::UpdateTenancy));
}

// Takes no prefix: the paths are written in full, so app must sit at the root. Mounted at "/app",
// the checklist would answer at "/app/app/tenancies/{id}/checklist".
void addTenancyWizardRoutes(http::Router& app, handler::Handler& h) {
  // One GET serves the wizard's steps, with its place carried in the query, as in
  // "/new-tenancy?step=2&property_id=...".
  app.Get("/new-tenancy", bind(h, handler::UINewTenancyWizard));
  app.Post("/new-tenancy/property", bind(h, handler::UINewTenancyWizardProperty));
  app.Post("/new-tenancy/tenant", bind(h, handler::UINewTenancyWizardTenant));
  app.Post("/new-tenancy/commit", bind(h, handler::UINewTenancyWizardCommit));
  app.Get("/app/tenancies/{id}/checklist", bind(h, handler::UITenancyChecklistGet));
  app.Post("/app/tenancies/{id}/checklist", bind(h, handler::UITenancyChecklistPost));
  app.Get("/end-tenancy", bind(h, handler::UIEndTenancyWizard));
  app.Post("/end-tenancy/tenancy", bind(h, handler::UIEndTenancyWizardPick));
  app.Get("/send-arrears-notice", bind(h, handler::UISendArrearsNoticeWizard));
  app.Post("/send-arrears-notice/tenancy", bind(h, handler::UISendArrearsNoticeWizardPick));
  // Shares the "/app/tenancies/{id}" address space with addTenancyRoutes, so a new suffix there
  // must not repeat "checklist" or "end-of-tenancy".
  app.Get("/app/tenancies/{id}/end-of-tenancy", bind(h, handler::UIEndOfTenancyGet));
  app.Post("/app/tenancies/{id}/end-of-tenancy", bind(h, handler::UIEndOfTenancyPost));
}

}  // namespace server
