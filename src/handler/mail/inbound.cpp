// Inbound mail filing.
#include "handler/mail/inbound.h"

#include <fmt/format.h>

#include "handler/activity.h"
#include "handler/mail/mail.h"
#include "handler/notifications.h"
#include "jurisdiction/config.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"

namespace handler {
namespace {

// Gives the form that the tenant lookup compares with lower(email). Input of nothing but
// whitespace leaves a at npos and comes back as an empty string.
std::string trimLower(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string_view::npos ? std::string() : unicodeLower(s.substr(a, b - a + 1));
}

// Uploads the object first and inserts the documents row second, so a row is written just when its
// object is stored. An upload or insert that throws is logged and swallowed, which lets the caller
// go on with the next attachment and file the message. The filename must already have gone through
// safeAttachmentName, as it becomes the last part of the key.
void saveInboundAttachment(Handler& h, const std::string& owner, const std::optional<std::string>& property,
                           const std::string& tenant, const std::optional<std::string>& tenancy,
                           const std::string& filename, const std::string& contentType, const std::string& data) {
  if (!h.DocumentStore) {
    logging::Warn("saveInboundAttachment: S3 not configured, skipping", {{"filename", filename}});
    return;
  }
  const std::string id = runtime::New();
  // The row's id is part of the path, so two attachments both named lease.pdf get different keys.
  const std::string key = owner + "/docs/" + id + "/" + filename;
  try {
    h.DocumentStore->PutObject(key, contentType, data);
  } catch (const std::exception& e) {
    logging::Error("saveInboundAttachment: S3 upload failed", {{"filename", filename}, {"err", e.what()}});
    return;
  }
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO documents (id, owner_id, property_id, tenant_id, tenancy_id, s3_key, filename, content_type, "
          "size_bytes, doc_type) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::uuid, $6, $7, $8, $9, "
          "'correspondence')",
          {id, q.OwnerID(), property, tenant, tenancy, key, filename, contentType,
           static_cast<std::int64_t>(data.size())});
    });
    logging::Info("saveInboundAttachment: saved",
                  {{"filename", filename}, {"doc_id", id}, {"size", static_cast<long long>(data.size())}});
  } catch (const std::exception& e) {
    logging::Error("saveInboundAttachment: DB insert failed", {{"filename", filename}, {"err", e.what()}});
  }
}

// Tells the owner of mail whose sender matched no tenant. The message key is per message but the
// dedupe bucket is per sender: of three messages from one address within 24 hours, the first
// claims a row and the other two come back as "deduped".
void notifyUnmatchedInbound(Handler& h, std::string_view owner, std::string_view ownerEmail, std::string_view ownerName,
                            const imap::InboundEmail& msg) {
  EmailSpec s;
  s.OwnerID = owner;
  s.Category = "tenancy";
  s.MessageKey = fmt::format("inbound-unmatched:{}:{}", owner, msg.MessageID);
  s.To = ownerEmail;
  s.Subject = "Unrecognised email to your TallowBrook alias from " + msg.From.Address;
  s.Body = fmt::format(
      "Hi {},\n\nYour TallowBrook email alias received a message from {} ({}) with subject \"{}\".\n\nThis sender does "
      "not match any tenant email in your account. If this is a tenant, please update their email address in "
      "TallowBrook so future messages are automatically logged.\n\nIf this is spam, you can safely ignore this "
      "notification.\n\n - TallowBrook",
      ownerName, msg.From.Address, msg.From.Name, msg.Subject);
  s.Dedupe = {"inbound-unmatched:" + std::string(owner) + ":" + msg.From.Address, std::chrono::hours(24)};
  s.UnsubKind = "category";
  s.UnsubVal = "tenancy";
  SendResult r = SendEmail(h, s);
  if (!r.Sent && !r.Error.empty())
    logging::Warn(
        "inbound_email: failed to notify landlord about unmatched email",
        {{"owner", std::string(owner)}, {"from", maskEmail(msg.From.Address)}, {"reason", r.Status}, {"err", r.Error}});
}

}  // namespace

// The order of steps matters. Spaces are trimmed after the cut to 200 bytes, since the cut can
// leave one at the end, and the test for unusable names comes last because the steps before can
// produce them: "docs/" becomes empty and "x/ .." becomes "..".
std::string safeAttachmentName(std::string_view name, size_t position) {
  std::string_view base = name;
  if (size_t slash = base.find_last_of("/\\"); slash != std::string_view::npos) base = base.substr(slash + 1);
  std::string clean;
  // Without the cast, bytes from 128 up would be negative where char is signed and drop out as if
  // below 32, which would break UTF-8 names.
  for (char c : base)
    if (static_cast<unsigned char>(c) >= 32 && c != 127) clean += c;
  clean = utf8Prefix(clean, 200);
  size_t a = clean.find_first_not_of(' '), b = clean.find_last_not_of(' ');
  clean = a == std::string::npos ? std::string() : clean.substr(a, b - a + 1);
  if (clean.empty() || clean == "." || clean == "..") return "attachment-" + std::to_string(position);
  return clean;
}

std::string safeAttachmentType(std::string_view contentType) {
  const std::string t = unicodeLower(contentType);
  if (t == "text/html" || t == "application/xhtml+xml" || t == "image/svg+xml") return "application/octet-stream";
  return std::string(contentType);
}

// Name, subject, body and attachment list each drop out when empty. The body limit counts bytes,
// so utf8Prefix may keep slightly fewer than 2000. Attachments are listed with the names and types
// given in the message, not the cleaned ones they are stored under.
std::string formatInboundCRMBody(const imap::InboundEmail& msg) {
  std::string out = "Inbound email from " + msg.From.Address;
  if (!msg.From.Name.empty()) out += " (" + msg.From.Name + ")";
  out += "\n";
  if (!msg.Subject.empty()) out += "Subject: " + msg.Subject + "\n";
  out += "\n";
  if (!msg.TextBody.empty()) {
    out += utf8Prefix(msg.TextBody, 2000);
    if (msg.TextBody.size() > 2000) out += "\n[truncated]";
  }
  if (!msg.Attachments.empty()) {
    out += "\n\nAttachments:\n";
    for (const auto& a : msg.Attachments) out += " - " + a.Filename + " (" + a.ContentType + ")\n";
  }
  return out;
}

// Works in a fixed order: duplicate check, tenant match, log entry, attachments, inbound_emails
// row, notification. The row that marks the message as processed follows the filing steps, so an
// error thrown before it leaves the message unmarked and a later call takes it up again.
void processOneInboundForOwner(Handler& h, std::string_view ownerID, std::string_view ownerEmail,
                               std::string_view ownerName, const imap::InboundEmail& msg) {
  const std::string owner(ownerID);
  bool seen = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT EXISTS (SELECT 1 FROM inbound_emails WHERE message_id = $1)", {msg.MessageID}).Scan(seen);
    });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("dedup check: ") + e.what());
  }
  if (seen) {
    logging::Debug("inbound_email: already processed", {{"message_id", msg.MessageID}});
    return;
  }
  const std::string sender = trimLower(msg.From.Address);
  std::string tenantID, tenantName;
  std::optional<std::string> tenancyID, propertyID;
  // Taken in the owner's jurisdiction because it is compared with end_date: a tenancy that ends on
  // 2026-03-01 still matches through that whole day by the owner's calendar, whatever zone the
  // server runs in.
  const std::string today = ownerJurisdiction(h, owner).Now(h.clock()).DateText();
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // Deactivated tenants don't match. When several share an address the one created first wins,
      // with id as the tie-break. Without a match tenantID stays empty, which the code below reads
      // as an unknown sender.
      if (!q.QueryRow("SELECT id::text, COALESCE(full_name, '') FROM tenants WHERE owner_id = $1::uuid AND "
                      "lower(email) = $2 AND deactivated_at IS NULL ORDER BY created_at, id LIMIT 1",
                      {q.OwnerID(), sender})
               .TryScan(tenantID, tenantName))
        return;
      // Has its own try so that a failed tenancy lookup keeps the tenant already found instead of
      // failing the message. The query accepts the main tenant and those in tenancy_tenants, and
      // prefers the latest start date.
      try {
        std::string t, p;
        if (q.QueryRow("SELECT t.id::text, t.property_id::text FROM tenancies t WHERE t.owner_id = $1::uuid AND "
                       "(t.tenant_id = $2::uuid OR EXISTS (SELECT 1 FROM tenancy_tenants tt WHERE tt.tenancy_id = t.id "
                       "AND tt.tenant_id = $2::uuid)) AND (t.end_date IS NULL OR t.end_date >= $3::date) "
                       "ORDER BY t.start_date DESC LIMIT 1",
                       {q.OwnerID(), tenantID, today})
                .TryScan(t, p)) {
          tenancyID = t;
          propertyID = p;
        }
      } catch (const std::exception&) {
        // No current tenancy known: the entry is filed without one.
      }
    });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("tenant match: tenant lookup: ") + e.what());
  }
  std::optional<std::string> crmID;
  if (!tenantID.empty()) {
    // Made here, not by the database, because the inbound_emails row below needs the same id as
    // crm_entry_id.
    crmID = runtime::New();
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        q.Exec(
            "INSERT INTO crm_log (id, owner_id, property_id, tenant_id, tenancy_id, entry_type, body, logged_at) "
            "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::uuid, 'email', $6, $7)",
            {*crmID, q.OwnerID(), propertyID, tenantID, tenancyID, formatInboundCRMBody(msg), msg.Date});
      });
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("crm insert: insert crm_log: ") + e.what());
    }
    logging::Info("inbound_email: logged to CRM", {{"from", maskEmail(sender)},
                                                   {"tenant", tenantName},
                                                   {"owner", owner},
                                                   {"attachments", static_cast<long long>(msg.Attachments.size())}});
    for (size_t i = 0; i < msg.Attachments.size(); ++i) {
      const auto& a = msg.Attachments[i];
      saveInboundAttachment(h, owner, propertyID, tenantID, tenancyID, safeAttachmentName(a.Filename, i + 1),
                            safeAttachmentType(a.ContentType), a.Data);
    }
  } else {
    logging::Info("inbound_email: unknown sender, skipping CRM", {{"from", maskEmail(sender)}, {"owner", owner}});
  }
  try {
    // Unknown senders are recorded too, with null tenant_id and crm_entry_id. If the message id
    // was recorded after the check above, the insert does nothing and raises no error.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO inbound_emails (owner_id, message_id, from_email, from_name, to_email, subject, body_preview, "
          "tenant_id, crm_entry_id) VALUES ($1::uuid, $2, $3, $4, $5, $6, $7, $8::uuid, $9::uuid) "
          "ON CONFLICT (message_id) DO NOTHING",
          {q.OwnerID(), msg.MessageID, sender, msg.From.Name, msg.To, msg.Subject, utf8Prefix(msg.TextBody, 2000),
           tenantID.empty() ? std::optional<std::string>() : tenantID, crmID});
    });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("insert inbound_emails: ") + e.what());
  }
  if (!tenantID.empty()) {
    // Falls back to a fixed phrase when there is no subject. A single attachment is named; from
    // two on, their number is given.
    std::string body = msg.Subject.empty() ? "New email logged to communications" : msg.Subject;
    if (msg.Attachments.size() == 1) body += " (" + msg.Attachments[0].Filename + " attached - saved to Documents)";
    else if (msg.Attachments.size() > 1)
      body += " (" + std::to_string(msg.Attachments.size()) + " attachments saved to Documents)";
    // The message is recorded by now, so a failure here is logged and not thrown: throwing would
    // report a filed message as unfiled.
    try {
      CreateNotification(h, owner, "tenancy", "Email from " + tenantName, body,
                         std::string(msg.Attachments.empty() ? "/app/crm" : "/app/documents"));
    } catch (const std::exception& e) {
      logging::Warn("inbound_email: notification failed", {{"owner", owner}, {"err", e.what()}});
    }
  } else if (h.cfg().EmailNotificationsEnabled) {
    notifyUnmatchedInbound(h, owner, ownerEmail, ownerName, msg);
  }
}

// The result is in batch order and starts as all false, so a failed owner lookup reports every
// message as unfiled.
std::vector<bool> ProcessSHInboundEmails(Handler& h, const std::vector<imap::InboundEmail>& batch) {
  std::vector<bool> filed(batch.size(), false);
  std::string owner, email, name;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT id::text, email, COALESCE(full_name, '') FROM owners ORDER BY created_at, id LIMIT 1")
          .Scan(owner, email, name);
    });
  } catch (const std::exception& e) {
    logging::Error("sh inbound relay: owner lookup failed", {{"err", e.what()}});
    return filed;
  }
  for (size_t i = 0; i < batch.size(); ++i) {
    const auto& m = batch[i];
    // The try is inside the loop so that one failing message doesn't stop those after it. A
    // message seen before returns normally and so counts as filed.
    try {
      processOneInboundForOwner(h, owner, email, name, m);
      filed[i] = true;
    } catch (const std::exception& e) {
      logging::Error("sh inbound relay: process failed",
                     {{"message_id", m.MessageID}, {"from", maskEmail(m.From.Address)}, {"err", e.what()}});
    }
  }
  return filed;
}

}  // namespace handler
