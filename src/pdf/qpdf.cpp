// qpdf run as a program on files in a private temporary folder that is removed afterwards.
#include "pdf/qpdf.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace pdf {
namespace {

namespace fs = std::filesystem;

// A folder only this process can read, gone with the object.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tb-qpdf-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw QpdfError(std::string("qpdf: temp folder: ") + std::strerror(errno));
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path write(const std::string& name, std::string_view data) const {
    fs::path p = path / name;
    std::ofstream out(p, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw QpdfError("qpdf: write " + name);
    return p;
  }
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw QpdfError("qpdf: no output");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs qpdf with args; its standard output goes to outFile (else nowhere), its errors nowhere.
// Exit 0 is success; warnings exit 0 too (--warning-exit-0).
void run(std::vector<std::string> args, const fs::path& outFile = {}) {
  args.insert(args.begin(), {"qpdf", "--warning-exit-0"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "qpdf", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw QpdfError(std::string("qpdf: start: ") + std::strerror(rc));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw QpdfError(std::string("qpdf: wait: ") + std::strerror(errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw QpdfError("qpdf: exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
}

}  // namespace

std::string normalizePDF(std::string_view pdf) {
  TempDir d;
  fs::path in = d.write("in.pdf", pdf), out = d.path / "out.pdf";
  run({in.string(), out.string()});
  return readFile(out);
}

std::string mergePDFs(const std::vector<std::string_view>& pdfs) {
  TempDir d;
  std::vector<std::string> args{"--empty", "--pages"};
  for (size_t i = 0; i < pdfs.size(); ++i) args.push_back(d.write("in" + std::to_string(i) + ".pdf", pdfs[i]).string());
  fs::path out = d.path / "out.pdf";
  args.push_back("--");
  args.push_back(out.string());
  run(std::move(args));
  return readFile(out);
}

int pageCount(std::string_view pdf) {
  TempDir d;
  fs::path in = d.write("in.pdf", pdf), out = d.path / "n.txt";
  run({"--show-npages", in.string()}, out);
  std::string n = readFile(out);
  char* end = nullptr;
  long v = std::strtol(n.c_str(), &end, 10);
  if (end == n.c_str() || v < 0) throw QpdfError("qpdf: page count unreadable");
  return static_cast<int>(v);
}

}  // namespace pdf
