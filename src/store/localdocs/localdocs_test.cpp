/*
 * Checks the local document store from pure path mapping up to real files and signed links. The
 * path tests need no disk; the store tests work in a temporary folder, write through the store and
 * then look at the files directly, or plant files by hand where an older layout would have put
 * them. The link tests fix the time with a fake clock, cut the token off the finished URL and
 * verify it separately, so that link building and verification are tested against each other.
 */
#include "store/localdocs/localdocs.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <filesystem>

#include "runtime/files.h"
#include "runtime/runtime_testing.h"
#include "store/localdocs/signed_link.h"

using namespace localdocs;
using runtime::testutil::TempDir;
namespace fs = std::filesystem;

namespace {
const std::string kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const runtime::TimePoint kNow = runtime::TimePoint(std::chrono::seconds(1740787200));  // 2025-03-01 00:00 UTC

// Catches by the common base class, so messages of DocumentError and DocumentNotFound can be
// compared alike.
std::string errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Paths are relative to dir and only regular files count, so folders left empty by a delete do not
// show up.
std::vector<std::string> filesUnder(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
  return out;
}
}  // namespace

TEST(LocalDocsPaths, Layouts) {
  struct Case {
    std::string key;
    // No oneLevel value means that the one-level layout does not apply to the key. "a/abc/x" tells
    // the two limits apart: three characters are enough for one level (more than two) but not for
    // two levels (more than four).
    std::optional<std::string> local, oneLevel;
  };
  const Case cases[] = {
      {"property-photos/abcd1234-5678/own-1/ph.jpg", "B/property-photos/ab/cd/1234-5678/own-1/ph.jpg",
       "B/property-photos/ab/cd1234-5678/own-1/ph.jpg"},
      // A document key: "docs" has four characters, so it stays flat.
      {"owner-1/docs/doc-9/lease final.pdf", "B/owner-1/docs/doc-9/lease final.pdf",
       "B/owner-1/do/cs/doc-9/lease final.pdf"},
      // A logo key has two segments.
      {"pm-profile-logos/p1.jpg", "B/pm-profile-logos/p1.jpg", std::nullopt},
      {"a/abc/x", "B/a/abc/x", "B/a/ab/c/x"},
      {"a/ab/x", "B/a/ab/x", std::nullopt},
      {"one", "B/one", std::nullopt},
      {"a//b", "B/a/b", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(localPath("B", c.key), c.local) << c.key;
    EXPECT_EQ(oneLevelPath("B", c.key), c.oneLevel) << c.key;
    // Joining collapses the double slash, so this one key does not appear unchanged in its path.
    std::string flat = c.key == "a//b" ? "B/a/b" : "B/" + c.key;
    // The base has a trailing slash here, which must not lead to a double one.
    EXPECT_EQ(legacyPath("B/", c.key), flat) << c.key;
  }
}

TEST(LocalDocsPaths, UnsafeKeysHaveNoPath) {
  // The last key is built with an explicit length, because a plain literal would stop at the NUL
  // and test just "a".
  for (std::string key : std::vector<std::string>{"..", "../secret.key", "a/../../b", "a\\..\\b", "a/./b", ".",
                                                  "/etc/passwd", "\\x", "C:/x", "c:x", "", std::string("a\0b", 3)}) {
    EXPECT_FALSE(safeKey(key)) << key;
    EXPECT_FALSE(localPath("B", key)) << key;
    EXPECT_FALSE(oneLevelPath("B", key)) << key;
    EXPECT_FALSE(legacyPath("B", key)) << key;
  }
  // Dots are refused only as a whole segment "." or ".."; inside a longer name they are allowed.
  for (std::string key : {"a/b..c/d", "..a", "a/...", "owner/docs/id/na.me.pdf"}) EXPECT_TRUE(safeKey(key)) << key;
}

// An object read in pieces: the bytes whole and in order, no piece over 64 KiB, from the older
// layouts too; a missing one is NotFound before any piece, and a piece that throws ends the read.
TEST(LocalDocsStore, ObjectsAreReadInPieces) {
  TempDir tmp;
  std::string base = tmp / "documents";
  auto s = Store::New(base, "https://tallowbrook:8443/");
  std::string big;
  // Counting numbers make the text differ along its length, so a lost, repeated or swapped piece
  // would show in the comparison. At just over 300000 bytes it needs at least five pieces of 64
  // KiB.
  for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i) + ";";
  const std::string key = "owner-1/docs/doc-1/lease.pdf";
  s->PutObject(key, "application/pdf", big);
  // Planted by hand because PutObject writes only the current layout. The second segment
  // "efgh5678-0000" is split once, into "ef" and "gh5678-0000".
  runtime::makeDirs(base + "/property-photos/ef/gh5678-0000/own-1");
  runtime::writeFile(base + "/property-photos/ef/gh5678-0000/own-1/a.jpg", "one-level");
  for (const auto& [k, want] :
       std::vector<std::pair<std::string, std::string>>{{key, big},
                                                        {"property-photos/efgh5678-0000/own-1/a.jpg", "one-level"}}) {
    std::string got;
    size_t largest = 0, pieces = 0;
    std::vector<std::uint64_t> told;
    size_t readBeforeLength = 0;
    s->ReadObject(
        k,
        [&](std::uint64_t n) {
          told.push_back(n);
          // Notes how much content had arrived when the length was told; anything but 0 would mean
          // that a piece came first.
          readBeforeLength = got.size();
        },
        [&](std::string_view p) {
          got.append(p);
          largest = std::max(largest, p.size());
          ++pieces;
        });
    EXPECT_TRUE(got == want) << k;
    // Its length, once, before any piece.
    EXPECT_EQ(told, std::vector<std::uint64_t>{want.size()}) << k;
    EXPECT_EQ(readBeforeLength, 0u) << k;
    EXPECT_LE(largest, size_t{64 * 1024}) << k;
    EXPECT_GE(pieces, want.size() > 64 * 1024 ? 2u : 1u) << k;
  }
  size_t seen = 0;
  EXPECT_THROW(s->ReadObject("owner-1/docs/doc-2/none.pdf", [&](std::string_view) { ++seen; }),
               store::DocumentNotFound);
  EXPECT_EQ(seen, 0u);
  // The object would fill several pieces, so seen staying at 1 proves that the read stopped at the
  // exception.
  EXPECT_THROW(s->ReadObject(key,
                             [&](std::string_view) {
                               ++seen;
                               throw std::runtime_error("the client is gone");
                             }),
               std::runtime_error);
  EXPECT_EQ(seen, 1u);
}

TEST(LocalDocsStore, WritesAtomicallyPrivatelyAndReadsEveryLayout) {
  TempDir tmp;
  std::string base = tmp / "documents";
  auto s = Store::New(base, "https://tallowbrook:8443/");
  EXPECT_EQ(runtime::testutil::fileMode(base), 0700);

  std::string key = "property-photos/abcd1234-5678/own-1/ph.jpg";
  s->PutObject(key, "image/jpeg", "first");
  // The second write to the same key must replace the first, not fail or leave a second file.
  s->PutObject(key, "image/jpeg", "second");
  // The second segment "abcd1234-5678" fans out into "ab", "cd" and "1234-5678".
  std::string path = base + "/property-photos/ab/cd/1234-5678/own-1/ph.jpg";
  EXPECT_EQ(runtime::readFile(path), "second");
  EXPECT_EQ(runtime::testutil::fileMode(path), 0600);
  EXPECT_EQ(runtime::testutil::fileMode(base + "/property-photos/ab/cd"), 0700);
  EXPECT_EQ(filesUnder(base).size(), 1u) << "no temporary file is left behind";
  EXPECT_EQ(s->GetObject(key), "second");

  // Files written by earlier layouts are found and deleted with the current one.
  std::string old = "property-photos/efgh5678-0000/own-1/a.jpg";
  runtime::makeDirs(base + "/property-photos/ef/gh5678-0000/own-1");
  runtime::writeFile(base + "/property-photos/ef/gh5678-0000/own-1/a.jpg", "one-level");
  // The same key now has a one-level and a flat copy with different contents, so the read shows
  // which layout is tried first.
  runtime::makeDirs(base + "/property-photos/efgh5678-0000/own-1");
  runtime::writeFile(base + "/property-photos/efgh5678-0000/own-1/a.jpg", "legacy");
  EXPECT_EQ(s->GetObject(old), "one-level");
  s->Delete(old);
  // Both old copies are gone; the one file left is that of the first key.
  EXPECT_EQ(filesUnder(base).size(), 1u);
  EXPECT_EQ(errorOf([&] { s->GetObject(old); }), "localdocs: " + old + ": not found");
  EXPECT_THROW(s->GetObject(old), store::DocumentNotFound);

  s->Delete(key);
  s->Delete(key);  // already gone: still fine
  EXPECT_TRUE(filesUnder(base).empty());
}

TEST(LocalDocsStore, UnsafeKeysTouchNothingOutside) {
  TempDir tmp;
  auto s = Store::New(tmp / "documents", "https://tallowbrook");
  // Lies beside the documents folder, exactly where "../secret.key" would lead.
  runtime::writeFile(tmp / "secret.key", "top secret");
  for (std::string key : {"../secret.key", "x\\..\\..\\secret.key"}) {
    // The three operations answer an unsafe key differently: a write reports it as invalid, a read
    // finds nothing, and a delete returns without an error.
    EXPECT_EQ(errorOf([&] { s->PutObject(key, "", "overwritten"); }), "localdocs: invalid key \"" + key + "\"");
    EXPECT_EQ(errorOf([&] { s->GetObject(key); }), "localdocs: " + key + ": not found");
    s->Delete(key);
  }
  EXPECT_EQ(runtime::readFile(tmp / "secret.key"), "top secret");
}

TEST(LocalDocsStore, NewFailsWhenTheFolderCannotBeMade) {
  TempDir tmp;
  // A plain file in the place of the parent folder makes creating a folder below it fail, whatever
  // rights the test runs with.
  runtime::writeFile(tmp / "file", "x");
  std::string err = errorOf([&] { Store::New(tmp / "file/documents", ""); });
  // Only the start of the message is compared, since the cause after it is the system's own text.
  EXPECT_EQ(err.rfind("localdocs: mkdir " + (tmp / "file/documents") + ": ", 0), 0u) << err;
}

TEST(LocalDocsLinks, PresignedLinksCarryAVerifiableSignature) {
  TempDir tmp;
  // The store keeps only a pointer to the clock, so the clock is declared first and outlives it.
  runtime::FakeClock clock(kNow);
  auto s = Store::New(tmp.path(), "https://tallowbrook:8443", {kSecret, std::chrono::hours(2), &clock});
  std::string key = "owner-1/docs/doc-9/lease final.pdf";

  std::string get = s->PresignGet(key, "lease final.pdf");
  std::string prefix =
      "https://tallowbrook:8443/internal/docs/owner-1%2Fdocs%2Fdoc-9%2Flease%20final.pdf?dl=lease+final.pdf&sig=";
  // An ASSERT, because cutting off the prefix below makes sense only if the link really starts
  // with it.
  ASSERT_EQ(get.rfind(prefix, 0), 0u) << get;
  std::string tok = get.substr(prefix.size());
  EXPECT_TRUE(VerifyLink(kSecret, LinkMethod::Get, key, tok, kNow));
  // The expiry second itself is still valid: a link made at kNow works at exactly two hours and
  // fails one second later.
  EXPECT_TRUE(VerifyLink(kSecret, LinkMethod::Get, key, tok, kNow + std::chrono::hours(2)));
  EXPECT_FALSE(VerifyLink(kSecret, LinkMethod::Get, key, tok, kNow + std::chrono::hours(2) + std::chrono::seconds(1)));
  EXPECT_FALSE(VerifyLink(kSecret, LinkMethod::Put, key, tok, kNow)) << "a download link is no upload link";
  // The key is part of what is signed, so a token for one document does not open its neighbour.
  EXPECT_FALSE(VerifyLink(kSecret, LinkMethod::Get, "owner-1/docs/doc-9/other.pdf", tok, kNow));
  EXPECT_FALSE(VerifyLink("another secret", LinkMethod::Get, key, tok, kNow));
  EXPECT_FALSE(VerifyLink("", LinkMethod::Get, key, SignLink("", LinkMethod::Get, key, kNow), kNow));

  // The inline link does not carry the file name, so the name passed here must not appear in it.
  std::string inl = s->PresignGetInline(key, "ignored.pdf");
  EXPECT_EQ(inl.rfind("https://tallowbrook:8443/internal/docs/owner-1%2Fdocs%2Fdoc-9%2Flease%20final.pdf?inline=1&sig=",
                      0),
            0u)
      << inl;

  std::string put = s->PresignPut(key, "application/pdf");
  std::string putPrefix =
      "https://tallowbrook:8443/internal/upload?key=owner-1%2Fdocs%2Fdoc-9%2Flease+final.pdf&content_type=application%2Fpdf&sig=";
  ASSERT_EQ(put.rfind(putPrefix, 0), 0u) << put;
  EXPECT_TRUE(VerifyLink(kSecret, LinkMethod::Put, key, put.substr(putPrefix.size()), kNow));
}

TEST(LocalDocsLinks, SignedTokenForm) {
  // The third argument is the expiry itself, not a lifetime, so this token is valid at kNow and no
  // later.
  std::string tok = SignedToken("k", "pa:42", kNow);
  EXPECT_EQ(tok.substr(0, tok.rfind('.')), "cGE6NDI.1740787200");  // payload without padding, expiry
  EXPECT_EQ(tok.size() - tok.rfind('.') - 1, 64u);
  EXPECT_EQ(VerifySignedToken("k", tok, kNow), "pa:42");
  std::string mac = tok.substr(tok.rfind('.') + 1);
  // Each text breaks one thing: no signature, an extra part, an expiry moved by one second,
  // another payload, a changed last character, and no token at all. The moved expiry shows that
  // the time is signed along with the payload.
  for (std::string bad :
       std::vector<std::string>{"cGE6NDI.1740787200", "cGE6NDI.1740787200." + mac + ".x", "cGE6NDI.1740787201." + mac,
                                "cGE6NDM.1740787200." + mac, tok.substr(0, tok.size() - 1) + "0", ""})
    EXPECT_FALSE(VerifySignedToken("k", bad, kNow)) << bad;
  EXPECT_FALSE(VerifySignedToken("k", tok, kNow + std::chrono::seconds(1)));
}
