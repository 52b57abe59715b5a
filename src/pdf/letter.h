// The one-page letter builder that receipts and letters draw with: an A4 portrait page measured in
// millimetres (20 mm left, top and right margins), a write position that moves down the page, and
// the pieces every letter shares (title, labelled field, signature line, footer). Liberation Sans
// stands in for Helvetica (same metrics) and is embedded in the PDF.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pdf {

// Dashes, curly quotes and the ellipsis as plain ASCII: em and en dash "-", curly single quotes
// "'", curly double quotes "\"", the ellipsis "...". Everything else unchanged.
std::string sanitizePDF(std::string_view s);

// "$", whole dollars, ".", two-digit cents, no thousands separator: 45000 "$450.00", 5 "$0.05". A
// negative amount reads "-$" and its absolute value.
std::string centsStr(std::int64_t cents);

enum class Align { Left, Center, Right };

class LetterPDF {
 public:
  LetterPDF();
  ~LetterPDF();
  LetterPDF(const LetterPDF&) = delete;
  LetterPDF& operator=(const LetterPDF&) = delete;

  // Set by a caller whose document is signed: with both, bytes() adds the verification note.
  std::string appDomain;
  std::string documentID;
  // The product's public web domain named in the footer (empty: the product name alone), and the
  // footer's generation date as "YYYY-MM-DD" (printed as "5 Mar 2025").
  std::string footerDomain;
  std::string generatedOn;

  // Direct drawing, as the pieces below use it: the font (Helvetica's metrics, in points), the text
  // colour, one cell of width w (0: up to the right margin) and height h in mm with the text
  // aligned in it (text too wide wraps and the cell grows), then either a line break (back to the
  // left margin, below the cell) or a move right by w; and ln, back to the left margin and down h.
  void setFont(bool bold, double sizePt);
  void setTextColor(int r, int g, int b);
  void cell(double w, double h, std::string_view text, Align align, bool lineBreak);
  void ln(double h);

  // Bold 14 pt text, sanitised and centred on an 8 mm line; 4 mm lower a grey rule across the
  // text width; 6 mm lower, back at the left margin.
  void title(std::string_view text);
  // Nothing for an empty value; else "label:" in bold grey 9 pt in a 45 mm cell and the sanitised
  // value in 10 pt black filling the 5 mm line; then 1 mm lower.
  void field(std::string_view label, std::string_view value);
  // 8 mm lower a black rule from 20 to 90 mm; 2 mm lower the name (10 pt), and under it
  // "Landlord / Agent" in grey 9 pt.
  void signatureLine(std::string_view name);
  // Finishes the document (the verification note when appDomain and documentID are set, then the
  // footer) and returns its bytes; empty when the drawing library failed. Call once.
  std::string bytes();

 private:
  struct Impl;
  std::unique_ptr<Impl> p_;
};

// A new letter with its first page open.
std::unique_ptr<LetterPDF> newLetterPDF();

}  // namespace pdf
