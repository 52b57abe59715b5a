// Tray stand-in, browser opener and the house icon.
#include "runtime/tray.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/log.h"

extern char** environ;

namespace runtime {
namespace {

// PNG stores integers with the high byte first: 32 becomes 00 00 00 20 in hex.
void putBE32(std::string& out, uint32_t v) {
  out += char(v >> 24);
  out += char((v >> 16) & 0xff);
  out += char((v >> 8) & 0xff);
  out += char(v & 0xff);
}
// ICO fields put the low byte first, so 32 becomes 20 00 in hex.
void putLE16(std::string& out, uint16_t v) {
  out += char(v & 0xff);
  out += char(v >> 8);
}
void putLE32(std::string& out, uint32_t v) {
  putLE16(out, uint16_t(v & 0xffff));
  putLE16(out, uint16_t(v >> 16));
}

// The length counts data alone, but the CRC covers type and data, so the two are joined first. A
// chunk without data, such as IEND, takes 12 bytes.
void pngChunk(std::string& out, const char type[5], const std::string& data) {
  putBE32(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  putBE32(out,
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// houseIcon writes the size again as a literal 32 and the drawing uses fixed coordinates, so a new
// value here needs both changed.
constexpr int kSize = 32;

// Straight RGBA, rows from the top.
std::vector<uint8_t> housePixels() {
  std::vector<uint8_t> px(kSize * kSize * 4);
  // There is no bounds check: x and y must lie in 0 to 31.
  auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &px[(y * kSize + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = 0xff;
  };
  auto blue = [&](int x, int y) { set(x, y, 0x1d, 0x4e, 0xd8); };
  auto white = [&](int x, int y) { set(x, y, 0xff, 0xff, 0xff); };
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) blue(x, y);
  for (int y = 5; y <= 16; ++y) {  // roof
    // h widens the roof on both sides of columns 15 and 16: row 5 gives 0 (two pixels), row 7
    // gives 20 / 11 = 1, and row 16 gives 10 (columns 5 to 26).
    int h = (10 * y - 50) / 11;
    for (int x = 15 - h; x <= 16 + h; ++x) white(x, y);
  }
  for (int y = 17; y <= 26; ++y)  // walls
    for (int x = 8; x <= 23; ++x) white(x, y);
  // Painted after the walls, since later pixels overwrite earlier ones.
  for (int y = 21; y <= 26; ++y)  // door
    for (int x = 13; x <= 18; ++x) blue(x, y);
  return px;
}

std::string encodePNG(const std::vector<uint8_t>& px) {
  std::string raw;
  for (int y = 0; y < kSize; ++y) {
    raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(&px[y * kSize * 4]), kSize * 4);
  }
  // zlen goes in as the room available, the worst case for 32 rows of 129 bytes, and comes out as
  // the length used, hence the resize below.
  uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
  std::string z(zlen, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("tray: icon compression failed");
  }
  z.resize(zlen);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  putBE32(ihdr, kSize);
  putBE32(ihdr, kSize);
  ihdr += char(8);               // bits per channel
  ihdr += char(6);               // colour type: RGBA
  ihdr += std::string(3, '\0');  // compression, filter, interlace
  pngChunk(png, "IHDR", ihdr);
  pngChunk(png, "IDAT", z);
  pngChunk(png, "IEND", "");
  return png;
}

}  // namespace

void runTray(StopSignal& stop, [[maybe_unused]] const std::string& siteURL) { stop.Wait(); }

void openBrowser(const std::string& url) {
  std::string prog = "xdg-open";
  // No shell is involved, so "&" or "$(x)" in the url reaches the program unchanged.
  char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so rc and not errno is turned into text.
  int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    logging::Warn("tray: could not open browser", {{"url", url}, {"err", std::strerror(rc)}});
    return;
  }
  // pid and url are copied because the thread may outlive this call. If waitpid fails for another
  // reason than EINTR, status stays 0 and nothing is logged.
  std::thread([pid, url] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      logging::Warn("tray: could not open browser",
                    {{"url", url}, {"err", "xdg-open exited with status " + std::to_string(WEXITSTATUS(status))}});
    }
  }).detach();
}

std::string houseIcon() {
  std::string png = encodePNG(housePixels());
  std::string ico;
  putLE16(ico, 0);   // reserved
  putLE16(ico, 1);   // icon
  putLE16(ico, 1);   // one image
  ico += char(32);   // width
  ico += char(32);   // height
  ico += char(0);    // colour count
  ico += char(0);    // reserved
  putLE16(ico, 1);   // colour planes
  putLE16(ico, 32);  // bits per pixel
  putLE32(ico, static_cast<uint32_t>(png.size()));
  // The image starts after the 6-byte header and the 16-byte entry.
  putLE32(ico, 22);
  return ico + png;
}

}  // namespace runtime
