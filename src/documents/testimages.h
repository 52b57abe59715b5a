// For tests: small encoded pictures made on the spot, and a PNG whose header claims an enormous size.
#pragma once
#include <string>

namespace documents::testimages {

// A JPEG of the given size with noise (so it does not compress to nothing); orientation is the EXIF
// orientation tag to write (0: none).
std::string Jpeg(int width, int height, int orientation = 0);
// A PNG of the given size: flat black (tiny) or noise (large); alpha adds a fourth band.
std::string Png(int width, int height, bool noise, bool alpha = false);
// A PNG of a few hundred bytes whose header says width x height: valid signature and header chunk,
// then a data chunk that decodes to almost nothing.
std::string PngBomb(int width, int height);

}  // namespace documents::testimages
