// The letter kit on Cairo's PDF surface, text shaped by Pango. Positions are kept in millimetres
// and drawn in points on an unscaled context; metric hinting is off, glyph positions are not
// rounded and kerning and ligatures are off, so a text's width is the sum of its glyphs' advances
// in Helvetica's metrics and every line breaks where the layout rules say.
#include "pdf/letter.h"
#include "runtime/month_names.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <qrencode.h>

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "model/money_format.h"
#include "pdf/qpdf.h"

namespace pdf {
namespace {

// Points per millimetre, about 2.835. Layout stays in millimetres and is multiplied by this only
// where cairo is called.
constexpr double kLetterPtPerMM = 72.0 / 25.4;
constexpr double kLetterPageW = 210.0, kPageH = 297.0;
constexpr double kBreakAt = kPageH - 2 * 28.35 / kLetterPtPerMM;  // 276.9975 mm
// Gap between a cell's edge and its text. multiCell takes it off both sides when working out how
// much fits on a line.
constexpr double kInset = 28.35 / 10 / kLetterPtPerMM;            // 1.000125 mm
constexpr double kLineWidth = 0.567 / kLetterPtPerMM;             // 0.2 mm

// Cairo calls this whenever it has output ready, up to the finishing of the surface. The closure
// is the address of Impl::out, so that string must stay in place and outlive the surface.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct YMD {
  int y, m, d;
};
// Accepts exactly ten characters in the form 2025-03-05. The digits are checked before stoi runs,
// so it cannot throw. The day is held to 1 to 31 without regard to the month's length.
std::optional<YMD> parseYMD(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  YMD r{std::stoi(std::string(s.substr(0, 4))), std::stoi(std::string(s.substr(5, 2))),
        std::stoi(std::string(s.substr(8, 2)))};
  if (r.m < 1 || r.m > 12 || r.d < 1 || r.d > 31) return std::nullopt;
  return r;
}

// Builds the attribute string for cairo's link tag. The address stands in single quotes there, so
// quotes and backslashes inside it are escaped; the rectangle is converted to points.
std::string linkAttr(std::string_view url, double x, double y, double w, double h) {
  std::string esc;
  for (char c : url) {
    if (c == '\'' || c == '\\') esc += '\\';
    esc += c;
  }
  return fmt::format("uri='{}' rect=[{:.3f} {:.3f} {:.3f} {:.3f}]", esc, x * kLetterPtPerMM, y * kLetterPtPerMM,
                     w * kLetterPtPerMM, h * kLetterPtPerMM);
}

}  // namespace

std::string sanitizePDF(std::string_view s) {
  static const std::array<std::pair<std::string_view, std::string_view>, 7> kSwaps{{
      {"\xE2\x80\x94", "-"},    // em dash
      {"\xE2\x80\x93", "-"},    // en dash
      {"\xE2\x80\x98", "'"},    // left single quote
      {"\xE2\x80\x99", "'"},    // right single quote
      {"\xE2\x80\x9C", "\""},   // left double quote
      {"\xE2\x80\x9D", "\""},   // right double quote
      {"\xE2\x80\xA6", "..."},  // ellipsis
  }};
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    bool swapped = false;
    // The characters to be swapped all begin with this byte, so other bytes skip the table. In
    // valid UTF-8 it is never a continuation byte, so a match cannot start in the middle of a
    // character.
    if (static_cast<unsigned char>(s[i]) == 0xE2)
      for (const auto& [from, to] : kSwaps)
        if (s.substr(i, from.size()) == from) {
          out += to;
          i += from.size();
          swapped = true;
          break;
        }
    // Whatever has no entry is copied byte by byte, so a euro sign, which also starts with 0xE2,
    // comes through whole.
    if (!swapped) out += s[i++];
  }
  return out;
}

std::string centsStr(std::int64_t cents) { return model::FormatMoneyCents(cents); }

// Text that does not parse as a date is returned unchanged, so a date already written out can be
// passed as well.
std::string longDate(std::string_view ymd) {
  auto p = parseYMD(ymd);
  return p ? fmt::format("{} {} {}", p->d, runtime::monthName(p->m), p->y) : std::string(ymd);
}

// "2025-03-05" becomes "5 Mar 2025"; the day has no leading zero because it is printed as a
// number.
std::string shortDate(std::string_view ymd) {
  auto p = parseYMD(ymd);
  return p ? fmt::format("{} {} {}", p->d, runtime::monthShortName(p->m), p->y) : std::string(ymd);
}

// Owns the cairo and Pango objects and the drawing position. x and y are millimetres from the top
// left of the page, and y is the top of the next cell, not a baseline. Text, draw and fill colours
// are only remembered here and reach cairo when something is painted.
struct LetterPDF::Impl {
  LetterOptions opt;
  std::string out;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoContext* pctx = nullptr;
  PangoLayout* layout = nullptr;
  cairo_scaled_font_t* held = nullptr;       // the font the context's state holds (holdFirstRunFont)
  // No real colour has negative parts, so the first paintWith always sets one.
  std::array<double, 3> source{-1, -1, -1};  // the colour the context's state paints with (paintWith)
  double x = 0, y = 0;
  Font font = Font::Sans;
  double sizePt = 10;
  std::array<double, 3> text{0, 0, 0}, draw{0, 0, 0}, fill{0, 0, 0};
  int pages = 1;
  bool finished = false;

  explicit Impl(LetterOptions o) : opt(std::move(o)) {
    x = opt.marginLeft;
    y = opt.marginTop;
    registerFonts();
    surface =
        cairo_pdf_surface_create_for_stream(appendBytes, &out, kLetterPageW * kLetterPtPerMM, kPageH * kLetterPtPerMM);
    cr = cairo_create(surface);
    pctx = pango_font_map_create_context(threadFontMap());
    cairo_font_options_t* fo = cairo_font_options_create();
    // Rounding advances to whole units would make a line's width differ from the sum of its words,
    // which multiCell relies on when it breaks lines.
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pctx, fo);
    cairo_font_options_destroy(fo);
    pango_context_set_round_glyph_positions(pctx, FALSE);
    // Carries the cairo context's settings into the Pango context before the layout is created
    // from it.
    pango_cairo_update_context(cr, pctx);
    layout = pango_layout_new(pctx);
    PangoAttrList* attrs = pango_attr_list_new();
    // The list takes over the new attribute and the layout keeps its own reference to the list, so
    // only the list is released here.
    pango_attr_list_insert(attrs, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    cairo_set_line_width(cr, kLineWidth * kLetterPtPerMM);
    applyFont();
  }
  // finish() releases the context and the surface early and nulls them, hence the checks. A
  // surface still open may write to out while being destroyed, which works because members outlive
  // the destructor's body.
  ~Impl() {
    if (layout) g_object_unref(layout);
    if (pctx) g_object_unref(pctx);
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  // Has to run after each change of font or size, because measuring and drawing both use the
  // layout's description.
  void applyFont() {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font == Font::Mono ? "Liberation Mono" : "Liberation Sans");
    pango_font_description_set_weight(d, font == Font::SansBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, font == Font::SansItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is in the context's own units, here points, so Pango does not scale it by a
    // screen resolution.
    pango_font_description_set_absolute_size(d, sizePt * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
  }

  // Measures in the current font and returns millimetres. It replaces the layout's text, so show()
  // sets its own text again.
  double width(std::string_view s) {
    if (s.empty()) return 0;
    pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));  // text, never markup
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return static_cast<double>(logical.width) / PANGO_SCALE / kLetterPtPerMM;
  }

  // The text with its left end at tx and its baseline at by (mm).
  void show(std::string_view s, double tx, double by) {
    if (s.empty()) return;
    pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));
    paintWith(text);
    cairo_move_to(cr, tx * kLetterPtPerMM, by * kLetterPtPerMM);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    // Has to come after the text is set, since the runs exist only once the line is laid out, and
    // before the line is drawn.
    holdFirstRunFont(line);
    pango_cairo_show_layout_line(cr, line);
  }

  // Pango draws each run with its font set on a saved copy of the context's state. A font other
  // than the state's own is looked up again in cairo's one table of fonts for the whole process,
  // under its one lock: once for every word or line shown, and eight threads drawing PDFs at once
  // waited on each other there (the tenancy agreement at eight connections served 3.6 times what
  // one did). The state holds the font of the line's first run, made once when it changes, so that
  // the copies Pango draws with find it set.
  void holdFirstRunFont(PangoLayoutLine* line) {
    // A line with no runs has no font to hold, so the state keeps the one it has.
    if (!line || !line->runs) return;
    const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
    if (!run->item || !run->item->analysis.font) return;
    cairo_scaled_font_t* font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
    if (!font || font == held) return;
    cairo_set_scaled_font(cr, font);
    // A borrowed pointer, kept only for comparison. The context's own reference keeps the font
    // alive, so its address cannot be reused by another font in the meantime.
    held = cairo_get_scaled_font(cr);
  }

  // The state's colour, set only when it changes: each colour set is a pattern made and the last
  // let go, through cairo's pools shared by every thread, and a form sets one for each of its few
  // hundred cells and lines.
  void paintWith(const std::array<double, 3>& rgb) {
    // Exact comparison works because equal colour numbers give equal quotients. The cache holds
    // only while solid colours are set through here and other sources are set between save and
    // restore.
    if (rgb == source) return;
    cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
    source = rgb;
  }

  // Puts the baseline below the middle of the box by 0.3 of the font size: for 10 pt text in a 5
  // mm cell that is 2.5 + 1.06, about 3.56 mm under the cell's top.
  double baseline(double h) const { return y + h / 2 + 0.3 * sizePt / kLetterPtPerMM; }

  void newPage() {
    // Emits the page but keeps the graphics state, so the held font and cached colour still match
    // on the next page.
    cairo_show_page(cr);
    ++pages;
    y = opt.marginTop;
  }
  // A box of height h that would pass the break goes to a new page, keeping x.
  void breakFor(double h) {
    // A box ending exactly on the limit stays. One taller than a page is not split; it just starts
    // on a new page.
    if (y + h > kBreakAt) newPage();
  }
};

LetterPDF::LetterPDF(LetterOptions o) : p_(std::make_unique<Impl>(std::move(o))) {}
// Defined here, where Impl is complete, because the unique_ptr has to be able to delete it.
LetterPDF::~LetterPDF() = default;

std::unique_ptr<LetterPDF> newLetterPDF(LetterOptions o) { return std::make_unique<LetterPDF>(std::move(o)); }

const LetterOptions& LetterPDF::options() const { return p_->opt; }

void LetterPDF::setFont(Font f, double sizePt) {
  p_->font = f;
  p_->sizePt = sizePt;
  p_->applyFont();
}
// Takes 0 to 255 and stores the 0 to 1 range cairo uses. Nothing is painted or sent to cairo until
// the next text.
void LetterPDF::setTextColor(int r, int g, int b) { p_->text = {r / 255.0, g / 255.0, b / 255.0}; }
void LetterPDF::setDrawColor(int r, int g, int b) { p_->draw = {r / 255.0, g / 255.0, b / 255.0}; }
void LetterPDF::setFillColor(int r, int g, int b) { p_->fill = {r / 255.0, g / 255.0, b / 255.0}; }
double LetterPDF::x() const { return p_->x; }
double LetterPDF::y() const { return p_->y; }
void LetterPDF::setX(double x) { p_->x = x; }
int LetterPDF::pages() const { return p_->pages; }
// Returns x to the left margin, which an automatic break does not do, since that one happens in
// the middle of a row.
void LetterPDF::addPage() {
  p_->newPage();
  p_->x = p_->opt.marginLeft;
}
double LetterPDF::textWidth(std::string_view text) { return p_->width(text); }

void LetterPDF::cell(double w, double h, std::string_view text, Align align, bool lineBreak, std::string_view link) {
  Impl& p = *p_;
  // The check runs for empty cells too, so a blank cell can open a new page just as a printed one
  // does.
  p.breakFor(h);
  // Zero or less means up to the right margin: after a 120 mm cell with 15 mm margins, x is 135
  // and the width becomes 60.
  if (w <= 0) w = kLetterPageW - p.opt.marginRight - p.x;
  if (!text.empty()) {
    double tw = p.width(text);
    // Centred text uses the full width; left and right alignment keep the inset from the edge.
    double tx = align == Align::Center  ? p.x + (w - tw) / 2
                : align == Align::Right ? p.x + w - kInset - tw
                                        : p.x + kInset;
    // The link covers the text's width, not the whole cell. The tag has to be open while the text
    // is shown and closed right after.
    if (!link.empty()) cairo_tag_begin(p.cr, CAIRO_TAG_LINK, linkAttr(link, tx, p.y, tw, h).c_str());
    p.show(text, tx, p.baseline(h));
    if (!link.empty()) cairo_tag_end(p.cr, CAIRO_TAG_LINK);
  }
  if (lineBreak) {
    p.x = p.opt.marginLeft;
    p.y += h;
  } else {
    p.x += w;
  }
}

// Wraps text into lines of height h, each checked against the page end, so a long text runs on
// over pages. It works in two steps: the text is cut into paragraphs and words, then the words are
// gathered until the next would not fit and handed to emit.
void LetterPDF::multiCell(double w, double h, std::string_view text, Align align) {
  Impl& p = *p_;
  if (w <= 0) w = kLetterPageW - p.opt.marginRight - p.x;
  const double left = p.x, wmax = w - 2 * kInset;
  const double space = p.width(" ");
  auto emit = [&](const std::vector<std::string_view>& words, const std::vector<double>& widths, bool last) {
    p.breakFor(h);
    double sum = 0;
    for (double ww : widths) sum += ww;
    const double by = p.baseline(h);
    // The last line of a paragraph keeps normal spacing. A single word does too, since the gap
    // would otherwise be divided by zero.
    if (align == Align::Justify && !last && words.size() > 1) {
      // Shares out the free width: seven words adding up to 166 mm in a 178 mm line get 12 / 6 = 2
      // mm between them.
      const double gap = (wmax - sum) / static_cast<double>(words.size() - 1);
      double tx = left + kInset;
      for (size_t i = 0; i < words.size(); ++i) {
        p.show(words[i], tx, by);
        tx += widths[i] + gap;
      }
    } else {
      std::string joined;
      for (size_t i = 0; i < words.size(); ++i) joined.append(i ? " " : "").append(words[i]);
      // Adding up the parts gives the width of the joined line only because kerning and ligatures
      // are off.
      double tw = sum + space * static_cast<double>(words.empty() ? 0 : words.size() - 1);
      double tx = align == Align::Center  ? left + (w - tw) / 2
                  : align == Align::Right ? left + w - kInset - tw
                                          : left + kInset;
      p.show(joined, tx, by);
    }
    p.y += h;
  };
  size_t start = 0;
  // The test includes the end itself, so empty text still gives one blank line and a trailing
  // newline adds one after the text.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view par = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Drops the carriage return of Windows line ends, which would otherwise be measured and drawn
    // with the last word.
    if (!par.empty() && par.back() == '\r') par.remove_suffix(1);
    std::vector<std::string_view> words, line;
    std::vector<double> widths, lineW;
    for (size_t i = 0; i < par.size();) {
      size_t sp = par.find(' ', i);
      std::string_view word = par.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i);
      // Runs of spaces give empty words, which are skipped, so they shrink to one space and
      // indentation is lost. The words are views into the caller's text, not copies.
      if (!word.empty()) words.push_back(word);
      if (sp == std::string_view::npos) break;
      i = sp + 1;
    }
    double used = 0;
    for (auto word : words) {
      double ww = p.width(word);
      double next = line.empty() ? ww : used + space + ww;
      // The first word of a line is accepted whatever its width, so a word wider than the line is
      // drawn past its end and not split.
      if (!line.empty() && next > wmax) {
        emit(line, lineW, false);
        line.clear();
        lineW.clear();
        next = ww;
      }
      line.push_back(word);
      lineW.push_back(ww);
      used = next;
    }
    // Also reached with no words at all, which is how an empty paragraph takes up a line.
    emit(line, lineW, true);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  p.x = p.opt.marginLeft;
}

// Makes no page check: the position may pass the limit, and the next cell then starts the new
// page.
void LetterPDF::ln(double h) {
  p_->x = p_->opt.marginLeft;
  p_->y += h;
}

// Uses absolute page positions and neither moves the current one nor checks for the page end; that
// is left to the caller.
void LetterPDF::line(double x1, double y1, double x2, double y2) {
  Impl& p = *p_;
  p.paintWith(p.draw);
  cairo_move_to(p.cr, x1 * kLetterPtPerMM, y1 * kLetterPtPerMM);
  cairo_line_to(p.cr, x2 * kLetterPtPerMM, y2 * kLetterPtPerMM);
  cairo_stroke(p.cr);
}

// Paints over what is already there, so backgrounds have to come before their borders and text.
void LetterPDF::fillRect(double x, double y, double w, double h) {
  Impl& p = *p_;
  p.paintWith(p.fill);
  cairo_rectangle(p.cr, x * kLetterPtPerMM, y * kLetterPtPerMM, w * kLetterPtPerMM, h * kLetterPtPerMM);
  cairo_fill(p.cr);
}

namespace {

// Paints an image surface scaled into the w x h mm box at (x, y).
void paintSurface(cairo_t* cr, cairo_surface_t* img, int pw, int ph, double x, double y, double w, double h) {
  // The source is replaced without paintWith knowing. Restoring brings back the colour it
  // remembers, along with the unscaled coordinates.
  cairo_save(cr);
  cairo_translate(cr, x * kLetterPtPerMM, y * kLetterPtPerMM);
  // From here one unit is one pixel, so painting the image at the origin fills the box exactly.
  cairo_scale(cr, w * kLetterPtPerMM / pw, h * kLetterPtPerMM / ph);
  cairo_set_source_surface(cr, img, 0, 0);
  // The filter belongs to the pattern made by the line above, so it can only be set after it.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// A view and a read position; the PNG bytes must stay alive until decoding is done.
struct PngReader {
  std::string_view data;
  size_t at = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  // Cairo expects the full length or an error, so a truncated file ends here. The subtraction
  // cannot wrap, as at never passes the size.
  if (r->data.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data.data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Reads only the header and leaves the pixels alone. The two results are written on success only,
// so after a failure the caller still has its old values.
bool LetterPDF::pngSize(std::string_view b, int& width, int& height) {
  static constexpr std::string_view kSig = "\x89PNG\r\n\x1a\n";
  // 24 bytes cover the 8-byte signature, the length and name of the first chunk, and the two
  // four-byte sizes at 16 and 20.
  if (b.size() < 24 || b.substr(0, 8) != kSig || b.substr(12, 4) != "IHDR") return false;
  // PNG numbers have the high byte first: 00 00 00 28 is 40. Going through unsigned char keeps
  // bytes above 0x7F from being sign-extended.
  auto be32 = [&](size_t i) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 3]));
  };
  const std::uint32_t w = be32(16), h = be32(20);
  if (w == 0 || h == 0 || w > 20000 || h > 20000) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool LetterPDF::jpeg(std::string_view bytes, int pw, int ph, double x, double y, double w, double h) {
  if (bytes.size() < 4 || pw < 1 || ph < 1 || pw > 20000 || ph > 20000) return false;
  // The surface only carries the JPEG: the PDF embeds the attached bytes, never these pixels.
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return false;
  }
  // The surface refers to these bytes for as long as cairo needs them, possibly after this call,
  // so they cannot be the caller's view.
  auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
  if (!copy) {
    cairo_surface_destroy(img);
    return false;
  }
  std::memcpy(copy, bytes.data(), bytes.size());
  if (cairo_surface_set_mime_data(img, CAIRO_MIME_TYPE_JPEG, copy, bytes.size(), std::free, copy) !=
      CAIRO_STATUS_SUCCESS) {
    // Cairo takes over the copy only on success, so here it is still ours to free; after that
    // std::free runs as its destroy callback.
    std::free(copy);
    cairo_surface_destroy(img);
    return false;
  }
  paintSurface(p_->cr, img, pw, ph, x, y, w, h);
  cairo_surface_destroy(img);
  return true;
}

bool LetterPDF::png(std::string_view bytes, double x, double y, double w, double h) {
  PngReader r{bytes};
  cairo_surface_t* img = cairo_image_surface_create_from_png_stream(readPng, &r);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return false;
  }
  // The size comes from the decoded surface; w and h alone decide how large it appears.
  paintSurface(p_->cr, img, cairo_image_surface_get_width(img), cairo_image_surface_get_height(img), x, y, w, h);
  cairo_surface_destroy(img);
  return true;
}

bool LetterPDF::qr(std::string_view text, double x, double y, double size) {
  // Version 0 lets the library pick the smallest code that holds the text, and level M can recover
  // about 15 percent damage.
  QRcode* code = QRcode_encodeString8bit(std::string(text).c_str(), 0, QR_ECLEVEL_M);
  if (!code) return false;
  constexpr int kQuiet = 4;
  const int n = code->width;
  // The size includes the blank border of four modules on each side: a code 29 modules wide drawn
  // at 20 mm has 20 / 37, about 0.54 mm, for each module.
  const double m = size / (n + 2 * kQuiet) * kLetterPtPerMM;
  const double ox = x * kLetterPtPerMM + kQuiet * m, oy = y * kLetterPtPerMM + kQuiet * m;
  p_->paintWith({0, 0, 0});
  // One rectangle per run of dark modules in a row.
  for (int row = 0; row < n; ++row)
    for (int col = 0; col < n;) {
      // The lowest bit marks a dark module; the other bits describe its role in the code and are
      // ignored.
      if (!(code->data[row * n + col] & 1)) {
        ++col;
        continue;
      }
      int end = col;
      while (end < n && (code->data[row * n + end] & 1)) ++end;
      cairo_rectangle(p_->cr, ox + col * m, oy + row * m, (end - col) * m, m);
      col = end;
    }
  // One fill for the whole path, after all runs have been added to it.
  cairo_fill(p_->cr);
  QRcode_free(code);
  return true;
}

void LetterPDF::title(std::string_view text) {
  setFont(Font::SansBold, 14);
  cell(0, 8, sanitizePDF(text), Align::Center, true);
  ln(4);
  setDrawColor(200, 200, 200);
  line(p_->opt.marginLeft, p_->y, kLetterPageW - p_->opt.marginRight, p_->y);
  ln(6);
}

void LetterPDF::heading(std::string_view text) {
  setFont(Font::SansBold, 11);
  setTextColor(0, 0, 0);
  cell(0, 7, text, Align::Left, true);
  ln(2);
}

void LetterPDF::field(std::string_view label, std::string_view value) {
  // Without a value nothing is printed and the position stays, so optional fields close up.
  if (value.empty()) return;
  setFont(Font::SansBold, 9);
  setTextColor(100, 100, 100);
  cell(45, 5, std::string(label) + ":", Align::Left, false);
  setFont(Font::Sans, 10);
  setTextColor(0, 0, 0);
  // A single cell: a long value is not wrapped, and the row always takes 5 mm plus the 1 mm below.
  cell(0, 5, sanitizePDF(value), Align::Left, true);
  ln(1);
}

void LetterPDF::paragraph(std::string_view text) {
  setFont(Font::Sans, 10);
  setTextColor(0, 0, 0);
  multiCell(0, 5, sanitizePDF(text), Align::Justify);
  ln(3);
}

void LetterPDF::date(std::string_view d) {
  setFont(Font::Sans, 10);
  setTextColor(0, 0, 0);
  cell(0, 5, "Date: " + std::string(d), Align::Right, true);
  ln(4);
}

void LetterPDF::signatureLine(std::string_view name) {
  ln(8);
  setDrawColor(0, 0, 0);
  // Ends at 90 mm from the page's edge, whatever the left margin.
  line(p_->opt.marginLeft, p_->y, 90, p_->y);
  ln(2);
  setFont(Font::Sans, 10);
  cell(0, 5, name, Align::Left, true);
  setFont(Font::Sans, 9);
  setTextColor(100, 100, 100);
  cell(0, 5, "Landlord / Agent", Align::Left, true);
}

// Prints one of three forms: the bare note without a base address, the note with a QR code when
// there is also a document id, or the note with an address for uploading the file.
void LetterPDF::eSignNote() {
  Impl& p = *p_;
  const std::string& base = p.opt.verifyBase;
  ln(4);
  setFont(Font::SansItalic, 8);
  setTextColor(80, 80, 80);
  cell(0, 4, "[Signed electronically]", Align::Left, true);
  if (base.empty()) return;
  if (!p.opt.documentID.empty()) {
    const std::string url = base + "/verify/doc/" + p.opt.documentID;
    ln(2);
    // The code and its two captions stay together: a block that would pass the break starts the
    // next page (the code itself is drawn without the cell's check).
    if (p.y + 20 > kBreakAt) p.newPage();
    // The code does not move the position, so the captions are set beside it from the same top.
    const double top = p.y;
    // If the text cannot be encoded, the captions are left out as well, since they refer to the
    // code.
    if (!qr(url, p.opt.marginLeft, top, 20)) return;
    ln(4);
    setX(44);
    setFont(Font::Sans, 7);
    setTextColor(100, 100, 100);
    cell(0, 4, "Scan to verify this document online", Align::Left, true);
    // Repeated because the line break of the cell before returned x to the left margin.
    setX(44);
    setFont(Font::Mono, 6);
    cell(0, 4, url, Align::Left, true, url);
    ln(6);
  } else {
    const std::string url = base + "/verify/document";
    setFont(Font::Sans, 7);
    setTextColor(100, 100, 100);
    cell(0, 4, "Upload this file to " + url + " to validate its signature.", Align::Left, true, url);
  }
}

void LetterPDF::footer() {
  ln(6);
  setDrawColor(200, 200, 200);
  line(p_->opt.marginLeft, p_->y, kLetterPageW - p_->opt.marginRight, p_->y);
  ln(4);
  setFont(Font::Sans, 7);
  setTextColor(150, 150, 150);
  const std::string& domain = p_->opt.footerDomain;
  cell(0, 4,
       "Generated with " + (domain.empty() ? std::string("TallowBrook") : domain) + " on " + shortDate(p_->opt.today),
       Align::Center, true);
}

// The usual way to end a letter: the note, then the footer, then finish(). The check comes first
// because after finish() there is no context left to draw on.
std::string LetterPDF::bytes() {
  if (p_->finished) return {};
  if (!p_->opt.verifyBase.empty()) eSignNote();
  footer();
  return finish();
}

std::string LetterPDF::finish() {
  Impl& p = *p_;
  if (p.finished) return {};
  // Set before the work starts, so a later call returns empty even if this one fails.
  p.finished = true;
  cairo_destroy(p.cr);
  p.cr = nullptr;
  // Writes the rest of the PDF through appendBytes; out is not a complete file before this.
  cairo_surface_finish(p.surface);
  // Read before the surface is released. Cairo keeps the first error it met, so a single check
  // here covers the surface's earlier drawing.
  const cairo_status_t st = cairo_surface_status(p.surface);
  cairo_surface_destroy(p.surface);
  p.surface = nullptr;
  if (st != CAIRO_STATUS_SUCCESS) return {};
  try {
    // Only QpdfError becomes an empty result; other exceptions reach the caller.
    return normalizePDF(p.out);
  } catch (const QpdfError&) {
    return {};
  }
}

}  // namespace pdf
