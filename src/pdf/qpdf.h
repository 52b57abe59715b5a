// What the system asks of qpdf, the PDF processor, on PDFs held in memory: a clean rewrite of a
// file (cairo's link annotations leave a file that strict readers call damaged), the pages of
// several files in order as one file, and a file's page count, all in memory through libqpdf.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// qpdf could not read or write a file; the text begins "qpdf: ".
class QpdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file rewritten by qpdf (warnings about repaired damage are accepted).
std::string normalizePDF(std::string_view pdf);
// The pages of each file, in the order given, as one file.
std::string mergePDFs(const std::vector<std::string_view>& pdfs);
// The number of pages of the file.
int pageCount(std::string_view pdf);

}  // namespace pdf
