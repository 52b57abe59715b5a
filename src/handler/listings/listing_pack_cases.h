// The listing pack's cases, run on each database: the advertisement texts of a fully described
// apartment, the archive's entries (a photo whose object is gone leaves its number unused), the
// archive passing `unzip -t`, and 404 for a malformed id or another account's property.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "handler/listings/listing_pack.h"
#include "http/url.h"
#include "middleware/session_auth.h"
#include "runtime/ids.h"
#include "store/documents.h"
#include "store/store.h"

namespace handler::packcases {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs one scenario against whatever database the calling test supplies, with an in-memory map
// standing in for the document store. `run` inserts an apartment and three photos for owner `a`,
// calls the two handlers directly through `get`, and compares the archive that `unzipEntries`
// reads back, and then the page, with literal text. `docs` and `db` must be the same objects that
// `h` points to, since the helpers write to them and the handlers read through `h`. The steps
// build on each other: the later part changes the row that the earlier part has already checked.
class MemoryDocs : public store::DocumentStore {
 public:
  std::map<std::string, std::string> objects;
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  std::string GetObject(std::string_view key) override { return objects.at(std::string(key)); }
  std::string PresignGet(std::string_view key, std::string_view) override { return "/docs/" + std::string(key); }
  std::string PresignGetInline(std::string_view key, std::string_view) override { return "/docs/" + std::string(key); }
  std::string PresignPut(std::string_view, std::string_view) override { return ""; }
  void PutObject(std::string_view key, std::string_view, std::string_view data) override {
    objects[std::string(key)] = std::string(data);
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

// Calls the handler without a router, so the `id` parameter and the signed-in account are put on
// the request by hand. An empty `owner` leaves the request without an account. A failed sign-in is
// reported by the expectation, but the call still goes ahead.
inline http::Response get(Handler& h, const std::string& owner, const std::string& id, bool zip) {
  http::Request r;
  const std::string path = "/app/properties/" + id + (zip ? "/listing-pack.zip" : "/listing-pack");
  http::SetTarget(r, path);
  r.method = "GET";
  if (!owner.empty()) {
    EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
  }
  r.ctx.locale = "en";
  r.params.push_back({"id", id});
  http::Response res;
  if (zip) UIPropertyListingPackZip(h, r, res);
  else UIPropertyListingPack(h, r, res);
  return res;
}

// The entries of an archive, name -> content, in archive order.
inline std::vector<std::pair<std::string, std::string>> unzipEntries(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> out;
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer. It reads `bytes` in place, so the string must
  // outlive the open archive.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  EXPECT_NE(z, nullptr);
  // The assertion macros that stop a test need a void function, so the failed expectation is
  // followed by an ordinary return with an empty list.
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    std::string data(st.size, '\0');
    if (st.size) zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    // `st.name` points into the archive's own memory. It is copied into a string here, before
    // `zip_close` releases it.
    out.push_back({st.name, data});
  }
  zip_close(z);
  return out;
}

inline std::string apartment(store::Store& db, const std::string& owner, long long rent,
                             const std::string& type = "apartment") {
  std::string id = runtime::New();
  db.WithOwner(owner, [&](store::Querier& q) {
    // The expected texts in `run` rest on these literals: 4 bond weeks, the date, one covered
    // carpark, and 8256, which is 8192 + 64, two bits for the two lines under "Features". `$5` is
    // bound once and fills both the pets and the smokers column.
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, suburb, city, property_type, country, bedrooms, bathrooms, "
        "carparks_covered, listing_asking_rent_cents, bond_weeks, listing_available_date, amenities_bitmask, pets_ok, "
        "smokers_ok, listing_description) VALUES ($1::uuid, $2::uuid, '12 Example Street', 'Te Aro', 'Wellington', $4, 'NZ', "
        "2, 1, 1, $3, 4, '2025-03-01', 8256, $5, $5, 'Sunny apartment close to town.')",
        {id, owner, rent, type, false});
  });
  return id;
}

// A photo described as the photo form writes it (alt_text), or, as an older row holds it, in its caption.
enum class Described { AsTheFormDoes, InAnOldCaption };
inline void photo(store::Store& db, MemoryDocs& docs, const std::string& owner, const std::string& property, int order,
                  const std::string& caption, bool stored, Described how = Described::AsTheFormDoes) {
  std::string key = "photos/" + runtime::New();
  // The length is given because the text holds a zero byte, at which a plain C string would end: 4
  // bytes of prefix and the 7 of " photo " make 11. With `stored` false the row below is still
  // inserted, which gives a photo whose object is missing.
  if (stored) docs.PutObject(key, "image/jpeg", std::string("\xFF\xD8\xFF\x00 photo ", 11) + caption);
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec(std::string("INSERT INTO property_photos (id, owner_id, property_id, s3_key, ") +
               (how == Described::AsTheFormDoes ? "alt_text" : "caption") +
               ", sort_order) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6)",
           {runtime::New(), owner, property, key, caption, order});
  });
}

// Returns void so that the ASSERT macros can stop it. `a` owns everything that is created; `b`
// serves to ask for a property that is not its own.
inline void run(Handler& h, MemoryDocs& docs, store::Store& db, const std::string& a, const std::string& b) {
  std::string p = apartment(db, a, 65000);
  photo(db, docs, a, p, 1, "Living room / deck", true);
  photo(db, docs, a, p, 2, "", false);  // its object is gone
  photo(db, docs, a, p, 3, "x", true, Described::InAnOldCaption);

  auto res = get(h, a, p, true);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.headers.Get("Content-Type"), "application/zip");
  // The property has no slug yet, so the file name takes the first 8 characters of its id. Once a
  // slug is set further down, the name changes to it.
  EXPECT_EQ(res.headers.Get("Content-Disposition"), "attachment; filename=\"listing-pack-" + p.substr(0, 8) + ".zip\"");
  auto entries = unzipEntries(res.body);
  std::vector<std::string> names;
  for (auto& [name, data] : entries) {
    names.push_back(name);
    if (name.ends_with(".txt")) {
      EXPECT_EQ(data.find('\r'), std::string::npos) << name;
    }
  }
  // Photo 2 has no object, so the numbers go from 01 to 03. In the file name blanks become hyphens
  // and the slash an underscore, which keeps "room / deck" from reading as a folder.
  EXPECT_THAT(names, ElementsAre("ad-trademe.txt", "ad-facebook.txt", "ad-realestate.txt", "README.txt",
                                 "photos/01-Living-room-_-deck.jpg", "photos/03-x.jpg"));
  // 11 bytes of prefix and 18 of caption make 29. The explicit length keeps the zero byte in the
  // comparison.
  EXPECT_EQ(entries[4].second, std::string("\xFF\xD8\xFF\x00 photo Living room / deck", 29));
  EXPECT_EQ(entries[5].second, std::string("\xFF\xD8\xFF\x00 photo x", 12));  // byte for byte
  // The bond is worked out from the cents: 65000 × 4 = 260000, shown as $2,600.
  EXPECT_EQ(
      entries[0].second,
      "TITLE (max 80 chars):\n2-bedroom apartment for rent in Te Aro, Wellington\n\nLISTING TEXT:\n"
      "Address: 12 Example Street, Te Aro, Wellington\nRent: $650 per week\nBond: $2,600 (4 weeks)\n"
      "Available from: 2025-03-01\nBedrooms: 2\nBathrooms: 1\nCarparks: 1\nPets: not permitted\n"
      "Smoking: not permitted\n\nFeatures:\n- Heat pump\n- Fibre broadband\n\nSunny apartment close to town.\n\n"
      "Bond is a maximum of 4 weeks' rent and will be lodged with Tenancy Services as required by the Residential "
      "Tenancies Act 1986. Healthy Homes: [state your current Healthy Homes Standards compliance here before "
      "posting].\n");
  EXPECT_THAT(entries[1].second,
              HasSubstr("2-bedroom apartment for rent in Te Aro, Wellington\n\n$650 per week.\nAddress:"));
  EXPECT_THAT(entries[1].second, HasSubstr("\n\nMessage me to arrange a viewing. Bond is a maximum"));
  EXPECT_EQ(entries[2].second.rfind("2-bedroom apartment for rent in Te Aro, Wellington\n\nAddress:", 0), 0u);
  const std::string& readme = entries[3].second;
  EXPECT_EQ(std::count(readme.begin(), readme.end(), '\n'), 25);
  EXPECT_THAT(readme, HasSubstr("\n  realestate.co.nz:  Most listings there are agency-loaded. If you have a\n"));

  // Every entry dated 1980-01-01 00:00 and the archive sound by the system's own tool.
  {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(res.body.data(), res.body.size(), 0, &err);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
      std::tm tm{};
      time_t t = st.mtime;
      // A ZIP entry's date carries no time zone and libzip converts it as local time, so it has to
      // be taken apart with `localtime_r`. In UTC the day could come out as the one before.
      localtime_r(&t, &tm);
      EXPECT_EQ(tm.tm_year + 1900, 1980) << st.name;
      EXPECT_EQ(tm.tm_mon, 0) << st.name;
      EXPECT_EQ(tm.tm_mday, 1) << st.name;
    }
    zip_close(z);
    auto path = std::filesystem::temp_directory_path() / ("pack-" + runtime::New() + ".zip");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before `unzip` opens it. The fresh id in the name keeps parallel runs apart.
    std::ofstream(path, std::ios::binary) << res.body;
    // `unzip -t` checks each entry's checksum and exits with 0 when all match. The test therefore
    // needs the tool on the machine; without it the shell's exit code fails this line.
    EXPECT_EQ(std::system(("unzip -tq " + path.string() + " > /dev/null").c_str()), 0);
    std::filesystem::remove(path);
  }

  // The page: the same texts, the counter, the photos.
  auto page = get(h, a, p, false);
  ASSERT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("Title (50/80)"));
  // The page counts the photo rows, including the one whose object is gone, while the archive
  // above holds two photos.
  EXPECT_THAT(page.body, HasSubstr("Photos in this pack (3)"));
  EXPECT_THAT(page.body, HasSubstr("/listing-pack.zip\""));

  // A big rent, a slug and a long title.
  db.WithOwner(a, [&](store::Querier& q) {
    q.Exec(
        "UPDATE properties SET listing_asking_rent_cents = 123456, listing_slug = '12-example-street', "
        "property_type = $3 WHERE id = $1::uuid AND owner_id = $2::uuid",
        {p, a, std::string("apartment with a very long description of its many rooms here")});
  });
  auto big = get(h, a, p, true);
  ASSERT_EQ(big.status, 200);
  EXPECT_EQ(big.headers.Get("Content-Disposition"), "attachment; filename=\"listing-pack-12-example-street.zip\"");
  auto trademe = unzipEntries(big.body)[0].second;
  // Shows that the cents are dropped at the end, not before multiplying: 123456 × 4 = 493824 gives
  // $4,938, whereas four times the displayed $1,234 would be $4,936.
  EXPECT_THAT(trademe, HasSubstr("Rent: $1,234 per week\nBond: $4,938 (4 weeks)\n"));
  // 2-bedroom ... Wellington is 111 bytes: the title is cut to 77 bytes and "...".
  std::string title = trademe.substr(22, trademe.find('\n', 22) - 22);
  // The heading "TITLE (max 80 chars):" and its line break take 22 bytes, so the title starts at
  // offset 22. Byte 77 is the "r" of "rent".
  EXPECT_EQ(title, "2-bedroom apartment with a very long description of its many rooms here for r...");

  // Malformed, unknown and foreign ids: 404 before and after the database.
  for (const std::string& bad : {p.substr(1), std::string(p).replace(8, 1, "x"), runtime::New()}) {
    EXPECT_EQ(get(h, a, bad, true).status, 404) << bad;
    EXPECT_EQ(get(h, a, bad, false).status, 404) << bad;
  }
  // The property exists, but another account gets the same answer as for an unknown id.
  EXPECT_EQ(get(h, b, p, true).status, 404);
  EXPECT_EQ(get(h, b, p, false).status, 404);
}

}  // namespace handler::packcases
