// The operations of the scheduled jobs bound to a Handler, for either edition.
#include "handler/scheduled_jobs.h"

#include "handler/applicants/credit.h"
#include "handler/banking/csv_import.h"
#include "handler/documents/documents.h"
#include "handler/documents/esign.h"
#include "handler/reminders/auto_reminders.h"
#include "handler/selfhosted/reputation.h"
#include "handler/settings/settings.h"
#include "handler/stored_objects.h"
#include "runtime/log.h"
#include "shclient/client.h"

namespace handler {

scheduler::Jobs ScheduledJobs(Handler& h, scheduler::Edition edition) {
  scheduler::Jobs jobs;
  // The morning reminder jobs: arrears daily, rent-increase eligibility on the 1st of each month.
  jobs.SendAutoReminders = [&h](const runtime::StopSignal&) { SendAutoReminders(h); };
  jobs.SendRentIncreaseReminders = [&h](const runtime::StopSignal&) { SendRentIncreaseReminders(h); };
  jobs.ExpireSigningRequests = [&h](const runtime::StopSignal&) { ExpireSigningRequests(h); };
  // The cloud's rent snapshots, for a self-hosted instance.
  jobs.SeedSnapshots = [&h](const runtime::StopSignal&) {
    if (h.EnrichClient) h.EnrichClient->SeedSnapshots();
  };
  // Uploads started through the JSON API and never confirmed: rows and objects older than a day.
  jobs.RemoveAbandonedUploads = [&h](const runtime::StopSignal&) {
    int n = removeAbandonedUploads(h, h.clock().Now() - std::chrono::hours(24));
    if (n > 0) logging::Info("abandoned uploads removed", {{"count", n}});
    // Bank statements read for a preview and never confirmed or cancelled.
    n = removeStaleStatementImports(h, h.clock().Now() - std::chrono::hours(24));
    if (n > 0) logging::Info("stale statement imports removed", {{"count", n}});
  };
  // Objects a crash left without their row, an hour after their upload began.
  jobs.SweepPendingObjects = [&h](const runtime::StopSignal&) {
    sweepPendingObjects(h, h.clock().Now() - kPendingObjectAge);
  };
  // Accounts whose deletion was asked for 30 days ago (cloud edition).
  jobs.PurgeDeletedAccounts = [&h](const runtime::StopSignal&) { PurgeDeletedAccounts(h); };
  // Paid credit checks whose bureau enquiry gave nothing within 30 minutes (cloud edition).
  jobs.SweepStaleCreditChecks = [&h](const runtime::StopSignal&) {
    const int n = SweepStaleCreditChecks(h);
    if (n > 0) logging::Info("stale credit checks failed and refunded", {{"count", n}});
  };
  // The payment-reputation observations: collected and pushed to the cloud once a month.
  jobs.PushDueThisMonth = [&h] { return PomrelPushDueThisMonth(*h.DB, h.clock().Now()); };
  jobs.PushPaymentReputation = [&h](const runtime::StopSignal&) { RunPomrelJob(h); };
  return scheduler::forEdition(std::move(jobs), edition);
}

}  // namespace handler
