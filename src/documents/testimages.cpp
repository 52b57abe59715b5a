// Pictures for tests.
#include "documents/testimages.h"

#include <vips/vips.h>
#include <zlib.h>

#include <stdexcept>

namespace documents::testimages {
namespace {

// Builds encoded test pictures in memory with libvips, and one PNG by hand from zlib-compressed
// chunks. Jpeg and Png make an image, save it to a buffer and pass that to take, which copies and
// frees it; PngBomb appends its parts through chunk instead. Noise is one grey band repeated up to
// four times, clipped to 0..255 and tagged with a colour space. libvips operations hold their own
// references to their inputs, so each step drops its input once the next image exists. Failures in
// libvips are thrown as runtime_error.
VipsImage* noiseImage(int w, int h, int bands) {
  VipsImage* n = nullptr;
  if (vips_gaussnoise(&n, w, h, "mean", 128.0, "sigma", 60.0, nullptr) != 0)
    throw std::runtime_error(vips_error_buffer());
  VipsImage* out = n;
  if (bands > 1) {
    VipsImage* copies[4] = {n, n, n, n};
    if (vips_bandjoin(copies, &out, bands, nullptr) != 0) throw std::runtime_error(vips_error_buffer());
    g_object_unref(n);
  }
  VipsImage* u = nullptr;
  if (vips_cast_uchar(out, &u, nullptr) != 0) throw std::runtime_error(vips_error_buffer());
  g_object_unref(out);
  VipsImage* tagged = nullptr;
  if (vips_copy(u, &tagged, "interpretation", bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W,
                nullptr) != 0)
    throw std::runtime_error(vips_error_buffer());
  g_object_unref(u);
  return tagged;
}

// Takes ownership of buf, which libvips allocated with GLib and which therefore needs g_free.
std::string take(void* buf, size_t len) {
  std::string s(static_cast<const char*>(buf), len);
  g_free(buf);
  return s;
}

// The length counts the body alone, while the CRC covers type and body. An empty IEND thus takes
// 12 bytes: length 0, four letters and the CRC.
void chunk(std::string& out, const char* type, const std::string& body) {
  auto be32 = [&](uint32_t v) {
    // PNG numbers are big-endian: 30000 is written as 00 00 75 30.
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xff);
  };
  be32(static_cast<uint32_t>(body.size()));
  std::string typed = std::string(type, 4) + body;
  out += typed;
  be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

}  // namespace

std::string Jpeg(int width, int height, int orientation) {
  VIPS_INIT("tallowbrook-test");
  VipsImage* img = noiseImage(width, height, 3);
  // With 0 no tag is set at all, which differs from writing an orientation of 0.
  if (orientation) vips_image_set_int(img, VIPS_META_ORIENTATION, orientation);
  void* buf = nullptr;
  size_t len = 0;
  int rc = vips_jpegsave_buffer(img, &buf, &len, "Q", 85, nullptr);
  g_object_unref(img);
  if (rc != 0) throw std::runtime_error(vips_error_buffer());
  return take(buf, len);
}

std::string Png(int width, int height, bool noise, bool alpha) {
  VIPS_INIT("tallowbrook-test");
  int bands = alpha ? 4 : 3;
  VipsImage* img = nullptr;
  if (noise) {
    img = noiseImage(width, height, bands);
  } else {
    // Black means zero in all bands, so with alpha the flat picture is also fully transparent.
    VipsImage* b = nullptr;
    if (vips_black(&b, width, height, "bands", bands, nullptr) != 0) throw std::runtime_error(vips_error_buffer());
    if (vips_copy(b, &img, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0)
      throw std::runtime_error(vips_error_buffer());
    g_object_unref(b);
  }
  void* buf = nullptr;
  size_t len = 0;
  int rc = vips_pngsave_buffer(img, &buf, &len, nullptr);
  g_object_unref(img);
  if (rc != 0) throw std::runtime_error(vips_error_buffer());
  return take(buf, len);
}

std::string PngBomb(int width, int height) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
    for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>((v >> s) & 0xff);
  // The explicit length keeps the zero bytes, at which a plain C string would end. With the two
  // sizes this makes the 13 bytes an IHDR needs.
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit greyscale, no interlace
  chunk(out, "IHDR", ihdr);
  // The first rows of zeros, compressed: far less data than the header promises.
  std::string raw(static_cast<size_t>(width) + 1, '\0');
  // raw is one filter byte and one row of 8-bit pixels, 30,001 zeros for a width of 30000,
  // whatever the height. compressBound gives room for the worst case; compress2 then sets n to the
  // length really used, and z is cut to it.
  uLongf n = compressBound(raw.size());
  std::string z(n, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
  z.resize(n);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

}  // namespace documents::testimages
