// The bytes of outgoing mail: header block, the MIME layouts (plain, alternative, related, mixed),
// Message-ID, boundaries, attachment headers, and the plain-text forms of HTML. Every part and header
// is 7-bit: text parts in base64, non-ASCII header text as RFC 2047 encoded words, so no line of a
// message ever passes SMTP's 998-octet limit.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mailer/mailer.h"

namespace mailer {

// The domain used where the sender gives none.
inline constexpr std::string_view kFallbackMailDomain = "tallowbrook.local";

// The header values of one message, before its layout.
struct Envelope {
  std::string_view From;
  std::string_view To;
  std::string_view Cc;       // empty: no Cc header
  std::string_view ReplyTo;  // empty: no Reply-To header
  std::string_view Subject;
  std::string_view ListUnsubscribe;  // https URL; empty: no List-Unsubscribe headers
};

// text/plain only.
std::string buildMessage(const Envelope& e, std::string_view body);
// multipart/alternative of a text and an HTML part.
std::string buildHTMLMessage(const Envelope& e, std::string_view htmlBody, std::string_view textBody);
// multipart/related of the alternative and the logo (Content-ID <logo>), written even when empty.
std::string buildHTMLWithLogo(const Envelope& e, std::string_view htmlBody, std::string_view textBody,
                              std::string_view logoPNG);
// multipart/mixed of a related part (the alternative, and the logo only when given) and one part per
// attachment in the given order.
std::string buildMixed(const Envelope& e, std::string_view htmlBody, std::string_view textBody,
                       std::string_view logoPNG, const std::vector<Attachment>& attachments);

// "<32 lower-case hex@domain>": the domain follows the last "@" of from, up to a ">".
std::string generateMessageID(std::string_view from);
// 16 lower-case hex digits from a secure random source.
std::string randomBoundaryID();
// One Content-Disposition line (CRLF included): an ASCII filename= ("_" for anything else) and,
// when that lost anything, the whole name in filename*=UTF-8''.
std::string attachmentContentDisposition(std::string_view filename);
// Base64 lines of 76 characters, each ending CRLF; nothing for empty data.
std::string base64Lines(std::string_view data);
// A header value: as it is when short plain ASCII, else RFC 2047 encoded words folded on lines.
std::string encodeHeaderText(std::string_view s);

// True when the body, after leading blanks and line breaks, begins (any case) with "<!doctype",
// "<html", "<body", "<p>", "<p ", "<div" or "<table".
bool looksHTML(std::string_view body);
// The text part of a body that looksHTML: block ends as line breaks, tags dropped (a link's
// address kept after its words, in brackets), character references decoded, at most one empty
// line in a row, trimmed.
std::string htmlToPlain(std::string_view html);
// The http, https and mailto addresses the HTML links to, decoded, each once, in order.
std::vector<std::string> htmlLinks(std::string_view html);
// The plain-text part sent beside html, so no reader of it misses a link: text as given, each
// address html links to that it lacks added at its end on a line of its own ("Pay now: https://…";
// a mailto's bare address), or the plain form of html when text is empty.
std::string plainPartFor(std::string_view html, std::string_view text);

}  // namespace mailer
