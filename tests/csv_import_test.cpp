// The confirmed statement import seen from outside: a 50,000-line confirm posted to the running
// server (a form above the ordinary 10 MiB cap) and the server killed while it runs; after a
// restart the ledger holds all of the lines or none, and the database is intact.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "auth/token.h"
#include "instance.h"

using namespace tbtest;

namespace {

const std::string kSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kOwner = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";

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

std::string setCookie(const HttpResult& r, const std::string& name) {
  for (auto& v : r.Headers("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  return "";
}

}  // namespace

TEST(CSVImportConfirm, KilledMidwayKeepsAllOrNone) {
  Options o;
  o.env["TALLOWBROOK_SECRET_KEY"] = kSecret;
  Instance in(o);
  in.Start();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    std::string sql = "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kOwner +
                      "', 'owner@example.com', 'Owner', 'NZ')";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string csrf = setCookie(in.Get("/login"), "tb_csrf");
  ASSERT_FALSE(csrf.empty());
  const std::string cookie = "tb_session=" + auth::SignToken(kOwner, kSecret) + "; tb_csrf=" + csrf;

  // The confirm form of a 50,000-line statement, as the preview page writes it.
  constexpr int kLines = 50000;
  std::string form = "_csrf=" + csrf;
  form.reserve(kLines * 260);
  char buf[512];
  for (int i = 0; i < kLines; ++i) {
    std::snprintf(buf, sizeof buf,
                  "&row_%d_hash=%032x&row_%d_date=2025-%02d-%02d&row_%d_desc=PAYMENT+FROM+TENANT+NUMBER+%d"
                  "&row_%d_amount=%d&row_%d_type=CREDIT&row_%d_ref=REF%d&row_%d_part=&row_%d_code=&row_%d_oacct=",
                  i, i + 1, i, 1 + i % 12, 1 + i % 28, i, i, i, 1000 + i, i, i, i, i, i, i);
    form += buf;
  }
  ASSERT_GT(form.size(), 10u << 20);

  // The kill lands while the confirm's transaction writes: once the write-ahead log has grown by
  // half a mebibyte (or, on a fast machine, once the answer came).
  const std::string wal = in.DataDir() + "/tallowbrook.db-wal";
  auto walSize = [&] {
    struct stat st {};
    return ::stat(wal.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0L;
  };
  const long before = walSize();
  HttpResult posted;
  std::atomic<bool> done{false};
  std::thread confirm([&] {
    posted = in.Request("POST", "/app/transactions/import/confirm",
                        {{"Cookie", cookie}, {"Content-Type", "application/x-www-form-urlencoded"}}, form);
    done = true;
  });
  for (int i = 0; i < 6000 && !done && walSize() < before + (512 << 10); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::kill(in.Pid(), SIGKILL);
  confirm.join();
  in.WaitExit(10000);

  Options again;
  again.dataDir = in.DataDir();
  again.env["TALLOWBROOK_SECRET_KEY"] = kSecret;
  Instance restarted(again);
  restarted.Start();
  ASSERT_TRUE(restarted.Get("/healthz").status == 200);
  restarted.Stop();
  const std::string stored = sqlText(in.DataDir(), "SELECT COUNT(*) FROM transactions");
  EXPECT_TRUE(stored == "0" || stored == std::to_string(kLines)) << stored << " (answer " << posted.status << ")";
  EXPECT_EQ(sqlText(in.DataDir(), "PRAGMA integrity_check"), "ok");
}
