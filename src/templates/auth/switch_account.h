// The account switcher: the user's own account and every account shared with them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct SharedAccount {
  std::string OwnerID;
  std::string OwnerName;
  std::string OwnerEmail;
  std::string Role;
};

struct SwitchAccountData {
  std::string Flash;
  std::string OwnName;
  std::string OwnEmail;
  std::string CurrentActingAs;  // the account acted for, empty on the own account
  std::vector<SharedAccount> SharedAccounts;
};

// "Manager (full access)", "Accountant (financial data only)", "Viewer (read-only)"; any other
// role text as it stands.
std::string roleLabelI18n(const http::RequestContext& ctx, std::string_view role);

void SwitchAccountPage(Html& h, const http::RequestContext& ctx, const SwitchAccountData& d);

}  // namespace html
