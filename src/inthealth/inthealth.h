// The integration health registry: the outcome of each call to an outside service with
// credentials, reported under the integration's name; consecutive failures raise one "down" alert
// at a threshold (again only after a cool-down), and the first success after them a "resolved".
#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/clock.h"

namespace inthealth {

using TimePoint = runtime::TimePoint;

struct State {
  std::string Name;
  bool Healthy = true;          // the last report was a success (or nothing was reported yet)
  TimePoint LastOK{};           // time of the last success
  std::string LastErr;          // message of the last failure; cleared by a success
  TimePoint LastErrAt{};        // time of the last failure (kept after a success)
  int ConsecutiveFailures = 0;  // failures since the last success
  TimePoint AlertedAt{};        // last down alert; zero until the first and after a recovery
  TimePoint DownSince{};        // first failure after the last success
};

// Delivers alerts; called on a background task, never under the registry's lock.
class Alerter {
 public:
  virtual ~Alerter() = default;
  virtual void SendDown(const std::string& name, const std::string& err, TimePoint downSince) = 0;
  virtual void SendResolved(const std::string& name, std::chrono::nanoseconds downtime) = 0;
};

// An integration's own health probe.
class Validator {
 public:
  virtual ~Validator() = default;
  // Throws when the integration does not work.
  virtual void Check() = 0;
  virtual bool Enabled() const = 0;
  virtual std::string Name() const = 0;
};

struct Options {
  int failuresBeforeAlert = 3;
  std::chrono::nanoseconds alertCooldown = std::chrono::hours(1);
  std::shared_ptr<Alerter> alerter;       // none: no alerts
  const runtime::Clock* clock = nullptr;  // the system clock when null
};

class Registry {
 public:
  // Tracks exactly the named integrations (each starts healthy) and those of the validators.
  Registry(const std::vector<std::string>& names, Options opts,
           std::vector<std::shared_ptr<Validator>> validators = {});

  // One outcome: no error is a success. Names the registry does not track are ignored.
  void Record(std::string_view name, const std::optional<std::string>& err);
  // A failure only when its message holds a credential error word (see containsFold); never a
  // success. Report successes with Record and no error.
  void RecordIfCredError(std::string_view name, const std::optional<std::string>& err);
  // Runs each enabled validator's check and records its outcome.
  void CheckAll();

  // The named state's Healthy; true for a name without a state.
  bool IsHealthy(std::string_view name) const;
  std::optional<State> StateOf(std::string_view name) const;

 private:
  Options opts_;
  std::vector<std::shared_ptr<Validator>> validators_;
  mutable std::shared_mutex mu_;
  std::map<std::string, State, std::less<>> states_;
};

// The registry is optional: these do nothing without one.
void Record(Registry* r, std::string_view name, const std::optional<std::string>& err);
void RecordIfCredError(Registry* r, std::string_view name, const std::optional<std::string>& err);

// Whether word occurs in text, ignoring the case of ASCII letters only; an empty word always does.
bool containsFold(std::string_view text, std::string_view word);

// "401", "403", "unauthorized", "forbidden", "invalid_grant", "invalid_client", "invalid api key".
bool isCredentialError(std::string_view message);

}  // namespace inthealth
