// The applicant's rental profile, told once and run on SQLite and on PostgreSQL: the profile save
// through the money reader and its refusals, the identity lock, the address history with its
// months and gaps, the completeness panel, and one applicant's rows kept from another. A test file
// defines its Env (db(), clock) before including this.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "documents/testimages.h"
#include "handler/portals/applicant_documents.h"
#include "handler/portals/applicant_profile.h"
#include "handler/documents/documents.h"
#include "store/documents.h"
#include "http/url.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "templates/html.h"

namespace handler {
namespace profilecases {

using Fn = void (*)(Handler&, http::Request&, http::Response&);
using Fields = std::vector<std::pair<std::string, std::string>>;
inline const std::string kCSRF(64, 'c');

struct Page {
  http::Response res;
  bool has(std::string_view s) const { return res.body.find(s) != std::string::npos; }
  std::string location() const { return res.headers.Get("Location"); }
};

// Objects kept in memory; a put or delete can be told to fail.
struct MemoryDocs : store::DocumentStore {
  std::map<std::string, std::pair<std::string, std::string>> objects;  // key -> (type, data)
  bool failPut = false, failDelete = false;
  void Delete(std::string_view key) override {
    if (failDelete) throw std::runtime_error("memorydocs: delete: refused");
    objects.erase(std::string(key));
  }
  std::string GetObject(std::string_view key) override { return objects.at(std::string(key)).second; }
  std::string PresignGet(std::string_view key, std::string_view name) override {
    return "https://docs.test/" + std::string(key) + "?dl=" + std::string(name);
  }
  std::string PresignGetInline(std::string_view key, std::string_view) override { return "https://docs.test/" + std::string(key); }
  std::string PresignPut(std::string_view, std::string_view) override { return {}; }
  void PutObject(std::string_view key, std::string_view type, std::string_view data) override {
    if (failPut) throw std::runtime_error("memorydocs: put: refused");
    objects[std::string(key)] = {std::string(type), std::string(data)};
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

inline std::chrono::system_clock::time_point at(const std::string& text) { return *store::ParseTime(text); }

template <class Env>
struct Apply {
  Env env;
  runtime::Config cfg;
  Handler h;

  Apply() {
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(64, 's');
    h.Cfg = &cfg;
    h.DB = env.db();
    h.Clock = &env.clock;
  }
  ~Apply() { runtime::WaitForBackgroundTasks(std::chrono::seconds(20)); }
  store::Store& db() { return *env.db(); }

  std::string newProfile(const std::string& name, const std::string& email, bool verified = false) {
    const std::string id = runtime::New();
    db().ExecNoRLS("INSERT INTO tenant_profiles (id, email, full_name, email_verified_at) VALUES ($1::uuid, $2, $3, $4)",
                   {id, email, name, verified ? std::optional(env.clock.Now()) : std::nullopt});
    return id;
  }

  Page call(Fn f, const std::string& method, const std::string& target, const std::string& profile,
            const Fields& form = {}, const Fields& params = {}) {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = "apply.tallowbrook.test";
    req.tls = true;
    req.remoteAddr = "127.0.0.9:5555";
    req.ctx.clientIP = "127.0.0.9";
    req.ctx.csrfToken = kCSRF;
    req.ctx.locale = "en";
    req.ctx.profileID = profile;
    req.params = params;
    if (!form.empty()) {
      http::Values v;
      for (auto& [k, val] : form) v.Add(k, val);
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = v.Encode();
    }
    if (!upload.empty()) {
      const std::string bnd = "b0undary";
      req.body.clear();
      for (auto& [k, val] : form)
        req.body += "--" + bnd + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + val + "\r\n";
      req.body += "--" + bnd + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + upload[0].first +
                  "\"\r\n\r\n" + upload[0].second + "\r\n--" + bnd + "--\r\n";
      req.headers.Set("Content-Type", "multipart/form-data; boundary=" + bnd);
      upload.clear();
    }
    Page p;
    f(h, req, p.res);
    return p;
  }
  Fields upload;  // the next call's file (name, bytes), sent as a multipart form
  Page send(const std::string& profile, const std::string& type, const std::string& name, const std::string& data) {
    upload = {{name, data}};
    return call(UIApplicantDocumentUpload, "POST", "/apply/documents", profile, {{"_csrf", kCSRF}, {"doc_type", type}});
  }
  std::string one(const std::string& sql, store::Args args = {}) {
    std::optional<std::string> v;
    if (!db().QueryRowNoRLS(sql, args).TryScan(v)) return "<none>";
    return v ? *v : "NULL";
  }
  std::string col(const std::string& profile, const std::string& column) {
    return one("SELECT " + column + "::text FROM tenant_profiles WHERE id = $1::uuid", {profile});
  }
  Page save(const std::string& profile, Fields form, const std::string& target = "/apply/profile") {
    form.push_back({"_csrf", kCSRF});
    return call(UIApplicantProfileUpdate, "POST", target, profile, form);
  }
};

// Money through the house reader, counts, flags and dates; refusals keep the stored row and show
// the form again as typed.
template <class Env>
void profileSave() {
  Apply<Env> s;
  const std::string a = s.newProfile("Ann", "ann@example.com");
  const Fields base = {{"full_name", " Ann Lee "}};
  struct Money {
    std::string typed, cents;
  };
  for (const Money& m : {Money{"$85,000.50", "8500050"}, Money{"$1,234.56", "123456"}, Money{"19.99", "1999"},
                         Money{"0.29", "29"}, Money{"", "NULL"}}) {
    Fields f = base;
    f.push_back({"annual_income", m.typed});
    auto p = s.save(a, f);
    EXPECT_EQ(p.res.status, 303) << m.typed;
    EXPECT_EQ(p.location(), "/apply/profile?flash=flash.profile_updated") << m.typed;
    EXPECT_EQ(s.col(a, "annual_income_cents"), m.cents) << m.typed;
  }
  s.save(a, {{"full_name", "Ann Lee"}, {"annual_income", "$85,000.50"}, {"vehicle_count", " 3 "},
             {"people_count", "+4"}, {"smoker", "on"}, {"date_of_birth", "2024-02-29"}});
  EXPECT_EQ(s.col(a, "vehicle_count"), "3");
  EXPECT_EQ(s.col(a, "people_count"), "4");
  EXPECT_EQ(s.one("SELECT CASE WHEN smoker THEN 'yes' ELSE 'no' END FROM tenant_profiles WHERE id = $1::uuid", {a}), "yes");
  EXPECT_EQ(s.one("SELECT to_char(date_of_birth, 'YYYY-MM-DD') FROM tenant_profiles WHERE id = $1::uuid", {a}),
            "2024-02-29");
  // The page shows the cents, so saving it again keeps them.
  auto page = s.call(UIApplicantProfilePage, "GET", "/apply/profile", a);
  EXPECT_EQ(page.res.status, 200);
  EXPECT_TRUE(page.has("value=\"85000.50\"")) << page.res.body.substr(0, 200);
  // Refused: the form again with the message and what was typed; nothing stored.
  struct Refused {
    std::string field, typed, message;
  };
  const Refused refused[] = {
      {"annual_income", "NZ$65000", "Annual income must be an amount in dollars, e.g. 65000."},
      {"annual_income", "sixty", "Annual income must be an amount in dollars, e.g. 65000."},
      {"vehicle_count", "-1", "Vehicles must be a whole number from 0 to 20."},
      {"vehicle_count", "two", "Vehicles must be a whole number from 0 to 20."},
      {"people_count", "0", "People moving in must be a whole number from 1 to 20."},
      {"date_of_birth", "2023-02-29", "Date of birth: enter a date as YYYY-MM-DD."},
      {"date_of_birth", "29/02/2024", "Date of birth: enter a date as YYYY-MM-DD."},
      {"bio", std::string(2001, 'b'), "About me: at most 2000 characters, please."},
      {"pets", std::string(201, 'p'), "Pets: at most 200 characters, please."},
  };
  for (const auto& r : refused) {
    auto p = s.save(a, {{"full_name", "Changed"}, {"phone", "021 555"}, {r.field, r.typed}});
    EXPECT_EQ(p.res.status, 200) << r.field << " " << r.typed;
    EXPECT_TRUE(p.has(html::Escape(r.message))) << r.field << " " << r.typed;
    EXPECT_TRUE(p.has("value=\"021 555\"")) << r.field;
    EXPECT_EQ(s.col(a, "full_name"), "Ann Lee") << r.field;
    EXPECT_EQ(s.col(a, "annual_income_cents"), "8500050") << r.field;
  }
  // "TRUE" and an absent box are not ticked; a post under /au comes back to the unprefixed page.
  for (std::string v : {"TRUE", ""}) {
    Fields f = {{"full_name", "Ann Lee"}};
    if (!v.empty()) f.push_back({"smoker", v});
    auto p = s.save(a, f, "/au/apply/profile");
    EXPECT_EQ(p.location(), "/apply/profile?flash=flash.profile_updated");
    EXPECT_EQ(s.one("SELECT CASE WHEN smoker THEN 'yes' ELSE 'no' END FROM tenant_profiles WHERE id = $1::uuid", {a}),
              "no");
  }
  // A blank name: nothing touched.
  auto blank = s.save(a, {{"full_name", "   "}, {"phone", "999"}});
  EXPECT_EQ(blank.location(), "/apply/profile?flash=flash.full_name_required");
  EXPECT_EQ(s.col(a, "phone"), "NULL");
  // A verified identity keeps its name and date of birth; the rest is saved.
  s.db().ExecNoRLS("UPDATE tenant_profiles SET full_name = 'Jane Doe', date_of_birth = $2::date, realme_verified_at = $3 "
                   "WHERE id = $1::uuid",
                   {a, std::string("1990-05-01"), s.env.clock.Now()});
  s.save(a, {{"full_name", "Someone Else"}, {"date_of_birth", "2000-01-01"}, {"phone", "021 1"}});
  EXPECT_EQ(s.col(a, "full_name"), "Jane Doe");
  EXPECT_EQ(s.one("SELECT to_char(date_of_birth, 'YYYY-MM-DD') FROM tenant_profiles WHERE id = $1::uuid", {a}),
            "1990-05-01");
  EXPECT_EQ(s.col(a, "phone"), "021 1");
}

// Address history on 15 March 2025: months, the badge and the gap notices; the completeness panel.
template <class Env>
void historyAndCompleteness() {
  Apply<Env> s;
  s.env.clock.Set(at("2025-03-15 00:00:00"));
  const std::string a = s.newProfile("Ann", "ann@example.com"), b = s.newProfile("Bob", "bob@example.com");
  auto since = [&](const std::string& d) { s.save(a, {{"full_name", "Ann"}, {"current_address_since", d}}); };
  since("2023-04-30");
  auto p = s.call(UIApplicantProfilePage, "GET", "/apply/profile", a);
  EXPECT_TRUE(p.has("23/24 months"));
  EXPECT_TRUE(p.has("<details id=\"history\" class=\"bg-white rounded-lg shadow-sm border border-gray-200 mb-4\" open>"));
  since("2023-03-31");
  p = s.call(UIApplicantProfilePage, "GET", "/apply/profile", a);
  EXPECT_TRUE(p.has(">24 months<"));
  EXPECT_FALSE(p.has("24/24"));
  // Since November 2023 and an earlier address to August 2023: 30 months and a 3-month gap.
  since("2023-11-01");
  auto add = s.call(UIApplicantRentalHistoryAdd, "POST", "/nz/apply/profile/rental-history", a,
                    {{"address", "1 Old Rd"}, {"start_date", "2022-06-01"}, {"end_date", "2023-08-31"},
                     {"weekly_rent", "$550.99"}, {"landlord_name", "Lana"}});
  EXPECT_EQ(add.location(), "/apply/profile?flash=flash.rental_history_added");
  EXPECT_EQ(s.one("SELECT weekly_rent_cents::text FROM tenant_rental_history WHERE tenant_profile_id = $1::uuid", {a}),
            "55099");
  p = s.call(UIApplicantProfilePage, "GET", "/apply/profile", a);
  EXPECT_TRUE(p.has(">30 months<"));
  EXPECT_TRUE(p.has(html::Escape("It looks like there is a 3-month gap in your address history between Aug 2023 and "
                                 "Nov 2023. Prospective landlords may ask about this - consider adding the missing address.")))
      << p.res.body;
  EXPECT_TRUE(p.has("$550/wk"));
  // Refusals of the add.
  EXPECT_EQ(s.call(UIApplicantRentalHistoryAdd, "POST", "/apply/profile/rental-history", a, {{"address", " "}}).location(),
            "/apply/profile?flash=ERR%3Aflash.address_required");
  auto badRent = s.call(UIApplicantRentalHistoryAdd, "POST", "/apply/profile/rental-history", a,
                        {{"address", "2 Rd"}, {"weekly_rent", "NZ$5"}});
  EXPECT_THAT(badRent.location(), ::testing::HasSubstr("ERR%3AWeekly+rent+must"));
  // References: contact needed; B cannot remove A's rows, a malformed id is 404.
  EXPECT_EQ(s.call(UIApplicantReferenceAdd, "POST", "/apply/profile/references", a, {{"ref_name", "Rita"}}).location(),
            "/apply/profile?flash=ERR%3Aflash.reference_contact_required");
  EXPECT_EQ(s.call(UIApplicantReferenceAdd, "POST", "/apply/profile/references", a,
                   {{"ref_name", "Rita"}, {"ref_phone", "021"}})
                .location(),
            "/apply/profile?flash=flash.reference_added");
  EXPECT_EQ(s.one("SELECT ref_type FROM tenant_references WHERE tenant_profile_id = $1::uuid", {a}), "personal");
  const std::string hid = s.one("SELECT id::text FROM tenant_rental_history WHERE tenant_profile_id = $1::uuid", {a});
  const std::string rid = s.one("SELECT id::text FROM tenant_references WHERE tenant_profile_id = $1::uuid", {a});
  for (auto [fn, id, table] : {std::tuple<Fn, std::string, std::string>{UIApplicantRentalHistoryDelete, hid,
                                                                          "tenant_rental_history"},
                               {UIApplicantReferenceDelete, rid, "tenant_references"}}) {
    auto other = s.call(fn, "POST", "/apply/x", b, {{"_csrf", kCSRF}}, {{"id", id}});
    EXPECT_EQ(other.res.status, 303);
    EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM " + table + " WHERE id = $1::uuid", {id}), "1");
    EXPECT_EQ(s.call(fn, "POST", "/apply/x", a, {}, {{"id", id.substr(0, 35)}}).res.status, 404);
    std::string upper = id;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(s.call(fn, "POST", "/apply/x", a, {}, {{"id", upper}}).res.status, 303);
    EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM " + table + " WHERE id = $1::uuid", {id}), "0");
  }
  // Completeness: a name alone is 8% with eleven chips in order, from the phone to the documents.
  auto c = s.call(UIApplicantCompleteness, "GET", "/apply/completeness", b);
  EXPECT_EQ(c.res.status, 200);
  EXPECT_TRUE(c.has(">8%<"));
  EXPECT_TRUE(c.has("style=\"width: 8%\""));
  EXPECT_FALSE(c.has("<html"));
  size_t chips = 0;
  for (size_t pos = 0; (pos = c.res.body.find("<a href=", pos)) != std::string::npos; ++pos) ++chips;
  EXPECT_EQ(chips, 11u);
  EXPECT_LT(c.res.body.find("/apply/profile#phone"), c.res.body.find("/apply/documents"));
  // Everything done: an empty answer.
  s.db().ExecNoRLS("UPDATE tenant_profiles SET phone = '1', date_of_birth = $2::date, current_address = 'x', bio = 'b', "
                   "employment_status = 'employed', annual_income_cents = 100, current_address_since = '2020-01-01', "
                   "email_verified_at = $3 WHERE id = $1::uuid",
                   {b, std::string("1990-01-01"), s.env.clock.Now()});
  s.db().ExecNoRLS("INSERT INTO tenant_references (id, tenant_profile_id, ref_type, name, phone) VALUES ($1::uuid, "
                   "$2::uuid, 'personal', 'R', '1')",
                   {runtime::New(), b});
  for (std::string t : {"id_licence", "proof_income"})
    s.db().ExecNoRLS("INSERT INTO tenant_profile_documents (id, tenant_profile_id, doc_type, s3_key, content_type, "
                     "description) VALUES ($1::uuid, $2::uuid, $3, 'k', 'application/pdf', 'd')",
                     {runtime::New(), b, t});
  c = s.call(UIApplicantCompleteness, "GET", "/apply/completeness", b);
  EXPECT_EQ(c.res.status, 200);
  EXPECT_EQ(c.res.body, "");
  EXPECT_EQ(loadProfileCompleteness(s.h, b).percent, 100);
  EXPECT_EQ(loadProfileCompleteness(s.h, a).percent, 8);
}

// Uploads: a camera photo becomes a one-page PDF under a typed name and the applicant's own key;
// refusals, failures and another applicant's document.
template <class Env>
void documentsFlow() {
  Apply<Env> s;
  MemoryDocs docs;
  const std::string a = s.newProfile("Ann", "ann@example.com"), b = s.newProfile("Bob", "bob@example.com");
  // No store: the notice and no upload.
  auto none = s.call(UIApplicantDocumentsPage, "GET", "/apply/documents", a);
  EXPECT_TRUE(none.has("Document storage is not currently available."));
  EXPECT_FALSE(none.has("name=\"file\""));
  EXPECT_TRUE(s.send(a, "id_passport", "x.pdf", "%PDF-1.4\n").has("Document storage is not currently available."));
  s.h.DocumentStore = &docs;

  auto up = s.send(a, "id_passport", "IMG_0042.JPG", documents::testimages::Jpeg(4032, 3024));
  EXPECT_EQ(up.location(), "/apply/documents?flash=flash.doc_uploaded");
  std::string id = s.one("SELECT id::text FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid", {a});
  const std::string key = "profiles/" + a + "/docs/" + id + "/passport.pdf";
  EXPECT_EQ(s.one("SELECT s3_key FROM tenant_profile_documents WHERE id = $1::uuid", {id}), key);
  EXPECT_EQ(s.one("SELECT original_filename || ' ' || content_type FROM tenant_profile_documents WHERE id = $1::uuid", {id}),
            "passport.pdf application/pdf");
  ASSERT_TRUE(docs.objects.count(key));
  EXPECT_EQ(s.one("SELECT description FROM tenant_profile_documents WHERE id = $1::uuid", {id}),
            sha256Hex(docs.objects[key].second));
  // One page of 1920 x 1440 points: the photo scaled to 1920 pixels on its long side.
  EXPECT_THAT(docs.objects[key].second, ::testing::HasSubstr("/MediaBox [ 0 0 1920 1440 ]"));
  EXPECT_THAT(docs.objects[key].second, ::testing::HasSubstr("/Count 1"));
  EXPECT_EQ(s.one("SELECT size_bytes::text FROM tenant_profile_documents WHERE id = $1::uuid", {id}),
            std::to_string(docs.objects[key].second.size()));
  s.env.clock.Advance(std::chrono::seconds(1));
  s.send(a, "id_passport", "second.jpg", documents::testimages::Jpeg(40, 30));
  EXPECT_EQ(s.one("SELECT original_filename FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid ORDER BY "
                  "created_at DESC LIMIT 1",
                  {a}),
            "passport_2.pdf");
  struct Named {
    std::string type, upload, data, stored;
  };
  const std::string docx = std::string("PK\x03\x04", 4) + std::string(40, '\0');
  for (const Named& n : {Named{"reference_letter", "LETTER.DOCX", docx, "reference_letter.DOCX"},
                         Named{"reference_letter", "notes", "hello there", "reference_letter_2.txt"},
                         Named{"other", "my lease.pdf", "%PDF-1.4\n", "my lease.pdf"},
                         Named{"", "docs/scan.png", documents::testimages::Png(20, 10, false), "scan.pdf"}}) {
    s.env.clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(s.send(a, n.type, n.upload, n.data).location(), "/apply/documents?flash=flash.doc_uploaded") << n.upload;
    EXPECT_EQ(s.one("SELECT original_filename FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid ORDER BY "
                    "created_at DESC LIMIT 1",
                    {a}),
              n.stored);
  }
  EXPECT_EQ(s.one("SELECT doc_type FROM tenant_profile_documents WHERE original_filename = 'scan.pdf'"), "other");
  // Refused and failed uploads leave no row and no object.
  const size_t objects = docs.objects.size();
  const std::string rows = s.one("SELECT COUNT(*)::text FROM tenant_profile_documents");
  auto zip = s.send(a, "other", "x.zip", std::string("PK\x03\x04", 4) + std::string(40, '\0'));
  EXPECT_EQ(zip.location(), "/apply/documents?flash=" +
                                http::QueryEscape("ERR:Unsupported file type. Allowed: PDF, images, Word, Excel, CSV, text."));
  docs.failPut = true;
  EXPECT_EQ(s.send(a, "cv", "cv.pdf", "%PDF-1.4\n").location(), "/apply/documents?flash=ERR%3Aflash.upload_failed");
  docs.failPut = false;
  auto bad = s.call(UIApplicantDocumentUpload, "POST", "/apply/documents", a, {{"doc_type", "cv"}});
  EXPECT_EQ(bad.location(), "/apply/documents?flash=ERR%3Aflash.could_not_read_file");
  EXPECT_EQ(docs.objects.size(), objects);
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenant_profile_documents"), rows);
  // A red notice for a refusal; 1,023 bytes list as 0 KB.
  auto red = s.call(UIApplicantDocumentsPage, "GET", "/apply/documents?flash=ERR%3AUnsupported", a);
  EXPECT_TRUE(red.has("role=\"alert\""));
  s.db().ExecNoRLS("UPDATE tenant_profile_documents SET size_bytes = 1023 WHERE id = $1::uuid", {id});
  auto page = s.call(UIApplicantDocumentsPage, "GET", "/apply/documents", a);
  EXPECT_TRUE(page.has(">0 KB<"));
  EXPECT_TRUE(page.has("https://docs.test/" + key + "?dl=passport.pdf"));
  EXPECT_FALSE(page.has(".heic"));
  // Another applicant's document: 404, kept; a malformed id: 404; the owner's delete removes row and object.
  EXPECT_EQ(s.call(UIApplicantDocumentDelete, "POST", "/apply/x", b, {}, {{"id", id}}).res.status, 404);
  EXPECT_EQ(s.call(UIApplicantDocumentDelete, "POST", "/apply/x", a, {}, {{"id", id + "z"}}).res.status, 404);
  EXPECT_TRUE(docs.objects.count(key));
  EXPECT_FALSE(s.call(UIApplicantDocumentsPage, "GET", "/apply/documents", b).has("passport.pdf"));
  EXPECT_EQ(s.call(UIApplicantDocumentDelete, "POST", "/apply/x", a, {}, {{"id", id}}).location(),
            "/apply/documents?flash=flash.doc_deleted");
  EXPECT_FALSE(docs.objects.count(key));
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenant_profile_documents WHERE id = $1::uuid", {id}), "0");
}

}  // namespace profilecases
}  // namespace handler
