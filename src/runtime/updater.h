// The self-updater: reads the cloud's release manifest, downloads a newer executable into the data
// directory's update folder, checks its SHA-256 and its release signature, and replaces the
// running executable, which then starts itself anew in the same process after a normal shutdown.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "runtime/clock.h"
#include "runtime/stop_signal.h"

namespace runtime {

// The updater's report, replaced whole at each step of a check.
struct UpdateState {
  TimePoint LastChecked{};
  std::string LatestVersion;
  bool UpdateReady = false;  // a verified download waits at NewBinaryPath
  std::string ReleaseNotes;
  std::string Error;
  std::string NewBinaryPath;
};

// An apply refused because another one is running or has already replaced the executable.
class ApplyBusy : public std::runtime_error {
 public:
  ApplyBusy() : std::runtime_error("update already being applied") {}
};

// What the request handlers need of the self-updater.
class Updater {
 public:
  virtual ~Updater() = default;
  // A copy taken under the updater's lock.
  virtual UpdateState State() const = 0;
  // Puts the new executable in place. Returning normally means a restart is pending: the caller
  // stops the process. Throws ApplyBusy while another apply holds the updater, and any other
  // std::exception when the update could not be applied (the running executable is untouched).
  virtual void Apply(const std::string& newBinaryPath) = 0;
};

// One platform's entry of the manifest.
struct ReleaseEntry {
  std::string url;
  std::string sha256;
  std::int64_t size = 0;
  std::string sig;  // standard base64 of the 64-byte Ed25519 signature of ReleaseMessage
};

struct Manifest {
  std::string version;
  std::string published;
  ReleaseEntry windows, linux, darwin;
  std::string minVersion;
  std::string releaseNotes;
};

// Up to three numbers after one optional leading "v"; reading stops at the first character that
// does not fit and parts not read are 0 ("v1.4" is 1.4.0, "1.2.3-beta" is 1.2.3, "x" is 0.0.0).
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
};
Version parseVer(std::string_view text);
bool isNewer(std::string_view candidate, std::string_view current);

// A duration text: decimal numbers, each with an optional fraction and a unit (ns, us, µs, ms, s,
// m, h), e.g. "45m", "1h30m", "2.5h", an optional leading sign. nullopt when it is no such text.
std::optional<std::chrono::nanoseconds> parseDuration(std::string_view text);

struct UpdaterOptions {
  std::string ManifestURL;
  std::string CurrentVersion;
  std::string DataDir;
  std::chrono::nanoseconds CheckInterval = std::chrono::hours(6);
  bool AutoApply = true;
  std::chrono::nanoseconds AutoApplyDelay = std::chrono::seconds(30);
  std::function<void()> OnRestartNeeded;  // the process's stop function
  std::string VerifyKey;                  // 32-byte Ed25519 release verification key
  std::string Platform;                   // this build's platform, e.g. "linux-amd64"
  std::string ExecutablePath;             // the running executable; empty: /proc/self/exe
  const runtime::Clock* Now = nullptr;    // "now" of the state; the system clock when null
};

class SelfUpdater : public Updater {
 public:
  explicit SelfUpdater(UpdaterOptions opts);
  ~SelfUpdater() override;

  // One check at once, then one after each CheckInterval, until stop fires.
  void Run(const StopSignal& stop);
  // One round: manifest, version, download and verification, state.
  void Check();

  UpdateState State() const override;
  void Apply(const std::string& newBinaryPath) override;

  // Whether an Apply has put the new executable in place and the process must start it anew.
  bool RestartPending() const { return restartPending_.load(); }
  // After the process has shut down: starts the new executable in this process (execve, same
  // PID) with TALLOWBROOK_REEXEC=1 in the environment. Should that fail, the previous executable
  // is put back, the failure is logged and the process ends with status 1.
  [[noreturn]] void Reexec(char** argv);

  // The update folder and the path a version's download is kept under.
  std::string UpdateDir() const;
  std::string BinaryPathFor(const std::string& version) const;

 private:
  struct Verified {
    std::string path, digest;
  };
  void publish(UpdateState st);
  void scheduleAutoApply(const UpdateState& st);
  // Downloads url into dest (through dest + ".tmp"), checking the digest and the signature over
  // version; returns the digest. Throws with the failure's text.
  std::string download(const std::string& url, const std::string& sha256, const std::string& sig,
                       const std::string& version, const std::string& dest);
  // The digest of a file already at dest when it carries a valid signature for version.
  std::optional<std::string> verifyExisting(const ReleaseEntry& e, const std::string& version, const std::string& dest);
  std::string executablePath() const;
  TimePoint now() const;

  UpdaterOptions opts_;
  std::atomic<const StopSignal*> stop_{nullptr};  // the process's, once Run has started
  mutable std::mutex mu_;                         // guards state_ and verified_
  UpdateState state_;
  Verified verified_;   // the ready file and the digest its signature was checked against
  std::mutex applyMu_;  // one Apply at a time
  std::atomic<bool> restartPending_{false};
  std::atomic<bool> autoApplyScheduled_{false};
  StopSignal ownStop_;  // fired when the updater goes away, ending a pending automatic apply
  std::thread autoApplyThread_;
  std::string runningExe_, oldExe_;  // set by a successful Apply
};

// Fetches and decodes the manifest (at most its first 64 KiB) within 15 seconds. Throws
// "manifest HTTP <status>", "decode manifest: ..." or the transport's failure.
Manifest fetchManifest(const std::string& url, const std::string& userAgent, const StopSignal* stop = nullptr);

// Removes the running executable's previous copy (its path with ".old" appended); errors ignored.
void CleanupOldBinary(const std::string& executablePath = "");
// Removes every entry of the data directory's update folder; a missing folder and removal errors
// are ignored.
void cleanupUpdateDir(const std::string& dataDir);

}  // namespace runtime
