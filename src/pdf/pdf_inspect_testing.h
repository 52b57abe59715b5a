// What poppler and qpdf read in a generated PDF: its text, its words with their boxes, its fonts
// and page count, and whether qpdf finds it sound.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace pdftest {

inline std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

struct Word {
  int page = 0;                   // from 1
  double xMin, yMin, xMax, yMax;  // points from the top-left corner
  std::string text;
};

struct Inspected {
  std::string text, fonts, info, qdf, sig;  // sig: what pdfsig lists
  std::vector<Word> words;
  int pages = 0;
  int check = -1;  // qpdf --check's exit status
  // The first word with this text (on page, when given).
  const Word* word(const std::string& t, int page = 0) const {
    for (const auto& w : words)
      if (w.text == t && (page == 0 || w.page == page)) return &w;
    return nullptr;
  }
};

inline Inspected inspect(const std::string& bytes) {
  static int n = 0;
  auto path = std::filesystem::temp_directory_path() /
              ("tb-pdftest-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + ".pdf");
  std::ofstream(path, std::ios::binary) << bytes;
  const std::string f = path.string();
  Inspected r;
  r.text = run("pdftotext -layout " + f + " - 2>/dev/null");
  r.fonts = run("pdffonts " + f + " 2>/dev/null");
  r.info = run("pdfinfo " + f + " 2>/dev/null");
  r.sig = run("pdfsig " + f + " 2>&1");
  r.qdf = run("qpdf --qdf --object-streams=disable " + f + " - 2>/dev/null");
  r.check = std::system(("qpdf --check " + f + " >/dev/null 2>&1").c_str());
  std::string bbox = run("pdftotext -bbox " + f + " - 2>/dev/null");
  static const std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  int page = 0;
  size_t pos = 0;
  for (std::string line; pos < bbox.size();) {
    size_t nl = bbox.find('\n', pos);
    line = bbox.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? bbox.size() : nl + 1;
    if (line.find("<page ") != std::string::npos) ++page;
    std::smatch m;
    if (std::regex_search(line, m, word))
      r.words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
  }
  r.pages = page;
  std::filesystem::remove(path);
  return r;
}

inline double mm(double pt) { return pt * 25.4 / 72.0; }

}  // namespace pdftest
