// The document library's behaviour on a store of either database: the upload form, the JSON API,
// retention, the clean-up, owner isolation and the library page's chips and pages. documents_test.cpp runs these on
// SQLite and documents_pg_test.cpp on PostgreSQL with row-level security.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "documents/testimages.h"
#include "handler/documents/documents.h"
#include "handler/ledger/transactions.h"
#include "handler/reminders/reminders.h"
#include "handler/search.h"
#include "handler/tenancies/tenancy_choices.h"
#include "handler/tenants/tenants.h"
#include "http/request.h"
#include "http/response.h"
#include "http/spooled_body.h"
#include "migration/importer.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/search_picker.h"

namespace doctest {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);
using nlohmann::json;

// The document store in memory; it can be told to refuse writes, and remembers retention asks.
struct FakeDocs final : store::DocumentStore {
  std::map<std::string, std::pair<std::string, std::string>> objects;  // key -> (type, bytes)
  std::map<std::string, runtime::TimePoint> retained;
  bool failPut = false;
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  std::string GetObject(std::string_view key) override {
    auto it = objects.find(std::string(key));
    if (it == objects.end()) throw store::DocumentNotFound("fake: missing");
    return it->second.second;
  }
  std::string PresignGet(std::string_view key, std::string_view name) override {
    return "https://docs.test/get/" + std::string(key) + "?name=" + std::string(name);
  }
  std::string PresignGetInline(std::string_view key, std::string_view) override {
    return "https://docs.test/inline/" + std::string(key);
  }
  std::string PresignPut(std::string_view key, std::string_view type) override {
    return "https://docs.test/put/" + std::string(key) + "?type=" + std::string(type);
  }
  void PutObject(std::string_view key, std::string_view type, std::string_view data) override {
    if (failPut) throw store::DocumentError("fake: put refused");
    objects[std::string(key)] = {std::string(type), std::string(data)};
  }
  void SetRetention(std::string_view key, runtime::TimePoint until) override { retained[std::string(key)] = until; }
};

struct Row {
  std::string id, filename, contentType, key, sha, property;
  long long size = 0;
};

struct Harness {
  store::Store& db;
  std::string A, B;  // two owners
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}};
  runtime::Config cfg;
  FakeDocs docs;
  handler::Handler h;

  Harness(store::Store& d, std::string a, std::string b) : db(d), A(std::move(a)), B(std::move(b)) {
    h.DB = &db;
    h.Cfg = &cfg;
    h.Clock = &clock;
    h.DocumentStore = &docs;
  }

  std::string property(const std::string& owner, const std::string& address = "1 Main St") {
    std::string id = runtime::New();
    db.WithAdmin([&](store::Querier& q) {
      q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Wellington')",
             {id, owner, address});
    });
    return id;
  }

  http::Request request(const std::string& owner, const std::string& method) {
    http::Request r;
    http::SetTarget(r, "/x");
    r.method = method;
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    return r;
  }

  // The upload form posted with one file and the given fields.
  http::Response upload(const std::string& owner, const std::string& fileName, const std::string& data,
                        std::vector<std::pair<std::string, std::string>> fields = {},
                        const std::string& partType = "application/octet-stream") {
    auto r = request(owner, "POST");
    const std::string b = "XyZbOuNdArY42";
    std::string body;
    for (const auto& [k, v] : fields)
      body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
            "\"\r\nContent-Type: " + partType + "\r\n\r\n" + data + "\r\n--" + b + "--\r\n";
    r.body = std::move(body);
    r.headers.Set("Content-Type", "multipart/form-data; boundary=" + b);
    http::Response res;
    handler::UIDocumentUpload(h, r, res);
    return res;
  }

  http::Response api(Fn fn, const std::string& owner, const std::string& method, const std::string& body = "",
                     const std::string& id = "", const std::string& query = "") {
    auto r = request(owner, method);
    http::SetTarget(r, "/documents" + (query.empty() ? "" : "?" + query));
    r.method = method;
    r.body = body;
    r.headers.Set("Content-Type", "application/json");
    if (!id.empty()) r.params.emplace_back("id", id);
    http::Response res;
    fn(h, r, res);
    return res;
  }

  std::vector<Row> rows(const std::string& owner) {
    std::vector<Row> out;
    db.WithAdmin([&](store::Querier& q) {
      auto rs = q.Query(
          "SELECT id::text, filename, content_type, s3_key, sha256, size_bytes, "
          "COALESCE(property_id::text, '') FROM documents WHERE owner_id = $1::uuid",
          {owner});
      while (rs.Next()) {
        auto& r = out.emplace_back();
        rs.Scan(r.id, r.filename, r.contentType, r.key, r.sha, r.size, r.property);
      }
    });
    std::sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.filename < b.filename; });
    return out;
  }

  void sign(const std::string& owner, const std::string& docID, const std::string& signedAt) {
    db.WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO document_signatures (id, owner_id, document_id, document_hash, signature, signer_name, "
          "signer_email, nonce, signed_at, certificate_fingerprint, consent_text) VALUES ($1::uuid, $2::uuid, "
          "$3::uuid, 'h', 's', 'n', 'e@x.nz', 'nonce', $4::timestamptz, 'fp', 'ok')",
          {runtime::New(), owner, docID, signedAt});
    });
  }
};

inline std::string bannerOf(const http::Response& res) {
  auto at = res.body.find("role=\"alert\"");
  if (at == std::string::npos) return "";
  at = res.body.find('>', at) + 1;
  return res.body.substr(at, res.body.find("</div>", at) - at);
}

// The form's choices of what a document is linked to: up to html::kPickerListMax properties or
// tenancies a select lists them all; past it the field is a type-ahead search, the page lists none
// of them, and the tenancy search of the form finds every tenancy, an ended one too.
inline void uploadChoiceCases(Harness& f) {
  auto page = [&] {
    auto r = f.request(f.A, "GET");
    http::Response res;
    handler::UIDocumentUploadPage(f.h, r, res);
    EXPECT_EQ(res.status == 0 ? 200 : res.status, 200);
    return res.body;
  };
  auto count = [](const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  std::vector<std::string> props;
  for (long i = 0; i < html::kPickerListMax; ++i)
    props.push_back(f.property(f.A, std::to_string(100 + i) + " Totara St"));
  f.property(f.B, "1 Theirs Rd");
  auto tenancy = [&](const std::string& prop, const std::string& name, const std::string& start,
                     const std::string& end) {
    std::string tenant = runtime::New(), id = runtime::New();
    f.db.WithAdmin([&](store::Querier& q) {
      q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)", {tenant, f.A, name});
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) VALUES ($1::uuid, "
          "$2::uuid, $3::uuid, $4::uuid, $5::date, NULLIF($6, '')::date)",
          {id, f.A, prop, tenant, start, end});
    });
    return id;
  };
  const std::string ended = tenancy(props[0], "Mere Ended", "2020-01-01", "2021-01-01");
  std::string body = page();
  EXPECT_EQ(count(body, "<option value=\"" + store::NormalizeID(props[5])), 1u);
  EXPECT_NE(body.find("id=\"property_id\""), std::string::npos);
  EXPECT_EQ(body.find("data-search-picker"), std::string::npos);
  EXPECT_NE(body.find("Mere Ended (01/01/2020)"), std::string::npos);  // a tenancy select, ended ones too

  f.property(f.A, "999 Last St");                   // one past the list's worth
  for (long i = 1; i <= html::kPickerListMax; ++i)  // 41 tenancies
    tenancy(props[static_cast<std::size_t>(i) % props.size()], "Tenant " + std::to_string(i), "2025-06-01", "");
  body = page();
  EXPECT_EQ(body.find("<select id=\"property_id\""), std::string::npos);
  EXPECT_EQ(body.find("Totara St"), std::string::npos);
  EXPECT_NE(body.find("data-search-url=\"/app/properties/search\""), std::string::npos);
  EXPECT_NE(body.find("data-search-url=\"/app/tenancies/search?all=1\""), std::string::npos);
  EXPECT_NE(body.find("data-search-with=\"property_id\""), std::string::npos);
  EXPECT_EQ(body.find("Mere Ended"), std::string::npos);
  EXPECT_NE(body.find("/static/search-picker.js"), std::string::npos);

  // The form's tenancy search: every tenancy (the ended one with its start), of the property
  // posted along; the ordinary search offers current ones only.
  auto search = [&](const std::string& query) {
    auto r = f.request(f.A, "GET");
    http::SetTarget(r, "/app/tenancies/search?" + query);
    http::Response res;
    handler::UITenancySearch(f.h, r, res);
    return json::parse(res.body);
  };
  auto hits = search("q=Mere&all=1&property_id=" + props[0]);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["id"], store::NormalizeID(ended));
  EXPECT_EQ(hits[0]["detail"], "01/01/2020");
  EXPECT_TRUE(search("q=Mere").empty());
  EXPECT_TRUE(search("q=Mere&all=1&property_id=" + props[1]).empty());
  EXPECT_EQ(search("q=Tenant&all=1").size(), static_cast<std::size_t>(handler::kSearchResults));

  // The chosen ones are posted as before.
  ASSERT_EQ(f.upload(f.A, "lease.pdf", "%PDF-1.4\n", {{"property_id", props[0]}, {"tenancy_id", ended}}).status, 303);
  f.db.WithAdmin([&](store::Querier& q) {
    long long n = 0;
    q.QueryRow("SELECT COUNT(*) FROM documents WHERE owner_id = $1::uuid AND tenancy_id = $2::uuid", {f.A, ended})
        .Scan(n);
    EXPECT_EQ(n, 1);
  });
}

// The form: what is refused leaves nothing behind, what is accepted is stored as detected.
inline void uploadFormCases(Harness& f) {
  const std::string html =
      "Unsupported file type (text/html). Allowed: PDF, images (JPEG/PNG/WebP/GIF), Word, Excel, "
      "plain text.";
  std::string zip = std::string("PK\x03\x04", 4) + std::string(100, 'z');
  std::string ole = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(200, '\0');
  struct Refused {
    std::string name, data, banner;
  };
  std::vector<Refused> refused = {
      {"page.html", "<html><body>hi</body></html>", html},
      {"a.zip", zip, ""},
      {"notes.txt", std::string("\xFF\xFEh\0i\0", 6), "Unsupported file type (text/plain)."},
      {"old.doc", ole, "Unsupported file type (application/octet-stream)."},
      {"huge.png", documents::testimages::PngBomb(10000, 10000), "Image too large (100 megapixels) - maximum is 50"},
      {"big.pdf", "%PDF-1.4\n" + std::string(10'485'761 - 9, 'x'), "File too large (10.5 MB) - maximum is 10 MB"},
  };
  for (const auto& c : refused) {
    auto res = f.upload(f.A, c.name, c.data);
    EXPECT_EQ(res.status, 200) << c.name;
    std::string banner = bannerOf(res);
    EXPECT_FALSE(banner.empty()) << c.name;
    if (!c.banner.empty()) {
      EXPECT_EQ(banner.substr(0, c.banner.size()), c.banner) << c.name;
    }
  }
  EXPECT_EQ(bannerOf(f.upload(f.A, "page.html", "<html><body>hi</body></html>")), html);
  f.docs.failPut = true;
  EXPECT_EQ(bannerOf(f.upload(f.A, "ok.pdf", "%PDF-1.4\n")).substr(0, 14), "Upload to docu");
  f.docs.failPut = false;
  EXPECT_TRUE(f.rows(f.A).empty());
  EXPECT_TRUE(f.docs.objects.empty());

  // Accepted: each row names the detected type and describes the stored bytes (rows by file name).
  struct Accepted {
    std::string name, data, filename, type;
  };
  std::vector<Accepted> accepted = {
      {"X.DOCX", zip, "X.DOCX", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"C:\\scans\\../a\x01"
       "b.pdf",
       "%PDF-1.7\n", "ab.pdf", "application/pdf"},
      {"empty.txt", "", "empty.txt", "text/plain; charset=utf-8"},
      {"full.pdf", "%PDF-1.4\n" + std::string(10'485'760 - 9, 'x'), "full.pdf", "application/pdf"},
  };
  for (const auto& c : accepted) {
    auto res = f.upload(f.A, c.name, c.data);
    EXPECT_EQ(res.status, 303) << c.name << " " << bannerOf(res);
    EXPECT_EQ(res.headers.Get("Location"), "/app/documents?flash=flash.doc_uploaded");
  }
  auto rows = f.rows(f.A);
  ASSERT_EQ(rows.size(), accepted.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].filename, accepted[i].filename);
    EXPECT_EQ(rows[i].contentType, accepted[i].type);
    EXPECT_EQ(rows[i].key, f.A + "/docs/" + rows[i].id + "/" + accepted[i].filename);
    ASSERT_TRUE(f.docs.objects.count(rows[i].key)) << rows[i].key;
    const std::string& stored = f.docs.objects[rows[i].key].second;
    EXPECT_EQ(rows[i].size, static_cast<long long>(stored.size()));
    EXPECT_EQ(rows[i].sha, handler::sha256Hex(stored));
  }

  // A phone photo becomes a PDF named after it, under a key with that name.
  std::string pid = f.property(f.A);
  auto photo = f.upload(f.A, "IMG_2041.png", documents::testimages::Png(4000, 3000, false), {{"property_id", pid}});
  ASSERT_EQ(photo.status, 303) << bannerOf(photo);
  auto last = f.rows(f.A)[0];  // "IMG_2041.pdf" sorts first
  EXPECT_EQ(last.filename, "IMG_2041.pdf");
  EXPECT_EQ(last.contentType, "application/pdf");
  EXPECT_EQ(last.key, f.A + "/docs/" + last.id + "/IMG_2041.pdf");
  EXPECT_EQ(last.property, pid);
  EXPECT_EQ(f.docs.objects[last.key].second.substr(0, 5), "%PDF-");
  EXPECT_EQ(last.sha, handler::sha256Hex(f.docs.objects[last.key].second));
}

// Links to another owner's property (or an id that is no id) store nothing.
inline void isolationCases(Harness& f) {
  std::string theirs = f.property(f.A, "A's house");
  size_t before = f.docs.objects.size();
  for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{{"property_id", theirs},
                                                                                     {"tenancy_id", theirs},
                                                                                     {"tenant_id", "not-an-id"}}) {
    auto res = f.upload(f.B, "b.pdf", "%PDF-1.4\n", {{field, value}});
    EXPECT_EQ(bannerOf(res), "Property, tenant or tenancy not found") << field;
  }
  auto api = f.api(handler::InitiateUpload, f.B, "POST",
                   json{{"filename", "a.pdf"}, {"content_type", "application/pdf"}, {"property_id", theirs}}.dump());
  EXPECT_EQ(api.status, 404);
  EXPECT_EQ(json::parse(api.body), json({{"error", "property, tenant or tenancy not found"}}));
  EXPECT_TRUE(f.rows(f.B).empty());
  EXPECT_EQ(f.docs.objects.size(), before);

  // A's document: B can neither see, confirm nor delete it.
  ASSERT_EQ(f.upload(f.A, "mine.pdf", "%PDF-1.4\n", {{"property_id", theirs}}).status, 303);
  std::string docID = f.rows(f.A).at(0).id;
  EXPECT_EQ(f.api(handler::ListDocuments, f.B, "GET").body, "[]\n");
  EXPECT_EQ(f.api(handler::ListDocuments, f.B, "GET", "", "", "property_id=" + theirs).body, "[]\n");
  EXPECT_EQ(f.api(handler::ConfirmUpload, f.B, "POST", R"({"size_bytes":1})", docID).status, 404);
  EXPECT_EQ(f.api(handler::DeleteDocument, f.B, "DELETE", "", docID).status, 404);
  f.sign(f.A, docID, "2025-01-10 09:00:00");
  EXPECT_EQ(f.api(handler::DeleteDocument, f.B, "DELETE", "", docID).status, 404);  // not 403: nothing told
  EXPECT_EQ(f.rows(f.A).at(0).id, docID);
}

inline void jsonAPICases(Harness& f) {
  auto init = [&](std::int64_t size, const std::string& name = "a.pdf") {
    return f.api(handler::InitiateUpload, f.A, "POST",
                 json{{"filename", name}, {"content_type", "application/pdf"}, {"size_bytes", size}}.dump());
  };
  auto tooBig = init(52428801);
  EXPECT_EQ(tooBig.status, 413);
  EXPECT_EQ(json::parse(tooBig.body), json({{"error", "file exceeds 50 MB limit"}}));
  EXPECT_EQ(f.api(handler::ListDocuments, f.A, "GET").body, "[]\n");
  auto made = init(52428800);
  ASSERT_EQ(made.status, 201) << made.body;
  json m = json::parse(made.body);
  std::string id = m["document_id"];
  EXPECT_EQ(m["s3_key"], f.A + "/docs/" + id + "/a.pdf");
  EXPECT_EQ(m["upload_url"], "https://docs.test/put/" + f.A + "/docs/" + id + "/a.pdf?type=application/pdf");
  EXPECT_EQ(f.api(handler::InitiateUpload, f.A, "POST", R"({"filename":"","content_type":"x"})").status, 422);
  EXPECT_EQ(f.api(handler::InitiateUpload, f.A, "POST", "{nope").status, 400);

  // Confirmed before the upload: the declared size, no digest.
  auto early = f.api(handler::ConfirmUpload, f.A, "POST", R"({"size_bytes":1})", id);
  ASSERT_EQ(early.status, 200) << early.body;
  EXPECT_FALSE(json::parse(early.body).contains("sha256"));
  // After the upload the stored object decides size, digest and type.
  std::string bytes = "%PDF-1.4\n" + std::string(991, 'p');
  f.docs.objects[m["s3_key"]] = {"application/octet-stream", bytes};
  auto done = f.api(handler::ConfirmUpload, f.A, "POST", R"({"size_bytes":1})", id);
  json d = json::parse(done.body);
  EXPECT_EQ(d["size_bytes"], 1000);
  EXPECT_EQ(d["sha256"], handler::sha256Hex(bytes));
  EXPECT_EQ(d["content_type"], "application/pdf");
  EXPECT_FALSE(d.contains("s3_key"));
  EXPECT_EQ(f.api(handler::ConfirmUpload, f.A, "POST", "{}", "abc").status, 400);

  // A web page sent through the link is removed with its row.
  auto page = init(10, "p.pdf");
  json pm = json::parse(page.body);
  f.docs.objects[pm["s3_key"]] = {"application/pdf", "<html><script>x</script></html>"};
  auto refused = f.api(handler::ConfirmUpload, f.A, "POST", "{}", pm["document_id"]);
  EXPECT_EQ(refused.status, 415);
  EXPECT_EQ(json::parse(refused.body), json({{"error", "unsupported file type (text/html)"}}));
  EXPECT_FALSE(f.docs.objects.count(pm["s3_key"]));

  // Listing: filters are checked, links filled.
  EXPECT_EQ(f.api(handler::ListDocuments, f.A, "GET", "", "", "property_id=xyz").status, 400);
  json list = json::parse(f.api(handler::ListDocuments, f.A, "GET").body);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["download_url"], "https://docs.test/get/" + f.A + "/docs/" + id + "/a.pdf?name=a.pdf");

  // Deleting: a signed document stays; an unsigned one goes with its object.
  auto other = json::parse(init(5, "b.pdf").body);
  f.sign(f.A, id, "2025-01-10 09:00:00");
  auto refusedDel = f.api(handler::DeleteDocument, f.A, "DELETE", "", id);
  EXPECT_EQ(refusedDel.status, 403);
  EXPECT_EQ(
      json::parse(refusedDel.body)["error"],
      "This document has been digitally signed and cannot be deleted. Signed documents are retained for 7 years.");
  f.docs.objects[other["s3_key"]] = {"application/pdf", "%PDF-1.4\n"};
  EXPECT_EQ(f.api(handler::DeleteDocument, f.A, "DELETE", "", other["document_id"]).status, 204);
  EXPECT_FALSE(f.docs.objects.count(other["s3_key"]));
  EXPECT_EQ(f.api(handler::DeleteDocument, f.A, "DELETE", "", "abc").status, 400);
  EXPECT_TRUE(f.docs.objects.count(m["s3_key"]));

  // Without a store the API says so.
  f.h.DocumentStore = nullptr;
  EXPECT_EQ(f.api(handler::ListDocuments, f.A, "GET").status, 503);
  EXPECT_EQ(f.api(handler::InitiateUpload, f.A, "POST", "{bad").status, 503);
  f.h.DocumentStore = &f.docs;
}

// Retention only grows; a row without a key asks the store for nothing. Uploads never finished
// are cleared after a day.
inline void retentionAndCleanupCases(Harness& f) {
  auto made = json::parse(
      f.api(handler::InitiateUpload, f.A, "POST", R"({"filename":"lease.pdf","content_type":"application/pdf"})").body);
  std::string id = made["document_id"], key = made["s3_key"];
  auto at = [](int y, unsigned m, unsigned d) {
    return runtime::TimePoint(std::chrono::sys_days{std::chrono::year{y} / m / d});
  };
  handler::applySigningRetention(f.h, f.A, id, at(2025, 1, 10), "test");
  handler::applySigningRetention(f.h, f.A, id, at(2024, 5, 1), "test");
  ASSERT_TRUE(f.docs.retained.count(key));
  EXPECT_EQ(f.docs.retained[key], at(2032, 1, 10));
  std::string stored;
  f.db.WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT retention_until FROM documents WHERE id = $1::uuid", {id}).Scan(stored);
  });
  EXPECT_EQ(store::ParseTime(stored), at(2032, 1, 10));

  std::string placeholder = runtime::New();
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO documents (id, owner_id, s3_key, filename, content_type, created_at) VALUES ($1::uuid, "
        "$2::uuid, '', 'x.pdf', 'application/pdf', '2020-01-01 00:00:00')",
        {placeholder, f.A});
  });
  size_t asks = f.docs.retained.size();
  handler::applySigningRetention(f.h, f.A, placeholder, at(2025, 1, 10), "test");
  EXPECT_EQ(f.docs.retained.size(), asks);

  // B's signature time on A's document changes nothing.
  handler::applySigningRetention(f.h, f.B, id, at(2030, 1, 1), "test");
  EXPECT_EQ(f.docs.retained[key], at(2032, 1, 10));

  // An unfinished upload older than a day goes with its object; a signed or fresh one stays.
  auto stale = json::parse(
      f.api(handler::InitiateUpload, f.A, "POST", R"({"filename":"s.pdf","content_type":"application/pdf"})").body);
  f.docs.objects[stale["s3_key"]] = {"application/pdf", "%PDF"};
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE documents SET created_at = '2020-01-01 00:00:00' WHERE id = $1::uuid OR id = $2::uuid",
           {std::string(stale["document_id"]), id});
  });
  EXPECT_EQ(handler::removeAbandonedUploads(f.h, at(2026, 2, 28)), 1);
  EXPECT_FALSE(f.docs.objects.count(stale["s3_key"]));
  EXPECT_EQ(f.rows(f.A).size(), 2u);  // the retained document and the placeholder
}

// What a command prints (stderr too); the test fails when it does not exit 0.
inline std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << cmd << "\n" << out;
  return out;
}

inline size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The account archive: the summary first, each stored document under a safe name.
inline void archiveCases(Harness& f) {
  char tmpl[] = "/tmp/tb-archive-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  auto download = [&](const std::string& owner, const std::string& name) {
    auto r = f.request(owner, "GET");
    http::Response res;
    handler::UIDownloadAccount(f.h, r, res);
    EXPECT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(res.headers.Get("Content-Type"), "application/zip");
    EXPECT_EQ(res.headers.Get("Content-Disposition"), "attachment; filename=\"tallowbrook-export-2026-03-01.zip\"");
    // The archive goes out from its file, read as it is sent.
    const std::string body = http::ReadBody(res);
    EXPECT_EQ(res.headers.Get("Content-Length"), std::to_string(body.size()));
    std::string path = dir + "/" + name;
    FILE* out = fopen(path.c_str(), "wb");
    fwrite(body.data(), 1, body.size(), out);
    fclose(out);
    run("unzip -t " + path);
    return path;
  };
  // Signed up at 11:00 on 1 March in New Zealand (still 28 February in UTC): the export's dates are
  // the owner's, as its "Generated" is.
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE owners SET created_at = $2 WHERE id = $1::uuid",
           {f.B, store::TimePoint{std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{22}}});
  });
  // A's office: a landlord (with a portal token, which is a credential and stays out), a statement
  // and the trust entries of that landlord.
  const std::string lc = "3f2a9c20-0000-4000-8000-000000000003";
  f.db.WithOwner(f.A, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO landlord_contacts (id, owner_id, name, email, portal_token) VALUES "
        "($1::uuid, $2::uuid, 'Hemi Walker', 'hemi@example.nz', 'portal-secret')",
        {lc, f.A});
    q.Exec(
        "INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end, status, "
        "gross_rent_cents, net_payout_cents) VALUES ('3f2a9c21-0000-4000-8000-000000000004', $1::uuid, $2::uuid, "
        "'2026-02-01', '2026-02-28', 'sent', 60000, 54900)",
        {f.A, lc});
    q.Exec(
        "INSERT INTO trust_ledger_entries (id, owner_id, entry_type, amount_cents, entry_date, landlord_contact_id, "
        "description) VALUES ('3f2a9c22-0000-4000-8000-000000000005', $1::uuid, 'receipt', 60000, '2026-02-03', $2::uuid, "
        "'Rent received'), ('3f2a9c23-0000-4000-8000-000000000006', $1::uuid, 'fee', 5100, '2026-02-28', $2::uuid, "
        "'Management fee')",
        {f.A, lc});
  });
  // Every moving table's rows as data/<table>.json, after the summary.
  std::string dataEntries;
  for (auto t : migration::ImportOrder()) dataEntries += "data/" + std::string(t) + ".json\n";
  std::string alone = download(f.B, "alone.zip");
  std::string listing = run("unzip -Z1 " + alone);
  EXPECT_EQ(listing, "index.html\n" + dataEntries);
  EXPECT_EQ(run("unzip -p " + alone + " data/landlord_contacts.json"), "[]");
  std::string index = run("unzip -p " + alone + " index.html");
  EXPECT_NE(index.find("<th>Member since</th><td>1 Mar 2026</td>"), std::string::npos) << index;
  EXPECT_EQ(count(index, "<p>None.</p>"), 14u) << index;

  // A stored document, one whose object is gone, and markup in a description.
  std::string stored = "3f2a9c1e-0000-4000-8000-000000000001", missing = "3f2a9c1f-0000-4000-8000-000000000002";
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO documents (id, owner_id, s3_key, filename, content_type, description, sha256) VALUES "
        "($1::uuid, $2::uuid, 'k/one', 'lease: 2024/25?.pdf', 'application/pdf', '<b>x</b>', "
        "'0123456789abcdef0123'), ($3::uuid, $2::uuid, 'k/two', 'gone.pdf', 'application/pdf', '', '')",
        {stored, f.A, missing});
  });
  f.docs.objects["k/one"] = {"application/pdf", "%PDF-1.4 lease"};
  std::string full = download(f.A, "full.zip");
  EXPECT_EQ(run("unzip -Z1 " + full), "index.html\n" + dataEntries + "documents/3f2a9c1e_lease_ 2024_25_.pdf\n");
  const std::string contacts = run("unzip -p " + full + " data/landlord_contacts.json");
  EXPECT_NE(contacts.find("\"name\":\"Hemi Walker\""), std::string::npos) << contacts;
  EXPECT_EQ(contacts.find("portal"), std::string::npos) << contacts;
  EXPECT_EQ(count(run("unzip -p " + full + " data/trust_ledger_entries.json"), "\"entry_type\""), 2u);
  EXPECT_NE(run("unzip -p " + full + " data/owner_statements.json").find("\"net_payout_cents\":54900"),
            std::string::npos);
  EXPECT_EQ(run("unzip -p " + full + " 'documents/3f2a9c1e_lease_ 2024_25_.pdf'"), "%PDF-1.4 lease");
  std::string fullIndex = run("unzip -p " + full + " index.html");
  EXPECT_NE(fullIndex.find("documents/3f2a9c1f_gone.pdf"), std::string::npos);
  EXPECT_NE(fullIndex.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(fullIndex.find("0123456789abcdef…"), std::string::npos);
  EXPECT_EQ(fullIndex.find("<b>x"), std::string::npos);
  // The summary names the landlord with its trust balance, the statement and each trust entry.
  EXPECT_NE(fullIndex.find("<h2>Landlords</h2><table>"), std::string::npos) << fullIndex;
  EXPECT_NE(fullIndex.find(
                "<td>Hemi Walker</td><td></td><td>hemi@example.nz</td><td></td><td class=\"credit\">$549</td>"),
            std::string::npos)
      << fullIndex;
  EXPECT_NE(fullIndex.find(
                "<td>Hemi Walker</td><td>2026-02-01</td><td>2026-02-28</td><td>sent</td><td>$600</td><td>$549</td>"),
            std::string::npos);
  EXPECT_NE(
      fullIndex.find(
          "<td>2026-02-28</td><td>Hemi Walker</td><td>fee</td><td class=\"debit\">-$51</td><td>Management fee</td>"),
      std::string::npos);
  std::filesystem::remove_all(dir);

  EXPECT_EQ(handler::exportSafeFilename("a\xFF"
                                        "b\x01|"),
            "a\xEF\xBF\xBD"
            "b_");
}

// The owner's archive as the download answers it, written to the path; returns the answer's status.
inline int saveArchive(Harness& f, const std::string& owner, const std::string& path) {
  auto r = f.request(owner, "GET");
  http::Response res;
  handler::UIDownloadAccount(f.h, r, res);
  EXPECT_EQ(res.status, 200) << res.body;
  const std::string body = http::ReadBody(res);
  FILE* out = fopen(path.c_str(), "wb");
  fwrite(body.data(), 1, body.size(), out);
  fclose(out);
  return res.status;
}

// An account whose table is read in several batches: every row is in the archive once, with all its
// columns, and none of another account's.
inline void archiveOfManyRowsCases(Harness& f) {
  auto make = [&](const std::string& owner, int i) {
    auto res = f.api(handler::CreateTenant, owner, "POST",
                     json{{"full_name", "Tenant " + std::to_string(i)},
                          {"email", "t" + std::to_string(i) + "@example.nz"},
                          {"phone", "021 " + std::to_string(1000 + i)}}
                         .dump());
    EXPECT_EQ(res.status, 201) << res.body;
    return std::string(json::parse(res.body)["id"]);
  };
  std::map<std::string, int> mine;
  const int n = 2 * store::kBatchRows + 57;
  for (int i = 0; i < n; ++i) mine[make(f.A, i)] = i;
  std::set<std::string> theirs;
  for (int i = 0; i < 3; ++i) theirs.insert(make(f.B, i));

  char tmpl[] = "/tmp/tb-archive-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/many.zip";
  ASSERT_EQ(saveArchive(f, f.A, path), 200);
  const json rows = json::parse(run("unzip -p " + path + " data/tenants.json"));
  ASSERT_TRUE(rows.is_array());
  EXPECT_EQ(rows.size(), mine.size());
  std::set<std::string> seen;
  for (const auto& t : rows) {
    const std::string id = t.value("id", "");
    EXPECT_TRUE(seen.insert(id).second) << "twice: " << id;
    EXPECT_FALSE(theirs.count(id)) << id;
    auto it = mine.find(id);
    if (it == mine.end()) {
      ADD_FAILURE() << "not A's: " << id;
      continue;
    }
    const std::string k = std::to_string(it->second);
    EXPECT_EQ(t.value("full_name", ""), "Tenant " + k);
    EXPECT_EQ(t.value("email", ""), "t" + k + "@example.nz");
    EXPECT_EQ(t.value("phone", ""), "021 " + std::to_string(1000 + it->second));
    EXPECT_EQ(t.value("owner_id", ""), f.A);
  }
  EXPECT_EQ(seen.size(), mine.size());
  // The summary lists them all too.
  EXPECT_EQ(count(run("unzip -p " + path + " index.html"), "@example.nz</td>"), mine.size());
  std::filesystem::remove_all(dir);
}

// The archive's summary lists the latest 2,000 bank lines newest first and the reminders by due
// date, latest first, in the order they are shown however they were entered; the data files still
// hold every row, and none of another account's.
inline void archiveLatestLinesCases(Harness& f) {
  const auto day = [](int i) {
    const std::chrono::year_month_day d{std::chrono::sys_days{std::chrono::year{2020} / 1 / 1} + std::chrono::days{i}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return std::string(text);
  };
  const auto line = [&](const std::string& owner, int i) {
    auto r = f.request(owner, "POST");
    http::Values v;
    v.Add("txn_date", day(i));
    v.Add("description", "Line " + std::to_string(i));
    v.Add("amount", std::to_string(10 + i % 900));
    v.Add("txn_type", "DEBIT");
    r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    r.body = v.Encode();
    http::Response res;
    handler::UITransactionCreate(f.h, r, res);
    ASSERT_EQ(res.status, 303) << day(i) << "\n" << res.body;
  };
  // Entered out of date order (7 is prime to the count, so every day is entered once).
  const int n = 2000 + 3;
  for (int k = 0; k < n; ++k) line(f.A, (k * 7) % n);
  // Another account's lines on later days.
  for (int i = n; i < n + 3; ++i) line(f.B, i);
  for (const auto& [due, title] : std::vector<std::pair<std::string, std::string>>{{"2026-04-01", "Middle"},
                                                                                   {"2026-09-30", "Latest"},
                                                                                   {"2025-12-31", "Earliest"}}) {
    auto res = f.api(handler::CreateReminder, f.A, "POST", json{{"title", title}, {"due_date", due}}.dump());
    ASSERT_EQ(res.status, 201) << res.body;
  }

  char tmpl[] = "/tmp/tb-archive-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/latest.zip";
  ASSERT_EQ(saveArchive(f, f.A, path), 200);
  const std::string index = run("unzip -p " + path + " index.html");
  const auto section = [&](const std::string& title) {
    const size_t from = index.find("<h2>" + title + "</h2>");
    EXPECT_NE(from, std::string::npos) << title;
    return index.substr(from, index.find("<h2>", from + 4) - from);
  };
  std::string expected =
      "<h2>Transactions</h2><table><thead><tr><th>Date</th><th>Amount</th><th>Description</th>"
      "<th>Status</th></tr></thead><tbody>";
  for (int i = n - 1; i >= n - 2000; --i)
    expected += "<tr><td>" + day(i) + "</td><td class=\"debit\">-$" + std::to_string(10 + i % 900) + "</td><td>Line " +
                std::to_string(i) + "</td><td class=\"status-unmatched\">unmatched</td></tr>";
  EXPECT_EQ(section("Transactions"), expected + "</tbody></table>");
  const std::string reminders = section("Reminders");
  const size_t latest = reminders.find("<td>2026-09-30</td><td>Latest</td>"),
               middle = reminders.find("<td>2026-04-01</td><td>Middle</td>"),
               earliest = reminders.find("<td>2025-12-31</td><td>Earliest</td>");
  ASSERT_NE(earliest, std::string::npos) << reminders;
  EXPECT_LT(latest, middle) << reminders;
  EXPECT_LT(middle, earliest) << reminders;
  // The data file holds every line of the account, the three oldest among them.
  const json lines = json::parse(run("unzip -p " + path + " data/transactions.json"));
  std::set<std::string> days;
  for (const auto& t : lines) {
    EXPECT_EQ(t.value("owner_id", ""), f.A);
    days.insert(t.value("txn_date", ""));
  }
  EXPECT_EQ(days.size(), size_t(n));
  EXPECT_TRUE(days.count(day(0)) && days.count(day(2)) && !days.count(day(n))) << lines.size();
  std::filesystem::remove_all(dir);
}

// The library page: its chips and pages in SQL. Two properties with a document each, 55 documents
// linked to nothing, and another owner's property and document.
inline void libraryPageCases(Harness& f) {
  const std::string p1 = f.property(f.A, "12 Kauri Rd"), p2 = f.property(f.A, "3 Rata St");
  const std::string theirs = f.property(f.B, "9 Other Ave");
  ASSERT_EQ(f.upload(f.A, "kauri.pdf", "%PDF-1.4\n", {{"property_id", p1}}).status, 303);
  ASSERT_EQ(f.upload(f.A, "rata.txt", "r", {{"property_id", p2}}).status, 303);
  for (int i = 0; i < 55; ++i) ASSERT_EQ(f.upload(f.A, "note-" + std::to_string(i) + ".txt", "n").status, 303);
  ASSERT_EQ(f.upload(f.B, "their.pdf", "%PDF-1.4\n", {{"property_id", theirs}}).status, 303);
  auto page = [&](const std::string& query) {
    auto r = f.request(f.A, "GET");
    http::SetTarget(r, "/app/documents" + query);
    r.method = "GET";
    http::Response res;
    handler::UIDocumentsList(f.h, r, res);
    EXPECT_EQ(res.status, 200) << query;
    return res.body;
  };
  auto rowIDs = [](const std::string& body) {
    std::vector<std::string> ids;
    const std::string mark = "<tr class=\"doc-row\" id=\"doc-";
    for (size_t at = 0; (at = body.find(mark, at)) != std::string::npos; ++at)
      ids.push_back(body.substr(at + mark.size(), 36));
    return ids;
  };
  const struct {
    std::string query;
    size_t rows;
    std::string showing;  // empty: no page links
  } cases[] = {
      {"", 50, "Showing 1-50 of 57"},
      {"?page=2", 7, "Showing 51-57 of 57"},
      {"?page=9", 7, "Showing 51-57 of 57"},                   // past the end: the last page
      {"?f=bogus&f=property:nope", 50, "Showing 1-50 of 57"},  // chips that do not read choose nothing
      {"?f=property:" + p1, 1, ""},
      {"?property=" + p1, 1, ""},
      {"?f=property:" + p1 + "&f=property:" + p2, 2, ""},  // places: either
      {"?f=general", 50, "Showing 1-50 of 55"},
      {"?f=general&f=property:" + p1 + "&page=2", 6, "Showing 51-56 of 56"},
      {"?f=property:" + p1 + "&f=signed", 0, ""},  // and a signing state: both
      {"?f=property:" + theirs, 0, ""},            // another owner's property matches nothing
  };
  for (const auto& c : cases) {
    const std::string body = page(c.query);
    EXPECT_EQ(rowIDs(body).size(), c.rows) << c.query;
    if (c.showing.empty()) {
      EXPECT_EQ(body.find("Showing "), std::string::npos) << c.query;
    } else EXPECT_NE(body.find(c.showing), std::string::npos) << c.query;
    if (c.rows == 0) {
      EXPECT_NE(body.find("No documents match the chosen filters."), std::string::npos) << c.query;
    }
    EXPECT_EQ(body.find("their.pdf"), std::string::npos) << c.query;
    EXPECT_EQ(body.find("9 Other Ave"), std::string::npos) << c.query;
  }
  // The two pages hold every document once.
  std::set<std::string> seen;
  for (const char* q : {"", "?page=2"})
    for (const auto& id : rowIDs(page(q))) EXPECT_TRUE(seen.insert(id).second) << id;
  EXPECT_EQ(seen.size(), 57u);
  // Every place is a chip on every page; a chosen chip is marked and its link unchooses it; the
  // page links keep the chips.
  const std::string chosen = page("?f=general&f=property:" + p1);
  EXPECT_NE(chosen.find("data-filter=\"property:" + p2 + "\""), std::string::npos);
  EXPECT_NE(chosen.find("href=\"/app/documents?f=general\" data-filter=\"property:" + p1 + "\" aria-current=\"true\""),
            std::string::npos);
  EXPECT_NE(chosen.find("href=\"/app/documents\" data-filter=\"all\">"), std::string::npos);
  EXPECT_NE(chosen.find("href=\"/app/documents?f=general&amp;f=property%3A" + p1 + "&amp;page=2\""), std::string::npos);

  // A place is a chip while a document names it: a tenancy once a document is filed under it,
  // never a property or tenancy without one.
  const std::string bare = f.property(f.A, "7 Bare Rd"), tenant = runtime::New(), filed = runtime::New(),
                    empty = runtime::New();
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Aroha Lee')", {tenant, f.A});
    for (const auto& [id, prop] : {std::pair{filed, p2}, std::pair{empty, bare}})
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
          "$3::uuid, $4::uuid, '2025-02-01')",
          {id, f.A, prop, tenant});
  });
  ASSERT_EQ(f.upload(f.A, "lease.pdf", "%PDF-1.4\n", {{"property_id", p2}, {"tenancy_id", filed}}).status, 303);
  const std::string places = page("");
  EXPECT_NE(places.find("data-filter=\"tenancy:" + store::NormalizeID(filed) + "\""), std::string::npos);
  EXPECT_NE(places.find("Aroha Lee (01/02/2025)"), std::string::npos);
  EXPECT_EQ(places.find("data-filter=\"tenancy:" + store::NormalizeID(empty) + "\""), std::string::npos);
  EXPECT_EQ(places.find("data-filter=\"property:" + store::NormalizeID(bare) + "\""), std::string::npos);
  EXPECT_EQ(places.find("7 Bare Rd"), std::string::npos);
}

}  // namespace doctest
