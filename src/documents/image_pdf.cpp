// A photo as a one-page PDF: libvips decodes, Cairo writes the page.
#include <cairo-pdf.h>
#include <cairo.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "documents/images.h"
#include "runtime/log.h"

namespace documents {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
  // 127 can be where char is signed.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Owns one reference, filled through &p by a libvips call and dropped on every return path.
// Copying is barred because two owners would release the same reference twice.
struct Img {
  VipsImage* p = nullptr;
  Img() = default;
  Img(const Img&) = delete;
  Img& operator=(const Img&) = delete;
  ~Img() {
    if (p) g_object_unref(p);
  }
};

// Reads and clears together, because libvips appends to its error buffer and old text would
// otherwise show up in the next failure's message.
std::string vipsError() {
  std::string e = vips_error_buffer();
  vips_error_clear();
  return e;
}

// Loads with the decoder of the named type only (never libvips' own guess); the whole picture.
bool load(std::string_view data, const std::string& type, Img& out) {
  // libvips neither copies nor writes these bytes, and decodes them lazily. The caller's data must
  // therefore stay alive and unmoved for as long as pixels may still be read from out or from an
  // image derived from it.
  void* buf = const_cast<char*>(data.data());
  // Stays -1 for a type without a branch, so an unknown type fails without any decoder being run.
  int rc = -1;
  if (type == "image/jpeg" || type == "image/jpg") rc = vips_jpegload_buffer(buf, data.size(), &out.p, nullptr);
  else if (type == "image/png") rc = vips_pngload_buffer(buf, data.size(), &out.p, nullptr);
  else if (type == "image/webp") rc = vips_webpload_buffer(buf, data.size(), &out.p, nullptr);
  else if (type == "image/gif") rc = vips_gifload_buffer(buf, data.size(), &out.p, "n", 1, nullptr);
  if (rc != 0 || !out.p) {
    vipsError();
    return false;
  }
  return true;
}

// sRGB, 8 bits per band, 3 bands or (when keepAlpha and the picture has one) 4; upright when
// rotate is set.
bool normalise(VipsImage* in, bool keepAlpha, bool rotate, Img& out) {
  // One holder per step, while cur only borrows the latest result, so an early return releases
  // whatever was made. The steps build a lazy pipeline: damaged pixel data may surface only when a
  // caller writes the pixels out.
  Img rotated, srgb, flat, u8, bands;
  VipsImage* cur = in;
  if (rotate) {
    if (vips_autorot(cur, &rotated.p, nullptr) != 0) return false;
    cur = rotated.p;
  }
  if (vips_colourspace(cur, &srgb.p, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return false;
  cur = srgb.p;
  // Comes after the sRGB conversion, so that 255 means white. Flattening also removes the alpha
  // band, which makes the band count below 3.
  if (vips_image_hasalpha(cur) && !keepAlpha) {
    VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
    int rc = vips_flatten(cur, &flat.p, "background", white, nullptr);
    // Released before rc is looked at, so the failure path does not leak the array.
    vips_area_unref(VIPS_AREA(white));
    if (rc != 0) return false;
    cur = flat.p;
  }
  if (vips_image_get_format(cur) != VIPS_FORMAT_UCHAR) {
    if (vips_cast_uchar(cur, &u8.p, nullptr) != 0) return false;
    cur = u8.p;
  }
  int want = vips_image_hasalpha(cur) ? 4 : 3;
  if (cur->Bands != want) {
    if (vips_extract_band(cur, &bands.p, 0, "n", want, nullptr) != 0) return false;
    cur = bands.p;
  }
  // cur may belong to one of the local holders, or be the input itself; the extra reference keeps
  // it alive for out once they are gone.
  g_object_ref(cur);
  out.p = cur;
  return true;
}

struct Surface {
  cairo_surface_t* s = nullptr;
  ~Surface() {
    if (s) cairo_surface_destroy(s);
  }
};

// The decoded pixels as a Cairo image: RGB24, or premultiplied ARGB32 with transparency.
bool toCairo(VipsImage* img, Surface& out) {
  size_t len = 0;
  // Runs the whole pipeline, so a late decoding error shows up here as null. The result is packed
  // without row padding, while Cairo's rows are stride bytes apart, hence the two separate row
  // addresses below.
  auto* px = static_cast<unsigned char*>(vips_image_write_to_memory(img, &len));
  if (!px) return false;
  std::unique_ptr<unsigned char, decltype(&g_free)> hold(px, &g_free);
  int w = vips_image_get_width(img), h = vips_image_get_height(img), bands = img->Bands;
  bool alpha = bands == 4;
  out.s = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(out.s) != CAIRO_STATUS_SUCCESS) return false;
  cairo_surface_flush(out.s);
  unsigned char* dst = cairo_image_surface_get_data(out.s);
  int stride = cairo_image_surface_get_stride(out.s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * stride);
    const unsigned char* src = px + static_cast<size_t>(y) * w * bands;
    for (int x = 0; x < w; ++x, src += bands) {
      uint32_t a = alpha ? src[3] : 255;
      // Cairo expects colour multiplied by alpha: red 200 at alpha 128 becomes 200 * 128 / 255 =
      // 100. At alpha 255 the value is unchanged.
      uint32_t r = src[0] * a / 255, g = src[1] * a / 255, b = src[2] * a / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // Pairs with the flush above: Cairo must be told that its pixels were changed directly.
  cairo_surface_mark_dirty(out.s);
  return true;
}

// Cairo hands over the PDF in pieces; closure is the output string given to writePDF.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// One page of w x h points holding the image at full size.
bool writePDF(cairo_surface_t* image, int w, int h, std::string& out) {
  cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(appendTo, &out, w, h);
  cairo_t* cr = cairo_create(pdf);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_status_t st = cairo_status(cr);
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF through appendTo, so out is complete only now, and the
  // surface status is read afterwards to catch errors from this step. After a failure out may hold
  // part of a file.
  cairo_surface_finish(pdf);
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(pdf);
  cairo_surface_destroy(pdf);
  return st == CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<JpegHeader> jpegHeader(std::string_view data) {
  ensureImageLibrary();
  Img img;  // libvips reads the header here; the pixels are decoded only when asked for
  if (!load(data, "image/jpeg", img)) return std::nullopt;
  JpegHeader h;
  h.width = vips_image_get_width(img.p);
  h.height = vips_image_get_height(img.p);
  h.bands = img.p->Bands;
  // Without the tag the default of 1 stands; asking for a missing field would be an error.
  if (vips_image_get_typeof(img.p, VIPS_META_ORIENTATION))
    vips_image_get_int(img.p, VIPS_META_ORIENTATION, &h.orientation);
  return h;
}

std::optional<std::string> uprightJpeg(std::string_view data, std::string_view contentType, int quality) {
  std::string type = lower(contentType);
  if (type == "image/jpg") type = "image/jpeg";
  if (type != "image/jpeg" && type != "image/png") return std::nullopt;
  ensureImageLibrary();
  auto size = readImageSize(data, type);
  // Checked before any pixel is decoded. The product is taken in 64 bits, since 60,000 x 60,000 is
  // 3.6 billion and overflows an int.
  if (!size || size->width < 1 || size->height < 1 || std::int64_t{size->width} * size->height > kMaxImagePixels)
    return std::nullopt;
  Img loaded, pixels;
  if (!load(data, type, loaded) || !normalise(loaded.p, false, true, pixels)) {
    vipsError();
    return std::nullopt;
  }
  void* buf = nullptr;
  size_t len = 0;
  // The pixels are really decoded here, so this can fail on a damaged picture whose header was
  // fine.
  if (vips_jpegsave_buffer(pixels.p, &buf, &len, "Q", quality, "strip", TRUE, nullptr) != 0) {
    vipsError();
    return std::nullopt;
  }
  std::string out(static_cast<const char*>(buf), len);
  g_free(buf);
  return out;
}

StoredImage imageToPDF(std::string data, std::string_view contentType) {
  std::string type = lower(contentType);
  bool jpeg = type == "image/jpeg" || type == "image/jpg";
  bool png = type == "image/png";
  if (!jpeg && !png && type != "image/webp" && type != "image/gif") return {std::move(data), std::string(contentType)};
  ensureImageLibrary();
  // Moves data out, so it may only be called as the function's return value. Pending libvips error
  // text is logged and cleared on the way.
  auto unchanged = [&](const char* why) {
    logging::Warn("images: pdf conversion skipped", {{"type", type}, {"why", why}, {"err", vipsError()}});
    return StoredImage{std::move(data), std::string(contentType)};
  };
  auto size = readImageSize(data, jpeg ? "image/jpeg" : type);
  if (!size || size->width < 1 || size->height < 1) return unchanged("unreadable header");
  if (std::int64_t{size->width} * size->height > kMaxImagePixels) return unchanged("too many pixels");

  Img loaded, pixels;
  if (!load(data, jpeg ? "image/jpeg" : type, loaded)) return unchanged("decode failed");
  int orientation = 1;
  if (vips_image_get_typeof(loaded.p, VIPS_META_ORIENTATION))
    vips_image_get_int(loaded.p, VIPS_META_ORIENTATION, &orientation);
  // A JPEG already upright is embedded as sent; a turned one, a WebP and a GIF become a new JPEG.
  bool embedAsSent = jpeg && orientation <= 1;
  // Rotation is skipped exactly when the original JPEG bytes are embedded, so the surface has the
  // same dimensions as those bytes. Only a PNG keeps its alpha; the others are laid on white.
  if (!normalise(loaded.p, png, !embedAsSent, pixels)) return unchanged("colour conversion failed");
  std::string jpegBytes;
  // A PNG leaves jpegBytes empty, which is what the test further down relies on to let Cairo
  // compress the pixels itself.
  if (jpeg || !png) {
    if (embedAsSent) {
      // A copy, not a move: a later failure still has to return data unchanged.
      jpegBytes = data;
    } else {
      void* buf = nullptr;
      size_t len = 0;
      if (vips_jpegsave_buffer(pixels.p, &buf, &len, "Q", 85, "strip", TRUE, nullptr) != 0)
        return unchanged("encode failed");
      jpegBytes.assign(static_cast<const char*>(buf), len);
      g_free(buf);
    }
  }
  Surface surface;
  if (!toCairo(pixels.p, surface)) return unchanged("image surface failed");
  if (!jpegBytes.empty()) {
    // Cairo writes these bytes as the page's image instead of compressing the pixels again.
    auto* copy = static_cast<unsigned char*>(g_malloc(jpegBytes.size()));
    std::memcpy(copy, jpegBytes.data(), jpegBytes.size());
    if (cairo_surface_set_mime_data(surface.s, CAIRO_MIME_TYPE_JPEG, copy, jpegBytes.size(), g_free, copy) !=
        CAIRO_STATUS_SUCCESS) {
      g_free(copy);
      return unchanged("mime data refused");
    }
  }
  std::string out;
  // The size comes from the surface, not from the header, because turning can swap the sides: a
  // 4000 x 3000 photo with orientation 6 gives a 3000 x 4000 page.
  int w = cairo_image_surface_get_width(surface.s), h = cairo_image_surface_get_height(surface.s);
  if (!writePDF(surface.s, w, h, out)) return unchanged("pdf write failed");
  return {std::move(out), "application/pdf"};
}

}  // namespace documents
