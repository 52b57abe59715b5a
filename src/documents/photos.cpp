// Photo slots and the photo road.
#include "documents/photos.h"

#include <malloc.h>
#include <vips/vips.h>

#include <condition_variable>
#include <mutex>

#include "documents/images.h"
#include "runtime/log.h"

namespace documents {
namespace {

// Turns an upload into the bytes to store. ProcessPhoto passes other file types through, judges a
// picture by its header, and takes a PhotoSlot before scaling it and optionally putting it on a
// PDF page. The slots are counted in slotsTaken under slotMu, and slotFree wakes a waiter when one
// returns. A slot's destructor cleans up for the calling thread, so a slot has to end on the
// thread that did the decoding.
std::mutex slotMu;
std::condition_variable slotFree;
int slotsTaken = 0;

std::string photosLower(std::string_view s) {
  std::string out(s.substr(0, s.find(';')));
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isPhotoType(const std::string& t) {
  return t == "image/jpeg" || t == "image/jpg" || t == "image/png" || t == "image/webp" || t == "image/gif";
}

// A WebP or GIF (first frame) larger than maxSide as a JPEG that fits it, shrunk while loading.
std::optional<std::string> shrinkToJpeg(std::string_view data, int maxSide, int quality) {
  VipsImage* thumb = nullptr;
  // VIPS_SIZE_DOWN never enlarges: with maxSide 1920, 4000 x 2000 becomes 1920 x 960. libvips may
  // read the source only when the JPEG is saved, so data must stay valid until then.
  if (vips_thumbnail_buffer(const_cast<char*>(data.data()), data.size(), &thumb, maxSide, "height", maxSide, "size",
                            VIPS_SIZE_DOWN, nullptr) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  VipsImage* flat = nullptr;
  VipsImage* cur = thumb;
  // JPEG has no alpha channel, and flattening without a background would put transparent parts on
  // black. cur only borrows thumb or flat; the two owners are released below whether or not saving
  // worked.
  if (vips_image_hasalpha(cur)) {
    VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
    int rc = vips_flatten(cur, &flat, "background", white, nullptr);
    vips_area_unref(VIPS_AREA(white));
    if (rc == 0) cur = flat;
  }
  void* buf = nullptr;
  size_t len = 0;
  int rc = vips_jpegsave_buffer(cur, &buf, &len, "Q", quality, "strip", TRUE, nullptr);
  if (flat) g_object_unref(flat);
  g_object_unref(thumb);
  if (rc != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  std::string out(static_cast<const char*>(buf), len);
  g_free(buf);
  return out;
}

}  // namespace

std::optional<PhotoSlot> PhotoSlot::Acquire(std::chrono::milliseconds wait) {
  std::unique_lock lock(slotMu);
  // The condition is tested before any waiting, so a wait of 0 is a plain try.
  if (!slotFree.wait_for(lock, wait, [] { return slotsTaken < kPhotoSlots; })) return std::nullopt;
  ++slotsTaken;
  // Moving the temporary into the optional clears its held_. Otherwise its destructor would try to
  // lock slotMu, which is still locked here, and give the slot straight back.
  return PhotoSlot();
}

PhotoSlot::~PhotoSlot() {
  if (!held_) return;
  // What the photo's decoding left behind goes back now, not at the next photo: this thread's
  // libvips buffers (the operation cache keeps nothing: its size is 0), and the heap pages glibc
  // would otherwise keep for reuse.
  vips_thread_shutdown();
  vips_error_clear();
  malloc_trim(0);
  {
    // The count drops after the cleanup above, so the next photo starts once this one's memory has
    // been returned. The lock ends before the notify, letting the woken thread take it at once.
    std::lock_guard lock(slotMu);
    --slotsTaken;
  }
  slotFree.notify_one();
}

int photoSlotsInUse() {
  std::lock_guard lock(slotMu);
  return slotsTaken;
}

std::string tooManyPixelsMessage(std::int64_t megapixels) {
  return "Image too large (" + std::to_string(megapixels) + " megapixels) - maximum is " +
         std::to_string(kMaxImagePixels / 1'000'000);
}

PhotoResult ProcessPhoto(std::string data, std::string_view contentType, const PhotoOptions& opts) {
  PhotoResult r;
  std::string type = photosLower(contentType);
  if (!isPhotoType(type)) {
    r.data = std::move(data);
    r.contentType = std::string(contentType);
    return r;
  }
  auto size = readImageSize(data, type);
  if (!size || size->width < 1 || size->height < 1) {
    r.data = std::move(data);
    r.contentType = std::string(contentType);
    return r;
  }
  // Widened before multiplying: 50,000 x 50,000 is 2,500,000,000, too much for a 32-bit int.
  std::int64_t pixels = std::int64_t{size->width} * size->height;
  if (pixels > kMaxImagePixels) {
    r.refusal = PhotoRefusal::TooManyPixels;
    // Rounded to the nearest million: 50,600,000 pixels give 51. A refused result carries no data.
    r.megapixels = (pixels + 500'000) / 1'000'000;
    return r;
  }
  // Declared before img, so img is destroyed first and its memory is already free when the slot's
  // destructor trims the heap.
  auto slot = PhotoSlot::Acquire(opts.wait);
  if (!slot) {
    logging::Warn("images: all photo slots busy", {{"slots", kPhotoSlots}});
    r.refusal = PhotoRefusal::Busy;
    return r;
  }
  auto img = resizeImageOpts(std::move(data), contentType, opts.maxSide, opts.quality);
  std::string now = photosLower(img.contentType);
  // resizeImageOpts hands WebP and GIF back as they came, so large ones are shrunk here. If that
  // fails, the original bytes go on.
  if ((now == "image/webp" || now == "image/gif") && (size->width > opts.maxSide || size->height > opts.maxSide)) {
    if (auto small = shrinkToJpeg(img.data, opts.maxSide, opts.quality)) {
      img.data = std::move(*small);
      img.contentType = "image/jpeg";
    }
  }
  if (opts.toPDF && img.contentType.size() >= 6 && photosLower(img.contentType).starts_with("image/")) {
    auto pdf = imageToPDF(img.data, img.contentType);
    // imageToPDF returns its input when it cannot convert, so the type tells whether it worked.
    if (pdf.contentType == "application/pdf") {
      img = std::move(pdf);
      r.convertedToPDF = true;
    }
  }
  r.data = std::move(img.data);
  r.contentType = std::move(img.contentType);
  return r;
}

}  // namespace documents
