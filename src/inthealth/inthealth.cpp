// The integration health registry.
#include "inthealth/inthealth.h"

#include <mutex>

#include "runtime/go.h"
#include "runtime/log.h"

namespace inthealth {
namespace {

// Matching folds both sides, so the case of these words does not matter; each may stand anywhere
// in the message.
constexpr std::string_view kCredErrorPatterns[] = {
    "401", "403", "unauthorized", "forbidden", "invalid_grant", "invalid_client", "invalid api key"};

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool containsFold(std::string_view text, std::string_view word) {
  if (word.empty()) return true;
  if (word.size() > text.size()) return false;
  // Stops where the word would run past the end of the text, which keeps text[i + k] in range: for
  // "abc" and "bc", i takes 0 and 1.
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < word.size() && lowerASCII(text[i + k]) == lowerASCII(word[k])) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

bool isCredentialError(std::string_view message) {
  for (auto w : kCredErrorPatterns)
    if (containsFold(message, w)) return true;
  return false;
}

Registry::Registry(const std::vector<std::string>& names, Options opts,
                   std::vector<std::shared_ptr<Validator>> validators)
    : opts_(std::move(opts)), validators_(std::move(validators)) {
  // Indexing creates the entry, so a name given both here and by a validator shares one state.
  // Record looks names up with find, so the set of tracked names is fixed once construction ends.
  for (const auto& n : names) states_[n].Name = n;
  for (const auto& v : validators_) {
    std::string n = v->Name();
    states_[n].Name = n;
  }
}

void Registry::Record(std::string_view name, const std::optional<std::string>& err) {
  std::unique_lock lock(mu_);
  auto it = states_.find(name);
  if (it == states_.end()) return;
  State& s = it->second;
  TimePoint now = (opts_.clock ? *opts_.clock : runtime::SystemClock()).Now();
  if (err) {
    s.LastErr = *err;
    s.LastErrAt = now;
    ++s.ConsecutiveFailures;
    // Must run before Healthy is cleared: only the first failure of an outage sets the start, and
    // later ones keep it.
    if (s.Healthy) s.DownSince = now;
    s.Healthy = false;
    logging::Warn("inthealth: integration check failed",
                  {{"name", s.Name}, {"err", *err}, {"consecutive_failures", s.ConsecutiveFailures}});
    // A zero AlertedAt lets the first alert through. With the defaults, failures at minutes 0, 1
    // and 2 alert at minute 2; one at minute 32 is held back, and one at minute 62 or later alerts
    // again.
    bool cooled = s.AlertedAt == TimePoint{} || now - s.AlertedAt >= opts_.alertCooldown;
    if (s.ConsecutiveFailures >= opts_.failuresBeforeAlert && cooled) {
      s.AlertedAt = now;
      if (opts_.alerter)
        runtime::Go("inthealth:alert-down",
                    [a = opts_.alerter, n = s.Name, e = *err, since = s.DownSince] { a->SendDown(n, e, since); });
    }
    return;
  }
  bool wasHealthy = s.Healthy;
  s.Healthy = true;
  s.LastOK = now;
  s.LastErr.clear();
  s.ConsecutiveFailures = 0;
  if (!wasHealthy && opts_.alerter) {
    // Taken before DownSince is reset below, as the outage's start is lost after that.
    auto downtime = std::chrono::duration_cast<std::chrono::nanoseconds>(now - s.DownSince);
    s.AlertedAt = TimePoint{};
    s.DownSince = TimePoint{};
    runtime::Go("inthealth:alert-resolved",
                [a = opts_.alerter, n = s.Name, downtime] { a->SendResolved(n, downtime); });
    logging::Info("inthealth: integration recovered",
                  {{"name", s.Name},
                   {"down_for", std::to_string(std::chrono::round<std::chrono::seconds>(downtime).count()) + "s"}});
  }
}

void Registry::RecordIfCredError(std::string_view name, const std::optional<std::string>& err) {
  // Other failures leave the state untouched, including the failure count.
  if (err && isCredentialError(*err)) Record(name, err);
}

void Registry::CheckAll() {
  for (const auto& v : validators_) {
    if (!v->Enabled()) continue;
    try {
      // Runs without the lock, so a slow probe does not hold up readers; Record takes the lock
      // itself.
      v->Check();
      Record(v->Name(), std::nullopt);
    } catch (const std::exception& e) {
      Record(v->Name(), std::string(e.what()));
    }
  }
}

bool Registry::IsHealthy(std::string_view name) const {
  std::shared_lock lock(mu_);
  auto it = states_.find(name);
  return it == states_.end() || it->second.Healthy;
}

std::optional<State> Registry::StateOf(std::string_view name) const {
  std::shared_lock lock(mu_);
  auto it = states_.find(name);
  if (it == states_.end()) return std::nullopt;
  // The copy is made while the lock is still held, so its fields belong to the same moment.
  return it->second;
}

void Record(Registry* r, std::string_view name, const std::optional<std::string>& err) {
  if (r) r->Record(name, err);
}

void RecordIfCredError(Registry* r, std::string_view name, const std::optional<std::string>& err) {
  if (r) r->RecordIfCredError(name, err);
}

}  // namespace inthealth
