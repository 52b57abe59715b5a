// Photos as they are stored: the size read from an image's header before anything is decoded (so a
// small file that claims an enormous picture is refused), and scaling of large JPEG and PNG photos
// to JPEG with their EXIF orientation applied. Uses libvips, kept out of this header.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace documents {

// The most pixels an uploaded photo may have (an 8,660 x 5,773 picture, well beyond any camera a
// landlord uses); more is refused unread, so one photo never costs hundreds of megabytes to decode.
inline constexpr std::int64_t kMaxImagePixels = 50'000'000;

// Starts libvips once (small cache, two worker threads per operation); every function here calls it.
void ensureImageLibrary();

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The width and height of a JPEG, PNG, WebP or GIF from its header alone (contentType is the
// sniffed type); none when the type is another or the header cannot be read.
std::optional<ImageSize> readImageSize(std::string_view data, std::string_view contentType);

struct StoredImage {
  std::string data;
  std::string contentType;
};

// A JPEG or PNG ("image/jpeg", "image/jpg", "image/png", any case) wider or taller than maxSide,
// or larger than 307,200 bytes, is turned upright by its EXIF orientation, scaled to fit maxSide by
// maxSide (never enlarged) and re-encoded as JPEG at the given quality. Any other input, and any
// decoding or encoding failure, comes back unchanged.
StoredImage resizeImageOpts(std::string data, std::string_view contentType, int maxSide, int quality);
// A one-page PDF whose page is the picture's pixels in points (a 1920 x 1440 photo gives a
// 1920 x 1440 pt page). A JPEG is embedded byte for byte (turned upright first when its EXIF
// orientation says so, then re-encoded); a PNG keeps its transparency as a soft mask; a GIF (its
// first frame) or WebP is embedded as a JPEG of quality 85. Any other type, a picture of more than
// kMaxImagePixels, and any decoding or writing failure come back unchanged.
StoredImage imageToPDF(std::string data, std::string_view contentType);

// What a JPEG's header says, read without decoding its pixels.
struct JpegHeader {
  int width = 0;
  int height = 0;
  int bands = 0;        // 1 gray, 3 colour, 4 CMYK
  int orientation = 1;  // the EXIF orientation; 1 upright
};
std::optional<JpegHeader> jpegHeader(std::string_view data);
// A JPEG or PNG (of at most kMaxImagePixels) turned upright by its EXIF orientation, laid on white
// and encoded as an sRGB JPEG at the given quality; nothing when it cannot be decoded.
std::optional<std::string> uprightJpeg(std::string_view data, std::string_view contentType, int quality);
// Any picture libvips reads (a GIF's first frame, WebP, BMP where a loader exists) as a JPEG of at
// most maxSide on either side; none when it cannot be read or written.
std::optional<std::string> imageAsJpeg(std::string_view data, int maxSide, int quality);

// resizeImageOpts at 1920 pixels and quality 80.
StoredImage resizeImage(std::string data, std::string_view contentType);

}  // namespace documents
