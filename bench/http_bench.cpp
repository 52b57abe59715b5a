// Router dispatch and request parsing costs.
#include <benchmark/benchmark.h>

#include "http/router.h"
#include "middleware/chain_start.h"

namespace {

// Builds one router on first use, with the RequestID middleware and 38 routes whose handler only
// writes "ok", so the two routing benchmarks time dispatch rather than page work. The form
// benchmark leaves the router out and reads a field from a request of its own.
http::Router& appRouter() {
  static http::Router r = [] {
    http::Router r;
    r.Use(middleware::RequestID());
    auto ok = [](http::Request&, http::Response& s) { s.Write("ok"); };
    r.Get("/", ok);
    r.Get("/healthz", ok);
    r.Route("/app", [&](http::Router& app) {
      for (const char* area : {"properties", "tenancies", "tenants", "transactions", "reminders", "documents"}) {
        std::string base = std::string("/") + area;
        app.Get(base, ok);
        app.Get(base + "/new", ok);
        app.Get(base + "/{id}", ok);
        app.Get(base + "/{id}/edit", ok);
        app.Post(base + "/{id}/edit", ok);
        app.Post(base + "/{id}/delete", ok);
      }
    });
    return r;
  }();
  return r;
}

void BM_RouteDeepParam(benchmark::State& state) {
  auto& r = appRouter();
  for (auto _ : state) {
    http::Request req;
    req.method = "POST";
    // The UUID fills {id} of a POST route in documents, the last area registered.
    http::SetTarget(req, "/app/documents/3f2c8a2e-1111-4222-8333-444455556666/edit?x=1");
    http::Response res;
    r.Serve(req, res);
    benchmark::DoNotOptimize(res.body);
  }
}
BENCHMARK(BM_RouteDeepParam);

void BM_RouteNotFound(benchmark::State& state) {
  auto& r = appRouter();
  for (auto _ : state) {
    http::Request req;
    req.method = "GET";
    // Shares the /app prefix with the registered areas, but "nothing" is not one of them.
    http::SetTarget(req, "/app/nothing/here");
    http::Response res;
    r.Serve(req, res);
    benchmark::DoNotOptimize(res.status);
  }
}
BENCHMARK(BM_RouteNotFound);

void BM_ParseForm(benchmark::State& state) {
  for (auto _ : state) {
    // A new request each pass makes the form be parsed again; notes is the last of six fields and
    // its value is percent-encoded.
    http::Request req;
    req.method = "POST";
    http::SetTarget(req, "/app/properties/new");
    req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    req.body = "_csrf=0123456789abcdef&address=12+Harbour+View+Rd&city=Wellington&rent=650.00&bedrooms=3&notes=%3Cb%3E";
    benchmark::DoNotOptimize(req.FormValue("notes"));
  }
}
BENCHMARK(BM_ParseForm);

}  // namespace
