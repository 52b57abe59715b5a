// The one road every uploaded photo takes on the server: its pixel count read from the header and
// refused above kMaxImagePixels, then scaling (and, for the document library, the one-page PDF)
// inside one of a few process-wide slots, after which libvips' buffers and the freed heap go back
// to the system, so memory returns to idle between photos.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace documents {

// Photos decoded at the same moment, process-wide.
inline constexpr int kPhotoSlots = 2;

// Holds one slot; giving it back frees the thread's libvips buffers and trims the heap.
class PhotoSlot {
 public:
  // A slot, waiting up to `wait` for one to come free; none when all stay taken.
  static std::optional<PhotoSlot> Acquire(std::chrono::milliseconds wait);
  PhotoSlot(PhotoSlot&& o) noexcept : held_(o.held_) { o.held_ = false; }
  PhotoSlot& operator=(PhotoSlot&&) = delete;
  ~PhotoSlot();

 private:
  PhotoSlot() : held_(true) {}
  bool held_;
};

// Slots in use now (for tests and metrics).
int photoSlotsInUse();

enum class PhotoRefusal {
  None,
  TooManyPixels,  // the header claims more than kMaxImagePixels
  Busy,           // no slot came free in time: answer 503 with Retry-After
};

struct PhotoOptions {
  int maxSide = 1920;
  int quality = 80;
  bool toPDF = false;  // the document library stores photos as one-page PDFs
  std::chrono::milliseconds wait{8000};
};

struct PhotoResult {
  std::string data;
  std::string contentType;
  PhotoRefusal refusal = PhotoRefusal::None;
  std::int64_t megapixels = 0;  // of a refused picture, rounded
  bool convertedToPDF = false;
};

// Anything but a JPEG, PNG, WebP or GIF (contentType is the sniffed type) comes back unchanged
// without taking a slot, as does a picture whose header cannot be read. A picture is scaled to
// fit maxSide (JPEG and PNG by resizeImageOpts; a WebP or GIF larger than maxSide becomes a
// JPEG too, so no picture reaches the PDF step at full camera size) and, with toPDF, put on a PDF
// page by imageToPDF.
PhotoResult ProcessPhoto(std::string data, std::string_view contentType, const PhotoOptions& opts);

// "Image too large (N megapixels) - maximum is 50".
std::string tooManyPixelsMessage(std::int64_t megapixels);

}  // namespace documents
