// The transactions download of a ledger longer than any buffer, seen from outside on both databases
// (the self-hosted edition on SQLite, the cloud edition on PostgreSQL): statements imported through
// the import routes as a landlord imports them, then the CSV read back whole, by date range, by an
// account with no lines and by one with a few, and by a client that stops reading partway.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "auth/token.h"
#include "cloud_node.h"
#include "instance.h"
#include "process_memory.h"

namespace exportstest {

const std::string kSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kOwnerA = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";
const std::string kOwnerB = "2b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c22";
const std::string kOwnerC = "4b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c33";
const std::string kHeader =
    "\xEF\xBB\xBF"
    "Date,Description,Amount (NZD),Type,Particulars,Code,Reference,Status\n";

struct Got {
  long status = 0;
  std::string body, location;
  // The answer's framing and file fields.
  std::string contentType, disposition, contentLength, transferEncoding;
};

// One edition on its database, reached as a browser reaches it, signed in as the owner given.
struct Site {
  virtual ~Site() = default;
  // A New Zealand account, made as the other black-box tests make theirs.
  virtual void addOwner(const std::string& id, const std::string& email) = 0;
  virtual Got call(const std::string& owner, const std::string& method, const std::string& path,
                   const std::string& body = "", const std::string& contentType = "",
                   const std::vector<std::string>& headers = {}) = 0;
  // GET path as owner by a client that stops reading once it has stopAfter bytes of the body;
  // the bytes it read.
  virtual std::string readPart(const std::string& owner, const std::string& path, size_t stopAfter) = 0;
  virtual std::string csrf() = 0;
  // The server's process, and what it has logged so far.
  virtual int pid() = 0;
  virtual std::string output() = 0;
};

struct Part {
  std::string body;
  size_t stopAfter = 0;
};

size_t keepUntil(char* p, size_t s, size_t n, void* u) {
  auto* part = static_cast<Part*>(u);
  part->body.append(p, s * n);
  return part->body.size() >= part->stopAfter ? 0 : s * n;  // 0: the client gives up here
}

std::string partialGet(const std::string& url, const std::string& resolve, const std::string& caFile,
                       const std::string& cookie, size_t stopAfter) {
  Part part;
  part.stopAfter = stopAfter;
  CURL* c = curl_easy_init();
  curl_slist* res = curl_slist_append(nullptr, resolve.c_str());
  curl_slist* hs = curl_slist_append(nullptr, ("Cookie: " + cookie).c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_RESOLVE, res);
  if (!caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, hs);
  // A receive buffer as small as curl allows, so the client stops after a few pieces of the answer.
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 1024L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keepUntil);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &part);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  curl_easy_perform(c);
  curl_slist_free_all(hs);
  curl_slist_free_all(res);
  curl_easy_cleanup(c);
  return part.body;
}

class SelfHostedSite final : public Site {
 public:
  SelfHostedSite()
      : in_([] {
          tbtest::Options o;
          o.env["TALLOWBROOK_SECRET_KEY"] = kSecret;
          o.migrated = true;
          return o;
        }()) {
    in_.Start();
  }
  void addOwner(const std::string& id, const std::string& email) override {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((in_.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    const std::string sql =
        "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + id + "', '" + email + "', 'Owner', 'NZ')";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  int pid() override { return in_.Pid(); }
  std::string output() override { return in_.Output(); }
  std::string csrf() override {
    if (csrf_.empty())
      for (auto& v : in_.Get("/login").Headers("Set-Cookie"))
        if (v.rfind("tb_csrf=", 0) == 0) csrf_ = v.substr(8, v.find(';') - 8);
    return csrf_;
  }
  Got call(const std::string& owner, const std::string& method, const std::string& path, const std::string& body,
           const std::string& contentType, const std::vector<std::string>& headers) override {
    std::vector<std::pair<std::string, std::string>> hs = {{"Cookie", cookie(owner)}};
    if (!contentType.empty()) hs.emplace_back("Content-Type", contentType);
    for (const auto& h : headers) hs.emplace_back(h.substr(0, h.find(':')), h.substr(h.find(':') + 2));
    auto r = in_.Request(method, path, hs, body, "", 60);
    return {r.status,
            r.body,
            r.Header("Location"),
            r.Header("Content-Type"),
            r.Header("Content-Disposition"),
            r.Header("Content-Length"),
            r.Header("Transfer-Encoding")};
  }
  std::string readPart(const std::string& owner, const std::string& path, size_t stopAfter) override {
    return partialGet(in_.BaseURL() + path, "tallowbrook:" + std::to_string(in_.Port()) + ":127.0.1.120", in_.CAFile(),
                      cookie(owner), stopAfter);
  }

 private:
  std::string cookie(const std::string& owner) {
    return "tb_session=" + auth::SignToken(owner, kSecret) + "; tb_csrf=" + csrf();
  }
  tbtest::Instance in_;
  std::string csrf_;
};

class CloudSite final : public Site {
 public:
  // Its limits raised (read under APP_ENV=test only): the import's progress page is polled often.
  CloudSite() : node_(std::map<std::string, std::string>{{"RATE_LIMIT_SCALE", "1000"}}) {}
  void addOwner(const std::string& id, const std::string& email) override {
    ASSERT_EQ(cloudtest::one(node_.db,
                             "INSERT INTO owners (id, email, full_name, jurisdiction, email_verified_at) VALUES ('" +
                                 id + "', '" + email + "', 'Owner', 'NZ', now()) RETURNING 1"),
              "1");
  }
  int pid() override { return node_.in.Pid(); }
  std::string output() override { return node_.in.Output(); }
  std::string csrf() override {
    std::lock_guard<std::mutex> hold(jarMu_);
    if (node_.jar["tb_csrf"].empty()) node_.call("GET", "/login");
    return node_.jar["tb_csrf"];
  }
  // Safe from many threads at once (the concurrent downloads): each request carries a copy of the
  // browser's cookies, and what it sets goes back into them under the lock.
  Got call(const std::string& owner, const std::string& method, const std::string& path, const std::string& body,
           const std::string& contentType, const std::vector<std::string>& headers) override {
    csrf();
    std::map<std::string, std::string> jar;
    {
      std::lock_guard<std::mutex> hold(jarMu_);
      jar = node_.jar;
    }
    jar["tb_session"] = auth::SignToken(owner, cloudtest::kCloudSecret);
    auto a = cloudtest::send(node_.port, jar, method, path, body, contentType, headers, 60);
    {
      std::lock_guard<std::mutex> hold(jarMu_);
      jar.erase("tb_session");
      for (const auto& [name, value] : jar) node_.jar[name] = value;
    }
    return {a.status,
            a.body,
            a.location,
            a.headers["content-type"],
            a.headers["content-disposition"],
            a.headers["content-length"],
            a.headers["transfer-encoding"]};
  }
  std::string readPart(const std::string& owner, const std::string& path, size_t stopAfter) override {
    const std::string port = std::to_string(node_.port);
    return partialGet("http://" + cloudtest::kDomain + ":" + port + path,
                      cloudtest::kDomain + ":" + port + ":127.0.1.120", "",
                      "tb_session=" + auth::SignToken(owner, cloudtest::kCloudSecret) + "; tb_csrf=" + csrf(),
                      stopAfter);
  }

 private:
  cloudtest::CloudNode node_;
  std::mutex jarMu_;
};

// The statement of lines days first..first+count-1 (day 0: 1 January 2017), one line a day, so the
// download's order (newest first) is the reverse of the file's; credits and debits in turn. Its
// records as the download writes them, in the file's order.
struct Statement {
  std::string csv;
  std::vector<std::string> records;
};

std::string dayText(int day, bool iso) {
  using namespace std::chrono;
  const year_month_day d{sys_days{year{2017} / January / 1} + days{day}};
  char buf[16];
  if (iso) std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  else std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", unsigned(d.day()), unsigned(d.month()), int(d.year()));
  return buf;
}

Statement statement(const std::string& who, int first, int count) {
  Statement s;
  s.csv = "Date,Description,Amount,Reference\n";
  char buf[160];
  for (int day = first; day < first + count; ++day) {
    const bool credit = day % 2 == 0;
    const int cents = 100 + day * 7;
    const std::string amount = (credit ? "" : "-") + std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
                               std::to_string(cents % 100);
    std::snprintf(buf, sizeof buf, "%s,%s PAYMENT %d,%s,REF%d\n", dayText(day, false).c_str(), who.c_str(), day,
                  amount.c_str(), day);
    s.csv += buf;
    std::snprintf(buf, sizeof buf, "%s,%s PAYMENT %d,%s,%s,,,REF%d,unmatched\n", dayText(day, true).c_str(),
                  who.c_str(), day, amount.c_str(), credit ? "CREDIT" : "DEBIT", day);
    s.records.push_back(buf);
  }
  return s;
}

// Uploads the statement and confirms its import as the import pages do; true once the progress
// page says every line is imported (`imported` of them when given, else every record), within
// `waitTenths` tenths of a second. The preview page shown before the confirm into `preview`.
bool importStatement(Site& site, const std::string& owner, const Statement& s, std::string* preview = nullptr,
                     size_t imported = 0, int waitTenths = 600) {
  const std::string b = "exportstestboundary";
  const std::string upload = "--" + b + "\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" + site.csrf() +
                             "\r\n--" + b +
                             "\r\nContent-Disposition: form-data; name=\"csv_file\"; filename=\"statement.csv\"\r\n" +
                             "Content-Type: text/csv\r\n\r\n" + s.csv + "\r\n--" + b + "--\r\n";
  Got up = site.call(owner, "POST", "/app/transactions/import", upload, "multipart/form-data; boundary=" + b);
  const std::string prefix = "/app/transactions/import/";
  EXPECT_EQ(up.status, 303) << up.body;
  if (up.location.rfind(prefix, 0) != 0) {
    ADD_FAILURE() << "upload answered " << up.status << " to " << up.location;
    return false;
  }
  const std::string id = up.location.substr(prefix.size());
  Got shown = site.call(owner, "GET", up.location);
  EXPECT_EQ(shown.status, 200);
  if (preview) *preview = shown.body;
  Got confirmed = site.call(owner, "POST", prefix + "confirm", "_csrf=" + site.csrf() + "&import_id=" + id,
                            "application/x-www-form-urlencoded");
  EXPECT_EQ(confirmed.status, 303) << confirmed.body;
  const std::string done = "Imported " + std::to_string(imported ? imported : s.records.size()) + " transactions";
  for (int i = 0; i < waitTenths; ++i) {
    Got p = site.call(owner, "GET", prefix + id + "/progress", "", "", {"HX-Request: true"});
    if (p.body.find(done) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the import of " << s.records.size() << " lines did not finish";
  return false;
}

// The records of days [from, to] of the statement, newest first, as the download lists them.
std::string newestFirst(const Statement& s, int first, int from, int to) {
  std::string out = kHeader;
  for (int day = to; day >= from; --day) out += s.records[size_t(day - first)];
  return out;
}

// Account A has a ledger of 2,345 lines (some 150 kB of CSV: more than the download holds in
// memory, and several of PostgreSQL's batches of 500 rows, the last one short), account B three
// lines of its own on days A has too, account C none.
void LongLedgerDownloads(Site& site) {
  site.addOwner(kOwnerA, "a@example.com");
  site.addOwner(kOwnerB, "b@example.com");
  site.addOwner(kOwnerC, "c@example.com");
  constexpr int kLines = 2345;
  const Statement a = statement("TENANT", 0, kLines);
  const Statement b = statement("OTHER", 100, 3);
  ASSERT_TRUE(importStatement(site, kOwnerA, a));
  ASSERT_TRUE(importStatement(site, kOwnerB, b));

  struct Case {
    const char* what;
    std::string owner, query, want;
  };
  const Case cases[] = {
      {"the whole ledger, newest first", kOwnerA, "", newestFirst(a, 0, 0, kLines - 1)},
      // 1,000 lines: two whole batches, then an empty fetch.
      {"a range cutting the ledger", kOwnerA, "?from=" + dayText(1000, true) + "&to=" + dayText(1999, true),
       newestFirst(a, 0, 1000, 1999)},
      {"a range of one day", kOwnerA, "?from=" + dayText(7, true) + "&to=" + dayText(7, true), newestFirst(a, 0, 7, 7)},
      {"from after to", kOwnerA, "?from=" + dayText(9, true) + "&to=" + dayText(8, true), kHeader},
      {"another account's lines only", kOwnerB, "", newestFirst(b, 100, 100, 102)},
      {"an account with no lines", kOwnerC, "", kHeader},
  };
  for (const auto& c : cases) {
    Got got = site.call(c.owner, "GET", "/app/transactions/export.csv" + c.query);
    EXPECT_EQ(got.status, 200) << c.what;
    EXPECT_EQ(got.body.size(), c.want.size()) << c.what;
    EXPECT_TRUE(got.body == c.want) << c.what << ": the download differs from the ledger";
    EXPECT_EQ(got.contentType, "text/csv; charset=utf-8") << c.what;
    EXPECT_TRUE(got.disposition.starts_with("attachment; filename=\"transactions-") &&
                got.disposition.ends_with(".csv\""))
        << c.what << ": " << got.disposition;
    // A file of 64 KiB or more goes out in pieces as its rows are read, a shorter one whole
    // with its length.
    const bool streamed = c.want.size() >= 64 * 1024;
    EXPECT_EQ(got.transferEncoding, streamed ? "chunked" : "") << c.what;
    EXPECT_EQ(got.contentLength, streamed ? "" : std::to_string(c.want.size())) << c.what;
  }

  // A client that stops reading after a few kilobytes: the next downloads are whole, the server
  // answers at once, and logs no error for it.
  for (int i = 0; i < 3; ++i) {
    const std::string part = site.readPart(kOwnerA, "/app/transactions/export.csv", 4096);
    EXPECT_GE(part.size(), 4096u);
    EXPECT_LT(part.size(), cases[0].want.size());
    EXPECT_EQ(part, cases[0].want.substr(0, part.size()));
  }
  Got again = site.call(kOwnerA, "GET", "/app/transactions/export.csv");
  EXPECT_EQ(again.status, 200);
  EXPECT_TRUE(again.body == cases[0].want) << "the download after the stopped ones differs";
  // A client going away is no failure of the server's: it is noted as other clients gone are, never
  // logged as an error.
  const std::string log = site.output();
  for (size_t at = log.find("level=ERROR"); at != std::string::npos; at = log.find("level=ERROR", at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_EQ(line.find("/app/transactions/export.csv"), std::string::npos) << line;
  }
}

// A statement of many lines through the import routes: every line is stored once, with its texts as
// written. Some lines are long (3,000 bytes of description), one line in a thousand is written twice
// (two equal payments: each stored), the first ten were imported before (already in the ledger:
// not stored again) and one date does not read (listed, not stored). The ledger is read back
// through the download and compared line by line, in any order within a day.
void LargeStatementIsWhole(Site& site) {
  site.addOwner(kOwnerA, "a@example.com");
  constexpr int kLines = 30000;
  Statement all, firstTen;
  all.csv = firstTen.csv = "Date,Description,Amount,Reference\n";
  char buf[160];
  for (int i = 0; i < kLines; ++i) {
    const int day = i % 2500;
    const bool credit = i % 3 != 0;
    const int cents = 100 + i;
    const std::string amount = (credit ? "" : "-") + std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
                               std::to_string(cents % 100);
    std::string description = "TENANT PAYMENT " + std::to_string(i);
    if (i % 40 == 7) description += " " + std::string(3000, char('a' + i % 26));
    std::snprintf(buf, sizeof buf, "%s,", dayText(day, false).c_str());
    std::string line = buf + description + "," + amount + ",REF" + std::to_string(i) + "\n";
    std::snprintf(buf, sizeof buf, "%s,", dayText(day, true).c_str());
    const std::string record = buf + description + "," + amount + "," + (credit ? "CREDIT" : "DEBIT") + ",,,REF" +
                               std::to_string(i) + ",unmatched\n";
    const int times = i % 1000 == 999 ? 2 : 1;
    for (int k = 0; k < times; ++k) {
      all.csv += line;
      all.records.push_back(record);
      if (i < 10) {
        firstTen.csv += line;
        firstTen.records.push_back(record);
      }
    }
    if (i == kLines / 2) all.csv += "31/02/2019,NO SUCH DAY,5.00,REF\n";
  }
  ASSERT_LT(all.csv.size(), 10u << 20);
  ASSERT_TRUE(importStatement(site, kOwnerA, firstTen));
  std::string preview;
  const size_t fresh = all.records.size() - firstTen.records.size();
  ASSERT_TRUE(importStatement(site, kOwnerA, all, &preview, fresh, 3000));
  EXPECT_NE(preview.find(std::to_string(fresh) + " new"), std::string::npos);
  EXPECT_NE(preview.find("10 already in system"), std::string::npos);
  EXPECT_NE(preview.find("(date)"), std::string::npos);

  Got got = site.call(kOwnerA, "GET", "/app/transactions/export.csv");
  ASSERT_EQ(got.status, 200);
  ASSERT_EQ(got.body.rfind(kHeader, 0), 0u);
  std::vector<std::string> stored;
  for (size_t at = kHeader.size(); at < got.body.size();) {
    const size_t nl = got.body.find('\n', at);
    stored.push_back(got.body.substr(at, nl - at + 1));
    at = nl + 1;
  }
  std::vector<std::string> want = all.records;
  std::sort(stored.begin(), stored.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(stored.size(), want.size());
  EXPECT_TRUE(stored == want) << "the ledger is not the statement's lines, each once";
}

// Eight downloads at once of a ledger of 20 MB: each arrives whole, and the server's resident set
// grows by far less than the files it sends (their records go to the clients as they are read, a
// piece at a time). What it grows by does not follow the file's size: once the connections are
// open, some 15 MB on SQLite (a cost of eight reads at once) and almost nothing on PostgreSQL.
void ConcurrentDownloadsHoldLittleMemory(Site& site) {
  site.addOwner(kOwnerA, "a@example.com");
  // Two statements of 10 MB (one upload's limit), 18,000 lines each.
  constexpr int kLines = 18000;
  for (int part = 0; part < 2; ++part) {
    Statement s;
    s.csv = "Date,Description,Amount,Reference\n";
    for (int i = part * kLines; i < (part + 1) * kLines; ++i)
      s.csv += dayText(i % 3000, false) + ",RENT " + std::to_string(i) + " " + std::string(500, char('a' + i % 26)) +
               "," + std::to_string(100 + i) + ".00,REF" + std::to_string(i) + "\n";
    s.records.resize(kLines);
    ASSERT_TRUE(importStatement(site, kOwnerA, s, nullptr, kLines, 3000));
  }
  const Got first = site.call(kOwnerA, "GET", "/app/transactions/export.csv");
  ASSERT_EQ(first.status, 200);
  ASSERT_GT(first.body.size(), 19u << 20);
  EXPECT_EQ(first.transferEncoding, "chunked");

  constexpr int kClients = 8;
  std::vector<Got> got(kClients);
  auto eightAtOnce = [&] {
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back([&, i] { got[size_t(i)] = site.call(kOwnerA, "GET", "/app/transactions/export.csv"); });
    for (auto& t : clients) t.join();
  };
  // Once before the count, so that the server's database connections are open: each holds the
  // schema (some 6 MB on SQLite, most of it the kept figures' triggers) whatever it sends.
  eightAtOnce();
  ASSERT_TRUE(resetPeakResident(site.pid()));
  const long before = peakResidentKB(site.pid());
  ASSERT_GT(before, 0);
  eightAtOnce();
  const long grown = peakResidentKB(site.pid()) - before;
  for (const auto& g : got) {
    EXPECT_EQ(g.status, 200);
    EXPECT_TRUE(g.body == first.body) << "a download differs: " << g.body.size() << " bytes";
  }
  const long totalKB = long(first.body.size()) * kClients / 1024;
  std::printf("eight downloads of %zu bytes: the server's peak grew by %ld kB (%ld kB sent)\n", first.body.size(),
              grown, totalKB);
  EXPECT_LT(grown, totalKB / 3) << "the server's memory followed the files it sent";
}

}  // namespace exportstest

TEST(LongLedgerDownload, SelfHostedOnSQLite) {
  exportstest::SelfHostedSite site;
  exportstest::LongLedgerDownloads(site);
}

TEST(LongLedgerDownload, CloudOnPostgreSQL) {
  exportstest::CloudSite site;
  exportstest::LongLedgerDownloads(site);
}

TEST(LargeStatementImport, WholeOnSQLite) {
  exportstest::SelfHostedSite site;
  exportstest::LargeStatementIsWhole(site);
}

TEST(LargeStatementImport, WholeOnPostgreSQL) {
  exportstest::CloudSite site;
  exportstest::LargeStatementIsWhole(site);
}

TEST(ConcurrentDownloads, HoldLittleMemoryOnSQLite) {
  exportstest::SelfHostedSite site;
  exportstest::ConcurrentDownloadsHoldLittleMemory(site);
}

TEST(ConcurrentDownloads, HoldLittleMemoryOnPostgreSQL) {
  exportstest::CloudSite site;
  exportstest::ConcurrentDownloadsHoldLittleMemory(site);
}
