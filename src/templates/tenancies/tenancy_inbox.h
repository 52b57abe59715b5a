// The tenancy inbox page: one feed of what passed between landlord and tenants of a tenancy, newest
// first, under the form for a message to the tenant.
#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct TenancyInboxEvent {
  std::chrono::system_clock::time_point OccurredAt{};
  std::string Channel;  // "in_app", "email_out" or "system"
  std::string Kind;
  std::string Title;
  std::string Body;
  std::string LinkPath;  // a path inside the application, or empty
};

struct TenancyInboxData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  std::vector<TenancyInboxEvent> Events;
  std::string Flash;
  std::chrono::system_clock::time_point Now{};  // the moment the page is drawn (event times are relative to it)
};

void TenancyInboxPage(Html& h, const http::RequestContext& ctx, const TenancyInboxData& d);

// The badge colour of a channel: grey for "system", purple for "email_out", indigo otherwise.
std::string channelClass(std::string_view channel);
std::string channelLabel(const http::RequestContext& ctx, std::string_view channel);
// The kind's catalogue text, or the kind itself when the catalogue has none.
std::string inboxKindLabel(const http::RequestContext& ctx, std::string_view kind);
// In New Zealand time: "5 Mar 2025" once six days or more have passed, else "Wed 2:05pm".
std::string fmtInboxTime(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now);

}  // namespace html
