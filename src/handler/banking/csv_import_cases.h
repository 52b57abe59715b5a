// Requests and page readers shared by the statement import's tests on SQLite and PostgreSQL.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "http/request.h"
#include "http/response.h"
#include "http/spooled_body.h"
#include "http/url.h"
#include "store/documents.h"

namespace csvtest {

// Keeps what is stored, by key, and counts the writes.
struct FakeDocs : store::DocumentStore {
  std::map<std::string, std::string> objects;
  int puts = 0;
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  std::string GetObject(std::string_view key) override { return objects.at(std::string(key)); }
  std::string PresignGet(std::string_view, std::string_view) override { return ""; }
  std::string PresignGetInline(std::string_view, std::string_view) override { return ""; }
  std::string PresignPut(std::string_view, std::string_view) override { return ""; }
  void PutObject(std::string_view key, std::string_view, std::string_view data) override {
    objects[std::string(key)] = std::string(data);
    ++puts;
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

// A long statement as a bank's export writes it: a byte-order mark, CRLF line ends, and on every
// line a quoted description with a comma and a doubled quote; line i is on day 1 + i % 28 of month
// 1 + i / 250 % 12 of 2025, for 10 + i dollars and i % 100 cents.
inline std::string crlfStatement(int lines) {
  std::string file =
      "\xEF\xBB\xBF"
      "Date,Description,Amount,Reference\r\n";
  char line[128];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "%02d/%02d/2025,\"RENT, FLAT %d \"\"B\"\"\",%d.%02d,R%d\r\n", 1 + i % 28,
                  1 + i / 250 % 12, i, 10 + i, i % 100, i);
    file += line;
  }
  return file;
}
// The cents of crlfStatement(lines) together.
inline std::int64_t crlfStatementCents(int lines) {
  std::int64_t sum = 0;
  for (int i = 0; i < lines; ++i) sum += std::int64_t(10 + i) * 100 + i % 100;
  return sum;
}

// A signed-in owner's multipart upload of one file in the field csv_file.
inline http::Request upload(const std::string& owner, const std::string& filename, const std::string& data) {
  http::Request r;
  r.method = "POST";
  r.path = "/app/transactions/import";
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  r.ctx.csrfToken = "tok";
  const std::string b = "csvtestboundary";
  r.headers.Set("Content-Type", "multipart/form-data; boundary=" + b);
  r.body = "--" + b + "\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\ntok\r\n--" + b +
           "\r\nContent-Disposition: form-data; name=\"csv_file\"; filename=\"" + filename +
           "\"\r\nContent-Type: text/csv\r\n\r\n" + data + "\r\n--" + b + "--\r\n";
  return r;
}

// A signed-in owner's URL-encoded form post.
inline http::Request post(const std::string& owner, const std::string& path, const http::Values& form) {
  http::Request r;
  r.method = "POST";
  r.path = path;
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  r.ctx.csrfToken = "tok";
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  r.body = form.Encode();
  return r;
}

inline std::string unescape(std::string s) {
  const std::pair<std::string, std::string> ents[] = {
      {"&#34;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [e, c] : ents)
    for (size_t at = 0; (at = s.find(e, at)) != std::string::npos; at += c.size()) s.replace(at, e.size(), c);
  return s;
}

// The named inputs of a page's form (hidden fields, ticked boxes, text fields), as a browser posts
// them, in page order.
inline http::Values formOf(const std::string& page, const std::string& action) {
  http::Values v;
  size_t start = page.find("action=\"" + action + "\"");
  if (start == std::string::npos) return v;
  size_t end = page.find("</form>", start);
  for (size_t at = start; (at = page.find("<input", at)) != std::string::npos && at < end; ++at) {
    size_t close = page.find('>', at);
    std::string tag = page.substr(at, close - at);
    auto attr = [&](const std::string& name) -> std::string {
      size_t p = tag.find(" " + name + "=\"");
      if (p == std::string::npos) return "";
      p += name.size() + 3;
      return unescape(tag.substr(p, tag.find('"', p) - p));
    };
    if (attr("name").empty()) continue;
    if (tag.find("type=\"checkbox\"") != std::string::npos && tag.find(" checked") == std::string::npos) continue;
    v.Add(attr("name"), attr("value"));
  }
  return v;
}

inline std::string location(const http::Response& r) {
  std::string l = r.headers.Get("Location");
  return l.empty() ? r.headers.Get("HX-Redirect") : l;
}

inline bool has(const std::string& body, const std::string& text) { return body.find(text) != std::string::npos; }

// The import id of a kept statement's preview ("/app/transactions/import/{id}", "?page=N" after it
// too; any other page of the import when anySuffix); empty for any other location.
inline std::string importIDOf(const std::string& loc, bool anySuffix = false) {
  const std::string prefix = "/app/transactions/import/";
  if (loc.rfind(prefix, 0) != 0 || loc.size() < prefix.size() + 36) return "";
  std::string id = loc.substr(prefix.size(), 36);
  std::string rest = loc.substr(prefix.size() + 36);
  if (id.find_first_not_of("0123456789abcdef-") != std::string::npos) return "";
  return rest.empty() || rest[0] == '?' || anySuffix ? id : "";
}

// A signed-in owner's GET of a kept statement's page, as the router hands it over.
inline http::Request getImport(const std::string& owner, const std::string& loc, bool partial = false) {
  http::Request r;
  r.method = "GET";
  r.path = loc;
  size_t q = loc.find('?');
  if (q != std::string::npos) {
    r.path = loc.substr(0, q);
    r.rawQuery = loc.substr(q + 1);
  }
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  r.ctx.csrfToken = "tok";
  r.params.emplace_back("id", importIDOf(loc, true));
  if (partial) r.headers.Set("HX-Request", "true");
  return r;
}

// A post to a kept statement's own path (/lines, /cancel).
inline http::Request postImport(const std::string& owner, const std::string& id, const std::string& what,
                                const http::Values& form, bool partial = false) {
  http::Request r = post(owner, "/app/transactions/import/" + id + "/" + what, form);
  r.params.emplace_back("id", id);
  if (partial) r.headers.Set("HX-Request", "true");
  return r;
}

// A statement longer than a slice of the import whose lines jump from day to day: line i is
// "LINE i" on day 1 + i % 3 of March 2025, for 1 + i dollars.
inline std::string daysApartStatement(int lines) {
  std::string file = "Date,Description,Amount\n";
  char line[96];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "%02d/03/2025,LINE %d,%d.00\n", 1 + i % 3, i, 1 + i);
    file += line;
  }
  return file;
}
// The descriptions of daysApartStatement(lines) in the order the owner's ledger lists them: the
// newest day first, and within a day the line later in the file first.
inline std::vector<std::string> daysApartListed(int lines) {
  std::vector<std::string> out;
  for (int day = 3; day >= 1; --day)
    for (int i = lines - 1; i >= 0; --i)
      if (1 + i % 3 == day) out.push_back("LINE " + std::to_string(i));
  return out;
}

// The owner's ledger as its download lists it (/app/transactions/export.csv): each line's
// description, in the file's order.
inline http::Request getLedgerExport(const std::string& owner) {
  http::Request r;
  r.method = "GET";
  r.path = "/app/transactions/export.csv";
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  return r;
}
inline std::vector<std::string> descriptionsOf(const http::Response& download) {
  const std::string csv = http::ReadBody(download);
  std::vector<std::string> out;
  size_t at = csv.find('\n');  // past the header
  while (at != std::string::npos && at + 1 < csv.size()) {
    const size_t end = csv.find('\n', at + 1);
    const std::string row = csv.substr(at + 1, end - at - 1);
    const size_t a = row.find(','), b = row.find(',', a + 1);
    if (a != std::string::npos) out.push_back(row.substr(a + 1, b - a - 1));
    at = end;
  }
  return out;
}

}  // namespace csvtest
