// The owner statement as a PDF and as a mail to the landlord: the PDF drawn from the statement's
// integers, archived once in the manager's document library, then mailed, then the statement
// marked sent.
#include <fmt/format.h>

#include <cctype>
#include <chrono>

#include "handler/activity.h"
#include "handler/alert.h"
#include "handler/content_disposition.h"
#include "handler/documents/documents.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/pm/owner_portal.h"
#include "handler/pm/statements.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "mailer/mailer.h"
#include "model/money_format.h"
#include "model/text.h"
#include "pdf/letter.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "statements/statements.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {
namespace {

// "5 Mar 2025" (year digits 4) or "5 Mar 25" (2).
std::string pdfDate(std::string_view ymd, bool shortYear) {
  // An empty line date ends here and prints as an empty cell; the length test also keeps the
  // substr calls on ymd within the text.
  if (ymd.size() < 10) return "";
  std::string d = html::stmtDay(ymd);
  // For the short form "5 Mar 2025" loses its last four characters, leaving "5 Mar ", and takes
  // "25" from the third and fourth characters of "2025-03-05". This relies on stmtDay ending in
  // the four-digit year.
  return shortYear ? d.substr(0, d.size() - 4) + std::string(ymd.substr(2, 2)) : d;
}

// The first four refusals are settled before a PDF is drawn. Failed stands for a mail the sender
// threw on; errors of the store or of the drawing reach the caller as exceptions instead. Sent
// also covers a mail that went out although the statement could not be marked.
enum class SendOutcome { Sent, NotFound, Paid, NoEmail, NoTransport, Failed };

// Files the PDF once: a documents row with the bytes' SHA-256 and the statement's pdf_s3_key.
// Failures are logged; the mail goes out all the same.
void archiveOwnerStatementPDF(Handler& h, const std::string& manager, const html::OwnerStatement& s,
                              const std::string& bytes, const std::string& fileName) {
  // A key already set means an earlier send filed its PDF. A resend mails newly drawn bytes and
  // leaves the filed ones as they were.
  if (s.PDFS3Key && !s.PDFS3Key->empty()) return;
  if (!h.DocumentStore || bytes.empty()) return;
  const std::string docID = runtime::New(), key = documentKey(manager, docID, fileName);
  try {
    // The bytes are stored before the transaction, so a key written to the database names an
    // object whose upload has returned. The other order could leave a statement pointing at
    // nothing.
    h.DocumentStore->PutObject(key, "application/pdf", bytes);
  } catch (const std::exception& e) {
    logging::Error("archiveOwnerStatementPDF: S3 upload failed",
                   {{"owner", manager}, {"stmt", s.ID}, {"err", e.what()}});
    // The statement's key is still unset at this point, so the next send tries to file again.
    return;
  }
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      // Filed once even when two sends race: the key is taken only while none is set.
      if (q.Exec(
              "UPDATE owner_statements SET pdf_s3_key = $3, updated_at = now() WHERE id = $1::uuid AND owner_id = $2::uuid "
              "AND (pdf_s3_key IS NULL OR pdf_s3_key = '')",
              {s.ID, manager, key}) == 0)
        return;
      // Reached only by the send whose update took the key, in the same transaction, so the
      // statement's key and its documents row stand or fall together. Size and hash come from the
      // very bytes uploaded.
      q.Exec(
          "INSERT INTO documents (id, owner_id, s3_key, filename, content_type, size_bytes, doc_type, description, sha256, "
          "created_at) VALUES ($1::uuid, $2::uuid, $3, $4, 'application/pdf', $5, 'correspondence', $6, $7, $8)",
          {docID, manager, key, fileName, static_cast<std::int64_t>(bytes.size()),
           "Owner statement " + s.LandlordName + " - " + html::stmtMonth(s.PeriodStart), sha256Hex(bytes),
           h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("archiveOwnerStatementPDF: document record failed",
                   {{"owner", manager}, {"stmt", s.ID}, {"err", e.what()}});
  }
}

// Reads what it needs in one read transaction, refuses in a fixed order, then draws, files, mails
// and marks. No transaction stays open while the PDF is drawn or the mail is handed over, so the
// final update has to test the status again.
SendOutcome sendOwnerStatement(Handler& h, const http::RequestContext& ctx, const std::string& manager,
                               const std::string& id) {
  std::optional<html::OwnerStatement> s;
  std::string landlordEmail, pmName, pmEmail;
  h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
    s = getOwnerStatementByID(q, manager, id);
    if (!s) return;
    std::optional<std::string> email;
    q.QueryRow("SELECT email FROM landlord_contacts WHERE id = $1::uuid AND owner_id = $2::uuid",
               {s->LandlordContactID, manager})
        .TryScan(email);
    // A null address becomes "" and so does one made of blanks; both end as NoEmail below.
    landlordEmail = model::TrimSpace(email.value_or(""));
    // NULLIF turns an empty company name into null so that COALESCE moves on to the next one: with
    // both company names empty, full_name heads the statement.
    q.QueryRow(
         "SELECT COALESCE(NULLIF(pm_company_name, ''), NULLIF(company_name, ''), full_name, ''), COALESCE(email, '') "
         "FROM owners WHERE id = $1::uuid",
         {manager})
        .TryScan(pmName, pmEmail);
  });
  if (!s) return SendOutcome::NotFound;
  // A statement already sent may be mailed again. Any status other than these two gives Paid,
  // whatever its text.
  if (s->Status != "draft" && s->Status != "sent") return SendOutcome::Paid;
  if (landlordEmail.empty()) return SendOutcome::NoEmail;
  auto sender = mailSender(h, "owner_statement");
  if (!sender) return SendOutcome::NoTransport;

  const auto& rules = ownerJurisdiction(h, manager);
  const auto now = rules.Now(h.clock());
  // The local time less its own midnight gives the minutes of the day in the manager's
  // jurisdiction: 14:07 is 847 minutes, 847 / 60 = 14 and 847 % 60 = 7, printed as "14:07".
  const auto sinceMidnight = now.Local() - std::chrono::floor<std::chrono::days>(now.Local());
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(sinceMidnight).count();
  const std::string generatedAt =
      pdfDate(now.DateText(), false) + fmt::format(" {:02d}:{:02d}", minutes / 60, minutes % 60);
  const std::string bytes =
      buildOwnerStatementPDF(*s, pmName, landlordEmail, h.Cfg ? h.Cfg->AppDomain : "", generatedAt);
  const std::string fileName = ownerStatementFileName(*s);
  // Filed before the mail goes: if the mail then fails, the PDF is already in the library, and a
  // second try finds the key set and files nothing more.
  archiveOwnerStatementPDF(h, manager, *s, bytes, fileName);

  const std::string portal = portalBase(h, manager);
  // An empty portal base is passed on as empty, since adding the path would make a link without a
  // host.
  const auto mail = html::PMStatementEmailHTML(ctx, *s, pmName, h.Cfg ? h.cfg().PublicBase() : std::string(),
                                               portal.empty() ? portal : portal + "/owner/" + s->LandlordContactID);
  try {
    sender->SendHTMLWithLogoAndAttachments(landlordEmail, "", pmEmail, mail.Subject, mail.HTML,
                                           stripHTMLForText(mail.HTML), logoPNG().value_or(""),
                                           {mailer::Attachment{fileName, "application/pdf", bytes}});
  } catch (const std::exception& e) {
    logging::Error("pm statement email", {{"owner", manager}, {"stmt", id}, {"err", e.what()}});
    // Leaving here keeps status and emailed_at as they were, so a mail that failed does not turn a
    // draft into a sent statement.
    return SendOutcome::Failed;
  }
  // The mail has gone by now, so an error here is logged and the outcome is still Sent; reporting
  // a failure would invite a second mail to the landlord.
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      // The status read earlier may be out of date, so it is tested again here: a statement paid
      // in the meantime stays paid. A resend moves emailed_at to the later time.
      q.Exec(
          "UPDATE owner_statements SET status = 'sent', emailed_at = $3, updated_at = $3 WHERE id = $1::uuid AND owner_id = $2::uuid "
          "AND status IN ('draft', 'sent')",
          {id, manager, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("pm statement emailed: mark sent", {{"owner", manager}, {"stmt", id}, {"err", e.what()}});
  }
  logging::Info("pm statement emailed", {{"owner", manager}, {"stmt", id}, {"to", maskEmail(landlordEmail)}});
  return SendOutcome::Sent;
}

}  // namespace

// Drops control characters and both slashes, which could break a header or a path: "A/B Ltd" for a
// period from 2025-03-01 gives "owner-statement-AB Ltd-2025-03.pdf".
std::string ownerStatementFileName(const html::OwnerStatement& s) {
  std::string name;
  // The bytes are read as unsigned so that those of a UTF-8 letter, 0x80 and above, pass the lower
  // bound; as signed chars they would be negative and be dropped.
  for (unsigned char c : s.LandlordName)
    if (c >= 0x20 && c != 0x7f && c != '/' && c != '\\') name += static_cast<char>(c);
  return "owner-statement-" + name + "-" + s.PeriodStart.substr(0, 7) + ".pdf";
}

// Draws from the top down at a moving cursor, from its arguments alone, without a clock or the
// store. Font and colours stay as last set, so each block sets its own before it writes.
std::string buildOwnerStatementPDF(const html::OwnerStatement& s, std::string_view pmName,
                                   std::string_view landlordEmail, std::string_view footerDomain,
                                   std::string_view generatedAt) {
  using pdf::Align;
  using pdf::Font;
  pdf::LetterOptions o;
  o.footerDomain = std::string(footerDomain);
  pdf::LetterPDF p(o);
  if (p.pages() == 0) p.addPage();
  p.setDrawColor(229, 231, 235);
  // The rule is drawn at the cursor's height; each use adds its own ln after it to make the gap.
  auto rule = [&] { p.line(20, p.y(), 190, p.y()); };
  auto heading = [&] { p.setTextColor(17, 24, 39); };
  auto secondary = [&] { p.setTextColor(107, 114, 128); };
  // Zero counts as money in and is drawn in the same colour as a positive amount.
  auto byAmount = [&](std::int64_t c) { c >= 0 ? p.setTextColor(5, 150, 105) : p.setTextColor(220, 38, 38); };

  p.setFont(Font::SansBold, 16);
  heading();
  p.cell(0, 10, "OWNER STATEMENT", Align::Center, true);
  p.setFont(Font::Sans, 10);
  secondary();
  p.cell(0, 6, "Prepared by " + std::string(pmName), Align::Center, true);
  p.cell(0, 5, "Period: " + pdfDate(s.PeriodStart, false) + " - " + pdfDate(s.PeriodEnd, false), Align::Center, true);
  p.ln(4);
  rule();
  p.ln(6);
  p.setFont(Font::SansBold, 11);
  heading();
  p.cell(0, 7, "Statement for: " + s.LandlordName, Align::Left, true);
  if (!landlordEmail.empty()) {
    p.setFont(Font::Sans, 9);
    secondary();
    p.cell(0, 5, landlordEmail, Align::Left, true);
  }
  p.ln(6);
  p.setFont(Font::SansBold, 10);
  heading();
  p.cell(0, 7, "Summary", Align::Left, true);
  p.ln(1);
  auto summary = [&](std::string_view label, std::int64_t cents) {
    p.setFont(Font::Sans, 10);
    p.setTextColor(55, 65, 81);
    p.cell(120, 7, label, Align::Left, false);
    byAmount(cents);
    p.cell(0, 7, model::FormatMoneyCentsExact(cents), Align::Right, true);
  };
  // The labels are taken in English whatever the manager's language, to match the PDF's other
  // fixed texts.
  for (const auto& r : statements::summaryRows(html::statementTotals(s)))
    summary(i18n::T("en", statements::summaryKey(r.Item)), r.Cents);
  p.line(20, p.y() + 2, 190, p.y() + 2);
  p.ln(5);
  p.setFont(Font::SansBold, 11);
  heading();
  p.cell(120, 8, "Net payout to landlord", Align::Left, false);
  // The net is the statement's stored figure and is not added up again here; a negative one is
  // drawn in red.
  byAmount(s.NetPayoutCents);
  p.cell(0, 8, model::FormatMoneyCentsExact(s.NetPayoutCents), Align::Right, true);
  p.ln(6);
  if (s.PayoutDate) {
    p.setFont(Font::Sans, 9);
    secondary();
    p.cell(0, 5, "Payment date: " + pdfDate(*s.PayoutDate, false), Align::Left, true);
    if (s.PayoutReference && !s.PayoutReference->empty())
      p.cell(0, 5, "Reference: " + *s.PayoutReference, Align::Left, true);
    p.ln(4);
  }
  if (!s.Lines.empty()) {
    rule();
    p.ln(6);
    p.setFont(Font::SansBold, 10);
    heading();
    p.cell(0, 7, "Line items", Align::Left, true);
    p.ln(1);
    // Position is read before cell moves the cursor, and the fill is drawn first so that the
    // borders and the text lie on top of it. br ends the row after its last column.
    auto frame = [&](double w, std::string_view text, Align a, bool fill, bool br) {
      const double x = p.x(), y = p.y();
      if (fill) p.fillRect(x, y, w, 5);
      p.line(x, y, x + w, y);
      p.line(x, y + 5, x + w, y + 5);
      p.line(x, y, x, y + 5);
      p.line(x + w, y, x + w, y + 5);
      p.cell(w, 5, text, a, br);
    };
    p.setFont(Font::SansBold, 8);
    p.setFillColor(75, 85, 99);
    p.setTextColor(255, 255, 255);
    // The column widths 28, 100 and 32 are repeated in the rows below; both places must change
    // together or the columns no longer line up.
    frame(28, "Date", Align::Center, true, false);
    frame(100, "Description", Align::Left, true, false);
    frame(32, "Amount", Align::Right, true, true);
    p.setFont(Font::Sans, 8);
    p.setFillColor(249, 250, 251);
    int i = 0;
    for (const auto& l : s.Lines) {
      const bool fill = i++ % 2 == 0;
      // Set again for each row, because the amount of the row before left the text green or red.
      p.setTextColor(55, 65, 81);
      frame(28, pdfDate(l.LineDate, true), Align::Center, fill, false);
      frame(100, pdf::sanitizePDF(l.Description), Align::Left, fill, false);
      byAmount(l.AmountCents);
      frame(32, model::FormatMoneyCentsExact(l.AmountCents), Align::Right, fill, true);
      // Rows are 5 high: one that starts at 270 ends at 275, and the next goes to a new page. The
      // column heads are not drawn again there.
      if (p.y() > 270) p.addPage();
    }
    p.ln(4);
  }
  // The closing block takes 8 + 4 + 4 = 16 units, so from 260 it ends at 276; a cursor further
  // down moves it to a new page as a whole.
  if (p.y() > 260) p.addPage();
  p.ln(8);
  rule();
  p.ln(4);
  p.setFont(Font::Sans, 7);
  p.setTextColor(156, 163, 175);
  p.cell(0, 4, "Generated with " + std::string(footerDomain) + " on " + std::string(generatedAt), Align::Center, true);
  return p.finish();
}

void UIPMStatementEmailSend(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  // Tested before the id goes into a uuid cast or a redirect address. A malformed id and a
  // statement that is not the manager's get the same 404.
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw), manager = store::NormalizeID(req.ctx.ownerID);
  auto to = [&](std::string_view flash) {
    uiRedirect(res, req, "/app/pm/statements/" + id + "?flash=" + std::string(flash));
  };
  SendOutcome outcome;
  try {
    outcome = sendOwnerStatement(h, req.ctx, manager, id);
  } catch (const std::exception& e) {
    // Errors of the store and of the drawing arrive here, while the sender's own were turned into
    // Failed inside; the manager sees the same message for both.
    logging::Error("pm statement email", {{"owner", manager}, {"stmt", id}, {"err", e.what()}});
    return to("ERR:pm.statements.err_email_failed");
  }
  switch (outcome) {
    case SendOutcome::NotFound: return res.Error(kNotFound, 404);
    case SendOutcome::Paid: return to("ERR:pm.statements.err_not_sendable");
    case SendOutcome::NoEmail: return to("ERR:pm.statements.err_no_email");
    case SendOutcome::NoTransport: return to("ERR:flash.smtp_not_configured");
    case SendOutcome::Failed: return to("ERR:pm.statements.err_email_failed");
    case SendOutcome::Sent: break;
  }
  to("pm.statements.flash_emailed");
}

}  // namespace handler
