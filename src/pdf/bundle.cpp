// The evidence bundle's merge and stamps through qpdf's C++ interface.
#include "pdf/bundle.h"

#include <fmt/format.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <array>
#include <memory>

#include "pdf/letter.h"
#include "pdf/qpdf.h"

namespace pdf {
namespace {

// Helvetica's advance widths (1/1000 em) of the printable ASCII characters 32..126.
constexpr std::array<int, 95> kHelvetica = {278, 278, 355, 556, 556,  889, 667, 191, 333, 333, 389, 584, 278, 333,
                                            278, 278, 556, 556, 556,  556, 556, 556, 556, 556, 556, 556, 278, 278,
                                            584, 584, 584, 556, 1015, 667, 667, 722, 722, 667, 611, 778, 722, 278,
                                            500, 667, 556, 833, 722,  778, 667, 778, 722, 667, 611, 722, 667, 944,
                                            667, 667, 611, 278, 278,  278, 469, 556, 333, 556, 556, 500, 556, 556,
                                            278, 556, 556, 222, 222,  500, 222, 833, 556, 556, 556, 556, 333, 500,
                                            278, 556, 500, 722, 500,  500, 500, 334, 260, 334, 584};

// All in points. The font size is written again as a literal in stampFile's Tf operator, so the
// two must change together or the right stamp's measured width no longer fits its text.
constexpr double kStampPt = 8, kInsetPt = 15, kDownPt = 8;
constexpr double kPtPerMM = 72.0 / 25.4;

// The text as a PDF string of printable ASCII (anything else becomes "?").
std::string asciiOf(std::string_view s) {
  std::string out;
  for (unsigned char c : sanitizePDF(s)) {
    // Only the lead byte of a multi-byte character reaches the next line, so each such character
    // gives one "?" instead of one for each byte.
    if (c >= 0x80 && (c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte
    out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  return out;
}

// Takes only what asciiOf returns: the table is indexed by the character less 32 with no range
// check. "pg 1 of 3" adds up to 3892 thousandths of an em, which at 8 pt is 31.136 pt.
double widthPt(std::string_view ascii) {
  double w = 0;
  for (unsigned char c : ascii) w += kHelvetica[c - 32];
  return w * kStampPt / 1000;
}

// In a PDF literal string an unmatched parenthesis would move the string's end and spoil the
// operators after it, so "a)" is written as (a\)).
std::string pdfString(std::string_view ascii) {
  std::string out = "(";
  for (char c : ascii) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// Runs f and hands back its result. A QpdfError raised inside passes through unchanged, so its
// message is not prefixed twice; any other standard exception becomes a QpdfError that names the
// step.
template <class F>
auto guarded(const char* step, F&& f) {
  try {
    return f();
  } catch (const QpdfError&) {
    throw;
  } catch (const std::exception& e) {
    throw QpdfError(std::string("qpdf: ") + step + ": " + e.what());
  }
}

// The document keeps reading from its file after this returns, so it must outlive every use of its
// pages, up to the end of the write.
std::unique_ptr<QPDF> open(const std::string& path) {
  auto q = std::make_unique<QPDF>();
  q->setSuppressWarnings(true);
  q->processFile(path.c_str());
  return q;
}

double num(QPDFObjectHandle box, int i) { return box.getArrayItem(i).getNumericValue(); }

}  // namespace

std::pair<std::string, std::string> stampTexts(const std::vector<ExhibitRange>& ranges, int page, int total) {
  std::string left;
  for (const auto& r : ranges) {
    // Both ends are inclusive and the first range that holds the page wins. For a range of pages 4
    // to 6, page 5 gives n = 5 - 4 + 1 = 2 and of = 6 - 4 + 1 = 3.
    if (page < r.StartPage || page > r.EndPage) continue;
    const int n = page - r.StartPage + 1, of = r.EndPage - r.StartPage + 1;
    left = r.Letter.empty() ? fmt::format("{} - pg {} of {}", r.Name, n, of)
                            : fmt::format("Exhibit {} - pg {} of {}", r.Letter, n, of);
    break;
  }
  return {sanitizePDF(left), fmt::format("pg {} of {}", page, total)};
}

int pageCountFile(const std::string& path) {
  return guarded("page count", [&] {
    auto q = open(path);
    return static_cast<int>(QPDFPageDocumentHelper(*q).getAllPages().size());
  });
}

// Adds the JPEG to the first page as an image resource, then appends the operators that draw it.
// The bytes are stored still compressed, so the pixel size and component count passed in must be
// the JPEG's own: they go into the image's dictionary as given.
void jpegPageFile(std::string_view captionPage, std::string_view jpeg, int pixelsW, int pixelsH, int components,
                  double xMM, double yMM, double wMM, double hMM, const std::string& outPath) {
  guarded("picture page", [&] {
    QPDF q;
    q.setSuppressWarnings(true);
    // qpdf reads from this buffer without copying it, so captionPage must stay alive until the
    // write below is done.
    q.processMemoryFile("caption", captionPage.data(), captionPage.size());
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    if (pages.empty()) throw QpdfError("qpdf: picture page: no page");
    QPDFObjectHandle img = QPDFObjectHandle::newStream(&q);
    img.replaceStreamData(std::string(jpeg), QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = img.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(pixelsW));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(pixelsH));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(components == 1 ? "/DeviceGray" : "/DeviceRGB"));
    QPDFPageObjectHelper page = pages.front();
    // The true gives the page its own copy of resources that are inherited or shared, so the new
    // entry does not reach other pages.
    QPDFObjectHandle res = page.getAttribute("/Resources", true);
    if (!res.isDictionary()) {
      res = QPDFObjectHandle::newDictionary();
      page.getObjectHandle().replaceKey("/Resources", res);
    }
    QPDFObjectHandle xobj = res.getKey("/XObject");
    if (!xobj.isDictionary()) {
      xobj = QPDFObjectHandle::newDictionary();
      res.replaceKey("/XObject", xobj);
    }
    xobj.replaceKey("/TBPhoto", img);
    // PDF measures upwards from the bottom, so the picture's lower edge is the page height less
    // yMM + hMM. On an A4 page of 841.89 pt, y = 50 and h = 100 put it at 841.89 - 425.197 =
    // 416.693 pt. This counts on the media box starting at 0.
    const double pageH = num(page.getMediaBox(), 3);
    const std::string content = fmt::format("q {:.3f} 0 0 {:.3f} {:.3f} {:.3f} cm /TBPhoto Do Q\n", wMM * kPtPerMM,
                                            hMM * kPtPerMM, xMM * kPtPerMM, pageH - (yMM + hMM) * kPtPerMM);
    page.addPageContents(QPDFObjectHandle::newStream(&q, content), false);
    QPDFWriter w(q, outPath.c_str());
    w.setStreamDataMode(qpdf_s_preserve);
    w.write();
  });
}

void mergeFiles(const std::vector<std::string>& paths, const std::string& outPath) {
  guarded("merge", [&] {
    QPDF out;
    out.setSuppressWarnings(true);
    out.emptyPDF();
    QPDFPageDocumentHelper outPages(out);
    // The sources stay open until the merged file is written: their streams are read then.
    std::vector<std::unique_ptr<QPDF>> sources;
    for (const auto& p : paths) {
      // Each source is held by pointer, so its address stays the same when the vector grows.
      sources.push_back(open(p));
      for (auto& page : QPDFPageDocumentHelper(*sources.back()).getAllPages()) outPages.addPage(page, false);
    }
    QPDFWriter w(out, outPath.c_str());
    w.setStreamDataMode(qpdf_s_preserve);
    w.write();
  });
}

// One font and one opacity state are made for the whole file and linked from each page's
// resources. outPath must be a different file from inPath, whose streams are still being read
// during the write. The total is printed as given, not checked against the pages found.
void stampFile(const std::string& inPath, const std::vector<ExhibitRange>& ranges, int total,
               const std::string& outPath) {
  guarded("stamps", [&] {
    auto in = open(inPath);
    QPDF& out = *in;
    QPDFObjectHandle font = out.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle gs = out.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /ExtGState /ca 0.6 /CA 0.6 >>"));
    auto pages = QPDFPageDocumentHelper(out).getAllPages();
    int n = 0;
    for (auto& page : pages) {
      ++n;
      auto [leftText, rightText] = stampTexts(ranges, n, total);
      QPDFObjectHandle res = page.getAttribute("/Resources", true);
      if (!res.isDictionary()) {
        res = QPDFObjectHandle::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", res);
      }
      for (auto [key, name, obj] :
           {std::tuple{"/Font", "/TBStampF", font}, std::tuple{"/ExtGState", "/TBStampGS", gs}}) {
        QPDFObjectHandle d = res.getKey(key);
        if (!d.isDictionary()) {
          d = QPDFObjectHandle::newDictionary();
          res.replaceKey(key, d);
        } else if (d.isIndirect()) {
          // A dictionary held by reference may serve other pages too, so the stamp's name goes
          // into a copy that belongs to this page.
          d = d.shallowCopy();
          res.replaceKey(key, d);
        }
        d.replaceKey(name, obj);
      }
      // The visible box and its turn: stamps are placed on the page as it is shown.
      QPDFObjectHandle box = page.getCropBox(false, false);
      const double llx = num(box, 0), lly = num(box, 1), urx = num(box, 2), ury = num(box, 3);
      int rotate = 0;
      if (QPDFObjectHandle r = page.getAttribute("/Rotate", false); r.isInteger())
        rotate = ((r.getIntValueAsInt() % 360) + 360) % 360;
      const double w = urx - llx, h = ury - lly;
      // A quarter turn swaps the sides: a 612 x 792 page turned by 90 is shown 792 wide and 612
      // high.
      const double shownW = rotate % 180 ? h : w, shownH = rotate % 180 ? w : h;
      std::string cm;
      // Each matrix takes coordinates of the page as shown, from its lower left corner, to the
      // page's own. For 612 x 792 turned by 90, the shown top left (0, 612) lands on (0, 0).
      switch (rotate) {
        case 90: cm = fmt::format("0 1 -1 0 {:.3f} {:.3f} cm", urx, lly); break;
        case 180: cm = fmt::format("-1 0 0 -1 {:.3f} {:.3f} cm", urx, ury); break;
        case 270: cm = fmt::format("0 -1 1 0 {:.3f} {:.3f} cm", llx, ury); break;
        default: cm = fmt::format("1 0 0 1 {:.3f} {:.3f} cm", llx, lly);
      }
      const double baseline = shownH - kDownPt - kStampPt * 0.718;  // the cap height below the top offset
      // The first Q closes the q put before the page's content further down, so a matrix or colour
      // left by that content does not affect the stamp. The newline keeps it apart from the
      // content's last operator.
      std::string stamp = "\nQ\nq " + cm + " /TBStampGS gs 0.4 0.4 0.4 rg BT /TBStampF 8 Tf ";
      if (!leftText.empty()) {
        const std::string a = asciiOf(leftText);
        stamp += fmt::format("1 0 0 1 {:.3f} {:.3f} Tm {} Tj ", kInsetPt, baseline, pdfString(a));
      }
      const std::string b = asciiOf(rightText);
      // Right-aligned by measured width: on a page shown 612 wide, "pg 1 of 3" starts at 612 - 15
      // - 31.136 = 565.864. Tm sets an absolute position, so the left stamp does not shift it.
      stamp +=
          fmt::format("1 0 0 1 {:.3f} {:.3f} Tm {} Tj ET Q\n", shownW - kInsetPt - widthPt(b), baseline, pdfString(b));
      // True puts this stream before the existing content and false puts the stamp after it. The
      // two belong together, as the q here is closed by the stamp's first Q.
      page.addPageContents(QPDFObjectHandle::newStream(&out, "q\n"), true);
      page.addPageContents(QPDFObjectHandle::newStream(&out, stamp), false);
    }
    QPDFWriter w(out, outPath.c_str());
    w.setStreamDataMode(qpdf_s_preserve);
    w.write();
  });
}

}  // namespace pdf
