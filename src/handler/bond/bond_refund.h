// Returning a bond: the direct refund to Tenancy Services, the refund claim the landlord itemises
// and proposes to the tenant, and the tenant's answer through the mailed link. A tenancy's refund
// is kept as a claim row, so either road refuses a second refund of the same bond.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIBondRefundPage(Handler& h, http::Request& req, http::Response& res);    // GET  /app/tenancies/{id}/bond-refund
void UIBondRefundSubmit(Handler& h, http::Request& req, http::Response& res);  // POST /app/tenancies/{id}/bond-refund

void UIBondClaimPage(Handler& h, http::Request& req, http::Response& res);          // GET  .../bond-claim
void UIBondClaimAddDeduction(Handler& h, http::Request& req, http::Response& res);  // POST .../bond-claim/deduction
void UIBondClaimDeleteDeduction(Handler& h, http::Request& req,
                                http::Response& res);                          // POST .../deduction/{did}/delete
void UIBondClaimPropose(Handler& h, http::Request& req, http::Response& res);  // POST .../bond-claim/propose
void UIBondClaimRevise(Handler& h, http::Request& req, http::Response& res);   // POST .../bond-claim/revise
void UIBondClaimLodge(Handler& h, http::Request& req, http::Response& res);    // POST .../bond-claim/lodge

void UIBondRefundTenantPage(Handler& h, http::Request& req, http::Response& res);     // GET  /bond-refund/{token}
void UIBondRefundTenantRespond(Handler& h, http::Request& req, http::Response& res);  // POST /bond-refund/{token}

}  // namespace handler
