// The letter kit's delivery road, shared by every feature that sends a letter as a signed PDF
// (the letter e-mail, arrears and overdue notices, letter templates, inspections, tribunal
// bundles): draw the PDF for a new library document, file it, have its hash notarised, and mail
// it to the tenant on the owner's behalf.
//
//   auto letter = fileAndNotariseLetter(h, {...Draw = [&](const pdf::LetterOptions& o) {...}});
//   bool sent = sendLetterEmail(h, req.ctx, {...letter.Bytes...});
//
// A letter claims to be signed ("[Signed electronically]" and its QR code) only when it is: the
// note is drawn only where notarising can work, and a letter whose notarisation fails is drawn
// again without it and stored over the same key, so the stored bytes always hash to the row.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/context.h"
#include "http/response.h"
#include "pdf/letter.h"
#include "templates/official_record.h"

namespace handler {

// Whether a signature can be asked for now: the cloud edition needs its signer; a self-hosted
// instance needs its grant token and the cloud's base URL (it relays to the cloud's notary).
bool notarisingPossible(Handler& h);
// The same as the pages say it: possible, needs the cloud link (self-hosted) or not configured.
html::Signing signingAvailability(Handler& h);

// The letter options of a new document: the verification base when notarising is possible (else
// none, so no note), the document id, the application domain for the footer, and today.
pdf::LetterOptions letterOptions(Handler& h, std::string_view documentID, std::string_view today);

// A file name fit for a letter: "/" and "\" become "-" (an address such as "2/15 Smith St" must
// not make folders of the storage key), control characters are dropped.
std::string letterFileName(std::string_view name);

// The letter options of a letter drawn to download, not filed: like letterOptions, but with no
// document id and no signature note (an unfiled letter is never signed).
pdf::LetterOptions unfiledLetterOptions(Handler& h, std::string_view today);

// Answers a drawn PDF as a download named fileName (ASCII quoted, UTF-8 in filename*), kept by
// no cache.
void answerPDFDownload(http::Response& res, std::string_view fileName, std::string bytes);

struct LetterToFile {
  std::string OwnerID;
  std::string PropertyID;  // empty: none
  std::string TenancyID;   // empty: none
  std::string Filename;
  std::string Description;
  std::string DocType = "correspondence";
  bool SharedWithTenant = false;  // shown in the tenant's portal
  std::string Today;              // the letter's date, "YYYY-MM-DD"
  // The signer and the signature's metadata (its "context" entry names the feature).
  std::string SignerName;
  std::string SignerEmail;
  std::string SignerIP;
  std::map<std::string, std::string> Metadata;
  std::string ConsentText;  // empty: the notary's default wording
  std::string Feature;      // the log's prefix, e.g. "EmailLetter"
  // The document this one replaces under the same id (a rebuilt report: the library keeps one copy,
  // its row taking the new file, hash and size); empty: a new document.
  std::string ReplaceDocumentID;
  // Draws the letter for these options; empty bytes mean the drawing failed.
  std::function<std::string(const pdf::LetterOptions&)> Draw;
};

struct FiledLetter {
  std::string DocumentID;
  std::string Bytes;          // what was filed (or, with no store, what is to be mailed)
  bool Filed = false;         // a library row holds the bytes
  bool Signed = false;        // the notary signed their hash
  bool NotaryFailed = false;  // a signature was asked for and refused: the letter went unsigned
};

// Draws, files (object first, then the row) and notarises. With no document store, or when filing
// fails, the letter goes unfiled and unsigned (drawn without the note). Throws
// std::runtime_error("letter: draw failed") when the drawing fails.
FiledLetter fileAndNotariseLetter(Handler& h, const LetterToFile& l);

struct LetterEmail {
  std::string OwnerID;
  std::string MessageKey;  // unique per mail
  std::string ToEmail;
  std::string OwnerEmail;  // copy recipient, and reply-to when the owner has no alias
  std::string OwnerName;
  std::string TenantName;
  std::string PropertyAddress;
  std::string Subject;
  std::string TextBody;
  std::string LetterDesc;
  std::string PdfFilename;
  std::string PdfBytes;
  bool Filed = false;  // the HTML body says the letter is also in the tenant's documents
};

// Mails the letter to the tenant with the owner in copy and replies to the owner (ownerReplyTo),
// the PDF attached and the logo inline. Returns whether the transport accepted the mail; only an
// accepted mail gets its sent_emails row and counts as "letters_sent". SMTP waits at most 20 s.
// A refusal's message goes to failure when given.
bool sendLetterEmail(Handler& h, const http::RequestContext& ctx, const LetterEmail& m, std::string* failure = nullptr);

// The failure text sendLetterEmail gives when no transport is configured.
inline constexpr std::string_view kNoMailSender = "no mail sender configured";

// The flash (with its "ERR:" mark, not yet query-escaped) of a letter saved but not mailed to
// tenantName, naming why from sendLetterEmail's failure: no mail server set up (and where to set
// one up), or the mail server refusing it. The server's own words are logged, not shown.
std::string letterNotEmailedFlash(const Handler& h, std::string_view tenantName, std::string_view failure);

}  // namespace handler
