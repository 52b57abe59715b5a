// The confirmed statement import seen from outside: a 50,000-line statement uploaded to the running
// server and confirmed (the import then runs in the background behind its progress page), and the
// server killed while it runs; after a restart the import goes on and the ledger holds every line
// once, and the database is intact.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "auth/token.h"
#include "instance.h"

using namespace tbtest;

namespace {

const std::string kCsvImportSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kCsvImportOwner = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";

std::string sqlText(const std::string& dataDir, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open((dataDir + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  std::string out;
  if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

std::string csvImportSetCookie(const HttpResult& r, const std::string& name) {
  for (auto& v : r.Headers("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  return "";
}

}  // namespace

TEST(CSVImportConfirm, KilledMidwayGoesOnAfterARestart) {
  Options o;
  o.env["TALLOWBROOK_SECRET_KEY"] = kCsvImportSecret;
  Instance in(o);
  in.Start();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    std::string sql = "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kCsvImportOwner +
                      "', 'owner@example.com', 'Owner', 'NZ')";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string csrf = csvImportSetCookie(in.Get("/login"), "tb_csrf");
  ASSERT_FALSE(csrf.empty());
  const std::string cookie = "tb_session=" + auth::SignToken(kCsvImportOwner, kCsvImportSecret) + "; tb_csrf=" + csrf;

  // A 50,000-line statement, uploaded: the answer sends the owner to the kept statement's preview.
  constexpr int kLines = 50000;
  std::string csv = "Date,Description,Amount,Reference\n";
  csv.reserve(kLines * 50);
  char buf[256];
  for (int i = 0; i < kLines; ++i) {
    std::snprintf(buf, sizeof buf, "%02d/%02d/2025,PAYMENT FROM TENANT NUMBER %d,%d.00,REF%d\n", 1 + i % 28, 1 + i % 12,
                  i, 1000 + i, i);
    csv += buf;
  }
  const std::string b = "killtestboundary";
  const std::string upload = "--" + b + "\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" + csrf + "\r\n--" +
                             b + "\r\nContent-Disposition: form-data; name=\"csv_file\"; filename=\"big.csv\"\r\n" +
                             "Content-Type: text/csv\r\n\r\n" + csv + "\r\n--" + b + "--\r\n";
  auto up = in.Request("POST", "/app/transactions/import",
                       {{"Cookie", cookie}, {"Content-Type", "multipart/form-data; boundary=" + b}}, upload);
  ASSERT_EQ(up.status, 303) << up.body;
  const std::string preview = up.Header("Location");
  const std::string prefix = "/app/transactions/import/";
  ASSERT_EQ(preview.rfind(prefix, 0), 0u) << preview;
  const std::string id = preview.substr(prefix.size());
  EXPECT_EQ(sqlText(in.DataDir(), "SELECT COUNT(*) FROM statement_import_lines WHERE import_id = '" + id + "'"),
            std::to_string(kLines));
  auto page = in.Request("GET", preview, {{"Cookie", cookie}}, "");
  ASSERT_EQ(page.status, 200);
  EXPECT_LT(page.body.size(), 1u << 20);

  // The confirm answers at once with the progress page; the kill lands once the progress shows
  // lines stored (or the import ended).
  auto posted = in.Request("POST", "/app/transactions/import/confirm",
                           {{"Cookie", cookie}, {"Content-Type", "application/x-www-form-urlencoded"}},
                           "_csrf=" + csrf + "&import_id=" + id);
  ASSERT_EQ(posted.status, 303);
  ASSERT_EQ(posted.Header("Location"), prefix + id + "/progress");
  for (int i = 0; i < 3000; ++i) {
    auto p = in.Request("GET", prefix + id + "/progress", {{"Cookie", cookie}, {"HX-Request", "true"}}, "");
    if (p.body.find("Imported") != std::string::npos || p.body.find("value=\"0\"") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(in.Pid(), SIGKILL);
  in.WaitExit(10000);

  Options again;
  again.dataDir = in.DataDir();
  again.env["TALLOWBROOK_SECRET_KEY"] = kCsvImportSecret;
  Instance restarted(again);
  restarted.Start();
  ASSERT_TRUE(restarted.Get("/healthz").status == 200);
  // The restarted server takes the import up again (its lease runs out first) and ends it.
  std::string status;
  for (int i = 0;
       i < 1200 &&
       (status = sqlText(in.DataDir(), "SELECT status FROM statement_imports WHERE id = '" + id + "'")) == "importing";
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(status, "done");
  auto progress = restarted.Request("GET", prefix + id + "/progress", {{"Cookie", cookie}, {"HX-Request", "true"}}, "");
  EXPECT_NE(progress.body.find("Imported 50000 transactions"), std::string::npos) << progress.body;
  restarted.Stop();
  EXPECT_EQ(sqlText(in.DataDir(), "SELECT COUNT(*) FROM transactions"), std::to_string(kLines));
  EXPECT_EQ(sqlText(in.DataDir(), "SELECT COUNT(DISTINCT import_hash) FROM transactions"), std::to_string(kLines));
  EXPECT_EQ(sqlText(in.DataDir(), "PRAGMA integrity_check"), "ok");
}
