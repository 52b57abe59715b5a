// The instance's background work with the cloud: the check-in that exchanges the machine key's
// signature for a grant token, the inbound-mail poll with its acknowledgement, and the error-log
// shipper. Each loop idles while the instance is not linked.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "imap/parse.h"
#include "runtime/clock.h"
#include "runtime/stop_signal.h"

namespace store {
class Store;
}

namespace cloudlink {

// How often the loops run; the defaults are the product's, tests shorten them (SH_* settings).
struct Intervals {
  std::chrono::seconds heartbeat{12 * 3600};  // between check-in cycles, plus the instance's jitter
  std::vector<std::chrono::seconds> retryWaits{std::chrono::minutes(5), std::chrono::minutes(15),
                                               std::chrono::minutes(30), std::chrono::minutes(60)};
  std::chrono::seconds jitterUnit{60};  // the jitter is counted in these (a minute)
  std::chrono::seconds firstPoll{30};
  std::chrono::seconds poll{300};
  std::chrono::seconds flush{300};
  std::chrono::seconds idle{5};  // how often an unlinked instance looks again
};
// The defaults, with SH_HEARTBEAT_SECONDS, SH_RETRY_WAIT_SECONDS (comma separated),
// SH_JITTER_UNIT_SECONDS, SH_FIRST_POLL_SECONDS, SH_POLL_SECONDS, SH_FLUSH_SECONDS and
// SH_IDLE_SECONDS where set to whole numbers.
Intervals IntervalsFromEnv();

struct LinkDeps {
  store::Store* db = nullptr;
  std::string cloudURL;
  std::string machineKey;  // the 64-byte Ed25519 key
  std::string version;     // the build's version tag
  const runtime::Clock* clock = nullptr;
  std::string os = "linux";
  const runtime::StopSignal* stop = nullptr;  // cloud calls are abandoned once it fires
  const runtime::Clock& now() const { return clock ? *clock : runtime::SystemClock(); }
};

// ---- check-in ----

// This instance's offset of the check-in period in minutes, -30 to +30, from the first two
// characters of instance_id read as a hexadecimal number b: (b mod 61) - 30; 0 when shorter.
int epochJitter(std::string_view instanceID);
// The check-in's telemetry as compact JSON: properties, tenants, active_tenancies, documents,
// transactions_30d and feature_counts (every tb_usage row; {} when none). Never throws.
std::string collectTelemetry(store::Store& db, runtime::TimePoint now);
// The check-in body: instance_id, os, version, telemetry.
std::string heartbeatBody(const LinkDeps& d);
// One signed check-in; "" when the new grant is stored, else the failure. Also records the
// outcome for the cloud page (sh_last_checkin or sh_last_error).
std::string doHeartbeat(const LinkDeps& d);
// Waits for the duration; false when the process is stopping.
using Waiter = std::function<bool(std::chrono::seconds)>;
// One cycle: up to five attempts with the retry waits between them.
void callHeartbeat(const LinkDeps& d, const Intervals& iv, const Waiter& wait);
// The loop: while linked, a cycle and then the period plus jitter; while not, a look every idle.
void runHeartbeat(const LinkDeps& d, const Intervals& iv, const runtime::StopSignal& stop);

// ---- inbound mail ----

// What filing did with each message of a batch, in order: true when it is filed (now or before).
using FileBatch = std::function<std::vector<bool>(const std::vector<imap::InboundEmail>&)>;
// One fetch of the cloud inbox, filing and acknowledgement. "" on success, else the failure.
std::string pollInboundOnce(const LinkDeps& d, const FileBatch& file);
// The poll loop: first after firstPoll, then every poll, while linked and holding a grant.
void runInboundPoll(const LinkDeps& d, const Intervals& iv, const runtime::StopSignal& stop, FileBatch file);
// One inbox entry (its JSON) as a parsed message: from the raw message when present and
// parseable, else from the plain fields.
imap::InboundEmail convertInboxEntry(const std::string& entryJSON, const runtime::Clock& clock);

// ---- error-log shipper ----

class ErrorLogShipper {
 public:
  static constexpr size_t kMaxEntries = 200;
  static constexpr size_t kMaxBatchBytes = 200 * 1024;
  ErrorLogShipper(LinkDeps d, std::string machineID) : d_(std::move(d)), machineID_(std::move(machineID)) {}
  // Buffers one record (the line as logged, already masked); drops the oldest past 200.
  void record(std::string_view level, std::string_view msg, std::string_view line);
  // Sends the buffer in bodies under 200 KiB; batches that fail for a passing reason come back.
  void flush();
  // Every flush interval until the stop signal, then one last flush.
  void run(const Intervals& iv, const runtime::StopSignal& stop);
  size_t buffered() const;

 private:
  struct Entry {
    std::string level, msg, line, loggedAt;
  };
  void requeue(std::vector<Entry> batch, std::string_view reason, std::string_view err);
  LinkDeps d_;
  std::string machineID_;
  mutable std::mutex mu_;
  std::deque<Entry> buf_;
};

// Splits the entries' JSON objects into arrays whose text stays under maxBytes (an entry larger
// than that alone goes in a body of its own), each with the number of entries it holds.
std::vector<std::pair<std::string, size_t>> splitBatches(const std::vector<std::string>& entries, size_t maxBytes);

}  // namespace cloudlink
