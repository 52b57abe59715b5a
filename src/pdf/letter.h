// The A4 letter kit every generated letter, notice, receipt, agreement and certificate draws with:
// a page measured in millimetres from the top-left corner (20 mm left, top and right margins unless set, a
// page break below 276.9975 mm), one write position that each operation moves down, cells whose
// text sits at a fixed baseline (y + h/2 + 0.3 x size) 1.000125 mm in from the cell's side, and
// justified paragraphs broken at spaces only. Liberation Sans and Mono (the metrics of Helvetica
// and Courier) are carried in the executable and embedded in every PDF; bytes() passes the file
// once through qpdf, so what callers hash and store is a clean file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct _PangoFontMap;  // Pango's PangoFontMap

namespace pdf {

// Dashes, curly quotes and the ellipsis as plain ASCII: em and en dash "-", curly single quotes
// "'", curly double quotes "\"", the ellipsis "...". Everything else unchanged.
std::string sanitizePDF(std::string_view s);

// The letters' money: the one money format (model::FormatMoneyCents), 45000 "$450", 5 "$0.05",
// 123450 "$1,234.50", -400 "-$4".
std::string centsStr(std::int64_t cents);

// A "YYYY-MM-DD" date as "7 March 2026" (longDate) or "7 Mar 2026" (shortDate); other text unchanged.
std::string longDate(std::string_view ymd);
std::string shortDate(std::string_view ymd);

// Writes the carried fonts to a private folder and registers them with fontconfig, once per
// process (every letter calls it before it draws: fontconfig is not read until the first one). Without them the
// system's DejaVu, whose glyphs are wider, would move every line break.
void registerFonts();

// The font map the calling thread draws with (the carried fonts registered first): one of the
// thread's own, so that letters drawn at once on several threads share no font, each of which
// Cairo locks while it draws with it; Pango's shared map when the thread cannot have one.
_PangoFontMap* threadFontMap();

enum class Align { Left, Center, Right, Justify };
enum class Font { Sans, SansBold, SansItalic, Mono };

// What a letter needs from its caller besides its record.
struct LetterOptions {
  // The public base of the verification pages ("https://example.test"): the letter closes with
  // the electronic-signature note. Empty: no note (a letter that will not be signed).
  std::string verifyBase;
  // The library document that will hold the letter: the note carries a QR code of its
  // verification page. Empty: the note names the upload check instead.
  std::string documentID;
  // The application domain the footer names ("Generated with <domain> on 7 Mar 2026").
  std::string footerDomain;
  // The letter's "today" as "YYYY-MM-DD": the property's jurisdiction date from the clock.
  std::string today;
  // The page margins in mm (a new page starts at the top margin; cells end at the right one).
  double marginLeft = 20;
  double marginTop = 20;
  double marginRight = 20;
};

class LetterPDF {
 public:
  explicit LetterPDF(LetterOptions o = {});
  ~LetterPDF();
  LetterPDF(const LetterPDF&) = delete;
  LetterPDF& operator=(const LetterPDF&) = delete;

  const LetterOptions& options() const;

  // The writer: font (points), colours (0-255, kept until changed), the position (mm).
  void setFont(Font f, double sizePt);
  void setTextColor(int r, int g, int b);
  void setDrawColor(int r, int g, int b);
  void setFillColor(int r, int g, int b);
  double x() const;
  double y() const;
  void setX(double x);
  int pages() const;
  void addPage();
  // A one-line cell of width w (0: to the right margin) and height h; text wider than the cell
  // runs on. A cell whose bottom would pass 276.9975 mm goes to a new page first. Afterwards the
  // position is on the next line (left margin, y + h) or right of the cell (x + w). A non-empty
  // link makes the text's box a link to that URL.
  void cell(double w, double h, std::string_view text, Align align, bool lineBreak, std::string_view link = {});
  // A cell wrapped to width w (0: to the right margin), h per line, breaking at spaces only (a
  // word wider than the cell stays whole); "\n" starts a new line. Justify spreads every line but
  // a paragraph's last. Each line is checked for the page break. Afterwards x is at the left margin.
  void multiCell(double w, double h, std::string_view text, Align align);
  // Back to the left margin and down h.
  void ln(double h);
  // A line in the draw colour, 0.2 mm wide, and a filled rectangle in the fill colour; neither
  // moves the position nor breaks the page.
  void line(double x1, double y1, double x2, double y2);
  void fillRect(double x, double y, double w, double h);
  // The text's width in the current font, in mm.
  double textWidth(std::string_view text);
  // A picture w x h mm with its top-left corner at (x, y); neither moves the position nor breaks the
  // page. A JPEG is embedded byte for byte (its pixel size given by the caller, read from its
  // header); a PNG is decoded. False when the bytes cannot be used (nothing is drawn).
  bool jpeg(std::string_view bytes, int pixelWidth, int pixelHeight, double x, double y, double w, double h);
  bool png(std::string_view bytes, double x, double y, double w, double h);
  // The pixel size of a PNG from its header; false when it is not one.
  static bool pngSize(std::string_view bytes, int& width, int& height);
  // A QR code (level M) of text as black squares, size mm square with its quiet zone, at (x, y).
  // False when the text cannot be encoded.
  bool qr(std::string_view text, double x, double y, double size);

  // The letter's pieces, each ending at the left margin.
  void title(std::string_view text);                           // 18 mm
  void heading(std::string_view text);                         // 9 mm
  void field(std::string_view label, std::string_view value);  // 6 mm; nothing for an empty value
  void paragraph(std::string_view text);                       // 5 mm a line + 3 mm
  void date(std::string_view d);                               // 9 mm, "Date: " right-aligned
  void signatureLine(std::string_view name);                   // 20 mm
  void gap(double mm) { ln(mm); }
  // The electronic-signature note: "[Signed electronically]", then the QR block of the document's
  // verification page, or the upload line when there is no document id.
  void eSignNote();
  // The grey rule and "Generated with <domain> on <today>".
  void footer();

  // Finishes the document (note when verifyBase is set, then footer), passes it through qpdf and
  // returns its bytes; empty when drawing or qpdf failed. Call once.
  std::string bytes();
  // The same without the note and the footer (a page drawn wholly by its caller).
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> p_;
};

// A new letter with its first page open.
std::unique_ptr<LetterPDF> newLetterPDF(LetterOptions o = {});

}  // namespace pdf
