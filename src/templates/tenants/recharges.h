// The utility recharge pages of a tenancy (list, new, detail) and the recharge e-mail.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct TenantRechargeRow {
  std::string ID, PeriodStart, PeriodEnd, Status;
  std::int64_t TotalCents = 0;
};

struct TenantRechargeListData {
  std::string TenancyID, PropertyAddress, TenantName, TenantEmail;
  std::vector<TenantRechargeRow> Recharges;
  std::string Flash;
};

struct TenantRechargeItem {
  std::string Vendor, BillKind, Description;
  std::int64_t AmountCents = 0;
};

// One row of the new-recharge form as typed.
struct RechargeFormRow {
  std::string Vendor, BillKind, Description, Amount;
};

struct TenantRechargeFormData {
  std::string TenancyID, PropertyAddress, TenantName;
  std::string PeriodStart, PeriodEnd;  // as typed
  std::vector<RechargeFormRow> Rows;   // as typed; the form shows at least six
  std::string ErrMsg;
};

struct TenantRechargeDetailData {
  std::string TenancyID, RechargeID, PropertyAddress, TenantName, TenantEmail, PeriodStart, PeriodEnd, Status;
  std::int64_t TotalCents = 0;
  std::string SentAt, PaidAt;  // New Zealand time, "05 Mar 2025 03:07pm"; empty when not set
  std::vector<TenantRechargeItem> Items;
  std::string Flash;
};

// The one money format (model::FormatMoneyCents): "$1,234.50", "$80".
std::string rechargeDollars(std::int64_t cents);

void TenantRechargeListPage(Html& h, const http::RequestContext& ctx, const TenantRechargeListData& d);
void TenantRechargeFormPage(Html& h, const http::RequestContext& ctx, const TenantRechargeFormData& d);
void TenantRechargeDetailPage(Html& h, const http::RequestContext& ctx, const TenantRechargeDetailData& d);
// The whole HTML document of the recharge mail, in English.
void TenantRechargeEmail(Html& h, std::string_view tenantName, std::string_view propertyAddress,
                         std::string_view periodStart, std::string_view periodEnd, std::int64_t totalCents,
                         const std::vector<TenantRechargeItem>& items, std::string_view ownerName);

}  // namespace html
