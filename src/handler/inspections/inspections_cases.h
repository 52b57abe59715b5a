// The inspection behaviours, written once and run on SQLite (inspections_test.cpp) and on
// PostgreSQL with row-level security (inspections_pg_test.cpp): create with its checks and the
// checklist's rooms, the checklist page, the list's pages, the working page, the item and photo
// routes (sizes, types, scaling, a completed inspection's items final), the tenancy tab, and owner
// isolation on every route.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/url.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "auth/signed_link.h"
#include "documents/images.h"
#include "documents/testimages.h"
#include "handler/documents/documents.h"
#include "handler/documents/signatures.h"
#include "handler/inspections/compare.h"
#include "handler/inspections/complete.h"
#include "handler/inspections/inspections.h"
#include "handler/inspections/link.h"
#include "handler/tenancies/wizards_env_testing.h"
#include "mailer/smtp_server_testing.h"
#include "mailer/wording.h"
#include "pdf/pdf_inspect_testing.h"
#include "runtime/encoding.h"
#include "runtime/signer.h"
#include "templates/search_picker.h"

namespace insptest {

using ::testing::HasSubstr;
using ::testing::Not;
using wizardtest::Fields;
using wizardtest::kA;
using wizardtest::kB;

// The cases compare this whole string, so a redirect's path, the order of its query parts and its
// flash key are all part of what is checked. A flash that starts with ERR: marks a refusal.
inline std::string location(const http::Response& r) { return r.headers.Get("Location"); }

// The first base64 text part of a mail, decoded (the plain-text part of the mails here).
inline std::string mailBody(const std::string& msg) {
  // The search takes the first part that declares base64. A mail without one gives an empty
  // string, which fails a HasSubstr check but satisfies Not(HasSubstr), so a check that some text
  // is absent tells something only beside one that finds text in the same body.
  size_t p = msg.find("Content-Transfer-Encoding: base64");
  if (p == std::string::npos) return "";
  // A blank line ends the part's headers, and the 4 added below is the length of that "\r\n\r\n".
  // Everything from there to the end of the message goes into the copy, later parts included,
  // until the cut at "--".
  p = msg.find("\r\n\r\n", p);
  std::string clean;
  // Base64 in a mail is wrapped into lines, so the line breaks are taken out to leave one unbroken
  // run for the decoder.
  for (char c : msg.substr(p + 4))
    if (c != '\r' && c != '\n') clean += c;
  // Standard base64 has no dash, so the first "--" is where the next MIME boundary starts. For
  // example "SGk=\r\n--b1" becomes "SGk=--b1" after the loop and "SGk=" here, which decodes to
  // "Hi". The cut must come before decoding, as the boundary is not base64.
  if (size_t dash = clean.find("--"); dash != std::string::npos) clean.resize(dash);
  return runtime::base64Decode(clean).value_or("");
}

// A document store in memory: the objects by key, and every key deleted.
struct MemDocs : store::DocumentStore {
  // Held for each change to the two containers and for the lookups in GetObject and has(), because
  // a handler's work can go on after its answer: signoffCases polls for signatures that are
  // written later.
  std::mutex mu;
  // Reading a key that is not there through objects[key] creates an empty entry, which has() would
  // then report as stored. That is why the cases ask has() when they want to know that an object
  // is gone.
  std::map<std::string, std::string> objects;
  std::vector<std::string> deleted;
  bool failPut = false;
  void Delete(std::string_view k) override {
    std::lock_guard l(mu);
    // Erasing a key that is not there does nothing, so deleting twice is no error; the key is
    // still noted in the list each time.
    objects.erase(std::string(k));
    deleted.emplace_back(k);
  }
  std::string GetObject(std::string_view k) override {
    std::lock_guard l(mu);
    auto it = objects.find(std::string(k));
    // A missing object throws instead of giving an empty string, so it cannot be mistaken for an
    // object stored with no bytes.
    if (it == objects.end()) throw std::runtime_error("memdocs: not found");
    // The return value is copied while the lock is still held, so a put that follows cannot change
    // the bytes the caller has.
    return it->second;
  }
  // The link is just the key behind a fixed prefix. It is given whether or not the object exists,
  // and the second argument plays no part in it.
  std::string PresignGet(std::string_view k, std::string_view) override { return "/dl/" + std::string(k); }
  std::string PresignGetInline(std::string_view k, std::string_view) override { return "/dl/" + std::string(k); }
  std::string PresignPut(std::string_view, std::string_view) override { return {}; }
  // The content type is dropped and GetObject gives back bytes only. The image/png that itemCases
  // expects from the photo route therefore cannot come from this store; the handler has to get it
  // some other way.
  void PutObject(std::string_view k, std::string_view, std::string_view data) override {
    // The throw comes before the map is touched, so a failed put leaves the object that was under
    // the key as it was.
    if (failPut) throw std::runtime_error("memdocs: put failed");
    std::lock_guard l(mu);
    // A put under a key in use replaces the object. Both an item's photo, with its one key, and
    // the acknowledged report, which keeps the first report's key, rely on this.
    objects[std::string(k)] = std::string(data);
  }
  // Retention is accepted and ignored, so nothing here stops an object from being replaced or
  // deleted, whatever period was asked for.
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
  bool has(const std::string& k) {
    std::lock_guard l(mu);
    return objects.count(k) > 0;
  }
};

// The wizards' environment with a document store, a list of usage keys and helpers of two sorts.
// inspection() and item() write rows straight to the database, past the routes' checks;
// multipart(), get() and post() build a request and call the handler function directly. No routing
// or sign-in runs, so the helpers fill in the path parameters and the owner themselves.
struct Env : wizardtest::Env {
  MemDocs mem;
  // Usage keys in the order they were reported. The list is not cleared between steps, so a case
  // that compares all of it also shows that the earlier steps reported nothing.
  std::vector<std::string> usage;

  void start(store::Store* s) {
    init(s);
    // The handler context gets a pointer to this object's own store, and the callback below
    // captures this. An Env must therefore stay where it is after start(); a copy or a moved one
    // would still lead back to the first. Cases set the pointer to null to play a server without a
    // store, then put it back.
    h.DocumentStore = &mem;
    h.TrackUsage = [this](const std::string& k) { usage.push_back(k); };
  }

  // Written directly, so a case can have rows the create route would refuse or not produce, such
  // as an unknown type or a status of "completed". Such a row has a status only: completed_at is
  // not filled in, and the cases about the acknowledgement window set it with their own UPDATE.
  std::string inspection(const std::string& owner, const std::string& prop, const std::string& date,
                         const std::string& type = "routine", const std::string& tenancy = "",
                         const std::string& status = "scheduled") {
    // The id is made here and not by the database, so it can be returned without reading the row
    // back.
    std::string id = runtime::New();
    // The insert runs as the given owner because PostgreSQL's row-level security judges each write
    // by the owner it is made for; q.OwnerID() then puts that same owner in the row.
    db->WithOwner(owner, [&](store::Querier& q) {
      // An empty tenancy has to become NULL before the cast, since PostgreSQL refuses ''::uuid.
      // NULL is also what marks an inspection of a property without a tenancy.
      q.Exec(
          "INSERT INTO inspections (id, owner_id, property_id, tenancy_id, inspection_date, inspection_type, status) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, NULLIF($4, '')::uuid, $5::date, $6, $7)",
          {id, q.OwnerID(), prop, tenancy, date, type, status});
    });
    return id;
  }
  std::string item(const std::string& owner, const std::string& inspection, const std::string& room,
                   const std::string& condition = "good", const std::string& key = "") {
    std::string id = runtime::New();
    db->WithOwner(owner, [&](store::Querier& q) {
      // With a key the row claims a photo of 10 bytes, but no object is stored under it. A case
      // that needs the bytes puts them into mem.objects itself. Without a key photo_key is NULL
      // and the size 0.
      q.Exec(
          "INSERT INTO inspection_items (id, owner_id, inspection_id, room, condition, photo_key, photo_size) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, NULLIF($6, ''), $7)",
          {id, q.OwnerID(), inspection, room, condition, key, key.empty() ? 0 : 10});
    });
    return id;
  }

  // A handler's answer to a multipart post (fields, then one file in "photo" when given).
  http::Response multipart(wizardtest::Fn fn, const std::string& owner, const Fields& params, const Fields& fields,
                           const std::string* photo = nullptr, const Fields& headers = {}) {
    http::Request r;
    // The target is a placeholder: the handler is called directly, so its ids come from r.params
    // and not from the path.
    http::SetTarget(r, "/x");
    r.method = "POST";
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    // The boundary splits the body wherever it follows a line break and two dashes, so neither a
    // field nor the photo's bytes may hold that sequence.
    const std::string b = "XbOuNdArY";
    std::string body;
    // In each part a blank line ends the headers, and the "\r\n" after the value belongs to the
    // next delimiter, not to the value. The handler thus sees exactly the bytes given, which the
    // check of the photo limit to the byte depends on.
    for (const auto& [k, v] : fields)
      body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
    // Each photo is announced as room.jpg of type image/jpeg, whatever its bytes are. The cases
    // that send a PDF or a PNG this way therefore show that the handler judges the content and not
    // what the client declares.
    if (photo)
      body += "--" + b +
              "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"room.jpg\"\r\n"
              "Content-Type: image/jpeg\r\n\r\n" +
              *photo + "\r\n";
    // The two dashes after the boundary mark the end of the body; without them a parser would have
    // to treat the form as cut short.
    body += "--" + b + "--\r\n";
    r.body = body;
    r.headers.Set("Content-Type", "multipart/form-data; boundary=" + b);
    // Extra headers are set last. itemCases uses this for X-Auto-Save, which turns an item
    // update's redirect into a bare status.
    for (const auto& [k, v] : headers) r.headers.Set(k, v);
    for (const auto& [k, v] : params) r.params.emplace_back(k, v);
    http::Response res;
    fn(h, r, res);
    return res;
  }
  http::Response get(wizardtest::Fn fn, const std::string& owner, const Fields& params, const Fields& query = {}) {
    http::Request r;
    http::Values v;
    for (const auto& [k, val] : query) v.Add(k, val);
    // The query is encoded into the target, so values with characters such as "|" or "&" reach the
    // handler as they would from a browser.
    http::SetTarget(r, query.empty() ? "/x" : "/x?" + v.Encode());
    r.method = "GET";
    // An empty owner stands for a visitor who is not signed in. The tenant link's routes and the
    // verification page are called that way and have to find the record from the token or the id
    // alone.
    r.ctx.ownerID = owner;
    // The cases look for English text in the pages, so the locale is fixed.
    r.ctx.locale = "en";
    for (const auto& [k, val] : params) r.params.emplace_back(k, val);
    http::Response res;
    fn(h, r, res);
    return res;
  }
  http::Response post(wizardtest::Fn fn, const std::string& owner, const Fields& params, const Fields& fields = {}) {
    http::Request r;
    http::Values v;
    // Fields are added one by one and not set by name, because the checklist form repeats item[]
    // for each room and setting would keep just the last.
    for (const auto& [k, val] : fields) v.Add(k, val);
    http::SetTarget(r, "/x");
    r.method = "POST";
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    // The fields travel in the body alone; the target has no query, so a handler that looked for
    // them there would find nothing.
    r.body = v.Encode();
    r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    for (const auto& [k, val] : params) r.params.emplace_back(k, val);
    http::Response res;
    fn(h, r, res);
    return res;
  }
};

// Create: the checklist's rooms in order, the return targets, and refusals that keep the values.
inline void createCases(Env& e) {
  // The owner has two properties with a tenancy on each, and another owner has a third. This
  // separates two refusals: a property that is someone else's, and a tenancy that is the owner's
  // own but belongs to another property.
  const std::string prop = e.property(kA, "12 Rata St"), other = e.property(kA, "9 Other Rd");
  const std::string theirs = e.property(kB, "2 Side Rd");
  const std::string ann = e.tenant(kA, "Ann");
  const std::string tenancy = e.tenancy(kA, prop, ann, "2026-01-01");
  const std::string elsewhere = e.tenancy(kA, other, ann, "2026-01-01");
  // The middle entry is blank and the first is padded, so the inspection made below also shows
  // that it takes its rooms from the tidied checklist: Kitchen and Deck, not three.
  ASSERT_EQ(e.post(handler::UIInspectionTemplateSave, kA, {{"id", prop}},
                   {{"item[]", "  Kitchen "}, {"item[]", ""}, {"item[]", "Deck"}})
                .status,
            303);

  // A tenancy_id that is not an id at all does not stop the create: the inspection is stored
  // without a tenancy and the redirect goes to the inspection itself. A well-formed id of a
  // tenancy on another property is refused further down.
  auto made = e.call(handler::UIInspectionCreate, kA, "POST",
                     {{"property_id", prop},
                      {"inspection_date", "2026-03-05"},
                      {"inspection_type", "routine"},
                      {"overall_notes", "Tidy"},
                      {"tenancy_id", "not-an-id"}});
  ASSERT_EQ(made.status, 303) << made.body;
  // The new id is looked up by its notes and then compared with the redirect, so the two have to
  // agree.
  const std::string id = e.text("SELECT id::text FROM inspections WHERE overall_notes = 'Tidy'");
  EXPECT_EQ(location(made), "/app/inspections/" + id + "?flash=flash.inspection_created");
  // COALESCE is needed because joining NULL to text with || gives NULL in SQL, and the whole line
  // would be lost for an inspection without a tenancy.
  EXPECT_EQ(e.text("SELECT COALESCE(tenancy_id::text, 'none') || '|' || status || '|' || inspection_date::text || '|' "
                   "|| performed_by_owner_id::text FROM inspections WHERE id = $1::uuid",
                   {id}),
            "none|scheduled|2026-03-05|" + kA);
  // Rooms are read back by created_at, so the create has to give its item rows times that rise in
  // the checklist's order for this to hold.
  EXPECT_EQ(e.text("SELECT string_agg(room || ':' || condition, ',' ORDER BY created_at) FROM inspection_items WHERE "
                   "inspection_id = $1::uuid",
                   {id}),
            "Kitchen:good,Deck:good");
  // Exactly one key after a checklist save and a create: the create counts once and the save not
  // at all.
  EXPECT_EQ(e.usage, std::vector<std::string>{"inspections_created"});

  // With a tenancy of the chosen property the create returns to that tenancy's inspections tab and
  // not to the new inspection.
  auto linked = e.call(handler::UIInspectionCreate, kA, "POST",
                       {{"property_id", prop},
                        {"inspection_date", "2026-03-06"},
                        {"inspection_type", "final"},
                        {"tenancy_id", tenancy}});
  EXPECT_EQ(location(linked), "/app/tenancies/" + tenancy + "/inspections?flash=flash.inspection_created");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM inspections WHERE tenancy_id = $1::uuid", {tenancy}), 1);

  // Refused posts store nothing and show the form again with the values and one message.
  const long long before = e.count("SELECT COUNT(*) FROM inspections");
  // Each row is wrong in one respect only, so the expected message names the real cause. The two
  // dates differ on purpose: 2025-02-30 has the right shape but is no calendar day, while
  // 05/03/2026 could be a day but has the wrong shape.
  const struct {
    std::string owner;
    Fields f;
    const char* msg;
  } refused[] = {
      {kA,
       {{"property_id", theirs}, {"inspection_date", "2026-03-05"}, {"inspection_type", "routine"}},
       "Choose one of your properties."},
      {kB,
       {{"property_id", prop}, {"inspection_date", "2026-03-05"}, {"inspection_type", "routine"}},
       "Choose one of your properties."},
      {kA,
       {{"property_id", ""}, {"inspection_date", "2026-03-05"}, {"inspection_type", "routine"}},
       "Choose one of your properties."},
      {kA,
       {{"property_id", prop},
        {"inspection_date", "2026-03-05"},
        {"inspection_type", "routine"},
        {"tenancy_id", elsewhere}},
       "Choose a tenancy of this property."},
      {kA,
       {{"property_id", prop}, {"inspection_date", "2025-02-30"}, {"inspection_type", "routine"}},
       "The date must be a real date (YYYY-MM-DD)."},
      {kA,
       {{"property_id", prop}, {"inspection_date", "05/03/2026"}, {"inspection_type", "routine"}},
       "The date must be a real date (YYYY-MM-DD)."},
      {kA,
       {{"property_id", prop}, {"inspection_date", "2026-03-05"}, {"inspection_type", "party"}},
       "Choose one of the inspection types."},
  };
  for (const auto& c : refused) {
    Fields f = c.f;
    f.emplace_back("overall_notes", "Keep me");
    auto res = e.call(handler::UIInspectionCreate, c.owner, "POST", f);
    // A refusal is a page with status 200 and not an error code, because the form itself is shown
    // again for correction.
    EXPECT_EQ(res.status, 200) << c.msg;
    EXPECT_THAT(res.body, HasSubstr(c.msg));
    EXPECT_THAT(res.body, HasSubstr(">Keep me</textarea>")) << c.msg;
  }
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM inspections"), before);

  // The form: the tenancy's property preselected, each property with its own notice.
  const std::string qld = e.property(kA, "1 Queen St", "AU", "QLD");
  auto form = e.call(handler::UIInspectionNew, kA, "GET", {{"tenancy_id", tenancy}});
  ASSERT_EQ(form.status, 200);
  // The hours come from each property's own rules: 48 for a property made without a country, 168
  // for the one in Queensland, which is 7 days of 24 hours and matches the "7 days" wording
  // checked below.
  EXPECT_THAT(form.body, HasSubstr("value=\"" + prop + "\" data-notice-hours=\"48\""));
  EXPECT_THAT(form.body, HasSubstr("value=\"" + qld + "\" data-notice-hours=\"168\""));
  EXPECT_THAT(form.body, HasSubstr("at least 7 days written notice"));
  EXPECT_THAT(form.body, HasSubstr("selected>12 Rata St, Napier</option>"));
  // The tenancy has to travel in the form as a hidden field, or the post would create an
  // inspection without it and return to the wrong page.
  EXPECT_THAT(form.body, HasSubstr("name=\"tenancy_id\" value=\"" + tenancy + "\""));
  EXPECT_THAT(form.body, HasSubstr("/app/tenancies/" + tenancy + "/inspections"));
  EXPECT_THAT(form.body, Not(HasSubstr("2 Side Rd")));
}

// The checklist page: defaults by the property's rooms and type, saves, the JSON check.
inline void templateCases(Env& e) {
  const std::string prop = e.property(kA, "12 Rata St");
  auto page = e.get(handler::UIInspectionTemplatePage, kA, {{"id", prop}});
  ASSERT_EQ(page.status, 200) << page.body;
  for (const char* room : {"Bedroom 3", "Bathroom", "Garage", "Outdoor Area"})
    EXPECT_THAT(page.body, HasSubstr(std::string("value=\"") + room + "\"")) << room;
  // The page above shows rooms, yet the answer is false: the defaults are a proposal, and only a
  // saved checklist counts as a template.
  EXPECT_EQ(e.get(handler::UIInspectionTemplatePage, kA, {{"id", prop}}, {{"check", "1"}}).body,
            "{\"has_template\":false}");

  auto saved = e.post(handler::UIInspectionTemplateSave, kA, {{"id", prop}},
                      {{"item[]", "  Kitchen "}, {"item[]", ""}, {"item[]", "Deck"}, {"from", "new"}});
  // The save passes "from" on in its redirect, so the page still knows afterwards that the user
  // came from the new-inspection form.
  EXPECT_EQ(location(saved),
            "/app/properties/" + prop + "/inspection-template?flash=flash.inspection_template_saved&from=new");
  // Names are trimmed, blanks dropped, and the order counted over what is left: Deck was the third
  // entry posted but gets order 1, not 2.
  EXPECT_EQ(e.text("SELECT items FROM inspection_templates WHERE property_id = $1::uuid", {prop}),
            R"([{"name":"Kitchen","category":"room","order":0},{"name":"Deck","category":"room","order":1}])");
  EXPECT_EQ(e.get(handler::UIInspectionTemplatePage, kA, {{"id", prop}}, {{"check", "1"}}).body,
            "{\"has_template\":true}");
  auto again = e.get(handler::UIInspectionTemplatePage, kA, {{"id", prop}}, {{"from", "new"}});
  EXPECT_THAT(again.body, HasSubstr("value=\"Deck\""));
  EXPECT_THAT(again.body, Not(HasSubstr("value=\"Garage\"")));
  // With from=new the page links back to the new-inspection form, so the user can go on where they
  // left off.
  EXPECT_THAT(again.body, HasSubstr("href=\"/app/inspections/new\""));

  // Saved empty: no template again, the defaults proposed.
  e.post(handler::UIInspectionTemplateSave, kA, {{"id", prop}}, {{"item[]", " "}});
  // The single entry trims to nothing, so an empty list is stored in the row that was already
  // there. The count below stays at 1: a property has one checklist row, which a save updates in
  // place, and whether there is a template depends on its items and not on the row.
  EXPECT_EQ(e.text("SELECT items FROM inspection_templates WHERE property_id = $1::uuid", {prop}), "[]");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM inspection_templates"), 1);
  EXPECT_EQ(e.get(handler::UIInspectionTemplatePage, kA, {{"id", prop}}, {{"check", "1"}}).body,
            "{\"has_template\":false}");
  EXPECT_THAT(e.get(handler::UIInspectionTemplatePage, kA, {{"id", prop}}).body, HasSubstr("value=\"Garage\""));
  // An id that is no UUID is answered like an unknown one, before it can fail as a cast in a
  // statement.
  EXPECT_EQ(e.get(handler::UIInspectionTemplatePage, kA, {{"id", "nope"}}).status, 404);
}

// The list: newest first in pages of 50, item counts, the tip and the empty state.
inline void listCases(Env& e) {
  // This must run before any row is made, as the empty state is shown only to an owner without
  // inspections.
  auto empty = e.call(handler::UIInspectionsList, kA, "GET");
  ASSERT_EQ(empty.status, 200);
  EXPECT_THAT(empty.body, HasSubstr("No inspections yet. Schedule your first property inspection."));
  const std::string prop = e.property(kA, "12 Rata St");
  // The type is one the create route would refuse. The list is expected to show such a stored
  // value as it stands instead of failing or leaving the row out.
  const std::string odd = e.inspection(kA, prop, "2026-04-01", "weird_type");
  e.item(kA, odd, "Outdoor Area");
  e.item(kA, odd, "kitchen");
  e.inspection(kA, prop, "2026-03-01", "routine", "", "completed");
  // The other owner's inspection has the latest date of all, so if it leaked into this list it
  // would stand in the first row.
  e.inspection(kB, e.property(kB, "2 Side Rd"), "2026-05-01");
  auto page = e.call(handler::UIInspectionsList, kA, "GET", {{"flash", "flash.inspection_created"}});
  EXPECT_THAT(page.body, HasSubstr("Inspection created"));
  // Dates are drawn day first: 01/04/2026 is 1 April, so it must come before 01/03/2026, 1 March,
  // in a list that runs from newest to oldest.
  EXPECT_THAT(page.body, HasSubstr(">01/04/2026<"));
  EXPECT_THAT(page.body, HasSubstr(">weird_type<"));
  EXPECT_THAT(page.body, HasSubstr(">2</td>"));
  EXPECT_THAT(page.body, HasSubstr(">Completed<"));
  EXPECT_THAT(page.body, Not(HasSubstr("2 Side Rd")));
  EXPECT_LT(page.body.find(">01/04/2026<"), page.body.find(">01/03/2026<"));

  // 120 more on a few dates: pages of 50, each inspection once, newest first across pages.
  e.db->WithOwner(kA, [&](store::Querier& q) {
    // The rows fall on three dates only, 40 on each (2025-01-15, 2025-02-15 and 2025-03-15). A
    // page of 50 therefore ends in the middle of a date, and a cursor that held the date alone
    // would skip or repeat rows there; the id in it settles the tie.
    for (int i = 0; i < 120; ++i)
      q.Exec(
          "INSERT INTO inspections (id, owner_id, property_id, inspection_date, inspection_type) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, $4::date, 'routine')",
          {runtime::New(), q.OwnerID(), prop, "2025-0" + std::to_string(1 + i % 3) + "-15"});
  });
  std::set<std::string> seen;
  std::vector<size_t> sizes;
  std::string after, lastDate = "9999";
  // Three pages are expected. The bound of five ends the walk if a faulty cursor kept offering a
  // next page.
  for (int n = 0; n < 5; ++n) {
    auto res = e.call(handler::UIInspectionsList, kA, "GET", after.empty() ? Fields{} : Fields{{"after", after}});
    ASSERT_EQ(res.status, 200);
    size_t rows = 0;
    for (size_t p = 0; (p = res.body.find("data-href=\"/app/inspections/", p)) != std::string::npos; ++p) {
      seen.insert(res.body.substr(p + 29, 36));
      ++rows;
    }
    sizes.push_back(rows);
    // The next page's link is the only place the cursor appears, so the walk follows it as a user
    // would. The 29 below is the length of the text searched for here, and the value runs from
    // there to the closing quote. The last page has no such link, which ends the loop.
    size_t at = res.body.find("href=\"/app/inspections?after=");
    if (at == std::string::npos) break;
    std::string next = res.body.substr(at + 29, res.body.find('"', at + 29) - at - 29);
    // In the link the cursor is escaped for a URL; it is unescaped once here because it goes back
    // in as a plain field value.
    after = *http::Unescape(next, true);
  }
  // The 122 rows are the 120 above and the two from 2026. Page one holds those two, 40 from March
  // and 8 from February; page two 32 from February and 18 from January; page three the remaining
  // 22.
  EXPECT_EQ(sizes, (std::vector<size_t>{50, 50, 22}));
  EXPECT_EQ(seen.size(), 122u);
}

// The working page and the item routes.
inline void itemCases(Env& e) {
  const std::string prop = e.property(kA, "12 Rata St");
  const std::string ann = e.tenant(kA, "Ann");
  const std::string tenancy = e.tenancy(kA, prop, ann, "2026-01-01");
  const std::string insp = e.inspection(kA, prop, "2026-03-05", "routine", tenancy);
  // A second inspection of the same owner and property, used below to name an item under the wrong
  // inspection when ownership cannot be the reason for the refusal.
  const std::string other = e.inspection(kA, prop, "2026-03-06");
  const Fields at = {{"id", insp}};

  // Add: room required, condition good by default, a condition outside the four refused.
  auto noRoom = e.multipart(handler::UIInspectionAddItem, kA, at, {{"room", "   "}});
  // A room of spaces only counts as missing. It is answered with a redirect and a message, while
  // an unknown condition, which the form does not offer, gets a plain 422.
  EXPECT_EQ(location(noRoom), "/app/inspections/" + insp + "?flash=ERR:flash.room_required");
  EXPECT_EQ(e.multipart(handler::UIInspectionAddItem, kA, at, {{"room", "kitchen"}, {"condition", "shiny"}}).status,
            422);
  auto added = e.multipart(handler::UIInspectionAddItem, kA, at, {{"room", " kitchen "}, {"notes", " chip "}});
  EXPECT_EQ(location(added), "/app/inspections/" + insp + "?flash=flash.item_added");
  const std::string kitchen = e.text("SELECT id::text FROM inspection_items WHERE room = 'kitchen'");
  // The room is trimmed but the notes keep their spaces, so the landlord's text is stored exactly
  // as typed.
  EXPECT_EQ(e.text("SELECT condition || '|' || notes FROM inspection_items WHERE id = $1::uuid", {kitchen}),
            "good| chip ");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM inspection_items"), 1);

  // Photos: the limit to the byte, images only, scaled to 1280, a small PNG kept.
  const Fields itemAt = {{"id", insp}, {"itemID", kitchen}};
  const Fields autoSave = {{"X-Auto-Save", "1"}};
  // A real JPEG is padded with zero bytes to 5,242,880 bytes, which is 5 x 1024 x 1024. Decoders
  // ignore what follows the end of the image, so it remains a valid photo and its size is the only
  // thing under test; one byte more has to be refused.
  std::string exact = documents::testimages::Jpeg(64, 48);
  exact.resize(5'242'880, '\0');
  std::string over = exact + "x";
  auto big = e.multipart(handler::UIInspectionUpdateItem, kA, itemAt, {{"condition", "fair"}}, &over, autoSave);
  EXPECT_EQ(big.status, 413);
  EXPECT_THAT(big.body, HasSubstr("Photo too large (max 5MB)"));
  // The refused post also asked for "fair". The item still says "good", so a rejected photo holds
  // back the whole update and not just the picture.
  EXPECT_EQ(e.text("SELECT condition FROM inspection_items WHERE id = $1::uuid", {kitchen}), "good");
  // The same post without X-Auto-Save comes from an ordinary form, so the refusal arrives as a
  // redirect with a message instead of a 413.
  auto bigForm = e.multipart(handler::UIInspectionUpdateItem, kA, itemAt, {{"condition", "fair"}}, &over);
  EXPECT_EQ(location(bigForm), "/app/inspections/" + insp + "?flash=ERR:flash.photo_too_large");
  const std::string pdf = "%PDF-1.4\n" + std::string(100, 'x');
  auto notImage = e.multipart(handler::UIInspectionUpdateItem, kA, itemAt, {{"condition", "fair"}}, &pdf, autoSave);
  EXPECT_EQ(notImage.status, 415);
  EXPECT_THAT(notImage.body, HasSubstr("Only image files allowed"));
  const std::string key = handler::inspectionPhotoKey(kA, kitchen);
  EXPECT_EQ(key, kA + "/docs/" + kitchen + "/photo");
  auto ok = e.multipart(handler::UIInspectionUpdateItem, kA, itemAt, {{"condition", "fair"}, {"notes", "n"}}, &exact,
                        autoSave);
  EXPECT_EQ(ok.status, 204) << ok.body;
  EXPECT_TRUE(e.mem.has(key));
  // photo_size has to be the size of the object as stored. The upload was 5 MB, so the two could
  // differ if the handler scaled or encoded it anew.
  EXPECT_EQ(e.text("SELECT condition || '|' || photo_key || '|' || photo_size::text FROM inspection_items WHERE id = "
                   "$1::uuid",
                   {kitchen}),
            "fair|" + key + "|" + std::to_string(e.mem.objects[key].size()));

  // The width comes down to 1280 and the height follows in proportion: 2000 x 1280 / 3000 = 853.3,
  // stored as 853.
  const std::string large = documents::testimages::Jpeg(3000, 2000);
  e.multipart(handler::UIInspectionUpdateItem, kA, itemAt, {{"condition", "fair"}}, &large, autoSave);
  auto size = documents::readImageSize(e.mem.objects[key], "image/jpeg");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 1280);
  EXPECT_EQ(size->height, 853);
  const std::string mid = documents::testimages::Jpeg(1200, 900);
  // This checks the case's own premise. The photo is narrower than 1280, so its weight above
  // 307,200 bytes is the only reason to encode it again: the dimensions must stay and the bytes
  // must change.
  ASSERT_GT(mid.size(), 307'200u);
  e.multipart(handler::UIInspectionUpdateItem, kA, itemAt, {{"condition", "fair"}}, &mid, autoSave);
  size = documents::readImageSize(e.mem.objects[key], "image/jpeg");
  EXPECT_EQ(size->width, 1200);
  EXPECT_NE(e.mem.objects[key], mid);
  const std::string png = documents::testimages::Png(1000, 800, false);
  // Below both limits, in width and in bytes, the photo is stored byte for byte and stays a PNG.
  ASSERT_LT(png.size(), 307'200u);
  e.multipart(handler::UIInspectionUpdateItem, kA, itemAt, {{"condition", "fair"}}, &png, autoSave);
  EXPECT_EQ(e.mem.objects[key], png);
  auto served = e.get(handler::UIInspectionItemPhoto, kA, itemAt);
  EXPECT_EQ(served.status, 200);
  // The type follows the stored image, while the file name is photo.jpg even for a PNG.
  EXPECT_EQ(served.headers.Get("Content-Type"), "image/png");
  EXPECT_EQ(served.headers.Get("Content-Disposition"), "inline; filename=\"photo.jpg\"");
  EXPECT_EQ(served.body, png);

  // Without a store the photo is dropped and the rest saved.
  e.h.DocumentStore = nullptr;
  EXPECT_EQ(e.multipart(handler::UIInspectionUpdateItem, kA, itemAt, {{"condition", "poor"}}, &png, autoSave).status,
            204);
  // The item still has a photo key, so the route knows of a photo but has nowhere to read it from.
  // That is a 503, unlike the 404 for an item without a photo.
  EXPECT_EQ(e.get(handler::UIInspectionItemPhoto, kA, itemAt).status, 503);
  e.h.DocumentStore = &e.mem;
  EXPECT_EQ(e.text("SELECT condition FROM inspection_items WHERE id = $1::uuid", {kitchen}), "poor");

  // An item named under another inspection is not found there.
  const Fields wrong = {{"id", other}, {"itemID", kitchen}};
  // Item and inspection both belong to this owner, so the 404 can only come from checking that the
  // item is part of the inspection named in the path.
  EXPECT_EQ(e.multipart(handler::UIInspectionUpdateItem, kA, wrong, {{"condition", "good"}}, nullptr, autoSave).status,
            404);
  EXPECT_EQ(e.post(handler::UIInspectionDeleteItem, kA, wrong).status, 404);
  EXPECT_EQ(e.post(handler::UIInspectionDeletePhoto, kA, wrong).status, 404);
  EXPECT_EQ(e.get(handler::UIInspectionItemPhoto, kA, wrong).status, 404);
  EXPECT_EQ(e.multipart(handler::UIInspectionUpdateItem, kA, itemAt, {{"condition", "gone"}}, nullptr, autoSave).status,
            422);

  // The page: items by room, the photo linked, the pending banner and both completion forms.
  e.item(kA, insp, "bathroom");
  auto view = e.get(handler::UIInspectionView, kA, at, {{"flash", "flash.item_added"}});
  ASSERT_EQ(view.status, 200) << view.body;
  EXPECT_THAT(view.body, HasSubstr("Routine Inspection"));
  EXPECT_THAT(view.body, HasSubstr("12 Rata St, Napier - 05/03/2026"));
  // The bathroom was added after the kitchen and still has to come first, so the page does not
  // simply follow the order of entry.
  EXPECT_LT(view.body.find(">Bathroom<"), view.body.find(">Kitchen<"));
  EXPECT_THAT(view.body, HasSubstr("/app/inspections/" + insp + "/items/" + kitchen + "/photo"));
  EXPECT_THAT(view.body, HasSubstr("id=\"upload-pending-banner\""));
  EXPECT_THAT(view.body, HasSubstr("/send-notice"));

  // Photo removed: empty key, no photo; then the item itself with its object.
  e.multipart(handler::UIInspectionUpdateItem, kA, itemAt, {{"condition", "fair"}}, &png, autoSave);
  EXPECT_EQ(location(e.post(handler::UIInspectionDeletePhoto, kA, itemAt)), "/app/inspections/" + insp);
  // A removed photo leaves an empty key, whereas an item that never had one may hold NULL. Code
  // that asks whether there is a photo must treat both as none. The check also depends on this, as
  // a NULL key would make the joined text NULL.
  EXPECT_EQ(e.text("SELECT photo_key || '|' || photo_size::text FROM inspection_items WHERE id = $1::uuid", {kitchen}),
            "|0");
  EXPECT_FALSE(e.mem.has(key));
  EXPECT_EQ(e.get(handler::UIInspectionItemPhoto, kA, itemAt).status, 404);
  // The photo is uploaded again so that deleting the item has an object to take with it; otherwise
  // the has() check below would pass without showing anything.
  e.multipart(handler::UIInspectionUpdateItem, kA, itemAt, {{"condition", "fair"}}, &png, autoSave);
  EXPECT_EQ(location(e.post(handler::UIInspectionDeleteItem, kA, itemAt)),
            "/app/inspections/" + insp + "?flash=flash.item_removed");
  EXPECT_FALSE(e.mem.has(key));
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM inspection_items WHERE id = $1::uuid", {kitchen}), 0);

  // A completed inspection is final: every item write answers 409; the page has no item forms.
  const std::string done = e.inspection(kA, prop, "2026-02-01", "routine", tenancy, "completed");
  // The item carries a photo key, so the 409 for deleting its photo cannot be put down to there
  // being none.
  const std::string doneItem = e.item(kA, done, "lounge", "fair", handler::inspectionPhotoKey(kA, "x"));
  const Fields doneAt = {{"id", done}, {"itemID", doneItem}};
  EXPECT_EQ(e.multipart(handler::UIInspectionAddItem, kA, {{"id", done}}, {{"room", "garage"}}).status, 409);
  EXPECT_EQ(e.multipart(handler::UIInspectionUpdateItem, kA, doneAt, {{"condition", "good"}}, &png, autoSave).status,
            409);
  EXPECT_EQ(e.post(handler::UIInspectionDeleteItem, kA, doneAt).status, 409);
  EXPECT_EQ(e.post(handler::UIInspectionDeletePhoto, kA, doneAt).status, 409);
  EXPECT_EQ(e.text("SELECT condition FROM inspection_items WHERE id = $1::uuid", {doneItem}), "fair");
  auto donePage = e.get(handler::UIInspectionView, kA, {{"id", done}});
  EXPECT_THAT(donePage.body, Not(HasSubstr("data-item-form")));
  EXPECT_THAT(donePage.body, Not(HasSubstr("Add room / area")));
  EXPECT_THAT(donePage.body, HasSubstr(">Fair<"));
}

// Times on the page in the property's zone, and the acknowledgement window.
inline void viewTimesCases(Env& e) {
  const std::string nz = e.property(kA, "1 Kiwi Rd"), wa = e.property(kA, "2 Perth St", "AU", "WA");
  const std::string ann = e.tenant(kA, "Ann");
  const std::string t1 = e.tenancy(kA, nz, ann, "2026-01-01"), t2 = e.tenancy(kA, wa, ann, "2026-01-01");
  const std::string a = e.inspection(kA, nz, "2026-02-01", "routine", t1, "completed");
  const std::string b = e.inspection(kA, wa, "2026-02-01", "routine", t2, "completed");
  // Completed 2026-02-20 03:07 UTC; asked the same moment. Now is 2026-02-28 21:00 UTC: closed.
  e.db->WithAdmin([&](store::Querier& q) {
    // Run as admin and without a WHERE, so both inspections, whose tenancies are in different
    // countries, get the same moment and differ only in their property's zone.
    q.Exec("UPDATE inspections SET completed_at = $1::timestamptz, signoff_requested_at = $1::timestamptz",
           {std::string("2026-02-20 03:07:00")});
  });
  // In February New Zealand is 13 hours ahead of UTC, so 03:07 becomes 16:07. Perth is 8 hours
  // ahead and shows 11:07 for the same stored moment.
  auto pa = e.get(handler::UIInspectionView, kA, {{"id", a}});
  EXPECT_THAT(pa.body, HasSubstr("20 Feb 2026 04:07pm"));
  EXPECT_THAT(pa.body, HasSubstr("Ack window closed"));
  auto pb = e.get(handler::UIInspectionView, kA, {{"id", b}});
  EXPECT_THAT(pb.body, HasSubstr("20 Feb 2026 11:07am"));
  // Within the window: pending.
  e.clock.Set(std::chrono::sys_days{std::chrono::year{2026} / 2 / 27} + std::chrono::hours{3} +
              std::chrono::minutes{6});
  // The window runs 7 days from 20 February 03:07 UTC and so ends on 27 February at 03:07. The
  // clock stands at 03:06, one minute before that.
  EXPECT_THAT(e.get(handler::UIInspectionView, kA, {{"id", a}}).body, HasSubstr("Signoff pending"));
  // The clock belongs to the Env, so it is put back for whatever runs on it next; the other cases
  // that move it do the same.
  e.clock.Set(wizardtest::kNow);
}

// The tenancy tab: only its inspections; an unknown tenancy is not found.
inline void tenancyTabCases(Env& e) {
  const std::string prop = e.property(kA, "12 Rata St");
  const std::string ann = e.tenant(kA, "Ann");
  const std::string tenancy = e.tenancy(kA, prop, ann, "2026-01-01", "", "fixed");
  const std::string mine = e.inspection(kA, prop, "2026-02-01", "pre_tenancy", tenancy);
  e.item(kA, mine, "kitchen");
  // It is on the same property but has no tenancy, so its absence from the tab shows that the tab
  // selects by tenancy and not by property.
  const std::string vacant = e.inspection(kA, prop, "2026-01-15");
  auto tab = e.get(handler::UITenancyInspections, kA, {{"id", tenancy}});
  ASSERT_EQ(tab.status, 200) << tab.body;
  EXPECT_THAT(tab.body, HasSubstr(mine));
  EXPECT_THAT(tab.body, Not(HasSubstr(vacant)));
  EXPECT_THAT(tab.body, HasSubstr(">Pre-tenancy<"));
  EXPECT_THAT(tab.body, HasSubstr("/app/inspections/new?tenancy_id=" + tenancy));
  auto empty = e.get(handler::UITenancyInspections, kA, {{"id", e.tenancy(kA, prop, ann, "2025-01-01", "2025-06-01")}});
  EXPECT_THAT(empty.body, HasSubstr("Schedule a routine inspection to document property condition."));
  // An unknown id, a malformed one and another owner's tenancy all get the same 404, so the answer
  // does not reveal that the last one exists.
  EXPECT_EQ(e.get(handler::UITenancyInspections, kA, {{"id", runtime::New()}}).status, 404);
  EXPECT_EQ(e.get(handler::UITenancyInspections, kA, {{"id", "abc"}}).status, 404);
  EXPECT_EQ(e.get(handler::UITenancyInspections, kB, {{"id", tenancy}}).status, 404);
}

// Owner B reaches none of A's inspections, items, photos or checklists.
inline void isolationCases(Env& e) {
  const std::string prop = e.property(kA, "12 Rata St");
  const std::string insp = e.inspection(kA, prop, "2026-03-05");
  const std::string key = handler::inspectionPhotoKey(kA, "k");
  const std::string item = e.item(kA, insp, "kitchen", "good", key);
  e.mem.objects[key] = documents::testimages::Png(10, 10, false);
  const Fields at = {{"id", insp}}, itemAt = {{"id", insp}, {"itemID", item}};
  const std::string png = documents::testimages::Png(10, 10, false);
  EXPECT_EQ(e.get(handler::UIInspectionView, kB, at).status, 404);
  // The photo is sent along so that the check on the store below means something: a handler that
  // stored the picture before it checked the owner would leave an object behind.
  EXPECT_EQ(e.multipart(handler::UIInspectionAddItem, kB, at, {{"room", "kitchen"}}, &png).status, 404);
  EXPECT_EQ(e.multipart(handler::UIInspectionUpdateItem, kB, itemAt, {{"condition", "poor"}}, &png,
                        {{"X-Auto-Save", "1"}})
                .status,
            404);
  EXPECT_EQ(e.post(handler::UIInspectionDeleteItem, kB, itemAt).status, 404);
  EXPECT_EQ(e.post(handler::UIInspectionDeletePhoto, kB, itemAt).status, 404);
  EXPECT_EQ(e.get(handler::UIInspectionItemPhoto, kB, itemAt).status, 404);
  EXPECT_EQ(e.get(handler::UIInspectionTemplatePage, kB, {{"id", prop}}).status, 404);
  EXPECT_EQ(e.get(handler::UIInspectionTemplatePage, kB, {{"id", prop}}, {{"check", "1"}}).status, 404);
  EXPECT_EQ(e.post(handler::UIInspectionTemplateSave, kB, {{"id", prop}}, {{"item[]", "Hall"}}).status, 404);
  EXPECT_THAT(e.call(handler::UIInspectionsList, kB, "GET").body, Not(HasSubstr(insp)));
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM inspection_templates"), 0);
  EXPECT_EQ(e.text("SELECT condition FROM inspection_items WHERE id = $1::uuid", {item}), "good");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM inspection_items"), 1);
  EXPECT_TRUE(e.mem.has(key));
  // One object in total: nothing was stored under B's own prefix either, which a look at A's key
  // alone would miss.
  EXPECT_EQ(e.mem.objects.size(), 1u);
  // These requests come from the owner, so ownership cannot be what refuses them. The last id
  // looks like a UUID but its final group has 11 digits instead of 12.
  for (const char* bad : {"abc", "", "12345678-1234-1234-1234-12345678901"})
    EXPECT_EQ(e.get(handler::UIInspectionView, kA, {{"id", bad}}).status, 404) << bad;
}

// Completion: the status, the report, the results mail, the log, the reminder and the mileage,
// once; a second completion is refused; a report that was not stored is built on the next one.
inline void completeCases(Env& e) {
  using namespace std::chrono;
  mailtest::SMTPServer srv;
  e.cfg.AppEnv = "prod";
  e.cfg.AppDomain = "tallowbrook.test";
  e.cfg.SMTPHost = "127.0.0.1";
  e.cfg.SMTPPort = srv.port();
  e.cfg.SMTPFrom = "noreply@tallowbrook.test";
  // 03:07 UTC on 5 March is 16:07 in New Zealand, and the report below must print it as 4:07pm.
  e.clock.Set(sys_days{2025y / 3 / 5} + hours{3} + minutes{7});
  const std::string prop = e.property(kA, "12 Rata St");
  const std::string ann = e.tenant(kA, "Ann Lee");
  e.db->WithOwner(kA, [&](store::Querier& q) {
    // The distance is one way. The mileage entry doubles it: 24 km at $1.17 is $28.08, stored as
    // 2808 cents. The vehicle type is set together with it.
    q.Exec("UPDATE properties SET km_from_base = 12 WHERE id = $1::uuid", {prop});
    q.Exec("UPDATE owners SET vehicle_type = 'petrol', full_name = 'Jane Smith' WHERE id = $1::uuid", {q.OwnerID()});
    q.Exec("UPDATE tenants SET email = 'ann@example.test' WHERE id = $1::uuid", {ann});
  });
  const std::string tenancy = e.tenancy(kA, prop, ann, "2025-01-01");
  const std::string insp = e.inspection(kA, prop, "2025-03-05", "routine", tenancy);
  const std::string pngKey = handler::inspectionPhotoKey(kA, "p"), jpgKey = handler::inspectionPhotoKey(kA, "j");
  // One photo is a PNG and the other a JPEG, so the report is built from items with both formats.
  e.mem.objects[pngKey] = documents::testimages::Png(40, 30, false);
  e.mem.objects[jpgKey] = documents::testimages::Jpeg(64, 48);
  e.item(kA, insp, "kitchen", "fair", jpgKey);
  e.item(kA, insp, "Outdoor Area", "damaged", pngKey);

  auto done = e.post(handler::UIInspectionComplete, kA, {{"id", insp}});
  EXPECT_EQ(location(done), "/app/inspections/" + insp + "?flash=flash.inspection_complete");
  EXPECT_EQ(e.text("SELECT status FROM inspections WHERE id = $1::uuid", {insp}), "completed");
  // The source names the inspection, which gives each visit a mileage entry that can be found
  // again; the second completion below must not add another.
  EXPECT_EQ(
      e.text("SELECT amount_cents::text || '|' || description || '|' || txn_date::text || '|' || "
             "expense_category || '|' || match_status FROM transactions WHERE source = $1",
             {"mileage:insp:" + insp}),
      "2808|Inspection visit - 2025-03-05 - 24 km round trip @ $1.17/km (IRD)|2025-03-05|vehicle_mileage|expense");
  EXPECT_EQ(e.text("SELECT due_date::text || '|' || title FROM reminders WHERE tenancy_id = $1::uuid", {tenancy}),
            "2025-06-05|Routine inspection due");
  EXPECT_EQ(e.text("SELECT body FROM crm_log WHERE tenancy_id = $1::uuid AND entry_type = 'inspection'", {tenancy}),
            "Inspection completed: routine inspection at 12 Rata St, Napier on 2025-03-05");
  const std::string doc = e.text("SELECT document_id::text FROM inspections WHERE id = $1::uuid", {insp});
  EXPECT_EQ(e.text("SELECT filename || '|' || doc_type || '|' || description || '|' || tenancy_id::text FROM "
                   "documents WHERE id = $1::uuid",
                   {doc}),
            "inspection_2025-03-05_routine.pdf|inspection_report|routine inspection - 2025-03-05|" + tenancy);
  const std::string key = e.text("SELECT s3_key FROM documents WHERE id = $1::uuid", {doc});
  ASSERT_TRUE(e.mem.has(key));
  // The stored bytes are opened as a PDF and their text read, so this covers the finished document
  // and not just that something was stored.
  auto pdf = pdftest::inspect(e.mem.objects[key]);
  EXPECT_EQ(pdf.check, 0);
  EXPECT_THAT(pdf.text, HasSubstr("ROUTINE INSPECTION REPORT"));
  EXPECT_THAT(pdf.text, HasSubstr("5 Mar 2025 4:07pm"));
  EXPECT_THAT(pdf.text, HasSubstr("Items inspected (2)"));
  EXPECT_THAT(pdf.text, HasSubstr("Ann Lee"));
  EXPECT_THAT(pdf.text, HasSubstr("Jane Smith"));
  EXPECT_THAT(pdf.text, Not(HasSubstr("[Signed electronically]")));  // nothing can sign here
  // The results, which carry the offer of a free tenant account (the tenant has no applicant
  // profile): one mail, one invitation, the date as the house writes it.
  auto mails = srv.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  const auto& results = mails[0];
  EXPECT_EQ(results.Rcpts, std::vector<std::string>{"ann@example.test"});
  EXPECT_THAT(results.Data, HasSubstr("Subject: Inspection results - 12 Rata St, Napier"));
  EXPECT_TRUE(mailer::readerFaults("Inspection results", "", mailBody(results.Data)).empty()) << mailBody(results.Data);
  EXPECT_THAT(mailBody(results.Data), HasSubstr("was completed on 05/03/2025"));
  EXPECT_THAT(mailBody(results.Data), HasSubstr("/confirm/"));
  // The offer in the mail rests on one stored pending action. signoffCases counts them again after
  // the sign-off request, to see that it makes no second one.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM pending_verified_actions"), 1);

  // Again: refused, nothing doubled.
  auto again = e.post(handler::UIInspectionComplete, kA, {{"id", insp}});
  EXPECT_EQ(location(again), "/app/inspections/" + insp + "?flash=ERR:flash.inspection_already_complete");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM transactions"), 1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM documents"), 1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM reminders"), 1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM crm_log"), 1);
  // A mail that should not be sent cannot be waited for, so the case gives it 300 ms to arrive
  // before it counts.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(srv.deliveries().size(), 1u);

  // A tenancy ending today gets no reminder; a vacant inspection no log; no store: no report, said so.
  const std::string ending = e.tenancy(kA, prop, ann, "2024-01-01", "2025-03-05");
  const std::string last = e.inspection(kA, prop, "2025-03-05", "routine", ending);
  e.h.DocumentStore = nullptr;
  auto noStore = e.post(handler::UIInspectionComplete, kA, {{"id", last}});
  // A missing report does not undo the completion: the inspection stays completed and its mileage
  // is recorded, and the message says that the report is lacking.
  EXPECT_EQ(location(noStore), "/app/inspections/" + last + "?flash=ERR:flash.inspection_complete_no_report");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1::uuid", {ending}), 0);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM transactions"), 2);
  e.h.DocumentStore = &e.mem;
  // The inspection is already complete but has no document. Here a second completion is not
  // refused; it builds the report and nothing else. The log count of 1 below shows that the other
  // effects are not repeated.
  auto rebuilt = e.post(handler::UIInspectionComplete, kA, {{"id", last}});
  EXPECT_EQ(location(rebuilt), "/app/inspections/" + last + "?flash=flash.inspection_report_stored");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM documents"), 2);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM crm_log WHERE tenancy_id = $1::uuid", {ending}), 1);
  // The two completions' mails, each carrying its offer; the rebuild sends none.
  EXPECT_EQ(srv.deliveries(2).size(), 2u);
  EXPECT_EQ(e.post(handler::UIInspectionComplete, kB, {{"id", insp}}).status, 404);
  e.clock.Set(wizardtest::kNow);
}

// The next routine inspection is as far off as the property's law lets one be made: New Zealand
// three months, Victoria (once every 6 months) and the ACT (twice in 12 months) six.
inline void routineIntervalCases(Env& e) {
  using namespace std::chrono;
  e.clock.Set(sys_days{2025y / 3 / 5} + hours{3});  // 5 March in New Zealand and Australia
  const std::string ann = e.tenant(kA, "Ann Lee");
  // The due date and the quoted limit are separate facts. New Zealand allows a visit every 4 weeks
  // and the reminder still comes after three months, while for Victoria and the ACT the legal
  // limit pushes it out to six.
  const struct {
    const char *country, *state, *due, *limit;
  } cases[] = {
      {"NZ", "", "2025-06-05", "at most once every 4 weeks"},
      {"AU", "VIC", "2025-09-05", "at most once every 6 months"},
      {"AU", "ACT", "2025-09-05", "at most twice in 12 months"},
      {"AU", "QLD", "2025-06-05", "at most once every 3 months"},
  };
  for (const auto& c : cases) {
    const std::string prop =
        e.property(kA, std::string("1 ") + (*c.state ? c.state : "NZ") + " St", c.country, c.state);
    const std::string tenancy = e.tenancy(kA, prop, ann, "2025-01-01");
    const std::string insp = e.inspection(kA, prop, "2025-03-05", "routine", tenancy);
    EXPECT_EQ(location(e.post(handler::UIInspectionComplete, kA, {{"id", insp}})),
              "/app/inspections/" + insp + "?flash=flash.inspection_complete");
    EXPECT_EQ(e.text("SELECT due_date::text FROM reminders WHERE tenancy_id = $1::uuid", {tenancy}), c.due) << c.state;
    EXPECT_THAT(e.text("SELECT body FROM reminders WHERE tenancy_id = $1::uuid", {tenancy}),
                HasSubstr(std::string("routine inspections may be made ") + c.limit))
        << c.state;
  }
  e.clock.Set(wizardtest::kNow);
}

// The link's token: its payload, lifetime to the second and refusals.
inline void tokenCases(Env& e) {
  const std::string id = "11111111-2222-4333-8444-555555555555";
  // The address is passed with capitals and spaces and has to come out trimmed and in lower case,
  // so the token matches the tenant however the address was typed.
  const std::string tok = handler::inspectionViewToken("k", id, " Tenant@X.com ", e.clock);
  EXPECT_EQ(auth::pmVerifySignedToken("k", tok, e.clock), "insp:" + id + ":tenant@x.com");
  const long long now = std::chrono::duration_cast<std::chrono::seconds>(e.clock.Now().time_since_epoch()).count();
  // The expiry stands between the token's first and last dot as Unix seconds. 5,184,000 seconds
  // are 60 days of 86,400.
  EXPECT_EQ(tok.substr(tok.find('.') + 1, tok.rfind('.') - tok.find('.') - 1), std::to_string(now + 5'184'000));
  // The link still works in its very last second, and the step of one second further down is what
  // ends it.
  e.clock.Advance(std::chrono::seconds(5'184'000));
  auto c = handler::verifyInspectionViewToken("k", tok, e.clock);
  EXPECT_EQ(c.InspectionID, id);
  EXPECT_EQ(c.Email, "tenant@x.com");
  e.clock.Advance(std::chrono::seconds(1));
  EXPECT_THROW(handler::verifyInspectionViewToken("k", tok, e.clock), auth::SignedLinkError);
  e.clock.Set(wizardtest::kNow);
  // Turns a verification into the text of its error, or "accepted". The message matters here, as
  // each token below is meant to fail at a different check.
  auto reason = [&](const std::string& t) {
    try {
      handler::verifyInspectionViewToken("k", t, e.clock);
      return std::string("accepted");
    } catch (const auth::SignedLinkError& err) {
      return std::string(err.what());
    }
  };
  // The last character of the signature is swapped for one that is sure to differ: "1" if it was
  // "0", otherwise "0".
  EXPECT_EQ(reason(tok.substr(0, tok.size() - 1) + (tok.back() == '0' ? "1" : "0")), "bad token mac");
  // These three are signed with the right key and still in date, so the signature passes. They
  // fail in turn on a foreign prefix, a missing address and an id that is no UUID.
  EXPECT_EQ(reason(auth::pmSignedToken("k", "pa:" + id, 60, e.clock)), "bad token kind");
  EXPECT_EQ(reason(auth::pmSignedToken("k", "insp:" + id, 60, e.clock)), "bad token payload");
  EXPECT_EQ(reason(auth::pmSignedToken("k", "insp:abc:x@y.z", 60, e.clock)), "bad token fields");
}

// The sign-off request, the tenant's page and acknowledgement, and the acknowledged report.
inline void signoffCases(Env& e) {
  using namespace std::chrono;
  mailtest::SMTPServer srv;
  e.cfg.AppEnv = "prod";
  e.cfg.AppDomain = "tallowbrook.test";
  e.cfg.SecretKey = "secret";
  e.cfg.SMTPHost = "127.0.0.1";
  e.cfg.SMTPPort = srv.port();
  e.cfg.SMTPFrom = "noreply@tallowbrook.test";
  // A fixed seed gives the same key on each run. With a signer set, completing an inspection also
  // signs the report, which completeCases shows does not happen without one.
  e.h.Signer = runtime::Signer::FromSeed(std::string(32, 'x'));
  const std::string prop = e.property(kA, "12 Rata St");
  const std::string ann = e.tenant(kA, "Ann Lee"), bob = e.tenant(kA, "Bob Ng");
  e.db->WithOwner(kA, [&](store::Querier& q) {
    // The address is stored with capitals. The link, the recipients and the tenant's signature
    // further down are all expected in lower case.
    q.Exec("UPDATE tenants SET email = 'Ann@Example.test' WHERE id = $1::uuid", {ann});
    q.Exec("UPDATE tenants SET email = 'bob@example.test' WHERE id = $1::uuid", {bob});
  });
  const std::string tenancy = e.tenancy(kA, prop, ann, "2025-01-01");
  e.db->WithOwner(kA, [&](store::Querier& q) {
    // The second tenant joins through the link table and not as the tenancy's first tenant. His
    // link further down works only while this row exists.
    q.Exec("INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid)",
           {tenancy, bob, q.OwnerID()});
  });
  const std::string insp = e.inspection(kA, prop, "2026-02-27", "routine", tenancy);
  const std::string key = handler::inspectionPhotoKey(kA, "k1");
  e.mem.objects[key] = documents::testimages::Png(20, 10, false);
  const std::string item = e.item(kA, insp, "kitchen", "fair", key);

  // Not completed: refused, nothing stored or sent.
  EXPECT_EQ(location(e.post(handler::UIInspectionRequestSignoff, kA, {{"id", insp}})),
            "/app/inspections/" + insp + "?flash=ERR:flash.signoff_not_completed");
  ASSERT_EQ(location(e.post(handler::UIInspectionComplete, kA, {{"id", insp}})),
            "/app/inspections/" + insp + "?flash=flash.inspection_complete");
  srv.deliveries(1);  // the results, which carry the offer
  const std::string first = e.text("SELECT document_id::text FROM inspections WHERE id = $1::uuid", {insp});
  const std::string firstKey = e.text("SELECT s3_key FROM documents WHERE id = $1::uuid", {first});
  // The bytes are copied now because the acknowledged report later overwrites the object under the
  // same key; they are needed afterwards to check the first signature.
  const std::string firstBytes = e.mem.objects[firstKey];
  EXPECT_THAT(pdftest::inspect(firstBytes).text, HasSubstr("[Signed electronically]"));

  // Without a public base no link can be sent.
  e.cfg.AppDomain.clear();
  EXPECT_EQ(location(e.post(handler::UIInspectionRequestSignoff, kA, {{"id", insp}})),
            "/app/inspections/" + insp + "?flash=ERR:flash.signoff_no_public_base");
  e.cfg.AppDomain = "tallowbrook.test";
  // The refusal has to come before the request is recorded. Otherwise the page would show a
  // sign-off as asked for when no tenant had received a link.
  EXPECT_EQ(e.text("SELECT COALESCE(signoff_requested_at::text, 'none') FROM inspections WHERE id = $1::uuid", {insp}),
            "none");
  EXPECT_EQ(location(e.post(handler::UIInspectionRequestSignoff, kA, {{"id", insp}})),
            "/app/inspections/" + insp + "?flash=flash.inspection_signoff_requested");
  auto mails = srv.deliveries(2);
  // The server's list grows over the whole case, so the results mail from the completion stays at
  // index 0 and the request is at index 1.
  ASSERT_EQ(mails.size(), 2u);
  // The tenant has the results from the completion: the request asks for the acknowledgement
  // through the tenant's link and sends no results (nor the account offer) again.
  EXPECT_THAT(mails[0].Data, HasSubstr("Subject: Inspection results - 12 Rata St, Napier"));
  EXPECT_THAT(mails[1].Data, HasSubstr("Subject: Please acknowledge your inspection - 12 Rata St, Napier"));
  const std::string request = mailBody(mails[1].Data);
  EXPECT_THAT(request, HasSubstr("Hi Ann Lee,"));
  EXPECT_THAT(request, HasSubstr("Review and acknowledge: https://tallowbrook.test/i/"));
  EXPECT_THAT(request, Not(HasSubstr("Inspection results:")));
  EXPECT_THAT(request, Not(HasSubstr("/confirm/")));
  EXPECT_THAT(mailBody(mails[0].Data), HasSubstr("/confirm/"));
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM pending_verified_actions"), 1);
  EXPECT_NE(e.text("SELECT COALESCE(signoff_requested_at::text, 'none') FROM inspections WHERE id = $1::uuid", {insp}),
            "none");
  EXPECT_EQ(e.post(handler::UIInspectionRequestSignoff, kB, {{"id", insp}}).status, 404);

  // The page through the link: the record, the photo, the form.
  const std::string tok = handler::inspectionViewToken("secret", insp, "ann@example.test", e.clock);
  // No owner is given: the token alone has to lead to the inspection.
  auto page = e.get(handler::UIInspectionByToken, "", {{"token", tok}});
  ASSERT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("Routine Inspection"));
  // The photo's address carries the token as well, since the tenant has no session that the
  // signed-in photo route could use.
  EXPECT_THAT(page.body, HasSubstr("/i/" + tok + "/items/" + item + "/photo"));
  EXPECT_THAT(page.body, HasSubstr("Yes, I have reviewed this inspection"));
  auto photo = e.get(handler::UIInspectionByTokenPhoto, "", {{"token", tok}, {"itemID", item}});
  EXPECT_EQ(photo.status, 200);
  EXPECT_EQ(photo.body, e.mem.objects[key]);
  EXPECT_EQ(e.get(handler::UIInspectionByTokenPhoto, "", {{"token", tok}, {"itemID", runtime::New()}}).status, 404);
  // The three fail in different ways: a damaged signature, a well-signed token of another kind,
  // and a proper inspection token for someone who is not a tenant of this tenancy. The last shows
  // that a good signature alone does not open the page.
  for (const std::string& bad : {tok + "x", auth::pmSignedToken("secret", "pa:" + insp, 60, e.clock),
                                 handler::inspectionViewToken("secret", insp, "stranger@example.test", e.clock)}) {
    auto r = e.get(handler::UIInspectionByToken, "", {{"token", bad}});
    // A link that no longer works is met with an ordinary page that says so, and not with an error
    // status.
    EXPECT_EQ(r.status, 200);
    EXPECT_THAT(r.body, HasSubstr("This link is no longer valid"));
    EXPECT_NE(e.get(handler::UIInspectionByTokenPhoto, "", {{"token", bad}, {"itemID", item}}).body,
              e.mem.objects[key]);
  }

  // The acknowledgement: once, the comment cut to 1,000 characters, by the token's tenant.
  const std::string longComment = "  " + std::string(1005, 'c') + " ";
  // The two bytes are not valid UTF-8. The comment is turned down and nothing is recorded, so the
  // acknowledgement stays open and the tenant can send it again just below.
  EXPECT_EQ(location(
                e.post(handler::UIInspectionByTokenAck, "", {{"token", tok}}, {{"tenant_comment", "Bad\xFF\xFE"}})),
            "/i/" + tok + "?flash=" +
                http::QueryEscape("ERR:Comment: holds characters that could not be read. Please type it again."));
  EXPECT_EQ(e.text("SELECT COALESCE(tenant_ack_name, 'open') FROM inspections WHERE id = $1::uuid", {insp}), "open");
  // Of the 1,008 characters sent, trimming takes the 3 spaces and leaves 1,005, which are then cut
  // to 1,000. A long comment is shortened and not refused.
  auto ack = e.post(handler::UIInspectionByTokenAck, "", {{"token", tok}}, {{"tenant_comment", longComment}});
  EXPECT_EQ(ack.status, 303);
  EXPECT_EQ(location(ack), "/i/" + tok + "?flash=flash.inspection_acknowledged");
  EXPECT_EQ(e.text("SELECT tenant_ack_name || '|' || LENGTH(tenant_comment)::text FROM inspections WHERE id = $1::uuid",
                   {insp}),
            "Ann Lee|1000");
  auto twice = e.post(handler::UIInspectionByTokenAck, "", {{"token", tok}}, {{"tenant_comment", "again"}});
  EXPECT_EQ(location(twice), "/i/" + tok + "?flash=ERR:flash.inspection_ack_unchanged");
  // The second post must not replace the first comment: "again" would show here as a length of 5.
  EXPECT_EQ(e.text("SELECT LENGTH(tenant_comment)::text FROM inspections WHERE id = $1::uuid", {insp}), "1000");
  mails = srv.deliveries(3);  // two results mails, then this one
  ASSERT_EQ(mails.size(), 3u);
  // The mail is found by its subject and not by its place in the list.
  auto acked = std::find_if(mails.begin(), mails.end(), [](const auto& m) {
    return m.Data.find("Subject: Inspection acknowledged - 12 Rata St, Napier") != std::string::npos;
  });
  ASSERT_NE(acked, mails.end());
  EXPECT_EQ(acked->Rcpts, std::vector<std::string>{"ann@example.test"});
  EXPECT_THAT(acked->Data, HasSubstr("inspection_2026-02-27_routine.pdf"));
  // The inspection's date as the house writes dates.
  EXPECT_THAT(mailBody(acked->Data), HasSubstr(" on 27/02/2026."));
  EXPECT_THAT(mailBody(acked->Data), Not(HasSubstr("2026-02-27")));
  // The acknowledged report replaces the first under the same id: the library holds one report of
  // the inspection, signed again in the landlord's name and in the tenant's; the first signature
  // still verifies the copy it signed.
  for (int i = 0;
       i < 100 && e.count("SELECT COUNT(*) FROM document_signatures WHERE document_id = $1::uuid", {first}) < 3; ++i)
    std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(e.text("SELECT document_id::text FROM inspections WHERE id = $1::uuid", {insp}), first);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM documents WHERE doc_type = 'inspection_report'"), 1);
  const std::string secondKey = e.text("SELECT s3_key FROM documents WHERE id = $1::uuid", {first});
  // With the same key the new report overwrites the old object, which is why the test kept the
  // first bytes itself.
  EXPECT_EQ(secondKey, firstKey);
  EXPECT_THAT(pdftest::inspect(e.mem.objects[secondKey]).text, HasSubstr("Tenant acknowledgement"));
  // The hash in the library has to change together with the object, or the stored record would no
  // longer describe the file.
  EXPECT_EQ(e.text("SELECT sha256 FROM documents WHERE id = $1::uuid", {first}),
            handler::sha256Hex(e.mem.objects[secondKey]));
  EXPECT_EQ(e.text("SELECT string_agg(signer_role || ':' || signer_email, ',' ORDER BY signer_role, signed_at) "
                   "FROM document_signatures WHERE document_id = $1::uuid",
                   {first}),
            "landlord:a@example.com,landlord:a@example.com,tenant:ann@example.test");
  // The first landlord signature stays tied to the hash of the first copy. The other two
  // signatures belong to the acknowledged report, so exactly one row matches here.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM document_signatures WHERE document_id = $1::uuid AND document_hash = $2",
                    {first, handler::sha256Hex(firstBytes)}),
            1);
  auto verify = e.get(handler::VerifyDocument, "", {{"id", first}});
  EXPECT_THAT(verify.body, HasSubstr("Valid"));
  auto after = e.get(handler::UIInspectionByToken, "", {{"token", tok}});
  EXPECT_THAT(after.body, HasSubstr("You acknowledged this inspection at"));
  EXPECT_THAT(after.body, Not(HasSubstr("Yes, I have reviewed this inspection")));
  EXPECT_EQ(location(e.post(handler::UIInspectionRequestSignoff, kA, {{"id", insp}})),
            "/app/inspections/" + insp + "?flash=ERR:flash.signoff_already_acknowledged");

  // Another inspection: a request past the window is refused; an ack one second past it changes nothing.
  const std::string late = e.inspection(kA, prop, "2026-02-20", "routine", tenancy, "completed");
  // The moment is set to one second more than 7 x 24 hours before the clock, so the window has
  // only just closed.
  e.db->WithAdmin([&](store::Querier& q) {
    q.Exec(
        "UPDATE inspections SET completed_at = $1::timestamptz, signoff_requested_at = $1::timestamptz WHERE id = "
        "$2::uuid",
        {e.clock.Now() - hours(7 * 24) - seconds(1), late});
  });
  EXPECT_EQ(location(e.post(handler::UIInspectionRequestSignoff, kA, {{"id", late}})),
            "/app/inspections/" + late + "?flash=ERR:flash.signoff_window_closed");
  // The token is new and would itself be good for 60 days, so the refusal comes from the 7-day
  // window. The page still opens and says that the window has closed.
  const std::string lateTok = handler::inspectionViewToken("secret", late, "bob@example.test", e.clock);
  EXPECT_EQ(location(e.post(handler::UIInspectionByTokenAck, "", {{"token", lateTok}})),
            "/i/" + lateTok + "?flash=ERR:flash.inspection_ack_unchanged");
  EXPECT_THAT(e.get(handler::UIInspectionByToken, "", {{"token", lateTok}}).body,
              HasSubstr("The 7-day window to acknowledge this inspection has closed."));
  // Bob leaves the tenancy: his link no longer opens.
  e.db->WithAdmin([&](store::Querier& q) { q.Exec("DELETE FROM tenancy_tenants WHERE tenant_id = $1::uuid", {bob}); });
  // The token is the same one that opened the page a moment ago. Membership of the tenancy is
  // looked up each time, so removing a tenant ends the link without changing any key.
  EXPECT_THAT(e.get(handler::UIInspectionByToken, "", {{"token", lateTok}}).body,
              HasSubstr("This link is no longer valid"));
  e.h.Signer.reset();
}

// The entry notice: the earliest lawful day by the property's rules; a refused send records nothing.
inline void noticeCases(Env& e) {
  using namespace std::chrono;
  mailtest::SMTPServer srv({.RefuseRcpts = {"refuse@example.test"}});
  e.cfg.AppEnv = "prod";
  e.cfg.SMTPHost = "127.0.0.1";
  e.cfg.SMTPPort = srv.port();
  e.cfg.SMTPFrom = "noreply@tallowbrook.test";
  e.clock.Set(sys_days{2025y / 3 / 9} + hours{21});  // 10 Mar 2025 10:00 in New Zealand
  const std::string prop = e.property(kA, "12 Rata St");
  const std::string ann = e.tenant(kA, "Ann Lee"), ref = e.tenant(kA, "Ref Used");
  e.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec("UPDATE tenants SET email = 'ann@example.test' WHERE id = $1::uuid", {ann});
    q.Exec("UPDATE tenants SET email = 'refuse@example.test' WHERE id = $1::uuid", {ref});
  });
  const std::string tenancy = e.tenancy(kA, prop, ann, "2025-01-01");
  // E-mailed at 10:00 on the 10th: 48 hours run to 10:00 on the 12th.
  const std::string early = e.inspection(kA, prop, "2025-03-11", "pre_tenancy", tenancy);
  // The visit is set for the 11th, one day after sending, which falls short of the 48 hours. The
  // refusal names the earliest lawful time so that the landlord can choose a new date.
  auto refused = e.post(handler::UIInspectionSendNotice, kA, {{"id", early}});
  EXPECT_EQ(*http::Unescape(location(refused), true),
            "/app/inspections/" + early + "?flash=ERR:The earliest lawful time of entry is 12/03/2025 at 10:00.");
  const std::string ok = e.inspection(kA, prop, "2025-03-13", "pre_tenancy", tenancy);
  EXPECT_EQ(location(e.post(handler::UIInspectionSendNotice, kA, {{"id", ok}})),
            "/app/inspections/" + ok + "?flash=flash.inspection_notice_sent");
  auto mails = srv.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0].Data, HasSubstr("Subject: Entry notice: Pre-tenancy inspection at 12 Rata St, Napier"));
  EXPECT_NE(e.text("SELECT COALESCE(notice_sent_at::text, 'none') FROM inspections WHERE id = $1::uuid", {ok}), "none");
  // The log entry is written only once the mail is accepted. The count of one sent notice below
  // also shows that the refused attempt left no mark.
  EXPECT_EQ(e.text("SELECT body FROM crm_log WHERE entry_type = 'note'"),
            "48 hours entry notice sent to Ann Lee for pre_tenancy inspection at 12 Rata St, Napier on 2025-03-13.");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM inspections WHERE notice_sent_at IS NOT NULL"), 1);

  // The transport refuses: an error, nothing recorded.
  const std::string other = e.tenancy(kA, prop, ref, "2025-01-01");
  const std::string failing = e.inspection(kA, prop, "2025-03-20", "routine", other);
  // The date is far enough ahead to be lawful, so the transport is the only thing that can fail
  // here. Since the time of sending is recorded only on success, the landlord can simply try
  // again.
  EXPECT_EQ(location(e.post(handler::UIInspectionSendNotice, kA, {{"id", failing}})),
            "/app/inspections/" + failing + "?flash=" +
                http::QueryEscape("ERR:The entry notice could not be sent. Nothing was recorded; please try again."));
  EXPECT_EQ(e.text("SELECT COALESCE(notice_sent_at::text, 'none') FROM inspections WHERE id = $1::uuid", {failing}),
            "none");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM crm_log"), 1);
  // No tenancy, another owner.
  const std::string vacant = e.inspection(kA, prop, "2025-03-20");
  EXPECT_THAT(*http::Unescape(location(e.post(handler::UIInspectionSendNotice, kA, {{"id", vacant}})), true),
              HasSubstr("Link this inspection to a tenancy"));
  EXPECT_EQ(e.post(handler::UIInspectionSendNotice, kB, {{"id", ok}}).status, 404);
  // New South Wales bars entry under a notice on a Sunday (s57): this notice records no agreement.
  const std::string nsw = e.property(kA, "3 Gum St");
  e.db->WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE properties SET country = 'AU', state = 'NSW' WHERE id = $1::uuid", {nsw});
  });
  // 23 March is 13 days after sending, so the length of the notice is not in question and the
  // weekday alone causes the refusal.
  const std::string sunday = e.inspection(kA, nsw, "2025-03-23", "routine", e.tenancy(kA, nsw, ann, "2025-01-01"));
  EXPECT_THAT(*http::Unescape(location(e.post(handler::UIInspectionSendNotice, kA, {{"id", sunday}})), true),
              HasSubstr("23/03/2025 is a Sunday, and section 57 of the Residential Tenancies Act 2010 bars entry"));
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM inspections WHERE notice_sent_at IS NOT NULL"), 1);
  e.clock.Set(wizardtest::kNow);
}

// The comparison: move-in and move-out chosen among completed inspections, rooms compared.
inline void comparisonCases(Env& e) {
  const std::string prop = e.property(kA, "12 Rata St");
  const std::string ann = e.tenant(kA, "Ann Lee");
  const std::string tenancy = e.tenancy(kA, prop, ann, "2025-01-01");
  // Each call makes a new request, so the same page can be read again after more rows are added,
  // or as the other owner.
  auto page = [&](const std::string& who = kA) {
    return e.get(handler::UIInspectionComparison, who, {{"id", tenancy}});
  };
  EXPECT_THAT(page().body, HasSubstr("Move-in: not found"));
  // A routine one, then a pre-tenancy one after it: the pre-tenancy is the move-in and nothing
  // dated before it is a move-out.
  const std::string routine = e.inspection(kA, prop, "2025-01-10", "routine", tenancy, "completed");
  // The routine inspection has the earlier date, yet this one becomes the move-in: the type
  // outranks the date. The routine one lies before the move-in and so cannot serve as the
  // move-out.
  const std::string pre = e.inspection(kA, prop, "2025-02-01", "pre_tenancy", tenancy, "completed");
  e.inspection(kA, prop, "2025-12-01", "final", tenancy);          // scheduled: never chosen
  e.inspection(kA, prop, "2025-12-02", "final", "", "completed");  // not this tenancy's
  auto one = page();
  EXPECT_THAT(one.body, HasSubstr("Move-in: 01/02/2025 (Pre-tenancy)"));
  EXPECT_THAT(one.body, HasSubstr("Move-out: not found"));
  EXPECT_THAT(one.body, Not(HasSubstr("<table")));
  (void)routine;
  // The rooms cover each outcome. The kitchen goes from good to poor (worse), the lounge from poor
  // to fair (improved), the study is found only at move-in and the deck only at move-out (not in
  // both).
  e.item(kA, pre, "kitchen", "good");
  e.item(kA, pre, "lounge", "poor");
  e.item(kA, pre, "study", "good");
  const std::string fin = e.inspection(kA, prop, "2025-11-01", "final", tenancy, "completed");
  e.item(kA, fin, "kitchen", "poor", handler::inspectionPhotoKey(kA, "x"));
  e.item(kA, fin, "lounge", "fair");
  e.item(kA, fin, "deck", "good");
  e.inspection(kA, prop, "2025-11-20", "routine", tenancy, "completed");  // a final one wins over a later routine one
  auto both = page();
  ASSERT_EQ(both.status, 200) << both.body;
  EXPECT_THAT(both.body, HasSubstr("Move-out: 01/11/2025"));
  // Only the kitchen counts. A room missing from one side is not taken as deteriorated, so the
  // figure stays at 1 although four rooms are listed.
  EXPECT_THAT(both.body, HasSubstr("1 room deteriorated beyond fair wear and tear - review for bond deductions."));
  EXPECT_THAT(both.body, HasSubstr("class=\"bg-red-50\" data-delta=\"worse\""));
  EXPECT_THAT(both.body, HasSubstr(">Worse<"));
  EXPECT_THAT(both.body, HasSubstr(">Improved<"));
  EXPECT_THAT(both.body, HasSubstr(">Not in both<"));
  EXPECT_THAT(both.body, HasSubstr("not recorded"));
  EXPECT_EQ(page(kB).status, 404);
  EXPECT_EQ(e.get(handler::UIInspectionComparison, kA, {{"id", "nope"}}).status, 404);
}

// The blank form: two pages, named by the inspection's date; another owner's inspection is not found.
inline void blankFormCases(Env& e) {
  e.cfg.AppDomain = "tallowbrook.test";
  const std::string prop = e.property(kA, "12 Rata St");
  const std::string insp = e.inspection(kA, prop, "2025-03-05", "pre_tenancy");
  auto res = e.get(handler::UIInspectionBlankPDF, kA, {{"id", insp}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.headers.Get("Content-Type"), "application/pdf");
  // The file name carries the inspection's date, which is why the date first goes through
  // safeFilenameDate: it ends up inside a quoted header value.
  EXPECT_EQ(res.headers.Get("Content-Disposition"), "inline; filename=\"inspection_blank_2025-03-05.pdf\"");
  auto pdf = pdftest::inspect(res.body);
  EXPECT_EQ(pdf.pages, 2);
  EXPECT_THAT(pdf.text, HasSubstr("pre_tenancy"));
  EXPECT_EQ(e.get(handler::UIInspectionBlankPDF, kB, {{"id", insp}}).status, 404);
  // A text that is not a date gives the second argument instead, so the slash cannot get into the
  // file name.
  EXPECT_EQ(handler::safeFilenameDate(" x/y ", "2026-03-01"), "2026-03-01");
  // Here the date itself is good and only the line break is removed. Left in, it would break the
  // response header.
  EXPECT_EQ(handler::safeFilenameDate("2025-03-05\r\n", "2026-03-01"), "2025-03-05");
}

// Past html::kPickerListMax properties the form's property is a type-ahead search of them: the page
// lists none, the tenancy's property (or a refused post's) is drawn as the choice, the checklist
// check tells the chosen property's notice, and the chosen one posts as before.
inline void propertyPickerCases(Env& e) {
  std::vector<std::string> props;
  // Exactly the maximum number of properties is made, so the first page shows that the limit
  // itself still gives a plain list; the Queensland property below is the one that tips it over.
  // Numbering from 100 makes props[3] "103 Totara St".
  for (long i = 0; i < html::kPickerListMax; ++i)
    props.push_back(e.property(kA, std::to_string(100 + i) + " Totara St"));
  const std::string theirs = e.property(kB, "2 Side Rd");
  const std::string ann = e.tenant(kA, "Ann"), tenancy = e.tenancy(kA, props[3], ann, "2026-01-01");
  auto form = [&](const Fields& query = {}) {
    auto res = e.call(handler::UIInspectionNew, kA, "GET", query);
    // A handler that sets no status leaves 0, which counts as 200 here.
    EXPECT_EQ(res.status == 0 ? 200 : res.status, 200);
    return res.body;
  };
  std::string b = form();
  EXPECT_THAT(b, HasSubstr("<select id=\"property_id\""));
  EXPECT_THAT(b, HasSubstr("value=\"" + props[39] + "\" data-notice-hours=\"48\""));
  EXPECT_THAT(b, Not(HasSubstr("data-search-picker")));

  const std::string qld = e.property(kA, "999 Queen St", "AU", "QLD");  // one past a list's worth
  b = form();
  EXPECT_THAT(b, Not(HasSubstr("<select id=\"property_id\"")));
  // None of the owner's properties may be written into the page any more; they are reached through
  // the search address instead.
  EXPECT_THAT(b, Not(HasSubstr("Totara St")));
  EXPECT_THAT(b, HasSubstr("data-search-url=\"/app/properties/search\" data-field=\"property_id\""));
  EXPECT_THAT(b, HasSubstr("id=\"template-found\""));
  EXPECT_THAT(b, HasSubstr("/static/search-picker.js"));
  // Nothing has been chosen yet, so no hidden property_id may be present, or the form would post a
  // property the user had not picked.
  EXPECT_THAT(b, Not(HasSubstr("type=\"hidden\" name=\"property_id\"")));
  // The chosen property is drawn as a hidden field with its name beside it, so the form posts the
  // same property_id as the plain list does.
  const std::string chip = "name=\"property_id\" value=\"" + props[3] + "\"><span>103 Totara St, Napier</span>";
  EXPECT_THAT(form({{"tenancy_id", tenancy}}), HasSubstr(chip));
  // The tenancy belongs to the other owner, so naming its id must not reveal its property's
  // address to B.
  EXPECT_THAT(e.call(handler::UIInspectionNew, kB, "GET", {{"tenancy_id", tenancy}}).body, Not(HasSubstr("Totara")));

  // A refused post draws its property again; another owner's is not drawn.
  auto refused = e.call(handler::UIInspectionCreate, kA, "POST",
                        {{"property_id", props[3]}, {"inspection_date", "2026-02-30"}, {"inspection_type", "routine"}});
  EXPECT_EQ(refused.status, 200);
  // The date was at fault, not the property, so the choice has to survive. Without it the user
  // would have to search again after each refusal.
  EXPECT_THAT(refused.body, HasSubstr(chip));
  EXPECT_THAT(refused.body, HasSubstr("The date must be a real date (YYYY-MM-DD)."));
  auto foreign = e.call(handler::UIInspectionCreate, kA, "POST",
                        {{"property_id", theirs}, {"inspection_date", "2026-03-05"}, {"inspection_type", "routine"}});
  EXPECT_THAT(foreign.body, HasSubstr("Choose one of your properties."));
  // The refused id belongs to someone else. Drawing it again as the choice would show that owner's
  // address.
  EXPECT_THAT(foreign.body, Not(HasSubstr("2 Side Rd")));

  // The chosen property's notice comes with its checklist check; the plain check is as before.
  auto check = [&](const std::string& owner, const std::string& prop, const Fields& query) {
    return e.get(handler::UIInspectionTemplatePage, owner, {{"id", prop}}, query);
  };
  const auto au = check(kA, qld, {{"check", "1"}, {"notice", "1"}});
  ASSERT_EQ(au.status == 0 ? 200 : au.status, 200);
  // With a search field there is no option element to hold the notice hours, so they come with
  // this answer, for the chosen property only.
  EXPECT_THAT(au.body, HasSubstr("{\"has_template\":false,\"notice_hours\":168,\"warning\":"));
  EXPECT_THAT(au.body, HasSubstr("at least 7 days written notice"));
  EXPECT_THAT(check(kA, props[0], {{"check", "1"}, {"notice", "1"}}).body, HasSubstr("\"notice_hours\":48"));
  // Without notice=1 the answer is exactly the shorter one, so a caller that knows just
  // has_template sees no change.
  EXPECT_EQ(check(kA, qld, {{"check", "1"}}).body, "{\"has_template\":false}");
  EXPECT_EQ(check(kB, qld, {{"check", "1"}, {"notice", "1"}}).status, 404);

  auto made = e.call(handler::UIInspectionCreate, kA, "POST",
                     {{"property_id", props[3]},
                      {"inspection_date", "2026-03-05"},
                      {"inspection_type", "routine"},
                      {"tenancy_id", tenancy}});
  EXPECT_EQ(made.status, 303) << made.body;
  // The count goes by property and not by tenancy, and it includes the post refused above for its
  // date, which must have stored nothing.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM inspections WHERE property_id = $1::uuid", {props[3]}), 1);
}

}  // namespace insptest
