// The carried fonts: written once per process to a private folder and added to fontconfig's
// application fonts, so Pango finds Liberation wherever the program runs.
#include <fontconfig/fontconfig.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>

#include "pdf/letter.h"
#include "runtime/embed.h"

namespace pdffonts {
std::span<const embed::File> All();
}

namespace pdf {
namespace {

std::filesystem::path& fontDir() {
  static std::filesystem::path dir;
  return dir;
}

void removeFontDir() {
  std::error_code ec;
  if (!fontDir().empty()) std::filesystem::remove_all(fontDir(), ec);
}

}  // namespace

void registerFonts() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tb-fonts-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;  // the system's own Liberation, if any, still serves
    fontDir() = tmpl;
    std::atexit(removeFontDir);
    FcConfig* cfg = FcConfigGetCurrent();
    for (const auto& f : pdffonts::All()) {
      auto path = fontDir() / std::string(f.name);
      std::ofstream(path, std::ios::binary).write(f.data.data(), static_cast<std::streamsize>(f.data.size()));
      FcConfigAppFontAddFile(cfg, reinterpret_cast<const FcChar8*>(path.c_str()));
    }
  });
}

}  // namespace pdf
