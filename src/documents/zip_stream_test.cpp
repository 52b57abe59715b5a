// Archives written front to back, read back by libzip as any unzip tool reads them.
#include "documents/zip_stream.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>

namespace {

struct Read {
  std::map<std::string, std::string> files;
  std::vector<std::string> order;
  bool datesAre1980 = true;
  bool deflated = true;
};

// The archive's entries as libzip reads them (central directory, then each entry's data).
Read unzip(const std::string& archive) {
  Read r;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &err);
  zip_t* z = src ? zip_open_from_source(src, ZIP_CHECKCONS | ZIP_RDONLY, &err) : nullptr;
  if (!z) {
    ADD_FAILURE() << "not an archive: " << zip_error_strerror(&err);
    if (src) zip_source_free(src);
    return r;
  }
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    EXPECT_EQ(zip_stat_index(z, zip_uint64_t(i), 0, &st), 0);
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
    EXPECT_NE(f, nullptr) << st.name;
    std::string data;
    char buf[65536];
    zip_int64_t got;
    while (f && (got = zip_fread(f, buf, sizeof buf)) > 0) data.append(buf, size_t(got));
    if (f) zip_fclose(f);
    EXPECT_EQ(data.size(), st.size) << st.name;
    struct tm tm;
    const time_t t = st.mtime;
    localtime_r(&t, &tm);
    r.datesAre1980 = r.datesAre1980 && tm.tm_year == 80 && tm.tm_mon == 0 && tm.tm_mday == 1 && tm.tm_hour == 0;
    r.deflated = r.deflated && st.comp_method == ZIP_CM_DEFLATE;
    r.order.push_back(st.name);
    r.files[st.name] = std::move(data);
  }
  zip_close(z);
  return r;
}

std::string noise(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = char(seed >> 16);
  }
  return s;
}

// The general purpose flags of each entry, from its local header and from its central directory
// record (the end record without a comment, an archive without ZIP64 records).
std::vector<std::pair<unsigned, unsigned>> entryFlags(const std::string& archive) {
  const auto u16 = [&](size_t at) {
    return unsigned(std::uint8_t(archive[at])) | unsigned(std::uint8_t(archive[at + 1])) << 8;
  };
  const auto u32 = [&](size_t at) { return size_t(u16(at)) | size_t(u16(at + 2)) << 16; };
  std::vector<std::pair<unsigned, unsigned>> flags;
  const size_t end = archive.size() - 22;
  for (size_t at = u32(end + 16), n = u16(end + 10); n > 0; --n) {
    flags.emplace_back(u16(u32(at + 42) + 6), u16(at + 8));
    at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  }
  return flags;
}

}  // namespace

// Entries of every kind (empty, text, bytes that do not compress, written in many pieces or one,
// UTF-8 names) come back whole, in order, deflated and dated 1980-01-01, at either deflation; the
// archive leaves in pieces, never as one block, and each entry's flags name the deflation it had.
TEST(ZipStream, EntriesComeBackWholeInOrder) {
  const std::string text = [] {
    std::string t;
    for (int i = 0; i < 20000; ++i) t += "Line " + std::to_string(i) + " of the advertisement\n";
    return t;
  }();
  const std::string photo = noise(700000, 7);
  using D = documents::ZipStream::Deflation;
  // Bit 3: the descriptor; bits 1-2: the deflation option (0 normal, 2 fast); bit 11: a UTF-8 name.
  for (const auto& [deflation, option] : {std::pair{D::Default, 0u}, std::pair{D::Fast, 4u}}) {
    SCOPED_TRACE(deflation == D::Fast ? "fast" : "default");
    std::string archive;
    size_t pieces = 0, largest = 0;
    documents::ZipStream z(
        [&](std::string_view b) {
          archive.append(b);
          ++pieces;
          largest = std::max(largest, b.size());
        },
        deflation);
    z.Add("empty.txt", "");
    z.Add("ad-trademe.txt", text);
    z.Begin("photos/01-Kitchen-Tāmaki.jpg");
    for (size_t at = 0; at < photo.size(); at += 4096) z.Write(std::string_view(photo).substr(at, 4096));
    z.End();
    z.Finish();
    EXPECT_EQ(z.Size(), archive.size());
    EXPECT_LE(largest, size_t{64 * 1024});
    EXPECT_GT(pieces, size_t{10});

    const Read r = unzip(archive);
    EXPECT_EQ(r.order, (std::vector<std::string>{"empty.txt", "ad-trademe.txt", "photos/01-Kitchen-Tāmaki.jpg"}));
    EXPECT_EQ(r.files.at("empty.txt"), "");
    EXPECT_TRUE(r.files.at("ad-trademe.txt") == text);
    EXPECT_TRUE(r.files.at("photos/01-Kitchen-Tāmaki.jpg") == photo);
    EXPECT_TRUE(r.datesAre1980);
    EXPECT_TRUE(r.deflated);
    EXPECT_LT(archive.size(), text.size() / 3 + photo.size() + 4096) << "the text was not compressed";
    using F = std::pair<unsigned, unsigned>;
    const unsigned plain = 8u | option, utf8 = plain | 1u << 11;
    EXPECT_EQ(entryFlags(archive), (std::vector<F>{{plain, plain}, {plain, plain}, {utf8, utf8}}));
  }
}

// More entries than the plain end record counts: the ZIP64 end records carry them.
TEST(ZipStream, MoreThan65535EntriesTakeTheZip64EndRecords) {
  std::string archive;
  documents::ZipStream z([&](std::string_view b) { archive.append(b); });
  constexpr int kEntries = 70000;
  for (int i = 0; i < kEntries; ++i) z.Add("docs/" + std::to_string(i), std::to_string(i * 7));
  z.Finish();
  const Read r = unzip(archive);
  ASSERT_EQ(r.files.size(), size_t{kEntries});
  EXPECT_EQ(r.files.at("docs/0"), "0");
  EXPECT_EQ(r.files.at("docs/69999"), std::to_string(69999 * 7));
  EXPECT_EQ(r.order.back(), "docs/69999");
}

TEST(ZipStream, CallsOutOfTurnAreRefused) {
  documents::ZipStream z([](std::string_view) {});
  EXPECT_THROW(z.Write("x"), std::logic_error);
  EXPECT_THROW(z.End(), std::logic_error);
  z.Begin("a");
  EXPECT_THROW(z.Begin("b"), std::logic_error);
  EXPECT_THROW(z.Finish(), std::logic_error);
  z.End();
  EXPECT_NO_THROW(z.Finish());
}
