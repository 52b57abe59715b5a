// The tenancy agreement PDF, drawn with Cairo and Pango; the verification QR code with libqrencode.
#include "pdf/agreement.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <qrencode.h>

#include <fmt/format.h>

#include <memory>
#include <stdexcept>

namespace pdf {
namespace {

constexpr double kPageW = 595.28, kPageH = 841.89, kMargin = 56.0;

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string money(std::int64_t cents) { return fmt::format("${}.{:02d}", cents / 100, (cents < 0 ? -cents : cents) % 100); }

// Writes paragraphs down the page, starting a new page when one does not fit.
class Writer {
 public:
  explicit Writer(cairo_t* cr) : cr_(cr) {}

  void text(std::string_view s, double size = 10.5, bool bold = false, bool centre = false, double after = 6) {
    PangoLayout* layout = pango_cairo_create_layout(cr_);
    PangoFontDescription* font = pango_font_description_from_string(bold ? "DejaVu Sans Bold" : "DejaVu Sans");
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, static_cast<int>((kPageW - 2 * kMargin) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (centre) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));  // text, never markup
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    double height = static_cast<double>(h) / PANGO_SCALE;
    ensure(height);
    cairo_move_to(cr_, kMargin, y_);
    pango_cairo_show_layout(cr_, layout);
    y_ += height + after;
    pango_font_description_free(font);
    g_object_unref(layout);
  }
  void heading(std::string_view s) {
    space(8);
    text(s, 12.5, true, false, 4);
  }
  void space(double pts) { y_ += pts; }
  void rule(double width) {
    ensure(20);
    cairo_set_line_width(cr_, 0.6);
    cairo_move_to(cr_, kMargin, y_ + 14);
    cairo_line_to(cr_, kMargin + width, y_ + 14);
    cairo_stroke(cr_);
    y_ += 20;
  }
  void qr(std::string_view url, double size) {
    QRcode* code = QRcode_encodeString8bit(std::string(url).c_str(), 0, QR_ECLEVEL_M);
    if (!code) return;
    ensure(size + 8);
    const double cell = size / code->width;
    cairo_set_source_rgb(cr_, 0, 0, 0);
    for (int row = 0; row < code->width; ++row)
      for (int col = 0; col < code->width; ++col)
        if (code->data[row * code->width + col] & 1)
          cairo_rectangle(cr_, kMargin + col * cell, y_ + row * cell, cell, cell);
    cairo_fill(cr_);
    y_ += size + 8;
    QRcode_free(code);
  }

 private:
  void ensure(double height) {
    if (y_ + height <= kPageH - kMargin) return;
    cairo_show_page(cr_);
    y_ = kMargin;
  }
  cairo_t* cr_;
  double y_ = kMargin;
};

}  // namespace

std::string buildTenancyAgreementPDF(std::string_view appDomain, const TenancyAgreementData& d,
                                     std::string_view documentID, std::string_view today) {
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &out, kPageW, kPageH);
  cairo_t* cr = cairo_create(surface);
  {
    Writer w(cr);
    w.text("RESIDENTIAL TENANCY AGREEMENT", 18, true, true, 4);
    w.text("Pursuant to the Residential Tenancies Act 1986", 10.5, false, true, 2);
    w.text(today, 10.5, false, true, 10);

    w.heading("Parties");
    w.text("Landlord: " + d.LandlordName, 10.5, false, false, 2);
    w.text("Tenant: " + d.TenantName, 10.5, false, false, 2);
    w.text("Tenant email: " + d.TenantEmail);

    w.heading("Premises");
    w.text(d.PropertyAddress);

    w.heading("Term");
    if (d.TenancyType == "fixed") {
      w.text("Fixed-term tenancy", 10.5, true, false, 2);
      w.text("Start date: " + d.StartDate, 10.5, false, false, 2);
      w.text("End date: " + d.EndDate);
    } else {
      w.text("Periodic tenancy", 10.5, true, false, 2);
      w.text("Start date: " + d.StartDate);
    }

    w.heading("Rent");
    w.text(money(d.WeeklyRentCents) + " per week", 10.5, false, false, 2);
    w.text("Payable: In advance, " + (d.PaymentFreq.empty() ? std::string("weekly") : d.PaymentFreq));

    w.heading("Bond");
    if (d.BondCents > 0) {
      w.text("Bond amount: " + money(d.BondCents), 10.5, false, false, 2);
      w.text("The landlord will lodge the bond with Tenancy Services within 23 working days of receiving it. The "
             "bond is held by Tenancy Services for the term of the tenancy and is refunded according to the "
             "Residential Tenancies Act 1986.");
    } else {
      w.text("No bond");
    }

    w.heading("Terms and Obligations");
    for (const char* para :
         {"1. The tenant shall pay the rent on time, keep the premises reasonably clean and tidy, notify the landlord "
          "of any damage or repairs needed as soon as possible, and not intentionally or carelessly damage the "
          "premises.",
          "2. The landlord shall provide and maintain the premises in a reasonable state of repair, comply with all "
          "building, health and safety requirements that apply to the premises, and allow the tenant quiet "
          "enjoyment of the premises.",
          "3. The landlord may enter the premises only as the Residential Tenancies Act 1986 allows, with the notice "
          "it requires.",
          "4. Either party may end the tenancy only as the Residential Tenancies Act 1986 allows. Any matter not "
          "covered by this agreement is governed by that Act."})
      w.text(para);

    w.space(14);
    w.text("Landlord signature:", 10.5, false, false, 0);
    w.rule(260);
    w.text("The tenant signs this agreement electronically through the link sent to them by email.");

    if (!appDomain.empty() && !documentID.empty()) {
      const std::string link = "https://" + std::string(appDomain) + "/verify/doc/" + std::string(documentID);
      w.space(10);
      w.text("This document is signed electronically. Its signatures can be verified at " + link + " or by scanning "
             "the code below.",
             9, false, false, 6);
      w.qr(link, 90);
    }
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_status_t st = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string("pdf: agreement: ") + cairo_status_to_string(st));
  return out;
}

}  // namespace pdf
