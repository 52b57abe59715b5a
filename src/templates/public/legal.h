// The legal and policy documents of the public site: terms and privacy (a New Zealand and an
// Australian variant each), security, ethics, complaints and the consumer data right policy.
// Every text is a catalogue entry; headings are escaped, section bodies are our own markup.
#pragma once
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// Who runs the service, as the legal pages name it. Each part may be empty: the pages then leave
// it out and still read as sentences.
struct OperatorIdentity {
  std::string legalName, nzbn, address;
};
// OPERATOR_LEGAL_NAME, OPERATOR_NZBN and OPERATOR_ADDRESS of the environment.
OperatorIdentity OperatorIdentityFromEnv();
// Not thread-safe: call before the server accepts its first request (and in tests).
void SetOperatorIdentity(OperatorIdentity o);

// One section of a legal document: <section>, the escaped heading (prefix + ".h2") and the body
// (prefix + ".body") as markup, with the operator's mailbox domain filled in.
void termsSection(Html& h, const http::RequestContext& ctx, std::string_view prefix);

// The document with the request's country: the Australian variant for exactly "AU", else the
// New Zealand one.
void TermsPage(Html& h, const http::RequestContext& ctx, std::string_view country);
void PrivacyPage(Html& h, const http::RequestContext& ctx, std::string_view country);

void SecurityPage(Html& h, const http::RequestContext& ctx);
void EthicsPage(Html& h, const http::RequestContext& ctx);
void ComplaintsPage(Html& h, const http::RequestContext& ctx);
void CDRPolicyPage(Html& h, const http::RequestContext& ctx);

// A catalogue fragment with its "{domain}" markers replaced by the public site's domain
// (escaped): mailbox placeholders and the terms' own address name the site they are served for.
SafeHtml legalFragment(const http::RequestContext& ctx, std::string_view key);

}  // namespace html
