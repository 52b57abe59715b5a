// The "Official record" note of the pages that e-mail a letter as a PDF: a signed PDF is promised
// only where one can be made.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// Whether a letter e-mailed now can be digitally signed: yes; not on a self-hosted instance that is
// not linked to the cloud (its notary signs for it); or not on a server without a signing key.
enum class Signing { Possible, NeedsCloudLink, NotConfigured };

// Where signing is possible, `signedText` (the page's own promise of a signed, verifiable PDF);
// otherwise that the PDF will be sent and filed unsigned, and how to enable signing. `classes`
// styles the box.
void OfficialRecordNote(Html& h, const http::RequestContext& ctx, Signing signing, std::string_view signedText,
                        std::string_view classes);

}  // namespace html
