// Inbound mail filing: replies to the landlord's mail alias become entries of the sender's tenancy
// communications log, their attachments documents of that tenancy, and the landlord is notified;
// mail from unknown senders is recorded and (with notification mail on) reported once a day.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "imap/parse.h"

namespace handler {

// Files a fetched batch for the instance's one owner; failures are logged per message. Says of
// each message whether it is filed (now, or before under the same message id).
std::vector<bool> ProcessSHInboundEmails(Handler& h, const std::vector<imap::InboundEmail>& batch);
// Files one message at most once (by its message id). Throws on a failed step ("dedup check: ...",
// "tenant match: ...", "crm insert: ...", "insert inbound_emails: ...").
void processOneInboundForOwner(Handler& h, std::string_view ownerID, std::string_view ownerEmail,
                               std::string_view ownerName, const imap::InboundEmail& msg);
// The communications-log text of a message.
std::string formatInboundCRMBody(const imap::InboundEmail& msg);
// A stored attachment's file name: the last path component, control characters dropped, at most 200
// bytes (cut between characters); "attachment-N" (N its position from 1) for empty, "." and "..".
std::string safeAttachmentName(std::string_view name, size_t position);
// The type a stored attachment keeps: application/octet-stream for types a browser would run
// (HTML, XHTML, SVG), the given type otherwise.
std::string safeAttachmentType(std::string_view contentType);

}  // namespace handler
