// The evidence bundle's PDF work on files, so a bundle of hundreds of pages never sits in memory
// whole: page counts, a one-page picture exhibit, and the merge of the parts with every page
// stamped (exhibit and page numbers) in one pass, all through libqpdf, which reads the parts'
// streams from their files as it writes.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdf {

// A run of pages of the bundle: an exhibit (its letter) or the statement or contents (no letter).
struct ExhibitRange {
  std::string Letter;
  std::string Name;
  int StartPage = 0;  // from 1, inclusive
  int EndPage = 0;
};

// The two stamps of page p of total: left "Exhibit A - pg 2 of 3" (or "<Name> - pg 1 of 2"; empty
// for a page in no range), right "pg p of total".
std::pair<std::string, std::string> stampTexts(const std::vector<ExhibitRange>& ranges, int page, int total);

// The pages of the PDF file. Throws QpdfError.
int pageCountFile(const std::string& path);

// A picture page: the A4 page of captionPage (a PDF drawn by the letter kit) with a JPEG (raw
// bytes, DCT; 1 gray or 3 RGB components) placed at x, y (mm from the top-left) as w x h mm,
// written to outPath. Throws QpdfError.
void jpegPageFile(std::string_view captionPage, std::string_view jpeg, int pixelsW, int pixelsH, int components,
                  double xMM, double yMM, double wMM, double hMM, const std::string& outPath);

// The files' pages in order as one file at outPath. Throws QpdfError.
void mergeFiles(const std::vector<std::string>& paths, const std::string& outPath);
// The file with every page stamped in one pass (Helvetica 8 pt, #666666 at opacity 0.6, 15 pt in
// from each top corner of the page's own visible box and 8 pt down, over the content), written to
// outPath. Throws QpdfError.
void stampFile(const std::string& inPath, const std::vector<ExhibitRange>& ranges, int total,
               const std::string& outPath);

}  // namespace pdf
