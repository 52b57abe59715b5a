// The cloud end's diagnostics from instances: the shipped error log and relayed bug reports.
#include <nlohmann/json.hpp>

#include "handler/input.h"
#include "handler/json.h"
#include "handler/public/contact.h"
#include "handler/public/support.h"
#include "handler/selfhosted/sh_link.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

using json = nlohmann::json;

namespace {

// Receives what linked instances report, on behalf of the instance and owner named by the grant
// that parseSHGrantBearer returns; without a grant a handler stops at once. The error log is
// lenient: unfit entries are skipped, and a database failure still answers 200 with a stored count
// of 0. Bug reports are strict: unfit input is refused and a failed insert answers 500. Relayed
// support messages arrive through the bug-report handler and branch off by their kind.
constexpr size_t kErrorLogReadLimit = 262144;
// Entries after the first 200 are ignored without an error. Places are counted before filtering,
// so a skipped entry uses one up too.
constexpr size_t kErrorLogEntries = 200;
constexpr size_t kErrorLogLargeBatch = 50;
constexpr long long kErrorLogKept = 10000;
constexpr size_t kBugReportMaxBody = 3u << 20;

// A value that is absent or not a string reads as empty, so callers treat a wrong type like a
// missing field.
std::string str(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void SHErrorLog(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  std::string_view body(req.body);
  // A longer body is cut, not refused. An array that loses its closing bracket this way no longer
  // parses and gets the 400 below.
  if (body.size() > kErrorLogReadLimit) body = body.substr(0, kErrorLogReadLimit);
  // With exceptions off, a syntax error yields a discarded value, which is neither null nor an
  // array. A literal null counts as an empty batch.
  json arr = json::parse(body, nullptr, false);
  if (arr.is_null()) return writeJSON(res, 200, json{{"stored", 0}});
  if (!arr.is_array()) return writeJSONError(res, 400, "invalid JSON array");
  if (arr.empty()) return writeJSON(res, 200, json{{"stored", 0}});
  const size_t handled = std::min(arr.size(), kErrorLogEntries);
  const auto now = h.clock().Now();
  // Every entry worth keeping goes into one statement, and the instance's oldest rows beyond its
  // allowance out, in one scope.
  std::vector<store::Arg> args{grant->instanceID, std::string()};
  std::string values;
  long long rows = 0;
  for (size_t i = 0; i < handled; ++i) {
    const json& e = arr[i];
    if (!e.is_object()) continue;
    const std::string level = str(e, "level"), msg = str(e, "msg");
    if (msg.empty() || (level != "WARN" && level != "ERROR")) continue;
    // A time that is missing, unreadable or not after 1970 began is replaced by the time of
    // receipt, which also decides the row's place when old rows are pruned.
    auto logged = store::ParseTime(str(e, "logged_at"));
    std::string attrs = "null";
    if (auto a = e.find("attrs"); a != e.end() && !a->is_null())
      attrs = a->dump(-1, ' ', false, json::error_handler_t::replace);
    // Taken before this entry's six values are appended. $1 and $2 are shared by the rows, so the
    // first kept entry uses $3 to $8 and the second $9 to $14; a full batch of 200 ends at $1202.
    // The order of the insert below must match these numbers.
    const size_t n = args.size();
    values += values.empty() ? "" : ", ";
    values += "($1::uuid, $2::uuid, $" + std::to_string(n + 1) + ", $" + std::to_string(n + 2) + ", $" +
              std::to_string(n + 3) + ", $" + std::to_string(n + 4) + ", $" + std::to_string(n + 5) + ", $" +
              std::to_string(n + 6) + ")";
    args.insert(args.end(), {str(e, "machine_id"), level, msg, attrs, str(e, "version"),
                             logged && logged->time_since_epoch().count() > 0 ? *logged : now});
    ++rows;
  }
  long long stored = 0;
  try {
    h.DB->WithOwner(grant->ownerID, [&](store::Querier& q) {
      // A batch with nothing worth keeping skips the insert, as VALUES would have no rows, but
      // still prunes.
      if (rows > 0) {
        // Fills the slot left empty when the arguments were gathered: the owner id comes from the
        // querier, which exists only inside this scope.
        args[1] = q.OwnerID();
        stored = q.Exec(
            "INSERT INTO sh_error_logs (sh_instance_id, owner_id, machine_id, level, msg, attrs, "
            "binary_version, logged_at) VALUES " +
                values,
            args);
      }
      // Each instance keeps its newest rows only.
      q.Exec(
          "DELETE FROM sh_error_logs WHERE sh_instance_id = $1::uuid AND owner_id = $2::uuid AND id NOT IN ("
          "SELECT id FROM sh_error_logs WHERE sh_instance_id = $1::uuid AND owner_id = $2::uuid "
          "ORDER BY logged_at DESC, id DESC LIMIT $3)",
          {grant->instanceID, q.OwnerID(), kErrorLogKept});
    });
  } catch (const std::exception& ex) {
    logging::Warn("sh error log: insert failed", {{"err", ex.what()}});
    // The insert may already have set the count when the pruning throws, so it is put back to 0.
    stored = 0;
  }
  // Compares the entries looked at, not those stored. The batch is still accepted; this only makes
  // it stand out in the log.
  if (handled > kErrorLogLargeBatch)
    logging::Error("sh error log: large batch received",
                   {{"instance_id", grant->instanceID}, {"batch_size", static_cast<long long>(handled)}});
  logging::Info("sh error log: stored entries", {{"instance_id", grant->instanceID}, {"count", stored}});
  writeJSON(res, 200, json{{"stored", stored}});
}

namespace {

// A support message an instance relays: stored for the instance's owner in the support inbox and
// mailed to the operator, as one written in the cloud edition.
void storeRelayedSupport(Handler& h, const SHGrantRow& grant, const json& b, http::Response& res) {
  const std::string subject(trimUnicodeSpace(str(b, "subject"))), message(trimUnicodeSpace(str(b, "message")));
  if (subject.empty() || message.empty()) return writeJSONError(res, 400, "subject and message required");
  // Limits count code points of the trimmed text, not bytes: a subject of 200 macron vowels takes
  // 400 bytes in UTF-8 and still passes.
  if (codePoints(subject) > 200 || codePoints(message) > 5000)
    return writeJSONError(res, 422, "subject or message too long");
  bool ownerExists = false;
  try {
    // Only looks the owner up. The result is carried out in a flag, so the message is stored after
    // this scope has ended.
    h.DB->WithAdmin([&](store::Querier& q) {
      std::int64_t n = 0;
      q.QueryRow("SELECT COUNT(*) FROM owners WHERE id = $1::uuid", {grant.ownerID}).Scan(n);
      ownerExists = n > 0;
    });
    // A message for a deleted account is dropped but answered as a success; the log line is its
    // only trace.
    if (!ownerExists) {
      logging::Warn("sh support message: the instance's account no longer exists", {{"instance", grant.instanceID}});
      return writeJSON(res, 200, json{{"ok", true}});
    }
    storeSupportMessage(h, grant.ownerID, subject, message);
  } catch (const std::exception& e) {
    logging::Error("sh support message: insert failed", {{"err", e.what()}});
    return writeJSONError(res, 500, "Failed to store support message");
  }
  writeJSON(res, 200, json{{"ok", true}});
}

}  // namespace

void SHBugReport(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  // Checked before parsing, so an oversized body costs no parse. Unlike the error log, it is
  // refused and not cut.
  if (req.body.size() > kBugReportMaxBody)
    return writeJSONError(res, 413, "Request body exceeds 3 MB (screenshot too large)");
  json b = json::parse(req.body, nullptr, false);
  if (!b.is_object()) return writeJSONError(res, 400, "invalid JSON body");
  // Must come before the description check, because a support message has a subject and message
  // instead.
  if (str(b, "kind") == "support") return storeRelayedSupport(h, *grant, b, res);
  const std::string desc = str(b, "description");
  if (desc.empty()) return writeJSONError(res, 400, "description required");
  // Measures the fields as sent. The version, page and machine notes are added later, so the
  // stored text can be longer than the description limit.
  if (auto r = input::Check{}
                   .Text({"description", "Description", input::kNotesChars}, desc)
                   .Text({"version", "Version", 50}, str(b, "version"))
                   .Text({"url", "Page", 2000}, str(b, "url"))
                   .Text({"machine_id", "Machine", 200}, str(b, "machine_id"))
                   .refusal())
    return input::writeRefusal(res, *r);
  // Only a well-formed PNG data URL of at most 2 MiB is kept: pages show it as an image.
  std::string shot = keptScreenshot(str(b, "screenshot_b64"));
  std::string version = str(b, "version"), url = str(b, "url"), machine = str(b, "machine_id");
  std::string text = desc;
  // One leading v is dropped before v is written, so "v1.4" and "1.4" both show as v1.4.
  if (!version.empty()) text += "\n\n[SH binary v" + (version[0] == 'v' ? version.substr(1) : version) + "]";
  if (!url.empty()) text += "\n[Page: " + url + "]";
  if (!machine.empty()) text += "\n[Machine: " + machine.substr(0, 16) + "...]";
  // No kept screenshot becomes NULL in the database, not an empty string.
  const std::optional<std::string> screenshot = shot.empty() ? std::nullopt : std::optional<std::string>(shot);
  try {
    // The instance's owner, while the account exists; a report is kept without one otherwise.
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO bug_reports (owner_id, description, url, screenshot_data, created_at) "
          "SELECT (SELECT id FROM owners WHERE id = $1::uuid), $2, $3, $4, $5",
          {grant->ownerID, "[self-hosted] " + text, url, screenshot, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("sh bug report: insert failed", {{"err", e.what()}});
    return writeJSONError(res, 500, "Failed to store bug report");
  }
  writeJSON(res, 200, json{{"ok", true}});
}

}  // namespace handler
