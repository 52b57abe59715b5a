// The tenant's pages in the applicant portal: the my-tenancy page (one card per active tenancy with
// rent, bond, inspections, documents, messages, maintenance requests, receipts and payments) and the
// page functions its cards use.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct TenantPaymentRow {
  std::string TxnID;
  std::string Date;  // YYYY-MM-DD
  std::int64_t AmountCents = 0;
  std::string Description;
};

struct TenantBondStatus {
  std::int64_t AmountCents = 0;
  std::string Reference;
  bool Lodged = false;
  // The property's bond rules: who holds bonds and the lodgement period in words.
  std::string Authority;      // "Tenancy Services (MBIE)"; empty where the rules name none
  std::string LodgementText;  // "within 23 working days"
};

struct TenantMaintRow {
  std::string ID, Title, Priority, Status, CreatedAt;
};

struct TenantInspectionRow {
  std::string ID, Date, Type, Status;
  bool SignoffRequested = false;
  bool TenantAcknowledged = false;
};

struct TenantDocRow {
  std::string ID, Filename, DocType, Date;
};

struct TenantMessageRow {
  bool FromTenant = false;
  std::string Body, When;
};

struct TenantRentStatus {
  std::string TenancyID;
  std::string PropertyAddress;
  double PropertyLat = 0, PropertyLng = 0;
  std::string OwnerName;
  // The rent in force: its weekly figure, and the amount per period of Frequency as it was set (0:
  // not recorded).
  std::int64_t WeeklyRentCents = 0;
  std::int64_t RentCentsPerPeriod = 0;
  std::string Frequency = "weekly";
  std::int64_t ArrearsCents = 0, ExpectedCents = 0, PaidCents = 0;
  long DaysInArrears = 0;
  // A tenancy that has not started on its property's today: its start ("YYYY-MM-DD"); empty once
  // it has. The first rent it owes: its due date ("YYYY-MM-DD", empty when none is due) and amount.
  std::string StartsOn;
  std::string FirstDueDate;
  std::int64_t FirstDueCents = 0;
  std::vector<TenantPaymentRow> RecentPayments;  // this tenancy's, newest first
  std::vector<TenantMaintRow> MaintRequests;
  std::vector<TenantInspectionRow> Inspections;
  std::vector<TenantDocRow> Documents;
  std::vector<TenantMessageRow> Messages;  // oldest first
  // A refused message: its words under the box and the text as typed.
  std::string MessageError, TypedMessage;
  TenantBondStatus Bond;
  std::string ReceiptPref = "unset";
  bool ReceiptsEffective = false;
  std::string ReceiptsEffectiveSource;  // tenant_optin, tenant_optout, ll_default_on, ll_default_off
};

// A date of the tenancy as the tenant reads it: "2027-02-01" -> "1 Feb 2027"; other text unchanged.
std::string tenantDateText(std::string_view ymd);
// Money with every thousand grouped and the cents always written: -150 -> "-$1.50".
std::string tenantCentsToStr(std::int64_t cents);
// "/apply/neighbourhood?address=..." (query-escaped), with "&lat=..&lng=.." when both are non-zero.
std::string tenancyNeighbourhoodURL(const TenantRentStatus& s);
// The colour classes of a maintenance status badge.
std::string_view tenantMaintStatusBadgeClass(std::string_view status);
// Arrears, an unlodged bond and inspections awaiting sign-off, over all tenancies.
int needsAttentionCount(const std::vector<TenantRentStatus>& statuses);

void TenantPortalTenancyPage(Html& h, const http::RequestContext& ctx, const std::vector<TenantRentStatus>& statuses);

}  // namespace html
