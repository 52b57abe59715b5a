// Photos as the document library stores them: one-page PDFs checked with poppler's own tools, the
// pixel bound, and the slots.
#include "documents/photos.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "documents/images.h"
#include "documents/testimages.h"
#include "documents/upload.h"

namespace documents {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path dir;
  TempDir() {
    char tmpl[] = "/tmp/tb-photos-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(dir); }
  fs::path write(const std::string& name, const std::string& data) const {
    std::ofstream(dir / name, std::ios::binary) << data;
    return dir / name;
  }
};

// What a command prints; the test fails when it does not exit 0.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  EXPECT_EQ(rc, 0) << cmd << "\n" << out;
  return out;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ImageToPDF, PageIsThePictureAndJpegBytesAreKept) {
  TempDir t;
  // A large PNG photo goes the library's way: shrunk to 1920 x 1440 as JPEG, then on a page of
  // 1920 x 1440 points with that one JPEG.
  auto photo = ProcessPhoto(testimages::Png(4000, 3000, true), "image/png", {.toPDF = true});
  ASSERT_TRUE(photo.convertedToPDF);
  EXPECT_EQ(photo.contentType, "application/pdf");
  auto pdf = t.write("big.pdf", photo.data);
  EXPECT_NE(run("pdfinfo " + pdf.string()).find("1920 x 1440 pts"), std::string::npos);
  run("qpdf --check " + pdf.string());
  std::string list = run("pdfimages -list " + pdf.string());
  EXPECT_NE(list.find("1920  1440  rgb     3   8  jpeg"), std::string::npos) << list;
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3) << list;  // two heading lines, one image

  // A small JPEG is embedded as sent: pdfimages gives back exactly the uploaded bytes.
  std::string jpeg = testimages::Jpeg(800, 600);
  auto small = imageToPDF(jpeg, "image/jpeg");
  ASSERT_EQ(small.contentType, "application/pdf");
  auto spdf = t.write("small.pdf", small.data);
  run("pdfimages -j " + spdf.string() + " " + (t.dir / "img").string());
  EXPECT_EQ(readFile(t.dir / "img-000.jpg"), jpeg);

  // A transparent PNG keeps its transparency as a soft mask.
  auto clear = imageToPDF(testimages::Png(64, 48, false, true), "image/png");
  ASSERT_EQ(clear.contentType, "application/pdf");
  std::string masks = run("pdfimages -list " + t.write("clear.pdf", clear.data).string());
  EXPECT_NE(masks.find("smask"), std::string::npos) << masks;

  // Other types and broken bytes come back as they were.
  EXPECT_EQ(imageToPDF("BM....", "image/bmp").contentType, "image/bmp");
  std::string broken = std::string("\xFF\xD8\xFF") + std::string(1000, 'x');
  EXPECT_EQ(imageToPDF(broken, "image/jpeg").data, broken);
}

TEST(ProcessPhoto, RefusesTooManyPixelsUnreadAndLeavesOtherFilesAlone) {
  // 10,000 x 10,000: refused from the header, before any decoding.
  auto huge = ProcessPhoto(testimages::PngBomb(10000, 10000), "image/png", {.toPDF = true});
  EXPECT_EQ(huge.refusal, PhotoRefusal::TooManyPixels);
  EXPECT_EQ(huge.megapixels, 100);
  EXPECT_EQ(tooManyPixelsMessage(huge.megapixels), "Image too large (100 megapixels) - maximum is 50");
  EXPECT_TRUE(huge.data.empty());

  auto pdf = ProcessPhoto("%PDF-1.4 ...", "application/pdf", {.toPDF = true});
  EXPECT_EQ(pdf.refusal, PhotoRefusal::None);
  EXPECT_EQ(pdf.data, "%PDF-1.4 ...");
  EXPECT_FALSE(pdf.convertedToPDF);

  // A side of one pixel is still a picture.
  auto thin = ProcessPhoto(testimages::Png(3000, 1, true), "image/png", {.toPDF = true});
  EXPECT_EQ(thin.refusal, PhotoRefusal::None);
  EXPECT_TRUE(thin.convertedToPDF);
}

TEST(PhotoSlot, AtMostTwoAtOnceAndAFreedSlotIsTakenAgain) {
  auto a = PhotoSlot::Acquire(std::chrono::milliseconds(0));
  auto b = PhotoSlot::Acquire(std::chrono::milliseconds(0));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(photoSlotsInUse(), kPhotoSlots);
  EXPECT_FALSE(PhotoSlot::Acquire(std::chrono::milliseconds(0)));
  auto busy = ProcessPhoto(testimages::Png(100, 100, false), "image/png", {.wait = std::chrono::milliseconds(0)});
  EXPECT_EQ(busy.refusal, PhotoRefusal::Busy);
  // A waiter gets the slot that is given back.
  std::thread giveBack([&] { a.reset(); });
  auto c = PhotoSlot::Acquire(std::chrono::hours(1));
  giveBack.join();
  EXPECT_TRUE(c);
  c.reset();
  b.reset();
  EXPECT_EQ(photoSlotsInUse(), 0);
}

TEST(DetectUploadContentType, ByteOrderMarksNameTheirEncoding) {
  EXPECT_EQ(sniffContentType(std::string("\xFF\xFEh\0i\0", 6)), "text/plain; charset=utf-16le");
  EXPECT_EQ(sniffContentType(std::string("\xFE\xFF\0h\0i", 6)), "text/plain; charset=utf-16be");
  EXPECT_FALSE(detectUploadContentType(std::string("\xFF\xFEh\0i\0", 6), "a.txt").accepted);
}

}  // namespace
}  // namespace documents
