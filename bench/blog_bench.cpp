// The blog's list page (47 articles, sorted afresh per request) and an article page (body,
// structured data, related articles), rendered in process with no database. Reported with the
// 99th percentile; bench/README.md says how to run it.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "blog/catalogue.h"
#include "handler/public/blog.h"
#include "http/request.h"
#include "http/response.h"
#include "percentile.h"
#include "runtime/config.h"

namespace {

// Calls the blog's handlers directly on a request built by hand and times each call up to the
// finished response. Both benchmarks share one World, made on first use and kept until the process
// ends, so its setup runs once, before a timed loop starts. The handler holds a pointer to the
// World's own cfg, so a World must stay where it was built.
struct World {
  runtime::Config cfg;
  handler::Handler h;
  World() {
    cfg.AppEnv = "prod";
    h.Cfg = &cfg;
    blog::InitBlogArticles("");
  }
  http::Response get(void (*fn)(handler::Handler&, http::Request&, http::Response&), const std::string& target,
                     const std::string& slug = "") {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    req.ctx.locale = "en";
    req.ctx.requestPath = req.path;
    // No router runs here, so the slug is put into the parameters by hand; the list page passes
    // none.
    if (!slug.empty()) req.params.emplace_back("slug", slug);
    http::Response res;
    fn(h, req, res);
    // Without this check a short error page would be timed as if it were the real one.
    if (res.status != 200) throw std::runtime_error("blog bench: status " + std::to_string(res.status));
    return res;
  }
};

World& world() {
  static World w;
  return w;
}

void BM_BlogList(benchmark::State& state) {
  World& w = world();
  size_t bytes = 0;
  for (auto _ : state) bytes = w.get(handler::UIBlogList, "/blog").body.size();
  state.counters["page_kb"] = static_cast<double>(bytes) / 1024;
}
// p99 is taken over 50 values, each the mean of 50 requests, so one slow request is averaged with
// 49 others.
BENCHMARK(BM_BlogList)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_BlogArticle(benchmark::State& state) {
  World& w = world();
  size_t bytes = 0;
  for (auto _ : state)
    bytes = w.get(handler::UIBlogPost, "/blog/healthy-homes-standards-nz", "healthy-homes-standards-nz").body.size();
  state.counters["page_kb"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_BlogArticle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
