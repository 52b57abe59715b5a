// Photo size checks and scaling with libvips.
#include "documents/images.h"

#include <vips/vips.h>

#include <mutex>
#include <stdexcept>

#include "runtime/log.h"

namespace documents {
namespace {

constexpr size_t kReencodeAbove = 307'200;

}  // namespace

void ensureImageLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("tallowbrook") != 0) throw std::runtime_error("images: init: " + std::string(vips_error_buffer()));
    // libvips reports unreadable uploads as GLib warnings on stderr; they belong in the debug log.
    g_log_set_handler(
        "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
        [](const gchar*, GLogLevelFlags, const gchar* msg, gpointer) {
          logging::Debug("images: libvips", {{"msg", msg ? msg : ""}});
        },
        nullptr);
    vips_cache_set_max(0);  // every photo is new; nothing worth keeping between calls
    // Each worker thread of an operation holds its own buffers: two are plenty for photos that
    // are shrunk on load, and keep a photo's peak memory small.
    vips_concurrency_set(2);
  });
}

namespace {
void ensureVips() { ensureImageLibrary(); }

std::string imagesLower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Drops a VipsImage reference when it goes out of scope.
struct ImageRef {
  VipsImage* img = nullptr;
  ~ImageRef() {
    if (img) g_object_unref(img);
  }
};

std::string takeError() {
  std::string e = vips_error_buffer();
  vips_error_clear();
  while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
  return e;
}

}  // namespace

std::optional<ImageSize> readImageSize(std::string_view data, std::string_view contentType) {
  ensureVips();
  std::string type = imagesLower(contentType.substr(0, contentType.find(';')));
  // The loader is chosen by the sniffed type, never by libvips' own guess, so only these four
  // decoders ever see uploaded bytes. Loading is lazy: only the header is read here.
  ImageRef in;
  void* buf = const_cast<char*>(data.data());
  int rc = -1;
  if (type == "image/jpeg" || type == "image/jpg")
    rc = vips_jpegload_buffer(buf, data.size(), &in.img, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  else if (type == "image/png")
    rc = vips_pngload_buffer(buf, data.size(), &in.img, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  else if (type == "image/webp")
    rc = vips_webpload_buffer(buf, data.size(), &in.img, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  else if (type == "image/gif")
    rc = vips_gifload_buffer(buf, data.size(), &in.img, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  else return std::nullopt;
  if (rc != 0 || !in.img) {
    takeError();
    return std::nullopt;
  }
  return ImageSize{vips_image_get_width(in.img), vips_image_get_height(in.img)};
}

StoredImage resizeImageOpts(std::string data, std::string_view contentType, int maxSide, int quality) {
  std::string type = imagesLower(contentType);
  if (type != "image/jpeg" && type != "image/jpg" && type != "image/png")
    return {std::move(data), std::string(contentType)};
  auto size = readImageSize(data, type == "image/png" ? "image/png" : "image/jpeg");
  if (!size) return {std::move(data), std::string(contentType)};
  if (size->width <= maxSide && size->height <= maxSide && data.size() <= kReencodeAbove)
    return {std::move(data), std::string(contentType)};

  ImageRef thumb, flat, srgb, out8;
  // Fits the picture, turned upright by its orientation tag, into maxSide x maxSide without enlarging.
  if (vips_thumbnail_buffer(data.data(), data.size(), &thumb.img, maxSide, "height", maxSide, "size", VIPS_SIZE_DOWN,
                            nullptr) != 0) {
    logging::Warn("images: scale failed", {{"err", takeError()}});
    return {std::move(data), std::string(contentType)};
  }
  VipsImage* cur = thumb.img;
  if (vips_colourspace(cur, &srgb.img, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    logging::Warn("images: colour conversion failed", {{"err", takeError()}});
    return {std::move(data), std::string(contentType)};
  }
  cur = srgb.img;
  if (vips_image_hasalpha(cur)) {  // JPEG has no transparency: put it on white
    VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
    int rc = vips_flatten(cur, &flat.img, "background", white, nullptr);
    vips_area_unref(VIPS_AREA(white));
    if (rc != 0) {
      logging::Warn("images: flatten failed", {{"err", takeError()}});
      return {std::move(data), std::string(contentType)};
    }
    cur = flat.img;
  }
  if (vips_image_get_format(cur) != VIPS_FORMAT_UCHAR) {
    if (vips_cast_uchar(cur, &out8.img, nullptr) != 0) {
      logging::Warn("images: cast failed", {{"err", takeError()}});
      return {std::move(data), std::string(contentType)};
    }
    cur = out8.img;
  }
  void* buf = nullptr;
  size_t len = 0;
  if (vips_jpegsave_buffer(cur, &buf, &len, "Q", quality, nullptr) != 0) {
    logging::Warn("images: encode failed", {{"err", takeError()}});
    return {std::move(data), std::string(contentType)};
  }
  StoredImage outImage{std::string(static_cast<const char*>(buf), len), "image/jpeg"};
  g_free(buf);
  return outImage;
}

std::optional<std::string> imageAsJpeg(std::string_view data, int maxSide, int quality) {
  ensureVips();
  ImageRef thumb, flat, srgb;
  if (vips_thumbnail_buffer(const_cast<char*>(data.data()), data.size(), &thumb.img, maxSide, "height", maxSide, "size",
                            VIPS_SIZE_DOWN, nullptr) != 0) {
    takeError();
    return std::nullopt;
  }
  VipsImage* cur = thumb.img;
  if (vips_colourspace(cur, &srgb.img, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    takeError();
    return std::nullopt;
  }
  cur = srgb.img;
  if (vips_image_hasalpha(cur)) {
    VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
    int rc = vips_flatten(cur, &flat.img, "background", white, nullptr);
    vips_area_unref(VIPS_AREA(white));
    if (rc != 0) {
      takeError();
      return std::nullopt;
    }
    cur = flat.img;
  }
  void* buf = nullptr;
  size_t len = 0;
  if (vips_jpegsave_buffer(cur, &buf, &len, "Q", quality, "strip", TRUE, nullptr) != 0) {
    takeError();
    return std::nullopt;
  }
  std::string out(static_cast<const char*>(buf), len);
  g_free(buf);
  return out;
}

StoredImage resizeImage(std::string data, std::string_view contentType) {
  return resizeImageOpts(std::move(data), contentType, 1920, 80);
}

}  // namespace documents
