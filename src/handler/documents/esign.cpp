// Two-party e-signing: tokens and events, the landlord's pages, the tenant's pages, the invitation
// and completion mails, and the nightly expiry.
#include "handler/documents/esign.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>
#include <set>

#include "handler/activity.h"
#include "handler/alert.h"
#include "handler/documents/documents.h"
#include "handler/documents/notary.h"
#include "handler/documents/signatures.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/signing.h"
#include "handler/tenancies/tenancy_agreement.h"
#include "http/url.h"
#include "mailer/mailer.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/signer.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/documents/esign.h"
#include "templates/helpers.h"

namespace handler {

namespace {

// Makes one signing request per tenant address: the landlord signs the document's stored hash, the
// address gets a secret link of which the database keeps only a hash, and the tenant's signature
// completes the request. The landlord's pages work in owner-scoped transactions; the tenant's
// pages have no owner session, so they find the row by its token and work under WithAdmin. A
// request starts as pending and ends as completed, cancelled or expired, and the updates that end
// it test for pending again, so that competing posts are settled in the database. Mails go out
// only after the rows are committed.
constexpr long kInviteSMTPSeconds = 20;

// Text of blanks alone gives an empty string; b is read only once a is known to exist, as both are
// npos together. For "  Ann " a is 2 and b is 4, so 3 characters are kept.
std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

std::string asciiLower(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which a byte above 0x7f would be
  // where char is signed.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string sha256OfBytes(std::string_view bytes) { return sha256Hex(bytes); }

// A plain addr-spec: one "@" with text on both sides, no blanks, quotes, angle brackets, commas,
// semicolons or control characters.
bool plainAddress(std::string_view a) {
  size_t at = a.find('@');
  // Refuses, in turn, text with no "@", one at the start, one at the end and a second one. The
  // later substr relies on there being something after the "@".
  if (at == std::string_view::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != std::string_view::npos)
    return false;
  // Read as unsigned, so that the bytes of non-ASCII letters do not turn negative and fall under
  // the 0x20 test. That test also covers CR and LF, which would break a mail header.
  for (unsigned char c : a)
    if (c <= 0x20 || c == 0x7f || c == '"' || c == '<' || c == '>' || c == ',' || c == ';' || c == '\\' || c == '(' ||
        c == ')')
      return false;
  // The domain needs a dot of its own: searching starts after the "@", so a dot in the part before
  // it does not count.
  return a.substr(at + 1).find('.') != std::string_view::npos;
}

// This wording is stored with the landlord's signature, so a change here affects new signatures
// only and earlier rows keep the words they were made with.
std::string consentLandlord(std::string_view name, std::string_view email) {
  return fmt::format(
      "I, {} ({}), confirm that I have reviewed this document and request that it be digitally signed by both parties.",
      name, email);
}

std::string metaJSON(const http::Request& req, std::string_view method) {
  // The ordered variant writes the keys as they are added; the plain json type would sort them by
  // name.
  nlohmann::ordered_json j;
  j["method"] = method;
  j["user_agent"] = req.Header("User-Agent");
  // A manager acting for the owner signs in the owner's name: the record says who clicked.
  if (!req.ctx.actingAsUser.empty()) j["acting_user"] = req.ctx.actingAsUser;
  return j.dump();
}

// The cloud's host, named by the self-hosted edition's refusal.
std::string cloudDomain(const runtime::Config& cfg) {
  std::string base = cfg.CloudBaseURL;
  // Cuts the scheme through "://" and then everything from the first slash, question mark or hash.
  // With none of these find_first_of gives npos and substr keeps the whole text; a port stays part
  // of the result.
  if (size_t p = base.find("://"); p != std::string::npos) base.erase(0, p + 3);
  return base.substr(0, base.find_first_of("/?#"));
}

std::string cloudBase(const runtime::Config& cfg) {
  // Trailing slashes go because the caller appends a path that begins with one.
  std::string b = cfg.CloudBaseURL;
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b;
}

// Writes on the caller's querier, so the event is kept or rolled back together with the rows it
// describes. A failure is thrown on with the event type in its text and so undoes the transaction,
// unlike in logSigningEvent.
void insertEventTx(store::Querier& q, std::string_view owner, std::string_view request, std::string_view type,
                   std::string_view actor, std::string_view ip, std::string_view ua, runtime::TimePoint at) {
  try {
    q.Exec(
        "INSERT INTO signing_events (id, owner_id, signing_request_id, event_type, actor_role, ip_address, "
        "user_agent, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7, $8::timestamptz)",
        {runtime::New(), std::string(owner), std::string(request), std::string(type), std::string(actor),
         std::string(ip), std::string(ua), at});
  } catch (const std::exception& e) {
    throw store::Error(fmt::format("insert event {}: {}", type, e.what()));
  }
}

// The landlord's signing for one address: the request row, the signature row and the link between
// them, in the caller's owner-scoped transaction.
struct NewRequest {
  // The token itself lives only here, until the invitation is sent; tokenHash is what goes into
  // the row.
  std::string id, email, token, tokenHash;
};

struct DocOwner {
  std::string hash, filename, size, name, email;
  long long sizeBytes = 0;
};

// The request form of a document; after a refused post, with its message and what was typed (422).
void renderInit(Handler& h, http::Request& req, http::Response& res, const std::string& id,
                const input::Refusal* refused = nullptr) {
  html::ESignInitData d;
  d.DocumentID = id;
  bool found = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      long long size = 0;
      // TryScan tells whether a row came back. The owner condition makes another owner's document
      // look the same as a missing one.
      found = q.QueryRow(
                   "SELECT d.filename, COALESCE(d.sha256, ''), d.size_bytes, o.full_name, o.email FROM documents d "
                   "JOIN owners o ON o.id = d.owner_id WHERE d.id = $1::uuid AND d.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(d.Filename, d.DocumentHash, size, d.SignerName, d.SignerEmail);
      d.SizeText = fileSizeStr(size);
      if (found)
        q.QueryRow(
             "SELECT id::text FROM signing_requests WHERE document_id = $1::uuid AND owner_id = $2::uuid "
             "AND status = 'pending' LIMIT 1",
             {id, q.OwnerID()})
            .TryScan(d.ActiveRequestID);
      // A tenancy's document is signed by its tenants: the form names them, the primary tenant first.
      if (found && !refused) {
        // A document without a tenancy yields no rows and leaves the fields blank. After a refused
        // post this is skipped, because the typed values are put back instead.
        auto rows = q.Query(
            "SELECT tn.full_name, COALESCE(tn.email, ''), CASE WHEN tn.id = t.tenant_id THEN 0 ELSE 1 END AS primary_last "
            "FROM documents d JOIN tenancies t ON t.id = d.tenancy_id AND t.owner_id = d.owner_id "
            "JOIN tenancy_tenants tt ON tt.tenancy_id = t.id AND tt.owner_id = t.owner_id "
            "JOIN tenants tn ON tn.id = tt.tenant_id AND tn.owner_id = t.owner_id "
            "WHERE d.id = $1::uuid AND d.owner_id = $2::uuid ORDER BY primary_last, tn.full_name, tn.id",
            {id, q.OwnerID()});
        while (rows.Next()) {
          std::string name, email;
          int later = 0;
          rows.Scan(name, email, later);
          // Only the primary tenant sets the name, but every address found is listed. With Ann as
          // primary, Bob without an address and Cy with one, the form shows Ann's name and the
          // addresses of Ann and Cy, joined by commas as parseTenantEmails expects.
          if (later == 0) d.TenantName = name;
          if (!email.empty()) d.TenantEmail += (d.TenantEmail.empty() ? "" : ", ") + email;
        }
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIESignInitiate", {{"err", e.what()}});
    // A later query may throw after the document was found; the reset gives a 404 rather than a
    // half-filled form.
    found = false;
  }
  if (!found) return res.Error(kNotFound, 404);
  // The signature is made over the stored hash, so without one there is nothing to sign.
  if (d.DocumentHash.empty()) return res.Error("Document has no hash - re-upload required", 400);
  d.Fingerprint = h.Signer->Fingerprint();
  // The query text is shown only when it equals one of these, so a link cannot put words of its
  // own on the page. A message sent by UIESignCreate's redirect must therefore be listed here,
  // spelled as it reads once its plus signs are decoded.
  static const std::set<std::string, std::less<>> kStartErrors = {"Tenant name and email are required",
                                                                  "You must agree to sign",
                                                                  "At least one email is required",
                                                                  "Invalid email address", "Document has no hash"};
  if (std::string e = req.Query("error"); kStartErrors.count(e)) d.Error = e;
  if (refused) {
    // Replaces an error from the query and restores what was typed, so the landlord need not fill
    // in the form again.
    d.Error = refused->message;
    d.TenantName = req.FormValue("tenant_name");
    d.TenantEmail = req.FormValue("tenant_email");
    d.Message = req.FormValue("message");
  }
  render(res, req, [&](html::Html& out) { html::ESignInitPage(out, req.ctx, d); });
  // An error status set while rendering is kept; otherwise the refused form answers 422.
  if (refused && res.status < 400) res.status = 422;
}

}  // namespace

// Draws 32 random bytes and returns them twice: as 64 hex characters for the link and as a SHA-256
// for the database. The hash is the only part stored, so a link cannot be rebuilt from its row and
// a resend needs a new token.
ESignToken generateESignToken() {
  unsigned char raw[32];
  try {
    runtime::RandomBytes(raw, sizeof raw);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("generate token: ") + e.what());
  }
  std::string_view bytes(reinterpret_cast<char*>(raw), sizeof raw);
  // The hash is taken over the raw bytes, not over their hex text; hashESignToken has to decode
  // first to arrive at the same value.
  return {runtime::Hex(bytes), sha256OfBytes(bytes)};
}

// Turns the token of a link back into the stored hash, or gives nullopt when it is not exactly 64
// hex digits. Upper and lower case are both read, so a link whose letters changed case still
// matches.
std::optional<std::string> hashESignToken(std::string_view t) {
  // The fixed length also keeps t[i + k] within bounds below, as i goes up to 62 and k to 1.
  if (t.size() != 64) return std::nullopt;
  std::string raw;
  raw.reserve(32);
  for (size_t i = 0; i < 64; i += 2) {
    int v = 0;
    for (size_t k = 0; k < 2; ++k) {
      char c = t[i + k];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return std::nullopt;
      // Two digits make one byte: for "fF" v becomes 15, then 15 * 16 + 15 = 255.
      v = v * 16 + d;
    }
    raw += static_cast<char>(v);
  }
  return sha256OfBytes(raw);
}

// Splits on commas, with trimmed and lowercased pieces. The result has three forms the caller
// tells apart: nullopt for a malformed address or too many of them, an empty list when there was
// nothing but commas and blanks, and otherwise the addresses in the order typed. Repeated
// addresses are not merged.
std::optional<std::vector<std::string>> parseTenantEmails(std::string_view text) {
  std::vector<std::string> out;
  std::string lower = asciiLower(std::string(text));
  size_t start = 0;
  // With "<=" a text ending in a comma gets one last, empty piece, which is skipped. The loop
  // still ends, because start is then one past the size.
  while (start <= lower.size()) {
    size_t comma = lower.find(',', start);
    if (comma == std::string::npos) comma = lower.size();
    std::string piece = trim(std::string_view(lower).substr(start, comma - start));
    if (!piece.empty()) {
      if (!plainAddress(piece)) return std::nullopt;
      out.push_back(piece);
    }
    start = comma + 1;
  }
  // Tested on the collected addresses, so empty pieces between commas do not use up the limit.
  if (out.size() > kESignMaxSigners) return std::nullopt;
  return out;
}

// Records an event in an admin transaction of its own, for steps that have already happened, such
// as a mail sent or a request cancelled. A failure is only logged, so callers must not rely on the
// row being there; events that must stand or fall with other rows go through insertEventTx.
void logSigningEvent(Handler& h, std::string_view ownerID, std::string_view requestID, std::string_view eventType,
                     std::string_view actorRole, std::string_view ip, std::string_view ua,
                     const std::map<std::string, std::string>& details) {
  // Without details the column is NULL, not an empty JSON object.
  std::optional<std::string> det;
  if (!details.empty()) det = nlohmann::json(details).dump();
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO signing_events (id, owner_id, signing_request_id, event_type, actor_role, ip_address, "
          "user_agent, details, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7, $8, $9::timestamptz)",
          {runtime::New(), store::NormalizeID(ownerID), store::NormalizeID(requestID), std::string(eventType),
           std::string(actorRole), std::string(ip), std::string(ua), det, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Warn("logSigningEvent: insert failed", {{"event", std::string(eventType)}, {"err", e.what()}});
  }
}

std::string esignEventLabel(const http::RequestContext& ctx, std::string_view type) {
  std::string key = "esign.event." + std::string(type);
  std::string t = html::T(ctx, key);
  // Getting the key back is taken to mean there is no translation; the raw type is then shown
  // instead of the dotted key.
  return t == key ? std::string(type) : t;
}

std::string esignStatusBadge(const http::RequestContext& ctx, std::string_view status) {
  std::string key = "esign.status." + std::string(status);
  std::string t = html::T(ctx, key);
  // Falls back like esignEventLabel, so an unknown status shows as its stored word.
  return t == key ? std::string(status) : t;
}

std::string esignStatusColor(std::string_view s) {
  if (s == "pending") return "bg-yellow-100 text-yellow-800";
  if (s == "completed") return "bg-green-100 text-green-800";
  if (s == "cancelled") return "bg-red-100 text-red-800";
  // Expired requests and unknown statuses both end up here.
  return "bg-gray-100 text-gray-600";
}

std::string esignAwaitingLabel(const http::RequestContext& ctx, int pending) {
  // One has a text of its own; zero and the larger numbers go through the counted text.
  if (pending == 1) return html::T(ctx, "esign.awaiting_one");
  return html::Tf(ctx, "esign.awaiting_n", static_cast<long>(pending));
}

// Finds the request behind a tenant's link. A malformed token, an unknown one and a failed read
// all give nullopt, which callers answer with 404. The row comes back in whatever status it has,
// expired or cancelled included, so each caller must test Status and TokenExpiresAt itself before
// it acts.
std::optional<ESignRequestRow> esignRequestFromToken(Handler& h, std::string_view urlToken) {
  auto hash = hashESignToken(urlToken);
  if (!hash) return std::nullopt;
  ESignRequestRow r;
  bool found = false;
  try {
    // The owner is not known until the row is read, so the lookup cannot be owner-scoped; the
    // token's hash is what picks the row.
    h.DB->WithAdmin([&](store::Querier& q) {
      // The left join keeps a request whose document is gone: DocumentID and S3Key are then empty
      // and the names are placeholders. The scan is by position, so a column added to the SELECT
      // needs its target in the same place.
      found = q.QueryRow(
                   "SELECT r.id::text, r.owner_id::text, COALESCE(r.document_id::text, ''), r.document_hash, "
                   "r.tenant_name, r.tenant_email, r.status, r.token_expires_at, r.landlord_signed_at, "
                   "COALESCE(r.landlord_signature_id::text, ''), COALESCE(r.message, ''), "
                   "COALESCE(d.filename, '(document deleted)'), COALESCE(d.description, d.filename, '(document)'), "
                   "COALESCE(d.s3_key, ''), o.full_name, o.email FROM signing_requests r "
                   "LEFT JOIN documents d ON d.id = r.document_id AND d.owner_id = r.owner_id "
                   "JOIN owners o ON o.id = r.owner_id WHERE r.token_hash = $1",
                   {*hash})
                  .TryScan(r.RequestID, r.OwnerID, r.DocumentID, r.DocumentHash, r.TenantName, r.TenantEmail, r.Status,
                           r.TokenExpiresAt, r.LandlordSignedAt, r.LandlordSigID, r.Message, r.Filename, r.Description,
                           r.S3Key, r.LandlordName, r.LandlordEmail);
    });
  } catch (const std::exception& e) {
    logging::Error("esignRequestFromToken", {{"err", e.what()}});
    return std::nullopt;
  }
  if (!found) return std::nullopt;
  // COALESCE skips NULL but not an empty description, so that case is covered here.
  if (r.Description.empty()) r.Description = r.Filename;
  return r;
}

// Sends the invitation as HTML with a plain text copy. False means that no sender is set up or
// that sending threw; the cause is logged and not passed on, so a caller with several addresses
// can carry on. True says only that the sender took the message without an error.
bool sendESignInviteEmail(Handler& h, std::string_view to, std::string_view tenantName, std::string_view landlordName,
                          std::string_view landlordEmail, std::string_view fileName, std::string_view documentHash,
                          std::string_view message, std::string_view signURL) {
  auto sender = mailSender(h, "esign_invite");
  if (!sender) {
    logging::Warn("sendESignInviteEmail: no mail sender configured", {{"to", std::string(to)}});
    return false;
  }
  // Sent while the landlord waits: a stalled server must not hold the page for ten minutes.
  if (auto* smtp = smtpMailer(sender.get())) smtp->TimeoutSeconds = kInviteSMTPSeconds;
  // The mail is worded in English whatever language the landlord's page is in, as its texts are
  // looked up with this context and not the request's.
  http::RequestContext en;
  en.locale = "en";
  const std::string& domain = h.cfg().AppDomain;
  std::string subject = html::T(en, "esign.invite.email.col_doc") + ": " + std::string(fileName);
  std::string text =
      fmt::format("{} {},\n\n{} ({}) {}\n\n{}: {}\nSHA-256: {}\n\n", html::T(en, "esign.invite.email.dear"), tenantName,
                  landlordName, landlordEmail, html::T(en, "esign.invite.email.body"),
                  html::T(en, "esign.invite.email.col_doc"), fileName, documentHash);
  // The landlord's message is optional, and its heading is left out along with it.
  if (!message.empty())
    text += fmt::format("{} {}:\n{}\n\n", html::T(en, "esign.invite.email.message_from"), landlordName, message);
  text += fmt::format("{}: {}\n\n{}\n\n - {}\nhttps://{}", html::T(en, "esign.invite.email.cta"), signURL,
                      html::T(en, "esign.invite.email.expires_note"), html::T(en, "esign.invite.email.footer"), domain);
  std::string body = html::ESignInviteEmailHTML(en, tenantName, landlordName, landlordEmail, fileName, documentHash,
                                                message, signURL, domain);
  try {
    sender->SendHTMLWithLogo(to, subject, body, text, logoPNG().value_or(std::string()));
  } catch (const std::exception& e) {
    logging::Warn("sendESignInviteEmail: send failed", {{"to", std::string(to)}, {"err", e.what()}});
    return false;
  }
  return true;
}

// Closes the pending requests whose link has run out and returns how many there were, or 0 after a
// failure. Both updates share one transaction and one time, so they act on the same deadline.
int ExpireSigningRequests(Handler& h) {
  const auto now = h.clock().Now();
  std::int64_t n = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // Has to run first: it finds its rows by status = 'pending', and after the next update none
      // of the overdue ones would match. It only detaches the landlord's signature from the
      // request.
      q.Exec(
          "UPDATE signing_requests SET landlord_signature_id = NULL WHERE status = 'pending' "
          "AND token_expires_at < $1::timestamptz AND landlord_signature_id IS NOT NULL",
          {now});
      // The strict "<" agrees with the tenant's pages: a link is still good at the very moment of
      // its expiry.
      n = q.Exec(
          "UPDATE signing_requests SET status = 'expired' WHERE status = 'pending' "
          "AND token_expires_at < $1::timestamptz",
          {now});
    });
  } catch (const std::exception& e) {
    logging::Error("ExpireSigningRequests: failed", {{"err", e.what()}});
    return 0;
  }
  if (n > 0) logging::Info("ExpireSigningRequests: expired signing requests", {{"count", std::to_string(n)}});
  return static_cast<int>(n);
}

// ---- the landlord's pages ----

void UIESignInitiate(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (h.Cfg && h.Cfg->IsSelfHosted()) {
    // Two-party signing runs in the cloud, where the tenant's link can be opened.
    res.Redirect(cloudBase(h.cfg()) + "/app/documents/" + http::PathEscape(raw) + "/esign", 303);
    return;
  }
  // Checked before the database sees it, as PostgreSQL raises an error when text that is no UUID
  // is cast to one; a bad id should give a 404.
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  if (!requireSigner(h, res)) return;
  renderInit(h, req, res, store::NormalizeID(raw));
}

// Works in stages so that a failure leaves nothing half done: check the form, read the hash, make
// all tokens and signatures in memory, write the rows in one transaction, and only then send the
// mails. After the commit a failed mail does not undo the request; it stays pending and can be
// resent.
void UIESignCreate(Handler& h, http::Request& req, http::Response& res) {
  if (h.Cfg && h.Cfg->IsSelfHosted())
    return res.Error("Two-party e-sign ceremonies run on " + cloudDomain(h.cfg()) +
                         " - use /app/documents/{id}/esign there.",
                     409);
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  if (!requireSigner(h, res)) return;
  const std::string id = store::NormalizeID(raw);
  const std::string tenantName = trim(req.FormValue("tenant_name"));
  const std::string emailText = trim(asciiLower(req.FormValue("tenant_email")));
  const std::string message = trim(req.FormValue("message"));
  input::Check c;
  c.Text({"tenant_name", "Tenant's full legal name", input::kNameChars}, tenantName)
      .Text({"tenant_email", "E-mail addresses", 1000}, emailText)
      .Text({"message", "Message", 2000}, message);
  // An overlong or unacceptable field shows the form again with what was typed; the checks below
  // redirect instead and carry only a message.
  if (c.refusal()) return renderInit(h, req, res, id, &*c.refusal());
  // The messages are passed in URL form, with plus signs for blanks, and appear only if
  // renderInit's list has the decoded text.
  auto back = [&](std::string_view err) {
    uiRedirect(res, req, "/app/documents/" + id + "/esign?error=" + std::string(err));
  };
  if (tenantName.empty() || emailText.empty()) return back("Tenant+name+and+email+are+required");
  // "on" is what a browser posts for a ticked checkbox without a value of its own; an unticked one
  // is not posted at all.
  if (req.FormValue("consent") != "on") return back("You+must+agree+to+sign");
  auto emails = parseTenantEmails(emailText);
  // Nullopt and an empty list are different answers: a malformed address or too many of them here,
  // no address at all on the next line.
  if (!emails) return back("Invalid+email+address");
  if (emails->empty()) return back("At+least+one+email+is+required");

  const std::string owner = req.ctx.ownerID;
  DocOwner doc;
  bool found = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // The hash to sign and the signer's name come from the database, not from the form, so a
      // post cannot choose them.
      found = q.QueryRow(
                   "SELECT COALESCE(d.sha256, ''), d.filename, o.full_name, o.email FROM documents d "
                   "JOIN owners o ON o.id = d.owner_id WHERE d.id = $1::uuid AND d.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(doc.hash, doc.filename, doc.name, doc.email);
    });
  } catch (const std::exception& e) {
    logging::Error("UIESignCreate: read", {{"err", e.what()}});
    found = false;
  }
  if (!found) return res.Error(kNotFound, 404);
  if (doc.hash.empty()) return back("Document+has+no+hash");

  // Every address gets its own link and its own landlord signature of the same hash.
  std::vector<NewRequest> made;
  // Runs parallel to made: entry i of both belongs to the same address. Everything is signed
  // before the transaction opens, so a signing error leaves no rows behind.
  std::vector<runtime::SignResult> sigs;
  try {
    for (const auto& e : *emails) {
      auto tok = generateESignToken();
      made.push_back({runtime::New(), e, tok.urlToken, tok.tokenHash});
      sigs.push_back(h.Signer->Sign(doc.hash, h.clock()));
    }
  } catch (const std::exception& e) {
    logging::Error("UIESignCreate: sign failed", {{"err", e.what()}});
    return res.Error("signing error", 500);
  }
  const std::string ip = req.ctx.clientIP, ua = req.Header("User-Agent"), meta = metaJSON(req, "web_ui");
  const auto now = h.clock().Now();
  try {
    // One transaction for all addresses: if the third insert fails, the first two requests are
    // gone as well and no mail has been sent.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      for (size_t i = 0; i < made.size(); ++i) {
        const auto& m = made[i];
        const auto& s = sigs[i];
        try {
          // The request goes in before its signature because the signature can name it; the link
          // back from the request follows in the UPDATE below. Only the token's hash is stored,
          // and the expiry counts from the same time as created_at.
          q.Exec(
              "INSERT INTO signing_requests (id, owner_id, document_id, document_hash, tenant_name, tenant_email, "
              "status, token_hash, token_expires_at, message, landlord_signed_at, created_at) VALUES ($1::uuid, "
              "$2::uuid, $3::uuid, $4, $5, $6, 'pending', $7, $8::timestamptz, $9, $10::timestamptz, $11::timestamptz)",
              {m.id, q.OwnerID(), id, doc.hash, tenantName, m.email, m.tokenHash, now + kESignLinkLife, message,
               s.SignedAt, now});
        } catch (const std::exception& e) {
          throw store::Error(std::string("insert signing_request: ") + e.what());
        }
        std::string sigID;
        try {
          // The first address's signature records its request and the browser; a co-tenant's the
          // landlord's own signing of the same submission.
          sigID = insertSignatureTx(q, {.OwnerID = q.OwnerID(),
                                        .DocumentID = id,
                                        .DocumentHash = doc.hash,
                                        .Signature = s.Signature,
                                        .SignerName = doc.name,
                                        .SignerEmail = doc.email,
                                        .SignerIP = ip,
                                        .Nonce = s.Nonce,
                                        .SignedAt = s.SignedAt,
                                        .Fingerprint = s.Fingerprint,
                                        .ConsentText = consentLandlord(doc.name, doc.email),
                                        .MetadataJSON = i == 0 ? std::optional(meta) : std::nullopt,
                                        .SigningRequestID = i == 0 ? m.id : std::string(),
                                        .SignerRole = "landlord"});
        } catch (const std::exception& e) {
          throw store::Error(std::string("insert signature: ") + e.what());
        }
        q.Exec(
            "UPDATE signing_requests SET landlord_signature_id = $1::uuid WHERE id = $2::uuid AND owner_id = $3::uuid",
            {sigID, m.id, q.OwnerID()});
        // The submission is logged once, under the first request: three addresses give two events,
        // not six.
        if (i == 0) {
          insertEventTx(q, q.OwnerID(), m.id, "created", "landlord", ip, ua, now);
          insertEventTx(q, q.OwnerID(), m.id, "landlord_signed", "landlord", ip, ua, now);
        }
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIESignCreate: db transaction", {{"err", e.what()}});
    return res.Error("database error", 500);
  }

  // The invitations go out now, so the landlord learns at once of one that could not be sent.
  std::string failed;
  // Runs after the commit, so a mailed link already has its row. One refused address does not stop
  // the rest; it is collected for the message at the end.
  for (const auto& m : made) {
    std::string link = VerificationURL(h.cfg(), "/esign/" + m.token);
    if (sendESignInviteEmail(h, m.email, tenantName, doc.name, doc.email, doc.filename, doc.hash, message, link)) {
      logSigningEvent(h, owner, m.id, "invitation_sent", "system", "", "");
      logging::Info("UIESignCreate: invitation sent", {{"to", m.email}, {"request_id", m.id}});
    } else {
      failed += (failed.empty() ? "" : ", ") + m.email;
    }
  }
  logActivity(h, &req.ctx, owner, "", "", "document.esign", "E-sign request: " + doc.filename);
  if (h.TrackUsage) h.TrackUsage("esign_sent");
  std::string flash;
  // Failed addresses take precedence over the success count. The bar separates the text's key from
  // its argument, so three requests give "flash.esign_requests_created|3".
  if (!failed.empty()) flash = "ERR:flash.esign_invite_failed|" + http::QueryEscape(failed);
  else if (made.size() == 1) flash = "flash.esign_request_created";
  else flash = "flash.esign_requests_created|" + std::to_string(made.size());
  // The first request stands for the whole submission. made is not empty here, because an empty
  // address list was turned away above.
  uiRedirect(res, req, "/app/esign/" + made.front().id + "?flash=" + flash);
}

// Reads the request and its events in one owner-scoped read and formats the times in the zone of
// the owner's jurisdiction. A failed read is answered like a missing request, with 404.
void UIESignStatus(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);
  html::ESignStatusData d;
  bool found = false;
  const auto zone = ownerJurisdiction(h, req.ctx.ownerID).Location();
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      runtime::TimePoint created{}, expires{};
      // Optional because the columns can be NULL: a pending request has no tenant signature time
      // yet, and its text then stays unset.
      std::optional<runtime::TimePoint> lSigned, tSigned;
      std::optional<std::string> lst, tst;
      found = q.QueryRow(
                   "SELECT r.id::text, r.document_hash, r.tenant_name, r.tenant_email, r.status, "
                   "COALESCE(r.message, ''), r.created_at, r.landlord_signed_at, r.tenant_signed_at, "
                   "r.token_expires_at, COALESCE(r.landlord_signature_id::text, ''), "
                   "COALESCE(r.tenant_signature_id::text, ''), COALESCE(d.filename, '(document deleted)') "
                   "FROM signing_requests r LEFT JOIN documents d ON d.id = r.document_id AND d.owner_id = r.owner_id "
                   "WHERE r.id = $1::uuid AND r.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(d.RequestID, d.DocumentHash, d.TenantName, d.TenantEmail, d.Status, d.Message, created,
                           lSigned, tSigned, expires, d.LandlordSigID, d.TenantSigID, d.DocumentName);
      // Leaves the callback only; the 404 is sent after the read has closed.
      if (!found) return;
      d.CreatedAt = fmtSignedAt(created, zone, false);
      if (lSigned) d.LandlordSignedAt = fmtSignedAt(*lSigned, zone, false);
      if (tSigned) d.TenantSignedAt = fmtSignedAt(*tSigned, zone, false);
      d.TokenExpiresAt = fmtSignedAt(expires, zone, false);
      // Oldest first, so the page tells the history from top to bottom.
      auto rows = q.Query(
          "SELECT event_type, actor_role, COALESCE(ip_address, ''), created_at FROM signing_events "
          "WHERE signing_request_id = $1::uuid AND owner_id = $2::uuid ORDER BY created_at ASC",
          {id, q.OwnerID()});
      while (rows.Next()) {
        std::string type;
        runtime::TimePoint at{};
        // The reference holds only until the next emplace_back, which may move the vector, so the
        // entry is filled within this pass.
        auto& e = d.Events.emplace_back();
        rows.Scan(type, e.ActorRole, e.IPAddress, at);
        e.Label = esignEventLabel(req.ctx, type);
        e.CreatedAt = fmtSignedAt(at, zone, true);
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIESignStatus", {{"err", e.what()}});
    found = false;
  }
  if (!found) return res.Error(kNotFound, 404);
  // A cancelled or expired request no longer shows the landlord's signature as its own.
  if (d.Status != "pending" && d.Status != "completed") d.LandlordSigID.clear();
  d.StatusLabel = esignStatusBadge(req.ctx, d.Status);
  d.StatusColor = esignStatusColor(d.Status);
  d.Flash = req.Query("flash");
  render(res, req, [&](html::Html& out) { html::ESignStatusPage(out, req.ctx, d); });
}

// Withdraws the whole signing of a document: the id given must itself be pending and leads to the
// document, and then all of that document's pending requests are cancelled. With three tenants of
// whom one has signed, two are cancelled and the completed one stays.
void UIESignCancel(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);
  std::int64_t cancelled = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      std::string doc;
      if (!q.QueryRow("SELECT document_id::text FROM signing_requests WHERE id = $1::uuid AND owner_id = $2::uuid "
                      "AND status = 'pending'",
                      {id, q.OwnerID()})
               .TryScan(doc))
        return;
      // Only what is still open is withdrawn; a completed request and every signature stay.
      cancelled = q.Exec(
          "UPDATE signing_requests SET status = 'cancelled', cancelled_at = $3::timestamptz, "
          "landlord_signature_id = NULL WHERE document_id = $1::uuid AND owner_id = $2::uuid "
          "AND status = 'pending'",
          {doc, q.OwnerID(), h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIESignCancel", {{"err", e.what()}});
    cancelled = 0;
  }
  // Covers an unknown id, a request no longer pending and a failed update alike. Zero means
  // nothing was changed, so no event is written.
  if (cancelled == 0) return res.Error(kNotFound, 404);
  // One event, under the request that was opened, however many were cancelled with it.
  logSigningEvent(h, req.ctx.ownerID, id, "cancelled", "landlord", req.ctx.clientIP, req.Header("User-Agent"));
  uiRedirect(res, req, "/app/esign/" + id + "?flash=flash.esign_all_cancelled");
}

// Sends new links to all pending signers of the document, not just to the request that was opened.
// Stored hashes cannot be turned back into links, so each gets a new token, which replaces the old
// one and puts an end to earlier links. Signers are handled one by one, each in a transaction of
// their own, so a failure with one leaves the others' links in force.
void UIESignResend(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);
  const std::string owner = req.ctx.ownerID;
  std::string doc, hash, message, name, email, filename;
  struct Pending {
    std::string id, name, email;
  };
  std::vector<Pending> pending;
  bool found = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT r.document_id::text, r.document_hash, COALESCE(r.message, ''), o.full_name, o.email, "
                   "COALESCE(d.filename, 'document') FROM signing_requests r JOIN owners o ON o.id = r.owner_id "
                   "LEFT JOIN documents d ON d.id = r.document_id AND d.owner_id = r.owner_id "
                   "WHERE r.id = $1::uuid AND r.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(doc, hash, message, name, email, filename);
      if (!found) return;
      // Looks the signers up by document, so opening a completed request can still remind its
      // co-tenants.
      auto rows = q.Query(
          "SELECT id::text, tenant_name, tenant_email FROM signing_requests WHERE document_id = $1::uuid "
          "AND owner_id = $2::uuid AND status = 'pending' ORDER BY created_at, tenant_email",
          {doc, q.OwnerID()});
      while (rows.Next()) {
        auto& p = pending.emplace_back();
        rows.Scan(p.id, p.name, p.email);
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIESignResend", {{"err", e.what()}});
    if (!found) return res.Error(kNotFound, 404);
  }
  if (!found) return res.Error(kNotFound, 404);
  // The request exists but nobody is left to remind, so this is a message on its page and not a
  // 404.
  if (pending.empty()) return uiRedirect(res, req, "/app/esign/" + id + "?flash=ERR:flash.esign_no_pending");
  std::vector<std::string> sent, failed;
  for (const auto& p : pending) {
    ESignToken tok;
    try {
      tok = generateESignToken();
    } catch (const std::exception& e) {
      logging::Error("UIESignResend: generate token", {{"email", p.email}, {"err", e.what()}});
      continue;
    }
    std::int64_t n = 0;
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        // The full link life starts again with the new token. The status is tested once more
        // because the list was read in an earlier transaction and a tenant may have signed since.
        n = q.Exec(
            "UPDATE signing_requests SET token_hash = $1, token_expires_at = $2::timestamptz, "
            "resend_count = resend_count + 1 WHERE id = $3::uuid AND owner_id = $4::uuid AND status = 'pending'",
            {tok.tokenHash, h.clock().Now() + kESignLinkLife, p.id, q.OwnerID()});
      });
    } catch (const std::exception& e) {
      logging::Error("UIESignResend: update token", {{"id", p.id}, {"err", e.what()}});
      continue;
    }
    // No row changed, so the request was closed in the meantime; a mail would carry a token that
    // is stored nowhere.
    if (n == 0) continue;
    // Only after the new hash is committed, so that the link works by the time the mail arrives.
    if (sendESignInviteEmail(h, p.email, p.name, name, email, filename, hash, message,
                             VerificationURL(h.cfg(), "/esign/" + tok.urlToken))) {
      logSigningEvent(h, owner, p.id, "invitation_resent", "system", "", "");
      sent.push_back(p.email);
    } else {
      failed.push_back(p.email);
    }
  }
  std::string flash;
  // One failed address is enough for the error text, which names only the failures; the successes
  // are counted only when there were none.
  if (!failed.empty()) {
    std::string list;
    for (const auto& f : failed) list += (list.empty() ? "" : ", ") + f;
    flash = "ERR:flash.esign_invite_failed|" + http::QueryEscape(list);
  } else if (sent.size() == 1) {
    flash = "Invitation+resent+to+" + http::QueryEscape(sent.front());
  } else {
    flash = "Invitations+resent+to+" + std::to_string(sent.size()) + "+signers";
  }
  uiRedirect(res, req, "/app/esign/" + id + "?flash=" + flash);
}

// ---- the tenant's pages ----

void UIESignTenantPage(Handler& h, http::Request& req, http::Response& res) {
  // Whoever holds the link sees the page, signed in or not. It is built for closed requests too
  // and then says why signing is over, so a cancelled or expired link does not look like a wrong
  // one.
  const std::string token = req.Param("token");
  auto r = esignRequestFromToken(h, token);
  if (!r) return res.Error(kNotFound, 404);
  html::ESignTenantData d;
  d.RequestID = r->RequestID;
  d.Token = token;
  d.DocumentName = r->Description;
  d.DocumentHash = r->DocumentHash;
  d.TenantName = r->TenantName;
  d.TenantEmail = r->TenantEmail;
  d.LandlordName = r->LandlordName;
  d.HasDownload = !r->S3Key.empty();
  d.Message = r->Message;
  // Nothing is written here: a link scanner's GET must not expire or mark anything.
  if (r->Status == "cancelled") d.Cancelled = true;
  else if (r->Status == "completed") d.Completed = true;
  else if (r->Status == "expired" || r->TokenExpiresAt < h.clock().Now()) d.Expired = true;
  // Without a signing key the page still opens, just without fingerprint and signature check.
  if (h.Signer) {
    d.Fingerprint = h.Signer->Fingerprint();
    d.LandlordSignedAt = fmtSignedAt(r->LandlordSignedAt, jurisdiction::Zone(), true);
    std::string sig, nonce, fp;
    // Expiry and cancellation detach the landlord's signature, so there may be none to load. A
    // failed read ends the same way: sig stays empty and the check is left out.
    if (!r->LandlordSigID.empty()) {
      try {
        h.DB->WithAdmin([&](store::Querier& q) {
          q.QueryRow("SELECT signature, nonce, certificate_fingerprint FROM document_signatures WHERE id = $1::uuid",
                     {r->LandlordSigID})
              .TryScan(sig, nonce, fp);
        });
      } catch (const std::exception&) {
      }
    }
    // The signature is checked afresh on each view rather than taken as good because a row exists.
    // It takes the same hash and signing time that UIESignCreate stored, so neither column may be
    // rounded or rewritten later.
    if (!sig.empty()) d.LandlordSigValid = h.Signer->Verify(r->DocumentHash, nonce, sig, r->LandlordSignedAt, fp);
  }
  // Only the signing step's own refusals show: the page is a trust page for whoever holds the link.
  static const std::set<std::string, std::less<>> kTenantErrors = {
      "This signing request is no longer active",
      "This signing link has expired",
      "Please enter your full legal name",
      "The name you entered does not match the name on this signing request",
      "You must agree to sign",
      "Document has been modified since this signing request was created"};
  // These texts are the redirect messages of UIESignTenantSign after decoding; a new refusal there
  // stays invisible until it is listed here.
  if (std::string e = req.Query("error"); kTenantErrors.count(e)) d.Error = e;
  render(res, req, [&](html::Html& out) { html::ESignTenantPage(out, req.ctx, d, h.cfg().AppDomain); });
}

// Records the first time the tenant looks at an open request. It is apart from UIESignTenantPage
// so that merely fetching the page leaves no trace.
void UIESignTenantViewed(Handler& h, http::Request& req, http::Response& res) {
  auto r = esignRequestFromToken(h, req.Param("token"));
  if (!r) return res.Error(kNotFound, 404);
  // Set before the checks, so a closed request and a repeated view also answer 204.
  res.status = 204;
  if (r->Status != "pending" || r->TokenExpiresAt < h.clock().Now()) return;
  // Stays false when the lookup fails, in which case the view is recorded rather than lost.
  bool seen = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow(
           "SELECT EXISTS (SELECT 1 FROM signing_events WHERE signing_request_id = $1::uuid "
           "AND event_type = 'tenant_viewed')",
           {r->RequestID})
          .TryScan(seen);
    });
  } catch (const std::exception&) {
  }
  if (!seen)
    logSigningEvent(h, r->OwnerID, r->RequestID, "tenant_viewed", "tenant", req.ctx.clientIP, req.Header("User-Agent"));
}

namespace {
// A type of its own, so that UIESignTenantSign can tell a request closed in the meantime from a
// database failure. Its catch must stand before the one for std::exception, which would take it
// too.
struct NoLongerPending : std::runtime_error {
  NoLongerPending() : std::runtime_error("request no longer pending") {}
};
}  // namespace

// Takes the tenant's signature. The checks run first and redirect with a message. Then signature,
// completion, retention and events are written in one transaction. What follows the commit, such
// as object retention, mails and the tenancy, is logged on failure but no longer changes the
// outcome, because the signature already stands.
void UIESignTenantSign(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  if (!requireSigner(h, res)) return;
  auto r = esignRequestFromToken(h, token);
  if (!r) return res.Error(kNotFound, 404);
  auto back = [&](std::string_view err) { uiRedirect(res, req, "/esign/" + token + "?error=" + std::string(err)); };
  constexpr std::string_view kInactive = "This+signing+request+is+no+longer+active";
  if (r->Status != "pending") return back(kInactive);
  // One reading of the clock serves the expiry test, completed_at and the events, so they cannot
  // disagree.
  const auto now = h.clock().Now();
  if (r->TokenExpiresAt < now) return back("This+signing+link+has+expired");
  const std::string typed = trim(req.FormValue("signer_name"));
  if (typed.empty()) return back("Please+enter+your+full+legal+name");
  // Letter case is ignored, also beyond ASCII, but the rest must match: "ann lee" passes for "Ann
  // Lee", "A. Lee" does not. TenantName was trimmed when the request was made, so only the typed
  // name needs it here.
  if (unicodeLower(typed) != unicodeLower(r->TenantName))
    return back("The+name+you+entered+does+not+match+the+name+on+this+signing+request");
  if (req.FormValue("consent") != "on") return back("You+must+agree+to+sign");
  std::string current;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // Compares against the document as it is now. A request without a document looks up a newly
      // made id, which matches no row and leaves the hash empty, while an empty string could not
      // be cast to uuid.
      q.QueryRow("SELECT COALESCE(sha256, '') FROM documents WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {r->DocumentID.empty() ? runtime::New() : r->DocumentID, r->OwnerID})
          .TryScan(current);
    });
  } catch (const std::exception&) {
    current.clear();
  }
  // The tenant may sign only what the landlord signed. A replaced file, a deleted document and a
  // failed read all end here, before a signature is made.
  if (current != r->DocumentHash) return back("Document+has+been+modified+since+this+signing+request+was+created");
  runtime::SignResult s;
  try {
    s = h.Signer->Sign(r->DocumentHash, h.clock());
  } catch (const std::exception& e) {
    logging::Error("UIESignTenantSign: sign failed", {{"err", e.what()}});
    return res.Error("signing error", 500);
  }
  const std::string ip = req.ctx.clientIP, ua = req.Header("User-Agent");
  std::string sigID;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      try {
        // The name is stored as the tenant typed it, and the same spelling goes into the consent
        // text. SigningRequestID ties the signature to its request.
        sigID =
            insertSignatureTx(q, {.OwnerID = r->OwnerID,
                                  .DocumentID = r->DocumentID,
                                  .DocumentHash = r->DocumentHash,
                                  .Signature = s.Signature,
                                  .SignerName = typed,
                                  .SignerEmail = r->TenantEmail,
                                  .SignerIP = ip,
                                  .Nonce = s.Nonce,
                                  .SignedAt = s.SignedAt,
                                  .Fingerprint = s.Fingerprint,
                                  .ConsentText =
                                      fmt::format("I, {} ({}), confirm that I have reviewed this document and agree to "
                                                  "digitally sign it.",
                                                  typed, r->TenantEmail),
                                  .MetadataJSON = metaJSON(req, "web_esign"),
                                  .SigningRequestID = r->RequestID,
                                  .SignerRole = "tenant"});
      } catch (const std::exception& e) {
        throw store::Error(std::string("insert tenant signature: ") + e.what());
      }
      // Only a request still pending completes: a second post of the same link rolls back here.
      auto n = q.Exec(
          "UPDATE signing_requests SET tenant_signature_id = $1::uuid, tenant_signed_at = $2::timestamptz, "
          "status = 'completed', completed_at = $3::timestamptz WHERE id = $4::uuid AND status = 'pending'",
          {sigID, s.SignedAt, now, r->RequestID});
      // Throwing is what rolls back the signature inserted above; a plain return would commit it
      // without a request that points to it.
      if (n == 0) throw NoLongerPending();
      // Requests of the same document still open for co-tenants. Retention is set only when there
      // are none.
      long long others = 0;
      q.QueryRow(
           "SELECT COUNT(*) FROM signing_requests WHERE document_id = $1::uuid AND status = 'pending' "
           "AND id <> $2::uuid",
           {r->DocumentID, r->RequestID})
          .TryScan(others);
      if (others == 0 && !r->DocumentID.empty()) {
        try {
          const auto until = retentionUntil(s.SignedAt);
          // GREATEST only ever lengthens the retention: a document already kept until 2040 stays
          // so if this signing asks for 2035, and one with no date takes the new one.
          q.Exec(
              "UPDATE documents SET retention_until = GREATEST(COALESCE(retention_until, $2::timestamptz), "
              "$2::timestamptz) WHERE id = $1::uuid AND owner_id = $3::uuid",
              {r->DocumentID, until, r->OwnerID});
        } catch (const std::exception& e) {
          throw store::Error(std::string("set retention: ") + e.what());
        }
      }
      // Both events share the transaction, so the history never shows a completion whose signature
      // was rolled back.
      insertEventTx(q, r->OwnerID, r->RequestID, "tenant_signed", "tenant", ip, ua, now);
      insertEventTx(q, r->OwnerID, r->RequestID, "completed", "system", ip, ua, now);
    });
  } catch (const NoLongerPending&) {
    return back(kInactive);
  } catch (const std::exception& e) {
    logging::Error("UIESignTenantSign: db transaction", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Counted again after the commit, so that co-tenants who signed meanwhile are no longer counted.
  // Above zero, the steps for a fully signed document are left to a later signer; a failed count
  // is taken as zero and they run now.
  long long pending = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM signing_requests WHERE document_id = $1::uuid AND status = 'pending'",
                 {r->DocumentID})
          .TryScan(pending);
    });
  } catch (const std::exception&) {
    pending = 0;
  }
  if (pending > 0)
    return uiRedirect(res, req,
                      "/verify/" + sigID + "?flash=Signed+successfully+-+awaiting+" + std::to_string(pending) +
                          "+more+signatures");

  // Fully signed: the stored object is retained, both parties are told, an agreement takes effect.
  if (auto* docs = s3Client(h); docs && !r->S3Key.empty()) {
    try {
      // Puts the stored file under retention counted from the same signing time as the document
      // row. A failure is only a warning, as the signature is already committed.
      docs->SetRetention(r->S3Key, retentionUntil(s.SignedAt));
    } catch (const std::exception& e) {
      logging::Warn("UIESignTenantSign: S3 retention failed", {{"err", e.what()}});
    }
  }
  html::ESignCompleteEmailData mail{typed, r->Description, r->DocumentHash,
                                    VerificationURL(h.cfg(), "/verify/" + r->LandlordSigID),
                                    VerificationURL(h.cfg(), "/verify/" + sigID)};
  // With no landlord signature linked, the mail points to the document's verification page instead
  // of an address that lacks its id.
  if (r->LandlordSigID.empty()) mail.LandlordSigURL = VerificationURL(h.cfg(), "/verify/doc/" + r->DocumentID);
  const bool transport = mailSender(h) != nullptr;
  // Looks for the mail's key in sent_emails. The "copy sent" events are written only when the key
  // is there and a sender is configured, so the history does not claim a copy merely because the
  // call returned.
  auto sentKey = [&](const std::string& key) {
    std::string found;
    try {
      h.DB->WithAdmin([&](store::Querier& q) {
        q.QueryRow("SELECT message_key FROM sent_emails WHERE message_key = $1", {key}).TryScan(found);
      });
    } catch (const std::exception&) {
    }
    return transport && !found.empty();
  };
  const std::string& domain = h.cfg().AppDomain;
  {
    std::string subject = html::T(req.ctx, "esign.complete.email.title_tenant") + r->Description;
    auto n = notifEmail(req.ctx.locale, subject, html::T(req.ctx, "esign.complete.email.preheader"),
                        html::ESignCompleteTenantEmailBody(req.ctx, mail), "", "", "", domain);
    // Built from the request's id, so it names this one mail; the landlord's has a different
    // prefix and the two do not stand in for each other.
    const std::string key = "esign-complete-tenant:" + r->RequestID;
    try {
      SendOnceEmail(h, r->OwnerID, key, r->TenantEmail, r->LandlordEmail, subject, n.HTML);
      if (sentKey(key)) logSigningEvent(h, r->OwnerID, r->RequestID, "copy_sent_tenant", "system", "", "");
    } catch (const std::exception& e) {
      logging::Error("UIESignTenantSign: send tenant completion", {{"err", e.what()}});
    }
  }
  {
    // A copy, so the landlord's name as recipient does not alter the tenant's data. This mail has
    // its own try block and goes out even if the tenant's failed.
    html::ESignCompleteEmailData ll = mail;
    ll.RecipientName = r->LandlordName;
    std::string subject = html::T(req.ctx, "esign.complete.landlord.email.title_prefix") + r->Description;
    auto n = notifEmail(req.ctx.locale, subject, html::T(req.ctx, "esign.complete.landlord.email.preheader"),
                        html::ESignCompleteLandlordEmailBody(req.ctx, ll),
                        html::T(req.ctx, "esign.complete.landlord.email.cta"),
                        "https://" + domain + "/app/esign/" + r->RequestID, "", domain);
    const std::string key = "esign-complete-landlord:" + r->RequestID;
    try {
      SendOnceEmail(h, r->OwnerID, key, r->LandlordEmail, "", subject, n.HTML);
      if (sentKey(key)) logSigningEvent(h, r->OwnerID, r->RequestID, "copy_sent_landlord", "system", "", "");
    } catch (const std::exception& e) {
      logging::Error("UIESignTenantSign: send landlord completion", {{"err", e.what()}});
    }
  }
  if (!r->DocumentID.empty()) {
    try {
      // An empty TenancyID means no tenancy took effect, as with a document that is no tenancy
      // agreement; activity entry and notices are then skipped.
      auto fin = finalizeSignedTenancyAgreement(h, r->DocumentID);
      if (!fin.TenancyID.empty()) {
        logActivity(h, nullptr, fin.OwnerID, fin.TenancyID, fin.PropertyID, "tenancy.activated_from_agreement",
                    "Tenancy activated - agreement fully signed");
        notifyClosedApplicants(h, req.ctx.locale, fin.OwnerID, r->DocumentID, fin.Closed);
      }
    } catch (const std::exception& e) {
      logging::Error("UIESignTenantSign: tenancy agreement finalisation", {{"err", e.what()}, {"doc", r->DocumentID}});
    }
  }
  uiRedirect(res, req, "/verify/" + sigID + "?flash=Document+signed+successfully");
}

// Lets the holder of the link fetch the document. A cancelled request is refused, and so is one
// that ran out unsigned, both with 410; a completed one stays available after the link's expiry,
// so that the tenant can still get what was signed.
void UIESignTenantDownload(Handler& h, http::Request& req, http::Response& res) {
  auto r = esignRequestFromToken(h, req.Param("token"));
  if (!r) return res.Error(kNotFound, 404);
  if (r->Status == "cancelled") return res.Error("This signing request has been cancelled", 410);
  if (r->Status != "completed" && (r->Status == "expired" || r->TokenExpiresAt < h.clock().Now()))
    return res.Error("This signing link has expired", 410);
  // The request outlives its document, so there may be no stored file left to fetch.
  if (r->S3Key.empty()) return res.Error("Document is no longer available", 404);
  auto* docs = s3Client(h);
  if (!docs) return res.Error("Document storage not configured", 503);
  std::string url;
  try {
    // The browser is sent to a signed storage address and loads the file from there, so its bytes
    // do not pass through this handler.
    url = docs->PresignGet(r->S3Key, r->Filename);
  } catch (const std::exception& e) {
    logging::Error("UIESignTenantDownload: presign get", {{"err", e.what()}});
    return res.Error("Could not generate download link", 500);
  }
  res.Redirect(url, 302);
}

}  // namespace handler
