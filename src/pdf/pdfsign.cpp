// A PDF's signature field: written by rewriting the file through qpdf with a placeholder, then
// filling the byte ranges and the CMS signature in place; read back for a check.
#include "pdf/pdfsign.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cctype>
#include <stdexcept>

#include <fmt/format.h>

#include "pdf/qpdf.h"

namespace pdf {
namespace {

// Room for the CMS: a P-256 signature, its certificate and signed attributes take under 2 KiB.
constexpr size_t kContentsBytes = 8192;
// Ten digits stand in for each byte-range number until the file's layout is known.
constexpr std::string_view kRangePlaceholder = "9999999999";

using OH = QPDFObjectHandle;

// An array already under the key is extended in place, so earlier annotations or form fields stay.
// A missing key, or a value of another type, is replaced by a new array holding just this item.
void appendTo(OH dict, const char* key, const OH& item) {
  OH arr = dict.getKey(key);
  if (arr.isArray()) {
    arr.appendItem(item);
  } else {
    OH fresh = OH::newArray();
    fresh.appendItem(item);
    dict.replaceKey(key, fresh);
  }
}

// Serialises the document to memory and copies the bytes out, because the buffer belongs to qpdf
// while SignPDF goes on to edit the file as a plain string.
std::string written(QPDF& q) {
  QPDFWriter w(q);
  w.setOutputMemory();
  // Every object stays plain in the file: the signature's place must be found and filled as bytes.
  w.setObjectStreamMode(qpdf_o_disable);
  // Stream data keeps the filters it came with; nothing is decompressed on the way through.
  w.setDecodeLevel(qpdf_dl_none);
  w.write();
  auto buf = w.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

}  // namespace

// Works in two phases. qpdf first writes the whole file with placeholders of fixed width; after
// that only same-length replacements are made, since any shift would falsify the byte ranges and
// the cross-reference offsets. The signer gets the bytes outside the placeholder and must return a
// non-empty CMS of at most kContentsBytes.
std::string SignPDF(std::string_view pdf, const SignatureFields& fields, const CmsSigner& sign) {
  std::string out;
  try {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("document", pdf.data(), pdf.size());
    const auto& pages = q.getAllPages();
    if (pages.empty()) throw QpdfError("qpdf: sign: the file has no page");
    OH page = pages.front();

    OH sig = OH::newDictionary();
    sig.replaceKey("/Type", OH::newName("/Sig"));
    sig.replaceKey("/Filter", OH::newName("/Adobe.PPKLite"));
    sig.replaceKey("/SubFilter", OH::newName("/adbe.pkcs7.detached"));
    OH range = OH::newArray();
    range.appendItem(OH::newInteger(0));
    for (int i = 0; i < 3; ++i) range.appendItem(OH::newInteger(9999999999LL));
    sig.replaceKey("/ByteRange", range);
    sig.replaceKey("/Contents", OH::newString(std::string(kContentsBytes, '\0')));
    // Name and Reason are taken as UTF-8 and encoded as PDF text strings; SignedAt is stored byte
    // for byte, so it must arrive already in PDF date form.
    if (!fields.Name.empty()) sig.replaceKey("/Name", OH::newUnicodeString(fields.Name));
    if (!fields.Reason.empty()) sig.replaceKey("/Reason", OH::newUnicodeString(fields.Reason));
    if (!fields.SignedAt.empty()) sig.replaceKey("/M", OH::newString(fields.SignedAt));
    OH sigRef = q.makeIndirectObject(sig);

    // An invisible widget: the signature is shown by readers' signature panels, not on the page.
    OH widget = OH::newDictionary();
    widget.replaceKey("/Type", OH::newName("/Annot"));
    widget.replaceKey("/Subtype", OH::newName("/Widget"));
    widget.replaceKey("/FT", OH::newName("/Sig"));
    widget.replaceKey("/T", OH::newString("Signature1"));
    widget.replaceKey("/V", sigRef);
    widget.replaceKey("/F", OH::newInteger(132));  // print, locked
    OH rect = OH::newArray();
    for (int i = 0; i < 4; ++i) rect.appendItem(OH::newInteger(0));
    widget.replaceKey("/Rect", rect);
    widget.replaceKey("/P", page);
    OH widgetRef = q.makeIndirectObject(widget);
    appendTo(page, "/Annots", widgetRef);

    OH root = q.getRoot();
    OH form = root.getKey("/AcroForm");
    if (!form.isDictionary()) {
      form = q.makeIndirectObject(OH::newDictionary());
      root.replaceKey("/AcroForm", form);
    }
    appendTo(form, "/Fields", widgetRef);
    form.replaceKey("/SigFlags", OH::newInteger(3));  // signatures exist; append only
    out = written(q);
  } catch (const QpdfError&) {
    // Passed on unchanged, so a message that already carries the prefix does not get it twice.
    throw;
  } catch (const std::exception& e) {
    throw QpdfError(std::string("qpdf: sign: ") + e.what());
  }

  // qpdf writes a signature dictionary's /Contents as a hex string, so the 8192 zero bytes appear
  // as 16384 zeros between angle brackets, 16386 characters in all.
  const std::string hole = "<" + std::string(2 * kContentsBytes, '0') + ">";
  const size_t at = out.find(hole);
  if (at == std::string::npos || out.find(hole, at + 1) != std::string::npos)
    throw std::runtime_error("pdfsign: the signature's place was not found once");
  const size_t after = at + hole.size();
  // qpdf writes dictionary keys in sorted order, so this signature's /ByteRange is the nearest one
  // before its /Contents. A failed search carries npos through to the check below.
  size_t br = out.rfind("/ByteRange", at);
  size_t open = br == std::string::npos ? br : out.find('[', br);
  size_t close = open == std::string::npos ? open : out.find(']', open);
  if (close == std::string::npos || close > at ||
      out.substr(open, close - open).find(kRangePlaceholder) == std::string::npos)
    throw std::runtime_error("pdfsign: the byte range's place was not found");
  // With the hole at 50000 in a file of 70000 bytes this gives "[0 50000 66386 3614". The closing
  // bracket is left out because the one in the file is kept, and spaces fill the rest.
  std::string ranges = fmt::format("[0 {} {} {}", at, after, out.size() - after);
  if (ranges.size() > close - open) throw std::runtime_error("pdfsign: the byte range does not fit");
  ranges.resize(close - open, ' ');
  out.replace(open, ranges.size(), ranges);

  // Must follow the range replacement, as the range numbers are themselves among the signed bytes.
  // The angle brackets belong to the hole and are not signed.
  std::string covered = out.substr(0, at) + out.substr(after);
  std::string cms = sign(covered);
  if (cms.empty() || cms.size() > kContentsBytes)
    throw std::runtime_error("pdfsign: the signature does not fit its place");
  std::string hex;
  hex.reserve(2 * kContentsBytes);
  for (unsigned char c : cms) hex += fmt::format("{:02X}", c);
  // Zeros after the CMS fill the reserved room and keep the file's length.
  hex.resize(2 * kContentsBytes, '0');
  out.replace(at + 1, hex.size(), hex);
  return out;
}

// Looks at the signature fields listed directly in the form's /Fields and skips those without a
// usable value. It reports layout and bytes only; the CMS is returned unverified.
std::vector<EmbeddedSignature> ReadSignatures(std::string_view pdf) {
  std::vector<EmbeddedSignature> sigs;
  try {
    QPDF q;
    q.setSuppressWarnings(true);
    // A file with a damaged cross-reference table is not rebuilt but raises an error, which ends
    // in an empty result.
    q.setAttemptRecovery(false);
    q.processMemoryFile("upload", pdf.data(), pdf.size());
    OH form = q.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return sigs;
    OH fieldList = form.getKey("/Fields");
    if (!fieldList.isArray()) return sigs;
    for (OH field : fieldList.aitems()) {
      if (!field.isDictionary() || !field.getKey("/FT").isNameAndEquals("/Sig")) continue;
      OH v = field.getKey("/V");
      if (!v.isDictionary()) continue;
      OH range = v.getKey("/ByteRange");
      OH contents = v.getKey("/Contents");
      if (!range.isArray() || range.getArrayNItems() != 4 || !contents.isString()) continue;
      long long r[4];
      bool ints = true;
      for (int i = 0; i < 4; ++i) {
        OH n = range.getArrayItem(i);
        ints = ints && n.isInteger();
        // Once one entry is not an integer, ints stays false and no later entry is read as a
        // number.
        r[i] = ints ? n.getIntValue() : -1;
      }
      const long long size = static_cast<long long>(pdf.size());
      if (!ints || r[0] < 0 || r[1] < 0 || r[2] < r[0] + r[1] || r[3] < 0 || r[2] + r[3] > size) continue;
      EmbeddedSignature s;
      // Includes the zero padding: for a file from SignPDF this is 8192 bytes, the CMS first.
      s.Cms = contents.getStringValue();
      s.SignedBytes = std::string(pdf.substr(r[0], r[1])) + std::string(pdf.substr(r[2], r[3]));
      // The gap must be the /Contents hex string and nothing else.
      bool gapIsHex = r[2] - (r[0] + r[1]) >= 2 && pdf[r[0] + r[1]] == '<' && pdf[r[2] - 1] == '>';
      for (long long i = r[0] + r[1] + 1; gapIsHex && i < r[2] - 1; ++i)
        gapIsHex = std::isxdigit(static_cast<unsigned char>(pdf[i]));
      // If a file signed at 70000 bytes later grows to 71000, the ranges still end at 70000, so
      // the signature is listed with WholeFile false.
      s.WholeFile = r[0] == 0 && r[2] + r[3] == size && gapIsHex;
      OH name = v.getKey("/Name");
      if (name.isString()) s.Name = name.getUTF8Value();
      sigs.push_back(std::move(s));
    }
  } catch (const std::exception&) {
    // An error part way through also drops the signatures already gathered, so the caller gets a
    // complete list or an empty one.
    sigs.clear();
  }
  return sigs;
}

}  // namespace pdf
