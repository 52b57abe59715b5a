// The document library on SQLite: the shared cases, the library page, labels and names.
#include <gtest/gtest.h>

#include "handler/documents/documents_cases.h"
#include "store/testing/testdb.h"
#include "templates/documents/documents.h"
#include "templates/helpers.h"

namespace {

// Runs the shared document cases on a test database with two owners, then checks what the SQLite
// run has to itself: the HTML of the library page and the pure functions for names, labels and
// sizes. A test builds its own fixture, in which the database comes first because the owners and
// the harness are made from it. The library page test uploads through the harness, calls the list
// handler directly and searches the returned body.
struct DocumentsLite {
  storetest::TestDB db;
  std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  doctest::Harness f{db.db(), a, b};
};

TEST(DocumentsSQLite, LibraryChipsAndPagesInSQL) {
  DocumentsLite l;
  doctest::libraryPageCases(l.f);
}

TEST(DocumentsSQLite, UploadFormChoicesPastAListsWorthAreSearched) {
  DocumentsLite l;
  doctest::uploadChoiceCases(l.f);
}

TEST(DocumentsSQLite, UploadForm) {
  DocumentsLite l;
  doctest::uploadFormCases(l.f);
}
TEST(DocumentsSQLite, OwnerIsolation) {
  DocumentsLite l;
  doctest::isolationCases(l.f);
}
TEST(DocumentsSQLite, JSONAPI) {
  DocumentsLite l;
  doctest::jsonAPICases(l.f);
}
TEST(DocumentsSQLite, AccountArchive) {
  DocumentsLite l;
  doctest::archiveCases(l.f);
}
TEST(DocumentsSQLite, AccountArchiveOfManyRows) {
  DocumentsLite l;
  doctest::archiveOfManyRowsCases(l.f);
}
TEST(DocumentsSQLite, AccountArchiveListsTheLatestLinesNewestFirst) {
  DocumentsLite l;
  doctest::archiveLatestLinesCases(l.f);
}
TEST(DocumentsSQLite, RetentionAndCleanup) {
  DocumentsLite l;
  doctest::retentionAndCleanupCases(l.f);
}

TEST(DocumentsSQLite, LibraryPageListsTheOwnersDocumentsWithChipsAndLinks) {
  DocumentsLite l;
  auto& f = l.f;
  std::string p1 = f.property(f.A, "12 Kauri Rd"), p2 = f.property(f.A, "3 Rata St");
  // A 303 is the redirect after an accepted upload; ASSERT ends the test here, since the searches
  // below mean nothing without the files.
  ASSERT_EQ(f.upload(f.A, "one.pdf", "%PDF-1.4\n", {{"property_id", p1}}).status, 303);
  ASSERT_EQ(f.upload(f.A, "two.txt", "plain <script>x</script>", {{"property_id", p2}, {"doc_type", "lease_agreement"}})
                .status,
            303);
  ASSERT_EQ(f.upload(f.B, "theirs.pdf", "%PDF-1.4\n").status, 303);
  // Calls the list handler as owner A, without a router. The status is checked with EXPECT because
  // an ASSERT cannot be used in a function that returns a value.
  auto page = [&](const std::string& query) {
    auto r = f.request(f.A, "GET");
    http::SetTarget(r, "/app/documents" + query);
    r.method = "GET";
    http::Response res;
    handler::UIDocumentsList(f.h, r, res);
    EXPECT_EQ(res.status, 200);
    return res.body;
  };
  std::string all = page("");
  EXPECT_NE(all.find("one.pdf"), std::string::npos);
  EXPECT_NE(all.find("two.txt"), std::string::npos);
  // Owner B's upload succeeded above, so its absence here shows the page is limited to the owner.
  EXPECT_EQ(all.find("theirs.pdf"), std::string::npos);
  EXPECT_NE(all.find("data-filter=\"property:" + p1 + "\""), std::string::npos);
  EXPECT_NE(all.find(">lease agreement<"), std::string::npos);
  EXPECT_NE(all.find("https://docs.test/get/"), std::string::npos);
  // The opening of two.txt's own content: it must not reach the page as live markup.
  EXPECT_EQ(all.find("<script>x"), std::string::npos);
  std::string one = page("?property=" + p1);
  EXPECT_NE(one.find("one.pdf"), std::string::npos);
  EXPECT_EQ(one.find("two.txt"), std::string::npos);
  // Dropping the first character makes the id malformed; two.txt belongs to the other property, so
  // seeing it proves that no filter was applied.
  EXPECT_NE(page("?property=" + p1.substr(1)).find("two.txt"), std::string::npos);  // a bad id filters nothing
  // The library actions' refusals come back as bare keys and show as errors; their successes do not.
  struct Flash {
    // Written as in a URL: %7C is the bar between a key and its detail, %3A the colon after ERR.
    const char* query;
    bool error;
    const char* text;
  } flashes[] = {
      {"?flash=flash.merge_min_two_docs", true, ""},
      {"?flash=flash.signed_doc_cannot_delete", true, ""},
      {"?flash=flash.doc_merge_failed%7Cdocument+%22x.docx%22+is+not+a+PDF", true, "x.docx"},
      {"?flash=ERR%3Aflash.doc_in_use_cannot_delete", true, ""},
      {"?flash=flash.docs_merged", false, ""},
      {"?flash=flash.doc_uploaded", false, ""},
  };
  for (const auto& fl : flashes) {
    SCOPED_TRACE(fl.query);
    const std::string body = page(fl.query);
    const auto banner = body.find("id=\"flash-banner\"");
    // Must stop the row here: substr throws when it is given npos as its start.
    ASSERT_NE(banner, std::string::npos);
    // The checks look at 400 bytes from the banner on, so that a match elsewhere in the page does
    // not count.
    const std::string head = body.substr(banner, 400);
    EXPECT_EQ(head.find("role=\"alert\"") != std::string::npos, fl.error) << head;
    EXPECT_EQ(head.find("flash."), std::string::npos) << head;  // translated
    EXPECT_NE(head.find(fl.text), std::string::npos) << head;
  }
}

TEST(DocumentNames, KeysAndLabels) {
  EXPECT_EQ(handler::clientFileName("C:\\Users\\me\\lease.pdf"), "lease.pdf");
  // The directory part and the control character both go. The literal is split because "\x01b"
  // would be read as one longer hex escape.
  EXPECT_EQ(handler::clientFileName("../a\x01"
                                    "b.pdf"),
            "ab.pdf");
  // A name made only of dots, or one with nothing left after cleaning, falls back to a fixed word.
  EXPECT_EQ(handler::keySegment(".."), "file");
  EXPECT_EQ(handler::keySegment("\x01"), "file");
  // 149 letters and a two-byte character make 151 bytes. A cut at 150 would leave half a
  // character, so it is dropped whole and 149 bytes remain.
  std::string longName = std::string(149, 'a') + "\xC3\xA9" + "tail";  // é straddles byte 150
  EXPECT_EQ(handler::keySegment(longName), std::string(149, 'a'));
  // Only the last extension is replaced, and a name without one gains it.
  EXPECT_EQ(handler::pdfName("report.final.jpg"), "report.final.pdf");
  EXPECT_EQ(handler::pdfName("scan"), "scan.pdf");

  http::RequestContext ctx;
  ctx.locale = "en";
  EXPECT_EQ(html::docTypeLabel(ctx, "lease_agreement"), "lease agreement");
  // A label need not follow its key: this one has wording of its own, while lease_agreement above
  // just loses its underscore.
  EXPECT_EQ(html::docTypeLabel(ctx, "rent_increase_notice"), "Rent adjustment notice");
  EXPECT_EQ(html::docTypeLabel(ctx, "other"), "Other");
  EXPECT_EQ(html::docTypeLabel(ctx, ""), "");
  // The unit changes exactly at 1024, and again at 1024 * 1024 = 1048576.
  EXPECT_EQ(html::fmtFileSize(1023), "1023 B");
  EXPECT_EQ(html::fmtFileSize(1024), "1.0 KB");
  EXPECT_EQ(html::fmtFileSize(1048576), "1.0 MB");
}

}  // namespace
