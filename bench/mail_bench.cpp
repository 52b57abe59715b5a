// The mail paths' costs on SQLite: the one-shot send's daily cap, a count over 1,000,000 sent_emails
// rows (p99 of 50 repetitions), and parsing an inbound mail with two 10 MiB attachments.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "handler/mail/mail.h"
#include "imap/parse.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/testing/testdb.h"

namespace {

struct MillionMails {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;

  MillionMails() {
    std::string owner = t.AddOwner("bench@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    // 1,000,000 mails over the last 40 days to 50,000 addresses.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
        "INSERT INTO sent_emails (id, owner_id, message_key, to_email, cc_email, subject, sent_at) "
        "SELECT lower(hex(randomblob(16))), $1, 'k' || i, 'user' || (i % 50000) || '@Example.com', '', 's', "
        "strftime('%Y-%m-%d %H:%M:%f', '2026-03-02', '-' || (i % 960) || ' hours') FROM n",
        {owner});
  }
};

MillionMails& fixture() {
  static MillionMails f;
  return f;
}

void BM_OneShotCapCountOverAMillionMails(benchmark::State& state) {
  auto& f = fixture();
  int i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        handler::recipientMailsLastDay(f.h, "user" + std::to_string(i++ % 50000) + "@example.com"));
}
BENCHMARK(BM_OneShotCapCountOverAMillionMails)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

std::string attachment(const std::string& name) {
  std::string data(10 << 20, 'x'), b64;
  static constexpr char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i + 2 < data.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                 static_cast<unsigned char>(data[i + 2]);
    b64 += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
    if (b64.size() % 78 == 76) b64 += "\r\n";
  }
  return "--B\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: "
         "attachment; filename=\"" +
         name + "\"\r\n\r\n" + b64 + "\r\n";
}

void BM_ParseMailWithTwoTenMiBAttachments(benchmark::State& state) {
  static const std::string raw =
      "From: Ann <ann@x.nz>\r\nSubject: Photos\r\nContent-Type: multipart/mixed; "
      "boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nSee attached\r\n" +
      attachment("a.pdf") + attachment("b.pdf") + "--B--\r\n";
  for (auto _ : state) {
    auto e = imap::ParseRawMessage(raw);
    if (e.Attachments.size() != 2) throw std::runtime_error("mail bench: attachments missing");
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_ParseMailWithTwoTenMiBAttachments)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
