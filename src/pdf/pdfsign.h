// Signatures inside a PDF, as PDF readers (Acrobat, poppler's pdfsig) find them: a signature field
// on the first page whose value is a signature dictionary (Adobe.PPKLite, adbe.pkcs7.detached)
// holding a detached CMS signature over every byte of the file but the signature itself.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

struct SignatureFields {
  std::string Name;      // the signer's name (/Name)
  std::string Reason;    // why it was signed (/Reason)
  std::string SignedAt;  // the signing time as a PDF date, "D:YYYYMMDDHHmmSSZ" (/M)
};

// The signature: given the bytes it covers, the DER of a detached CMS SignedData.
using CmsSigner = std::function<std::string(std::string_view)>;

// The file rewritten with one signature field signed by sign. Throws QpdfError ("qpdf: ...") when
// the file cannot be read or written, std::runtime_error ("pdfsign: ...") when the signature does
// not fit its place.
std::string SignPDF(std::string_view pdf, const SignatureFields& fields, const CmsSigner& sign);

struct EmbeddedSignature {
  std::string Cms;          // the /Contents bytes (DER, zero-padded)
  std::string SignedBytes;  // the bytes its /ByteRange names
  bool WholeFile = false;   // the ranges cover the whole file but the /Contents string itself
  std::string Name;         // /Name, when given
};

// Every signature field's signature of the file, in field order; none for a file that is no PDF
// or has no signature. Never throws.
std::vector<EmbeddedSignature> ReadSignatures(std::string_view pdf);

}  // namespace pdf
