// Utility recharges of a tenancy: pages and posts under /app/tenancies/{id}/recharges.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UITenancyRechargesList(Handler& h, http::Request& req, http::Response& res);
void UITenancyRechargeNew(Handler& h, http::Request& req, http::Response& res);
// Stores a draft with its lines and total; dates must be real dates in order, each line's amount
// is read by the house money reader (a vendor with an unreadable amount returns the form as typed).
void UITenancyRechargeCreate(Handler& h, http::Request& req, http::Response& res);
void UITenancyRechargeView(Handler& h, http::Request& req, http::Response& res);
// Claims the draft (draft -> sent, one guarded row), mails the primary tenant within the request
// and gives the claim back when the mail is refused or cannot go.
void UITenancyRechargeSend(Handler& h, http::Request& req, http::Response& res);
void UITenancyRechargeMarkPaid(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
