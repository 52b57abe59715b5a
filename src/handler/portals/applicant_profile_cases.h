// The applicant's rental profile, told once and run on SQLite and on PostgreSQL: the profile save
// through the money reader and its refusals, the identity lock, the address history with its
// months and gaps, the completeness panel, and one applicant's rows kept from another. A test file
// defines its Env (db(), clock) before including this.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "auth/stored_secrets.h"
#include "runtime/encoding.h"

#include <openssl/sha.h>
#include "documents/testimages.h"
#include "handler/applicant_income/applicant_income.h"
#include "handler/documents/documents.h"
#include "handler/portals/applicant_documents.h"
#include "handler/portals/applicant_home.h"
#include "handler/portals/applicant_profile.h"
#include "handler/portals/applicant_realme.h"
#include "handler/portals/applicant_shares.h"
#include "http/url.h"
#include "jurisdiction/detect_testing.h"
#include "mailer/smtp_server_testing.h"
#include "oidc/realme.h"
#include "oidc/testing/fake_realme.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "store/documents.h"
#include "store/sticky.h"
#include "store/store.h"
#include "templates/html.h"
#include "templates/portals/applicant_shares.h"

namespace handler {
namespace profilecases {

using Fn = void (*)(Handler&, http::Request&, http::Response&);
using Fields = std::vector<std::pair<std::string, std::string>>;
// A fixed token. call puts it in the request's context, and save and send post the same value, so
// the two match.
inline const std::string kCSRF(64, 'c');

// What a handler answered. has looks for a literal piece of the body; location is the redirect
// target, which the cases compare with "" where no redirect is expected.
struct Page {
  http::Response res;
  bool has(std::string_view s) const { return res.body.find(s) != std::string::npos; }
  std::string location() const { return res.headers.Get("Location"); }
};

// Objects kept in memory; a put or delete can be told to fail.
struct MemoryDocs : store::DocumentStore {
  std::map<std::string, std::pair<std::string, std::string>> objects;  // key -> (type, data)
  // A case sets one of these to make the store throw; it stays in force until the case clears it.
  bool failPut = false, failDelete = false;
  void Delete(std::string_view key) override {
    // Thrown before the map is touched, so a failed delete leaves the object in place. Erasing a
    // key that is not there does nothing.
    if (failDelete) throw std::runtime_error("memorydocs: delete: refused");
    objects.erase(std::string(key));
  }
  // at throws std::out_of_range for a key that is not held.
  std::string GetObject(std::string_view key) override { return objects.at(std::string(key)).second; }
  std::string PresignGet(std::string_view key, std::string_view name) override {
    // The key and the name go into the link as they are, so a case can look for the whole link in
    // a page.
    return "https://docs.test/" + std::string(key) + "?dl=" + std::string(name);
  }
  std::string PresignGetInline(std::string_view key, std::string_view) override {
    return "https://docs.test/" + std::string(key);
  }
  std::string PresignPut(std::string_view, std::string_view) override { return {}; }
  void PutObject(std::string_view key, std::string_view type, std::string_view data) override {
    // A failed put throws before anything is kept, so a count of the objects shows whether an
    // upload left something behind. A second put under the same key replaces the first.
    if (failPut) throw std::runtime_error("memorydocs: put: refused");
    objects[std::string(key)] = {std::string(type), std::string(data)};
  }
  // Does nothing, so the cases cannot observe a retention period through this store.
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

// The first match of a pattern's group in a mail's decoded parts (or in its raw text).
inline std::string linkTokenOf(const std::string& msg, const std::regex& re) {
  // The raw message is searched first, then each decoded part, so a link is found in a plain mail
  // and in a base64 one alike.
  std::vector<std::string> texts = {msg};
  // Each turn starts one character past the last header found, so the loop moves on to the next
  // part and ends when there is none.
  for (size_t p = 0; (p = msg.find("Content-Transfer-Encoding: base64", p)) != std::string::npos; ++p) {
    // The part's body begins after the blank line that closes its headers.
    size_t start = msg.find("\r\n\r\n", p);
    if (start == std::string::npos) break;
    // Base64 has no hyphen in its alphabet, so the first "--" after the headers is the MIME
    // boundary. Without one, the rest of the message is taken.
    size_t end = msg.find("--", start + 4);
    std::string clean;
    // Mail wraps base64 into short lines, so the line breaks are dropped before decoding.
    for (char c : msg.substr(start + 4, end == std::string::npos ? std::string::npos : end - start - 4))
      if (c != '\r' && c != '\n') clean += c;
    // A part that does not decode adds an empty text, which cannot match, instead of ending the
    // search.
    texts.push_back(runtime::base64Decode(clean).value_or(""));
  }
  for (const auto& t : texts) {
    std::smatch m;
    // Group 1 is the token alone, without the path around it.
    if (std::regex_search(t, m, re)) return m[1].str();
  }
  // An empty result means that no link was found; the callers assert the token's length before
  // they use it.
  return "";
}

// The full-access token of a mail: its "/full/<64 hex>".
inline std::string accessTokenOf(const std::string& msg) {
  // The path in front matters: a full-access link also carries the share token, and "/full/" picks
  // the right one of the two.
  return linkTokenOf(msg, std::regex("/full/([0-9a-f]{64})"));
}
// The share token of a mail's "/apply/share/<48 hex>" link.
inline std::string shareTokenOf(const std::string& msg) {
  return linkTokenOf(msg, std::regex("/apply/share/([0-9a-f]{48})"));
}

// The text must be one that ParseTime reads, since the result is dereferenced directly. The time
// is taken as UTC.
inline std::chrono::system_clock::time_point at(const std::string& text) { return *store::ParseTime(text); }

template <class Env>
struct Apply {
  // The order of the members matters. h points into cfg and env, so they are declared before it
  // and, as members are destroyed in reverse, outlive it.
  Env env;
  runtime::Config cfg;
  Handler h;

  // h keeps a pointer to cfg, not a copy, so a case that changes s.cfg later, for the mail or
  // RealMe settings, changes what the handlers see.
  Apply() {
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(64, 's');
    h.Cfg = &cfg;
    h.DB = env.db();
    h.Clock = &env.clock;
  }
  // Background work such as mails may still use the members, so the destructor waits for it, with
  // a limit of 20 seconds, before they go.
  ~Apply() { runtime::WaitForBackgroundTasks(std::chrono::seconds(20)); }
  store::Store& db() { return *env.db(); }

  // Inserts only a name and an e-mail address, so a new profile starts with one item of its
  // completeness done. With verified, the address counts as confirmed at the clock's present time.
  std::string newProfile(const std::string& name, const std::string& email, bool verified = false) {
    const std::string id = runtime::New();
    db().ExecNoRLS(
        "INSERT INTO tenant_profiles (id, email, full_name, email_verified_at) VALUES ($1::uuid, $2, $3, $4)",
        {id, email, name, verified ? std::optional(env.clock.Now()) : std::nullopt});
    return id;
  }

  // Calls the handler function directly, with no router in between. The path is not parsed for
  // ids, so params must hold what the route would have taken from it, and a case may use a target
  // as short as "/x". An empty profile stands for a visitor who is not signed in.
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
    // Works on the request as filled in so far, so it must follow the target: the cases under /au
    // depend on it.
    jurisdiction::DetectAsTheChainDoes(req);
    // Unlike upload, cookies stay for later calls until the case clears them.
    if (!cookies.empty()) req.headers.Add("Cookie", cookies);
    // With an empty form the request has neither a body nor a content type, unless a file is
    // waiting.
    if (!form.empty()) {
      http::Values v;
      for (auto& [k, val] : form) v.Add(k, val);
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = v.Encode();
    }
    // A waiting file replaces the url-encoded body with a multipart one that carries the same
    // fields first.
    if (!upload.empty()) {
      const std::string bnd = "b0undary";
      req.body.clear();
      for (auto& [k, val] : form)
        req.body += "--" + bnd + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + val + "\r\n";
      // The file part comes last and is followed by the closing boundary. Its bytes go in
      // unencoded, so they must not contain the boundary text.
      req.body += "--" + bnd + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + upload[0].first +
                  "\"\r\n\r\n" + upload[0].second + "\r\n--" + bnd + "--\r\n";
      // Set and not Add, because it has to replace the url-encoded type given above.
      req.headers.Set("Content-Type", "multipart/form-data; boundary=" + bnd);
      // Cleared, so that the file goes with one call only.
      upload.clear();
    }
    Page p;
    f(h, req, p.res);
    return p;
  }
  std::string cookies;  // the Cookie header of requests
  Fields upload;        // the next call's file (name, bytes), sent as a multipart form
  // Uploads one file as a document of the given type. An empty type is posted as an empty field,
  // not left out.
  Page send(const std::string& profile, const std::string& type, const std::string& name, const std::string& data) {
    upload = {{name, data}};
    return call(UIApplicantDocumentUpload, "POST", "/apply/documents", profile, {{"_csrf", kCSRF}, {"doc_type", type}});
  }
  std::string one(const std::string& sql, store::Args args = {}) {
    std::optional<std::string> v;
    if (!db().QueryRowNoRLS(sql, args).TryScan(v)) return "<none>";
    return v ? *v : "NULL";
  }
  // The column name is joined into the SQL, so it has to be a name written out in the cases.
  std::string col(const std::string& profile, const std::string& column) {
    return one("SELECT " + column + "::text FROM tenant_profiles WHERE id = $1::uuid", {profile});
  }
  // form is taken by value because the token is added to it; the caller's list stays as it was.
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
  // Each round below posts a name, since a save without one is refused.
  const Fields base = {{"full_name", " Ann Lee "}};
  struct Money {
    std::string typed, cents;
  };
  // 19.99 and 0.29 catch a reader that goes through floating point: 0.29 * 100 is
  // 28.999999999999996 as a double and would be cut to 28. The blank comes last and shows that an
  // amount already stored is cleared to NULL.
  for (const Money& m : {Money{"$85,000.50", "8500050"}, Money{"$1,234.56", "123456"}, Money{"19.99", "1999"},
                         Money{"0.29", "29"}, Money{"", "NULL"}}) {
    Fields f = base;
    f.push_back({"annual_income", m.typed});
    auto p = s.save(a, f);
    EXPECT_EQ(p.res.status, 303) << m.typed;
    EXPECT_EQ(p.location(), "/apply/profile?flash=flash.profile_updated") << m.typed;
    EXPECT_EQ(s.col(a, "annual_income_cents"), m.cents) << m.typed;
  }
  // Unusual values that must still read: spaces around a count, a plus sign and a leap day. This
  // save also stores the name and the 8500050 cents that the refusals below must leave alone.
  s.save(a, {{"full_name", "Ann Lee"},
             {"annual_income", "$85,000.50"},
             {"vehicle_count", " 3 "},
             {"people_count", "+4"},
             {"smoker", "on"},
             {"date_of_birth", "2024-02-29"}});
  EXPECT_EQ(s.col(a, "vehicle_count"), "3");
  EXPECT_EQ(s.col(a, "people_count"), "4");
  // The flag is turned into a word in SQL, so the check does not depend on how each database
  // writes a boolean as text.
  EXPECT_EQ(s.one("SELECT CASE WHEN smoker THEN 'yes' ELSE 'no' END FROM tenant_profiles WHERE id = $1::uuid", {a}),
            "yes");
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
  // Many values lie just past a limit: 2001 characters for the bio, 201 for a short text, 0
  // people, -1 vehicles. The string with a NUL is built with its length of 7, since a plain
  // literal would stop at "Cat".
  const Refused refused[] = {
      {"annual_income", "NZ$65000", "Annual income must be an amount in dollars, e.g. 65000."},
      {"annual_income", "sixty", "Annual income must be an amount in dollars, e.g. 65000."},
      {"vehicle_count", "-1", "Vehicles must be a whole number from 0 to 20."},
      {"vehicle_count", "two", "Vehicles must be a whole number from 0 to 20."},
      {"people_count", "0", "People moving in must be a whole number from 1 to 20."},
      {"date_of_birth", "2023-02-29", "Date of birth: enter a date as YYYY-MM-DD."},
      {"date_of_birth", "29/02/2024", "Date of birth: enter a date as YYYY-MM-DD."},
      {"date_of_birth", "2099-01-01", "Date of birth: enter a date of birth in the past, within 130 years."},
      {"date_of_birth", "1850-06-30", "Date of birth: enter a date of birth in the past, within 130 years."},
      {"pets", std::string("Cat\0Dog", 7),
       "Pets: holds a control character that cannot be stored. Please type it again without it."},
      {"employer_name", "Acme\x07",
       "Employer: holds a control character that cannot be stored. Please type it again without it."},
      {"bio", "Quiet\x7f",
       "About me: holds a control character that cannot be stored. Please type it again without it."},
      {"bio", std::string(2001, 'b'), "About me: at most 2000 characters, please."},
      {"pets", std::string(201, 'p'), "Pets: at most 200 characters, please."},
  };
  for (const auto& r : refused) {
    // Posts a good name and phone beside the bad field. The phone must come back in the form while
    // the name must not reach the row: one bad field stops the whole save.
    auto p = s.save(a, {{"full_name", "Changed"}, {"phone", "021 555"}, {r.field, r.typed}});
    EXPECT_EQ(p.res.status, 422) << r.field << " " << r.typed;
    // The message is escaped before the search, as the page escapes the text it draws.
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
  EXPECT_EQ(blank.res.status, 422);
  EXPECT_TRUE(blank.has("Full name is required"));
  EXPECT_TRUE(blank.has("value=\"999\""));
  // NULL and not 999: the last accepted save posted no phone, and the refused one wrote nothing.
  EXPECT_EQ(s.col(a, "phone"), "NULL");
  // A verified identity keeps its name and date of birth; the rest is saved.
  s.db().ExecNoRLS(
      "UPDATE tenant_profiles SET full_name = 'Jane Doe', date_of_birth = $2::date, realme_verified_at = $3 "
      "WHERE id = $1::uuid",
      {a, std::string("1990-05-01"), s.env.clock.Now()});
  // All three fields are posted. The CASE in the UPDATE passes over the name and the date, and the
  // phone goes through, so a locked identity does not refuse the save.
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
  // The clock is fixed because the months and the gaps are counted up to today. In New Zealand it
  // is 13:00 on the same 15 March.
  s.env.clock.Set(at("2025-03-15 00:00:00"));
  const std::string a = s.newProfile("Ann", "ann@example.com"), b = s.newProfile("Bob", "bob@example.com");
  // Posts only the name and the date, so each call also puts the row's other fields back to blank.
  auto since = [&](const std::string& d) { s.save(a, {{"full_name", "Ann"}, {"current_address_since", d}}); };
  // Months are counted by the calendar, whatever the day: April 2023 to March 2025 is 24 - 1 = 23.
  // That is one short of the 24 wanted, so the section is drawn open.
  since("2023-04-30");
  auto p = s.call(UIApplicantProfilePage, "GET", "/apply/profile", a);
  EXPECT_TRUE(p.has("23/24 months"));
  EXPECT_TRUE(
      p.has("<details id=\"history\" class=\"bg-white rounded-lg shadow-sm border border-gray-200 mb-4\" open>"));
  // March 2023 to March 2025 is exactly 24, although the 31st has not come round again by 15
  // March. The badge then drops the "/24".
  since("2023-03-31");
  p = s.call(UIApplicantProfilePage, "GET", "/apply/profile", a);
  EXPECT_TRUE(p.has(">24 months<"));
  EXPECT_FALSE(p.has("24/24"));
  // Since November 2023 and an earlier address to August 2023: 30 months and a 3-month gap.
  since("2023-11-01");
  // November 2023 to March 2025 gives 16 months and June 2022 to August 2023 gives 14, which makes
  // the 30. August to November is the gap of 3.
  auto add = s.call(UIApplicantRentalHistoryAdd, "POST", "/nz/apply/profile/rental-history", a,
                    {{"address", "1 Old Rd"},
                     {"start_date", "2022-06-01"},
                     {"end_date", "2023-08-31"},
                     {"weekly_rent", "$550.99"},
                     {"landlord_name", "Lana"}});
  EXPECT_EQ(add.location(), "/apply/profile?flash=flash.rental_history_added");
  // The row keeps the cents although the page shows $550/wk; loadRentalHistory drops them only for
  // display.
  EXPECT_EQ(s.one("SELECT weekly_rent_cents::text FROM tenant_rental_history WHERE tenant_profile_id = $1::uuid", {a}),
            "55099");
  p = s.call(UIApplicantProfilePage, "GET", "/apply/profile", a);
  EXPECT_TRUE(p.has(">30 months<"));
  EXPECT_TRUE(
      p.has(html::Escape("It looks like there is a 3-month gap in your address history between Aug 2023 and "
                         "Nov 2023. Prospective landlords may ask about this - consider adding the missing address.")))
      << p.res.body;
  EXPECT_TRUE(p.has("$550/wk"));
  // Refusals of the add.
  auto noAddress = s.call(UIApplicantRentalHistoryAdd, "POST", "/apply/profile/rental-history", a,
                          {{"address", " "}, {"landlord_name", "Lana"}});
  EXPECT_EQ(noAddress.res.status, 422);
  EXPECT_TRUE(noAddress.has("Address is required"));
  EXPECT_TRUE(noAddress.has("value=\"Lana\""));
  // The letters in front make the amount unreadable, the same refusal as for the income.
  auto badRent = s.call(UIApplicantRentalHistoryAdd, "POST", "/apply/profile/rental-history", a,
                        {{"address", "2 Rd"}, {"weekly_rent", "NZ$5"}});
  EXPECT_EQ(badRent.res.status, 422);
  EXPECT_TRUE(badRent.has("Weekly rent must be an amount in dollars, e.g. 550.")) << badRent.location();
  EXPECT_TRUE(badRent.has("value=\"NZ$5\""));
  // References: contact needed; B cannot remove A's rows, a malformed id is 404.
  auto noContact = s.call(UIApplicantReferenceAdd, "POST", "/apply/profile/references", a, {{"ref_name", "Rita"}});
  EXPECT_EQ(noContact.res.status, 422);
  EXPECT_TRUE(noContact.has("Reference must have either a phone number or email address"));
  EXPECT_TRUE(noContact.has("value=\"Rita\""));
  // One contact is enough. No type is posted, so the stored row must take the default.
  EXPECT_EQ(s.call(UIApplicantReferenceAdd, "POST", "/apply/profile/references", a,
                   {{"ref_name", "Rita"}, {"ref_phone", "021"}})
                .location(),
            "/apply/profile?flash=flash.reference_added");
  EXPECT_EQ(s.one("SELECT ref_type FROM tenant_references WHERE tenant_profile_id = $1::uuid", {a}), "personal");
  const std::string hid = s.one("SELECT id::text FROM tenant_rental_history WHERE tenant_profile_id = $1::uuid", {a});
  const std::string rid = s.one("SELECT id::text FROM tenant_references WHERE tenant_profile_id = $1::uuid", {a});
  // Both deletes share one helper, so both go through the same steps: another applicant, a
  // malformed id, then the owner.
  for (auto [fn, id, table] :
       {std::tuple<Fn, std::string, std::string>{UIApplicantRentalHistoryDelete, hid, "tenant_rental_history"},
        {UIApplicantReferenceDelete, rid, "tenant_references"}}) {
    // Another applicant's row: nothing removed, and 404 rather than the success flash.
    auto other = s.call(fn, "POST", "/apply/x", b, {{"_csrf", kCSRF}}, {{"id", id}});
    EXPECT_EQ(other.res.status, 404);
    EXPECT_EQ(other.location(), "");
    EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM " + table + " WHERE id = $1::uuid", {id}), "1");
    // Cut to 35 characters, the id is no longer well formed and is answered before any query.
    EXPECT_EQ(s.call(fn, "POST", "/apply/x", a, {}, {{"id", id.substr(0, 35)}}).res.status, 404);
    // The owner's id in capitals must still find the row, which holds only if the id is normalised
    // before it is compared.
    std::string upper = id;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(s.call(fn, "POST", "/apply/x", a, {}, {{"id", upper}}).res.status, 303);
    EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM " + table + " WHERE id = $1::uuid", {id}), "0");
  }
  // Completeness: a name alone is 8% with eleven chips in order, from the phone to the documents.
  auto c = s.call(UIApplicantCompleteness, "GET", "/apply/completeness", b);
  EXPECT_EQ(c.res.status, 200);
  // One item of twelve is done: 100 / 12 is 8.33, shown as 8. This applicant's e-mail address is
  // stored but not verified, so it does not count.
  EXPECT_TRUE(c.has(">8%<"));
  EXPECT_TRUE(c.has("style=\"width: 8%\""));
  // The panel is a fragment and must not bring a page of its own.
  EXPECT_FALSE(c.has("<html"));
  size_t chips = 0;
  // Each chip is one link. pos moves on by one after a find, so that the same link is not counted
  // twice.
  for (size_t pos = 0; (pos = c.res.body.find("<a href=", pos)) != std::string::npos; ++pos) ++chips;
  EXPECT_EQ(chips, 11u);
  EXPECT_LT(c.res.body.find("/apply/profile#phone"), c.res.body.find("/apply/documents"));
  // Everything done: an empty answer.
  s.db().ExecNoRLS(
      "UPDATE tenant_profiles SET phone = '1', date_of_birth = $2::date, current_address = 'x', bio = 'b', "
      "employment_status = 'employed', annual_income_cents = 100, current_address_since = '2020-01-01', "
      "email_verified_at = $3 WHERE id = $1::uuid",
      {b, std::string("1990-01-01"), s.env.clock.Now()});
  s.db().ExecNoRLS(
      "INSERT INTO tenant_references (id, tenant_profile_id, ref_type, name, phone) VALUES ($1::uuid, "
      "$2::uuid, 'personal', 'R', '1')",
      {runtime::New(), b});
  // An identity document and a proof of income complete the twelve. The key names no stored
  // object, and the figure still reaches 100.
  for (std::string t : {"id_licence", "proof_income"})
    s.db().ExecNoRLS(
        "INSERT INTO tenant_profile_documents (id, tenant_profile_id, doc_type, s3_key, content_type, "
        "description) VALUES ($1::uuid, $2::uuid, $3, 'k', 'application/pdf', 'd')",
        {runtime::New(), b, t});
  c = s.call(UIApplicantCompleteness, "GET", "/apply/completeness", b);
  EXPECT_EQ(c.res.status, 200);
  EXPECT_EQ(c.res.body, "");
  EXPECT_EQ(loadProfileCompleteness(s.h, b).percent, 100);
  // The first applicant is back to a name alone: the earlier address and the referee were deleted
  // above, and 16 months at the current address are fewer than 24.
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

  // The photo is turned into a PDF before it is stored, and the document type, not the camera's
  // file name, gives "passport.pdf".
  auto up = s.send(a, "id_passport", "IMG_0042.JPG", documents::testimages::Jpeg(4032, 3024));
  EXPECT_EQ(up.location(), "/apply/documents?flash=flash.doc_uploaded");
  std::string id = s.one("SELECT id::text FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid", {a});
  // The key holds the profile's id and the row's id, so two uploads with the same name cannot
  // collide.
  const std::string key = "profiles/" + a + "/docs/" + id + "/passport.pdf";
  EXPECT_EQ(s.one("SELECT s3_key FROM tenant_profile_documents WHERE id = $1::uuid", {id}), key);
  EXPECT_EQ(s.one("SELECT original_filename || ' ' || content_type FROM tenant_profile_documents WHERE id = $1::uuid",
                  {id}),
            "passport.pdf application/pdf");
  ASSERT_TRUE(docs.objects.count(key));
  // description holds the hash of the bytes as stored, that is of the PDF and not of the photo
  // that was sent.
  EXPECT_EQ(s.one("SELECT description FROM tenant_profile_documents WHERE id = $1::uuid", {id}),
            sha256Hex(docs.objects[key].second));
  // One page of 1920 x 1440 points: the photo scaled to 1920 pixels on its long side.
  EXPECT_THAT(docs.objects[key].second, ::testing::HasSubstr("/MediaBox [ 0 0 1920 1440 ]"));
  EXPECT_THAT(docs.objects[key].second, ::testing::HasSubstr("/Count 1"));
  EXPECT_EQ(s.one("SELECT size_bytes::text FROM tenant_profile_documents WHERE id = $1::uuid", {id}),
            std::to_string(docs.objects[key].second.size()));
  // Puts a second between the uploads, so that ordering by created_at finds the newest row with
  // certainty.
  s.env.clock.Advance(std::chrono::seconds(1));
  // The same type again: the stored name is numbered, not repeated.
  s.send(a, "id_passport", "second.jpg", documents::testimages::Jpeg(40, 30));
  EXPECT_EQ(s.one("SELECT original_filename FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid ORDER BY "
                  "created_at DESC LIMIT 1",
                  {a}),
            "passport_2.pdf");
  struct Named {
    std::string type, upload, data, stored;
  };
  // Begins like a ZIP container, which is what a .docx file is. The length is given for the first
  // part and the rest is NUL bytes, enough for the type to be told without a real document.
  const std::string docx = std::string("PK\x03\x04", 4) + std::string(40, '\0');
  // A reference letter takes its type's name and keeps the extension as sent, capitals included;
  // text without an extension gets .txt. Type "other" keeps the uploaded name. An empty type
  // counts as "other": the folder is dropped and the PNG becomes a PDF.
  for (const Named& n : {Named{"reference_letter", "LETTER.DOCX", docx, "reference_letter.DOCX"},
                         Named{"reference_letter", "notes", "hello there", "reference_letter_2.txt"},
                         Named{"other", "my lease.pdf", "%PDF-1.4\n", "my lease.pdf"},
                         Named{"", "docs/scan.png", documents::testimages::Png(20, 10, false), "scan.pdf"}}) {
    s.env.clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(s.send(a, n.type, n.upload, n.data).location(), "/apply/documents?flash=flash.doc_uploaded") << n.upload;
    EXPECT_EQ(
        s.one("SELECT original_filename FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid ORDER BY "
              "created_at DESC LIMIT 1",
              {a}),
        n.stored);
  }
  EXPECT_EQ(s.one("SELECT doc_type FROM tenant_profile_documents WHERE original_filename = 'scan.pdf'"), "other");
  // Refused and failed uploads leave no row and no object.
  const size_t objects = docs.objects.size();
  const std::string rows = s.one("SELECT COUNT(*)::text FROM tenant_profile_documents");
  // The same bytes were accepted as LETTER.DOCX, so here it is the file's name that decides.
  auto zip = s.send(a, "other", "x.zip", std::string("PK\x03\x04", 4) + std::string(40, '\0'));
  EXPECT_EQ(zip.location(),
            "/apply/documents?flash=" +
                http::QueryEscape("ERR:Unsupported file type. Allowed: PDF, images, Word, Excel, CSV, text."));
  // The store refuses the object, and the upload must then leave no row that points at it.
  docs.failPut = true;
  EXPECT_EQ(s.send(a, "cv", "cv.pdf", "%PDF-1.4\n").location(), "/apply/documents?flash=ERR%3Aflash.upload_failed");
  docs.failPut = false;
  // A post with fields but no file part at all.
  auto bad = s.call(UIApplicantDocumentUpload, "POST", "/apply/documents", a, {{"doc_type", "cv"}});
  EXPECT_EQ(bad.location(), "/apply/documents?flash=ERR%3Aflash.could_not_read_file");
  EXPECT_EQ(docs.objects.size(), objects);
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenant_profile_documents"), rows);
  // A red notice for a refusal; 1,023 bytes list as 0 KB.
  auto red = s.call(UIApplicantDocumentsPage, "GET", "/apply/documents?flash=ERR%3AUnsupported", a);
  EXPECT_TRUE(red.has("role=\"alert\""));
  // Sizes are cut to whole kilobytes: 1023 / 1024 is 0.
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
  // The dashboard's documents tile counts the applicant's own.
  EXPECT_EQ(std::to_string(readApplicantCounts(s.h, a).documents),
            s.one("SELECT COUNT(*)::text FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid", {a}));
  EXPECT_EQ(readApplicantCounts(s.h, b).documents, 0);
}

// Shares: landlord check, create (internal and external), renew, revoke; the public view and its
// views; full-access links, their mails and the counted identity document.
template <class Env>
void sharesFlow() {
  Apply<Env> s;
  mailtest::SMTPServer smtp;
  MemoryDocs docs;
  s.h.DocumentStore = &docs;
  // With the clock held still, the landlord checks below all fall within one hour and the expiry
  // can be worked out exactly.
  s.env.clock.Set(at("2025-03-15 00:00:00"));
  const std::string a = s.newProfile("Ann Lee", "ann@example.com"), b = s.newProfile("Bob", "bob@example.com");
  // An empty plan is stored as NULL, the state of an account without one.
  auto owner = [&](const std::string& email, const std::string& type, const std::string& plan) {
    const std::string id = runtime::New();
    s.db().ExecNoRLS("INSERT INTO owners (id, email, full_name, account_type, plan) VALUES ($1::uuid, $2, $3, $4, $5)",
                     {id, email, "Lana Lord", type, plan.empty() ? std::nullopt : std::optional(plan)});
    return id;
  };
  // Of these accounts, only the landlord without a self-hosted plan is found by the check and
  // receives an internal share.
  const std::string ll = owner("ll@example.com", "landlord", ""), agent = owner("agent@example.com", "agent", "");
  owner("sh@example.com", "landlord", "self_hosted");
  std::string listed;
  // One property for each status. The id of the listed one is kept, as the check must return that
  // one and no other.
  for (std::string status : {"listed", "unlisted", "leased"}) {
    const std::string id = runtime::New();
    s.db().WithOwner(ll, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, listing_status) VALUES ($1::uuid, $2::uuid, $3, "
          "'Wellington', $4)",
          {id, ll, "1 " + status + " St", status});
    });
    if (status == "listed") listed = id;
  }
  // The landlord check: name and listed properties only; the 31st in an hour is refused.
  auto check = [&](const std::string& email) {
    return s.call(UIApplicantLandlordCheck, "GET", "/apply/api/landlord-check?email=" + http::QueryEscape(email), a);
  };
  // An unknown address and an agent's give the same answer, so the check does not tell that the
  // agent has an account.
  EXPECT_EQ(check("nobody@example.com").res.body, "{\"found\":false}");
  EXPECT_EQ(check("agent@example.com").res.body, "{\"found\":false}");
  // Spaces around the address and capitals in it are ignored when the landlord is looked up.
  auto found = check(" LL@Example.com ");
  EXPECT_EQ(found.res.headers.Get("Content-Type"), "application/json");
  EXPECT_EQ(found.res.body,
            "{\"found\":true,\"name\":\"Lana Lord\",\"properties\":[{\"address\":\"1 listed St, "
            "Wellington\",\"id\":\"" +
                listed + "\"}]}");
  // Three checks were made above, so 27 more bring the hour to 30. The next one is the 31st and is
  // refused.
  for (int i = 3; i < 30; ++i) EXPECT_EQ(check("x@example.com").res.status, 200);
  EXPECT_EQ(check("x@example.com").res.status, 429);

  // Without a transport an external share is kept, and the page says the mail did not go.
  auto noMail = s.call(UIApplicantShareCreate, "POST", "/apply/shares", a, {{"recipient_email", "nomail@example.com"}});
  EXPECT_EQ(noMail.location(), "/apply/shares?flashErr=flash.share_mail_not_sent");
  // Only now is there a mail server. The handlers pick it up through their pointer to cfg.
  s.cfg.SMTPHost = "127.0.0.1";
  s.cfg.SMTPPort = smtp.port();
  s.cfg.SMTPFrom = "noreply@tallowbrook.test";

  // The recipient is a landlord with an account, so the share is tied to that account and
  // announced by a notification, without a mail.
  auto internal = s.call(UIApplicantShareCreate, "POST", "/apply/shares", a,
                         {{"recipient_email", " LL@Example.com "}, {"property_id", listed}});
  EXPECT_EQ(internal.location(), "/apply/shares?flash=flash.profile_shared");
  // Work started by the share may still be running, so it is waited for before its results are
  // read.
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  EXPECT_EQ(s.one("SELECT share_type || ' ' || initiated_by || ' ' || recipient_email || ' ' || recipient_name FROM "
                  "profile_shares WHERE owner_id = $1::uuid",
                  {ll}),
            "internal tenant ll@example.com Lana Lord");
  // Only a token's hash is kept.
  const std::string token = s.one("SELECT share_token FROM profile_shares WHERE owner_id = $1::uuid", {ll});
  // 64 hex digits are the length of a SHA-256 hash, while the token in a link has 48.
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  const std::string shareID = s.one("SELECT id FROM profile_shares WHERE owner_id = $1::uuid", {ll});
  EXPECT_TRUE(runtime::Valid(shareID));
  // Thirty days after the fixed clock. The text is parsed back before comparing, so the check does
  // not depend on how a database prints a time.
  EXPECT_EQ(*store::ParseTime(s.one("SELECT expires_at::text FROM profile_shares WHERE id = $1", {shareID})),
            s.env.clock.Now() + std::chrono::hours(24 * 30));
  long long notes = 0;
  // The notification belongs to the landlord, so it is read in the landlord's scope.
  s.db().WithOwnerRead(ll, [&](store::Querier& q) {
    q.QueryRow(
         "SELECT COUNT(*) FROM notifications WHERE owner_id = $1::uuid AND link = '/app/applicants' AND category = "
         "'applicants'",
         {ll})
        .Scan(notes);
  });
  EXPECT_EQ(notes, 1);
  // A property that is not the recipient's listed one is not found.
  EXPECT_EQ(s.call(UIApplicantShareCreate, "POST", "/apply/shares", a,
                   {{"recipient_email", "ll@example.com"}, {"property_id", runtime::New()}})
                .res.status,
            404);
  // Unknown, agent and self-hosted addresses: external shares with one mail each.
  for (std::string email : {"new@example.com", "agent@example.com", "sh@example.com"}) {
    auto ext = s.call(UIApplicantShareCreate, "POST", "/apply/shares", a, {{"recipient_email", email}});
    EXPECT_EQ(ext.location(), "/apply/shares?flash=flash.share_link_sent") << email;
    EXPECT_EQ(s.one("SELECT share_type FROM profile_shares WHERE recipient_email = $1", {email}), "external");
  }
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  // Exactly three: neither the share made before the mail server was set nor the internal one sent
  // a mail.
  ASSERT_EQ(smtp.messages().size(), 3u);
  std::string extToken;
  // The row keeps only the hash, so the token has to be taken from the mail itself. Searching by
  // the recipient means the order of the mails does not matter.
  for (const auto& m : smtp.messages())
    if (m.find("new@example.com") != std::string::npos) extToken = shareTokenOf(m);
  ASSERT_EQ(extToken.size(), 48u);
  // Hashing the mailed token gives what is stored, which is how a link can find its share.
  EXPECT_EQ(s.one("SELECT share_token FROM profile_shares WHERE recipient_email = 'new@example.com'"),
            auth::ShareTokenHash(extToken));
  EXPECT_THAT(smtp.messages()[0], ::testing::HasSubstr("Ann Lee has shared their rental profile with you"));
  auto badAddress = s.call(UIApplicantShareCreate, "POST", "/apply/shares", a, {{"recipient_email", "not an address"}});
  EXPECT_EQ(badAddress.res.status, 422);
  EXPECT_TRUE(badAddress.has("Landlord&#39;s e-mail: enter an e-mail address such as name@example.com."));
  EXPECT_TRUE(badAddress.has("value=\"not an address\""));
  // Renewing a live share is an error; B cannot revoke, renew or accept A's share.
  EXPECT_EQ(s.call(UIApplicantShareRenew, "POST", "/apply/x", a, {}, {{"id", shareID}}).location(),
            "/apply/shares?flashErr=flash.generic_error");
  // B's posts of A's share change nothing and answer 404, never the success flash.
  auto notRevoked = s.call(UIApplicantShareRevoke, "POST", "/apply/x", b, {}, {{"id", shareID}});
  EXPECT_EQ(notRevoked.res.status, 404);
  EXPECT_EQ(notRevoked.location(), "");
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM profile_shares WHERE id = $1 AND revoked_at IS NULL", {shareID}), "1");
  // Makes the share look like a landlord's request, the kind that can be accepted.
  s.db().ExecNoRLS("UPDATE profile_shares SET initiated_by = 'landlord' WHERE id = $1", {shareID});
  auto notAccepted = s.call(UIApplicantShareAccept, "POST", "/apply/x", b, {}, {{"id", shareID}});
  EXPECT_EQ(notAccepted.res.status, 404);
  EXPECT_EQ(notAccepted.location(), "");
  EXPECT_EQ(s.one("SELECT initiated_by FROM profile_shares WHERE id = $1", {shareID}), "landlord");
  // Accepting turns initiated_by into "tenant", which is why a second accept finds nothing open.
  EXPECT_EQ(s.call(UIApplicantShareAccept, "POST", "/apply/x", a, {}, {{"id", shareID}}).location(),
            "/apply/shares?flash=flash.share_accepted");
  EXPECT_EQ(s.one("SELECT initiated_by FROM profile_shares WHERE id = $1", {shareID}), "tenant");
  // An accepted request is no longer open: accepting it again changes nothing.
  EXPECT_EQ(s.call(UIApplicantShareAccept, "POST", "/apply/x", a, {}, {{"id", shareID}}).res.status, 404);
  EXPECT_EQ(s.call(UIApplicantShareRevoke, "POST", "/apply/x", a, {}, {{"id", "12345678123456781234567812345678"}})
                .res.status,
            404);
  // The shares page: the same percentage as the panel, and the external link.
  auto page = s.call(UIApplicantSharesPage, "GET", "/apply/shares", a);
  // The expected figure is read through loadProfileCompleteness, the same function the panel uses,
  // so a separate count on this page would show up here.
  EXPECT_TRUE(page.has("<strong>" + std::to_string(loadProfileCompleteness(s.h, a).percent) + "%</strong>"));
  EXPECT_TRUE(page.has("https://apply.tallowbrook.test/apply/share/" + extToken));
  // The share ends at 00:00 UTC on 14 April. Summer time in New Zealand is over by then, so that
  // is 12:00 there and not 13:00.
  EXPECT_TRUE(page.has("14 Apr 2025 12:00"));  // the expiry in New Zealand time
  EXPECT_FALSE(s.call(UIApplicantSharesPage, "GET", "/apply/shares", b).has(extToken));

  // The public view: the first view marks the share; every load is a view, from one address too.
  auto view = [&](const std::string& tok) {
    return s.call(UIApplicantPublicShareView, "GET", "/apply/share/" + tok, "", {}, {{"token", tok}});
  };
  auto v1 = view(extToken);
  EXPECT_EQ(v1.res.status, 200);
  EXPECT_TRUE(v1.has("Ann Lee"));
  EXPECT_FALSE(v1.has("Verified rental profile"));  // nothing verified yet
  view(extToken);
  // Looked up by the hash, as the raw token does not match the column.
  const std::string extID =
      s.one("SELECT id FROM profile_shares WHERE share_token = $1", {auth::ShareTokenHash(extToken)});
  const std::string firstViewed = s.one("SELECT first_viewed_at::text FROM profile_shares WHERE id = $1", {extID});
  EXPECT_NE(firstViewed, "NULL");
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM profile_share_views WHERE profile_share_id = $1", {extID}), "2");
  // A later view keeps the first mark and is the third view.
  s.env.clock.Advance(std::chrono::minutes(1));
  EXPECT_EQ(view(extToken).res.status, 200);
  EXPECT_EQ(s.one("SELECT first_viewed_at::text FROM profile_shares WHERE id = $1", {extID}), firstViewed);
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM profile_share_views WHERE profile_share_id = $1", {extID}), "3");
  EXPECT_TRUE(view("nope").has("Share link expired or invalid"));
  // Income of 90 days: 900,000 cents give $700 a week and $3,000 a month.
  s.db().ExecNoRLS(
      "INSERT INTO applicant_income_transactions (id, tenant_profile_id, txn_date, description, amount_cents, "
      "category, counterparty, provider_txn_id) VALUES ($1::uuid, $2::uuid, $3::date, 'Pay', 900000, 'salary', "
      "'ACME', 'p1')",
      {runtime::New(), a, std::string("2025-03-01")});
  auto v2 = view(extToken);
  EXPECT_TRUE(v2.has(">$700<"));
  EXPECT_TRUE(v2.has(">$3,000<"));
  // An income transaction alone brings the heading that the first view lacked.
  EXPECT_TRUE(v2.has("Verified rental profile"));
  // 12 cents over 90 days come to less than one cent a week, and the figure is then left out of
  // the page.
  s.db().ExecNoRLS("UPDATE applicant_income_transactions SET amount_cents = 12 WHERE tenant_profile_id = $1::uuid",
                   {a});
  auto v3 = view(extToken);
  EXPECT_FALSE(v3.has("id=\"avg-weekly\""));

  // Full access: three links and mails, the fourth refused.
  s.db().ExecNoRLS(
      "INSERT INTO tenant_references (id, tenant_profile_id, ref_type, name, email) VALUES ($1::uuid, "
      "$2::uuid, 'employer', 'Rita', 'rita@example.com')",
      {runtime::New(), a});
  s.send(a, "id_passport", "p.pdf", "%PDF-1.4\n");
  const std::string passport =
      s.one("SELECT id::text FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid", {a});
  // The answer only says to look in the mail; the access token itself is not in the redirect.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(s.call(UIShareRequestFullAccess, "POST", "/x", "", {}, {{"token", extToken}}).location(),
              "/apply/share/" + extToken + "?flash=flash.check_email_access_link");
  EXPECT_EQ(s.call(UIShareRequestFullAccess, "POST", "/x", "", {}, {{"token", extToken}}).location(),
            "/apply/share/" + extToken + "?flash=flash.too_many_requests");
  // The refused fourth request added no row, so three tokens remain.
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM full_access_tokens WHERE profile_share_id = $1", {extID}), "3");
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  auto mails = smtp.messages();
  // Three share mails from before and one for each of the three access requests.
  ASSERT_EQ(mails.size(), 6u);
  const std::string access = accessTokenOf(mails.back());
  ASSERT_EQ(access.size(), 64u) << mails.back().substr(0, 2000);
  auto tooMany = s.call(UIApplicantPublicShareView, "GET", "/apply/share/x?flash=flash.too_many_requests", "", {},
                        {{"token", extToken}});
  EXPECT_TRUE(tooMany.has("role=\"alert\""));
  EXPECT_TRUE(tooMany.has("Too many requests - please try again later"));
  auto full = [&](const std::string& acc) {
    return s.call(UIShareFullAccessView, "GET", "/x", "", {}, {{"token", extToken}, {"accessToken", acc}});
  };
  auto f1 = full(access);
  // No time has passed on the clock since the request, so all 15 minutes are left.
  EXPECT_TRUE(f1.has("Full access - expires in 15 minutes")) << f1.res.body.substr(0, 3000);
  EXPECT_TRUE(f1.has("href=\"mailto:rita@example.com\""));
  const std::string docLink = "/apply/share/" + extToken + "/full/" + access + "/doc/" + passport;
  EXPECT_TRUE(f1.has(docLink));
  auto openDoc = [&](const std::string& owner) {
    return s.call(UIShareFullAccessDocument, "GET", docLink, "", {},
                  {{"token", extToken}, {"accessToken", access}, {"docID", owner}});
  };
  // Each opening uses up one of this document's three views. The fourth gets 403, which tells a
  // spent limit from an unknown document, answered with 404.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(openDoc(passport).res.status, 303) << i;
  auto limit = openDoc(passport);
  EXPECT_EQ(limit.res.status, 403);
  EXPECT_EQ(limit.res.body, "View limit reached for this document (3 views used)");
  EXPECT_EQ(openDoc(runtime::New()).res.status, 404);
  // Unlike a row's id, an access token must match in case: in capitals it is answered like an
  // expired one.
  std::string upper = access;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(full(upper).has("This link has expired"));
  // Revoking the share ends its full-access links as well as the plain one, although the 15
  // minutes have not run out.
  s.call(UIApplicantShareRevoke, "POST", "/apply/x", a, {}, {{"id", extID}});
  EXPECT_TRUE(full(access).has("This link has expired"));
  EXPECT_TRUE(view(extToken).has("Share link expired or invalid"));
  // Minutes left, rounded up.
  const auto now = s.env.clock.Now();
  // 14 minutes and 1 second round up to 15, and 30 seconds to 1. A moment already past reads as
  // "less than 1 minute".
  EXPECT_EQ(html::fullAccessMinutesLeft(now + std::chrono::seconds(14 * 60 + 1), now), "15 minutes");
  EXPECT_EQ(html::fullAccessMinutesLeft(now + std::chrono::seconds(60), now), "1 minute");
  EXPECT_EQ(html::fullAccessMinutesLeft(now + std::chrono::seconds(30), now), "1 minute");
  EXPECT_EQ(html::fullAccessMinutesLeft(now - std::chrono::seconds(1), now), "less than 1 minute");
  // An expired share is renewed once; with a live one to the same address, nothing is written.
  s.env.clock.Advance(std::chrono::hours(24 * 31));
  EXPECT_EQ(s.call(UIApplicantShareRenew, "POST", "/apply/x", b, {}, {{"id", shareID}}).location(),
            "/apply/shares?flashErr=flash.generic_error");
  EXPECT_EQ(s.call(UIApplicantShareRenew, "POST", "/apply/x", a, {}, {{"id", shareID}}).location(),
            "/apply/shares?flash=flash.share_renewed");
  // The first renewal made a live share to the same address, so the second goes back without a
  // message. The count of 2 is the expired share and its one renewal.
  EXPECT_EQ(s.call(UIApplicantShareRenew, "POST", "/apply/x", a, {}, {{"id", shareID}}).location(), "/apply/shares");
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM profile_shares WHERE owner_id = $1::uuid", {ll}), "2");
}

// Income: the 90-day figures, categories, the hidden list, and hide/restore of the applicant's own rows only.
template <class Env>
void incomeFlow() {
  Apply<Env> s;
  s.env.clock.Set(at("2025-03-15 00:00:00"));
  const std::string a = s.newProfile("Ann", "ann@example.com"), b = s.newProfile("Bob", "bob@example.com");
  // $1 is used twice: the row's id doubles as the provider's transaction id, so no two rows share
  // one.
  auto txn = [&](const std::string& profile, const std::string& date, long long cents, const std::string& category,
                 const std::string& counterparty, bool hidden = false) {
    const std::string id = runtime::New();
    s.db().ExecNoRLS(
        "INSERT INTO applicant_income_transactions (id, tenant_profile_id, txn_date, description, amount_cents, "
        "category, counterparty, provider_txn_id, hidden) VALUES ($1::uuid, $2::uuid, $3::date, 'Pay', $4, $5, "
        "$6, $1, $7)",
        {id, profile, date, cents, category, counterparty, hidden});
    return id;
  };
  // 50 + 30 + 20 cents fall within the 90 days before 15 March and make the $1.00. Spread over
  // three months that is $0.33.
  const std::string first = txn(a, "2025-03-01", 50, "Salary", "ACME");
  txn(a, "2025-02-01", 30, "wages", "ACME");
  txn(a, "2025-01-01", 20, "other", "");
  // Too old for the 90-day figures, yet it must appear among the hidden ones, so that list is not
  // cut at 90 days.
  const std::string old = txn(a, "2024-08-27", 999, "benefit", "Old", true);  // 200 days back, hidden
  // Belongs to the second applicant: it must stay out of the first one's total, and the first one
  // must not be able to hide it.
  const std::string bobs = txn(b, "2025-03-01", 70, "salary", "B");
  auto page = s.call(UIApplicantIncomePage, "GET", "/apply/income", a);
  EXPECT_EQ(page.res.status, 200);
  EXPECT_TRUE(page.has(">$1.00<"));
  EXPECT_TRUE(page.has(">$0.33<"));
  EXPECT_TRUE(page.has(">1</p>"));
  EXPECT_TRUE(page.has(">Other<"));
  EXPECT_TRUE(page.has(">Wages<"));
  EXPECT_FALSE(page.has(">Salary<"));
  EXPECT_TRUE(page.has("Hidden transactions (1)"));
  EXPECT_TRUE(page.has("/apply/income/restore/" + old));
  // Another applicant's row: 404 and unchanged; a malformed id: 404.
  auto other = s.call(UIApplicantIncomeHide, "POST", "/apply/income/hide/x", a, {}, {{"id", bobs}});
  EXPECT_EQ(other.res.status, 404);
  EXPECT_EQ(
      s.one("SELECT CASE WHEN hidden THEN 'h' ELSE 'v' END FROM applicant_income_transactions WHERE id = $1::uuid",
            {bobs}),
      "v");
  EXPECT_EQ(s.call(UIApplicantIncomeHide, "POST", "/x", a, {}, {{"id", first.substr(0, 35)}}).res.status, 404);
  // Posted under /nz; the redirect still goes to the page without a prefix.
  EXPECT_EQ(s.call(UIApplicantIncomeHide, "POST", "/nz/apply/income/hide/x", a, {}, {{"id", first}}).location(),
            "/apply/income?flash=flash.txn_hidden");
  // Two now: the old row that was hidden from the start and the one just hidden.
  EXPECT_TRUE(s.call(UIApplicantIncomePage, "GET", "/apply/income", a).has("Hidden transactions (2)"));
  EXPECT_EQ(loadProfileCompleteness(s.h, b).missing.back(), "id_document");  // B's visible income counts as proof
  EXPECT_EQ(s.call(UIApplicantIncomeRestoreAll, "POST", "/apply/income/restore-all", a).location(),
            "/apply/income?flash=flash.txn_all_restored");
  EXPECT_FALSE(s.call(UIApplicantIncomePage, "GET", "/apply/income", a).has("Hidden transactions"));
  // With nothing hidden there is nothing to restore, and the page says so.
  EXPECT_EQ(s.call(UIApplicantIncomeRestoreAll, "POST", "/apply/income/restore-all", a).location(),
            "/apply/income?flash=flash.txn_none_hidden");
}

// RealMe: the start's cookies and PKCE, the return with a clean, a disputed and a refused token,
// the Australian 404 and the page while a setting is missing.
template <class Env>
void realMeFlow() {
  Apply<Env> s;
  // The provider stamps its tokens by the test's clock, as the handler reads them: a slow run must
  // not make a token look issued in the future.
  oidcfake::FakeRealMe fake("realme-client", "realme-secret", &s.env.clock);
  // The key cache can outlive a case, so keys from an earlier provider are dropped before this one
  // signs anything.
  oidc::resetRealMeKeyCache();
  // The settings point the handler at the fake provider. They are changed in cfg, which the
  // handler reads through its pointer.
  s.cfg.RealMeClientID = "realme-client";
  s.cfg.RealMeClientSecret = "realme-secret";
  s.cfg.RealMeIssuerURL = fake.origin();
  s.cfg.RealMeAuthorizeURL = fake.authorizeURL();
  s.cfg.RealMeTokenURL = fake.tokenURL();
  s.cfg.RealMeCallbackURL = "https://apply.tallowbrook.test/callback/realme";
  const std::string a = s.newProfile("Someone", "ann@example.com");
  struct Flow {
    std::string state, nonce, verifier, challenge;
  };
  // Starts a verification and takes the answer apart: state, nonce and verifier from the cookies,
  // the challenge from the redirect. out receives the whole answer when the caller wants to check
  // it.
  auto start = [&](Page* out = nullptr) {
    auto p = s.call(UIApplicantRealMeStart, "GET", "/apply/realme/start", a);
    Flow f;
    for (auto& line : p.res.headers.Values("Set-Cookie")) {
      // The value lies between the first "=" and the first ";" of the cookie line, so the
      // attributes after it are left out.
      auto value = line.substr(line.find('=') + 1, line.find(';') - line.find('=') - 1);
      if (line.rfind("tb_realme_state=", 0) == 0) f.state = value;
      if (line.rfind("tb_realme_nonce=", 0) == 0) f.nonce = value;
      if (line.rfind("tb_realme_verifier=", 0) == 0) f.verifier = value;
    }
    const std::string loc = p.location();
    const size_t at = loc.find("code_challenge=");
    // 15 is the length of "code_challenge="; the value runs up to the next "&".
    f.challenge = loc.substr(at + 15, loc.find('&', at) - at - 15);
    if (out) *out = p;
    return f;
  };
  Page first;
  Flow f = start(&first);
  EXPECT_EQ(first.res.status, 303);
  EXPECT_THAT(first.location(),
              ::testing::StartsWith(fake.authorizeURL() + "?acr_values=urn%3ARealMe%3AOIDC%3ALowStrength&"));
  EXPECT_THAT(first.location(), ::testing::HasSubstr("&scope=openid+profile&state="));
  // PKCE allows a verifier of 43 to 128 characters, so 86 is well inside.
  EXPECT_EQ(f.verifier.size(), 86u);
  EXPECT_EQ(f.state.size(), 43u);
  // The redirect carries only the challenge derived from the verifier. The verifier stays in its
  // cookie until the code is exchanged.
  EXPECT_EQ(f.challenge, oidc::pkceChallenge(f.verifier));
  auto cookieLines = first.res.headers.Values("Set-Cookie");
  // One cookie each for the state, the nonce and the verifier. They last ten minutes, and the
  // parent domain lets both the main site and the applicant host receive them.
  ASSERT_EQ(cookieLines.size(), 3u);
  for (auto& line : cookieLines) {
    EXPECT_THAT(line, ::testing::HasSubstr("Max-Age=600"));
    EXPECT_THAT(line, ::testing::HasSubstr("Domain=tallowbrook.test"));
  }
  // Plays the provider and the browser: it issues a code tied to this start's challenge and nonce,
  // then returns with the matching state and cookies. The cookies are cleared afterwards so that
  // later calls do not send them.
  auto back = [&](const Flow& fl, const nlohmann::json& claims) {
    const std::string code = fake.issueCode(fl.challenge, fl.nonce, claims);
    s.cookies = "tb_realme_state=" + fl.state + "; tb_realme_nonce=" + fl.nonce + "; tb_realme_verifier=" + fl.verifier;
    auto p = s.call(UIApplicantRealMeCallback, "GET", "/callback/realme?state=" + fl.state + "&code=" + code, a);
    s.cookies.clear();
    return p;
  };
  const nlohmann::json jane = {{"sub", "s1"},
                               {"given_name", "Jane"},
                               {"middle_name", "Anne"},
                               {"family_name", "Doe"},
                               {"birthdate", "1990-05-01"},
                               {"gender", "F"},
                               {"acr", "urn:RealMe:OIDC:LowStrength"}};
  // The stored name is put together from the given, middle and family names and replaces the one
  // the profile began with.
  auto ok = back(f, jane);
  EXPECT_EQ(ok.location(), "/apply/profile?flash=flash.realme_verified");
  EXPECT_EQ(s.col(a, "full_name"), "Jane Anne Doe");
  EXPECT_EQ(s.one("SELECT to_char(date_of_birth, 'YYYY-MM-DD') FROM tenant_profiles WHERE id = $1::uuid", {a}),
            "1990-05-01");
  EXPECT_NE(s.col(a, "realme_verified_at"), "NULL");
  // A Max-Age of 0 tells the browser to drop the cookies, so they do not serve a second return.
  for (auto& line : ok.res.headers.Values("Set-Cookie")) EXPECT_THAT(line, ::testing::HasSubstr("Max-Age=0"));
  // Disputed: the claims stored, not verified, the name kept.
  nlohmann::json disputed = jane;
  // The given name is changed too, which shows that a disputed return does not touch the stored
  // name.
  disputed["given_name"] = "Janet";
  disputed["birthdate_disputed"] = true;
  EXPECT_EQ(back(start(), disputed).location(), "/apply/profile?flashErr=flash.realme_disputed");
  // The first return had set this mark, so a dispute does not merely withhold the verification but
  // takes it away.
  EXPECT_EQ(s.col(a, "realme_verified_at"), "NULL");
  EXPECT_EQ(s.col(a, "full_name"), "Jane Anne Doe");
  EXPECT_EQ(s.col(a, "realme_disputed_fields"), "[\"birthdate\"]");
  // Refused: an unknown key id (after one fresh key set), a state that differs, a failing token endpoint.
  fake.setMode("unknown_kid");
  EXPECT_EQ(back(start(), jane).location(), "/apply/profile?flashErr=flash.realme_verify_failed");
  fake.setMode("token400");
  EXPECT_EQ(back(start(), jane).location(), "/apply/profile?flashErr=flash.realme_exchange_failed");
  // Back to the normal mode, so that the next refusal comes from the state alone.
  fake.setMode("");
  Flow wrong = start();
  wrong.state = "X" + wrong.state.substr(1);
  // The cookie holds the state of yet another start, so it cannot agree with the one in the query.
  s.cookies = "tb_realme_state=" + start().state;
  EXPECT_EQ(s.call(UIApplicantRealMeCallback, "GET", "/callback/realme?state=" + wrong.state + "&code=c", a).location(),
            "/apply/profile?flashErr=flash.realme_state_mismatch");
  s.cookies.clear();
  // The main site forwards the return to the applicant host with the raw query.
  EXPECT_EQ(s.call(RealMeCallbackRedirect, "GET", "/callback/realme?code=a%2Bb&state=s", "").location(),
            "https://apply.tallowbrook.test/callback/realme?code=a%2Bb&state=s");
  // Removal keeps the name; Australia answers 404; a missing setting shows the coming-soon page.
  EXPECT_EQ(s.call(UIApplicantRealMeDisconnect, "POST", "/apply/profile/realme/disconnect", a).location(),
            "/apply/profile?flash=flash.realme_disconnected");
  // The link to the identity is removed, while the name it supplied stays in the profile.
  EXPECT_EQ(s.col(a, "realme_sub"), "NULL");
  EXPECT_EQ(s.col(a, "full_name"), "Jane Anne Doe");
  // The /au prefix is what changes the answer: the same start succeeded above without it. It is
  // refused before any cookie is set.
  auto au = s.call(UIApplicantRealMeStart, "GET", "/au/apply/realme/start", a);
  EXPECT_EQ(au.res.status, 404);
  EXPECT_TRUE(au.res.headers.Values("Set-Cookie").empty());
  // One empty setting is enough to switch the flow off. The applicant then gets an ordinary page
  // with status 200, and no cookies are set.
  s.cfg.RealMeCallbackURL.clear();
  auto soon = s.call(UIApplicantRealMeStart, "GET", "/apply/realme/start", a);
  EXPECT_EQ(soon.res.status, 200);
  EXPECT_TRUE(soon.has("RealMe Verified Identity - coming soon"));
  EXPECT_TRUE(soon.res.headers.Values("Set-Cookie").empty());
}

}  // namespace profilecases
}  // namespace handler
