// The certificate of signatures, drawn with the letter kit's writer.
#include "pdf/certificate.h"

#include <fmt/format.h>

#include "pdf/letter.h"

namespace pdf {

std::string sigRoleLabelPDF(std::string_view role) {
  if (role == "owner") return "Owner";
  if (role == "tenant") return "Tenant";
  if (role == "landlord") return "Landlord";
  return "Signer";
}

// Draws the document's name and hash, one block for each signature in the order given, then the
// closing lines once. With no signatures the heading reads "Signatures (0)" and the closing lines
// follow directly.
std::string buildCertificatePage(std::string_view filename, std::string_view docHash,
                                 const std::vector<CertSigInfo>& sigs, std::string_view verifyBase) {
  auto p = newLetterPDF();
  p->setFont(Font::SansBold, 16);
  p->cell(0, 10, "CERTIFICATE OF DIGITAL SIGNATURES", Align::Center, true);
  p->ln(8);
  p->setDrawColor(200, 200, 200);
  p->line(20, p->y(), 190, p->y());
  p->ln(6);
  p->setFont(Font::SansBold, 11);
  p->cell(0, 7, "Document", Align::Left, true);
  p->setFont(Font::Sans, 10);
  p->cell(35, 6, "Filename:", Align::Left, false);
  p->cell(0, 6, filename, Align::Left, true);
  p->cell(35, 6, "SHA-256:", Align::Left, false);
  p->setFont(Font::Mono, 8);
  p->multiCell(0, 5, docHash, Align::Left);
  p->ln(4);
  p->setFont(Font::SansBold, 11);
  p->cell(0, 7, fmt::format("Signatures ({})", sigs.size()), Align::Left, true);
  p->ln(2);
  int n = 0;
  for (const auto& s : sigs) {
    ++n;
    // Checked before anything of the block is drawn, so that its fill and text stay together: a
    // block starting at 250 mm ends its fill at 278, within A4's 297.
    if (p->y() > 250) p->addPage();
    p->setFillColor(248, 248, 248);
    // Filled before the text, which would otherwise be covered. The rows take 6 + 5 + 5 + 5 = 21
    // mm of the 28, so adding rows means changing this height and the page limit above.
    p->fillRect(20, p->y(), 170, 28);
    p->setFont(Font::SansBold, 10);
    p->cell(0, 6, fmt::format("{}. {}", n, s.SignerName), Align::Left, true);
    p->setFont(Font::Sans, 9);
    p->cell(35, 5, "  Email:", Align::Left, false);
    p->cell(0, 5, s.SignerEmail, Align::Left, true);
    p->cell(35, 5, "  Role:", Align::Left, false);
    // The fixed cells of this row take 35 + 60 + 25 = 120 mm of the 170 mm band, which leaves 50
    // for the signing time.
    p->cell(60, 5, sigRoleLabelPDF(s.SignerRole), Align::Left, false);
    p->cell(25, 5, "Signed:", Align::Left, false);
    p->cell(0, 5, s.SignedAt, Align::Left, true);
    p->cell(35, 5, "  Verify:", Align::Left, false);
    // The link is set in the fixed-width font, which stays in force afterwards, so each block and
    // the closing lines choose their own font again.
    p->setFont(Font::Mono, 8);
    p->cell(0, 5, std::string(verifyBase) + "/verify/" + s.SigID, Align::Left, true);
    p->ln(4);
  }
  p->ln(4);
  p->setDrawColor(200, 200, 200);
  p->line(20, p->y(), 190, p->y());
  p->ln(4);
  p->setFont(Font::Sans, 8);
  p->setTextColor(100, 100, 100);
  // Appending this page changes the file's bytes, so a certified copy no longer has the hash
  // printed above; the upload check therefore asks for the document without it.
  p->cell(0, 5, "This certificate page is for reference only. To verify the digital signature,", Align::Center, true);
  p->cell(0, 5, "upload the original document (without this certificate) at:", Align::Center, true);
  p->setFont(Font::SansBold, 8);
  p->cell(0, 5, std::string(verifyBase) + "/verify/document", Align::Center, true);
  p->setFont(Font::Sans, 7);
  p->setTextColor(140, 140, 140);
  p->cell(0, 5, "Signed using Ed25519 via TallowBrook", Align::Center, true);
  return p->finish();
}

}  // namespace pdf
