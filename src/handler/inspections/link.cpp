// The inspection link, the sign-off request, the tenant's page and acknowledgement, the
// acknowledged report, and the entry notice.
#include "handler/inspections/link.h"

#include <fmt/format.h>

#include <optional>

#include "auth/signed_link.h"
#include "handler/alert.h"
#include "handler/documents/notary.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/inspections/complete.h"
#include "handler/inspections/detail.h"
#include "handler/inspections/report.h"
#include "handler/mail/mail.h"
#include "http/url.h"
#include "i18n/i18n.h"
#include "jurisdiction/service.h"
#include "mailer/mailer.h"
#include "model/text.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "templates/helpers.h"
#include "templates/inspections/emails.h"
#include "templates/inspections/inspections.h"

namespace handler {
namespace {

// Lets a tenant read and acknowledge an inspection through a signed link, and lets the owner ask
// for that acknowledgement or mail an entry notice. The token carries an inspection id and an
// address; the tenant routes verify it, then look up the owner only if the address still belongs
// to the tenancy. A sign-off request is mailed first and stored afterwards, and the
// acknowledgement's UPDATE requires that stored request. A successful acknowledgement starts a
// background job that files the report, records the tenant's signature and mails the PDF.
constexpr std::string_view kKind = "insp:";

std::string lowerTrim(std::string_view s) {
  std::string out = model::TrimSpace(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The inspection's tenancy lists a tenant with this address (the primary tenant or a co-tenant).
constexpr std::string_view kTenantOfInspection =
    "(EXISTS (SELECT 1 FROM tenancy_tenants tt JOIN tenants tn ON tn.id = tt.tenant_id AND tn.owner_id = tt.owner_id "
    "WHERE tt.tenancy_id = i.tenancy_id AND tt.owner_id = i.owner_id AND LOWER(tn.email) = $2) OR EXISTS (SELECT 1 "
    "FROM tenancies t JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id WHERE t.id = i.tenancy_id "
    "AND t.owner_id = i.owner_id AND LOWER(tn.email) = $2))";

// A token that fails verification and an address that is no longer on the tenancy both end here,
// so the visitor gets the same page with status 200 and cannot tell which check failed.
void expired(http::Request& req, http::Response& res) {
  res.status = 200;
  render(res, req, [&](html::Html& b) { html::InspectionLinkExpiredPage(b, req.ctx); });
}

// The claim of the path's token, or nothing after answering the expired page.
std::optional<InspectionLinkClaim> claimOf(Handler& h, http::Request& req, http::Response& res) {
  // Without a secret no token can be verified, so the link is answered as expired before the token
  // is even read.
  if (!h.Cfg || h.Cfg->SecretKey.empty()) {
    expired(req, res);
    return std::nullopt;
  }
  try {
    // Only SignedLinkError is turned into the expired page; another kind of exception passes on to
    // the caller.
    return verifyInspectionViewToken(h.Cfg->SecretKey, req.Param("token"), h.clock());
  } catch (const auth::SignedLinkError&) {
    expired(req, res);
    return std::nullopt;
  }
}

// The inspection's owner when the address is a tenant of its tenancy; empty otherwise.
std::string ownerForClaim(store::Querier& q, const InspectionLinkClaim& c) {
  // Stays empty when no row matches, and callers take that as a refusal. The owner id comes from
  // the database and not from the token, so removing a tenant from the tenancy ends the use of
  // links already mailed.
  std::string owner;
  // The shared condition has fixed names: the query around it must alias inspections as i and pass
  // the lowercased address as $2.
  q.QueryRow("SELECT i.owner_id::text FROM inspections i WHERE i.id = $1::uuid AND " + std::string(kTenantOfInspection),
             {c.InspectionID, c.Email})
      .TryScan(owner);
  return owner;
}

// A mail sent while the request waits: SMTP with a short time-out.
std::shared_ptr<mailer::Sender> requestSender(const Handler& h) {
  // The result can be null, so the caller has to test it before sending. A sender that is not an
  // SMTP mailer keeps its own settings.
  auto s = mailSender(h, "inspection_link");
  if (auto* m = smtpMailer(s.get())) m->TimeoutSeconds = 20;
  return s;
}

}  // namespace

std::string inspectionViewToken(std::string_view secret, std::string_view inspectionID, std::string_view email,
                                const runtime::Clock& clock) {
  return auth::pmSignedToken(secret, std::string(kKind) + std::string(inspectionID) + ":" + lowerTrim(email),
                             kInspectionLinkLifetime, clock);
}

// Reverses inspectionViewToken and throws SignedLinkError for each payload it rejects, which
// claimOf turns into the expired page. The signature is checked before the payload is taken apart.
InspectionLinkClaim verifyInspectionViewToken(std::string_view secret, std::string_view token,
                                              const runtime::Clock& clock) {
  const std::string payload = auth::pmVerifySignedToken(secret, token, clock);
  // The prefix keeps a token signed with the same secret for another purpose from opening an
  // inspection.
  if (!std::string_view(payload).starts_with(kKind)) throw auth::SignedLinkError("bad token kind");
  const std::string rest = payload.substr(kKind.size());
  // A valid id holds no colon, so the split leaves the id on the left and the address on the
  // right.
  const size_t colon = rest.rfind(':');
  // Both halves must be present. "insp:abc" leaves "abc" with no colon, "insp::a@b" puts the colon
  // at 0, and "insp:abc:" puts it at 3, the last position of a four-character rest; all three are
  // refused.
  if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size())
    throw auth::SignedLinkError("bad token payload");
  InspectionLinkClaim c{rest.substr(0, colon), rest.substr(colon + 1)};
  if (!runtime::Valid(c.InspectionID) || c.Email.empty()) throw auth::SignedLinkError("bad token fields");
  // Later queries and photo lookups use this one normalised spelling of the id.
  c.InspectionID = store::NormalizeID(c.InspectionID);
  return c;
}

// An empty result means that no usable link can be made. UIInspectionRequestSignoff relies on this
// to refuse the request before any mail is sent.
std::string inspectionByTokenURL(const Handler& h, std::string_view inspectionID, std::string_view email) {
  if (!h.Cfg || h.Cfg->SecretKey.empty() || inspectionID.empty() || email.empty()) return "";
  const std::string base = h.Cfg->PublicBase();
  if (base.empty()) return "";
  return base + "/i/" + inspectionViewToken(h.Cfg->SecretKey, inspectionID, email, h.clock());
}

// ---- sign-off request ----

void UIInspectionRequestSignoff(Handler& h, http::Request& req, http::Response& res) {
  // The path value is checked before it is normalised, put in the redirect address or cast to uuid
  // in SQL, where malformed text would raise an error instead of a plain 404.
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) return res.Error(kNotFound, 404);
  id = store::NormalizeID(id);
  const std::string& owner = req.ctx.ownerID;
  const std::string page = "/app/inspections/" + id;
  // One reading of the clock serves both the window check and the stored request time, so the two
  // cannot disagree.
  const store::TimePoint now = h.clock().Now();
  bool found = false;
  std::string status, tenancy;
  std::optional<store::TimePoint> completedAt, acknowledged;
  InspectionMail m;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::optional<std::string> t;
      // The tenancy and tenant are LEFT JOINed so that an inspection without them is still found
      // and gets a specific refusal below instead of a 404. The tenancy id can be null, hence the
      // optional t.
      found = q.QueryRow(
                   "SELECT i.status, i.tenancy_id::text, i.completed_at, i.tenant_acknowledged_at, "
                   "i.inspection_date::text, i.inspection_type, p.address_line1 || ', ' || p.city, "
                   "COALESCE(tn.email, ''), COALESCE(tn.full_name, ''), COALESCE(o.full_name, '') "
                   "FROM inspections i JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id "
                   "JOIN owners o ON o.id = i.owner_id "
                   "LEFT JOIN tenancies tc ON tc.id = i.tenancy_id AND tc.owner_id = i.owner_id "
                   "LEFT JOIN tenants tn ON tn.id = tc.tenant_id AND tn.owner_id = tc.owner_id "
                   "WHERE i.id = $1::uuid AND i.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(status, t, completedAt, acknowledged, m.InspectionDate, m.InspectionType, m.PropertyAddress,
                           m.ToEmail, m.TenantName, m.OwnerName);
      if (!found) return;
      tenancy = t.value_or("");
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionRequestSignoff: db error", {{"err", e.what()}, {"inspection", id}});
    return uiRedirect(res, req, page + "?flash=ERR:flash.could_not_save");
  }
  if (!found) return res.Error(kNotFound, 404);
  // Only a request the tenant can act on is made: a completed, unacknowledged inspection inside
  // its window, a tenant address, and a link the tenant can open.
  std::string refusal;
  // The first matching reason wins: an inspection that is acknowledged and also past its window is
  // reported as already acknowledged. The window is tested only after the status is known to be
  // completed.
  if (status != "completed") refusal = "flash.signoff_not_completed";
  else if (acknowledged) refusal = "flash.signoff_already_acknowledged";
  else if (!ackWindowOpen(completedAt, now)) refusal = "flash.signoff_window_closed";
  else if (tenancy.empty() || m.ToEmail.empty()) refusal = "flash.signoff_no_tenant_email";
  else if (inspectionByTokenURL(h, id, m.ToEmail).empty()) refusal = "flash.signoff_no_public_base";
  if (!refusal.empty()) return uiRedirect(res, req, page + "?flash=ERR:" + refusal);

  m.OwnerID = owner;
  m.InspectionID = id;
  m.TenancyID = tenancy;
  m.AckRequested = true;
  // Completing mailed the tenant the results; this mail asks for the acknowledgement only.
  m.ResultsSent = true;
  // The request is stored only once its mail was accepted, so a pending sign-off always had a link.
  if (!sendInspectionEmail(h, m)) return uiRedirect(res, req, page + "?flash=ERR:flash.signoff_mail_failed");
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // COALESCE keeps the time of the first request when the owner asks again, while updated_at
      // moves on. The status and acknowledgement are tested again in the WHERE clause because the
      // tenant may have acknowledged while the mail was being sent.
      q.Exec(
          "UPDATE inspections SET signoff_requested_at = COALESCE(signoff_requested_at, $1::timestamptz), "
          "updated_at = $1::timestamptz WHERE id = $2::uuid AND owner_id = $3::uuid AND status = 'completed' AND "
          "tenant_acknowledged_at IS NULL",
          {now, id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionRequestSignoff: db error", {{"err", e.what()}, {"inspection", id}});
    return uiRedirect(res, req, page + "?flash=ERR:flash.could_not_save");
  }
  uiRedirect(res, req, page + "?flash=flash.inspection_signoff_requested");
}

// ---- the tenant's page ----

void UIInspectionByToken(Handler& h, http::Request& req, http::Response& res) {
  // When this returns nothing the expired page has already been written, so the handler must
  // return without touching the response.
  auto claim = claimOf(h, req, res);
  if (!claim) return;
  const std::string tok = req.Param("token");
  html::InspectionDetail d;
  bool found = false;
  try {
    // The visitor has no owner session, so the lookup starts with admin access. Once ownerForClaim
    // has named the owner, the following queries are limited to that owner and the claimed
    // inspection.
    h.DB->WithAdmin([&](store::Querier& q) {
      const std::string owner = ownerForClaim(q, *claim);
      if (owner.empty()) return;
      InspectionTimes t;
      found = loadInspectionHeader(q, claim->InspectionID, owner, d, t);
      if (!found) return;
      fillInspectionTimes(d, t, h.clock().Now());
      // Ordering by id after created_at keeps items with the same creation time in a stable order
      // from one load to the next.
      auto rows = q.Query(
          "SELECT id::text, room, condition, COALESCE(notes, ''), COALESCE(photo_key, ''), COALESCE(photo_size, 0) "
          "FROM inspection_items WHERE inspection_id = $1::uuid AND owner_id = $2::uuid ORDER BY created_at, id",
          {claim->InspectionID, owner});
      while (rows.Next()) {
        html::InspectionItem it;
        rows.Scan(it.ID, it.Room, it.Condition, it.Notes, it.PhotoKey, it.PhotoSize);
        // The photo address stays under the tenant's token and names the item, not its storage
        // key, so UIInspectionByTokenPhoto repeats the claim and tenancy checks for each picture.
        if (!it.PhotoKey.empty()) it.PhotoURL = "/i/" + tok + "/items/" + it.ID + "/photo";
        d.Items.push_back(std::move(it));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionByToken: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // found is still false both when the address is no tenant of the tenancy and when the header
  // could not be loaded.
  if (!found) return expired(req, res);
  d.Flash = req.Query("flash");
  d.ActionPath = "/i/" + tok;
  render(res, req, [&](html::Html& b) { html::ApplicantInspectionViewPage(b, req.ctx, d); });
}

// Serves one item's photo to the holder of a link. The token is verified again here because the
// browser fetches each picture as a separate request.
void UIInspectionByTokenPhoto(Handler& h, http::Request& req, http::Response& res) {
  auto claim = claimOf(h, req, res);
  if (!claim) return;
  std::string item = req.Param("itemID");
  if (!runtime::Valid(item)) return res.Error(kNotFound, 404);
  item = store::NormalizeID(item);
  std::string key;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      const std::string owner = ownerForClaim(q, *claim);
      if (owner.empty()) return;
      // The item must belong to the claimed inspection and its owner; an item id taken from
      // another inspection matches no row and leaves key empty.
      q.QueryRow(
           "SELECT COALESCE(photo_key, '') FROM inspection_items WHERE id = $1::uuid AND inspection_id = "
           "$2::uuid AND owner_id = $3::uuid",
           {item, claim->InspectionID, owner})
          .TryScan(key);
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionByTokenPhoto: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  servePhotoObject(h, res, key);
}

// Records the tenant's acknowledgement once, then leaves the report and its mail to a background
// task. Outcomes after a valid claim are answered with a 303 redirect, so reloading the page that
// follows does not post the form again.
void UIInspectionByTokenAck(Handler& h, http::Request& req, http::Response& res) {
  auto claim = claimOf(h, req, res);
  if (!claim) return;
  const std::string back = "/i/" + req.Param("token");
  // SIZE_MAX leaves the length out of this check; a long comment is shortened below rather than
  // refused.
  if (auto r =
          input::Check{}.Text({"tenant_comment", "Comment", SIZE_MAX}, req.FormValue("tenant_comment")).refusal()) {
    res.Redirect(back + "?flash=" + http::QueryEscape("ERR:" + r->message), 303);
    return;
  }
  // Trimming comes first, so surrounding spaces do not use up the limit. Counting code points
  // rather than bytes keeps a multi-byte character from being cut in half: 1200 characters become
  // the first 1000.
  const std::string comment = model::FirstCodePoints(model::TrimSpace(req.FormValue("tenant_comment")), 1000);
  const std::string ip = req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
  const store::TimePoint now = h.clock().Now();
  std::int64_t changed = 0;
  std::string owner;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      owner = ownerForClaim(q, *claim);
      if (owner.empty()) return;
      std::string name;
      // Finds the name to store with the acknowledgement, among both co-tenants and the primary
      // tenant. If several share the address, the first by name is taken, so the choice is
      // repeatable.
      q.QueryRow(
           "SELECT COALESCE(tn.full_name, '') FROM inspections i JOIN tenants tn ON tn.owner_id = i.owner_id "
           "WHERE i.id = $1::uuid AND LOWER(tn.email) = $2 AND (tn.id IN (SELECT tt.tenant_id FROM "
           "tenancy_tenants tt WHERE tt.tenancy_id = i.tenancy_id AND tt.owner_id = i.owner_id) OR tn.id IN "
           "(SELECT t.tenant_id FROM tenancies t WHERE t.id = i.tenancy_id AND t.owner_id = i.owner_id)) "
           "ORDER BY tn.full_name LIMIT 1",
           {claim->InspectionID, claim->Email})
          .TryScan(name);
      // A tenant without a recorded name is stored under the address, so tenant_ack_name is not
      // left blank.
      if (name.empty()) name = claim->Email;
      // Once: only while completed, asked for, unacknowledged, inside the window and the address
      // still a tenant of the tenancy.
      changed = q.Exec(
          "UPDATE inspections AS i SET tenant_acknowledged_at = $3::timestamptz, tenant_ack_name = $4, tenant_ack_ip = "
          "$5, tenant_comment = $6, updated_at = $3::timestamptz WHERE i.id = $1::uuid AND i.owner_id = $8::uuid AND "
          "i.status = 'completed' AND i.signoff_requested_at IS NOT NULL AND i.tenant_acknowledged_at IS NULL AND "
          "i.completed_at > $7::timestamptz AND " +
              std::string(kTenantOfInspection),
          {claim->InspectionID, claim->Email, now, name, ip,
           comment.empty() ? store::Arg(nullptr) : store::Arg(comment), now - std::chrono::hours(7 * 24), owner});
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionByTokenAck: db", {{"err", e.what()}, {"inspection", claim->InspectionID}});
    res.Redirect(back + "?flash=ERR:flash.could_not_save", 303);
    return;
  }
  // Zero covers both an address that is no longer a tenant, where the UPDATE was not run, and a
  // row that failed one of its conditions. Neither may start the report task.
  if (changed != 1) {
    res.Redirect(back + "?flash=ERR:flash.inspection_ack_unchanged", 303);
    return;
  }
  // The log gets a masked address and the comment's length in bytes, not the comment itself.
  logging::Info("UIInspectionByTokenAck: acknowledged", {{"inspection", claim->InspectionID},
                                                         {"email", maskEmail(claim->Email)},
                                                         {"comment_len", static_cast<std::int64_t>(comment.size())}});
  // The task can outlive this request, so the strings are copied into it. The handler is passed by
  // pointer and must therefore live longer than the task.
  Handler* hp = &h;
  runtime::Go("runPostAckCeremony", [hp, owner, id = claim->InspectionID, email = claim->Email, ip] {
    runPostAckCeremony(*hp, owner, id, email, ip);
  });
  res.Redirect(back + "?flash=flash.inspection_acknowledged", 303);
}

// ---- the acknowledged report ----

void runPostAckCeremony(Handler& h, const std::string& ownerID, const std::string& inspectionID,
                        const std::string& tenantEmail, const std::string& clientIP) {
  // Runs after the tenant has been answered, so failures from here on can only be logged; the
  // acknowledgement itself stays stored.
  if (inspectionID.empty()) return;
  InspectionReportArgs a;
  std::optional<store::TimePoint> acked;
  std::string country, state;
  bool found = false;
  try {
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      std::optional<std::string> tenancy, notes, comment, ackName, existing;
      // Loads the stored row again instead of taking values from the request, so the report shows
      // what was actually saved, including the shortened comment and the chosen name.
      found =
          q.QueryRow(
               "SELECT COALESCE(o.full_name, ''), COALESCE(o.email, ''), p.id::text, i.tenancy_id::text, "
               "p.address_line1 || ', ' || p.city, COALESCE((SELECT string_agg(tn.full_name, ', ') FROM "
               "tenancy_tenants tt JOIN tenants tn ON tn.id = tt.tenant_id AND tn.owner_id = tt.owner_id WHERE "
               "tt.tenancy_id = i.tenancy_id AND tt.owner_id = i.owner_id AND tn.full_name <> ''), ''), "
               "i.inspection_date::text, i.inspection_type, i.overall_notes, i.tenant_comment, i.tenant_ack_name, "
               "i.tenant_acknowledged_at, COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), i.document_id::text "
               "FROM inspections i JOIN owners o ON o.id = i.owner_id JOIN properties p ON p.id = i.property_id "
               "AND p.owner_id = i.owner_id WHERE i.id = $1::uuid AND i.owner_id = $2::uuid",
               {inspectionID, q.OwnerID()})
              .TryScan(a.OwnerName, a.OwnerEmail, a.PropertyID, tenancy, a.PropertyAddress, a.TenantNames,
                       a.InspectionDate, a.InspectionType, notes, comment, ackName, acked, country, state, existing);
      if (!found) return;
      // Hands on the document already linked to the inspection, or an empty string if there is
      // none.
      a.ExistingDocumentID = existing.value_or("");
      a.TenancyID = tenancy.value_or("");
      a.OverallNotes = notes.value_or("");
      a.TenantComment = comment.value_or("");
      a.TenantAckName = ackName.value_or("");
      auto rows = q.Query(
          "SELECT room, condition, COALESCE(notes, ''), COALESCE(photo_key, ''), id::text FROM inspection_items "
          "WHERE inspection_id = $1::uuid AND owner_id = $2::uuid ORDER BY created_at, id",
          {inspectionID, q.OwnerID()});
      while (rows.Next()) {
        InspectionReportItem it;
        rows.Scan(it.Room, it.Condition, it.Notes, it.PhotoKey, it.ID);
        a.Items.push_back(std::move(it));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("runPostAckCeremony: load failed", {{"inspection", inspectionID}, {"err", e.what()}});
    return;
  }
  // The report states when the tenant acknowledged, so the stored time must be present before it
  // is read below.
  if (!found || !acked) {
    logging::Error("runPostAckCeremony: load failed", {{"inspection", inspectionID}, {"err", "not acknowledged"}});
    return;
  }
  // Dates in the report follow the property's local time. In a zone 13 hours ahead of UTC, 11:30
  // UTC on 1 March is already 00:30 on 2 March.
  const jurisdiction::Zone zone = jurisdiction::ForProperty(country, state).Location();
  a.InspectionID = inspectionID;
  a.OwnerID = ownerID;
  a.TenantAcknowledgedAt = inspectionStamp(*acked, zone, false);
  a.Today = zone.DateText(h.clock().Now());
  a.ConsentText = "Auto-signed on inspection acknowledgement via TallowBrook";
  a.Context = "inspection_ack";
  // The landlord's automatic signature was asked for by no request of the landlord's: no address.
  a.ClientIP = "";
  const FiledReport report = fileInspectionReport(h, a);
  // Without a filed document there is nothing to sign or attach, so the mail is not sent either.
  if (report.DocumentID.empty()) {
    logging::Warn("runPostAckCeremony: PDF regen returned no docID", {{"inspection", inspectionID}});
    return;
  }
  // The tenant's signature is added only when filing reported the document as signed. It carries
  // the hash returned by that same filing, which ties it to this exact report.
  if (report.Signed) {
    NotaryRequest r;
    r.DocumentID = report.DocumentID;
    r.DocumentHash = report.Sha256;
    r.SignerName = a.TenantAckName;
    r.SignerEmail = tenantEmail;
    r.SignerRole = "tenant";
    r.SignerIP = clientIP;
    r.ConsentText = "Acknowledged inspection via TallowBrook";
    // The metadata records only whether there was a comment, not its text.
    r.Metadata = MetadataMap{{"context", std::string("inspection_ack")},
                             {"inspection_id", inspectionID},
                             {"has_comment", !a.TenantComment.empty()}};
    r.OwnerID = ownerID;
    // A failed tenant signature does not stop the mail: the report is already filed and is still
    // sent.
    try {
      Notarize(h, r);
    } catch (const std::exception& e) {
      logging::Warn("runPostAckCeremony: tenant signature failed", {{"doc_id", report.DocumentID}, {"err", e.what()}});
    }
  }
  auto sender = mailSender(h, "inspection_link");
  if (!sender) {
    logging::Warn("sendPostAckInspectionEmail: no mail sender configured", {{"doc", report.DocumentID}});
    return;
  }
  // The greeting names every named tenant listed on the tenancy, although the mail goes only to
  // the address that acknowledged.
  const std::string greeting = a.TenantNames.empty() ? "Hi" : "Hi " + a.TenantNames;
  const std::string inspected = html::fmtDate(a.InspectionDate);
  const std::string text = greeting + ",\n\n" +
                           fmt::format("{} {} {} {} {} {}.", i18n::T("en", "inspect.email.body_prefix"),
                                       a.InspectionType, i18n::T("en", "inspect.email.body_of"), a.PropertyAddress,
                                       i18n::T("en", "inspect.email.body_on"), inspected) +
                           "\n\n" + i18n::T("en", "inspect.postack.body_attached") + "\n\n" +
                           i18n::T("en", "inspect.email.regards") + "\n" + a.OwnerName + "\n";
  const std::string htmlBody = html::InspectionPostAckEmailHTML(greeting, a.InspectionType, a.PropertyAddress,
                                                                inspected, a.OwnerName, h.cfg().AppDomain);
  try {
    // The attachment uses the bytes returned by the filing, so the report is not rendered a second
    // time for the mail.
    sender->SendHTMLWithLogoAndAttachments(tenantEmail, "", "", "Inspection acknowledged - " + a.PropertyAddress,
                                           htmlBody, text, logoPNG().value_or(""),
                                           {{report.Filename, "application/pdf", report.Bytes}});
  } catch (const std::exception& e) {
    logging::Error("sendPostAckInspectionEmail: send", {{"to", maskEmail(tenantEmail)}, {"err", e.what()}});
    return;
  }
  logging::Info("sendPostAckInspectionEmail: sent", {{"to", maskEmail(tenantEmail)}, {"doc", report.DocumentID}});
}

// ---- entry notice ----

void UIInspectionSendNotice(Handler& h, http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) return res.Error(kNotFound, 404);
  id = store::NormalizeID(id);
  const std::string& owner = req.ctx.ownerID;
  const std::string page = "/app/inspections/" + id;
  bool found = false;
  std::string date, type, address, property, tenancy, email, name, ownerName, country, state;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::optional<std::string> t;
      // As in the sign-off request, the LEFT JOINs keep an inspection without a tenant in the
      // result, so that the owner is told which part is missing.
      found = q.QueryRow(
                   "SELECT i.inspection_date::text, i.inspection_type, p.address_line1 || ', ' || p.city, "
                   "i.property_id::text, i.tenancy_id::text, COALESCE(tn.email, ''), COALESCE(tn.full_name, ''), "
                   "COALESCE(o.full_name, ''), COALESCE(p.country, 'NZ'), COALESCE(p.state, '') "
                   "FROM inspections i JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id "
                   "JOIN owners o ON o.id = i.owner_id "
                   "LEFT JOIN tenancies tc ON tc.id = i.tenancy_id AND tc.owner_id = i.owner_id "
                   "LEFT JOIN tenants tn ON tn.id = tc.tenant_id AND tn.owner_id = tc.owner_id "
                   "WHERE i.id = $1::uuid AND i.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(date, type, address, property, t, email, name, ownerName, country, state);
      tenancy = t.value_or("");
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionSendNotice: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  // The text is already translated and may hold spaces or punctuation, so it is escaped before it
  // goes into the query string; the fixed flash keys used elsewhere need no escaping.
  auto refuse = [&](const std::string& text) {
    uiRedirect(res, req, page + "?flash=" + http::QueryEscape("ERR:" + text));
  };
  if (tenancy.empty()) return refuse(html::T(req.ctx, "ll.inspections.notice_no_tenancy"));
  if (email.empty()) return refuse(html::T(req.ctx, "ll.inspections.notice_no_tenant"));

  // The property's rules: its statute, notice and entry hours, and the earliest lawful day of
  // entry for a notice e-mailed now.
  const auto& rules = jurisdiction::ForProperty(country, state);
  const auto texts = rules.NoticeTexts();
  const store::TimePoint now = h.clock().Now();
  // Service is judged by the clock at the property, not by the server's or the owner's.
  const auto local = rules.Location().ToLocal(now);
  const auto day = std::chrono::floor<std::chrono::days>(local);
  // The time of day is given as minutes since local midnight: a notice sent at 14:35 is passed as
  // 875.
  jurisdiction::Service served{std::chrono::year_month_day{day}, jurisdiction::ServiceMethod::Email,
                               std::chrono::duration_cast<std::chrono::minutes>(local - day)};
  const auto received = jurisdiction::deemedReceipt(rules, served);
  if (received) {
    const auto at = jurisdiction::earliestEntry(rules, served, *received);
    const std::string earliest = jurisdiction::dateText(at.Day);
    // This compares text, which matches calendar order because both dates are written year first
    // with zero padding: "2025-03-09" sorts before "2025-03-10". An inspection on the earliest day
    // itself passes.
    if (date < earliest)
      return refuse(
          html::Tf(req.ctx, "ll.entry.too_early_at", html::fmtDate(earliest), jurisdiction::timeText(at.Time)));
  }
  // A Sunday or a public holiday where the Act bars entry under a notice on it: this notice records
  // no agreement of the tenant's, so another day (or the notice of entry, which does).
  if (const auto day = jurisdiction::parseDate(date)) {
    using Bar = jurisdiction::EntryDayBar;
    // A Sunday has its own message; each other bar is explained as a holiday. Both messages cite
    // the rule's legal reference.
    if (const Bar bar = jurisdiction::entryDayBar(rules, *day); bar != Bar::None)
      return refuse(
          html::Tf(req.ctx,
                   bar == Bar::Sunday ? "ll.inspections.notice_day_sunday" : "ll.inspections.notice_day_holiday",
                   html::fmtDate(date), rules.EntryDaysLegRef));
  }

  // Turns a 24-hour value into a 12-hour label: 0 and 24 give "12am", 8 gives "8am", 12 gives
  // "12pm" and 19 gives "7pm".
  auto hour = [](int h24) {
    const int h12 = h24 % 12 == 0 ? 12 : h24 % 12;
    return std::to_string(h12) + (h24 < 12 || h24 == 24 ? "am" : "pm");
  };
  html::InspectionNoticeEmailData d;
  d.TenantName = name;
  d.OwnerName = ownerName;
  d.PropertyAddr = address;
  const std::string typeKey = "insp.type." + type;
  // A lookup that returns its own key means there is no translation, so the raw type is shown
  // instead of the key.
  d.TypeLabel = html::T(req.ctx, typeKey) == typeKey ? type : html::T(req.ctx, typeKey);
  d.InspDate = html::fmtDate(date);
  d.Act = texts.PrimaryAct;
  d.NoticePeriod = texts.InspectionNoticePeriod;
  // Only the two ends are joined, so hours 8 and 19 read "8am and 7pm"; the wording around them
  // has to suit that.
  d.EntryHours = hour(rules.EntryHoursStart) + " and " + hour(rules.EntryHoursEnd);
  d.AppDomain = h.cfg().AppDomain;
  const std::string htmlBody = html::InspectionNoticeEmailHTML(d);
  const std::string subject = fmt::format("{} {} {} {}", i18n::T("en", "insp.notice.email.subject_prefix"), d.TypeLabel,
                                          i18n::T("en", "insp.notice.email.subject_at"), address);
  // The sender is fetched only after the date checks, so an unlawful date is reported even when no
  // mail transport is set up.
  auto sender = requestSender(h);
  if (!sender) return refuse(html::T(req.ctx, "ll.inspections.notice_no_transport"));
  try {
    sender->SendHTML(email, subject, htmlBody, stripHTMLForText(htmlBody));
  } catch (const std::exception& e) {
    logging::Error("UIInspectionSendNotice: send failed", {{"inspection", id}, {"err", e.what()}});
    return refuse(html::T(req.ctx, "ll.inspections.notice_send_failed"));
  }
  // Recording follows the send, so a failed mail leaves neither a sent time nor a log entry.
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Sending again overwrites this time with the latest one, while the log below gains a new
      // row for each notice. Both use the moment from which the earliest entry was worked out,
      // taken before the mail went out.
      q.Exec("UPDATE inspections SET notice_sent_at = $1::timestamptz WHERE id = $2::uuid AND owner_id = $3::uuid",
             {now, id, q.OwnerID()});
      q.Exec(
          "INSERT INTO crm_log (id, owner_id, property_id, tenancy_id, entry_type, body, logged_at, created_at) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'note', $5, $6::timestamptz, $6::timestamptz)",
          {runtime::New(), q.OwnerID(), property, tenancy,
           fmt::format("{} entry notice sent to {} for {} inspection at {} on {}.", texts.InspectionNoticePeriod, name,
                       type, address, date),
           now});
    });
  } catch (const std::exception& e) {
    // The tenant has the notice; only its record failed.
    logging::Error("UIInspectionSendNotice: db error", {{"err", e.what()}, {"inspection", id}});
    // This has its own message, apart from the send failure, so the owner does not take the notice
    // for unsent and mail it twice.
    return uiRedirect(res, req, page + "?flash=ERR:flash.inspection_notice_not_recorded");
  }
  uiRedirect(res, req, page + "?flash=flash.inspection_notice_sent");
}

}  // namespace handler
