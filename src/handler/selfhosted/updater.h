// What the request handlers need of the self-updater: a consistent copy of its state, and the
// apply step that starts the downloaded executable.
#pragma once
#include <string>

namespace handler {

struct UpdateState {
  std::string LatestVersion;
  bool UpdateReady = false;  // a verified download waits at NewBinaryPath
  std::string ReleaseNotes;
  std::string Error;
  std::string NewBinaryPath;
};

class Updater {
 public:
  virtual ~Updater() = default;
  // A copy taken under the updater's lock.
  virtual UpdateState State() const = 0;
  // Starts the new executable. Returning normally means a restart is pending: the caller stops
  // the process. Throws std::runtime_error when the update could not be applied.
  virtual void Apply(const std::string& newBinaryPath) = 0;
};

}  // namespace handler
