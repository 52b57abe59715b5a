// qpdf in process through its C interface (libqpdf): a run of the qpdf program would cost some
// 50 ms of start-up, several times a letter's drawing.
#include "pdf/qpdf.h"

#include <qpdf/qpdf-c.h>

#include <memory>
#include <string>

namespace pdf {
namespace {

// One qpdf object, its warnings kept off standard error. Every call returns a set of QPDF_WARNINGS
// and QPDF_ERRORS bits; warnings about repaired damage are accepted.
struct Doc {
  qpdf_data d;
  Doc() : d(qpdf_init()) { qpdf_set_suppress_warnings(d, QPDF_TRUE); }
  ~Doc() { qpdf_cleanup(&d); }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  void check(QPDF_ERROR_CODE rc, const char* step) const {
    if (rc & QPDF_ERRORS) throw QpdfError(std::string("qpdf: ") + step + " failed");
  }
  void read(std::string_view pdf) { check(qpdf_read_memory(d, "input", pdf.data(), pdf.size(), nullptr), "read"); }
  int pages() const {
    const int n = qpdf_get_num_pages(d);
    if (n < 0) throw QpdfError("qpdf: pages failed");
    return n;
  }
  std::string written() {
    check(qpdf_init_write_memory(d), "write");
    // Streams are copied as they are: decoding and compressing the embedded fonts again would
    // cost more than all the rest of the rewrite.
    qpdf_set_decode_level(d, qpdf_dl_none);
    check(qpdf_write(d), "write");
    return std::string(reinterpret_cast<const char*>(qpdf_get_buffer(d)), qpdf_get_buffer_length(d));
  }
};

}  // namespace

std::string normalizePDF(std::string_view pdf) {
  Doc doc;
  doc.read(pdf);
  return doc.written();
}

std::string mergePDFs(const std::vector<std::string_view>& pdfs) {
  Doc out;
  out.check(qpdf_empty_pdf(out.d), "empty");
  // The sources stay open until the merged file is written: their pages are copied then.
  std::vector<std::unique_ptr<Doc>> sources;
  for (auto pdf : pdfs) {
    auto& src = sources.emplace_back(std::make_unique<Doc>());
    src->read(pdf);
    const int n = src->pages();
    for (int i = 0; i < n; ++i)
      out.check(qpdf_add_page(out.d, src->d, qpdf_get_page_n(src->d, static_cast<size_t>(i)), QPDF_FALSE), "add page");
  }
  return out.written();
}

int pageCount(std::string_view pdf) {
  Doc doc;
  doc.read(pdf);
  return doc.pages();
}

}  // namespace pdf
