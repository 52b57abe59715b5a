// The inspection report and the blank inspection form.
#include "pdf/inspection.h"

#include <fmt/format.h>

#include <cctype>

namespace pdf {
namespace {

// Page width in millimetres. It has to match the width the letter kit uses, because a zero-width
// cell ends at the kit's right margin and the rules drawn here should end at the same place.
constexpr double kPageW = 210.0;

// The two indexes close in from both ends and stop when they meet, so a string of nothing but
// whitespace gives an empty one. The casts matter because isspace is undefined for negative char
// values, which UTF-8 bytes can be.
std::string trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

std::string upperFirst(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Draws at the current height without moving it, so callers add the space above and below with ln.
// The grey stays set as the draw colour afterwards.
void rule(LetterPDF& p, const LetterOptions& o, int grey) {
  p.setDrawColor(grey, grey, grey);
  p.line(o.marginLeft, p.y(), kPageW - o.marginRight, p.y());
}

// Trimming first turns a value of only spaces into an empty one, and the kit's field then leaves
// out the label as well.
void field(LetterPDF& p, std::string_view label, std::string_view value) { p.field(label, trimmed(value)); }

void item(LetterPDF& p, const LetterOptions& o, const InspectionPDFItem& it) {
  p.setFont(Font::SansBold, 10);
  p.setTextColor(0, 0, 0);
  // No line break here: the condition's cell continues on the same row and fills what is left up
  // to the right margin.
  p.cell(120, 6, sanitizePDF(upperFirst(it.Room)), Align::Left, false);
  // Conditions are compared exactly as stored, in lower case; whatever is not listed takes the
  // last colour.
  if (it.Condition == "fair") p.setTextColor(217, 119, 6);
  else if (it.Condition == "poor" || it.Condition == "damaged") p.setTextColor(220, 38, 38);
  else p.setTextColor(22, 163, 74);
  p.cell(0, 6, upperFirst(it.Condition), Align::Right, true);
  // multiCell paints in the current text colour, so without this the notes would take the colour
  // of the condition.
  p.setTextColor(0, 0, 0);
  // Trimming only decides whether there is anything to print; the notes themselves go out with
  // their spacing and line breaks.
  if (!trimmed(it.Notes).empty()) {
    p.setFont(Font::Sans, 9);
    p.multiCell(0, 4, sanitizePDF(it.Notes), Align::Left);
  }
  if (!it.PhotoBytes.empty()) {
    // Local copies, because pngSize overwrites them with the size in the picture's own header.
    int w = it.PhotoWidth, h = it.PhotoHeight;
    const bool isPNG = it.PhotoFormat == "PNG";
    // An unreadable header zeroes both sizes, which skips the picture below while the rest of the
    // item is still printed.
    if (isPNG && !LetterPDF::pngSize(it.PhotoBytes, w, h)) w = h = 0;
    if (w > 0 && h > 0) {
      // Pictures are 70 mm wide and keep their proportions: 40 x 30 pixels gives 30 * 70 / 40 =
      // 52.5 mm of height.
      const double height = static_cast<double>(h) * 70.0 / w;
      // The kit's picture calls make no page check of their own. The limit is the letter kit's
      // kBreakAt: a 52.5 mm picture starting at 230 would end at 282.5, so it moves to a new page.
      if (p.y() + height > 276.9975) p.addPage();
      const bool drawn = isPNG ? p.png(it.PhotoBytes, o.marginLeft, p.y(), 70, height)
                               : p.jpeg(it.PhotoBytes, w, h, o.marginLeft, p.y(), 70, height);
      // Drawing a picture leaves the position where it was, so the height is added here, and only
      // when something was drawn; a failed decode leaves no gap.
      if (drawn) p.ln(height);
    }
  }
  p.ln(3);
  rule(p, o, 230);
  p.ln(2);
}

}  // namespace

std::string buildInspectionPDF(const InspectionPDFData& d, const LetterOptions& o) {
  auto doc = newLetterPDF(o);
  LetterPDF& p = *doc;
  p.setFont(Font::SansBold, 16);
  p.setTextColor(0, 0, 0);
  p.cell(0, 9, sanitizePDF(upper(d.InspectionType)) + " INSPECTION REPORT", Align::Center, true);
  p.ln(2);
  rule(p, o, 200);
  p.ln(6);
  field(p, "Property", d.PropertyAddress);
  field(p, "Tenant(s)", d.TenantNames);
  field(p, "Inspection date", d.InspectionDate);
  field(p, "Completed at", d.CompletedAt);
  field(p, "Landlord / Agent", d.OwnerName);
  p.ln(4);
  if (!trimmed(d.OverallNotes).empty()) {
    p.setFont(Font::SansBold, 11);
    p.setTextColor(0, 0, 0);
    p.cell(0, 7, "Overall notes", Align::Left, true);
    p.setFont(Font::Sans, 10);
    p.multiCell(0, 5, sanitizePDF(d.OverallNotes), Align::Left);
    p.ln(4);
  }
  p.setFont(Font::SansBold, 11);
  p.setTextColor(0, 0, 0);
  p.cell(0, 7, fmt::format("Items inspected ({})", d.Items.size()), Align::Left, true);
  p.ln(2);
  for (const auto& it : d.Items) {
    // Keeps about 47 mm free for the start of an item, so its heading row is not left alone at the
    // foot of a page.
    if (p.y() > 230) p.addPage();
    item(p, o, it);
  }
  if (!d.TenantAcknowledgedAt.empty()) {
    // The acknowledgement asks for more room than an item, about 57 mm, to keep its rule, heading
    // and fields together.
    if (p.y() > 220) p.addPage();
    p.ln(4);
    rule(p, o, 200);
    p.ln(4);
    p.setFont(Font::SansBold, 11);
    p.setTextColor(0, 0, 0);
    p.cell(0, 7, "Tenant acknowledgement", Align::Left, true);
    field(p, "Acknowledged by", d.TenantAckName);
    field(p, "Acknowledged at", d.TenantAcknowledgedAt);
    if (!trimmed(d.TenantComment).empty()) {
      p.ln(2);
      p.setFont(Font::SansBold, 10);
      p.setTextColor(0, 0, 0);
      p.cell(0, 5, "Tenant comment:", Align::Left, true);
      p.setFont(Font::Sans, 10);
      p.multiCell(0, 5, sanitizePDF(d.TenantComment), Align::Left);
    }
    p.ln(2);
  }
  p.ln(2);
  // bytes() adds the signature note and the footer before closing the PDF, unlike finish(), which
  // the blank form calls after writing its own footer.
  return p.bytes();
}

// The order here is the order of the rows on the form. Each row is 9 mm high, so these take 135
// mm, and a longer list would push the overall notes towards the next page.
const std::vector<std::string> kStandardRooms = {"Kitchen",   "Lounge",    "Dining",   "Bedroom 1", "Bedroom 2",
                                                 "Bedroom 3", "Bedroom 4", "Bathroom", "Ensuite",   "Laundry",
                                                 "Hallway",   "Garage",    "Garden",   "Exterior",  "Other"};

namespace {

// Four strokes in the current draw colour. Neither the position nor the page is touched, so the
// caller must have made sure the box fits.
void box(LetterPDF& p, double x, double y, double w, double h) {
  p.line(x, y, x + w, y);
  p.line(x + w, y, x + w, y + h);
  p.line(x + w, y + h, x, y + h);
  p.line(x, y + h, x, y);
}

void blankRow(LetterPDF& p, const LetterOptions& o, std::string_view room) {
  // Checked for the whole row before anything is drawn: the boxes have no page check but the cells
  // do, and a break between them would part the borders from their text.
  if (p.y() + 9 > 276.9975) p.addPage();
  const double left = o.marginLeft, top = p.y();
  p.setDrawColor(180, 180, 180);
  // The columns are 35, 60 and 85 mm, together the 180 mm between the form's 15 mm margins. The
  // table header uses the same widths.
  box(p, left, top, 35, 9);
  box(p, left + 35, top, 60, 9);
  box(p, left + 95, top, 85, 9);
  p.setFont(Font::Sans, 9);
  p.setTextColor(0, 0, 0);
  p.setX(left);
  p.cell(35, 9, sanitizePDF(room), Align::Left, false);
  p.setFont(Font::Sans, 8);
  int i = 0;
  for (const char* c : {"Good", "Fair", "Poor", "Damaged"}) {
    // Each choice sits 14.5 mm after the last: with a left margin of 15 the tick boxes start at
    // 52, 66.5, 81 and 95.5.
    const double sx = left + 35 + 2 + 14.5 * i++;
    box(p, sx, top + 2.5, 3, 3);
    p.setX(sx + 3.5);
    p.cell(13, 9, c, Align::Left, false);
  }
  p.ln(9);
}

}  // namespace

std::string buildBlankInspectionPDF(const BlankInspectionData& d, const LetterOptions& opts) {
  // Works on a copy because the margins are forced to 15 mm, which the fixed column widths rely on
  // whatever the caller passed.
  LetterOptions o = opts;
  o.marginLeft = o.marginTop = o.marginRight = 15;
  auto doc = newLetterPDF(o);
  LetterPDF& p = *doc;
  p.setFont(Font::SansBold, 16);
  p.setTextColor(0, 0, 0);
  p.cell(0, 9, "INSPECTION FORM", Align::Center, true);
  p.ln(2);
  rule(p, o, 180);
  p.ln(5);
  // Unlike the report's fields, an empty value still prints its label and line, so it can be
  // filled in by hand.
  for (const auto& [label, value] : {std::pair<const char*, const std::string*>{"Property", &d.PropertyAddress},
                                     {"Tenant(s)", &d.TenantNames},
                                     {"Inspection type", &d.InspectionType},
                                     {"Date", &d.InspectionDate}}) {
    // Saved because the value's cell moves down a line before the underline is drawn.
    const double top = p.y();
    p.setFont(Font::SansBold, 9);
    p.setTextColor(80, 80, 80);
    p.cell(40, 7, std::string(label) + ":", Align::Left, false);
    p.setFont(Font::Sans, 10);
    p.setTextColor(0, 0, 0);
    p.cell(140, 7, sanitizePDF(*value), Align::Left, true);
    p.setDrawColor(180, 180, 180);
    p.line(o.marginLeft + 40, top + 6.5, o.marginLeft + 180, top + 6.5);
    p.ln(1);
  }
  p.ln(3);
  {
    const double top = p.y(), left = o.marginLeft;
    p.setFillColor(240, 240, 240);
    // The fill comes before the borders and labels, since later painting covers earlier.
    p.fillRect(left, top, 180, 7);
    p.setDrawColor(180, 180, 180);
    box(p, left, top, 35, 7);
    box(p, left + 35, top, 60, 7);
    box(p, left + 95, top, 85, 7);
    p.setFont(Font::SansBold, 9);
    p.setTextColor(60, 60, 60);
    p.cell(35, 7, "Room", Align::Left, false);
    p.cell(60, 7, "Condition (tick one)", Align::Left, false);
    p.cell(85, 7, "Notes", Align::Left, true);
    p.setTextColor(0, 0, 0);
  }
  for (const auto& r : kStandardRooms) blankRow(p, o, r);
  p.setFont(Font::SansItalic, 8);
  p.setTextColor(120, 120, 120);
  p.cell(0, 4, "(extra rows below for custom rooms)", Align::Left, true);
  p.setTextColor(0, 0, 0);
  // An empty name draws no text but still moves across its column, leaving a full row to write in.
  for (int i = 0; i < 3; ++i) blankRow(p, o, "");
  p.ln(4);
  p.setFont(Font::SansBold, 10);
  p.cell(0, 6, "Overall notes", Align::Left, true);
  p.setDrawColor(150, 150, 150);
  for (int i = 0; i < 4; ++i) {
    p.line(o.marginLeft, p.y() + 6, kPageW - o.marginRight, p.y() + 6);
    p.ln(7);
  }
  p.ln(4);
  // With the margin at 15, the rows end at 239 and the notes' lines at 276, leaving the position
  // at 281, past 240. The signatures therefore start the second page.
  if (p.y() > 240) p.addPage();
  p.setFont(Font::SansBold, 10);
  p.setTextColor(0, 0, 0);
  p.cell(0, 6, "Signatures", Align::Left, true);
  p.ln(2);
  for (const char* label : {"Landlord / Agent", "Tenant", "Date"}) {
    const double top = p.y();
    p.setFont(Font::SansBold, 9);
    p.setTextColor(80, 80, 80);
    p.cell(35, 7, std::string(label) + ":", Align::Left, false);
    // Draws nothing; it only ends the row, and the line to sign on follows from the saved top.
    p.cell(140, 7, "", Align::Left, true);
    p.setDrawColor(150, 150, 150);
    p.line(o.marginLeft + 35, top + 6.5, o.marginLeft + 175, top + 6.5);
    p.ln(2);
  }
  p.ln(6);
  p.setFont(Font::SansItalic, 8);
  p.setTextColor(110, 110, 110);
  p.multiCell(0, 4,
              "Use this form on-site when the property has no internet. Tick conditions, write notes, take photos "
              "separately on your phone. When back online, open the inspection in TallowBrook, copy each row into the "
              "matching item, and upload your photos.",
              Align::Left);
  p.ln(3);
  p.setFont(Font::Sans, 7);
  p.setTextColor(160, 160, 160);
  p.cell(0, 4, "Generated with " + o.footerDomain + " on " + shortDate(o.today), Align::Center, true);
  return p.finish();
}

}  // namespace pdf
