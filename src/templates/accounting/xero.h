// The accounting area's Xero tab (not configured, connect, or the connected organisation with its
// health and last sync) and its push audit.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include <chrono>
#include "http/context.h"
#include "templates/html.h"

namespace html {

using Time = std::chrono::system_clock::time_point;

struct XeroSyncData {
  bool Configured = false;
  bool Connected = false;
  std::string TenantID, TenantName;
  Time ConnectedAt{}, UpdatedAt{}, TokenExpiresAt{};
  std::string HealthStatus;  // "ok", "warn"; empty when not connected
  std::optional<Time> LastSyncAt;
  long long SyncCount = 0;
  std::string LastSyncHuman;  // "today", "1 day ago", "12 days ago"
};

struct XeroPushedRecord {
  std::string Kind, Key, XeroID;
  Time PushedAt{};
};
struct XeroAuditData {
  bool Configured = false;
  std::vector<XeroPushedRecord> Records;
};

void AccountingXeroPage(Html& h, const http::RequestContext& ctx, const XeroSyncData& d);
void AccountingXeroAuditPage(Html& h, const http::RequestContext& ctx, const XeroAuditData& d);

// "7 Mar 2025" and "7 Mar 2025 09:05" of a UTC time.
std::string xeroDay(Time t);
std::string xeroDayTime(Time t);

}  // namespace html
