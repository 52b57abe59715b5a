// A signed breach notice as the letter mail draws it (QR block, qpdf pass, SHA-256), and the
// certificate appended to a two-page signed PDF.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "handler/documents/documents.h"
#include "pdf/certificate.h"
#include "pdf/letters.h"
#include "pdf/qpdf.h"

namespace {

// Times two document jobs on the same made-up breach notice: building and hashing the letter, and
// adding a certificate page to a stored PDF. Both build from breach() and kOpts, whose fixed date
// and document id keep the input the same from run to run.
pdf::BreachNoticeData breach() {
  pdf::BreachNoticeData d;
  d.PropertyAddress = "12 Main St, Wellington";
  d.TenantNames = "Jane Doe";
  d.WeeklyRentCents = 55000;
  d.BreachType = "damage";
  d.BreachDetails = "The fence on the northern boundary was damaged and has not been repaired.";
  d.RemedyAction = "Repair the fence to its former condition.";
  d.LandlordName = "Olive Owner";
  return d;
}

const pdf::LetterOptions kOpts{.verifyBase = "https://example.test",
                               .documentID = "0b7c1e7e-0000-4000-8000-000000000001",
                               .footerDomain = "example.test",
                               .today = "2026-03-07"};

// Wall time per letter; the counter p99_ms is the 99th percentile of the iterations.
void BM_BreachNoticeSignedAndHashed(benchmark::State& state) {
  const auto d = breach();
  // Local to the call, so when the library calls the function again with more iterations, the
  // percentile covers only that call's letters.
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::string bytes = pdf::buildBreachNoticePDF(d, kOpts);
    benchmark::DoNotOptimize(handler::sha256Hex(bytes));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  // With 250 samples the index is 247, the 248th smallest; the cap keeps it within the vector.
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, static_cast<size_t>(ms.size() * 0.99))];
}
BENCHMARK(BM_BreachNoticeSignedAndHashed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_CertifiedCopy(benchmark::State& state) {
  // Made once, outside the loop, so building and joining the two notices is not timed.
  const std::string stored =
      pdf::mergePDFs({pdf::buildBreachNoticePDF(breach(), kOpts), pdf::buildBreachNoticePDF(breach(), kOpts)});
  std::vector<pdf::CertSigInfo> sigs{{"Olive Owner", "o@x.nz", "owner", "7 Mar 2026 10:00 NZDT", "sig-1"},
                                     {"Jane Doe", "jane@x.nz", "tenant", "8 Mar 2026 09:00 NZDT", "sig-2"}};
  for (auto _ : state) {
    // The hash is taken of the stored file before the certificate is appended, so it covers the
    // signed pages alone.
    std::string cert = pdf::buildCertificatePage("Lease.pdf", handler::sha256Hex(stored), sigs, "https://example.test");
    benchmark::DoNotOptimize(pdf::mergePDFs({stored, cert}));
  }
}
BENCHMARK(BM_CertifiedCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
