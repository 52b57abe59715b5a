// Router construction: the four routers (landlord application, applicant portal, property-manager
// public site, listings board) and the dispatcher that picks one by the request's Host.
#pragma once
#include "handler/handler.h"
#include "http/router.h"
#include "http/server.h"
#include "runtime/config.h"

namespace server {

// Loads the document signer (SigningKeyPath; a failure is logged and leaves h.Signer unset),
// builds the four routers over h.DB and returns the dispatcher: "apply." and "apply-au." + AppDomain
// go to the applicant router, "pm." + AppDomain to the property-manager router, "listings." +
// AppDomain to the listings router, every other host to the landlord router. Never fails.
http::HandlerFunc buildRouter(const runtime::Config& cfg, handler::Handler& h);

// Requests whose whole path through the routers does no blocking work (embedded static files,
// icons, fixed well-known answers, /healthz answered from its monitor): the server runs these on
// its network thread instead of handing them to the worker pool.
bool RunsOnNetworkThread(const http::Request& req);
// Requests whose handler checks a password against its hash (the sign-in posts of the site, the
// JSON API, the applicants' portal and the console): these run on the server's own small lane.
bool ChecksAPassword(const http::Request& req);

// Routes whose body may exceed the server's general limit: the cloud's uploads of an instance's
// account archive and migration document (500 MiB, 15 minutes to arrive). Past 1 MiB such a body
// goes to a temporary file instead of memory (the handlers read it from there).
std::optional<http::ServerOptions::BodyAllowance> BodyAllowanceFor(std::string_view method, std::string_view path);

}  // namespace server
