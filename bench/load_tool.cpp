// What bench/load.sh asks of the server's own code, as a small command:
//
//   load_tool routes self-hosted|cloud
//       every route of the edition's route tables, one a line: "<host> <method> <pattern>", host
//       "app" (the landlord router: /app, /overlord, the JSON API), "apply", "pm" or "listings"
//       (the cloud's subdomain routers). The tables are built as the server builds them, so a page
//       added to them is listed with no change here.
//   load_tool totp <base32 secret>
//       the second-factor code of the current 30-second step (the operator console's sign-in).
//   load_tool pow <antispam token>
//       an answer to a public form's proof of work (what /static/antispam.js computes in a browser).
#include <openssl/sha.h>

#include <cstdio>
#include <string>
#include <vector>

#include "auth/totp.h"
#include "handler/handler.h"
#include "http/route_list.h"
#include "http/url.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "server/router.h"

namespace {

int listRoutes(bool selfHosted) {
  runtime::Config cfg;
  cfg.AppEnv = selfHosted ? "self-hosted" : "test";
  cfg.AppDomain = selfHosted ? "tallowbrook" : "tallowbrook.test";
  cfg.SecretKey = std::string(64, '0');
  handler::Handler h;
  h.Cfg = &cfg;
  const http::HandlerFunc site = server::buildRouter(cfg, h);
  std::vector<std::pair<std::string, std::string>> hosts = {{"app", cfg.AppDomain}};
  if (!selfHosted)
    for (const char* sub : {"apply", "pm", "listings"}) hosts.emplace_back(sub, std::string(sub) + "." + cfg.AppDomain);
  for (const auto& [name, host] : hosts) {
    // A request through the router leaves its route table in the request's context.
    http::Request probe;
    probe.method = "GET";
    http::SetTarget(probe, "/healthz");
    probe.host = host;
    probe.remoteAddr = "127.0.0.1:50000";
    probe.tls = true;
    http::Response ignored;
    site(probe, ignored);
    if (!probe.ctx.routes) {
      std::fprintf(stderr, "load_tool: no route table behind host %s\n", host.c_str());
      return 1;
    }
    http::ForEachRoute(*probe.ctx.routes, [&, n = name](std::string_view m, const std::string& p) {
      std::printf("%s %.*s %s\n", n.c_str(), static_cast<int>(m.size()), m.data(), p.c_str());
    });
  }
  return 0;
}

int proofOfWork(const std::string& token) {
  for (unsigned long n = 0;; ++n) {
    const std::string answer = std::to_string(n), text = token + ":" + answer;
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    if (d[0] == 0 && d[1] == 0) {
      std::printf("%s\n", answer.c_str());
      return 0;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "routes" && (args[1] == "self-hosted" || args[1] == "cloud"))
    return listRoutes(args[1] == "self-hosted");
  if (args.size() == 2 && args[0] == "totp") {
    const std::string code = auth::TOTPCode(args[1], auth::TOTPStep(runtime::SystemClock().Now()));
    if (code.empty()) return 1;
    std::printf("%s\n", code.c_str());
    return 0;
  }
  if (args.size() == 2 && args[0] == "pow") return proofOfWork(args[1]);
  std::fprintf(stderr, "usage: %s routes self-hosted|cloud | totp <secret> | pow <token>\n", argv[0]);
  return 2;
}
