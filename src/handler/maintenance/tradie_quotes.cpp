// The landlord's side of the tradesperson's quotes and invoices.
#include "handler/maintenance/tradie_quotes.h"

#include "handler/content_disposition.h"
#include "handler/documents/documents.h"
#include "handler/helpers.h"
#include "handler/portals/tradie_jobs.h"
#include "handler/stored_download.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"

namespace handler {
namespace {

// The path's id, lower-cased; empty after answering 404 when it is not a UUID.
std::string tradieQuotesPathID(http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  // A malformed id ends here with a 404. Passed on, it would reach the statements' ::uuid casts,
  // where a failed conversion would come back as a database error and a 500.
  if (!runtime::Valid(raw)) {
    res.Error(kNotFound, 404);
    return {};
  }
  return store::NormalizeID(raw);
}

// The flash key goes into the query string as it is, so it must need no URL escaping; the callers
// in this file pass dotted literals. The request id comes from the database row, not from the
// path, which names a quote or an invoice.
void backToRequest(http::Response& res, const http::Request& req, const std::string& requestID,
                   std::string_view flash) {
  uiRedirect(res, req, "/app/maintenance/" + store::NormalizeID(requestID) + "/edit?flash=" + std::string(flash));
}

// One guarded update of the owner's row (RETURNING its request), else the row's request when it is
// the owner's but was not changed. Answers 404 for another owner's id and 500 on a failure.
void guardedChange(Handler& h, http::Request& req, http::Response& res, std::string_view what, const std::string& id,
                   const std::string& update, store::Args args, const std::string& lookup, std::string_view changedKey,
                   std::string_view unchangedKey) {
  // Doubles as the found marker: it stays empty when neither statement below yields a row, and
  // that becomes the 404.
  std::string requestID;
  bool changed = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The status test sits inside the UPDATE, so there is no gap between checking and writing. A
      // row coming back from RETURNING is what counts as changed.
      changed = q.QueryRow(update, args).TryScan(requestID);
      // Tells "already decided" from "not this owner's". Declining a quote that is already
      // accepted updates no row, but this lookup still finds its request, so the landlord returns
      // to the edit page with the unchanged message and not a 404. It binds only $1 and $2,
      // whatever further values the update takes.
      if (!changed) q.QueryRow(lookup, {id, q.OwnerID()}).TryScan(requestID);
    });
  } catch (const std::exception& e) {
    logging::Error(std::string(what), {{"err", e.what()}, {"owner", req.ctx.ownerID}, {"id", id}});
    return res.Error("database error", 500);
  }
  if (requestID.empty()) return res.Error(kNotFound, 404);
  backToRequest(res, req, requestID, changed ? changedKey : unchangedKey);
}

// Both decisions run through here and differ only in the target status and the success message.
// Only a quote in 'submitted' moves, so the first decision stands and its decided_at is not
// overwritten by a later click.
void transitionQuote(Handler& h, http::Request& req, http::Response& res, std::string_view target,
                     std::string_view successKey) {
  const std::string id = tradieQuotesPathID(req, res);
  if (id.empty()) return;
  // The arguments are built before guardedChange opens the owner scope, so the owner comes from
  // the request context and not from q.OwnerID().
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  guardedChange(h, req, res, "transitionQuote", id,
                "UPDATE tradie_quotes SET status = $3, decided_at = $4::timestamptz WHERE id = $1::uuid AND "
                "owner_id = $2::uuid AND status = 'submitted' RETURNING maintenance_request_id::text",
                {id, owner, target, h.clock().Now()},
                "SELECT maintenance_request_id::text FROM tradie_quotes WHERE id = $1::uuid AND owner_id = $2::uuid",
                successKey, "flash.tradie_quote_no_change");
}

}  // namespace

// The column order is a contract with the Scan in readTradieQuotesForRequest: change both
// together. The LEFT JOIN keeps a quote whose tradesperson row is missing, with an empty name, and
// the id breaks ties between equal created_at values so the order is stable.
const std::string_view kTradieQuotesForRequestSQL =
    "SELECT q.id::text, q.amount_cents, COALESCE(q.description, ''), q.status, q.created_at, q.decided_at, "
    "COALESCE(NULLIF(t.full_name, ''), t.company_name, '') FROM tradie_quotes q "
    "LEFT JOIN tradies t ON t.id = q.tradie_id AND t.owner_id = q.owner_id "
    "WHERE q.maintenance_request_id = $1::uuid AND q.owner_id = $2::uuid ORDER BY q.created_at DESC, q.id DESC";

// One column more than the quotes' statement: the file name, fourth, ahead of the status. The text
// columns that may be null are coalesced to '', while paid_at is passed through and may be null.
const std::string_view kTradieInvoicesForRequestSQL =
    "SELECT ti.id::text, ti.amount_cents, COALESCE(ti.description, ''), COALESCE(ti.document_filename, ''), "
    "ti.status, ti.created_at, ti.paid_at, COALESCE(NULLIF(t.full_name, ''), t.company_name, '') "
    "FROM tradie_invoices ti LEFT JOIN tradies t ON t.id = ti.tradie_id AND t.owner_id = ti.owner_id "
    "WHERE ti.maintenance_request_id = $1::uuid AND ti.owner_id = $2::uuid "
    "ORDER BY ti.created_at DESC, ti.id DESC";

std::vector<html::MaintenanceTradieQuoteRow> readTradieQuotesForRequest(store::Querier& q, std::string_view requestID) {
  std::vector<html::MaintenanceTradieQuoteRow> out;
  auto rows = q.Query(kTradieQuotesForRequestSQL, {std::string(requestID), q.OwnerID()});
  while (rows.Next()) {
    // A fresh row each time round, so nothing carries over from the previous one and it can be
    // moved into the list.
    html::MaintenanceTradieQuoteRow r;
    rows.Scan(r.ID, r.AmountCents, r.Description, r.Status, r.CreatedAt, r.DecidedAt, r.TradieName);
    r.ID = store::NormalizeID(r.ID);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<html::MaintenanceTradieInvoiceRow> readTradieInvoicesForRequest(store::Querier& q,
                                                                            std::string_view requestID) {
  std::vector<html::MaintenanceTradieInvoiceRow> out;
  auto rows = q.Query(kTradieInvoicesForRequestSQL, {std::string(requestID), q.OwnerID()});
  while (rows.Next()) {
    html::MaintenanceTradieInvoiceRow r;
    // Filled by position, eight targets for the eight selected columns.
    rows.Scan(r.ID, r.AmountCents, r.Description, r.Filename, r.Status, r.CreatedAt, r.PaidAt, r.TradieName);
    r.ID = store::NormalizeID(r.ID);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<html::MaintenanceTradieQuoteRow> loadTradieQuotesForRequest(Handler& h, std::string_view ownerID,
                                                                        std::string_view requestID) {
  std::vector<html::MaintenanceTradieQuoteRow> out;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { out = readTradieQuotesForRequest(q, requestID); });
  } catch (const std::exception& e) {
    logging::Warn("loadTradieQuotesForRequest", {{"err", e.what()}});
    // The list may already be filled if the error comes after the read, as the scope closes, so it
    // is emptied to keep the promise of an empty list on failure.
    out.clear();
  }
  return out;
}

std::vector<html::MaintenanceTradieInvoiceRow> loadTradieInvoicesForRequest(Handler& h, std::string_view ownerID,
                                                                            std::string_view requestID) {
  std::vector<html::MaintenanceTradieInvoiceRow> out;
  try {
    // A scope of its own, apart from the quotes' one, so a failure here leaves the quotes already
    // loaded untouched.
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { out = readTradieInvoicesForRequest(q, requestID); });
  } catch (const std::exception& e) {
    logging::Warn("loadTradieInvoicesForRequest", {{"err", e.what()}});
    out.clear();
  }
  return out;
}

void UIMaintenanceQuoteAccept(Handler& h, http::Request& req, http::Response& res) {
  transitionQuote(h, req, res, "accepted", "flash.tradie_quote_accepted");
}

void UIMaintenanceQuoteDecline(Handler& h, http::Request& req, http::Response& res) {
  transitionQuote(h, req, res, "declined", "flash.tradie_quote_declined");
}

// The guard is wider than the quotes': any status other than 'paid' moves to 'paid'. A second
// click matches no row, keeps the first paid_at and reports the invoice as already paid.
void UIMaintenanceInvoiceMarkPaid(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = tradieQuotesPathID(req, res);
  if (id.empty()) return;
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  guardedChange(h, req, res, "UIMaintenanceInvoiceMarkPaid", id,
                "UPDATE tradie_invoices SET status = 'paid', paid_at = $3::timestamptz WHERE id = $1::uuid AND "
                "owner_id = $2::uuid AND status <> 'paid' RETURNING maintenance_request_id::text",
                {id, owner, h.clock().Now()},
                "SELECT maintenance_request_id::text FROM tradie_invoices WHERE id = $1::uuid AND owner_id = $2::uuid",
                "flash.tradie_invoice_marked_paid", "flash.tradie_invoice_already_paid");
}

void UIMaintenanceInvoiceDownload(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = tradieQuotesPathID(req, res);
  if (id.empty()) return;
  std::string key, name;
  try {
    // The scope covers only this lookup and is closed before the file is fetched, so a slow
    // transfer does not hold it open.
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT COALESCE(document_key, ''), COALESCE(document_filename, '') FROM tradie_invoices "
           "WHERE id = $1::uuid AND owner_id = $2::uuid",
           {id, q.OwnerID()})
          .TryScan(key, name);
    });
  } catch (const std::exception& e) {
    logging::Error("UIMaintenanceInvoiceDownload: db", {{"err", e.what()}, {"id", id}});
    return res.Error("database error", 500);
  }
  // An invoice that was not found and one without a stored file both leave the key empty, and both
  // answer 404.
  if (key.empty()) return res.Error(kNotFound, 404);
  store::DocumentStore* docs = s3Client(h);
  if (!docs) return res.Error("storage unavailable", 500);
  if (name.empty()) {
    // "invoice" and the key's extension, if it has one.
    std::string_view last = key;
    // The folders are cut off first so that a dot in one is not taken for an extension:
    // "a/v1.2/scan" gives "invoice", and "a/scan.pdf" gives "invoice.pdf".
    if (size_t slash = last.find_last_of("/\\"); slash != std::string_view::npos) last.remove_prefix(slash + 1);
    const size_t dot = last.rfind('.');
    name = "invoice" + std::string(dot == std::string_view::npos ? std::string_view() : last.substr(dot));
  }
  // Sent as it is read from the store: the type from its first bytes.
  const auto failed = sendStoredFile(*docs, key, res, [&](const std::string& type) {
    // A type not approved for inline display goes out as a plain binary attachment, so the browser
    // saves it instead of rendering it. The nosniff header below stops the browser from guessing
    // another type.
    const bool shown = tradieInvoiceShownInline(type);
    res.status = 200;
    res.headers.Set("Content-Type", shown ? type : std::string("application/octet-stream"));
    res.headers.Set("Content-Disposition", contentDisposition(shown ? "inline" : "attachment", name));
    res.headers.Set("X-Content-Type-Options", "nosniff");
    // Keeps the invoice out of shared caches and the browser's own.
    res.headers.Set("Cache-Control", "private, no-store");
  });
  if (failed) {
    // The storage error and the key go to the log only; the response carries a general message.
    logging::Error("UIMaintenanceInvoiceDownload: S3 get", {{"err", failed->message}, {"key", key}});
    return res.Error("could not load invoice", 500);
  }
}

}  // namespace handler
