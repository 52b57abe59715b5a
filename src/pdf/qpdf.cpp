// qpdf in process through its C interface (libqpdf, loaded at first use: a run of the qpdf program
// costs some 50 ms of start-up, several times a letter's drawing), else the qpdf program on files
// in a private temporary folder that is removed afterwards.
#include "pdf/qpdf.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <type_traits>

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

// The few functions of qpdf's C interface (qpdf-c.h) the helpers use, found in libqpdf at first
// use. Every call returns a set of QPDF_WARNINGS (1) and QPDF_ERRORS (2) bits.
namespace capi {

using Data = struct QpdfData*;
using Handle = unsigned int;
constexpr int kErrors = 2;

struct Api {
  Data (*init)();
  void (*cleanup)(Data*);
  int (*readMemory)(Data, const char* description, const char* buffer, unsigned long long size, const char* password);
  int (*emptyPDF)(Data);
  int (*initWriteMemory)(Data);
  int (*write)(Data);
  size_t (*bufferLength)(Data);
  const unsigned char* (*buffer)(Data);
  void (*suppressWarnings)(Data, int);
  void (*decodeLevel)(Data, int);
  int (*numPages)(Data);
  Handle (*pageN)(Data, size_t);
  int (*addPage)(Data, Data from, Handle page, int first);
};

const Api* load() {
  void* lib = ::dlopen("libqpdf.so.29", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  static Api a;
  bool ok = true;
  auto sym = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
    ok = ok && fn != nullptr;
  };
  sym(a.init, "qpdf_init");
  sym(a.cleanup, "qpdf_cleanup");
  sym(a.readMemory, "qpdf_read_memory");
  sym(a.emptyPDF, "qpdf_empty_pdf");
  sym(a.initWriteMemory, "qpdf_init_write_memory");
  sym(a.write, "qpdf_write");
  sym(a.bufferLength, "qpdf_get_buffer_length");
  sym(a.buffer, "qpdf_get_buffer");
  sym(a.suppressWarnings, "qpdf_set_suppress_warnings");
  sym(a.decodeLevel, "qpdf_set_decode_level");
  sym(a.numPages, "qpdf_get_num_pages");
  sym(a.pageN, "qpdf_get_page_n");
  sym(a.addPage, "qpdf_add_page");
  return ok ? &a : nullptr;
}

std::atomic<bool> forceProgram{false};

const Api* api() {
  static const Api* a = load();
  return forceProgram ? nullptr : a;
}

// One qpdf object, its warnings kept off standard error.
struct Doc {
  const Api& a;
  Data d;
  explicit Doc(const Api& api) : a(api), d(api.init()) { a.suppressWarnings(d, 1); }
  ~Doc() { a.cleanup(&d); }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  void check(int rc, const char* step) const {
    if (rc & kErrors) throw QpdfError(std::string("qpdf: ") + step + " failed");
  }
  void read(std::string_view pdf) { check(a.readMemory(d, "input", pdf.data(), pdf.size(), nullptr), "read"); }
  std::string written() {
    check(a.initWriteMemory(d), "write");
    // Streams are copied as they are (qpdf_dl_none): decoding and compressing the embedded fonts
    // again would cost more than all the rest of the rewrite.
    a.decodeLevel(d, 0);
    check(a.write(d), "write");
    return std::string(reinterpret_cast<const char*>(a.buffer(d)), a.bufferLength(d));
  }
};

}  // namespace capi

}  // namespace

std::string normalizePDF(std::string_view pdf) {
  if (const capi::Api* a = capi::api()) {
    capi::Doc doc(*a);
    doc.read(pdf);
    return doc.written();
  }
  TempDir d;
  fs::path in = d.write("in.pdf", pdf), out = d.path / "out.pdf";
  run({in.string(), out.string()});
  return readFile(out);
}

std::string mergePDFs(const std::vector<std::string_view>& pdfs) {
  if (const capi::Api* a = capi::api()) {
    capi::Doc out(*a);
    out.check(a->emptyPDF(out.d), "empty");
    // The sources stay open until the merged file is written: their pages are copied then.
    std::vector<std::unique_ptr<capi::Doc>> sources;
    for (auto pdf : pdfs) {
      auto& src = sources.emplace_back(std::make_unique<capi::Doc>(*a));
      src->read(pdf);
      const int n = a->numPages(src->d);
      if (n < 0) throw QpdfError("qpdf: pages failed");
      for (int i = 0; i < n; ++i) out.check(a->addPage(out.d, src->d, a->pageN(src->d, static_cast<size_t>(i)), 0), "add page");
    }
    return out.written();
  }
  TempDir d;
  std::vector<std::string> args{"--empty", "--pages"};
  for (size_t i = 0; i < pdfs.size(); ++i) args.push_back(d.write("in" + std::to_string(i) + ".pdf", pdfs[i]).string());
  fs::path out = d.path / "out.pdf";
  args.push_back("--");
  args.push_back(out.string());
  run(std::move(args));
  return readFile(out);
}

void useQpdfProgram(bool on) { capi::forceProgram = on; }

int pageCount(std::string_view pdf) {
  if (const capi::Api* a = capi::api()) {
    capi::Doc doc(*a);
    doc.read(pdf);
    const int n = a->numPages(doc.d);
    if (n < 0) throw QpdfError("qpdf: pages failed");
    return n;
  }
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
