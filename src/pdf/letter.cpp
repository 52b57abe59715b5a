// The letter builder on Cairo's PDF surface, text laid out by Pango. Positions are kept in
// millimetres and drawn in points (an unscaled context keeps Pango's glyph advances exact).
#include "pdf/letter.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <fmt/format.h>

#include <array>
#include <cstdio>

namespace pdf {
namespace {

constexpr double kPtPerMM = 72.0 / 25.4;
constexpr double kPageW = 210.0, kPageH = 297.0, kMargin = 20.0;
constexpr const char* kFamily = "Liberation Sans";

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// "5 Mar 2025" of "2025-03-05"; the text itself when it is not such a date.
std::string shortDate(std::string_view d) {
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int y = 0, m = 0, day = 0;
  if (d.size() != 10 || std::sscanf(std::string(d).c_str(), "%4d-%2d-%2d", &y, &m, &day) != 3 || m < 1 || m > 12)
    return std::string(d);
  return fmt::format("{} {} {}", day, kMonths[m - 1], y);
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
    if (static_cast<unsigned char>(s[i]) == 0xE2)
      for (const auto& [from, to] : kSwaps)
        if (s.substr(i, from.size()) == from) {
          out += to;
          i += from.size();
          swapped = true;
          break;
        }
    if (!swapped) out += s[i++];
  }
  return out;
}

std::string centsStr(std::int64_t cents) {
  const bool neg = cents < 0;
  const std::uint64_t abs = neg ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  return fmt::format("{}${}.{:02d}", neg ? "-" : "", abs / 100, abs % 100);
}

struct LetterPDF::Impl {
  std::string out;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  double x = kMargin, y = kMargin;
  bool bold = false;
  double sizePt = 10;
  double r = 0, g = 0, b = 0;
  bool finished = false;

  Impl() {
    surface = cairo_pdf_surface_create_for_stream(appendBytes, &out, kPageW * kPtPerMM, kPageH * kPtPerMM);
    cr = cairo_create(surface);
  }
  ~Impl() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  // A layout of the text in the current font, wrapped at width mm (0: no wrapping).
  PangoLayout* layout(std::string_view text, double width, Align align) {
    PangoLayout* l = pango_cairo_create_layout(cr);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(l), opts);
    cairo_font_options_destroy(opts);
    pango_layout_context_changed(l);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFamily);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, sizePt * PANGO_SCALE);
    pango_layout_set_font_description(l, font);
    pango_font_description_free(font);
    if (width > 0) {
      pango_layout_set_width(l, static_cast<int>(width * kPtPerMM * PANGO_SCALE));
      pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_alignment(l, align == Align::Center  ? PANGO_ALIGN_CENTER
                                  : align == Align::Right ? PANGO_ALIGN_RIGHT
                                                          : PANGO_ALIGN_LEFT);
    pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));  // text, never markup
    return l;
  }

  void rule(double x1, double x2, double at, double gray, double width = 0.2) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, gray, gray, gray);
    cairo_set_line_width(cr, width * kPtPerMM);
    cairo_move_to(cr, x1 * kPtPerMM, at * kPtPerMM);
    cairo_line_to(cr, x2 * kPtPerMM, at * kPtPerMM);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
};

LetterPDF::LetterPDF() : p_(std::make_unique<Impl>()) {}
LetterPDF::~LetterPDF() = default;

std::unique_ptr<LetterPDF> newLetterPDF() { return std::make_unique<LetterPDF>(); }

void LetterPDF::setFont(bool bold, double sizePt) {
  p_->bold = bold;
  p_->sizePt = sizePt;
}

void LetterPDF::setTextColor(int r, int g, int b) {
  p_->r = r / 255.0;
  p_->g = g / 255.0;
  p_->b = b / 255.0;
}

void LetterPDF::cell(double w, double h, std::string_view text, Align align, bool lineBreak) {
  Impl& p = *p_;
  if (w <= 0) w = kPageW - kMargin - p.x;
  double used = h;
  if (!text.empty()) {
    PangoLayout* l = p.layout(text, w, align);
    int lw = 0, lh = 0;
    pango_layout_get_size(l, &lw, &lh);
    const double textH = static_cast<double>(lh) / PANGO_SCALE / kPtPerMM;
    const double top = textH < h ? p.y + (h - textH) / 2 : p.y;
    if (textH > h) used = textH;
    cairo_set_source_rgb(p.cr, p.r, p.g, p.b);
    cairo_move_to(p.cr, p.x * kPtPerMM, top * kPtPerMM);
    pango_cairo_show_layout(p.cr, l);
    g_object_unref(l);
  }
  if (lineBreak) {
    p.x = kMargin;
    p.y += used;
  } else {
    p.x += w;
  }
}

void LetterPDF::ln(double h) {
  p_->x = kMargin;
  p_->y += h;
}

void LetterPDF::title(std::string_view text) {
  setFont(true, 14);
  setTextColor(0, 0, 0);
  cell(0, 8, sanitizePDF(text), Align::Center, true);
  p_->rule(kMargin, kPageW - kMargin, p_->y + 4, 200 / 255.0);
  ln(4);
  ln(6);
}

void LetterPDF::field(std::string_view label, std::string_view value) {
  if (value.empty()) return;
  setFont(true, 9);
  setTextColor(100, 100, 100);
  cell(45, 5, std::string(label) + ":", Align::Left, false);
  setFont(false, 10);
  setTextColor(0, 0, 0);
  cell(0, 5, sanitizePDF(value), Align::Left, true);
  ln(1);
}

void LetterPDF::signatureLine(std::string_view name) {
  ln(8);
  p_->rule(kMargin, 90, p_->y, 0);
  ln(2);
  setFont(false, 10);
  setTextColor(0, 0, 0);
  cell(0, 5, name, Align::Left, true);
  setFont(false, 9);
  setTextColor(100, 100, 100);
  cell(0, 5, "Landlord / Agent", Align::Left, true);
}

std::string LetterPDF::bytes() {
  Impl& p = *p_;
  if (p.finished) return {};
  p.finished = true;
  if (!appDomain.empty() && !documentID.empty()) {
    ln(6);
    setFont(false, 8);
    setTextColor(100, 100, 100);
    cell(0, 4, "This document is signed electronically. Verify it at https://" + appDomain + "/verify/doc/" + documentID,
         Align::Left, true);
  }
  ln(6);
  p.rule(kMargin, kPageW - kMargin, p.y, 200 / 255.0);
  ln(4);
  setFont(false, 7);
  setTextColor(150, 150, 150);
  std::string line = footerDomain.empty() ? std::string("Generated by TallowBrook") : "Generated by " + footerDomain;
  if (!generatedOn.empty()) line += " on " + shortDate(generatedOn);
  cell(0, 4, line, Align::Center, true);

  cairo_destroy(p.cr);
  p.cr = nullptr;
  cairo_surface_finish(p.surface);
  const cairo_status_t st = cairo_surface_status(p.surface);
  cairo_surface_destroy(p.surface);
  p.surface = nullptr;
  if (st != CAIRO_STATUS_SUCCESS) return {};
  return std::move(p.out);
}

}  // namespace pdf
