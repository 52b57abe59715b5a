// Rent receipts: loading, the page, the manual and the automatic receipt mail.
#include "handler/ledger/receipts.h"

#include <fmt/format.h>

#include "handler/activity.h"
#include "handler/alert.h"
#include "handler/documents/documents.h"
#include "handler/documents/letter_delivery.h"
#include "handler/helpers.h"
#include "handler/ledger/tenant_links.h"
#include "handler/mail/mail.h"
#include "handler/portals/apply_invite.h"
#include "http/url.h"
#include "kept/kept.h"
#include "mailer/mailer.h"
#include "model/property.h"
#include "model/tenancy.h"
#include "pdf/letter.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/ledger/receipt.h"

namespace handler {

// Three reads in a fixed order: the transaction first, because its date picks the rent in the
// second, then the match, then the landlord. The first and last use Scan, which throws when there
// is no row. The match uses TryScan, so an unmatched payment keeps the defaults: an empty
// TenancyID and TenantEmail, which callers test for.
pdf::RentReceiptData loadRentReceiptData(store::Querier& q, std::string_view txnID) {
  pdf::RentReceiptData d;
  const std::string id = store::NormalizeID(txnID);
  // The owner id is part of the condition, so another owner's transaction looks the same as one
  // that does not exist.
  q.QueryRow(
       "SELECT id::text, txn_date::text, COALESCE(description, ''), amount_cents, COALESCE(meta_particulars, ''), "
       "COALESCE(meta_code, ''), COALESCE(meta_reference, ''), match_status FROM transactions "
       "WHERE id = $1::uuid AND owner_id = $2::uuid",
       {id, q.OwnerID()})
      .Scan(d.TxnID, d.TxnDate, d.Description, d.AmountCents, d.MetaParticulars, d.MetaCode, d.MetaReference,
            d.MatchStatus);
  // Holds the schedule's own per-period amount, 0 when there is none, and is an input to
  // rentPerPeriod below. The LEFT JOIN LATERAL keeps the match when no rent is in force yet;
  // weekly rent is then null. With a rent of 45000 from January and one of 99000 from the day
  // after the payment, the date filter leaves the 45000 row.
  long long perPeriod = 0;
  // The match: the tenancy's property, the property's rent in force on the payment date, every
  // tenant by name, and one address (the primary tenant's when it has one).
  q.QueryRow(
       "SELECT t.id::text, " + model::PostalAddressSQL("p") +
           ", t.start_date::text, "
           "COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), "
           "rs.weekly_rent_cents, COALESCE(rs.rent_cents_per_period, 0), COALESCE(rs.payment_frequency, 'weekly'), "
           "(SELECT string_agg(n.full_name, ', ' ORDER BY n.full_name) FROM tenancy_tenants tt "
           " JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
           " WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id), "
           "COALESCE(NULLIF(pt.email, ''), (SELECT n.email FROM tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id "
           " AND n.owner_id = tt.owner_id WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id AND n.email <> '' "
           " ORDER BY n.full_name LIMIT 1), '') "
           "FROM transaction_matches m JOIN tenancies t ON t.id = m.tenancy_id AND t.owner_id = m.owner_id "
           "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
           "LEFT JOIN tenants pt ON pt.id = t.tenant_id AND pt.owner_id = t.owner_id "
           "LEFT JOIN LATERAL (SELECT r.weekly_rent_cents, r.rent_cents_per_period, r.payment_frequency "
           " FROM rent_schedule r WHERE r.property_id = p.id AND r.owner_id = p.owner_id AND r.effective_date <= $3::date "
           " ORDER BY r.effective_date DESC LIMIT 1) rs ON true "
           "WHERE m.transaction_id = $1::uuid AND m.owner_id = $2::uuid LIMIT 1",
       {id, q.OwnerID(), d.TxnDate})
      .TryScan(d.TenancyID, d.PropertyAddress, d.TenancyStart, d.PropertyCountry, d.PropertyState, d.WeeklyRentCents,
               perPeriod, d.PaymentFrequency, d.TenantNames, d.TenantEmail);
  // WeeklyRentCents is empty both for an unmatched payment and for a property without a rent in
  // force on that date. The per-period rent then keeps its default and nothing is computed from a
  // missing figure.
  if (d.WeeklyRentCents)
    d.RentCentsPerPeriod = static_cast<std::int32_t>(
        rent::rentPerPeriod({{}, *d.WeeklyRentCents, perPeriod, d.PaymentFrequency}, d.PaymentFrequency));
  q.QueryRow(
       "SELECT COALESCE(full_name, ''), email, COALESCE(phone, ''), COALESCE(company_name, '') FROM owners "
       "WHERE id = $1::uuid",
       {q.OwnerID()})
      .Scan(d.LandlordName, d.LandlordEmail, d.LandlordPhone, d.LandlordCompany);
  return d;
}

namespace {

// The property line of mails and file names: the whole address, as on the page and in the PDF.
std::string propertyLine(const pdf::RentReceiptData& d) { return d.PropertyAddress; }

// The names are absent for an unmatched payment, and string_agg gives null when a tenancy has no
// linked tenants. The fallback word keeps greetings, the flash and the activity text readable.
std::string tenantName(const pdf::RentReceiptData& d) {
  return d.TenantNames && !d.TenantNames->empty() ? *d.TenantNames : std::string("Tenant");
}

// The record for the owner, or nothing when the owner has no such transaction (a failure of the
// database throws).
std::optional<pdf::RentReceiptData> loadForOwner(Handler& h, const std::string& ownerID, const std::string& txnID) {
  std::optional<pdf::RentReceiptData> d;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    // The catch sits inside the callback, so a missing record ends the read normally and comes
    // back as an empty optional. Any other exception leaves through WithOwnerRead to the caller,
    // which reports it as a database failure.
    try {
      d = loadRentReceiptData(q, txnID);
    } catch (const store::NotFound&) {
      d.reset();
    }
  });
  return d;
}

std::string siteURL() {
  const std::string domain = html::issuingDomain();
  return domain.empty() ? std::string() : "https://" + domain;
}

// The PDF and its filing in the documents of the tenancy; a missing store or a failure leaves the
// receipt out of the library (logged) and the mail goes on.
struct BuiltReceipt {
  // The same bytes and name go to the document library and to the mail, so the filed copy and the
  // tenant's copy match.
  std::string pdf, fileName;
};
BuiltReceipt buildAndFile(Handler& h, const std::string& ownerID, const pdf::RentReceiptData& d) {
  // The issue date passed to the PDF is today by receiptToday, while the file name carries the
  // payment date.
  BuiltReceipt b{pdf::buildReceiptPDF(d, html::issuingDomain(), receiptToday(h, ownerID, d)), receiptFileName(d)};
  GeneratedPDF doc;
  // A new id for each call: mailing the same receipt twice files two documents.
  doc.DocumentID = runtime::New();
  doc.OwnerID = ownerID;
  // Without a match the tenancy stays unset, so that an empty string is not handed on as an id.
  if (!d.TenancyID.empty()) doc.TenancyID = d.TenancyID;
  doc.Filename = b.fileName;
  doc.DocType = "correspondence";
  doc.Description = "Rent Receipt " + pdf::receiptNumber(d.TxnID);
  doc.Bytes = b.pdf;
  if (!b.pdf.empty()) archiveGeneratedPDF(h, "rent receipt", doc);
  return b;
}

// Records the mail in sent_emails under key; true when this call made the row (false: the key was
// claimed before). Throws on a failed insert.
bool recordSent(Handler& h, const std::string& ownerID, const std::string& key, const std::string& to,
                const std::string& cc, const std::string& subject, const std::string& text) {
  bool made = false;
  h.DB->WithOwner(ownerID, [&](store::Querier& q) {
    // Exec gives the number of rows written: 1 when the key is new, 0 when ON CONFLICT skipped the
    // insert. The database decides this in one statement, so of two simultaneous calls with one
    // key a single one gets true. A separate lookup before the insert would let both through.
    made = q.Exec(
               "INSERT INTO sent_emails (owner_id, message_key, to_email, cc_email, subject, body_preview, sent_at) "
               "VALUES ($1::uuid, $2, $3, $4, $5, $6, $7) ON CONFLICT (message_key) DO NOTHING",
               {q.OwnerID(), key, to, nullIfEmpty(cc), subject, sentMailPreview(text), h.clock().Now()}) > 0;
  });
  return made;
}

// Sends through the one transport; throws mailer::SendError (or the transport's failure).
void sendReceipt(Handler& h, const std::string& ownerID, const pdf::RentReceiptData& d, const BuiltReceipt& b,
                 const std::string& subject, const std::string& htmlBody, const std::string& text) {
  auto sender = mailTransport(h);
  // A missing transport becomes an exception, so callers handle it in the same catch as a send
  // that failed.
  if (!sender) throw mailer::SendError("mailer: no mail transport configured (no SMTP host, no linked relay)");
  std::vector<mailer::Attachment> files{{b.fileName, "application/pdf", b.pdf}};
  sender->SendHTMLWithLogoAndAttachments(d.TenantEmail, d.LandlordEmail, ownerReplyTo(h, ownerID, d.LandlordEmail),
                                         subject, htmlBody, text, logoPNG().value_or(""), files);
}

// An empty string means no invitation: a tenant whose address already has an applicant profile is
// not invited again.
std::string inviteFor(Handler& h, const pdf::RentReceiptData& d) {
  if (applicantProfileExists(h, d.TenantEmail)) return "";
  return buildApplyInviteURL(h, d.TenantEmail, tenantName(d), d.LandlordEmail, d.LandlordName);
}

}  // namespace

std::string receiptToday(Handler& h, const std::string& ownerID, const pdf::RentReceiptData& d) {
  return d.TenancyID.empty() ? ownerToday(h, ownerID) : propertyToday(h, d.PropertyCountry, d.PropertyState);
}

std::string receiptFileName(const pdf::RentReceiptData& d) {
  std::string line = propertyLine(d);
  // The cast matters where char is signed: the bytes of a UTF-8 letter such as "ā" (0xC4 0x81)
  // would be negative, fall below 0x20 and be replaced. As unsigned they stay. "1/23" becomes
  // "1-23", so the address cannot add a folder to the name.
  for (char& c : line)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '-';
  return fmt::format("Rent Receipt - {} - {}.pdf", line, pdf::fmtDateForFile(d.TxnDate));
}

void UIRentReceipt(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  // The id is checked before it reaches the ::uuid cast in the query, where malformed text would
  // raise a database error and answer 500 instead of 404.
  if (!runtime::Valid(raw)) return res.Error("404 page not found", 404);
  const std::string& owner = req.ctx.ownerID;
  const std::string id = store::NormalizeID(raw);
  logging::Info("UIRentReceipt", {{"owner", owner}, {"txn", id}});
  std::optional<pdf::RentReceiptData> d;
  try {
    d = loadForOwner(h, owner, id);
  } catch (const std::exception& e) {
    logging::Error("UIRentReceipt: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Debits have no receipt.
  if (!d || d->AmountCents < 1) return res.Error("not found", 404);
  render(res, req, [&](html::Html& out) { html::RentReceiptPage(out, req.ctx, *d); });
}

void UIRentReceiptEmail(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error("404 page not found", 404);
  const std::string& owner = req.ctx.ownerID;
  const std::string id = store::NormalizeID(raw);
  // Takes the place of an error page for failures once the id is accepted. It carries "ERR:" and a
  // message key, whereas the success flash below carries finished text.
  constexpr std::string_view kFailed = "/app/transactions?flash=ERR:flash.could_not_email_receipt";
  std::optional<pdf::RentReceiptData> loaded;
  try {
    loaded = loadForOwner(h, owner, id);
  } catch (const std::exception& e) {
    logging::Error("UIRentReceiptEmail: db error", {{"err", e.what()}});
    return uiRedirect(res, req, kFailed);
  }
  if (!loaded || loaded->AmountCents < 1) return res.Error("not found", 404);
  const pdf::RentReceiptData& d = *loaded;
  // Covers an unmatched payment as well as a tenancy where no tenant has an address. It comes
  // before buildAndFile, so no document is filed for a mail that cannot go.
  if (d.TenantEmail.empty()) return uiRedirect(res, req, kFailed);

  // Filing comes before sending, so a failed send still leaves the PDF in the documents.
  const BuiltReceipt b = buildAndFile(h, owner, d);
  const std::string locale = req.ctx.locale;
  const std::string subject = fmt::format("{} - {} - {}", i18n::T(locale, "receipt.email.subject_prefix"),
                                          propertyLine(d), pdf::fmtDateDisplay(d.TxnDate));
  // The fields are filled by position. The two empty strings before the site URL are the
  // preference links, which the automatic receipt sets and a mail sent by hand leaves out.
  html::ReceiptEmailData m{tenantName(d),
                           propertyLine(d),
                           pdf::fmtDateDisplay(d.TxnDate),
                           pdf::centsStr(d.AmountCents),
                           pdf::receiptNumber(d.TxnID),
                           d.LandlordName,
                           inviteFor(h, d),
                           "",
                           "",
                           siteURL()};
  html::Html letter;
  html::ReceiptEmailHTML(letter, locale, m);
  const std::string text = stripHTMLForText(letter.str());
  try {
    // The new id at the end makes each key different, so the insert does not meet an earlier row
    // and every press sends again. The row is a record here, not a claim, which is why a failed
    // insert is only logged and the mail still goes.
    recordSent(h, owner, fmt::format("receipt:{}:{}", d.TxnID, runtime::New()), d.TenantEmail, d.LandlordEmail, subject,
               text);
  } catch (const std::exception& e) {
    logging::Warn("receipt email: sent-mail row", {{"err", e.what()}});
  }
  try {
    sendReceipt(h, owner, d, b, subject, letter.str(), text);
  } catch (const std::exception& e) {
    logging::Error("receipt email: send failed", {{"err", e.what()}});
    return uiRedirect(res, req, kFailed);
  }
  logging::Info("receipt email: sent", {{"to_masked", maskEmail(d.TenantEmail)}, {"txn", d.TxnID}});
  // Logged after the send has returned, so a failed mail leaves no activity entry.
  logActivity(h, &req.ctx, owner, d.TenancyID, "", "receipt.email",
              fmt::format("Emailed rent receipt to {} ({})", tenantName(d), d.TenantEmail));
  // The names are escaped because they hold spaces and commas: "A, B" travels as "A%2C+B".
  uiRedirect(res, req,
             "/app/transactions?flash=" + http::QueryEscape(html::Tf(req.ctx, "flash.receipt_emailed", tenantName(d))));
}

ReceiptSend sendReceiptEmailForTxn(Handler& h, const std::string& ownerID, const std::string& txnID,
                                   std::string_view trigger) {
  std::optional<pdf::RentReceiptData> loaded;
  try {
    loaded = loadForOwner(h, ownerID, txnID);
    // Thrown inside the try on purpose, so a missing transaction gets the same "load receipt data:
    // " prefix as a database failure.
    if (!loaded) throw store::NotFound();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("load receipt data: ") + e.what());
  }
  const pdf::RentReceiptData& d = *loaded;
  // Returns before the claim, so the key stays free and a later call can still send once a tenant
  // has an address.
  if (d.TenantEmail.empty() || d.AmountCents < 1) return ReceiptSend::NoRecipient;

  const std::string line = propertyLine(d), date = pdf::fmtDateDisplay(d.TxnDate), name = tenantName(d);
  const std::string subject = fmt::format("Rent Receipt - {} - {}", line, date);
  // Written before the claim because recordSent stores a preview of it. The PDF and the HTML part
  // wait until the claim is won.
  const std::string text = fmt::format(
      "Dear {},\n\nPlease find attached the rent receipt for {} at {}.\n\nAmount: {}\n\n - {}\nvia TallowBrook", name,
      date, line, pdf::centsStr(d.AmountCents), d.LandlordName);
  // The claim comes first: a payment started twice (a re-match, a second sync) builds and sends once.
  try {
    // The key has no random part, and it uses the id read from the database, so different
    // spellings of txnID meet in one key. The row stays when a later step throws: the next call
    // then returns AlreadySent, which makes this at most one mail per trigger and transaction.
    if (!recordSent(h, ownerID, fmt::format("receipt:{}:{}", trigger, d.TxnID), d.TenantEmail, d.LandlordEmail, subject,
                    text))
      return ReceiptSend::AlreadySent;
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("claim: ") + e.what());
  }

  const BuiltReceipt b = buildAndFile(h, ownerID, d);
  html::ReceiptEmailData m{
      name, line, date,     pdf::centsStr(d.AmountCents), pdf::receiptNumber(d.TxnID), d.LandlordName, inviteFor(h, d),
      "",   "",   siteURL()};
  // Both links are made for this tenancy and this exact address; they differ in the action they
  // carry.
  if (!d.TenancyID.empty()) {
    m.UnsubURL = buildReceiptUnsubURL(h, d.TenancyID, d.TenantEmail, "do_not_receive");
    m.AlwaysReceiveURL = buildReceiptUnsubURL(h, d.TenancyID, d.TenantEmail, "receive");
  }
  html::Html letter;
  html::ReceiptEmailHTML(letter, "en", m);
  try {
    sendReceipt(h, ownerID, d, b, subject, letter.str(), text);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("send: ") + e.what());
  }
  std::string title(trigger);
  // Raises an ASCII first letter for the activity text alone: "auto" reads "Auto rent receipt
  // emailed", while the action key stays "receipt.email.auto".
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
  logActivity(h, nullptr, ownerID, d.TenancyID, "", "receipt.email." + std::string(trigger),
              fmt::format("{} rent receipt emailed to {} ({})", title, name, d.TenantEmail));
  return ReceiptSend::Sent;
}

void maybeSendAutoReceipt(Handler& h, const std::string& ownerID, const std::string& txnID) {
  if (!runtime::Valid(txnID)) return;
  const std::string id = store::NormalizeID(txnID);
  model::Tenancy t;
  bool found = false;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      // The CROSS JOINs have no conditions of their own: what ties the match and the tenancy to
      // the transaction comes from the shared rule, written for the aliases x, m and t. Renaming
      // an alias means changing the macro's arguments too. Only the three fields scanned here are
      // filled in t.
      found = q.QueryRow(
                   "SELECT t.id::text, t.tenant_receipt_pref, t.ll_auto_receipt FROM transactions x CROSS JOIN "
                   "transaction_matches m CROSS JOIN tenancies t WHERE x.id = $1::uuid AND x.owner_id = $2::uuid "
                   "AND" TB_KEPT_MATCHED_INCOME_RULE("x", "m", "t") "LIMIT 1",
                   {id, q.OwnerID()})
                  .TryScan(t.ID, t.TenantReceiptPref, t.LLAutoReceipt);
    });
  } catch (const std::exception& e) {
    logging::Warn("auto-receipt: read", {{"owner", ownerID}, {"txn", id}, {"err", e.what()}});
    return;
  }
  if (!found || !t.ShouldSendReceipt()) return;
  try {
    // The result is dropped: NoRecipient and AlreadySent are normal endings for background work
    // and write no warning.
    sendReceiptEmailForTxn(h, ownerID, id, "auto");
  } catch (const std::exception& e) {
    logging::Warn("auto-receipt: send failed", {{"owner", ownerID}, {"txn", id}, {"tenancy", t.ID}, {"err", e.what()}});
  }
}

}  // namespace handler
