// Completing an inspection and its results mail.
#include "handler/inspections/complete.h"
#include "handler/inspections/tenant_signup.h"

#include <fmt/format.h>

#include <optional>

#include "handler/helpers.h"
#include "handler/inspections/detail.h"
#include "handler/inspections/link.h"
#include "handler/mail/mail.h"
#include "handler/money/mileage.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "jurisdiction/service.h"
#include "ledger/ledger.h"
#include "mailer/mailer.h"
#include "model/inspection.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "templates/helpers.h"
#include "templates/inspections/emails.h"
#include "templates/inspections/inspections.h"
#include "tenancy/reminder_rules.h"

namespace handler {
namespace {

// Marks an inspection completed and carries out what follows from it, and builds the mails that
// give a tenant the results or ask for an acknowledgement. The route reads one joined row into a
// struct inside the transaction that changes the status, and the later steps work from that copy.
// The report is filed next, within the request, and the mail goes to a background task with its
// own values. The log entry with its reminder, and then the mileage, run in two further
// transactions whose failures are logged and leave the completion standing.
std::string upperFirst(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// Everything the steps after the status change need, read in its transaction.
struct Completion {
  // Stays false when the owner has no such inspection; the route turns that into a 404 once the
  // transaction has ended.
  bool found = false;
  bool alreadyCompleted = false;
  // Taken from the row's document_id. With alreadyCompleted it picks one of three paths: an open
  // inspection runs all steps, a completed one without a report gets the report rebuilt, and a
  // completed one with a report is refused.
  bool hasReport = false;
  std::string date, type, address, propertyID, tenancyID, notes, country, state;
  std::string tenantEmail, tenantName;
  std::string ownerName, ownerEmail, vehicleType;
  // Null when the property has no distance from base. No mileage is booked then, nor for zero or
  // less.
  std::optional<long long> km;
  std::optional<std::string> tenancyEnd;
  std::optional<store::TimePoint> completedAt;
  std::vector<InspectionReportItem> items;
};

// Appends the items in creation order, with the id breaking ties, so a checklist keeps its order
// in the report and the mail. COALESCE turns null notes and photo keys into empty strings, which
// is what the mail code tests for.
void readItems(store::Querier& q, const std::string& id, std::vector<InspectionReportItem>& out) {
  auto rows = q.Query(
      "SELECT room, condition, COALESCE(notes, ''), COALESCE(photo_key, ''), id::text FROM inspection_items WHERE "
      "inspection_id = $1::uuid AND owner_id = $2::uuid ORDER BY created_at, id",
      {id, q.OwnerID()});
  while (rows.Next()) {
    InspectionReportItem it;
    rows.Scan(it.Room, it.Condition, it.Notes, it.PhotoKey, it.ID);
    out.push_back(std::move(it));
  }
}

// The request to acknowledge results the tenant already has: the tenant's link, once.
bool sendAckRequest(Handler& h, mailer::Sender& sender, const InspectionMail& m, html::InspectionEmailData d) {
  // Set on this function's own copy of the data; the HTML and the plain text below both carry the
  // link.
  d.ViewLink = inspectionByTokenURL(h, m.InspectionID, m.ToEmail);
  std::string text = d.Greeting + ",\n\n" +
                     i18n::Tf("en", "inspect.ack_request.body", m.InspectionType, m.PropertyAddress, d.InspDate) +
                     "\n\n" + i18n::T("en", "inspect.ack_request.button") + ": " + d.ViewLink + "\n\n" +
                     i18n::T("en", "inspect.email.questions") + "\n\n" + i18n::T("en", "inspect.email.regards") + "\n" +
                     m.OwnerName + "\n";
  const std::string subject = i18n::T("en", "inspect.ack_request.subject") + " - " + m.PropertyAddress;
  try {
    sender.SendHTML(m.ToEmail, subject, html::InspectionAckRequestEmailHTML(d), text);
  } catch (const std::exception& e) {
    logging::Error("sendInspectionEmail: failed", {{"to", maskEmail(m.ToEmail)}, {"err", e.what()}});
    return false;
  }
  logging::Info("sendInspectionEmail: sign-off request sent",
                {{"to", maskEmail(m.ToEmail)}, {"inspection", m.InspectionID}});
  return true;
}

}  // namespace

// Builds the HTML data and the plain text side by side from m, so a change to one usually needs
// the same change to the other. False means no sender was set up or the send threw; the log tells
// which.
bool sendInspectionEmail(Handler& h, const InspectionMail& m) {
  auto sender = mailSender(h, "inspection_report");
  if (!sender) {
    logging::Warn("sendInspectionEmail: no mail sender configured", {{"inspection", m.InspectionID}});
    return false;
  }
  html::InspectionEmailData d;
  d.Greeting = m.TenantName.empty() ? "Hi" : "Hi " + m.TenantName;
  d.InspType = m.InspectionType;
  d.PropertyAddr = m.PropertyAddress;
  d.InspDate = html::fmtDate(m.InspectionDate);
  d.OwnerName = m.OwnerName;
  if (h.Cfg && !h.Cfg->AppDomain.empty()) d.SiteURL = "https://" + h.Cfg->AppDomain;
  // Both flags are needed for the short request. AckRequested alone still mails the full results
  // below, with the acknowledgement suffix on the subject.
  if (m.AckRequested && m.ResultsSent) return sendAckRequest(h, *sender, m, std::move(d));
  // No web request stands behind this mail, so a context is made here to give roomLabel its
  // language.
  http::RequestContext ctx;
  ctx.locale = "en";
  std::string text = d.Greeting + ",\n\n" +
                     fmt::format("A {} inspection of the property at {} was completed on {}.\n\n", m.InspectionType,
                                 m.PropertyAddress, d.InspDate) +
                     "Inspection results:\n\n";
  // The tenant's link, and the photos through it, only where the tenant can reach them.
  d.ViewLink = inspectionByTokenURL(h, m.InspectionID, m.ToEmail);
  for (const auto& it : m.Items) {
    // A room Kitchen with condition fair and the note Chipped tile gives "  Kitchen: Fair -
    // Chipped tile"; without a note the dash is left out. The HTML row takes the room's label and
    // the condition as stored.
    text += "  " + it.Room + ": " + upperFirst(it.Condition);
    if (!it.Notes.empty()) text += " - " + it.Notes;
    text += "\n";
    std::string photo;
    // The photo address hangs under the tenant's link as link/items/{item id}/photo, so the link,
    // a stored photo and the item's id are all needed; otherwise it stays empty.
    if (!d.ViewLink.empty() && !it.PhotoKey.empty() && !it.ID.empty())
      photo = d.ViewLink + "/items/" + it.ID + "/photo";
    d.Items.push_back({html::roomLabel(ctx, it.Room), it.Condition, it.Notes, photo});
  }
  if (!d.ViewLink.empty()) text += "\nView this inspection: " + d.ViewLink + "\n";
  // In the cloud a tenant without an applicant profile is offered a free account.
  if (h.Cfg && !h.Cfg->IsSelfHosted() && !m.TenancyID.empty() && !tenantHasProfile(h, m.ToEmail)) {
    // The profile lookup is last in the test above, so it is skipped for self-hosted installs and
    // for inspections without a tenancy. An empty link drops the offer from the text.
    d.SignupLink = createInspectionSignupAction(h, m.ToEmail, m.TenantName, m.InspectionID, m.TenancyID);
    if (!d.SignupLink.empty()) text += "\n" + i18n::T("en", "inspect.signup.offer") + "\n" + d.SignupLink + "\n";
  }
  text += "\nIf you have any questions about the inspection results, please reply to this email.\n\n";
  text += "Kind regards,\n" + m.OwnerName + "\n";
  std::string subject = i18n::T("en", "inspect.email.subject_prefix") + " - " + m.PropertyAddress;
  try {
    // Unless the caller already asks for acknowledgement, the row is read at sending time, because
    // this can run after the request and the sign-off state may have changed by then.
    bool pending = m.AckRequested;
    if (!pending)
      h.DB->WithOwnerRead(m.OwnerID, [&](store::Querier& q) {
        q.QueryRow(
             "SELECT signoff_requested_at IS NOT NULL AND tenant_acknowledged_at IS NULL FROM inspections WHERE "
             "id = $1::uuid AND owner_id = $2::uuid",
             {m.InspectionID, q.OwnerID()})
            .TryScan(pending);
      });
    if (pending) subject += " " + i18n::T("en", "inspect.email.subject_ack_suffix");
  } catch (const std::exception& e) {
    // The read decides nothing but the subject's suffix, so when it fails the results still go out
    // under the plain subject.
    logging::Warn("sendInspectionEmail: sign-off read", {{"err", e.what()}});
  }
  try {
    sender->SendHTML(m.ToEmail, subject, html::InspectionReportEmailHTML(d), text);
  } catch (const std::exception& e) {
    logging::Error("sendInspectionEmail: failed", {{"to", maskEmail(m.ToEmail)}, {"err", e.what()}});
    return false;
  }
  logging::Info("sendInspectionEmail: sent", {{"to", maskEmail(m.ToEmail)}, {"inspection", m.InspectionID}});
  return true;
}

// The status is committed before a report is filed or a mail leaves. Turned round, a failed commit
// could leave the tenant holding results of an inspection that is still open.
void UIInspectionComplete(Handler& h, http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  // Checked before the query, because the ::uuid cast would raise a database error on malformed
  // text and turn a 404 into a 500.
  if (!runtime::Valid(id)) return res.Error(kNotFound, 404);
  id = store::NormalizeID(id);
  const std::string& owner = req.ctx.ownerID;
  const std::string page = "/app/inspections/" + id;
  // One instant for the whole request, so the completion time, the log entry and the property's
  // today agree however long the report takes.
  const store::TimePoint now = h.clock().Now();
  Completion c;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      std::string status;
      std::optional<std::string> tenancy, notes, document;
      // The tenancy and tenant are left joins, so an inspection without a tenancy still gives a
      // row, with an empty tenant email and a null end date. TryScan fills by position: a column
      // added here needs its variable at the same place in the list below.
      c.found = q.QueryRow(
                     "SELECT i.status, i.inspection_date::text, i.inspection_type, p.address_line1 || ', ' || p.city, "
                     "i.property_id::text, i.tenancy_id::text, i.overall_notes, i.document_id::text, i.completed_at, "
                     "COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), p.km_from_base, "
                     "COALESCE(tn.email, ''), COALESCE(tn.full_name, ''), t.end_date::text, "
                     "COALESCE(o.full_name, ''), COALESCE(o.email, ''), COALESCE(o.vehicle_type, '') "
                     "FROM inspections i JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id "
                     "JOIN owners o ON o.id = i.owner_id "
                     "LEFT JOIN tenancies t ON t.id = i.tenancy_id AND t.owner_id = i.owner_id "
                     "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
                     "WHERE i.id = $1::uuid AND i.owner_id = $2::uuid",
                     {id, q.OwnerID()})
                    .TryScan(status, c.date, c.type, c.address, c.propertyID, tenancy, notes, document, c.completedAt,
                             c.country, c.state, c.km, c.tenantEmail, c.tenantName, c.tenancyEnd, c.ownerName,
                             c.ownerEmail, c.vehicleType);
      if (!c.found) return;
      c.tenancyID = tenancy.value_or("");
      c.notes = notes.value_or("");
      c.hasReport = document.has_value();
      c.alreadyCompleted = status == "completed";
      if (c.alreadyCompleted && c.hasReport) return;
      // Rebuilding a missing report leaves the status and completion time alone, so the report
      // carries the original time.
      if (!c.alreadyCompleted) {
        q.Exec(
            "UPDATE inspections SET status = 'completed', completed_at = $1::timestamptz, updated_at = "
            "$1::timestamptz WHERE id = $2::uuid AND owner_id = $3::uuid",
            {now, id, q.OwnerID()});
        // The row was read before the update, so the new time is copied in by hand for the report
        // to print.
        c.completedAt = now;
      }
      readItems(q, id, c.items);
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionComplete: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!c.found) return res.Error(kNotFound, 404);
  // A completed inspection with its report is final: nothing is mailed, filed or reopened again.
  if (c.alreadyCompleted && c.hasReport)
    return uiRedirect(res, req, page + "?flash=ERR:flash.inspection_already_complete");

  const auto& rules = jurisdiction::ForProperty(c.country, c.state);
  const jurisdiction::Zone zone = rules.Location();
  InspectionReportArgs a;
  a.InspectionID = id;
  a.OwnerID = owner;
  a.OwnerName = c.ownerName;
  a.OwnerEmail = c.ownerEmail;
  a.PropertyID = c.propertyID;
  a.TenancyID = c.tenancyID;
  a.PropertyAddress = c.address;
  a.TenantNames = c.tenantName;
  a.InspectionDate = c.date;
  a.InspectionType = c.type;
  a.OverallNotes = c.notes;
  a.Items = c.items;
  a.CompletedAt = c.completedAt ? inspectionStamp(*c.completedAt, zone, false) : "";
  // The calendar day where the property stands, not the server's: 20:00 UTC on 4 March 2026 is
  // already 5 March in New Zealand.
  a.Today = zone.DateText(now);
  a.ClientIP = req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
  a.ConsentText = "Auto-signed on inspection completion via TallowBrook";
  a.Context = "inspection_complete";
  // Runs after the commit, so a report that fails to store does not undo the completion. An empty
  // DocumentID selects the error flash in both redirects below.
  const FiledReport report = fileInspectionReport(h, a);
  // Completing again only rebuilds a report that was never stored.
  if (c.alreadyCompleted)
    return uiRedirect(res, req,
                      page + (report.DocumentID.empty() ? "?flash=ERR:flash.inspection_report_not_stored"
                                                        : "?flash=flash.inspection_report_stored"));

  if (!c.tenantEmail.empty()) {
    // Filled by position in the order of InspectionMail's fields, so a field inserted there shifts
    // these values. The two trailing flags keep their false, which makes this the full results
    // mail.
    InspectionMail m{owner,  c.tenantEmail, c.tenantName, c.ownerName, c.address,
                     c.date, c.type,        id,           c.tenancyID, c.items};
    // The task may outlive this call, so it owns the mail data and holds a bare pointer to the
    // handler, which must live longer than the task.
    Handler* hp = &h;
    runtime::Go("sendInspectionEmail", [hp, m = std::move(m)] { sendInspectionEmail(*hp, m); });
  }
  const std::string today = zone.DateText(now);
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Both rows below belong to a tenancy and share this transaction: either both are stored or
      // neither is.
      if (c.tenancyID.empty()) return;
      q.Exec(
          "INSERT INTO crm_log (id, owner_id, property_id, tenancy_id, entry_type, body, logged_at, created_at) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'inspection', $5, $6::timestamptz, $6::timestamptz)",
          {runtime::New(), q.OwnerID(), c.propertyID, c.tenancyID,
           fmt::format("Inspection completed: {} inspection at {} on {}", c.type, c.address, c.date), now});
      // The next routine visit, while the tenancy runs past today (the property's date), as often
      // as the property's law lets a routine inspection be made.
      if (c.type == "routine" && (!c.tenancyEnd || *c.tenancyEnd > today)) {
        // Counted from the property's today, not from the inspection's date, so a visit completed
        // late moves the next one later. The test above compares YYYY-MM-DD texts, whose text
        // order is date order: a tenancy ending today gets no reminder.
        const auto next =
            model::nextRoutineInspection(*jurisdiction::parseDate(today), tenancy::InspectionIntervalMonths(rules));
        q.Exec(
            "INSERT INTO reminders (id, owner_id, property_id, tenancy_id, title, body, due_date, created_at, "
            "updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'Routine inspection due', $5, $6::date, "
            "$7::timestamptz, $7::timestamptz)",
            {runtime::New(), q.OwnerID(), c.propertyID, c.tenancyID, tenancy::InspectionBody(rules),
             jurisdiction::dateText(next), now});
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("UIInspectionComplete: log and reminder skipped", {{"inspection", id}, {"err", e.what()}});
  }
  // A transaction of its own, so a mileage error does not take the log entry and reminder with it.
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      if (!c.km || *c.km <= 0) return;
      // The source ties the expense to this inspection: when the owner already has a transaction
      // with it, no second one is booked.
      const std::string source = "mileage:insp:" + id;
      long long existing = 0;
      q.QueryRow("SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid AND source = $2", {q.OwnerID(), source})
          .Scan(existing);
      if (existing > 0) return;
      // The inspection's own date goes into the description and the ledger line, so the expense
      // falls on the day of the visit even when completion comes later.
      const auto m = model::visitMileage(c.date, static_cast<int>(*c.km), mileageRateCents(c.vehicleType));
      ledger::NewLine line;
      line.TxnDate = c.date;
      line.Description = m.Description;
      line.AmountCents = m.Cents;
      line.TxnType = "expense";
      line.ExpensePropertyID = c.propertyID;
      line.ExpenseCategory = "vehicle_mileage";
      line.MatchStatus = "expense";
      line.Source = source;
      ledger::RecordLine(q, q.OwnerID(), line, ledger::Repeat::Store);
    });
  } catch (const std::exception& e) {
    logging::Warn("UIInspectionComplete: auto-mileage skipped", {{"inspection", id}, {"err", e.what()}});
  }
  // The report alone decides this message; trouble with the mail, log entry, reminder or mileage
  // shows up in the logs.
  uiRedirect(res, req,
             page + (report.DocumentID.empty() ? "?flash=ERR:flash.inspection_complete_no_report"
                                               : "?flash=flash.inspection_complete"));
}

}  // namespace handler
