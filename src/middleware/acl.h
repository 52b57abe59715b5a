// Access control after sign-in: acting for another account under a team role and what each role
// may reach, the account-type gates of the property-manager pages, the managed-tenancy tag, and
// the demonstration account's read-only guard.
#pragma once
#include <string>
#include <string_view>

#include "http/router.h"

namespace store {
class Store;
}

namespace middleware {

// The public demonstration account.
inline constexpr std::string_view kDemoOwnerID = "00000000-0000-0000-0000-000000000001";

// Sections only the account owner reaches (never a team member or share visitor), and the bond
// service connection GET /api/bond/connect.
bool aclOwnerOnly(std::string_view path);
// Sections an accountant reaches (read only).
bool aclAccountantAllowed(std::string_view path);
// Pages that change something even by GET: the last path piece is "new", "edit", "delete" or
// "transfer".
bool aclMutationPage(std::string_view path);
// Paths that always run as the signed-in user's own account, whatever account they act for.
bool aclIgnoresActingAs(std::string_view path);

// Turns a request away with a flash key: a partial-page request (HX-Request "true") gets 403 with
// the key as plain text; any other 303 back to the referring page under "/app/" (its query
// replaced by flash=ERR:<key>), or to "/app/?flash=ERR:<key>".
void refuseWithFlash(const http::Request& req, http::Response& res, std::string_view key);

// Acting for another account (X-Acting-As, else the tb_acting_as cookie) under an accepted grant
// of owner_access, limited by the grant's role ("manager", "accountant", "viewer"). A target
// without a grant signs the user out (tb_session everywhere, tb_device, tb_acting_as and
// tb_2fa_pending) with 303 "/login". HEAD counts as a write. db may be null (every lookup fails).
http::Middleware NewACLEnforcer(store::Store* db, std::string appDomain);

// 403 "Forbidden: PM account required" unless the signed-in account is a property manager's.
http::Middleware RequirePMAccount();
http::Middleware RequirePMOnly();
// 403 "Forbidden: agent accounts cannot access this route" for an agent account.
http::Middleware RejectAgent();

// Sets managedNotOwned on "/app/tenancies/<id>..." requests of a property manager whose open
// assignment covers the tenancy's property.
http::Middleware NewManagedModeTagger(store::Store* db);

// Refuses every change (any method but GET, HEAD and OPTIONS; sign-out excepted) by the account
// demoOwnerID: 303, or 200 with HX-Redirect for a partial-page request, to
// "/app/?flashErr=flash.demo_read_only".
http::Middleware DemoReadOnly(std::string demoOwnerID);
// The same rule on the owner JSON API: 403 with {"error": the read-only message}.
http::Middleware DemoReadOnlyAPI(std::string demoOwnerID);
// For a GET that would write for the account or link it to an outside service (the guard lets GETs
// through): true after answering as DemoReadOnly does when ownerID is the demonstration account's.
bool RefuseDemoAccount(const http::Request& req, http::Response& res, std::string_view ownerID);

}  // namespace middleware
