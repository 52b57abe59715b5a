// Notification categories, the per-owner gates and CreateNotification.
#include "handler/notifications.h"

#include "handler/alert.h"
#include "handler/mail/category_links.h"
#include "handler/mail/mail.h"
#include "mailer/mailer.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"

namespace handler {
namespace {

// Both lookups below scan this table by exact key and read its security flag, so an entry's flag
// alone decides its class: "rent" is optional, "password_reset" is security, and a key that isn't
// listed is neither. The entries are views of string literals, which is why the span handed out
// stays valid for the life of the program.
constexpr NotificationCategory kCategories[] = {
    {"account_locked", "ll.notif.account_locked", "ll.notif.account_locked_desc", true},
    {"password_reset", "ll.notif.password_reset", "ll.notif.password_reset_desc", true},
    {"password_changed", "ll.notif.password_changed", "ll.notif.password_changed_desc", true},
    {"totp_enabled", "ll.notif.totp_enabled", "ll.notif.totp_enabled_desc", true},
    {"totp_disabled", "ll.notif.totp_disabled", "ll.notif.totp_disabled_desc", true},
    {"applicants", "ll.notif.applicants", "ll.notif.applicants_desc", false},
    {"rent", "ll.notif.rent", "ll.notif.rent_desc", false},
    {"tenancy", "ll.notif.tenancy", "ll.notif.tenancy_desc", false},
    {"reminders", "ll.notif.reminders", "ll.notif.reminders_desc", false},
    {"digest", "ll.notif.digest", "ll.notif.digest_desc", false},
    {"maintenance", "ll.notif.maintenance", "ll.notif.maintenance_desc", false},
};

// The owner's flag for the category, or nothing without a row; throws on a failed read.
std::optional<bool> prefFlag(Handler& h, std::string_view ownerID, std::string_view category, const char* column) {
  // The column name is spliced into the SQL because a placeholder can't stand for an identifier,
  // so it must stay a literal from this file, as both callers pass; owner and category are bound.
  // A row whose flag is NULL comes back as false, not as missing. For the in-app gate that
  // matters: NULL means off, while no row means on.
  std::optional<bool> out;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    bool v = false;
    if (q.QueryRow(std::string("SELECT COALESCE(") + column +
                       ", false) FROM notification_preferences WHERE owner_id = $1::uuid AND category = $2",
                   {q.OwnerID(), category})
            .TryScan(v))
      out = v;
  });
  return out;
}

}  // namespace

std::span<const NotificationCategory> notificationCategories() { return kCategories; }

bool isSecurityCategory(std::string_view key) {
  for (const auto& c : kCategories)
    if (c.Key == key) return c.IsSecurity;
  // False also covers an unknown key, so a negative answer here doesn't make the category
  // optional; isOptionalCategory tells the two apart.
  return false;
}

bool isOptionalCategory(std::string_view key) {
  for (const auto& c : kCategories)
    if (c.Key == key) return !c.IsSecurity;
  return false;
}

bool ShouldSendEmail(Handler& h, std::string_view ownerID, std::string_view category) {
  // Decided before the database is touched, so neither a stored false nor a failed read can hold
  // back security mail.
  if (isSecurityCategory(category)) return true;
  try {
    return prefFlag(h, ownerID, category, "email_enabled").value_or(false);
  } catch (const std::exception& e) {
    logging::Warn("ShouldSendEmail: query failed, defaulting to false",
                  {{"owner_id", std::string(ownerID)}, {"category", std::string(category)}, {"err", e.what()}});
    return false;
  }
}

bool ShouldSendInApp(Handler& h, std::string_view ownerID, std::string_view category) {
  try {
    return prefFlag(h, ownerID, category, "inapp_enabled").value_or(true);
  } catch (const std::exception& e) {
    logging::Warn("ShouldSendInApp: query failed, defaulting to true",
                  {{"owner_id", std::string(ownerID)}, {"category", std::string(category)}, {"err", e.what()}});
    return true;
  }
}

void CreateNotification(Handler& h, std::string_view ownerID, std::string_view category, std::string_view title,
                        std::string_view body, const std::optional<std::string>& link) {
  const std::string owner(ownerID);
  // The two channels are gated separately: switching off the in-app row doesn't end the function,
  // and mail may still go out. An empty category skips both gates, since there is no preference to
  // look up.
  if (category.empty() || ShouldSendInApp(h, ownerID, category)) {
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      // This insert stands outside any try block, so a failure leaves the function before mail is
      // considered.
      q.Exec("INSERT INTO notifications (owner_id, title, body, link, category) VALUES ($1::uuid, $2, $3, $4, $5)",
             {q.OwnerID(), title, body, link, nullIfEmpty(category)});
    });
  } else {
    logging::Debug("CreateNotification: in-app disabled", {{"owner_id", owner}, {"category", std::string(category)}});
  }
  if (!category.empty() && !ShouldSendEmail(h, ownerID, category)) {
    logging::Debug("CreateNotification: email disabled", {{"owner_id", owner}, {"category", std::string(category)}});
    return;
  }
  const runtime::Config& cfg = h.cfg();
  // From here on the in-app part is finished, so each early return costs only the mailed copy.
  if (!cfg.EmailNotificationsEnabled) return;
  auto sender = mailTransport(h);
  if (!sender) return;
  std::string email;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(email, '') FROM owners WHERE id = $1::uuid", {q.OwnerID()}).Scan(email);
    });
  } catch (const std::exception&) {
    // Without a readable address the copy is dropped quietly; a NULL address reads as empty and
    // ends the same way below.
    return;
  }
  if (email.empty()) return;
  // The body is taken as plain text: it is escaped here, so markup in it isn't interpreted by the
  // mail reader.
  const std::string bodyHTML = "<p>" + html::Escape(body) + "</p>";
  const std::string base = "https://" + cfg.AppDomain;
  const bool button = link && !link->empty();
  const std::string unsub = category.empty() ? std::string() : GenerateUnsubscribeURL(h, ownerID, category);
  NotifEmail mail = notifEmail("en", title, title, bodyHTML, button ? "View details" : "",
                               button ? base + *link : std::string(), unsub, cfg.AppDomain);
  const std::string subject = "TallowBrook: " + std::string(title);
  // A missing logo becomes an empty string and doesn't stop the mail.
  const std::string logo = logoPNG().value_or(std::string());
  try {
    sender->SendHTMLWithLogo(email, subject, mail.HTML, mail.Text, logo);
  } catch (const std::exception& e) {
    logging::Error("CreateNotification: send email", {{"owner", owner}, {"err", e.what()}});
    return;  // only mail the transport accepted is recorded
  }
  // The mail has already gone when this runs, so a failure to record it is swallowed and doesn't
  // reach the caller. The key consists of owner and title, so a later mail with the same title is
  // sent but adds no second row.
  try {
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO sent_emails (owner_id, message_key, to_email, cc_email, subject, body_preview, sent_at) "
          "VALUES ($1::uuid, $2, $3, '', $4, $5, $6) ON CONFLICT (message_key) DO NOTHING",
          {q.OwnerID(), "notification:" + owner + ":" + std::string(title), email, subject, sentMailPreview(mail.Text),
           h.clock().Now()});
    });
  } catch (const std::exception&) {
  }
}

}  // namespace handler
