// The certificate appended to a certified copy of a signed PDF: the document's name and hash and
// one block per signature (signer, e-mail, role, time, verification link).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

struct CertSigInfo {
  std::string SignerName;
  std::string SignerEmail;
  std::string SignerRole;
  std::string SignedAt;  // already written in the owner's zone ("5 Mar 2025 14:07 NZDT")
  std::string SigID;
};

// "Owner", "Tenant", "Landlord" for "owner", "tenant", "landlord" (exactly), else "Signer".
std::string sigRoleLabelPDF(std::string_view role);

// The certificate page(s). verifyBase is the public base of the verification pages
// ("https://example.test"): each block links base + "/verify/" + id, the closing lines name the
// upload check. Empty when drawing failed.
std::string buildCertificatePage(std::string_view filename, std::string_view docHash,
                                 const std::vector<CertSigInfo>& sigs, std::string_view verifyBase);

}  // namespace pdf
