/*
 * Reads the icon back byte by byte, runs the browser opener against a small shell script and holds
 * the tray call on a stop signal. The script is named xdg-open and lies in a temporary folder put
 * first on PATH, so it is found before any installed one. The child's exit is handled on a
 * background thread, so the tests poll for the outcome, up to 1000 rounds of 10 ms, before they
 * assert.
 */
#include "runtime/tray.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/runtime_testing.h"

using runtime::testutil::ScopedEnv;
using runtime::testutil::TempDir;
using namespace std::chrono_literals;

namespace {
// Bytes go through uint8_t first because char may be signed, and 0x89 would then fill the upper
// bits.
uint32_t be32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
         uint8_t(s[at + 3]);
}
uint32_t le(const std::string& s, size_t at, int n) {
  uint32_t v = 0;
  // Runs from the last byte down, so the hex bytes 16 00 read as 22.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | uint8_t(s[at + i]);
  return v;
}

// Decodes the icon's PNG (8-bit RGBA, unfiltered rows as written) into RGBA pixels, checking
// every chunk's CRC on the way.
std::string decodePNG(const std::string& png) {
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string idat;
  size_t at = 8;
  bool sawEnd = false;
  // Twelve bytes is the smallest chunk: length, type and CRC with no data.
  while (at + 12 <= png.size()) {
    uint32_t len = be32(png, at);
    std::string type = png.substr(at + 4, 4);
    // The CRC covers type and data, so body takes both.
    std::string body = png.substr(at + 4, 4 + len);
    EXPECT_EQ(be32(png, at + 8 + len), crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())) << type;
    if (type == "IHDR") {
      EXPECT_EQ(png.substr(at + 8, 13), std::string("\0\0\0\x20\0\0\0\x20\x08\x06\0\0\0", 13));
    }
    // PNG lets the compressed stream be split over several IDAT chunks.
    if (type == "IDAT") idat += png.substr(at + 8, len);
    if (type == "IEND") sawEnd = true;
    at += 12 + len;
  }
  EXPECT_TRUE(sawEnd);
  EXPECT_EQ(at, png.size());
  // One filter byte and 128 pixel bytes per row, 4128 in all; uncompress needs the full room up
  // front.
  std::string raw(32 * (1 + 32 * 4), '\0');
  uLongf rawLen = raw.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawLen, reinterpret_cast<const Bytef*>(idat.data()),
                       idat.size()),
            Z_OK);
  EXPECT_EQ(rawLen, raw.size());
  std::string px;
  for (int y = 0; y < 32; ++y) {
    EXPECT_EQ(raw[y * 129], '\0') << "row " << y << " filter";
    px += raw.substr(y * 129 + 1, 128);
  }
  return px;
}

bool zombieChildren() {
  DIR* d = opendir("/proc");
  bool found = false;
  std::string me = std::to_string(getpid());
  while (dirent* e = readdir(d)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    // Entries that are no process, or one that has just ended, have no readable stat line.
    if (!std::getline(stat, line)) continue;
    // The program name stands in brackets and may itself hold ")" or spaces, so the fields are
    // read after the last bracket: "7 (sh) Z 5" gives state Z and parent 5.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state;
    std::string ppid;
    std::istringstream rest(line.substr(close + 2));
    rest >> state >> ppid;
    if (ppid == me && state == 'Z') found = true;
  }
  closedir(d);
  return found;
}
}  // namespace

TEST(HouseIcon, IcoHeaderWrapsOnePNG) {
  std::string ico = runtime::houseIcon();
  ASSERT_GT(ico.size(), 22u);
  EXPECT_EQ(le(ico, 0, 2), 0u);
  EXPECT_EQ(le(ico, 2, 2), 1u);
  EXPECT_EQ(le(ico, 4, 2), 1u);
  EXPECT_EQ(uint8_t(ico[6]), 32);
  EXPECT_EQ(uint8_t(ico[7]), 32);
  EXPECT_EQ(ico[8], 0);
  EXPECT_EQ(ico[9], 0);
  EXPECT_EQ(le(ico, 10, 2), 1u);
  EXPECT_EQ(le(ico, 12, 2), 32u);
  EXPECT_EQ(le(ico, 14, 4), ico.size() - 22);
  EXPECT_EQ(le(ico, 18, 4), 22u);
  EXPECT_EQ(runtime::houseIcon(), ico);
}

TEST(HouseIcon, PixelsDrawTheHouse) {
  std::string ico = runtime::houseIcon();
  std::string px = decodePNG(ico.substr(22));
  ASSERT_EQ(px.size(), 32u * 32u * 4u);
  const std::string blue("\x1d\x4e\xd8\xff", 4), white("\xff\xff\xff\xff", 4);
  auto at = [&](int x, int y) { return px.substr((y * 32 + x) * 4, 4); };
  // Rows 4 and 27 lie just outside the house, row 5 is the tip and row 16 the widest roof line,
  // columns 5 to 26.
  for (int x = 0; x < 32; ++x) {
    EXPECT_EQ(at(x, 4), blue) << "row 4 col " << x;
    EXPECT_EQ(at(x, 16), x >= 5 && x <= 26 ? white : blue) << "row 16 col " << x;
    EXPECT_EQ(at(x, 5), x == 15 || x == 16 ? white : blue) << "row 5 col " << x;
    EXPECT_EQ(at(x, 27), blue) << "row 27 col " << x;
  }
  struct Case {
    int x, y;
    bool isWhite;
  };
  // Points on both sides of the edges: in row 21, column 12 is still wall and column 13 is door.
  for (auto c :
       std::initializer_list<Case>{{15, 24, false}, {13, 21, false}, {18, 26, false}, {12, 21, true}, {19, 26, true},
                                   {13, 20, true},  {8, 17, true},   {23, 26, true},  {7, 17, false}, {24, 26, false},
                                   {14, 6, false},  {15, 6, true},   {16, 6, true},   {17, 6, false}, {13, 7, false},
                                   {14, 7, true},   {17, 7, true},   {18, 7, false},  {4, 16, false}, {27, 16, false},
                                   {0, 0, false},   {31, 31, false}}) {
    EXPECT_EQ(at(c.x, c.y), c.isWhite ? white : blue) << "col " << c.x << " row " << c.y;
  }
}

TEST(OpenBrowser, RunsXdgOpenWithTheURLAndReapsIt) {
  TempDir tmp;
  std::string out = tmp / "args";
  // The script writes to a .tmp name and renames it, so the file appears only when complete. It
  // prints the argument count first, which shows that the url arrived as one argument.
  runtime::writeFile(tmp / "xdg-open",
                     "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + out + ".tmp && mv " + out + ".tmp " + out + "\n",
                     0755);
  ScopedEnv env;
  // The system folders stay on the path because the script calls mv.
  env.set("PATH", tmp.path() + ":/usr/bin:/bin");
  runtime::openBrowser("https://tallowbrook:8443/app/?a=1&b=$(x)");
  for (int i = 0; i < 1000 && !runtime::fileExists(out); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(runtime::readFile(out), "1\nhttps://tallowbrook:8443/app/?a=1&b=$(x)\n");
  bool zombie = true;
  for (int i = 0; i < 1000 && (zombie = zombieChildren()); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(zombie) << "the finished xdg-open must be reaped";
}

TEST(OpenBrowser, FailuresAreLoggedNotThrown) {
  TempDir tmp;
  std::string log;
  logging::SetCapture(&log);
  {
    ScopedEnv env;
    // The folder is still empty, so the spawn itself fails; the script that exits with 3 comes
    // later and takes the other way to the log.
    env.set("PATH", tmp.path());
    EXPECT_NO_THROW(runtime::openBrowser("https://tallowbrook/app/"));
  }
  runtime::writeFile(tmp / "xdg-open", "#!/bin/sh\nexit 3\n", 0755);
  {
    ScopedEnv env;
    env.set("PATH", tmp.path() + ":/usr/bin:/bin");
    runtime::openBrowser("https://tallowbrook/app/");
    for (int i = 0; i < 1000 && log.find("status 3") == std::string::npos; ++i) std::this_thread::sleep_for(10ms);
  }
  // Capture ends before log, a local string, goes away.
  logging::SetCapture(nullptr);
  EXPECT_NE(
      log.find(
          "level=WARN msg=\"tray: could not open browser\" url=https://tallowbrook/app/ err=\"No such file or directory\""),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("err=\"xdg-open exited with status 3\""), std::string::npos) << log;
}

TEST(Tray, BlocksUntilStopped) {
  runtime::StopSignal stop;
  std::atomic<bool> returned{false};
  std::thread main([&] {
    runtime::runTray(stop, "https://tallowbrook");
    returned = true;
  });
  EXPECT_FALSE(stop.WaitFor(20ms));
  EXPECT_FALSE(returned);
  // Stop is called from two threads at once; whichever comes second changes nothing.
  std::thread other([&] { stop.Stop(); });
  stop.Stop();
  other.join();
  main.join();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(stop.Stopped());
  EXPECT_TRUE(stop.WaitFor(0ms));
}
