// The instance's check-in loop, inbound-mail poll and error-log shipper.
#include "cloudlink/loops.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "cloudlink/link.h"
#include "runtime/encoding.h"
#include "runtime/log.h"
#include "store/store.h"

namespace cloudlink {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// The whole text must be a non-negative decimal number: "90" is taken, while "90s" and "-5" give
// the fallback. Zero is accepted.
long long envSeconds(const char* name, long long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long long n = std::strtoll(v, &end, 10);
  return (end && *end == 0 && n >= 0) ? n : fallback;
}

// Turns the store's format into RFC 3339 by replacing the space at index 10 and trimming the
// fraction: "2024-05-01 10:20:30.250000" becomes "2024-05-01T10:20:30.25Z". With a fraction of all
// zeros the trimming stops at the ".", which is then removed too, so the zeros of the seconds
// survive.
std::string rfc3339(runtime::TimePoint t) {
  std::string s = store::FormatTime(t);  // "YYYY-MM-DD HH:MM:SS.ffffff"
  s[10] = 'T';
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s + "Z";
}

std::int64_t unixSeconds(runtime::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Recording the failure is best effort; if the store is what failed, this write may fail as well
// and must not hide the first error.
void noteError(store::Store& db, const std::string& err) {
  try {
    tbConfigSet(db, kLastErrorKey, err);
  } catch (const std::exception&) {
  }
}

}  // namespace

// Starts from the defaults of Intervals and replaces just those that have a usable variable.
Intervals IntervalsFromEnv() {
  Intervals iv;
  iv.heartbeat = std::chrono::seconds(envSeconds("SH_HEARTBEAT_SECONDS", iv.heartbeat.count()));
  if (const char* w = std::getenv("SH_RETRY_WAIT_SECONDS"); w && *w) {
    std::vector<std::chrono::seconds> waits;
    std::string s(w);
    size_t at = 0;
    // The "<=" allows one more pass after a trailing comma, so "5,10,20," yields four parts, the
    // last one empty and read as 0.
    while (at <= s.size()) {
      size_t comma = s.find(',', at);
      std::string part = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      waits.emplace_back(std::atoll(part.c_str()));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    // The list is taken whole or not at all: any count other than four keeps the default waits.
    if (waits.size() == 4) iv.retryWaits = waits;
  }
  iv.jitterUnit = std::chrono::seconds(envSeconds("SH_JITTER_UNIT_SECONDS", iv.jitterUnit.count()));
  iv.firstPoll = std::chrono::seconds(envSeconds("SH_FIRST_POLL_SECONDS", iv.firstPoll.count()));
  iv.poll = std::chrono::seconds(envSeconds("SH_POLL_SECONDS", iv.poll.count()));
  iv.flush = std::chrono::seconds(envSeconds("SH_FLUSH_SECONDS", iv.flush.count()));
  iv.idle = std::chrono::seconds(envSeconds("SH_IDLE_SECONDS", iv.idle.count()));
  return iv;
}

// ---- check-in ----

int epochJitter(std::string_view id) {
  // Derives a fixed offset from -30 to 30 from the first two characters of the id, read as hex, so
  // an instance keeps its offset across restarts while different ids spread out. "ff" is 255, 255
  // % 61 is 11, and the result is -19. An id shorter than two characters gives 0.
  if (id.size() < 2) return 0;
  size_t i = 0;
  while (i < id.size() && (id[i] == ' ' || id[i] == '\t' || id[i] == '\n' || id[i] == '\r')) ++i;
  unsigned b = 0;
  int digits = 0;
  // The window is the first two characters counted from the start of the id, so a leading space
  // uses up one of them: " 5" reads as 5 and gives -25.
  for (size_t k = i; k < id.size() && k < 2; ++k) {
    char c = id[k];
    int v = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (v < 0) break;
    b = b * 16 + static_cast<unsigned>(v);
    ++digits;
  }
  // With no hex digit at the start the value is 0, which gives -30 and not 0.
  if (digits == 0) b = 0;
  return static_cast<int>(b % 61) - 30;
}

std::string collectTelemetry(store::Store& db, runtime::TimePoint now) {
  // Each count fails on its own: a query that throws reports 0 and the others still go out.
  auto count = [&](std::string_view sql, store::Args args = {}) -> long long {
    try {
      long long n = 0;
      db.QueryRowNoRLS(sql, args).Scan(n);
      return n;
    } catch (const std::exception&) {
      return 0;
    }
  };
  const std::string today = store::FormatTime(now).substr(0, 10);
  // Only the date part is kept, so the 30-day window begins at midnight: at any time on 2024-03-31
  // it starts from 2024-03-01. In the tenancy count, an end date equal to today is already
  // inactive.
  const std::string monthAgo = store::FormatTime(now - std::chrono::hours(24 * 30)).substr(0, 10);
  ojson t;
  t["properties"] = count("SELECT COUNT(*) FROM properties");
  t["tenants"] = count("SELECT COUNT(*) FROM tenants");
  t["active_tenancies"] =
      count("SELECT COUNT(*) FROM tenancies WHERE end_date IS NULL OR end_date > $1::date", {today});
  t["documents"] = count("SELECT COUNT(*) FROM documents");
  t["transactions_30d"] = count("SELECT COUNT(*) FROM transactions WHERE created_at > $1", {monthAgo});
  ojson fc = ojson::object();
  try {
    auto rows = db.QueryNoRLS("SELECT key, value FROM tb_usage ORDER BY key");
    while (rows.Next()) {
      // A row that cannot be scanned is skipped, while a failure of the query itself empties the
      // whole object below, so a partial set of counters is not sent.
      try {
        std::string k;
        long long v = 0;
        rows.Scan(k, v);
        fc[k] = v;
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
    fc = ojson::object();
  }
  t["feature_counts"] = fc;
  return t.dump();
}

std::string heartbeatBody(const LinkDeps& d) {
  ojson b;
  b["instance_id"] = tbConfigGet(*d.db, "instance_id");
  b["os"] = d.os;
  b["version"] = d.version;
  // The telemetry text is parsed again so that it nests as a JSON object and not as a quoted
  // string; ordered_json keeps the keys in the order they were added.
  b["telemetry"] = ojson::parse(collectTelemetry(*d.db, d.now().Now()));
  return b.dump();
}

// Makes one check-in attempt and returns "" on success or the error text, which is also stored
// under kLastErrorKey. Exceptions while building or sending become such a text too, so
// callHeartbeat can retry them like any other failure.
std::string doHeartbeat(const LinkDeps& d) {
  std::string err;
  try {
    // The body is built once and kept, because the signature covers its hash; building it again
    // for sending could give other counts or another time and break the match.
    const std::string body = heartbeatBody(d);
    HttpCall call;
    call.method = "POST";
    call.url = CloudURL(d.cloudURL, "/api/sh/heartbeat");
    call.headers = {{"Authorization",
                     MachineAuthorization(d.machineKey, "POST", "/api/sh/heartbeat", body, unixSeconds(d.now().Now()))},
                    {"Content-Type", "application/json"}};
    call.body = body;
    call.timeout = std::chrono::seconds(30);
    call.maxBody = 65536;
    // The lambda holds its own copy of the stop handle and lets a shutdown interrupt the exchange
    // without waiting out the 30 seconds.
    if (d.stop) call.cancelled = [s = d.stop] { return s->Stopped(); };
    HttpAnswer a = Do(call);
    if (a.status == 0) {
      err = "heartbeat HTTP: " + a.error;
    } else if (a.status != 200) {
      err = "heartbeat status " + std::to_string(a.status) + ": " + a.body;
    } else {
      // Parsing without exceptions yields a discarded value for bad JSON, including a reply cut
      // off at maxBody. The object test has to come before value(), which throws on other JSON
      // types.
      json r = json::parse(a.body, nullptr, false);
      if (r.is_discarded() || !r.is_object() || !r.value("grant_token", json()).is_string() ||
          !r.value("grant_expires_at", json()).is_string()) {
        err = "heartbeat parse response: not the expected JSON";
      } else {
        const std::string grant = r["grant_token"], exp = r["grant_expires_at"];
        // A failed write here does not turn the check-in into a failure. The writes run in order
        // and stop at the first exception, so the old error text is cleared only after the grant,
        // its expiry and the check-in time are stored.
        try {
          tbConfigSet(*d.db, kGrantKey, grant);
          tbConfigSet(*d.db, kGrantExpKey, exp);
          tbConfigSet(*d.db, kLastCheckinKey, rfc3339(d.now().Now()));
          tbConfigSet(*d.db, kLastErrorKey, "");
        } catch (const std::exception&) {
        }
        logging::Info("heartbeat ok", {{"grant_until", exp}});
        return {};
      }
    }
  } catch (const std::exception& e) {
    err = std::string("build heartbeat request: ") + e.what();
  }
  noteError(*d.db, err);
  return err;
}

// Tries once and then once more after each configured wait, so four waits mean at most five
// attempts. A wait that returns false means stop was requested and ends the cycle without another
// attempt.
void callHeartbeat(const LinkDeps& d, const Intervals& iv, const Waiter& wait) {
  for (size_t attempt = 0;; ++attempt) {
    std::string err = doHeartbeat(d);
    if (err.empty()) return;
    if (attempt >= iv.retryWaits.size()) {
      logging::Warn("heartbeat: giving up after retries", {{"err", err}});
      return;
    }
    const auto w = iv.retryWaits[attempt];
    logging::Warn("heartbeat: failed, retrying", {{"err", err}, {"wait", std::to_string(w.count()) + "s"}});
    if (!wait(w)) return;
  }
}

void runHeartbeat(const LinkDeps& d, const Intervals& iv, const runtime::StopSignal& stop) {
  // WaitFor returns true when stop was signalled, while a Waiter returns true to carry on, hence
  // the negation.
  Waiter wait = [&stop](std::chrono::seconds s) { return !stop.WaitFor(s); };
  // A start while linked checks in at once; linking later has checked in already (the link page
  // does), so the loop then only waits for the next period.
  bool due = true;
  while (!stop.Stopped()) {
    if (!Linked(*d.db)) {
      // Clearing due while unlinked is what makes the first pass after linking skip the check-in
      // and go straight to the wait.
      due = false;
      if (stop.WaitFor(iv.idle)) return;
      continue;
    }
    if (due) {
      try {
        callHeartbeat(d, iv, wait);
      } catch (const std::exception& e) {
        logging::Error("heartbeat: cycle failed", {{"err", e.what()}});
      }
    }
    due = true;
    const int jitter = epochJitter(tbConfigGet(*d.db, "instance_id"));
    // The jitter is a count of units added to the period: an id starting with "ff" and a unit of 1
    // second turn 3600 seconds into 3581. The floor of one second keeps a short period with a
    // negative jitter from making the loop spin.
    auto next = iv.heartbeat + jitter * iv.jitterUnit;
    if (next < std::chrono::seconds(1)) next = std::chrono::seconds(1);
    if (stop.WaitFor(next)) return;
  }
}

// ---- inbound mail ----

imap::InboundEmail convertInboxEntry(const std::string& entryJSON, const runtime::Clock& clock) {
  // Prefers the raw message, which ParseRawMessage turns into the full mail. If it is absent, not
  // base64 or not parseable, the mail is put together from the separate fields. A missing or
  // non-string field reads as "".
  json e = json::parse(entryJSON);
  auto str = [&](const char* k) {
    auto it = e.find(k);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string raw64 = str("raw_mime_b64"), mid = str("message_id");
  if (!raw64.empty()) {
    auto raw = runtime::base64Decode(raw64);
    if (!raw) {
      logging::Warn("inbound poll: raw_mime_b64 decode failed - falling back to scalar fields",
                    {{"message_id", mid}, {"err", "not base64"}});
    } else {
      try {
        return imap::ParseRawMessage(*raw, clock);
      } catch (const std::exception& ex) {
        logging::Warn("inbound poll: raw MIME parse failed - falling back to scalar fields",
                      {{"message_id", mid}, {"err", ex.what()}});
      }
    }
  }
  imap::InboundEmail m;
  m.MessageID = mid;
  m.From.Name = str("from_name");
  m.From.Address = str("from_email");
  m.To = str("to_email");
  m.Subject = str("subject");
  m.TextBody = str("text_body");
  auto t = store::ParseTime(str("received_at"));
  // A missing or unreadable received_at falls back to the current time, so the mail still has a
  // date.
  m.Date = t ? *t : clock.Now();
  return m;
}

// Fetches waiting mails, hands them to file in one batch and acknowledges those it reports as
// filed. It returns "" both on success and when there is nothing to do, otherwise an error text
// for the log.
std::string pollInboundOnce(const LinkDeps& d, const FileBatch& file) {
  const std::string grant = tbConfigGet(*d.db, kGrantKey);
  if (grant.empty()) return {};
  HttpCall call;
  call.url = CloudURL(d.cloudURL, "/api/sh/mail/inbox");
  call.headers = {{"Authorization", "Bearer " + grant}};
  call.timeout = std::chrono::seconds(30);
  call.maxBody = 512u << 20;
  if (d.stop) call.cancelled = [s = d.stop] { return s->Stopped(); };
  HttpAnswer a = Do(call);
  if (a.status == 0) return "HTTP: " + a.error;
  // A refused grant is not reported as an error; the next poll reads the stored grant again and so
  // picks up one renewed by a check-in.
  if (a.status == 401) return {};
  if (a.status != 200) return "HTTP " + std::to_string(a.status) + ": " + a.body.substr(0, 1024);
  json r = json::parse(a.body, nullptr, false);
  if (r.is_discarded() || !r.is_object()) return "decode: not a JSON object";
  json list = r.value("emails", json::array());
  if (!list.is_array() || list.empty()) return {};
  logging::Info("inbound poll: received emails from cloud relay", {{"count", static_cast<long long>(list.size())}});
  // Entries decode one by one: a broken entry is left unacknowledged and comes again after its lease.
  std::vector<imap::InboundEmail> batch;
  std::vector<std::string> ids;
  for (const auto& e : list) {
    try {
      std::string id = e.is_object() && e.value("id", json()).is_string() ? e["id"].get<std::string>() : std::string();
      // The conversion may throw, so it comes before the id is added; batch and ids then stay the
      // same length and index i means the same mail in both.
      batch.push_back(convertInboxEntry(e.dump(), d.now()));
      ids.push_back(id);
    } catch (const std::exception& ex) {
      logging::Warn("inbound poll: entry not readable", {{"err", ex.what()}});
    }
  }
  // The answer is matched to the batch by position. Entries not marked as filed, or without an id,
  // are left out of the acknowledgement.
  std::vector<bool> filed = file(batch);
  json ack = json::array();
  for (size_t i = 0; i < ids.size() && i < filed.size(); ++i)
    if (filed[i] && !ids[i].empty()) ack.push_back(ids[i]);
  if (ack.empty()) return {};
  HttpCall post;
  post.method = "POST";
  post.url = CloudURL(d.cloudURL, "/api/sh/mail/inbox/ack");
  // The grant is read again because filing can take a while and a check-in may have replaced it
  // meanwhile. This call sets no cancelled function, so a shutdown does not cut off the
  // acknowledgement of mail already filed.
  post.headers = {{"Authorization", "Bearer " + tbConfigGet(*d.db, kGrantKey)}, {"Content-Type", "application/json"}};
  post.body = json{{"ids", ack}}.dump();
  post.timeout = std::chrono::seconds(30);
  HttpAnswer b = Do(post);
  if (b.status != 200) return "ack: " + (b.status == 0 ? b.error : "HTTP " + std::to_string(b.status) + ": " + b.body);
  return {};
}

// The first wait delays polling after a start. Linked is asked again after each poll, so an
// instance unlinked in the meantime changes to the idle interval at once.
void runInboundPoll(const LinkDeps& d, const Intervals& iv, const runtime::StopSignal& stop, FileBatch file) {
  if (stop.WaitFor(iv.firstPoll)) return;
  while (true) {
    if (Linked(*d.db)) {
      std::string err;
      try {
        err = pollInboundOnce(d, file);
      } catch (const std::exception& e) {
        err = e.what();
      }
      if (!err.empty()) logging::Warn("inbound poll: failed", {{"err", err}});
    }
    if (stop.WaitFor(Linked(*d.db) ? iv.poll : iv.idle)) return;
  }
}

// ---- error-log shipper ----

namespace {

// The message of a formatted log line: the value after " msg=", quoted or bare.
std::string messageOfLine(std::string_view line) {
  // From ' level=ERROR msg="db \"main\" down" err=x' this takes 'db "main" down', and from '
  // msg=ready err=x' it takes 'ready'. A line without the marker is returned whole.
  size_t at = line.find(" msg=");
  if (at == std::string_view::npos) return std::string(line);
  at += 5;
  std::string out;
  if (at < line.size() && line[at] == '"') {
    for (size_t i = at + 1; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') break;
      if (c == '\\' && i + 1 < line.size()) {
        char n = line[++i];
        // n, t and r become control characters; any other escaped character, such as a quote or a
        // backslash, stands for itself.
        out += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
      } else {
        out += c;
      }
    }
    return out;
  }
  size_t end = line.find(' ', at);
  return std::string(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

}  // namespace

// Packs the entries in order into JSON arrays and pairs each with its entry count, which flush
// needs to know how far it got. The entries must already be JSON text, since they are joined
// unchecked.
std::vector<std::pair<std::string, size_t>> splitBatches(const std::vector<std::string>& entries, size_t maxBytes) {
  std::vector<std::pair<std::string, size_t>> out;
  std::string cur;
  size_t n = 0;
  for (const auto& e : entries) {
    // The two extra bytes are the comma and the closing bracket. With a limit of 10 and entries of
    // 3 bytes, two fit as 9 bytes and the third would make 13, so it opens a new batch. An entry
    // that is too big by itself still goes out, alone and over the limit.
    if (!cur.empty() && cur.size() + 1 + e.size() + 1 > maxBytes) {
      out.emplace_back(cur + "]", n);
      cur.clear();
      n = 0;
    }
    cur += cur.empty() ? "[" : ",";
    cur += e;
    ++n;
  }
  if (!cur.empty()) out.emplace_back(cur + "]", n);
  return out;
}

void ErrorLogShipper::record(std::string_view level, std::string_view msg, std::string_view line) {
  // The entry is built, with its time, before the lock is taken, so threads that log hold the
  // mutex only for the insertion.
  Entry e{std::string(level), std::string(msg.empty() ? messageOfLine(line) : msg), std::string(line),
          rfc3339(d_.now().Now())};
  std::lock_guard<std::mutex> lock(mu_);
  // When the buffer is full the oldest entry gives way, which bounds memory while the cloud is
  // unreachable.
  if (buf_.size() >= kMaxEntries) buf_.pop_front();
  buf_.push_back(std::move(e));
}

size_t ErrorLogShipper::buffered() const {
  std::lock_guard<std::mutex> lock(mu_);
  return buf_.size();
}

void ErrorLogShipper::requeue(std::vector<Entry> batch, std::string_view reason, std::string_view err) {
  // Logged before mu_ is taken: the mutex is not recursive, so a log line that came back into
  // record() on this thread while it was held would deadlock.
  logging::Warn("error log shipper: deferring batch for retry",
                {{"reason", reason}, {"err", err}, {"count", static_cast<long long>(batch.size())}});
  std::lock_guard<std::mutex> lock(mu_);
  // Walking backwards while pushing to the front keeps the order: batch 1, 2 before a buffer
  // holding 3 gives 1, 2, 3. If that exceeds the limit, the oldest entries are dropped, not those
  // recorded during the send.
  for (auto it = batch.rbegin(); it != batch.rend(); ++it) buf_.push_front(std::move(*it));
  while (buf_.size() > kMaxEntries) buf_.pop_front();
}

void ErrorLogShipper::flush() {
  std::vector<Entry> batch;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (buf_.empty()) return;
    // The whole buffer is moved out under the lock and sent without it, so record() never waits
    // for the network.
    batch.assign(std::make_move_iterator(buf_.begin()), std::make_move_iterator(buf_.end()));
    buf_.clear();
  }
  const std::string grant = tbConfigGet(*d_.db, kGrantKey);
  if (grant.empty() || d_.cloudURL.empty() || !Linked(*d_.db)) {
    requeue(std::move(batch), "no grant/cloud URL", "");
    return;
  }
  std::vector<std::string> texts;
  for (const auto& e : batch) {
    ojson j;
    j["level"] = e.level;
    j["msg"] = e.msg;
    j["attrs"] = ojson{{"line", e.line}};
    j["logged_at"] = e.loggedAt;
    if (!d_.version.empty()) j["version"] = d_.version;
    if (!machineID_.empty()) j["machine_id"] = machineID_;
    // Log text may hold bytes that are not valid UTF-8; the replace handler substitutes them,
    // where the default would throw.
    texts.push_back(j.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  // Bodies under the cloud's read limit; each goes alone, and a failed one comes back with the rest.
  size_t sent = 0;
  // texts has the same order as batch, so sent is also the index in batch of the first entry not
  // yet dealt with. If batches of 40 and 30 entries are made and the second fails, entries from
  // index 40 on are put back.
  for (const auto& [body, n] : splitBatches(texts, kMaxBatchBytes)) {
    HttpCall call;
    call.method = "POST";
    call.url = CloudURL(d_.cloudURL, "/api/sh/error-log");
    call.headers = {{"Authorization", "Bearer " + grant}, {"Content-Type", "application/json"}};
    call.body = body;
    call.timeout = std::chrono::seconds(15);
    call.maxBody = 4096;
    HttpAnswer a = Do(call);
    // No answer, 429 and 5xx count as temporary: the rest is put back and sending stops until the
    // next flush. Other statuses from 400 up are treated as final, so that batch is dropped and
    // not repeated forever.
    if (a.status == 0 || a.status == 429 || a.status >= 500) {
      std::vector<Entry> rest(std::make_move_iterator(batch.begin() + static_cast<long>(sent)),
                              std::make_move_iterator(batch.end()));
      requeue(std::move(rest), a.status == 0 ? "send failed" : "cloud HTTP " + std::to_string(a.status), a.error);
      return;
    }
    if (a.status < 400) {
      logging::Debug("error log shipper: sent batch", {{"count", static_cast<long long>(n)}, {"status", a.status}});
    } else {
      logging::Warn("error log shipper: cloud rejected batch",
                    {{"status", a.status}, {"count", static_cast<long long>(n)}});
    }
    sent += n;
  }
}

void ErrorLogShipper::run(const Intervals& iv, const runtime::StopSignal& stop) {
  // The last flush at shutdown is the caller's, once this loop has ended.
  while (!stop.WaitFor(iv.flush)) {
    try {
      flush();
    } catch (const std::exception& e) {
      logging::Error("error log shipper: flush failed", {{"err", e.what()}});
    }
  }
}

}  // namespace cloudlink
