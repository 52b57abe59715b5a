// The tenancy inbox page, the landlord's reply and the new-message mail.
#include "handler/tenancies/tenancy_inbox.h"

#include <fmt/format.h>

#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "http/url.h"
#include "i18n/i18n.h"
#include "mailer/wording.h"
#include "model/text.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"
#include "templates/tenancies/tenancy_inbox.h"

namespace handler {
namespace {

// The seven sources of the feed, newest first, at most 200 rows; $1 the tenancy, $2 the owner.
constexpr std::string_view kEventsSQL = R"(
SELECT occurred_at, channel, kind, title, body, link_path FROM (
  SELECT m.created_at AS occurred_at, 'in_app' AS channel, 'maintenance_created' AS kind, m.title AS title,
         COALESCE(m.description, '') AS body, '/app/maintenance/' || m.id || '/edit' AS link_path
    FROM maintenance_requests m WHERE m.tenancy_id = $1::uuid AND m.owner_id = $2::uuid
  UNION ALL
  SELECT i.created_at, 'in_app', 'inspection_' || i.status,
         i.inspection_type || ' inspection on ' || i.inspection_date::text, COALESCE(i.overall_notes, ''),
         '/app/inspections/' || i.id
    FROM inspections i WHERE i.tenancy_id = $1::uuid AND i.owner_id = $2::uuid
  UNION ALL
  SELECT i.signoff_requested_at, 'system', 'inspection_signoff_requested',
         i.inspection_type || ' inspection on ' || i.inspection_date::text, 'Tenant signoff requested',
         '/app/inspections/' || i.id
    FROM inspections i WHERE i.tenancy_id = $1::uuid AND i.owner_id = $2::uuid AND i.signoff_requested_at IS NOT NULL
  UNION ALL
  SELECT i.tenant_acknowledged_at, 'in_app', 'inspection_acknowledged',
         i.inspection_type || ' inspection on ' || i.inspection_date::text,
         'Acknowledged by ' || COALESCE(i.tenant_ack_name, 'tenant'), '/app/inspections/' || i.id
    FROM inspections i WHERE i.tenancy_id = $1::uuid AND i.owner_id = $2::uuid AND i.tenant_acknowledged_at IS NOT NULL
  UNION ALL
  SELECT c.logged_at, 'in_app', 'note_' || c.entry_type, c.body, c.body, ''
    FROM crm_log c WHERE c.tenancy_id = $1::uuid AND c.owner_id = $2::uuid
  UNION ALL
  SELECT tm.created_at, 'in_app',
         CASE WHEN tm.sender_role = 'tenant' THEN 'message_from_tenant' ELSE 'message_to_tenant' END,
         CASE WHEN tm.sender_role = 'tenant' THEN 'Message from tenant' ELSE 'Message to tenant' END, tm.body, ''
    FROM tenancy_messages tm WHERE tm.tenancy_id = $1::uuid AND tm.owner_id = $2::uuid
  UNION ALL
  SELECT se.sent_at, 'email_out', 'email_sent', se.subject, COALESCE(se.body_preview, ''), ''
    FROM sent_emails se WHERE se.owner_id = $2::uuid AND lower(se.to_email) IN (
      SELECT lower(tn.email) FROM tenancy_tenants tt JOIN tenants tn ON tn.id = tt.tenant_id AND tn.owner_id = tt.owner_id
       WHERE tt.tenancy_id = $1::uuid AND tt.owner_id = $2::uuid AND tn.email IS NOT NULL AND tn.email <> '')
) ev WHERE occurred_at IS NOT NULL ORDER BY occurred_at DESC LIMIT 200)";

}  // namespace

// Header and feed are read in one read-only pass, marking as read is a write of its own, and the
// page is drawn last from d. The header row doubles as the access check: it is looked up by id and
// owner, so another account's tenancy yields no row and ends as 404 before any event is read.
void UITenancyInboxPage(Handler& h, http::Request& req, http::Response& res) {
  std::string rawID = req.Param("id");
  // The id is checked before it reaches the $1::uuid casts, where a malformed one would fail as a
  // database error and be answered with 500 instead of 404.
  if (!runtime::Valid(rawID)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(rawID);
  const std::string& owner = req.ctx.ownerID;
  html::TenancyInboxData d;
  d.TenancyID = id;
  d.Flash = req.Query("flash");
  d.Now = h.clock().Now();
  bool unread = false;  // a tenant's message the landlord has not seen yet
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      try {
        q.QueryRow(
             "SELECT p.address_line1 || ', ' || p.city, COALESCE((SELECT string_agg(n.full_name, ', ' ORDER BY "
             "n.full_name) FROM tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
             "WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id), ''), EXISTS (SELECT 1 FROM tenancy_messages tm "
             "WHERE tm.tenancy_id = t.id AND tm.owner_id = t.owner_id AND tm.sender_role = 'tenant' AND "
             "tm.read_by_owner_at IS NULL) FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = "
             "t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
             {id, q.OwnerID()})
            .Scan(d.PropertyAddress, d.TenantNames, unread);
      } catch (const store::NotFound&) {
        // Passed on unwrapped so that the outer catch can answer 404; the clause below would turn
        // it into a general store error and a 500.
        throw;
      } catch (const std::exception& e) {
        // The prefix tells the log which of the two queries failed, as both end in the same outer
        // catch.
        throw store::Error(std::string("header: ") + e.what());
      }
      try {
        auto rows = q.Query(kEventsSQL, {id, q.OwnerID()});
        while (rows.Next()) {
          html::TenancyInboxEvent e;
          rows.Scan(e.OccurredAt, e.Channel, e.Kind, e.Title, e.Body, e.LinkPath);
          // For a note the query gives the same text as title and as body, so cutting the title
          // loses nothing. The count is in code points, not bytes, so a letter of several bytes is
          // not split: 80 stay as they are, 81 become the first 80 and "...".
          if (e.Kind.starts_with("note_") && model::CodePointCount(e.Title) > 80)
            e.Title = model::FirstCodePoints(e.Title, 80) + "...";
          d.Events.push_back(std::move(e));
        }
      } catch (const std::exception& e) {
        throw store::Error(std::string("events: ") + e.what());
      }
    });
  } catch (const store::NotFound&) {
    // Not a tenancy of this account's.
    return res.Error("not found", 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyInboxPage: db", {{"err", e.what()}, {"tenancy", id}});
    return res.Error("database error", 500);
  }
  // The tenant's messages are marked read by the view that shows them; a view with none unread
  // writes nothing and takes no writer.
  if (unread) {
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        // The IS NULL condition keeps the time at which a message was first read.
        q.Exec(
            "UPDATE tenancy_messages SET read_by_owner_at = NOW() WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid "
            "AND sender_role = 'tenant' AND read_by_owner_at IS NULL",
            {id, q.OwnerID()});
      });
    } catch (const std::exception& e) {
      // Only logged, since the feed has been read already and can be shown. The messages stay
      // unread, so the next view finds them and tries again.
      logging::Warn("UITenancyInboxPage: mark read", {{"err", e.what()}});
    }
  }
  render(res, req, [&](html::Html& b) { html::TenancyInboxPage(b, req.ctx, d); });
}

// Once the id is accepted, each outcome is a redirect to the inbox with a flash text, errors under
// the prefix ERR:, so reloading the page does not post the reply again. The message is stored
// first and mailed after: a mail that fails cannot undo it.
void UITenancyInboxReply(Handler& h, http::Request& req, http::Response& res) {
  std::string rawID = req.Param("id");
  if (!runtime::Valid(rawID)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(rawID);
  const std::string& owner = req.ctx.ownerID;
  const std::string back = "/app/tenancies/" + id + "/inbox";
  // Trimming comes before the empty check, so a reply of blanks alone counts as empty, and the
  // trimmed text is what is stored.
  const std::string body = model::TrimSpace(req.FormValue("body"));
  if (body.empty()) return uiRedirect(res, req, back + "?flash=ERR:flash.message_empty");
  // The refusal's message is a sentence with spaces and punctuation, so it is escaped for the
  // query string; the fixed flash codes need no escaping.
  if (auto r = input::Check{}.Text({"body", "Message", input::kNotesChars}, body).refusal())
    return uiRedirect(res, req, back + "?flash=" + http::QueryEscape("ERR:" + r->message));

  std::string email, name, address;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Must come before the insert: with no such tenancy for this owner it throws and nothing is
      // stored. The tenant is joined with LEFT JOIN and COALESCE, so a tenancy whose tenant row is
      // not found still takes the message, with an empty email that skips the mail below.
      q.QueryRow(
           "SELECT COALESCE(tn.email, ''), COALESCE(tn.full_name, ''), p.address_line1 || ', ' || p.city "
           "FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
           "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
           "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
           {id, q.OwnerID()})
          .Scan(email, name, address);
      // The landlord's own message is stored as read, since its author has seen it.
      q.Exec(
          "INSERT INTO tenancy_messages (owner_id, tenancy_id, sender_role, body, read_by_owner_at) "
          "VALUES ($1::uuid, $2::uuid, 'owner', $3, NOW())",
          {q.OwnerID(), id, body});
    });
  } catch (const std::exception& e) {
    logging::Warn("UITenancyInboxReply", {{"err", e.what()}});
    return uiRedirect(res, req, back + "?flash=ERR:flash.message_send_failed");
  }
  if (!email.empty()) {
    if (h.cfg().IsSelfHosted()) {
      // The tenant portal link would lead to this machine, which the tenant cannot reach: the
      // message is kept and the landlord told that no mail went out.
      return uiRedirect(res, req, back + "?flash=flash.message_sent_no_mail");
    }
    const std::string cta = "https://apply." + h.cfg().AppDomain + "/apply/login?next=/apply/my-tenancy";
    // SendOnceEmail sends one mail per key. The time in nanoseconds sets two replies in one
    // tenancy apart; with the id alone only the first reply would be mailed.
    const std::string key =
        fmt::format("msg:o:{}:{}", id,
                    std::chrono::duration_cast<std::chrono::nanoseconds>(h.clock().Now().time_since_epoch()).count());
    Handler* hp = &h;
    // Runs in the background so that the redirect does not wait for the mail server. The strings
    // are captured by value because the request may be gone by then, and the views handed to
    // notifyNewTenancyMessage point into those copies. The handler is held by plain pointer and
    // must outlive the task.
    runtime::Go("notifyNewTenancyMessage", [hp, owner = owner, email, name, address, cta, key] {
      notifyNewTenancyMessage(*hp, owner, email, name, address, cta, key);
    });
  }
  uiRedirect(res, req, back + "?flash=flash.message_sent");
}

void notifyNewTenancyMessage(Handler& h, std::string_view ownerID, std::string_view toEmail,
                             std::string_view tenantName, std::string_view propertyAddress, std::string_view ctaURL,
                             std::string_view messageKey) {
  const std::string subject = i18n::T("en", "msg.email.subject");
  // Name and address are free text, so each sentence is escaped after they are put in and before
  // the tags go round it; escaping the whole would show the tags as text.
  const std::string bodyHTML = "<p>" + html::Escape(mailer::greeting("Hi", tenantName)) + "</p><p>" +
                               html::Escape(i18n::Tf("en", "msg.email.body", std::string(propertyAddress))) + "</p>";
  NotifEmail mail = notifEmail(subject, i18n::T("en", "msg.email.preheader"), bodyHTML, i18n::T("en", "msg.email.cta"),
                               ctaURL, "", h.cfg().AppDomain);
  try {
    SendOnceEmail(h, ownerID, messageKey, toEmail, "", subject, mail.HTML);
  } catch (const std::exception& e) {
    logging::Warn("notifyNewTenancyMessage: send failed", {{"err", e.what()}});
  }
}

}  // namespace handler
