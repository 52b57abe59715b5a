// The carried fonts: written to a folder of this user's and added to fontconfig's application
// fonts, so Pango finds Liberation wherever the program runs. The folder is named by the user and
// the fonts' size and is reused by later runs (a process that ends without its exit handlers
// leaves nothing new behind); one that another user could have made is never used.
#include <fontconfig/fontconfig.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <string>

#include "pdf/letter.h"
#include "runtime/embed.h"

namespace pdffonts {
std::span<const embed::File> All();
}

namespace pdf {
namespace {

namespace fs = std::filesystem;

// The shared folder when it is this user's alone (made here when missing); else a new private one.
fs::path fontFolder() {
  std::size_t total = 0;
  for (const auto& f : pdffonts::All()) total += f.data.size();
  const fs::path shared =
      fs::temp_directory_path() / ("tb-fonts-" + std::to_string(::getuid()) + "-" + std::to_string(total));
  ::mkdir(shared.c_str(), 0700);
  struct stat st {};
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
    return shared;
  std::string tmpl = (fs::temp_directory_path() / "tb-fonts-XXXXXX").string();
  return ::mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
}

}  // namespace

void registerFonts() {
  static std::once_flag once;
  std::call_once(once, [] {
    const fs::path dir = fontFolder();
    if (dir.empty()) return;  // the system's own Liberation, if any, still serves
    FcConfig* cfg = FcConfigGetCurrent();
    for (const auto& f : pdffonts::All()) {
      const fs::path path = dir / std::string(f.name);
      std::error_code ec;
      if (fs::file_size(path, ec) != f.data.size()) {
        // Written whole under another name first: a process reading the folder never sees half a font.
        const fs::path part = dir / (std::string(f.name) + "." + std::to_string(::getpid()));
        std::ofstream(part, std::ios::binary).write(f.data.data(), static_cast<std::streamsize>(f.data.size()));
        fs::rename(part, path, ec);
      }
      FcConfigAppFontAddFile(cfg, reinterpret_cast<const FcChar8*>(path.c_str()));
    }
  });
}

}  // namespace pdf
