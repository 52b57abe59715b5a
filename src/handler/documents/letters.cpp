// The letter kit's delivery road: file, notarise, mail.
#include "handler/documents/letters.h"

#include <fmt/format.h>

#include <cctype>
#include <ctime>

#include "cloudlink/link.h"
#include "handler/alert.h"
#include "handler/documents/documents.h"
#include "handler/documents/letter_delivery.h"
#include "handler/documents/notary.h"
#include "handler/mail/mail.h"
#include "mailer/mailer.h"
#include "pdf/pdfsign.h"
#include "runtime/cms.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/signer.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/documents/letter_email.h"

namespace handler {
namespace {

constexpr long kLetterSMTPTimeoutSeconds = 20;

// The transport of a letter: SMTP with the settings (a short time-out: the request waits for it),
// else the cloud relay while it can send; null when there is none.
std::shared_ptr<mailer::Sender> letterSender(const Handler& h) {
  if (!h.cfg().SMTPHost.empty()) {
    auto m = std::make_shared<mailer::Mailer>(mailer::MailerFromConfig(h.cfg()));
    m->TimeoutSeconds = kLetterSMTPTimeoutSeconds;
    return m;
  }
  if (h.MailRelay && h.MailRelay->Available()) return h.MailRelay;
  return nullptr;
}

// The letter with its signature inside it, made with the document signing key's certified P-256
// key, so PDF readers list it; the bytes unchanged when there is no signing key here (an instance
// whose key did not load still has the cloud notarise) or the signing fails.
std::string withEmbeddedSignature(Handler& h, std::string bytes, const LetterToFile& l) {
  if (!h.Signer) return bytes;
  try {
    const runtime::CmsKey& key = h.Signer->DocumentCmsKey();
    const std::time_t now = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(h.clock().Now()));
    std::tm tm{};
    gmtime_r(&now, &tm);
    char when[32];
    std::strftime(when, sizeof when, "D:%Y%m%d%H%M%SZ", &tm);
    return pdf::SignPDF(bytes,
                        {l.SignerName, l.ConsentText.empty() ? std::string(kAutoSignedConsent) : l.ConsentText, when},
                        [&](std::string_view covered) { return key.SignDetached(covered); });
  } catch (const std::exception& e) {
    logging::Warn(l.Feature + ": embedded signature skipped", {{"err", e.what()}});
    return bytes;
  }
}

}  // namespace

bool notarisingPossible(Handler& h) {
  if (!h.Cfg) return false;
  if (!h.Cfg->IsSelfHosted()) return h.Signer != nullptr && !h.Cfg->AppDomain.empty();
  if (h.Cfg->CloudBaseURL.empty() || !grantMayGoTo(h.Cfg->CloudBaseURL) || !h.DB) return false;
  try {
    return !cloudlink::tbConfigGet(*h.DB, cloudlink::kGrantKey).empty();
  } catch (const std::exception&) {
    return false;
  }
}

html::Signing signingAvailability(Handler& h) {
  if (notarisingPossible(h)) return html::Signing::Possible;
  return h.Cfg && h.Cfg->IsSelfHosted() ? html::Signing::NeedsCloudLink : html::Signing::NotConfigured;
}

pdf::LetterOptions letterOptions(Handler& h, std::string_view documentID, std::string_view today) {
  pdf::LetterOptions o;
  if (notarisingPossible(h)) o.verifyBase = VerificationURL(h.cfg(), "");
  o.documentID = store::NormalizeID(documentID);
  o.footerDomain = h.Cfg ? h.Cfg->AppDomain : std::string();
  o.today = today;
  return o;
}

pdf::LetterOptions unfiledLetterOptions(Handler& h, std::string_view today) {
  pdf::LetterOptions o = letterOptions(h, "", today);
  o.verifyBase.clear();
  o.documentID.clear();
  return o;
}

void answerPDFDownload(http::Response& res, std::string_view fileName, std::string bytes) {
  // The quoted name is ASCII without quotes, backslashes or commas (a browser reads a comma in the
  // header as a second value); the extended name escapes every byte outside RFC 5987's attr-chars.
  std::string ascii, extended;
  static constexpr std::string_view kAttrChars = "!#$&+-.^_`|~";
  for (unsigned char c : fileName) {
    ascii += (c < 0x20 || c >= 0x7f || c == '"' || c == '\\' || c == ',' || c == ';') ? '_' : static_cast<char>(c);
    if (std::isalnum(c) && c < 0x80) extended += static_cast<char>(c);
    else if (kAttrChars.find(static_cast<char>(c)) != std::string_view::npos) extended += static_cast<char>(c);
    else extended += fmt::format("%{:02X}", c);
  }
  res.status = 200;
  res.headers.Set("Content-Type", "application/pdf");
  res.headers.Set("Content-Disposition", "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + extended);
  res.headers.Set("Cache-Control", "no-store");
  res.headers.Set("X-Content-Type-Options", "nosniff");
  res.body = std::move(bytes);
}

std::string letterFileName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '/' || c == '\\') out += '-';
    else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  }
  return out;
}

FiledLetter fileAndNotariseLetter(Handler& h, const LetterToFile& l) {
  FiledLetter out;
  out.DocumentID = l.ReplaceDocumentID.empty() ? runtime::New() : store::NormalizeID(l.ReplaceDocumentID);
  pdf::LetterOptions opts = letterOptions(h, out.DocumentID, l.Today);
  // Unfiled, nothing can be signed: the letter makes no claim of a signature.
  store::DocumentStore* docs = s3Client(h);
  if (!docs) opts.verifyBase.clear();
  out.Bytes = l.Draw(opts);
  if (out.Bytes.empty()) throw std::runtime_error("letter: draw failed");
  // The hash notarised below is that of the signed file, as filed and mailed.
  if (!opts.verifyBase.empty()) out.Bytes = withEmbeddedSignature(h, std::move(out.Bytes), l);

  GeneratedPDF g{out.DocumentID,
                 l.OwnerID,
                 l.PropertyID.empty() ? std::nullopt : std::optional(store::NormalizeID(l.PropertyID)),
                 l.TenancyID.empty() ? std::nullopt : std::optional(store::NormalizeID(l.TenancyID)),
                 l.Filename,
                 l.DocType,
                 l.Description,
                 out.Bytes,
                 l.SharedWithTenant,
                 !l.ReplaceDocumentID.empty()};
  out.Filed = archiveGeneratedPDF(h, l.Feature, g);
  auto unsignedCopy = [&] {
    pdf::LetterOptions plain = opts;
    plain.verifyBase.clear();
    std::string bytes = l.Draw(plain);
    if (bytes.empty()) throw std::runtime_error("letter: draw failed");
    return bytes;
  };
  if (!out.Filed) {
    if (!opts.verifyBase.empty()) out.Bytes = unsignedCopy();
    return out;
  }
  logging::Info(l.Feature + ": document archived", {{"doc_id", out.DocumentID}, {"filename", l.Filename}});
  if (!opts.verifyBase.empty()) {
    NotaryRequest r;
    r.DocumentID = out.DocumentID;
    r.DocumentHash = sha256Hex(out.Bytes);
    r.SignerName = l.SignerName;
    r.SignerEmail = l.SignerEmail;
    r.SignerIP = l.SignerIP;
    r.SignerRole = "landlord";  // the verification pages show who signed: the landlord
    r.ConsentText = l.ConsentText;
    MetadataMap meta;
    for (const auto& [k, v] : l.Metadata) meta[k] = v;
    r.Metadata = meta;
    r.Filename = l.Filename;
    r.OwnerID = l.OwnerID;
    try {
      Notarize(h, r);
      out.Signed = true;
      logging::Info(l.Feature + ": notarised", {{"doc_id", out.DocumentID}});
      return out;
    } catch (const std::exception& e) {
      logging::Warn(l.Feature + ": notary sign skipped", {{"doc_id", out.DocumentID}, {"err", e.what()}});
      out.NotaryFailed = true;
    }
  }
  if (opts.verifyBase.empty()) return out;
  // The filed letter claims a signature it did not get: the unsigned drawing replaces it under the
  // same key, and its row takes the new hash and size.
  std::string plain = unsignedCopy();
  const std::string key = documentKey(l.OwnerID, out.DocumentID, l.Filename);
  try {
    docs->PutObject(key, "application/pdf", plain);
    h.DB->WithOwner(l.OwnerID, [&](store::Querier& q) {
      q.Exec("UPDATE documents SET sha256 = $3, size_bytes = $4 WHERE id = $1::uuid AND owner_id = $2::uuid",
             {out.DocumentID, q.OwnerID(), sha256Hex(plain), static_cast<std::int64_t>(plain.size())});
    });
  } catch (const std::exception& e) {
    // The stored copy may now differ from its row: the row goes, with the object, rather than
    // holding a hash that matches nothing (a replaced document keeps its row: it held a report).
    logging::Error(l.Feature + ": replace unsigned copy", {{"doc_id", out.DocumentID}, {"err", e.what()}});
    if (!l.ReplaceDocumentID.empty()) {
      out.Bytes = std::move(plain);
      return out;
    }
    try {
      h.DB->WithOwner(l.OwnerID, [&](store::Querier& q) {
        q.Exec("DELETE FROM documents WHERE id = $1::uuid AND owner_id = $2::uuid", {out.DocumentID, q.OwnerID()});
      });
      docs->Delete(key);
    } catch (const std::exception&) {
    }
    out.Filed = false;
  }
  out.Bytes = std::move(plain);
  return out;
}

bool sendLetterEmail(Handler& h, const http::RequestContext& ctx, const LetterEmail& m, std::string* failure) {
  auto sender = letterSender(h);
  if (!sender) {
    logging::Warn("EmailLetter: no mail sender configured", {{"key", m.MessageKey}});
    if (failure) *failure = kNoMailSender;
    return false;
  }
  // The applicant portal's invitation joins the letter mail once the portal's invitation pages
  // exist (a link now would lead nowhere).
  html::Html body;
  html::LetterEmailHTML(body, ctx.locale,
                        {m.TenantName, m.LetterDesc, m.PropertyAddress, m.OwnerName, "", "", m.Filed,
                         h.cfg().AppDomain.empty() ? std::string() : "https://" + h.cfg().AppDomain});
  const std::string replyTo = ownerReplyTo(h, m.OwnerID, m.OwnerEmail);
  try {
    sender->SendHTMLWithLogoAndAttachments(m.ToEmail, m.OwnerEmail, replyTo, m.Subject, body.str(), m.TextBody,
                                           logoPNG().value_or(""), {{m.PdfFilename, "application/pdf", m.PdfBytes}});
  } catch (const std::exception& e) {
    logging::Error("EmailLetter: send failed", {{"key", m.MessageKey}, {"err", e.what()}});
    if (failure) *failure = e.what();
    return false;
  }
  logging::Info("EmailLetter: sent",
                {{"key", m.MessageKey}, {"to", m.ToEmail}, {"cc", m.OwnerEmail}, {"replyTo", replyTo}});
  try {
    h.DB->WithOwner(m.OwnerID, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO sent_emails (id, owner_id, message_key, to_email, cc_email, subject, body_preview, sent_at) "
          "VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6, $7, $8) ON CONFLICT (message_key) DO NOTHING",
          {runtime::New(), q.OwnerID(), m.MessageKey, m.ToEmail, m.OwnerEmail, m.Subject, sentMailPreview(m.TextBody),
           h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Warn("EmailLetter: sent-mail row", {{"key", m.MessageKey}, {"err", e.what()}});
  }
  if (h.TrackUsage) h.TrackUsage("letters_sent");
  return true;
}

std::string letterNotEmailedFlash(const Handler& h, std::string_view tenantName, std::string_view failure) {
  std::string key = "flash.letter_not_emailed_refused";
  if (failure == kNoMailSender)
    key = h.Cfg && h.Cfg->IsSelfHosted() ? "flash.letter_not_emailed_no_mail_sh" : "flash.letter_not_emailed_no_mail";
  return "ERR:" + key + "|" + std::string(tenantName);
}

}  // namespace handler
