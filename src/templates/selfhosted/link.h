// The pages of the link between a self-hosted instance and the cloud: the cloud owner's list of
// linked instances with its link codes, and the instance's own cloud page.
#pragma once
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct LinkedInstanceRow {
  std::string ID, ShortID, Version, LastSeen;  // LastSeen: UTC "YYYY-MM-DD HH:MM", "" never
  long long Properties = 0, Tenants = 0, Tenancies = 0, Documents = 0;
};

struct InstancesPageData {
  bool Enabled = false;  // the cloud serves the link
  std::vector<LinkedInstanceRow> Rows;
  std::string NewCode;  // shown once, right after it was made
  std::string Flash;
};

struct SHCloudPageData {
  std::string Account;       // the linked cloud account; "" not linked
  std::string LastCheckin;   // RFC 3339, "" never
  std::string GrantExpires;  // RFC 3339, "" none
  std::string Transport;     // "SMTP", "Cloud relay" or "None"
  std::string LastError;     // the last failure talking to the cloud
  std::string CloudURL;
};

void InstancesPage(Html& h, const http::RequestContext& ctx, const InstancesPageData& d);
void SHCloudPage(Html& h, const http::RequestContext& ctx, const SHCloudPageData& d);

}  // namespace html
