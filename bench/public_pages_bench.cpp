// The public site's static pages rendered from memory, as their handlers do (no store): the New
// Zealand and Australian homes, both FAQs, the New Zealand terms and privacy policy. p99 over 50
// repetitions of 200 renders each.
#include <benchmark/benchmark.h>

#include "handler/public/home.h"
#include "handler/public/legal.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "percentile.h"
#include "runtime/config.h"

namespace {

using Page = void (*)(handler::Handler&, http::Request&, http::Response&);

void renderPage(benchmark::State& state, Page page, const char* path, const char* code) {
  runtime::Config cfg;
  cfg.AppDomain = "tallowbrook.nz";
  handler::Handler h;
  h.Cfg = &cfg;
  for (auto _ : state) {
    http::Request req;
    req.method = "GET";
    req.path = path;
    req.ctx.locale = "en";
    req.ctx.requestPath = path;
    jurisdiction::WithJurisdiction(req.ctx, jurisdiction::GetByCode(code));
    http::Response res;
    page(h, req, res);
    if (res.status != 200) state.SkipWithError("not rendered");
    benchmark::DoNotOptimize(res.body.data());
  }
}

#define PUBLIC_PAGE(name, fn, path, code)                           \
  void name(benchmark::State& s) { renderPage(s, fn, path, code); } \
  BENCHMARK(name)                                                   \
      ->Unit(benchmark::kMicrosecond)                               \
      ->Iterations(200)                                             \
      ->Repetitions(50)                                             \
      ->ComputeStatistics("p99", p99)                               \
      ->ReportAggregatesOnly(true);

PUBLIC_PAGE(BM_HomeNZ, handler::UIHomePage, "/nz/", "NZ")
PUBLIC_PAGE(BM_HomeAU, handler::UIHomePage, "/au/", "NSW")
PUBLIC_PAGE(BM_FAQNZ, handler::UIFAQPage, "/faq", "NZ")
PUBLIC_PAGE(BM_FAQAU, handler::UIFAQPage, "/au/faq", "NSW")
PUBLIC_PAGE(BM_TermsNZ, handler::UITermsPage, "/terms", "NZ")
PUBLIC_PAGE(BM_PrivacyNZ, handler::UIPrivacyPage, "/privacy", "NZ")

}  // namespace
