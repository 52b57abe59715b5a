// The feature-request board of the application shell.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct FeedbackItem {
  std::string ID, Title, Description, Status, AdminResponse;
  long VoteCount = 0;
  std::chrono::system_clock::time_point CreatedAt{};
  bool Voted = false;
  bool IsMine = false;
  bool Visible = true;  // false: held back by moderation; only its author lists it
};

struct FeedbackPageData {
  std::vector<FeedbackItem> Items;
  std::string Flash, Search, StatusFilter;
  bool ShowMine = false;
  std::chrono::system_clock::time_point Now{};
};

// The status's label ("Open", ...; an unknown status shows as it stands) and badge colours.
std::string feedbackStatusLabel(const http::RequestContext& ctx, const std::string& status);
std::string feedbackStatusColor(const std::string& status);
// "59m ago", "1h ago", "29d ago"; from 30 days the UTC creation date, "5 Mar 2025".
std::string feedbackTimeAgoI18n(const http::RequestContext& ctx, std::chrono::system_clock::time_point created,
                                std::chrono::system_clock::time_point now);

void FeedbackPage(Html& h, const http::RequestContext& ctx, const FeedbackPageData& d);

}  // namespace html
