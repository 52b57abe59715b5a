// The one resolver of the law and the zone a page states: the property or tenancy the page is
// about, else the signed-in account. The request's host and path choose only the public site's
// country (ForSite); they never decide the law shown to a signed-in user.
#pragma once
#include <string_view>
#include <vector>

#include "http/context.h"
#include "http/router.h"
#include "jurisdiction/config.h"

namespace store {
class Querier;
class Store;
}  // namespace store

namespace jurisdiction {

// The public site's record, as country detection read it from the host and path; New Zealand's
// when detection did not run.
const Config& ForSite(const http::RequestContext& ctx);

// The signed-in account's record where the context holds it for the context's account (set where
// the session is read, or by ResolveAccount); the site's record otherwise (a signed-out visitor).
const Config& ForAccount(const http::RequestContext& ctx);

// Puts an account's stored jurisdiction code ("" is New Zealand) on the context.
void SetAccount(http::RequestContext& ctx, std::string_view ownerID, std::string_view storedCode);

// The record of an account, read from its owners row outside any scope: New Zealand's for an
// unknown account. Throws the store's errors (a failed read is never answered with other law).
const Config& ForAccountID(store::Store& db, std::string_view ownerID);

// ForAccount, reading the account's row when the context does not hold it for its account yet
// (and keeping it there). A context without an account gives the site's record.
const Config& ResolveAccount(store::Store& db, http::RequestContext& ctx);

// Inside the caller's owner scope: the record of one of the scope owner's properties, or of the
// property of one of its tenancies. Throws store::NotFound for an id that is not the owner's.
const Config& ForPropertyID(store::Querier& q, std::string_view propertyID);
const Config& ForTenancyID(store::Querier& q, std::string_view tenancyID);

// The jurisdictions an account holds, for the pages about the account as a whole (help centre,
// letter library, arrears guide): those of its own properties and, for a property manager, of the
// properties under an open management assignment to it, in the order of All(); the account's own
// record when it holds no property. Read in the operator's read-only scope, each half naming the
// account. Throws the store's errors.
std::vector<const Config*> HeldByAccount(store::Store& db, std::string_view ownerID);

// Of the jurisdictions held, the one whose code is `chosen` (a chooser's choice, matched in any
// case); else the account's own record when it is held; else the first held.
const Config& ChooseHeld(const std::vector<const Config*>& held, std::string_view chosen, const Config& account);

// After the session (and any acting-as switch) has decided the account: makes sure the context
// holds that account's record. A failed read answers 503, never a page under another law.
http::Middleware AccountMiddleware(store::Store* db);

}  // namespace jurisdiction
