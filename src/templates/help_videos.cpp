// The help-video catalogue behind one read-write lock.
#include "templates/help_videos.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "runtime/log.h"

namespace html {
namespace {

// std::less<> keeps the keys in byte order and allows lookups by string_view.
using Table = std::map<std::string, HelpVideoEntry, std::less<>>;

// Returns a fresh table on each call, so first use and ResetHelpVideos start from the same rows.
Table builtIn() {
  // Only the properties page has a video out of the box; the operator sets the others.
  return Table{
      {"getting-started", {"", "Getting started"}},
      {"properties", {"", "Managing properties"}},
      {"tenants", {"", "Managing tenants"}},
      {"tenancies", {"", "Tenancies and rent"}},
      {"bank-connect", {"", "Connecting your bank"}},
      {"bank-csv", {"", "Importing bank CSV"}},
      {"transactions", {"", "Matching transactions"}},
      {"inspections", {"", "Running inspections"}},
      {"documents", {"", "Uploading documents"}},
      {"expenses", {"", "Tracking expenses"}},
      {"reminders", {"", "Using reminders"}},
      {"tribunal", {"", "Tribunal preparation"}},
      {"arrears", {"", "Understanding arrears"}},
      {"reports", {"", "Reports and tax"}},
      {"applicants", {"", "Screening applicants"}},
      {"letters", {"", "Sending notices"}},
      {"esign", {"", "Digital signing"}},
      {"settings", {"", "Account settings"}},
  };
}

// Guards both table() and channel(): lookups take it shared, changes take it exclusively. The two
// accessors do not lock, so a caller must hold mu for as long as it uses the reference they
// return.
std::shared_mutex mu;
// Built on the first call. C++ runs that initialisation once even when several readers arrive
// together under the shared lock.
Table& table() {
  static Table t = builtIn();
  return t;
}
std::string& channel() {
  static std::string c;
  return c;
}

}  // namespace

// Tests explicit byte ranges, so the result does not depend on the locale.
bool validHelpVideoID(std::string_view id) {
  if (id.empty()) return true;
  if (id.size() != 11) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The id is checked before anything is locked or changed. The page key is not checked: an unknown
// one adds a row.
bool SetHelpVideo(std::string_view pageKey, std::string_view videoID, std::string_view title) {
  if (!validHelpVideoID(videoID)) {
    logging::Warn("help_videos: invalid video id refused", {{"page_key", std::string(pageKey)}});
    return false;
  }
  std::unique_lock lock(mu);
  table().insert_or_assign(std::string(pageKey), HelpVideoEntry{std::string(videoID), std::string(title)});
  return true;
}

// The result is copied while the lock is held, so it outlives a later replacement of the entry.
std::string HelpVideoID(std::string_view pageKey) {
  std::shared_lock lock(mu);
  auto it = table().find(pageKey);
  return it == table().end() ? "" : it->second.ID;
}

// The fallback is for unknown keys only; an entry stored with an empty title gives "".
std::string HelpVideoTitle(std::string_view pageKey) {
  std::shared_lock lock(mu);
  auto it = table().find(pageKey);
  return it == table().end() ? "Help video" : it->second.Title;
}

std::vector<HelpVideoRow> AllHelpVideos() {
  std::shared_lock lock(mu);
  std::vector<HelpVideoRow> out;
  out.reserve(table().size());
  for (const auto& [k, e] : table()) out.push_back({k, e});
  return out;
}

// Leaves the channel as it is; only the table is rebuilt.
void ResetHelpVideos() {
  std::unique_lock lock(mu);
  table() = builtIn();
}

void SetHelpVideoChannel(std::string_view url) {
  std::unique_lock lock(mu);
  channel() = std::string(url);
}

std::string HelpVideoChannel() {
  std::shared_lock lock(mu);
  return channel();
}

}  // namespace html
