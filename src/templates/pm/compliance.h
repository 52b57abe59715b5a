// The property manager's business compliance checklist.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct PMComplianceItem {
  std::string ID, Title, Category;
  bool Checked = false;
  std::optional<std::string> Notes, ExpiryDate;  // ExpiryDate "YYYY-MM-DD"
  int ReminderDays = 30;
  // "expired", "warning", "ok", or "" without an expiry date: set by the handler from the manager's
  // local date (pmComplianceExpiryState).
  std::string ExpiryState;
};

// The expiry state on a local date: calendar days from today to the expiry date; below 0
// "expired", at most reminderDays "warning", else "ok"; "" without a readable expiry date.
std::string pmComplianceExpiryState(const std::optional<std::string>& expiry, int reminderDays, std::string_view today);

void PMCompliancePage(Html& h, const http::RequestContext& ctx, const std::vector<PMComplianceItem>& items,
                      std::string_view flash);

}  // namespace html
