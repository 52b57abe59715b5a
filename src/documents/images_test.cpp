#include "documents/images.h"

#include <gtest/gtest.h>

#include "documents/testimages.h"
#include "documents/upload.h"

namespace documents {
namespace {

ImageSize sizeOf(const StoredImage& img) {
  auto s = readImageSize(img.data, img.contentType);
  EXPECT_TRUE(s) << img.contentType;
  return s.value_or(ImageSize{});
}

TEST(ResizeImage, LargePhotosBecome1920JpegsAndSmallOnesStayAsSent) {
  auto big = resizeImage(testimages::Jpeg(4000, 3000), "image/jpeg");
  EXPECT_EQ(big.contentType, "image/jpeg");
  EXPECT_EQ(sizeOf(big).width, 1920);
  EXPECT_EQ(sizeOf(big).height, 1440);

  // A small, light PNG is stored as sent; the same size with more than 307,200 bytes becomes JPEG.
  std::string light = testimages::Png(1000, 800, false);
  ASSERT_LT(light.size(), 307'200u);
  auto same = resizeImage(light, "image/png");
  EXPECT_EQ(same.contentType, "image/png");
  EXPECT_EQ(same.data, light);
  std::string heavy = testimages::Png(1000, 800, true);
  ASSERT_GT(heavy.size(), 307'200u);
  auto reencoded = resizeImage(heavy, "image/png");
  EXPECT_EQ(reencoded.contentType, "image/jpeg");
  EXPECT_EQ(sizeOf(reencoded).width, 1000);
  EXPECT_EQ(sizeOf(reencoded).height, 800);

  // Transparency is laid on white; the result is an ordinary JPEG.
  auto alpha = resizeImage(testimages::Png(2500, 500, true, true), "IMAGE/PNG");
  EXPECT_EQ(alpha.contentType, "image/jpeg");
  EXPECT_EQ(sizeOf(alpha).width, 1920);

  // Types other than JPEG and PNG, and bytes that do not decode, come back unchanged.
  auto gif = resizeImage("GIF89a...", "image/gif");
  EXPECT_EQ(gif.data, "GIF89a...");
  std::string broken = std::string("\xFF\xD8\xFF") + std::string(400'000, 'x');
  EXPECT_EQ(resizeImage(broken, "image/jpeg").data, broken);
}

TEST(ResizeImage, HonoursTheExifOrientation) {
  // Stored 2400 wide and 1200 high, to be shown turned a quarter: upright it is 1200 x 2400.
  auto turned = resizeImage(testimages::Jpeg(2400, 1200, 6), "image/jpeg");
  EXPECT_EQ(sizeOf(turned).width, 960);
  EXPECT_EQ(sizeOf(turned).height, 1920);
}

TEST(ReadImageSize, ReadsTheHeaderOnly) {
  // A few hundred bytes claiming 30000 x 30000 pixels: the size is known without decoding the picture.
  std::string bomb = testimages::PngBomb(30000, 30000);
  ASSERT_LT(bomb.size(), 4096u);
  EXPECT_EQ(sniffContentType(bomb), "image/png");
  auto s = readImageSize(bomb, "image/png");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->width, 30000);
  EXPECT_GT(std::int64_t{s->width} * s->height, kMaxImagePixels);

  EXPECT_FALSE(readImageSize("\x89PNG\r\n\x1a\n garbage", "image/png"));
  EXPECT_FALSE(readImageSize(testimages::Jpeg(10, 10), "application/pdf"));
}

TEST(SniffContentType, KnowsTheCommonSignatures) {
  struct Case {
    std::string data;
    const char* want;
  } cases[] = {
      {testimages::Jpeg(8, 8), "image/jpeg"},
      {testimages::Png(8, 8, false), "image/png"},
      {"GIF89a\x01\x00", "image/gif"},
      {std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "image/webp"},
      {"%PDF-1.7\n", "application/pdf"},
      {"  <html><body>", "text/html; charset=utf-8"},
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"PK\x03\x04rest", "application/zip"},
      {"plain words, a,b,c\n", "text/plain; charset=utf-8"},
      {std::string("\x00\x01\x02\x03", 4), "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(sniffContentType(c.data), c.want) << c.want;

  EXPECT_TRUE(detectUploadContentType(testimages::Jpeg(8, 8), "x.jpg").accepted);
  auto docx = detectUploadContentType("PK\x03\x04...", "Lease.DOCX");
  EXPECT_TRUE(docx.accepted);
  EXPECT_EQ(docx.contentType, "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  EXPECT_FALSE(detectUploadContentType("PK\x03\x04...", "archive.zip").accepted);
  EXPECT_FALSE(detectUploadContentType("<html>", "x.html").accepted);
  EXPECT_TRUE(detectUploadContentType("a,b\n1,2\n", "x.csv").accepted);
}

}  // namespace
}  // namespace documents
