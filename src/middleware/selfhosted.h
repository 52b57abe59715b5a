// Edition-dependent request handling: the self-hosted flag on every request of that edition, and
// the cloud's guard for accounts whose data now lives in a self-hosted instance.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "http/router.h"
#include "runtime/clock.h"

namespace store {
class Store;
}

namespace middleware {

// Marks every request as one of the self-hosted edition (req.ctx.selfHosted).
http::Middleware SetSelfHosted();
bool IsSelfHosted(const http::RequestContext& ctx);

// What the cloud knows of an account: whether its data lives in a self-hosted instance, and that
// instance's address ("" when unknown).
struct SHAccount {
  bool servedByInstance = false;
  std::string baseURL;
};
// Reads the account; throws on a failed read (the guard then lets the request pass).
using SHAccountLookup = std::function<SHAccount(const std::string& ownerID)>;
// The cloud schema's lookup: owners.plan = 'self_hosted' marks the account; the address is the
// non-NULL base_url of its most recently seen self_hosted_machines row.
SHAccountLookup StoreSHAccountLookup(store::Store& db);
// The two columns of that lookup for the owners row o (the mark, then the address), for a
// statement that reads the row for more than the guard; the address is read only for a marked
// account. Runs in an admin scope (the machines are read across accounts).
std::string SHAccountColumnsSQL(std::string_view o);

inline constexpr std::string_view kSHReturnCookie = "sh_return_url";
inline constexpr int kSHReturnMaxAge = 3600;

// The sh_return_url value: the https address, signed with the secret key and bound to the owner
// and an expiry one hour after now.
std::string signSHReturnURL(std::string_view secretKey, std::string_view ownerID, std::string_view url,
                            runtime::TimePoint now);
// The address in a value made by signSHReturnURL for this owner that has not expired; "" otherwise.
std::string verifySHReturnURL(std::string_view secretKey, std::string_view ownerID, std::string_view value,
                              runtime::TimePoint now);

// Paths the cloud still serves for an account served by an instance.
bool shCloudPassPath(std::string_view path);
// Sends the browser to target: 204 with HX-Redirect for a partial-page request (any non-empty
// HX-Request), else 303.
void shRedirect(http::Response& res, const http::Request& req, const std::string& target);

// The cloud edition's guard, installed after authentication (it reads req.ctx.ownerID): page
// views of an account served by an instance are sent to the instance, changes are refused with
// 403, except on the pass paths. The account's facts come from the request when the session's
// read gave them for this account (req.ctx.accountFactsOf), else from the lookup.
// The remembered address (cookie sh_return_url) is only believed
// when its signature verifies for the signed-in owner.
http::Middleware NewSHCloudGuard(SHAccountLookup lookup, std::string secretKey,
                                 const runtime::Clock& clock = runtime::SystemClock());

}  // namespace middleware
