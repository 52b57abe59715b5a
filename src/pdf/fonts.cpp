// The carried fonts: written to a folder of this user's and added to fontconfig's application
// fonts, so Pango finds Liberation wherever the program runs. The folder is named by the user and
// the fonts' size and is reused by later runs (a process that ends without its exit handlers
// leaves nothing new behind); one that another user could have made is never used.
//
// Each thread that draws has a font map of its own, whose carried fonts are FreeType faces of a
// FreeType library of that thread's: Cairo keeps one font for each font file for the whole
// process and locks it for every run of glyphs drawn with it, so letters drawn at once on several
// threads took turns; a font made from a face is the face's alone.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
// (after FreeType and fontconfig, which it needs)
#include <fontconfig/fcfreetype.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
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

namespace {

// The carried fonts as written to their folder, once: the folder (empty when none could be made),
// and whether each is also there as "own-<name>" (a link to it) for the threads' font maps, which
// leave out every other copy of the carried fonts by name.
struct Written {
  fs::path dir;
  bool own = false;
};

const Written& writtenFonts() {
  static const Written written = [] {
    Written w;
    w.dir = fontFolder();
    if (w.dir.empty()) return w;
    w.own = true;
    for (const auto& f : pdffonts::All()) {
      const fs::path path = w.dir / std::string(f.name), own = w.dir / ("own-" + std::string(f.name));
      std::error_code ec;
      if (fs::file_size(path, ec) != f.data.size()) {
        // Written whole under another name first: a process reading the folder never sees half a font.
        const fs::path part = w.dir / (std::string(f.name) + "." + std::to_string(::getpid()));
        std::ofstream(part, std::ios::binary).write(f.data.data(), static_cast<std::streamsize>(f.data.size()));
        fs::rename(part, path, ec);
      }
      if (!fs::equivalent(own, path, ec)) {
        const fs::path part = w.dir / ("own-" + std::string(f.name) + "." + std::to_string(::getpid()));
        fs::remove(part, ec);
        fs::create_hard_link(path, part, ec);
        if (!ec) fs::rename(part, own, ec);
        if (ec) w.own = false;  // each thread then draws with the shared map
      }
    }
    return w;
  }();
  return written;
}

// What a drawing thread holds for its font map, for the thread's life: the faces stay as long as
// any font Cairo made of them may (Cairo keeps fonts after their last use), so they are not freed
// when the thread ends.
struct ThreadFonts {
  FT_Library library = nullptr;
  PangoFontMap* map = nullptr;
};

// This thread's font map: the system's fonts as fontconfig is set up, less its copies of the
// carried fonts, and the carried fonts from the folder, each with a face of the thread's library.
PangoFontMap* newThreadFontMap(const fs::path& dir, ThreadFonts& t) {
  // Made one at a time: fontconfig's files read once for each thread, not at once.
  static std::mutex making;
  std::lock_guard<std::mutex> lock(making);
  FcConfig* cfg = FcInitLoadConfig();
  if (!cfg) return nullptr;
  std::string rules =
      "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\"><fontconfig><selectfont>"
      "<rejectfont>";
  for (const auto& f : pdffonts::All()) rules += "<glob>*/" + std::string(f.name) + "</glob>";
  rules += "</rejectfont></selectfont></fontconfig>";
  bool ok = FcConfigParseAndLoadFromMemory(cfg, reinterpret_cast<const FcChar8*>(rules.c_str()), FcFalse) &&
            FcConfigBuildFonts(cfg);
  for (const auto& f : pdffonts::All()) {
    const fs::path own = dir / ("own-" + std::string(f.name));
    ok = ok && FcConfigAppFontAddFile(cfg, reinterpret_cast<const FcChar8*>(own.c_str()));
  }
  FcFontSet* carried = ok ? FcConfigGetFonts(cfg, FcSetApplication) : nullptr;
  ok = carried && carried->nfont > 0 && FT_Init_FreeType(&t.library) == 0;
  for (int i = 0; ok && i < carried->nfont; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    FT_Face face = nullptr;
    FcPatternGetInteger(carried->fonts[i], FC_INDEX, 0, &index);
    ok = FcPatternGetString(carried->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
         FT_New_Face(t.library, reinterpret_cast<const char*>(file), index, &face) == 0 &&
         FcPatternAddFTFace(carried->fonts[i], FC_FT_FACE, face);
  }
  if (!ok) {
    FcConfigDestroy(cfg);
    return nullptr;  // (a library made stays the thread's, unused)
  }
  PangoFontMap* map = pango_cairo_font_map_new();
  if (PANGO_IS_FC_FONT_MAP(map)) {
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), cfg);
  } else {
    g_object_unref(map);
    map = nullptr;
  }
  FcConfigDestroy(cfg);  // the map holds its own reference
  return map;
}

}  // namespace

void registerFonts() {
  static std::once_flag once;
  std::call_once(once, [] {
    const fs::path& dir = writtenFonts().dir;
    if (dir.empty()) return;  // the system's own Liberation, if any, still serves
    FcConfig* cfg = FcConfigGetCurrent();
    for (const auto& f : pdffonts::All())
      FcConfigAppFontAddFile(cfg, reinterpret_cast<const FcChar8*>((dir / std::string(f.name)).c_str()));
  });
}

PangoFontMap* threadFontMap() {
  thread_local ThreadFonts fonts;
  thread_local bool tried = false;
  if (fonts.map) return fonts.map;
  registerFonts();
  if (!tried) {
    tried = true;
    if (const Written& w = writtenFonts(); w.own) fonts.map = newThreadFontMap(w.dir, fonts);
  }
  // Without a map of its own, the thread draws with Pango's shared one.
  return fonts.map ? fonts.map : pango_cairo_font_map_get_default();
}

}  // namespace pdf
