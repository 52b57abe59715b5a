// The signing pages: the landlord's own signature of a stored document, and the public pages where
// anyone checks a signature (one by id, all of a document, or those of an uploaded file's hash).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct SigningData {
  std::string DocumentID, Filename, DocumentHash, ContentType;
  std::int64_t SizeBytes = 0;
  std::string SignerName, SignerEmail;
  bool AlreadySigned = false;
  std::string SignatureID;  // the earlier signature (a local one)
  std::string AlreadyURL;   // where that signature is checked
  std::string Fingerprint;
  std::string SizeText;
  bool CanSign = true;  // false: the form is not offered and Notice says why
  std::string Notice;   // why the document cannot be signed (here, or just now)
};
void DocumentSignPage(Html& h, const http::RequestContext& ctx, const SigningData& d);

// One signature as the public single-signature page shows it: never the signer's name, e-mail or
// consent text.
struct VerifyData {
  std::string SignatureID, DocumentHash, Signature, Nonce, SignedAt, Fingerprint, Filename;
  bool Valid = false;
  std::string Flash;  // a notice after signing; only texts the handler allows
};
void VerifyPage(Html& h, const http::RequestContext& ctx, const VerifyData& d, std::string_view appDomain);

struct VerifyDocSig {
  std::string SignatureID, SignerName, SignerEmail, SignerRole, SignedAt;
  bool Valid = false;
  std::string VerifyURL;
};

// The upload check: the form, or the results for the uploaded file's hash.
// A signature carried inside an uploaded PDF, as checked.
struct EmbeddedSigCheck {
  bool Valid = false;        // the CMS signature matches the bytes it names
  bool WholeFile = false;    // and those bytes are the whole file but the signature
  bool ThisSiteKey = false;  // made with this site's document signing key
  std::string Certificate;   // the signer certificate's common name
  std::string Name;          // the signer named in the signature, when given
};

struct VerifyDocumentData {
  std::string Hash, Filename;
  std::vector<VerifyDocSig> Signatures;
  bool AllValid = false;
  bool ShowResults = false;
  std::vector<EmbeddedSigCheck> Embedded;
};
void VerifyDocumentPage(Html& h, const http::RequestContext& ctx, const VerifyDocumentData& d,
                        std::string_view appDomain);

// Every signature of one document.
struct VerifyDocData {
  std::string DocumentID, Filename;
  std::vector<VerifyDocSig> Signatures;
  bool AllValid = false;
};
void VerifyDocPage(Html& h, const http::RequestContext& ctx, const VerifyDocData& d, std::string_view appDomain);

// "Tenant", "Landlord", "Owner", else "Signer", in the request's language.
std::string sigRoleLabel(const http::RequestContext& ctx, std::string_view role);

}  // namespace html
