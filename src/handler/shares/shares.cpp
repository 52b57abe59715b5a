// Share links: the owner's panel and posts, the recipient's landing page, one-time codes kept in
// the database (their HMAC only) and the share session cookie.
#include "handler/shares/shares.h"

#include "auth/stored_secrets.h"

#include <openssl/crypto.h>

#include <chrono>
#include <cstdio>

#include "auth/authz.h"
#include "auth/input_rules.h"
#include "auth/stored_secrets.h"
#include "auth/token.h"
#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/properties/property_transfer.h"
#include "handler/settings/settings.h"
#include "http/cookie.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "middleware/share_session.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/shares/shares.h"

namespace handler {
namespace {

// Two flows meet in the owner_shares row. On the owner's side, creating a share stores the hash of
// a fresh token and mails the link; revoking, extending and re-sending then update that row by
// share id and owner id. On the recipient's side the token in the address is looked up anew on
// each request: the landing page, then a mailed code stored in owner_share_codes, then
// verification, which sets the cookie. Handlers keep no state in the process between requests, so
// each step can run on a different one. Database writes come before the mail that depends on them
// and are undone when the mail does not go out.
constexpr std::string_view kInvalidLink = "invalid or expired link";
constexpr std::string_view kBadCode = "Invalid or expired code. Start over from the emailed link.";
constexpr std::string_view kPanel = "/app/settings";

// Dates as the owner reads them, in New Zealand time: "5 Mar 2026", "05 Mar 2026", "05 Mar 2026 14:30".
std::string dayText(runtime::TimePoint t, bool pad, bool withTime = false) {
  auto zone = jurisdiction::GetByCode("NZ").Location();
  auto ymd = zone.DateOf(t);
  char buf[48];
  unsigned d = static_cast<unsigned>(ymd.day());
  // The month name is copied into a std::string so that %s gets a terminated string; the temporary
  // lives until snprintf returns.
  std::snprintf(buf, sizeof buf, pad ? "%02u %s %d" : "%u %s %d", d,
                std::string(html::monthShortName(static_cast<unsigned>(ymd.month()))).c_str(),
                static_cast<int>(ymd.year()));
  std::string out = buf;
  if (withTime) {
    auto local = zone.ToLocal(t);
    // Time since local midnight in whole minutes, split below into hours and minutes: 14:30 is 870
    // minutes, 870 / 60 = 14 and 870 % 60 = 30. The buffer can be reused because the date is
    // already copied into out.
    auto sinceMidnight =
        std::chrono::duration_cast<std::chrono::minutes>(local - std::chrono::floor<std::chrono::days>(local));
    std::snprintf(buf, sizeof buf, " %02ld:%02ld", static_cast<long>(sinceMidnight.count() / 60),
                  static_cast<long>(sinceMidnight.count() % 60));
    out += buf;
  }
  return out;
}

// The flash text goes into the query unescaped, so callers pass plain message keys; failures carry
// the ERR: prefix. The fragment has to come last: "flash.share_created" gives
// /app/settings?flash=flash.share_created#team.
void toPanel(http::Response& res, const http::Request& req, std::string_view flash) {
  uiRedirect(res, req, std::string(kPanel).append("?flash=").append(flash).append("#team"));
}

// Yields the share id in normalized form, or writes the response itself and returns nullopt, so a
// caller must return at once without touching res. The id is checked first: a malformed one gets a
// 404 even when nobody is signed in. Whether the share belongs to the owner is left to the WHERE
// clause of each caller.
std::optional<std::string> shareIDFrom(http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) {
    res.Error(kNotFound, 404);
    return std::nullopt;
  }
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return std::nullopt;
  }
  return store::NormalizeID(id);
}

// The invitation (or its re-send) goes out in the request; false when it was not sent: no
// transport, the recipient's daily cap, or a refusal.
bool mailInvite(Handler& h, const http::Request& req, std::string_view owner, std::string_view key, std::string_view to,
                std::string_view name, std::string_view role, runtime::TimePoint expires, std::string_view link,
                bool resend) {
  if (!mailSender(h)) {
    logging::Warn("share invitation: no mail transport");
    return false;
  }
  try {
    // The 20th mail within the day is still sent, the 21st is refused: a count of 19 passes and 20
    // does not. One-time codes are held to the same number in UIOwnerShareSendOTP.
    if (recipientMailsLastDay(h, to) >= 20) {
      logging::Warn("share invitation: recipient's daily cap", {{"to", maskEmail(to)}});
      return false;
    }
    std::string subject = html::T(req.ctx, resend ? "owner_share.email.subject_resend" : "owner_share.email.subject");
    SendOnceEmail(h, owner, key, to, "", subject,
                  html::OwnerShareInviteEmailHTML(req.ctx, {std::string(role), dayText(expires, false),
                                                            std::string(link), resend, std::string(name)}));
  } catch (const std::exception& e) {
    logging::Error("share invitation: not sent", {{"to", maskEmail(to)}, {"err", e.what()}});
    return false;
  }
  return true;
}

// What the recipient's handlers need of a share, copied out of the auth record. expires keeps its
// zero value when the record has no expiry.
struct Share {
  std::string id, ownerID, email, role, name;
  runtime::TimePoint expires{};
};

// Every exception becomes nullopt, so a failed database read and an unknown token look the same to
// the callers, which answer both with the 404 for an invalid link.
std::optional<Share> shareByToken(Handler& h, std::string_view token) {
  try {
    auto s = auth::ShareByToken(*h.DB, token, h.clock());
    Share out{s.ID, s.FromOwnerID, s.RecipientEmail, s.Role, s.RecipientName, {}};
    if (s.ExpiresAt) out.expires = *s.ExpiresAt;
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The share id is part of the signed text, so the same six digits give a different value for
// another share and a stored value cannot be matched across shares. The suffix on the key keeps
// these values apart from other uses of SecretKey. Sending and verifying must both go through
// here: a change to the key or the layout makes codes already mailed fail.
std::string codeMAC(const Handler& h, std::string_view shareID, std::string_view code) {
  return auth::Base64URLRaw(
      auth::HmacSHA256(h.cfg().SecretKey + "|owner-share-code", std::string(shareID) + "|" + std::string(code)));
}

}  // namespace

std::string shareToken() {
  std::string raw(32, '\0');
  runtime::RandomBytes(raw.data(), raw.size());
  return auth::Base64URLRaw(raw);
}

// Widening each byte to 32 bits before the shift keeps the top byte out of the sign bit of an int.
// Bytes 0, 15, 66, 71 make 1000007, the remainder is 7 and the result is "000007". Callers compare
// and mail the text, never the number, so the zeros matter.
std::string sixDigitOTP(const std::array<std::uint8_t, 4>& b) {
  std::uint32_t v = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06u", static_cast<unsigned>(v % 1000000));
  return buf;
}

std::vector<OwnerShareRow> loadOwnerShares(Handler& h, std::string_view ownerID) {
  std::vector<OwnerShareRow> out;
  // Read once, so that all rows are judged against the same instant.
  const auto now = h.clock().Now();
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT id::text, recipient_email, recipient_name, role, expires_at, revoked_at, first_viewed_at, "
        "last_viewed_at, view_count, note, created_at FROM owner_shares WHERE owner_id = $1::uuid "
        "ORDER BY created_at DESC, id",
        {q.OwnerID()});
    while (rows.Next()) {
      OwnerShareRow r;
      // Optionals take the columns that may be NULL; they become empty strings or flags below, so
      // the page has no nulls to handle.
      std::optional<std::string> name, note;
      std::optional<runtime::TimePoint> expires, revoked, first, last;
      runtime::TimePoint created{};
      std::int64_t views = 0;
      rows.Scan(r.ID, r.RecipientEmail, name, r.Role, expires, revoked, first, last, views, note, created);
      r.RecipientName = name.value_or("");
      r.Note = note.value_or("");
      r.ExpiresAt = expires ? dayText(*expires, true) : "";
      r.Revoked = revoked.has_value();
      // A share without an expiry counts as expired, and so does one whose expiry is exactly now.
      // Expired and Revoked are set independently; a row can have both.
      r.Expired = !expires || *expires <= now;
      r.FirstViewedAt = first ? dayText(*first, true, true) : "";
      r.LastViewedAt = last ? dayText(*last, true, true) : "";
      r.ViewCount = static_cast<long>(views);
      r.CreatedAt = dayText(created, true);
      out.push_back(std::move(r));
    }
  });
  return out;
}

void UIOwnerSharesPanel(Handler&, http::Request&, http::Response& res) {
  // The list and its forms are the settings page's team tab.
  res.Redirect("/app/settings#team", 302);
}

void UIOwnerShareCreate(Handler& h, http::Request& req, http::Response& res) {
  if (req.ctx.ownerID.empty()) return res.Redirect("/login", 303);
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  input::Form c(req);
  const std::string email = c.Email({"recipient_email", "E-mail", input::kEmailChars}).value_or("");
  std::string name = model::TrimSpace(c.Text({"recipient_name", "Name", input::kNameChars}));
  std::string note = model::TrimSpace(c.Text({"note", "Note", 200}));
  // An unknown role or duration falls back to the narrowest: a viewer for 30 days.
  std::string role = model::TrimSpace(c.Text({"role", "Role", 20}));
  if (role != "accountant" && role != "viewer") role = "viewer";
  std::string d = model::TrimSpace(c.Text({"duration_days", "Duration", 10}));
  // The form object gathers a refusal while the fields are read, so this test has to follow the
  // last of them. The settings page is then rendered in place of a redirect, with the raw posted
  // values put back so that the owner does not type them again.
  if (c.refusal())
    return renderSettingsRefusal(h, req, res, "team", c.refusal()->message, [&](html::SettingsData& sd) {
      sd.ShareEmail = input::AsTyped(req.FormValue("recipient_email"));
      sd.ShareName = input::AsTyped(req.FormValue("recipient_name"));
      sd.ShareNote = input::AsTyped(req.FormValue("note"));
    });
  if (email.empty()) return toPanel(res, req, "flash.share_email_required");
  // Only the exact texts "60" and "90" count; "", "45" or "090" all give 30 days.
  int days = d == "60" ? 60 : d == "90" ? 90 : 30;
  const std::string base = h.cfg().PublicBase();
  // Links are opened from the recipient's own machine: without a public address there is no link to mail.
  if (base.empty()) return toPanel(res, req, "ERR:flash.share_no_public_url");

  // The plain token goes into the mailed link and nowhere else: the row gets its hash. It
  // therefore cannot be read back later, which is why a re-send has to make a new one.
  const std::string token = shareToken(), id = runtime::New();
  const auto now = h.clock().Now();
  // Days are counted as 24 hours each, so 90 days are 2160 hours; across a daylight-saving change
  // the local time of expiry moves by an hour.
  const auto expires = now + std::chrono::hours(24 * days);
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // An empty name or note is stored as NULL, which loadOwnerShares turns back into an empty
      // string.
      q.Exec(
          "INSERT INTO owner_shares (id, owner_id, recipient_email, recipient_name, role, share_token, expires_at, note, "
          "created_at) VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6, $7, $8, $9)",
          {id, owner, email, name.empty() ? store::Arg(nullptr) : store::Arg(name), role, auth::ShareTokenHash(token),
           expires, note.empty() ? store::Arg(nullptr) : store::Arg(note), now});
    });
  } catch (const std::exception& e) {
    logging::Error("UIOwnerShareCreate: insert", {{"err", e.what()}, {"owner_id", owner}});
    return toPanel(res, req, "ERR:flash.share_create_error");
  }
  logging::Info("owner share created", {{"owner_id", owner}, {"role", role}, {"recipient_masked", maskEmail(email)}});
  // The row is stored before the mail goes out, so the link already works when it arrives. The
  // mail is sent outside the WithOwner callback, and its key is built from the share id, one per
  // share.
  if (!mailInvite(h, req, owner, "owner-share:" + id, email, name, role, expires, base + "/share/" + token, false)) {
    // The link exists only in the mail: a share whose mail did not go out is withdrawn.
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        // Withdrawing sets revoked_at rather than deleting, so the share stays in the owner's
        // list, shown as revoked. The owner gets the same message even if this update fails.
        q.Exec("UPDATE owner_shares SET revoked_at = $3 WHERE id = $1::uuid AND owner_id = $2::uuid", {id, owner, now});
      });
    } catch (const std::exception& e) {
      logging::Error("UIOwnerShareCreate: withdraw unsent", {{"err", e.what()}});
    }
    return toPanel(res, req, "ERR:flash.share_mail_failed");
  }
  logActivity(h, &req.ctx, owner, "", "", "share.create",
              "Created " + role + " share for " + email + " (" + std::to_string(days) + " days)");
  toPanel(res, req, "flash.share_created");
}

void UIOwnerShareRevoke(Handler& h, http::Request& req, http::Response& res) {
  auto id = shareIDFrom(req, res);
  if (!id) return;
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  std::int64_t n = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The owner id in the condition confines the post to the owner's own shares. Another owner's
      // id matches no row, n stays 0 and the answer is the same as for an id that does not exist.
      n = q.Exec("UPDATE owner_shares SET revoked_at = $3 WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {*id, owner, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIOwnerShareRevoke: update", {{"err", e.what()}, {"share_id", *id}});
    return toPanel(res, req, "ERR:flash.share_revoke_error");
  }
  if (n == 0) return toPanel(res, req, "ERR:flash.share_not_found");
  logActivity(h, &req.ctx, owner, "", "", "share.revoke", "Revoked share " + *id);
  toPanel(res, req, "flash.share_revoked");
}

void UIOwnerShareExtend(Handler& h, http::Request& req, http::Response& res) {
  auto id = shareIDFrom(req, res);
  if (!id) return;
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  const auto now = h.clock().Now();
  try {
    // The new expiry is computed from the old one, so the read and the write share one callback.
    // Both require revoked_at to be NULL: a revoked share cannot be brought back by extending it.
    // With 30 days, a share ending on 10 March and extended on 1 March runs to 9 April; one that
    // ended on 1 February runs to 31 March.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      std::optional<runtime::TimePoint> expires;
      if (!q.QueryRow(
                "SELECT expires_at FROM owner_shares WHERE id = $1::uuid AND owner_id = $2::uuid AND revoked_at IS NULL",
                {*id, owner})
               .TryScan(expires))
        throw store::NotFound();
      // A running share gains 30 days; one that has run out runs 30 days from now.
      auto from = expires && *expires > now ? *expires : now;
      if (q.Exec(
              "UPDATE owner_shares SET expires_at = $3 WHERE id = $1::uuid AND owner_id = $2::uuid AND revoked_at IS NULL",
              {*id, owner, from + std::chrono::hours(24 * kShareExtendDays)}) != 1)
        throw store::NotFound();
    });
  } catch (const std::exception& e) {
    // NotFound lands here as well, so a missing, foreign or revoked share shows the same message
    // as a database error.
    logging::Error("UIOwnerShareExtend: update", {{"err", e.what()}, {"share_id", *id}});
    return toPanel(res, req, "ERR:flash.share_extend_error");
  }
  logActivity(h, &req.ctx, owner, "", "", "share.extend", "share.extend " + *id + " +30d");
  toPanel(res, req, "flash.share_extended");
}

void UIOwnerShareResend(Handler& h, http::Request& req, http::Response& res) {
  auto id = shareIDFrom(req, res);
  if (!id) return;
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  const std::string base = h.cfg().PublicBase();
  if (base.empty()) return toPanel(res, req, "ERR:flash.share_no_public_url");
  // Only the token's hash is kept, so a re-sent invitation carries a new link; the earlier link
  // stops working once the new one is stored, and comes back if the mail does not go out.
  const std::string token = shareToken();
  std::string oldHash, role, email, name;
  runtime::TimePoint expires{};
  bool found = false;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Only a running share can be re-sent: neither revoked nor past its expiry. The old hash is
      // read along with the mail's fields because it is needed twice, as the condition of the swap
      // and to restore the earlier link.
      found =
          q.QueryRow(
               "SELECT share_token, role, recipient_email, COALESCE(recipient_name, ''), expires_at FROM owner_shares WHERE id = $1::uuid AND "
               "owner_id = $2::uuid AND revoked_at IS NULL AND expires_at > $3",
               {*id, owner, h.clock().Now()})
              .TryScan(oldHash, role, email, name, expires);
      // The swap succeeds only if the token is still the one just read. Of two re-sends at the
      // same moment, the later update finds another hash, changes no row and is reported as not
      // found, so it does not mail a link.
      if (found)
        found =
            q.Exec(
                "UPDATE owner_shares SET share_token = $3 WHERE id = $1::uuid AND owner_id = $2::uuid AND share_token = $4",
                {*id, owner, auth::ShareTokenHash(token), oldHash}) == 1;
    });
  } catch (const std::exception& e) {
    logging::Warn("UIOwnerShareResend: read", {{"err", e.what()}});
    found = false;
  }
  if (!found) return toPanel(res, req, "ERR:flash.share_not_found");
  // A new id in the key gives each re-send its own, distinct from the first invitation's and from
  // earlier re-sends.
  std::string key = "owner-share-resend:" + *id + ":" + runtime::New();
  if (!mailInvite(h, req, owner, key, email, name, role, expires, base + "/share/" + token, true)) {
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        // The old hash returns only while the row still holds this request's token; if a later
        // re-send has replaced it, the update matches nothing and that newer link stays valid.
        q.Exec(
            "UPDATE owner_shares SET share_token = $3 WHERE id = $1::uuid AND owner_id = $2::uuid AND share_token = $4",
            {*id, owner, oldHash, auth::ShareTokenHash(token)});
      });
    } catch (const std::exception& e) {
      logging::Error("UIOwnerShareResend: restore the earlier link", {{"err", e.what()}, {"share_id", *id}});
    }
    return toPanel(res, req, "ERR:flash.share_mail_failed");
  }
  logActivity(h, &req.ctx, owner, "", "", "share.resend", "share.resend " + *id);
  toPanel(res, req, "flash.share_resent");
}

void UIOwnerSharePublicLanding(Handler& h, http::Request& req, http::Response& res) {
  auto s = shareByToken(h, req.Param("token"));
  if (!s) return res.Error(kInvalidLink, 404);
  std::optional<std::string> name, email;
  try {
    // The visitor is not signed in as any owner, so the name is read without row-level security,
    // by the owner id of the share the token led to. A failed read is ignored: the page then
    // appears with an empty name.
    h.DB->QueryRowNoRLS("SELECT full_name, email FROM owners WHERE id = $1::uuid", {s->ownerID}).TryScan(name, email);
  } catch (const std::exception&) {
  }
  // The owner's full name, or the e-mail address when the name is NULL or empty. Opening this page
  // is not counted as a view; the counters move in UIOwnerShareVerify.
  html::ShareLandingData d{req.Param("token"),
                           name && !name->empty() ? *name : email.value_or(""),
                           s->role,
                           dayText(s->expires, false),
                           s->email,
                           ""};
  render(res, req, [&](html::Html& out) { html::OwnerShareLandingPage(out, req.ctx, d); });
}

void UIOwnerShareSendOTP(Handler& h, http::Request& req, http::Response& res) {
  auto s = shareByToken(h, req.Param("token"));
  if (!s) return res.Error(kInvalidLink, 404);
  const auto now = h.clock().Now();
  html::ShareLandingData landing{req.Param("token"), "", s->role, dayText(s->expires, false), s->email, ""};
  // Shows the landing page again with a message. The status is set on both sides of the render, so
  // the requested one stands whatever render leaves there.
  auto refuse = [&](int status, std::string_view message) {
    res.status = status;
    landing.Error = std::string(message);
    render(res, req, [&](html::Html& out) { html::OwnerShareLandingPage(out, req.ctx, landing); });
    res.status = status;
  };
  // Checked before a code is made, so a missing transport neither uses up one of the hour's
  // requests nor replaces a code already mailed.
  if (!mailSender(h)) {
    logging::Warn("UIOwnerShareSendOTP: no mail transport");
    return refuse(503, html::T(req.ctx, "share.otp.not_sent"));
  }

  std::array<std::uint8_t, 4> bytes{};
  runtime::RandomBytes(bytes.data(), bytes.size());
  const std::string code = sixDigitOTP(bytes);
  bool limited = false;
  try {
    // One statement's worth of state per share: the code's HMAC, its expiry and tries, and the
    // requests of the current hour, so that any process can verify what another mailed.
    h.DB->WithAdmin([&](store::Querier& q) {
      std::optional<runtime::TimePoint> started;
      std::int64_t requests = 0;
      bool have =
          q.QueryRow("SELECT window_started_at, window_requests FROM owner_share_codes WHERE share_id = $1::uuid",
                     {s->id})
              .TryScan(started, requests);
      // The hour is a fixed window that starts with its first request. With a start at 10:00, a
      // request at 10:59 still belongs to it, and one at 11:00 opens a new window with a count of
      // 1.
      bool sameHour = have && started && now - *started < std::chrono::hours(1);
      // The first five requests bring the count to 5, and the sixth is refused. It returns before
      // any write, so the code mailed last stays usable.
      if (sameHour && requests >= kShareCodesPerHour) {
        limited = true;
        return;
      }
      const auto expires = now + std::chrono::minutes(kShareCodeMinutes);
      if (!have) {
        q.Exec(
            "INSERT INTO owner_share_codes (share_id, owner_id, code_hmac, expires_at, attempts, window_started_at, "
            "window_requests) VALUES ($1::uuid, $2::uuid, $3, $4, 0, $5, 1)",
            {s->id, s->ownerID, codeMAC(h, s->id, code), expires, now});
      } else {
        // There is one row per share, so a new code replaces the earlier one, which stops working
        // at once, and the tries start again from 0.
        q.Exec(
            "UPDATE owner_share_codes SET code_hmac = $2, expires_at = $3, attempts = 0, window_started_at = $4, "
            "window_requests = $5 WHERE share_id = $1::uuid",
            {s->id, codeMAC(h, s->id, code), expires, sameHour ? *started : now, sameHour ? requests + 1 : 1});
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIOwnerShareSendOTP: store code", {{"err", e.what()}});
    return refuse(500, html::T(req.ctx, "share.otp.not_sent"));
  }
  // The return inside the callback leaves only the callback; the flag carries the refusal out to
  // here.
  if (limited) return res.Error("Too many code requests. Try again in an hour.", 429);

  bool sent = false;
  try {
    // Mail goes out only after the code is stored, so it can be verified as soon as it arrives.
    // This is the one place where the code leaves in plain form.
    if (recipientMailsLastDay(h, s->email) < 20) {
      SendOnceEmail(h, s->ownerID, "share-otp:" + s->id + ":" + runtime::New(), s->email, "",
                    html::T(req.ctx, "share.otp.email_subject"), html::ShareOTPEmailHTML(req.ctx, code, s->name));
      sent = true;
    } else {
      logging::Warn("UIOwnerShareSendOTP: recipient's daily cap", {{"to", maskEmail(s->email)}});
    }
  } catch (const std::exception& e) {
    logging::Error("UIOwnerShareSendOTP: not sent", {{"to", maskEmail(s->email)}, {"err", e.what()}});
  }
  if (!sent) {
    // A code nobody received must not stay open to guessing.
    try {
      h.DB->WithAdmin([&](store::Querier& q) {
        // Only the code and its expiry are cleared. The window and its count stay, so a failed
        // mail still uses one of the hour's requests.
        q.Exec("UPDATE owner_share_codes SET code_hmac = NULL, expires_at = NULL WHERE share_id = $1::uuid", {s->id});
      });
    } catch (const std::exception& e) {
      logging::Error("UIOwnerShareSendOTP: void unsent code", {{"err", e.what()}});
    }
    return refuse(503, html::T(req.ctx, "share.otp.not_sent"));
  }
  html::ShareOTPData d{req.Param("token"), s->email};
  render(res, req, [&](html::Html& out) { html::OwnerShareOTPPage(out, req.ctx, d); });
}

void UIOwnerShareVerify(Handler& h, http::Request& req, http::Response& res) {
  auto s = shareByToken(h, req.Param("token"));
  if (!s) return res.Error(kInvalidLink, 404);
  const std::string code = model::TrimSpace(req.FormValue("code"));
  // The posted code is put through the same HMAC as the stored one, because the code itself is not
  // kept and only the two results can be compared.
  const std::string mac = codeMAC(h, s->id, code);
  const auto now = h.clock().Now();
  bool accepted = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      std::optional<std::string> stored;
      std::optional<runtime::TimePoint> expires;
      std::int64_t attempts = 0;
      if (!q.QueryRow("SELECT code_hmac, expires_at, attempts FROM owner_share_codes WHERE share_id = $1::uuid",
                      {s->id})
               .TryScan(stored, expires, attempts) ||
          !stored)
        return;
      // A row with a NULL code_hmac has no open code, and every later attempt returns at the check
      // above until a new code is requested. The request count is left alone, so voiding a code
      // does not give back a request.
      auto voidCode = [&] {
        q.Exec("UPDATE owner_share_codes SET code_hmac = NULL, expires_at = NULL WHERE share_id = $1::uuid", {s->id});
      };
      // A code is still good at the exact moment it expires and void after it.
      if (!expires || now > *expires || attempts >= kShareCodeTries) return voidCode();
      // The sizes are compared first because CRYPTO_memcmp reads the given length from both
      // buffers. Its running time does not depend on where the bytes differ, unlike a plain string
      // comparison.
      if (stored->size() == mac.size() && CRYPTO_memcmp(stored->data(), mac.data(), mac.size()) == 0) {
        // Consumed by exactly one verification, whichever process runs it.
        accepted = q.Exec(
                       "UPDATE owner_share_codes SET code_hmac = NULL, expires_at = NULL, attempts = 0 WHERE "
                       "share_id = $1::uuid AND code_hmac = $2",
                       {s->id, mac}) == 1;
        return;
      }
      // A wrong code is counted first, then checked against the limit: the fifth wrong one finds
      // attempts at 4, stores 5 and voids the code at once, so the right code no longer works
      // after it.
      q.Exec("UPDATE owner_share_codes SET attempts = attempts + 1 WHERE share_id = $1::uuid", {s->id});
      if (attempts + 1 >= kShareCodeTries) voidCode();
    });
  } catch (const std::exception& e) {
    logging::Error("UIOwnerShareVerify: code", {{"err", e.what()}});
  }
  // Wrong, expired, spent and never requested codes all get the same answer, so the reply does not
  // tell which case it was.
  if (!accepted) return res.Error(kBadCode, 403);

  http::Cookie c;
  c.name = std::string(middleware::kShareSessionCookie);
  // The signed value carries the owner, the role and the share id, so the session can be tied to
  // this share and its rights.
  c.value = middleware::SignShareSessionCookie(h.cfg().SecretKey, {s->ownerID, s->role, s->id}, h.clock());
  c.path = "/";
  c.maxAge = static_cast<int>(middleware::kShareSessionMaxAge);
  c.httpOnly = true;
  c.secure = true;  // the application is served over HTTPS only
  c.sameSite = http::SameSite::Lax;
  res.SetCookie(c);
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // COALESCE keeps the first view's time, while the last view and the count change with each
      // accepted code. A failure here is only logged: the code is already spent, and the recipient
      // should still get in.
      q.Exec(
          "UPDATE owner_shares SET first_viewed_at = COALESCE(first_viewed_at, $2), last_viewed_at = $2, "
          "view_count = view_count + 1 WHERE id = $1::uuid",
          {s->id, now});
    });
  } catch (const std::exception& e) {
    logging::Warn("UIOwnerShareVerify: counters", {{"err", e.what()}});
  }
  res.Redirect("/app/", 303);
}

}  // namespace handler
