// The cloud end's mail for instances: the relay of outgoing mail and the inbox of replies with its
// lease and acknowledgement.
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include "cloudlink/link.h"
#include "handler/json.h"
#include "handler/mail/mail.h"
#include "handler/selfhosted/sh_link.h"
#include "mailer/mailer.h"
#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

using json = nlohmann::json;

namespace {

// Three handlers serve a linked instance, and each resolves the bearer grant first and then does
// its database work under that grant's owner. Sending checks the request and the daily count,
// mails each recipient separately and stores the events that later counts read. Polling claims a
// batch of queued replies for the length of this lease and returns them; acknowledging marks them
// delivered. A reply not acknowledged in time is handed out again by a later poll until its leases
// are used up.
constexpr auto kLease = std::chrono::minutes(5);
constexpr int kInboxBatch = 50;
constexpr int kMaxLeases = 10;
constexpr int kRelayBodiesInMemory = 4;

// At most kRelayBodiesInMemory relay requests decode their attachments at once; others wait.
class RelaySlots {
 public:
  // The condition is tested again under the lock after each wake-up, so a fifth caller stays
  // blocked until used_ falls below four. There is no timeout.
  void acquire() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return used_ < kRelayBodiesInMemory; });
    ++used_;
  }
  // The count drops under the lock, and the notice goes out after it is released so the woken
  // thread need not wait for it. One freed slot can admit one waiter, so notify_one is enough.
  void release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      --used_;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int used_ = 0;
};

// The function-local static gives all request threads the same counter, and C++ makes its first
// construction thread-safe.
RelaySlots& relaySlots() {
  static RelaySlots s;
  return s;
}

// Ties the slot to a scope, so early returns and exceptions give it back too.
struct SlotGuard {
  SlotGuard() { relaySlots().acquire(); }
  ~SlotGuard() { relaySlots().release(); }
};

// A rough shape test, not a full address parser: "a@b" passes, "a b@c" does not. Refusing CR and
// LF keeps a value from starting a new header line.
bool validAddress(std::string_view a) {
  return !a.empty() && a.find('@') != std::string_view::npos && a.find_first_of(" \t\r\n") == std::string_view::npos;
}

// The file name in double quotes with backslash escapes.
std::string quotedName(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // The backslash needs escaping as well as the quote, or it would read as an escape itself: a"b
    // becomes "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A missing key, a null and a value of another type all come back as an empty string, so callers
// only test for empty.
std::string shMailStr(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string clientIP(const http::Request& req) { return req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP; }

// Relies on FormatTime writing a fraction, since the trimming of zeros has to stop at its dot:
// ".250000" becomes ".25", and ".000000" disappears together with the dot.
std::string shMailRfc3339(runtime::TimePoint t) {
  std::string s = store::FormatTime(t);
  s[10] = 'T';
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + "Z";
}

}  // namespace

// Matches lower-cased substrings, arrears wording first, so a subject naming both arrears and
// termination yields arrears_notice. An empty result means no notice event is stored.
std::string classifyNoticeType(std::string_view subject) {
  std::string s = unicodeLower(subject);
  if (s.find("arrears") != std::string::npos || s.find("overdue rent") != std::string::npos) return "arrears_notice";
  if (s.find("termination") != std::string::npos || s.find("notice to vacate") != std::string::npos)
    return "termination_notice";
  return {};
}

void SHMailSend(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  const auto& cfg = h.cfg();
  if (cfg.SMTPHost.empty()) return writeJSONError(res, 503, "Mail relay not configured on this server");
  // Checked before a slot is taken, so an oversized body neither waits nor gets parsed.
  if (req.body.size() > kRelayMaxBody) return writeJSONError(res, 413, "Request body exceeds 75 MB");
  // Held until the handler returns, so the slot covers the sending as well as the decoding.
  SlotGuard slot;
  // With exceptions switched off, malformed JSON yields a discarded value, which fails the
  // is_object test below and gets the 400.
  json b = json::parse(req.body, nullptr, false);
  constexpr std::string_view kRequired = "to, subject, and html_body required";
  if (!b.is_object()) return writeJSONError(res, 400, kRequired);
  std::vector<std::string> to;
  if (auto t = b.find("to"); t != b.end() && t->is_array())
    for (const auto& x : *t) to.push_back(x.is_string() ? x.get<std::string>() : std::string());
  const std::string subject = shMailStr(b, "subject"), htmlBody = shMailStr(b, "html_body"),
                    replyTo = shMailStr(b, "reply_to"), listUnsub = shMailStr(b, "list_unsubscribe");
  if (to.empty() || subject.empty() || htmlBody.empty()) return writeJSONError(res, 400, kRequired);
  std::vector<mailer::Attachment> atts;
  if (auto a = b.find("attachments"); a != b.end() && a->is_array()) {
    // Counted before any base64 is decoded.
    if (a->size() > 5) return writeJSONError(res, 400, "Maximum 5 attachments per request");
    for (const auto& x : *a) {
      const std::string name = x.is_object() ? shMailStr(x, "filename") : std::string();
      if (name.empty()) return writeJSONError(res, 400, "Attachment filename required");
      // The explicit length of 5 brings the NUL into the set; without it the literal would end
      // after the newline.
      if (name.find_first_of(std::string_view("/\\\r\n\0", 5)) != std::string::npos)
        return writeJSONError(res, 400, "Attachment filename contains illegal characters");
      auto data = runtime::base64Decode(shMailStr(x, "data_b64"));
      if (!data) return writeJSONError(res, 400, "Attachment data_b64 not valid base64: " + name);
      // The limit applies to the decoded bytes, not to the longer base64 text.
      if (data->size() > kRelayMaxAttachment)
        return writeJSONError(res, 400, "Attachment " + quotedName(name) + " exceeds 10 MB");
      std::string type = shMailStr(x, "content_type");
      atts.push_back({name, type.empty() ? "application/octet-stream" : type, std::move(*data)});
    }
  }
  if (to.size() > 10) return writeJSONError(res, 400, "Maximum 10 recipients per request");
  // Entries of "to" that were not strings were kept as empty strings, so they fail here and the
  // whole request is refused before anything is sent.
  for (const auto& r : to)
    if (!validAddress(r)) return writeJSONError(res, 400, "Invalid recipient address: " + r);
  if (!replyTo.empty() && !validAddress(replyTo)) return writeJSONError(res, 400, "Invalid reply_to address");
  // A list-unsubscribe address is the instance's own https link, passed on only in that form.
  if (!listUnsub.empty() &&
      (listUnsub.rfind("https://", 0) != 0 || listUnsub.find_first_of(" \r\n<>") != std::string::npos))
    return writeJSONError(res, 400, "Invalid list_unsubscribe address");
  // One reading serves both the 24-hour window and the stored events.
  const auto now = h.clock().Now();
  // Stays zero if the query throws, which is what lets the send go ahead.
  long long sent24 = 0;
  try {
    h.DB->WithOwner(grant->ownerID, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT COUNT(*) FROM sh_instance_events WHERE sh_instance_id = $1::uuid AND owner_id = $2::uuid AND "
           "event_type = 'sh_mail_sent' AND created_at > $3",
           {grant->instanceID, q.OwnerID(), now - std::chrono::hours(24)})
          .Scan(sent24);
    });
  } catch (const std::exception& e) {
    logging::Warn("sh mail: rate-limit query failed, allowing send", {{"err", e.what()}});
  }
  if (sent24 >= kRelayDailyLimit)
    return writeJSONError(res, 429, "Daily email limit reached (50/day). Resets on a rolling 24-hour basis.");
  std::string text = shMailStr(b, "text_body");
  if (text.empty()) text = stripHTMLForText(htmlBody);
  mailer::Mailer m = mailer::MailerFromConfig(cfg);
  std::vector<std::string> failed;
  for (size_t i = 0; i < to.size(); ++i) {
    // The unsubscribe address belongs to the first recipient, the one the instance addressed.
    const std::string_view lu = i == 0 ? std::string_view(listUnsub) : std::string_view();
    // Caught per recipient, so one failure does not keep the mail from those after it.
    try {
      if (!atts.empty()) m.SendHTMLWithLogoAndAttachments(to[i], "", replyTo, subject, htmlBody, text, "", atts, lu);
      else m.SendHTMLWithReplyTo(to[i], replyTo, subject, htmlBody, text, lu);
    } catch (const std::exception& e) {
      logging::Error("sh mail relay: send failed",
                     {{"instance_id", grant->instanceID}, {"to", maskEmail(to[i])}, {"err", e.what()}});
      failed.push_back(to[i]);
    }
  }
  // The other recipients may already have their mail; the reply names just the ones that failed.
  if (!failed.empty()) {
    std::string list;
    for (const auto& f : failed) list += (list.empty() ? "" : ", ") + f;
    return writeJSONError(res, 502, "Failed to send to: " + list);
  }
  const std::string notice = classifyNoticeType(subject);
  // The mail has gone out by now, so a storage failure is only logged. An error reply could lead
  // the instance to send it all again.
  try {
    h.DB->WithOwner(grant->ownerID, [&](store::Querier& q) {
      nlohmann::ordered_json d;
      d["attachments"] = atts.size();
      d["recipients"] = to.size();
      d["subject"] = subject;
      const char* ins =
          "INSERT INTO sh_instance_events (sh_instance_id, owner_id, event_type, client_ip, details, created_at) "
          "VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6)";
      // One row per request however many recipients it has; this is the row the daily count looks
      // for.
      q.Exec(ins, {grant->instanceID, q.OwnerID(), "sh_mail_sent", clientIP(req), d.dump(), now});
      if (!notice.empty())
        for (const auto& r : to) {
          nlohmann::ordered_json p;
          // Lower-casing first makes A@x and a@x hash alike. The notice event holds this hash
          // instead of the address.
          p["email_sha256"] = cloudlink::Sha256Hex(unicodeLower(r));
          p["notice_type"] = notice;
          q.Exec(ins, {grant->instanceID, q.OwnerID(), "sh_pomrel_notice", clientIP(req), p.dump(), now});
        }
    });
  } catch (const std::exception& e) {
    logging::Error("sh mail relay: event not stored", {{"instance_id", grant->instanceID}, {"err", e.what()}});
  }
  writeJSON(res, 200, json{{"sent", to.size()}, {"status", "ok"}});
}

void SHMailInboxPoll(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  const auto now = h.clock().Now();
  struct Row {
    std::string id, messageID, fromEmail, fromName, toEmail, subject, textBody;
    store::Bytes raw;
    runtime::TimePoint receivedAt{};
  };
  std::vector<Row> rows;
  try {
    // Giving up has to come before claiming, or a message with ten expired leases would be claimed
    // once more. The claimed_at test lets the tenth lease run its full five minutes.
    h.DB->WithOwner(grant->ownerID, [&](store::Querier& q) {
      // A message leased ten times without an acknowledgement is given up on, once, loudly.
      auto dead = q.Query(
          "UPDATE sh_inbound_queue SET delivered_at = $2 WHERE owner_id = $1::uuid AND "
          "delivered_at IS NULL AND lease_count >= $3 AND claimed_at <= $4 RETURNING message_id",
          {q.OwnerID(), now, kMaxLeases, now - kLease});
      while (dead.Next()) {
        std::string mid;
        dead.Scan(mid);
        logging::Error("sh/mail/inbox: message never acknowledged - marked delivered",
                       {{"owner_id", grant->ownerID}, {"message_id", mid}, {"leases", kMaxLeases}});
      }
      // Claims and reads in one statement, taking the oldest messages first, up to 50. One claimed
      // at 09:00 can be claimed again from 09:05 unless it was acknowledged.
      auto r = q.Query(
          "UPDATE sh_inbound_queue SET claimed_at = $2, lease_count = lease_count + 1 WHERE id IN ("
          "SELECT id FROM sh_inbound_queue WHERE owner_id = $1::uuid AND delivered_at IS NULL AND "
          "(claimed_at IS NULL OR claimed_at <= $3) ORDER BY received_at, id LIMIT $4) "
          "RETURNING id::text, message_id, from_email, COALESCE(from_name, ''), to_email, subject, "
          "COALESCE(text_body, ''), raw_mime, received_at",
          {q.OwnerID(), now, now - kLease, kInboxBatch});
      while (r.Next()) {
        Row x;
        // A row that cannot be read is left out without losing the rest of the batch. The update
        // has already counted its lease, so it comes round again once that expires.
        try {
          r.Scan(x.id, x.messageID, x.fromEmail, x.fromName, x.toEmail, x.subject, x.textBody, x.raw, x.receivedAt);
          rows.push_back(std::move(x));
        } catch (const std::exception& e) {
          logging::Error("sh/mail/inbox: scan", {{"err", e.what()}});
        }
      }
    });
  } catch (const std::exception& e) {
    logging::Error("sh/mail/inbox: query failed", {{"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  // RETURNING promises no order, so the subquery's order is restored here, with the id settling
  // equal times.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.receivedAt != b.receivedAt ? a.receivedAt < b.receivedAt : a.id < b.id;
  });
  if (!rows.empty())
    logging::Info("sh/mail/inbox: leased emails to SH",
                  {{"count", static_cast<long long>(rows.size())}, {"owner_id", grant->ownerID}});
  // Written by hand so each entry keeps its key order.
  std::string body = "{\"emails\":[";
  for (size_t i = 0; i < rows.size(); ++i) {
    nlohmann::ordered_json e;
    const auto& x = rows[i];
    e["id"] = x.id;
    e["message_id"] = x.messageID;
    e["from_email"] = x.fromEmail;
    e["from_name"] = x.fromName;
    e["to_email"] = x.toEmail;
    e["subject"] = x.subject;
    e["text_body"] = x.textBody;
    e["received_at"] = shMailRfc3339(x.receivedAt);
    // The key is left out altogether when there is no raw message.
    if (!x.raw.empty())
      e["raw_mime_b64"] =
          runtime::base64Encode(std::string_view(reinterpret_cast<const char*>(x.raw.data()), x.raw.size()));
    if (i) body += ",";
    // Stored mail may hold invalid UTF-8. The default handler would throw on it and fail the whole
    // reply; this one puts in the replacement character.
    body += e.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  // An empty queue gives {"emails":[]} with status 200.
  body += "]}\n";
  res.status = 200;
  res.headers.Set("Content-Type", "application/json");
  res.body = std::move(body);
}

void SHMailInboxAck(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  json b = json::parse(req.body, nullptr, false);
  std::vector<std::string> ids;
  if (b.is_object())
    if (auto it = b.find("ids"); it != b.end() && it->is_array())
      for (const auto& x : *it)
        if (x.is_string() && runtime::Valid(x.get<std::string>()))
          ids.push_back(store::NormalizeID(x.get<std::string>()));
  // Entries that are not valid ids were dropped above, because a malformed one would break the
  // uuid[] cast for all. The request is refused only when none remain.
  if (ids.empty()) return writeJSONError(res, 400, "ids required");
  if (ids.size() > 500) return writeJSONError(res, 400, "At most 500 ids per request");
  long long acked = 0;
  try {
    h.DB->WithOwner(grant->ownerID, [&](store::Querier& q) {
      // Rows already delivered are skipped, so repeating an acknowledgement keeps the first time
      // and adds nothing to the count. The lease is not consulted, so a late acknowledgement still
      // counts. Ids of another owner match nothing.
      acked = q.Exec(
          "UPDATE sh_inbound_queue SET delivered_at = $3 WHERE owner_id = $1::uuid AND "
          "id = ANY($2::uuid[]) AND delivered_at IS NULL",
          {q.OwnerID(), ids, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("sh/mail/inbox/ack: update failed", {{"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  writeJSON(res, 200, json{{"acked", acked}});
}

}  // namespace handler
