// Raw inbound mail (RFC 5322 with MIME) as the record inbound processing files: id, sender,
// subject, the first plain-text body, date and attachments. GMime stays inside parse.cpp.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mailer/mailer.h"
#include "runtime/clock.h"

namespace imap {

struct Address {
  std::string Name;     // display name, decoded; empty when none
  std::string Address;  // bare address
};

struct InboundEmail {
  std::string MessageID;  // without angle brackets; "no-msgid-<Unix ns of Date>" when missing
  Address From;
  std::string To;             // the To header as it stands
  std::string Subject;        // encoded words decoded
  std::string TextBody;       // the first text/plain body, at most 2000 bytes (cut between characters)
  runtime::TimePoint Date{};  // the Date header; the time of parsing when missing or unreadable
  std::vector<mailer::Attachment> Attachments;  // in message order, each at most kMaxAttachment
  std::string RawMIME;
};

inline constexpr size_t kMaxHeaderBlock = 1 << 20;
inline constexpr size_t kMaxAttachment = 10485760;
inline constexpr int kMaxNesting = 32;

class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ParseError ("imap: parse raw: ...") for a header block over 1 MiB or malformed, and for a
// single-part message in an unknown transfer encoding or charset. In a multipart message such a
// part, a broken structure or nesting deeper than 32 ends the walk, keeping what came before.
InboundEmail ParseRawMessage(std::string_view raw, const runtime::Clock& clock = runtime::SystemClock());

}  // namespace imap
