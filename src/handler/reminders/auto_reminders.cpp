// The arrears and rent-increase morning jobs and the stage clean-up after a payment.
#include "handler/reminders/auto_reminders.h"
#include "templates/helpers.h"

#include <fmt/format.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "handler/activity.h"
#include "handler/crm.h"
#include "handler/mail/mail.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "rent/periods.h"
#include "runtime/log.h"
#include "store/store.h"
#include "tenancy/arrears_reminder.h"
#include "tenancy/current.h"
#include "tenancy/rent_increase.h"

namespace handler {
namespace {

namespace chr = std::chrono;

// One tenancy the arrears job looks at.
struct Candidate {
  // The ids are normalised when read, so that tenancyID can be looked up among the arrears.
  // tenantEmail is not empty, since the query leaves such tenants out; ownerEmail and ownerName
  // may be.
  std::string ownerID, tenancyID, tenantName, tenantEmail, address, ownerEmail, ownerName;
  // Governs only the mails to the tenant; the landlord's reminders are filed whatever it says.
  bool autoNotify = false;
  // Not owned. readCandidates sets it for every row, and the rest of the job dereferences it
  // without a test.
  const jurisdiction::Config* rules = nullptr;
};

// One reminder to the landlord, due once the rent is at least `day` days overdue. The title is
// also its key: stageHeld and openStage find a filed reminder by the exact title, so changed
// wording no longer matches rows already stored.
struct Stage {
  int day;
  std::string title, body;
};

// The earliest "today" of any jurisdiction: the UTC date (every zone served is ahead of UTC). A
// coarse filter only; the exact current-tenancy test runs on each jurisdiction's own date.
std::string earliestToday(runtime::TimePoint now) { return rent::FormatDate(chr::floor<chr::days>(now)); }

// Where a state's notice about unpaid rent ends the tenancy: when it may be given, and whether
// paying what is owed keeps the tenancy.
std::string noticeOpens(const jurisdiction::Config& rules) {
  // A sentence opening without its end, since stagesFor continues it with ", you may give a ...".
  // With a value of 14 it reads "Once the tenant owes 14 days' rent" or "Once the rent is 14 days
  // overdue".
  return rules.ArrearsNoticeOnRentOwed ? fmt::format("Once the tenant owes {} days' rent", rules.RentArrearsNoticeDays)
                                       : fmt::format("Once the rent is {} days overdue", rules.RentArrearsNoticeDays);
}
// The text brings its own leading space, so the empty case leaves no gap before the semicolon that
// follows.
std::string_view paymentCures(const jurisdiction::Config& rules) {
  return rules.ArrearsPaymentCures ? " (unless the tenant pays all the rent owing before leaving)" : "";
}

// Builds all three stages in rising order of day, however many days are overdue; the caller skips
// those not reached. Days 7 and 14 each have three wordings: New Zealand, places where the notice
// only asks for payment, and places where it ends the tenancy. The amount is in cents.
std::vector<Stage> stagesFor(const Candidate& c, std::int64_t arrears, long days) {
  const std::string owes =
      fmt::format("{} owes {} for {}. Overdue {} days.", c.tenantName, tenancy::formatCents(arrears), c.address, days);
  const std::string onOff = c.autoNotify ? "ON" : "OFF";
  const std::string link = "/app/tenancies/" + c.tenancyID + "/overdue-notices";
  const bool nz = c.rules->Country == "NZ";
  std::vector<Stage> out;
  // Filed from day 3, while the tenant's mail needs more than 3 days, so a landlord has until the
  // next day's run to dismiss it.
  out.push_back({3, std::string(kStageDay3) + c.tenantName,
                 fmt::format("{} Auto-notify: {}. If ON, an informal reminder will be sent to the tenant on day 4. "
                             "Dismiss to prevent.",
                             owes, onOff)});
  out.push_back(
      {7, std::string(kStageDay7) + c.tenantName,
       nz ? fmt::format("{} Issue a formal Notice of Overdue Rent under s.55(1)(aa) RTA. This is the 1st step "
                        "toward Tribunal eligibility (3 notices in 90 days). Issue notice: {}",
                        owes, link)
       : !c.rules->ArrearsNoticeEndsTenancy
           ? fmt::format("{} Issue a notice to remedy the rent arrears, giving the tenant {} days to pay; if it "
                         "is still unpaid after that, you may apply to the {}. Issue notice: {}",
                         owes, c.rules->RentArrearsNoticeDays, c.rules->TribunalName, link)
           : fmt::format("{} {}, you may give a {} under {}, ending the tenancy at least {} days after it is "
                         "given{}; if the tenant has not left by then, you may apply to the {}. Issue notice: {}",
                         owes, noticeOpens(*c.rules), c.rules->ArrearsNoticeName, c.rules->ArrearsLegRef,
                         c.rules->RentArrearsNoticeDays, paymentCures(*c.rules), c.rules->TribunalName, link)});
  out.push_back(
      {14, std::string(kStageDay14) + c.tenantName,
       nz ? fmt::format("{} Issue a 14-day notice to remedy (s.56A RTA) and consider issuing a 2nd Notice of Overdue "
                        "Rent (s.55). Auto-notify: {}. If ON, a formal demand will be sent automatically (CC to you). "
                        "Dismiss to prevent. Issue notice: {}",
                        owes, onOff, link)
       : !c.rules->ArrearsNoticeEndsTenancy
           ? fmt::format(
                 "{} If a notice to remedy giving the tenant {} days has expired unpaid, you may apply to the {}. "
                 "Auto-notify: {}. If ON, a formal demand will be sent automatically (CC to you). Dismiss to "
                 "prevent. Issue notice: {}",
                 owes, c.rules->RentArrearsNoticeDays, c.rules->TribunalName, onOff, link)
           : fmt::format("{} If a {} has been given and the tenant has not left by its date, you may apply to the {}. "
                         "Auto-notify: {}. If ON, a formal demand will be sent automatically (CC to you). Dismiss to "
                         "prevent. Issue notice: {}",
                         owes, c.rules->ArrearsNoticeName, c.rules->TribunalName, onOff, link)});
  return out;
}

// Whether a stage reminder holds the stage back: one open; one completed by the landlord or by the
// job's mail (completed_at set) that was filed on or after the first unpaid period began; or, for
// the stages the job completes after mailing (logStage "informal", "formal"), that mail claimed on
// this run date, so a rerun on the same day files nothing again.
bool stageHeld(store::Querier& q, const std::string& tenancyID, const std::string& title,
               const std::string& firstUnpaid, std::string_view logStage, const std::string& runDate) {
  bool held = false;
  // With the first unpaid day on 10 March, a stage completed with a time and due on 13 March
  // holds, while one due on 20 February belongs to an earlier spell and does not. A row completed
  // without completed_at, as dismissOverdueReminders leaves it, does not hold either. The missing
  // row is no error: held then stays false.
  q.QueryRow(
       "SELECT true FROM reminders WHERE owner_id = $1::uuid AND tenancy_id = $2::uuid AND title = $3 AND "
       "(NOT completed OR (completed_at IS NOT NULL AND due_date >= $4::date)) "
       "UNION ALL SELECT true FROM auto_reminder_log WHERE owner_id = $1::uuid AND tenancy_id = $2::uuid AND "
       "stage = $5 AND period_start = $6 LIMIT 1",
       {q.OwnerID(), tenancyID, title, firstUnpaid, logStage, runDate})
      .TryScan(held);
  return held;
}

// Completed rows do not count. For the tenant's mail this is the landlord's veto, as a dismissed
// reminder is no longer open; for rent increases it prevents a second open copy.
bool openStage(store::Querier& q, const std::string& tenancyID, const std::string& title) {
  bool open = false;
  q.QueryRow(
       "SELECT true FROM reminders WHERE owner_id = $1::uuid AND tenancy_id = $2::uuid AND title = $3 AND "
       "NOT completed LIMIT 1",
       {q.OwnerID(), tenancyID, title})
      .TryScan(open);
  return open;
}

// Whether the owner's money data is recent: an active bank connection synced in the last 24 hours,
// an instance's direct connection synced then, or a ledger row created in the last 7 days.
bool freshData(Handler& h, const std::string& owner, runtime::TimePoint now) {
  bool fresh = false;
  // Runs outside the owner's scope, so each of the three subqueries has to filter on the owner
  // itself.
  h.DB->WithAdmin([&](store::Querier& q) {
    // MAX over no rows is NULL, so an owner without a connection leaves these empty.
    std::optional<runtime::TimePoint> feed, direct;
    bool recent = false;
    // For the ledger the time of entry counts and not the payment's own date: an old payment typed
    // in today makes the data recent.
    q.QueryRow(
         "SELECT (SELECT MAX(last_synced_at) FROM bank_connections WHERE owner_id = $1::uuid AND "
         "UPPER(connection_status) = 'ACTIVE'), "
         "(SELECT MAX(last_synced_at) FROM sh_bank_connections WHERE owner_id = $1::uuid), "
         "EXISTS (SELECT 1 FROM transactions WHERE owner_id = $1::uuid AND created_at >= $2)",
         {owner, now - chr::days(7)})
        .Scan(feed, direct, recent);
    const auto since = now - chr::hours(24);
    // One source is enough. The comparison is strict, so a sync exactly 24 hours old is no longer
    // recent.
    fresh = (feed && *feed > since) || (direct && *direct > since) || recent;
  });
  return fresh;
}

// Ties together the names one mail goes by: the stage in auto_reminder_log, the text to build, the
// title prefix of the reminder it depends on, and the CRM entry. The stage must equal the logStage
// that SendAutoReminders passes to stageHeld, or a rerun on the same day would not see the claim.
struct Mail {
  const char* stage;  // "informal" or "formal"
  const char* text;   // buildAutoReminder's stage
  std::string_view titlePrefix;
  const char* crmTitle;
};
constexpr Mail kInformal{"informal", "day3", kStageDay3, "Informal rent reminder sent"};
constexpr Mail kFormal{"formal", "day14", kStageDay14, "14-day formal demand sent (CC landlord)"};

// One tenant mail of a stage. False when the candidate is finished for this run (the claim was
// not made: another run has it).
bool tenantMail(Handler& h, const Candidate& c, const Mail& m, const arrears::ArrearsResult& a,
                const std::string& runDate, AutoReminderRun& run) {
  // Must be put together exactly as in stagesFor, or the open reminder is not found and no mail
  // goes out.
  const std::string title = std::string(m.titlePrefix) + c.tenantName;
  // Two flags for three outcomes: skip when there is nothing to send, claimed when this run may
  // send, and neither when another run inserted the claim between the look-up and the insert.
  bool skip = false, claimed = false;
  h.DB->WithOwner(c.ownerID, [&](store::Querier& q) {
    // No open reminder means that it was dismissed, completed or never filed, and the tenant is
    // then left alone.
    if (!openStage(q, c.tenancyID, title)) {
      skip = true;
      return;
    }
    bool logged = false;
    q.QueryRow(
         "SELECT true FROM auto_reminder_log WHERE owner_id = $1::uuid AND tenancy_id = $2::uuid AND "
         "stage = $3 AND period_start = $4",
         {q.OwnerID(), c.tenancyID, m.stage, runDate})
        .TryScan(logged);
    if (logged) {
      skip = true;
      return;
    }
    std::string id;
    // On a conflict DO NOTHING returns no row, so TryScan is false and the claim counts as lost.
    // The claim comes before the mail, so two runs cannot both send for the same tenancy, stage
    // and date.
    claimed = q.QueryRow(
                   "INSERT INTO auto_reminder_log (owner_id, tenancy_id, stage, period_start, arrears_cents) "
                   "VALUES ($1::uuid, $2::uuid, $3, $4, $5) "
                   "ON CONFLICT (tenancy_id, stage, period_start) DO NOTHING RETURNING id::text",
                   {q.OwnerID(), c.tenancyID, m.stage, runDate, a.ArrearsCents})
                  .TryScan(id);
  });
  if (skip) return true;
  if (!claimed) return false;

  // The fields are filled by position. What was paid is derived: 150000 cents expected with 50000
  // in arrears gives 100000 paid.
  tenancy::ReminderFigures f{c.tenantName,   c.address,       a.ExpectedCents, a.ExpectedCents - a.ArrearsCents,
                             a.ArrearsCents, a.DaysInArrears, c.ownerName};
  f.law = tenancy::reminderLawOf(*c.rules);
  const tenancy::AutoReminder text = tenancy::buildAutoReminder(m.text, f);
  EmailSpec spec;
  // The message key carries the run date and so differs from day to day; the dedupe key leaves the
  // date out and covers 7 days for the same stage and tenancy.
  spec.OwnerID = c.ownerID;
  // No category: the tenant's mail follows the tenancy's automatic reminders and the tenant's own
  // unsubscribe, not the landlord's notification preferences (as the arrears page's reminder).
  spec.MessageKey = fmt::format("auto-reminder:{}:{}:{}", c.tenancyID, m.stage, runDate);
  spec.To = c.tenantEmail;
  spec.CC = c.ownerEmail;
  spec.Subject = text.subject;
  spec.Body = text.body;
  spec.Dedupe = {fmt::format("rent-overdue-{}:{}", m.stage, c.tenancyID), chr::days(7)};
  spec.UnsubKind = "tenancy";
  spec.UnsubVal = c.tenancyID;
  const SendResult sent = SendEmail(h, spec);
  // The reminder stays open and the claim stays in the log, so a rerun on this date does not try
  // again, but a later run date makes a claim of its own. True lets the caller go on to the formal
  // stage.
  if (!sent.Sent) {
    logging::Info("SendAutoReminders: mail not sent",
                  {{"tenancy", c.tenancyID}, {"stage", m.stage}, {"reason", sent.Status}});
    return true;
  }
  ++run.emailsSent;
  // The mail has gone out by now, so a failure to complete the reminder is only logged and the CRM
  // entry is still made.
  try {
    h.DB->WithOwner(c.ownerID, [&](store::Querier& q) {
      // Completed by the mail, with its time: the stage stays done for this spell of arrears, so
      // the next day's run neither files it again nor mails it again.
      q.Exec(
          "UPDATE reminders SET completed = true, completed_at = $4, updated_at = $4 WHERE owner_id = $1::uuid AND "
          "tenancy_id = $2::uuid AND title = $3 AND NOT completed",
          {q.OwnerID(), c.tenancyID, title, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Warn("SendAutoReminders: complete stage", {{"tenancy", c.tenancyID}, {"err", e.what()}});
  }
  logCommToCRM(h, c.ownerID, c.tenancyID, m.crmTitle, text.body);
  return true;
}

// Reads the tenancies of all owners at once. The ordering by owner is relied on: SendAutoReminders
// loads an owner's arrears when the owner id changes, so mixed rows would load them again and
// again.
std::vector<Candidate> readCandidates(Handler& h, runtime::TimePoint now) {
  std::vector<Candidate> out;
  h.DB->WithAdmin([&](store::Querier& q) {
    // Each join also compares owner_id, because an admin query has no owner scope to keep rows
    // apart. Tenancies whose tenant has no email are left out altogether, so they get no landlord
    // reminders from this job either. A missing country counts as NZ.
    auto rows = q.Query(
        "SELECT t.owner_id::text, t.id::text, COALESCE(tn.full_name, 'Tenant'), COALESCE(tn.email, ''), "
        "p.address_line1 || ', ' || p.city, t.auto_reminders_enabled, COALESCE(p.country, 'NZ'), "
        "COALESCE(p.state, ''), COALESCE(o.email, ''), COALESCE(o.full_name, '') "
        "FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
        "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
        "JOIN owners o ON o.id = t.owner_id "
        "WHERE t.activated_at IS NOT NULL AND (t.end_date IS NULL OR t.end_date >= $1::date) "
        "AND COALESCE(tn.email, '') <> '' ORDER BY t.owner_id, t.id",
        {earliestToday(now)});
    while (rows.Next()) {
      Candidate c;
      std::string country, state;
      rows.Scan(c.ownerID, c.tenancyID, c.tenantName, c.tenantEmail, c.address, c.autoNotify, country, state,
                c.ownerEmail, c.ownerName);
      c.ownerID = store::NormalizeID(c.ownerID);
      c.tenancyID = store::NormalizeID(c.tenancyID);
      c.rules = &jurisdiction::ForProperty(country, state);
      out.push_back(std::move(c));
    }
  });
  return out;
}

// Keeps two arrears runs in this process from overlapping. It does not reach other processes; for
// the mails the claim in auto_reminder_log does that.
std::mutex& arrearsJobMutex() {
  static std::mutex m;
  return m;
}
// A mutex of its own, so the rent-increase job need not wait while the arrears job sends mail.
std::mutex& rentIncreaseJobMutex() {
  static std::mutex m;
  return m;
}

// "5 Mar 2024".
std::string shortDate(rent::Date d) {
  chr::year_month_day ymd(d);
  return fmt::format("{} {} {}", unsigned(ymd.day()), html::monthShortName(unsigned(ymd.month())), int(ymd.year()));
}

}  // namespace

// The ordinary entry point. The overload takes the arrears reader as a parameter, so a caller can
// put another in its place.
AutoReminderRun SendAutoReminders(Handler& h) { return SendAutoReminders(h, loadOwnerArrears); }

AutoReminderRun SendAutoReminders(Handler& h, OwnerArrearsReader readArrears) {
  // Held for the whole run, mails included; a second call waits and then does a full run itself.
  std::lock_guard lock(arrearsJobMutex());
  AutoReminderRun run;
  logging::Info("SendAutoReminders: starting");
  const runtime::TimePoint now = h.clock().Now();
  std::vector<Candidate> candidates;
  try {
    candidates = readCandidates(h, now);
  } catch (const std::exception& e) {
    logging::Error("SendAutoReminders: query candidates", {{"err", e.what()}});
    run.failed = true;
    return run;
  }
  run.candidates = static_cast<int>(candidates.size());
  if (candidates.empty()) {
    logging::Debug("SendAutoReminders: no candidates");
    return run;
  }

  // Per owner, in candidate order: the arrears of its tenancies (kept payment totals, each on its
  // property's today), the todays of its places and whether its money data is fresh. A candidate's
  // run date is its property's today.
  std::string currentOwner;
  // Keyed by tenancy id and replaced as a whole when the owner changes, so it never holds two
  // owners' figures.
  std::unordered_map<std::string, arrears::ArrearsResult> owed;
  jurisdiction::Todays todays;
  bool fresh = false;
  for (const Candidate& c : candidates) {
    // currentOwner starts empty, so the first candidate loads its owner's data as well.
    if (c.ownerID != currentOwner) {
      currentOwner = c.ownerID;
      try {
        owed = readArrears(h, c.ownerID);
      } catch (const std::exception& e) {
        // Without the paid totals every tenancy would look unpaid: stop rather than chase rent paid.
        logging::Error("SendAutoReminders: read paid totals", {{"owner", c.ownerID}, {"err", e.what()}});
        // Ends the whole run and not just this owner. Reminders and mails already made for earlier
        // owners stand, and their counts are returned with the failure.
        run.failed = true;
        return run;
      }
      todays = jurisdiction::Todays::At(now, ownerJurisdiction(h, c.ownerID));
      try {
        fresh = freshData(h, c.ownerID, now);
      } catch (const std::exception& e) {
        logging::Warn("SendAutoReminders: fresh-data lookup", {{"owner", c.ownerID}, {"err", e.what()}});
        // An unknown state counts as not recent: the landlord's reminders are still filed, but no
        // tenant is chased on figures that may be out of date.
        fresh = false;
      }
      if (!fresh) logging::Debug("SendAutoReminders: no recent data, skipping owner", {{"owner", c.ownerID}});
    }
    auto it = owed.find(c.tenancyID);
    // A tenancy without figures, paid up or in credit gets neither reminders nor mail.
    if (it == owed.end() || it->second.ArrearsCents <= 0) continue;
    const std::string& runDate = todays.Of(*c.rules);
    const auto today = rent::ParseDate(runDate);
    if (!today) continue;
    const arrears::ArrearsResult& a = it->second;
    const long days = a.DaysInArrears;
    // Counted back from the property's own date: on 15 March with 5 days in arrears this is 10
    // March. stageHeld uses it to tell this spell of arrears from an earlier one.
    const std::string firstUnpaid = rent::FormatDate(*today - chr::days(days));

    for (const Stage& s : stagesFor(c, a.ArrearsCents, days)) {
      // Stages reached earlier are not passed over: a tenancy first seen at 15 days gets all three
      // reminders in one run, unless they are held.
      if (s.day > days) continue;
      // Caught per stage, so one failed insert does not cost the tenancy its other reminders.
      try {
        h.DB->WithOwner(c.ownerID, [&](store::Querier& q) {
          // The day 7 stage has no mail to the tenant, so it has no name in the log, and only its
          // reminders can hold it back.
          const std::string_view logStage = s.day == 3 ? "informal" : s.day == 14 ? "formal" : "";
          if (stageHeld(q, c.tenancyID, s.title, firstUnpaid, logStage, runDate)) return;
          q.Exec(
              "INSERT INTO reminders (owner_id, tenancy_id, title, body, due_date, created_at, updated_at) "
              "VALUES ($1::uuid, $2::uuid, $3, $4, $5::date, $6, $6)",
              {q.OwnerID(), c.tenancyID, s.title, s.body, runDate, h.clock().Now()});
          ++run.remindersCreated;
        });
      } catch (const std::exception& e) {
        logging::Warn("SendAutoReminders: stage reminder", {{"tenancy", c.tenancyID}, {"err", e.what()}});
      }
    }
    // Comes after the stages because tenantMail needs their reminder to be open; filed first, it
    // can be found in the same run.
    if (!c.autoNotify || !fresh) continue;
    try {
      // From day 4. False means that another run holds the claim, so the formal mail is left to
      // that run too. A mail merely skipped or not sent returns true and does not block it.
      if (days > 3 && !tenantMail(h, c, kInformal, a, runDate, run)) continue;
      // From day 14, the first day on which the formal stage's reminder is filed. The result is
      // not needed, as this is the last step for the candidate.
      if (days > 13) tenantMail(h, c, kFormal, a, runDate, run);
    } catch (const std::exception& e) {
      logging::Warn("SendAutoReminders: tenant mail", {{"tenancy", c.tenancyID}, {"err", e.what()}});
    }
  }
  logging::Info("SendAutoReminders: complete", {{"reminders_created", run.remindersCreated},
                                                {"emails_sent", run.emailsSent},
                                                {"candidates", run.candidates}});
  return run;
}

// Takes each tenancy's latest rent from the schedule, works out from its date when the next
// increase is allowed, and files a reminder for the landlord once that day has come. Nothing is
// mailed to the tenant. One failing tenancy is logged and the rest go on; only a failed query
// marks the run as failed.
RentIncreaseRun SendRentIncreaseReminders(Handler& h) {
  std::lock_guard lock(rentIncreaseJobMutex());
  RentIncreaseRun run;
  logging::Info("SendRentIncreaseReminders: starting");
  const runtime::TimePoint now = h.clock().Now();
  struct Row {
    std::string owner, tenancy, address, endDate, lastDate, country, state;
    std::int64_t cents = 0;
  };
  std::vector<Row> rows;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The latest rent is the one with the greatest effective date, future dates included, so an
      // increase already scheduled counts as the last one. The schedule belongs to the property,
      // not the tenancy, and a property without one drops out in the join.
      auto r = q.Query(
          "SELECT t.owner_id::text, t.id::text, p.address_line1 || ', ' || p.city, COALESCE(t.end_date::text, ''), "
          "rs.effective_date::text, rs.weekly_rent_cents::bigint, COALESCE(p.country, 'NZ'), COALESCE(p.state, '') "
          "FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
          "JOIN rent_schedule rs ON rs.property_id = t.property_id AND rs.owner_id = t.owner_id "
          "AND rs.effective_date = (SELECT MAX(r2.effective_date) FROM rent_schedule r2 "
          "WHERE r2.property_id = t.property_id AND r2.owner_id = t.owner_id) "
          "WHERE t.activated_at IS NOT NULL AND (t.end_date IS NULL OR t.end_date >= $1::date) "
          "ORDER BY t.owner_id, t.id",
          {earliestToday(now)});
      while (r.Next()) {
        Row x;
        long long cents = 0;
        r.Scan(x.owner, x.tenancy, x.address, x.endDate, x.lastDate, cents, x.country, x.state);
        x.cents = cents;
        x.owner = store::NormalizeID(x.owner);
        x.tenancy = store::NormalizeID(x.tenancy);
        // Keeps the "YYYY-MM-DD" part should the database give the date with a time behind it.
        if (x.lastDate.size() > 10) x.lastDate.resize(10);
        if (x.endDate.size() > 10) x.endDate.resize(10);
        rows.push_back(std::move(x));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("SendRentIncreaseReminders: query", {{"err", e.what()}});
    run.failed = true;
    return run;
  }
  for (const Row& x : rows) {
    const jurisdiction::Config& rules = jurisdiction::ForProperty(x.country, x.state);
    // The query compared with the UTC date; from here on the date is that of the property's
    // jurisdiction.
    const std::string todayText = rules.Now(h.clock()).DateText();
    const auto today = rent::ParseDate(todayText);
    const auto last = rent::ParseDate(x.lastDate);
    if (!today || !last || x.cents <= 0) continue;
    // An empty end date stands for an open-ended tenancy and is passed on as no value, not as
    // empty text.
    std::optional<std::string> end;
    if (!x.endDate.empty()) end = x.endDate;
    if (!tenancy::TenancyIsActive(end, todayText)) continue;
    // The first allowed day itself counts: if that is 1 July, the tenancy is skipped on 30 June
    // and taken on 1 July.
    if (tenancy::RentIncreaseAllowedFrom(rules, *last) > *today) continue;
    // Counts eligible tenancies, so it also includes those whose reminder is already open and can
    // exceed the number created.
    ++run.candidates;
    const int year = int(chr::year_month_day(*today).year());
    // The title is the key for the duplicate check. It carries the year, so a reminder still open
    // from last year does not stop this year's.
    const std::string title = fmt::format("Rent increase eligible ({}) - {}", year, x.address);
    const std::string link = "/app/tenancies/" + x.tenancy + "/rent-increase";
    const std::string rent = tenancy::formatCents(x.cents);
    const std::string body =
        rules.Country == "NZ"
            ? fmt::format(
                  "You last set the rent for {} on {} ({}/wk). Under s.24 Residential Tenancies Act 1986, you "
                  "may now increase rent - you must give the tenant at least 60 days' written notice (28 days "
                  "for a boarding house). To issue a rent increase notice, go to: {}",
                  x.address, shortDate(*last), rent, link)
            : fmt::format(
                  "You last set the rent for {} on {} ({}/wk). Under {}, you may now increase rent - you must "
                  "give the tenant at least {}' written notice. To issue a rent increase notice, go to: {}",
                  x.address, shortDate(*last), rent, rules.RentIncreaseLegRef, tenancy::RentIncreaseNoticeText(rules),
                  link);
    // Caught per tenancy, so one failure does not end the loop.
    try {
      h.DB->WithOwner(x.owner, [&](store::Querier& q) {
        if (openStage(q, x.tenancy, title)) return;
        q.Exec(
            "INSERT INTO reminders (owner_id, tenancy_id, title, body, due_date, created_at, updated_at) "
            "VALUES ($1::uuid, $2::uuid, $3, $4, $5::date, $6, $6)",
            {q.OwnerID(), x.tenancy, title, body, todayText, h.clock().Now()});
        ++run.created;
        logging::Info("SendRentIncreaseReminders: reminder created", {{"tenancy", x.tenancy}, {"property", x.address}});
      });
    } catch (const std::exception& e) {
      logging::Warn("SendRentIncreaseReminders: reminder", {{"tenancy", x.tenancy}, {"err", e.what()}});
    }
  }
  logging::Info("SendRentIncreaseReminders: complete", {{"created", run.created}, {"candidates", run.candidates}});
  return run;
}

// Recomputes the tenancy's arrears and completes its open overdue reminders only when nothing is
// owed any more. Exceptions are logged and not passed on, so the caller's payment handling goes on
// even if this step fails.
void dismissOverdueReminders(Handler& h, std::string_view ownerID, std::string_view tenancyID) {
  try {
    const std::string tenancy = store::NormalizeID(std::string(tenancyID));
    const auto owed = loadTenancyArrears(h, ownerID, tenancy);
    // A part payment leaves the reminders open, and so does a tenancy for which no figures were
    // found.
    if (!owed || owed->ArrearsCents > 0) return;
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      // completed_at is left unset, unlike after a mail from the job: stageHeld ignores such rows,
      // so the stages can be filed afresh when rent falls behind again. Titles are compared by
      // their beginning because the tenant's name follows; each length must equal that of its
      // text, as 12 for "Rent overdue".
      q.Exec(
          "UPDATE reminders SET completed = true, updated_at = $3 WHERE owner_id = $1::uuid AND "
          "tenancy_id = $2::uuid AND NOT completed AND (substr(title, 1, 12) = 'Rent overdue' OR "
          "substr(title, 1, 14) = 'Overdue notice' OR substr(title, 1, 13) = '14-day notice')",
          {q.OwnerID(), tenancy, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Warn("dismissOverdueReminders", {{"tenancy", std::string(tenancyID)}, {"err", e.what()}});
  }
}

}  // namespace handler
