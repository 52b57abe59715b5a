// The instance's encrypted backup measured on the running server: the built executable on a
// temporary data directory holding GIB gibibytes of incompressible documents (4 MiB files, 2 by
// default), one backup downloaded over HTTPS (counted, not kept), and how far the server's resident
// set rose above what it was before the request (the kernel's high-water mark, reset first).
// Too slow for the test suite or `make bench`: run by bench/backup_server.sh.
#include <curl/curl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "auth/token.h"
#include "instance.h"

using namespace tbtest;
namespace fs = std::filesystem;

namespace {

// Used both for the inserted row and for the signed session, which must name the same owner. It is
// pasted into the SQL text, so it must not contain a quote.
const std::string kOwner = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";

// Reads one field of the kernel's status file in kB: for "VmRSS:   20480 kB" stol skips the
// blanks, stops at the unit and gives 20480. The colon in the prefix keeps a longer field name
// from matching. The result is -1 when the process or the field is not there.
long statusKB(int pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(std::string(field) + ":", 0) == 0) return std::stol(line.substr(std::strlen(field) + 1));
  return -1;
}

// Adds up the body without storing it. libcurl treats any return value other than s * n as a write
// error and aborts the transfer.
size_t countBytes(char*, size_t s, size_t n, void* u) {
  *static_cast<std::uint64_t*>(u) += s * n;
  return s * n;
}

bool exec(const std::string& dbPath, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) return false;
  // The server is running on the same database, so wait up to ten seconds for its locks instead of
  // failing at once.
  sqlite3_busy_timeout(db, 10000);
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc == SQLITE_OK;
}

}  // namespace

// The order matters: server up, owner and documents in place, memory figures read, backup
// downloaded, peak read, server stopped.
int main(int argc, char** argv) {
  const int gib = argc > 1 ? std::atoi(argv[1]) : 2;
  const std::string serverTmp = TempDir("tb-backup-server-tmp");
  Options o;
  // Points the server's temporary files at a directory of this run, which is removed at the end.
  o.env["TMPDIR"] = serverTmp;
  Instance in(o);
  in.Start();
  if (!exec(in.DataDir() + "/tallowbrook.db", "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" +
                                                  kOwner + "', 'owner@example.com', 'Owner', 'NZ')")) {
    std::cerr << "owner insert failed\n";
    return 1;
  }
  // The documents, written before the measure starts.
  const fs::path docs = fs::path(in.DataDir()) / "documents" / "bulk";
  fs::create_directories(docs);
  // The fixed seed gives the same bytes on every run, and the generator runs on from file to file,
  // so the documents differ from each other.
  std::mt19937_64 rng(42);
  std::string chunk(4u << 20, '\0');
  // 256 files of 4 MiB make one GiB, so the default of 2 writes 512 files.
  const int files = gib * 256;
  for (int f = 0; f < files; ++f) {
    for (size_t i = 0; i + 8 <= chunk.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(chunk.data() + i, &v, 8);
    }
    std::ofstream(docs / ("doc" + std::to_string(f) + ".bin"), std::ios::binary)
        .write(chunk.data(), std::streamsize(chunk.size()));
  }
  // With the server's own key the program can sign a session for the owner and needs no login.
  const std::string secret = ReadFile(in.DataDir() + "/secret.key");
  std::string csrf;
  // The value starts after the 8 characters of "tb_csrf=" and ends at the semicolon: "tb_csrf=abc;
  // Path=/" gives substr(8, 11 - 8), "abc". It is sent back twice below, as a cookie and as the
  // form field.
  for (auto& v : in.Get("/login").Headers("Set-Cookie"))
    if (v.rfind("tb_csrf=", 0) == 0) csrf = v.substr(8, v.find(';') - 8);

  const int pid = in.Pid();
  // Read before the reset, which wipes this older peak.
  const long startPeak = statusKB(pid, "VmHWM");
  // Writing 5 to clear_refs makes Linux lower VmHWM to the present resident size, so the later
  // peak belongs to the backup and not to the start. If the file cannot be opened, the printed
  // peak is marked as counted since start.
  const bool reset = static_cast<bool>(std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5");
  const long before = statusKB(pid, "VmRSS");

  std::uint64_t received = 0;
  long status = 0;
  const auto t0 = std::chrono::steady_clock::now();
  {
    CURL* c = curl_easy_init();
    const std::string url = in.BaseURL() + "/app/settings/sh-backup";
    const std::string body = "_csrf=" + csrf + "&passphrase=correct%20horse%20battery";
    curl_slist* h =
        curl_slist_append(nullptr,
                          ("Cookie: tb_session=" + auth::SignToken(kOwner, secret) + "; tb_csrf=" + csrf).c_str());
    h = curl_slist_append(h, "Content-Type: application/x-www-form-urlencoded");
    // Maps the host name to a loopback address for this port, so no DNS entry is needed and the
    // certificate is still checked against the name.
    curl_slist* resolve =
        curl_slist_append(nullptr, ("tallowbrook:" + std::to_string(in.Port()) + ":127.0.1.120").c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(c, CURLOPT_CAINFO, in.CAFile().c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    // Turns the request into a POST. libcurl does not copy this string, so body has to live until
    // the transfer is over.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, countBytes);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) std::cerr << "request failed: " << curl_easy_strerror(rc) << "\n";
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(h);
    curl_slist_free_all(resolve);
    curl_easy_cleanup(c);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Must come before Stop, because the status file disappears with the process.
  const long peak = statusKB(pid, "VmHWM");
  in.Stop();
  fs::remove_all(serverTmp);

  std::printf("documents           %d x 4 MiB = %.0f MiB\n", files, files * 4.0);
  std::printf("answer              %ld, %.1f MiB in %.1f s\n", status, double(received) / (1 << 20), seconds);
  std::printf("server RSS before   %.1f MB\n", before / 1024.0);
  std::printf("server peak RSS     %.1f MB%s\n", peak / 1024.0,
              reset ? "" : " (high-water mark not reset: since start)");
  std::printf("growth              %.1f MB (peak before the request: %.1f MB)\n", (peak - before) / 1024.0,
              startPeak / 1024.0);
  // Succeeds on status 200 alone; status stays 0, and the exit code is 1, when no answer came.
  return status == 200 ? 0 : 1;
}
