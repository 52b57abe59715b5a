// The dispatcher by host, and what every router shares: the start of its chain, its shared
// routes, the jurisdiction middleware and the edition switch for rate limiters.
#include "server/router.h"

#include <filesystem>

#include "antispam/antispam.h"
#include "auth/cookies.h"
#include "auth/token.h"
#include "handler/guards.h"
#include "handler/health.h"
#include "handler/inspections/tenant_signup.h"
#include "handler/language.h"
#include "handler/public/help.h"
#include "handler/public/pm_profiles.h"
#include "http/server.h"
#include "jurisdiction/detect.h"
#include "middleware/chain_start.h"
#include "middleware/error_pages.h"
#include "middleware/flash.h"
#include "middleware/geo.h"
#include "middleware/hosts.h"
#include "middleware/ratelimit.h"
#include "middleware/sticky_primary.h"
#include "migration/zip_import.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/signer.h"
#include "server/routes.h"
#include "server/static_files.h"
#include "store/replica.h"
#include "store/store.h"
#include "templates/help_videos.h"

namespace server {
namespace {

// An empty object is valid JSON, so clients asking for these documents get a readable answer that
// grants nothing instead of a 404. They may keep it for a day (86400 seconds).
void wellKnownJSON(http::Request&, http::Response& res) {
  res.headers.Set("Content-Type", "application/json");
  res.headers.Set("Cache-Control", "public, max-age=86400");
  res.body = "{}";
}

// The signing key; only a self-hosted instance makes one when it has none (a cloud node making its
// own would sign with a key no other node knows). Public keys of replaced keys, one a line in
// "signing.retired" beside the key file, keep verifying what those keys signed.
void loadSigner(const runtime::Config& cfg, handler::Handler& h) {
  // No configured path is a valid state: h.Signer stays null and nothing is logged.
  if (cfg.SigningKeyPath.empty()) return;
  try {
    auto signer =
        runtime::Signer::LoadFromFile(cfg.SigningKeyPath, cfg.IsSelfHosted() ? runtime::KeyFileMissing::Generate
                                                                             : runtime::KeyFileMissing::Fail);
    std::filesystem::path retired = std::filesystem::path(cfg.SigningKeyPath).parent_path() / "signing.retired";
    // With an error code the check does not throw, so a missing list of retired keys simply reads
    // as false.
    std::error_code ec;
    if (std::filesystem::is_regular_file(retired, ec)) {
      size_t n = signer->AddRetiredKeys(runtime::readFile(retired.string()));
      logging::Info("signing: retired keys loaded", {{"count", std::to_string(n)}});
    }
    logging::Info("signing: loaded key", {{"fingerprint", signer->Fingerprint()}});
    // Set last, after the retired keys are in. An exception from either file therefore leaves
    // h.Signer null instead of holding a signer that lacks its old keys.
    h.Signer = std::shared_ptr<const runtime::Signer>(std::move(signer));
  } catch (const std::exception& e) {
    logging::Error("signing: failed to load key", {{"path", cfg.SigningKeyPath}, {"err", e.what()}});
  }
}

}  // namespace

// The edition is looked at once, when the chain is built. In the self-hosted edition the given
// middleware is dropped for one that just calls next.
http::Middleware unlessSelfHosted(const runtime::Config& cfg, http::Middleware m) {
  if (!cfg.IsSelfHosted()) return m;
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) { next(req, res); };
}

middleware::Limits& limits(const RouterDeps& d) { return handler::rateLimits(d.h); }

// The cast gives null when CloudDB is unset or is not a ReadPool, so StickyPrimary is handed a
// pool only where there is one.
http::Middleware stickyPrimary(const RouterDeps& d) {
  return middleware::StickyPrimary(dynamic_cast<const store::ReadPool*>(d.h.CloudDB), d.h.Clock);
}

http::Middleware globalRateLimit(const RouterDeps& d) {
  return unlessSelfHosted(d.cfg, middleware::RateLimitGlobal(limits(d), {d.cfg.SecretKey, d.h.Clock}));
}

std::shared_ptr<middleware::GeoBlocker> newGeoBlocker(const RouterDeps& d) {
  const runtime::Config& cfg = d.cfg;
  middleware::GeoOptions o;
  o.countryDBPath = cfg.GeoIPPath;
  o.allowedCountries = cfg.AllowedCountries;
  o.domain = cfg.AppDomain;
  if (cfg.IsSelfHosted()) {
    // The address the instance listens on and prints at start-up (its certificate names it): a
    // page of another site cannot be served under it, so it is as safe as the host name.
    o.extraHosts.push_back(http::ServerOptions().address);
    if (!cfg.PublicBaseURL.empty()) {
      std::string host = cfg.PublicBaseURL;
      if (size_t scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
      o.extraHosts.push_back(host.substr(0, host.find_first_of("/?#")));
    }
  }
  if (cfg.AppEnv == "test") o.extraHosts.insert(o.extraHosts.end(), {"localhost", "127.0.0.1"});
  o.asnDBPath = cfg.GeoIPASNPath;
  o.asnMode = cfg.HostingASNMode;
  o.stripNoAcceptLang = cfg.AppEnv == "prod";
  o.clock = d.h.Clock;
  // A session counts only when its token verifies.
  o.signedIn = [secret = cfg.SecretKey, &h = d.h](const http::Request& req) {
    // A missing cookie, an empty one and a token that fails verification all count as signed out.
    // The key was copied when the closure was made, so a later change to the configuration does
    // not reach it.
    auto c = req.Cookie(auth::kSessionCookie);
    return c && !c->empty() && auth::VerifyToken(*c, secret, h.clock()).has_value();
  };
  return std::make_shared<middleware::GeoBlocker>(std::move(o));
}

// The closure holds the blocker as well as the middleware made from it, so the blocker lives at
// least as long as the chain that uses it.
http::Middleware geoGate(std::shared_ptr<middleware::GeoBlocker> g) {
  auto gate = g->Middleware();
  return [g, gate](http::Request& req, http::Response& res, const http::HandlerFunc& next) { gate(req, res, next); };
}

// The setting counts only when it is exactly "NZ" or "AU"; "au" or a state code such as "QLD" is
// treated like no setting.
http::Middleware jurisdictionMiddleware(const runtime::Config& cfg) {
  if (cfg.DefaultJurisdiction == "NZ" || cfg.DefaultJurisdiction == "AU")
    return jurisdiction::DetectMiddlewareWithDefault(cfg.DefaultJurisdiction);
  return jurisdiction::DetectMiddleware();
}

void useChainStart(http::Router& r, const RouterDeps& d) {
  for (const auto& m : d.chainStart) r.Use(m);
}

// The target is copied into the closure because the view may point at text that is gone by the
// time a request arrives.
http::HandlerFunc redirectTo(std::string_view target, int code) {
  return [target = std::string(target), code](http::Request&, http::Response& res) { res.Redirect(target, code); };
}

void wellKnownAndIconRoutes(http::Router& r) {
  auto touchIcon = embeddedFile("apple-touch-icon.png", "image/png", "public, max-age=604800");
  r.Get("/apple-touch-icon.png", touchIcon);
  r.Get("/apple-touch-icon-precomposed.png", touchIcon);
  r.Get("/.well-known/traffic-advice", wellKnownJSON);
  r.Get("/.well-known/apple-app-site-association", wellKnownJSON);
  r.Get("/apple-app-site-association", wellKnownJSON);
}

void sharedRoutes(http::Router& r, const RouterDeps& d) {
  r.HandleAny("/static/*", cachedStatic(staticFile));
  r.Get("/favicon.ico", embeddedFile("favicon.ico", "image/x-icon", "public, max-age=604800"));
  wellKnownAndIconRoutes(r);
  r.Get("/healthz", bind(d.h, handler::Health));
  r.Get("/healthz/live", bind(d.h, handler::Live));
  r.Get("/set-language/{locale}", bind(d.h, handler::UISetLanguage));
}

// Method and path must match exactly; for anything else nullopt leaves the server's general limit
// in force.
std::optional<http::ServerOptions::BodyAllowance> BodyAllowanceFor(std::string_view method, std::string_view path) {
  constexpr std::uint64_t kUploadInMemoryMax = 1 << 20;
  if (method == "POST" && (path == "/app/account/import-self-hosted" || path == "/api/sh/data-import"))
    return http::ServerOptions::BodyAllowance{migration::kZipImportMaxBody, std::chrono::minutes(15),
                                              kUploadInMemoryMax};
  return std::nullopt;
}

// The list must stay in step with what the routes do: a path added here whose handler blocks would
// hold up the other connections of its network thread.
bool RunsOnNetworkThread(const http::Request& req) {
  if (req.method != "GET" && req.method != "HEAD") return false;
  // A crawler the geo gate may verify by DNS waits on the worker pool, never on a network thread.
  if (middleware::MayCheckCrawlerDNS(req.Header("User-Agent"))) return false;
  std::string_view p = req.path;
  if (p.starts_with("/static/")) return true;
  return p == "/healthz" || p == "/healthz/live" || p == "/favicon.ico" || p == "/robots.txt" || p == "/sw.js" ||
         p == "/apple-touch-icon.png" || p == "/apple-touch-icon-precomposed.png" ||
         p == "/.well-known/traffic-advice" || p == "/.well-known/apple-app-site-association" ||
         p == "/apple-app-site-association";
}

bool ChecksAPassword(const http::Request& req) {
  if (req.method != "POST") return false;
  std::string_view p = req.path;
  // The suffix takes in the sign-in of the site, the API and the portal alike. "/app/auth/login/x"
  // and "/overlord/login/2fa" do not match.
  return p.ends_with("/auth/login") || p == "/overlord/login";
}

http::HandlerFunc buildRouter(const runtime::Config& cfg, handler::Handler& h) {
  // Runs first, so that h.Signer is settled before any router is built over h.
  loadSigner(cfg, h);
  // Test runs post forms the moment they are rendered.
  if (cfg.AppEnv == "test") antispam::SetMinAge(std::chrono::milliseconds(0));
  handler::InitHelpVideosFromDB(h);
  html::SetHelpVideoChannel(cfg.HelpVideoChannelURL);
  handler::registerInspectionTenantSignup();
  handler::registerPMEnquiryKind();
  // The list is the order of the chain. Recoverer and UnavailableAs503 stand after RequestLog and
  // ErrorPages, so those two see the answer made from a failure. The struct itself is gone when
  // this function returns, so no closure that lives on may refer to it.
  RouterDeps d{h.DB,
               cfg,
               h,
               {middleware::RequestID(), middleware::RealIP(middleware::TrustedProxies(cfg.TrustedProxies)),
                middleware::RequestLog(), middleware::HostOnlyCookiesOffDomain(cfg.AppDomain), middleware::ErrorPages(),
                middleware::Recoverer(), middleware::UnavailableAs503(),
                middleware::SignedFlashes(cfg.SecretKey, cfg.AppDomain, h.clock())}};
  http::HandlerFunc landlord = buildLandlordRouter(d);
  http::HandlerFunc applicant = buildApplicantRouter(d);
  http::HandlerFunc pm = buildPMPublicRouter(d);
  http::HandlerFunc listings = buildListingsRouter(d);
  // The closure owns a copy of the domain and of the four routers. The landlord router comes last
  // because it takes whatever host the three subdomain tests turn down, unknown names included.
  return [domain = cfg.AppDomain, landlord, applicant, pm, listings](http::Request& req, http::Response& res) {
    if (middleware::IsApplySubdomain(req.host, domain)) return applicant(req, res);
    if (middleware::IsPMSubdomain(req.host, domain)) return pm(req, res);
    if (middleware::IsListingsSubdomain(req.host, domain)) return listings(req, res);
    landlord(req, res);
  };
}

}  // namespace server
