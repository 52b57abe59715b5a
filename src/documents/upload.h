// What kind of file an upload is: the content type sniffed from its bytes (the standard MIME
// sniffing of a browser), and whether the document library accepts that type.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace documents {

// The accepted upload types, as sniffing names them.
std::span<const std::string_view> allowedContentTypes();

// The content type of data from its first 512 bytes: HTML, XML, PDF, PostScript, byte-order marks,
// GIF, PNG, JPEG, BMP, WebP, ICO, ZIP, gzip; else "text/plain; charset=utf-8" when no binary byte
// shows, else "application/octet-stream".
std::string sniffContentType(std::string_view data);

struct UploadType {
  std::string contentType;
  bool accepted = false;
};
// The sniffed type; a ZIP named .docx or .xlsx (any case) is taken as that office type. Accepted
// when the type, or its part before ";", is one of allowedContentTypes.
UploadType detectUploadContentType(std::string_view data, std::string_view fileName);

}  // namespace documents
