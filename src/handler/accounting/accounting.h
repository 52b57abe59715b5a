// The accounting area's cloud pages: the Xero connection (connect, callback, disconnect), the
// Xero tab with sync now and the push audit, Xero's webhook, and team access for accountants and
// viewers. The self-hosted edition has none of them.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/settings/xero/connect: the state and owner cookies, then 302 to Xero's authorisation.
void XeroConnect(Handler& h, http::Request& req, http::Response& res);
// GET /xero/callback and /callback/xero (public): the code exchange, the organisation, the tokens.
void XeroCallback(Handler& h, http::Request& req, http::Response& res);
// POST /app/settings/xero/disconnect: the owner's rows deleted, the connections revoked in the background.
void XeroDisconnect(Handler& h, http::Request& req, http::Response& res);
// GET /app/accounting/xero.
void UIAccountingXero(Handler& h, http::Request& req, http::Response& res);
// POST /app/accounting/xero/sync-now: starts the background run.
void UIAccountingXeroSyncNow(Handler& h, http::Request& req, http::Response& res);
// GET /app/accounting/xero/audit: the newest 50 push claims.
void UIAccountingXeroAudit(Handler& h, http::Request& req, http::Response& res);
// POST /xero/webhook and /callback/xero/webhook (public): signed deliveries of Xero's events.
void XeroWebhook(Handler& h, http::Request& req, http::Response& res);

// GET /app/accounting/team: the invitation form, members and pending invitations, the roles box.
void UIAccountingTeam(Handler& h, http::Request& req, http::Response& res);
// POST /app/accounting/team/invite (email, role): the invitation and its e-mail.
void UIAccountingTeamInvite(Handler& h, http::Request& req, http::Response& res);
// POST /app/accounting/team/revoke (access_id): the member's access removed.
void UIAccountingTeamRevoke(Handler& h, http::Request& req, http::Response& res);
// POST /app/accounting/team/cancel (invitation_id): a pending invitation removed.
void UIAccountingTeamCancel(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
