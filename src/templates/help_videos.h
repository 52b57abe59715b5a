// The help-video catalogue: page key -> video id at YouTube and title. Built-in rows at start,
// overlaid from the database at start-up and edited live from the operator console.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace html {

struct HelpVideoEntry {
  std::string ID;  // video id; empty: the page has no video
  std::string Title;
};

struct HelpVideoRow {
  std::string PageKey;
  HelpVideoEntry Entry;
};

// True for an empty id (no video) or exactly 11 characters of [A-Za-z0-9_-]. Only such ids
// reach the page, where the browser builds the player address from them.
bool validHelpVideoID(std::string_view id);

// Sets the entry of the page key (replacing both fields, or adding the key). An id that is not
// valid is refused: the table is unchanged and the result is false.
bool SetHelpVideo(std::string_view pageKey, std::string_view videoID, std::string_view title);
// The entry's id, "" for an unknown key.
std::string HelpVideoID(std::string_view pageKey);
// The entry's title, "Help video" for an unknown key.
std::string HelpVideoTitle(std::string_view pageKey);
// A copy of every entry, sorted by page key in byte order.
std::vector<HelpVideoRow> AllHelpVideos();
// Puts back the built-in rows alone (tests).
void ResetHelpVideos();

// The operator's channel on YouTube behind every player's "More videos" link, set once as the
// routes are built (the HELP_VIDEOS_CHANNEL_URL setting); empty, the default: no link.
void SetHelpVideoChannel(std::string_view url);
std::string HelpVideoChannel();

}  // namespace html
