// The owner's connection to Tenancy Services' bond service: the RealMe connection flow (connect,
// callback), the sealed tokens with their refresh, the background landlord registration, and the
// bond client every bond operation builds from the connection.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bond/client.h"
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace store {
class Querier;
}

namespace handler {

// The bond service is configured: client id, secret, subscription key, gateway origin and the
// identity provider's two endpoints all set. The self-hosted settings loader sets none of them.
bool bondConfigured(const runtime::Config& cfg);
// Production exactly when AppEnv is "prod"; the sandbox otherwise.
inline bool bondSandbox(const runtime::Config& cfg) { return cfg.AppEnv != "prod"; }
// A client of the bond API acting with the owner's access token.
std::unique_ptr<bond::Client> bondClient(const Handler& h, const std::string& accessToken);

// Whether the owner holds a usable bond-service connection: a bond_connections row whose status
// is not "EXPIRED" and whose token expires more than 5 minutes from now. False when the read fails.
bool hasValidBondConnection(Handler& h, std::string_view ownerID);
// The same test inside the caller's owner read (q.OwnerID()); throws the store's errors.
bool hasValidBondConnection(Handler& h, store::Querier& q);

// No usable access token (no connection, no refresh possible, the refresh refused).
struct NoBondToken : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The owner's access token, refreshed first when it lapses within 5 minutes; a refused refresh
// marks the connection "EXPIRED". Throws NoBondToken with the reason.
std::string getValidBondToken(Handler& h, std::string_view ownerID);
// Seals and stores the token answer on the owner's row (created when absent); the landlord number
// and the registration id of an existing row stay.
void storeBondTokens(Handler& h, std::string_view ownerID, const bond::TokenResponse& t);

// Sends the browser to the identity provider, to come back to returnPath (a path under /app/).
void startBondOAuth(Handler& h, http::Request& req, http::Response& res, std::string_view returnPath);

// What the landlord entered before connecting, carried to the background registration.
struct BondRegOpts {
  std::string choice, lnl, email, name;
};
// Registers the landlord with the service (30-second deadline of its own); the submission id is
// stored on the owner's row. Failures are logged only.
void autoRegisterLandlord(Handler& h, const std::string& ownerID, const std::string& accessToken, const BondRegOpts& o);

void UIBondConnect(Handler& h, http::Request& req, http::Response& res);   // GET /api/bond/connect
void UIBondCallback(Handler& h, http::Request& req, http::Response& res);  // GET /callback/bond, /api/bond/callback

// The shape of an id in a bond page's path: 36 characters, hyphens at 8, 13, 18, 23, hex elsewhere.
bool bondPathID(std::string_view id);
// A service error as a landlord sees it: at most 300 characters (the whole text goes to the log).
std::string bondErrorForFlash(std::string_view err);

}  // namespace handler
