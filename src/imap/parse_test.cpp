/*
 * Feeds hand-built raw messages to ParseRawMessage and checks the record that comes back. Two
 * helpers build base64 attachment parts, which the tests join with literal headers and boundaries
 * into whole messages. One test follows a complete message through every field; the others press
 * on the size and nesting limits, undecodable parts, odd senders and dates out of range. A fake
 * clock stands in where the result depends on the time of parsing.
 */
#include "imap/parse.h"

#include <gtest/gtest.h>

using namespace imap;

namespace {
// Encodes three bytes to four characters. One byte left over gives two characters and "==", two
// give three and "=". The output is broken into lines of 76 characters, each ended by CRLF.
std::string b64(const std::string& data) {
  static constexpr char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for data shorter than two bytes.
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                 static_cast<unsigned char>(data[i + 2]);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  if (i < data.size()) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += {k[v >> 18], k[(v >> 12) & 63], i + 1 < data.size() ? k[(v >> 6) & 63] : '=', '='};
  }
  std::string lines;
  for (size_t p = 0; p < out.size(); p += 76) lines += out.substr(p, 76) + "\r\n";
  return lines;
}
// The part opens with the delimiter "--B", so the enclosing message must declare the boundary "B"
// and add the closing "--B--" itself. The base64 text ends in CRLF, which lets the next delimiter
// follow directly.
std::string attachmentPart(const std::string& name, size_t size) {
  return "--B\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"" +
         name + "\"\r\n\r\n" + b64(std::string(size, 'x'));
}
}  // namespace

TEST(ParseRawMessage, FilingExample) {
  std::string raw =
      "From: =?windows-1252?Q?Jos=E9?= <JOSE@Example.com>\r\nTo: alias@in.example\r\nSubject: Rent\r\n"
      "Message-ID: <<abc@x>>\r\nDate: Sun, 01 Mar 2026 10:00:00 +1300\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
      "--B\r\nContent-Type: multipart/alternative; boundary=\"A\"\r\n\r\n"
      "--A\r\nContent-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "caf=E9\r\n--A\r\nContent-Type: text/html\r\n\r\n<p>caf&eacute;</p>\r\n--A--\r\n" +
      attachmentPart("lease.pdf", 10) + "--B--\r\n";
  InboundEmail e = ParseRawMessage(raw);
  EXPECT_EQ(e.MessageID, "abc@x");
  EXPECT_EQ(e.From.Name, "Jos\xC3\xA9");
  EXPECT_EQ(e.From.Address, "JOSE@Example.com");
  EXPECT_EQ(e.To, "alias@in.example");
  EXPECT_EQ(e.Subject, "Rent");
  // Byte E9 in windows-1252 becomes the two bytes C3 A9 in UTF-8, so the word takes five bytes.
  // Only the start is compared, leaving any line ending after it open.
  EXPECT_EQ(e.TextBody.substr(0, 5), "caf\xC3\xA9");
  ASSERT_EQ(e.Attachments.size(), 1u);
  EXPECT_EQ(e.Attachments[0].Filename, "lease.pdf");
  EXPECT_EQ(e.Attachments[0].ContentType, "application/pdf");
  EXPECT_EQ(e.Attachments[0].Data, std::string(10, 'x'));
  // 10:00 at +1300 on 1 March is 21:00 UTC on 28 February.
  EXPECT_EQ(std::chrono::system_clock::to_time_t(e.Date), 1772312400);
}

TEST(ParseRawMessage, LimitsAndFallbacks) {
  // The 10 MiB limit: exactly kept, one byte more left out, the rest still read.
  std::string raw = "From: a@x.nz\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n" +
                    attachmentPart("big.pdf", kMaxAttachment + 1) + attachmentPart("ok.pdf", kMaxAttachment) +
                    "--B\r\nContent-Type: text/plain\r\nContent-Disposition: inline; filename=\"x.txt\"\r\n\r\nno\r\n"
                    "--B\r\nContent-Type: text/plain\r\n\r\nhello\r\n--B--\r\n";
  InboundEmail e = ParseRawMessage(raw);
  // big.pdf decodes to one byte over the limit and is dropped, while ok.pdf after it is still
  // read.
  ASSERT_EQ(e.Attachments.size(), 1u);
  EXPECT_EQ(e.Attachments[0].Filename, "ok.pdf");
  EXPECT_EQ(e.Attachments[0].Data.size(), kMaxAttachment);
  EXPECT_TRUE(e.TextBody.starts_with("no"));  // an inline text part is a body, not a file
  EXPECT_TRUE(e.MessageID.starts_with("no-msgid-"));

  // A text over 2000 bytes is cut between characters.
  std::string euros;
  // 700 characters of three bytes make 2100 bytes. Byte 2000 falls inside the 667th character, so
  // 666 whole ones remain: 1998 bytes.
  for (int i = 0; i < 700; ++i) euros += "\xE2\x82\xAC";
  e = ParseRawMessage("Content-Type: text/plain; charset=utf-8\r\n\r\n" + euros);
  EXPECT_EQ(e.TextBody.size(), 1998u);

  // Unknown encoding or charset: the single part fails, a multipart keeps what came before.
  EXPECT_THROW(ParseRawMessage("Content-Type: text/plain\r\nContent-Transfer-Encoding: x-weird\r\n\r\nhi"), ParseError);
  EXPECT_THROW(ParseRawMessage("Content-Type: text/plain; charset=x-nonesuch\r\n\r\nhi"), ParseError);
  // The unknown charset ends the walk between the two files: a.pdf is already stored, b.pdf is
  // never reached.
  e = ParseRawMessage("Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n" + attachmentPart("a.pdf", 3) +
                      "--B\r\nContent-Type: text/plain; charset=x-nonesuch\r\n\r\nhi\r\n" + attachmentPart("b.pdf", 3) +
                      "--B--\r\n");
  ASSERT_EQ(e.Attachments.size(), 1u);
  EXPECT_EQ(e.TextBody, "");
  // The value alone fills the limit, so the field name in front of it takes the block over.
  std::string huge = "X-Pad: " + std::string(kMaxHeaderBlock, 'a') + "\r\n\r\nbody";
  EXPECT_THROW(ParseRawMessage(huge), ParseError);

  // Deep nesting stops; a single HTML part has no text.
  std::string nested = "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
  // Boundaries b0 to b39 make 40 levels. The walk stops at level 33, so the text in the innermost
  // one is never seen.
  for (int i = 1; i < 40; ++i)
    nested += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(i) +
              "\"\r\n\r\n";
  nested += "--b39\r\nContent-Type: text/plain\r\n\r\ndeep\r\n";
  EXPECT_EQ(ParseRawMessage(nested).TextBody, "");
  EXPECT_EQ(ParseRawMessage("Content-Type: text/html\r\n\r\n<p>x</p>").TextBody, "");
}

TEST(ParseRawMessage, SenderInAnUnknownCharsetKeepsTheAngleAddress) {
  // The name cannot be converted from its charset, but the address must still come through,
  // whatever becomes of the name.
  InboundEmail e = ParseRawMessage("From: =?x-nonesuch?Q?Jos=E9?= <jose@example.com>\r\n\r\nhi");
  EXPECT_EQ(e.From.Address, "jose@example.com");
}

TEST(ParseRawMessage, DatesTheClockCannotHoldCountAsMissing) {
  // The year 3026 is beyond what 64-bit nanoseconds can hold, so Date falls back to the clock,
  // which is fixed here to make the result predictable.
  runtime::FakeClock clock(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1});
  InboundEmail e = ParseRawMessage("Date: Sun, 01 Mar 3026 10:00:00 +1300\r\n\r\nhello", clock);
  EXPECT_EQ(e.Date, clock.Now());
  // Without an id the made-up one follows the date, so it is the same on every parse.
  EXPECT_EQ(e.MessageID, ParseRawMessage("Date: Sun, 01 Mar 3026 10:00:00 +1300\r\n\r\nhello", clock).MessageID);
}
