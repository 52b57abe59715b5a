// The inspection report and the blank form as poppler reads them.
#include "pdf/inspection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "documents/testimages.h"
#include "pdf/pdf_inspect_testing.h"

namespace pdf {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string tinyPng() { return documents::testimages::Png(40, 30, false); }

// pdfimages reads a file, so the PDF goes through a temporary one. The process id in its name
// keeps test processes running at the same time from overwriting each other's.
std::string imagesOf(const std::string& bytes) {
  auto path = std::filesystem::temp_directory_path() / ("tb-insp-" + std::to_string(::getpid()) + ".pdf");
  // The stream is a temporary, closed at the end of this statement, so all bytes are in the file
  // before the command opens it.
  std::ofstream(path, std::ios::binary) << bytes;
  std::string out = pdftest::run("pdfimages -list " + path.string() + " 2>/dev/null");
  std::filesystem::remove(path);
  return out;
}

TEST(InspectionPDF, ReportLayout) {
  InspectionPDFData d;
  // The bytes are an em dash, which the report must print as a plain hyphen.
  d.PropertyAddress = "12 Rata St \xE2\x80\x94 Napier";
  d.InspectionDate = "2025-03-05";
  d.InspectionType = "pre_tenancy";
  d.CompletedAt = "5 Mar 2025 4:07pm";
  d.OwnerName = "Jane Smith";
  // Room and condition are in lower case to show that both get a capital when printed.
  d.Items.push_back({"kitchen", "fair", "Chip on bench", "", "", 0, 0});
  // Width and height are zero on purpose: a PNG's size comes from its own header.
  d.Items.push_back({"Outdoor Area", "good", "", tinyPng(), "PNG", 0, 0});
  LetterOptions o;
  o.footerDomain = "tallowbrook.test";
  o.today = "2025-03-05";
  auto r = pdftest::inspect(buildInspectionPDF(d, o));
  EXPECT_EQ(r.check, 0);
  EXPECT_THAT(r.text, HasSubstr("PRE_TENANCY INSPECTION REPORT"));
  EXPECT_THAT(r.text, HasSubstr("12 Rata St - Napier"));
  EXPECT_THAT(r.text, HasSubstr("Items inspected (2)"));
  EXPECT_THAT(r.text, HasSubstr("Kitchen"));
  EXPECT_THAT(r.text, HasSubstr("Fair"));
  // TenantNames was left empty, so the label must be gone too, not just the value.
  EXPECT_THAT(r.text, Not(HasSubstr("Tenant(s)")));
  EXPECT_THAT(r.text, Not(HasSubstr("Overall notes")));
  EXPECT_THAT(r.text, Not(HasSubstr("Tenant acknowledgement")));
  // No verifyBase is set yet, and bytes() adds the note only with one.
  EXPECT_THAT(r.text, Not(HasSubstr("[Signed electronically]")));
  EXPECT_THAT(r.text, HasSubstr("Generated with tallowbrook.test on 5 Mar 2025"));

  d.TenantAckName = "Ann Lee";
  d.TenantAcknowledgedAt = "6 Mar 2025 9:00am";
  d.TenantComment = "Tap fixed";
  // With a base and a document id the note takes its QR branch and prints the document's own
  // address, checked below.
  o.verifyBase = "https://tallowbrook.test";
  o.documentID = "11111111-2222-4333-8444-555555555555";
  auto acked = pdftest::inspect(buildInspectionPDF(d, o));
  EXPECT_THAT(acked.text, HasSubstr("Tenant acknowledgement"));
  EXPECT_THAT(acked.text, HasSubstr("Tenant comment:"));
  EXPECT_THAT(acked.text, HasSubstr("[Signed electronically]"));
  EXPECT_THAT(acked.text, HasSubstr("/verify/doc/11111111-2222-4333-8444-555555555555"));
}

TEST(InspectionPDF, PhotosEmbedded) {
  InspectionPDFData d;
  d.InspectionType = "routine";
  // Each item's photo is an image of its own, even for the same room.
  d.Items.push_back({"Outdoor Area", "good", "", tinyPng(), "PNG", 0, 0});
  d.Items.push_back({"Outdoor Area", "poor", "", tinyPng(), "PNG", 0, 0});
  // The JPEG passes its pixel size along, since the report does not read it from the bytes.
  d.Items.push_back({"kitchen", "good", "", documents::testimages::Jpeg(64, 48), "JPEG", 64, 48});
  // Fails the PNG signature check, so the item must appear without a picture and the report must
  // still be built.
  d.Items.push_back({"lounge", "good", "", "not a picture", "PNG", 0, 0});
  const std::string list = imagesOf(buildInspectionPDF(d, {}));
  // The encoding column of each image's line: "image" (decoded pixels) or "jpeg" (as stored).
  size_t png = 0, jpeg = 0;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream f(line);
    // Splits on whitespace; the ninth column, index 8, is the encoding. The size checks below skip
    // shorter lines, such as the dashes under the header.
    std::vector<std::string> col{std::istream_iterator<std::string>(f), {}};
    if (col.size() > 8 && col[8] == "image") ++png;
    if (col.size() > 8 && col[8] == "jpeg") ++jpeg;
  }
  // Both PNGs hold the same bytes, and each still has to be listed as an image.
  EXPECT_EQ(png, 2u) << list;
  EXPECT_EQ(jpeg, 1u) << list;
  // The width and height columns show the stored pixels, untouched by the 70 mm width on the page.
  EXPECT_THAT(list, HasSubstr("   64    48 "));
}

TEST(InspectionPDF, BlankFormHasTwoPages) {
  // Curly quotes around a word, expected back as straight ones, and no tenant.
  BlankInspectionData d{"1 \xE2\x80\x9CThe\xE2\x80\x9D Rd, Napier", "", "2025-03-05", "pre_tenancy"};
  LetterOptions o;
  o.footerDomain = "tallowbrook.test";
  o.today = "2025-03-05";
  auto r = pdftest::inspect(buildBlankInspectionPDF(d, o));
  EXPECT_EQ(r.check, 0);
  EXPECT_EQ(r.pages, 2);
  EXPECT_THAT(r.text, HasSubstr("INSPECTION FORM"));
  EXPECT_THAT(r.text, HasSubstr("1 \"The\" Rd, Napier"));
  // The form prints the type as stored, where the report puts it in capitals.
  EXPECT_THAT(r.text, HasSubstr("pre_tenancy"));
  EXPECT_THAT(r.text, HasSubstr("Bedroom 4"));
  EXPECT_THAT(r.text, HasSubstr("(extra rows below for custom rooms)"));
  // An assertion rather than an expectation, because the next line dereferences the result.
  ASSERT_NE(r.word("Signatures"), nullptr);
  EXPECT_EQ(r.word("Signatures")->page, 2);
  EXPECT_EQ(r.word("Kitchen")->page, 1);
  EXPECT_THAT(r.text, HasSubstr("Generated with tallowbrook.test on 5 Mar 2025"));
}

}  // namespace
}  // namespace pdf
