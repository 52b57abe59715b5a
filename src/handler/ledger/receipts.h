// Rent receipts: the record of one payment loaded for the signed-in owner, the printable receipt
// page, the receipt mail sent by hand from it, and the automatic receipt after a payment is matched.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "pdf/receipt.h"

namespace store {
class Querier;
}

namespace handler {

// The receipt record of the owner's transaction txnID, in the caller's owner scope q: the
// transaction, its match (tenancy, property, the property's rent in force on the payment date,
// the tenants by name and one tenant's address) and the landlord. Throws store::NotFound when the
// owner has no such transaction; an unmatched transaction loads without the match's fields.
pdf::RentReceiptData loadRentReceiptData(store::Querier& q, std::string_view txnID);

// The date a receipt is issued on: today in its property's jurisdiction, the account's for a payment
// matched to no tenancy.
std::string receiptToday(Handler& h, const std::string& ownerID, const pdf::RentReceiptData& d);

// The receipt's file name: "Rent Receipt - <address line, city> - <date>.pdf", with "/" and control
// characters of the address turned into "-".
std::string receiptFileName(const pdf::RentReceiptData& d);

// GET /app/transactions/{id}/receipt: the printable receipt of a payment of at least one cent;
// 404 for anything else, another owner's transaction included.
void UIRentReceipt(Handler& h, http::Request& req, http::Response& res);

// POST /app/transactions/{id}/receipt/email: mails the receipt with its PDF to the tenant (the
// landlord in copy, replies to the landlord) in the landlord's language, whatever the tenant's
// receipt preference, files the PDF in the documents, and goes back to the transaction list with a
// flash. 404 as the page.
void UIRentReceiptEmail(Handler& h, http::Request& req, http::Response& res);

enum class ReceiptSend { Sent, NoRecipient, AlreadySent };

// The automatic receipt of one transaction (English, with the tenant's preference links when a
// public base URL is set): claims "receipt:<trigger>:<txnID>" in sent_emails first, so a payment
// gets one automatic receipt however often it is started; then files the PDF and sends. Throws
// with "load receipt data: ", "claim: " or "send: " before the cause.
ReceiptSend sendReceiptEmailForTxn(Handler& h, const std::string& ownerID, const std::string& txnID,
                                   std::string_view trigger);

// The decision for a matched credit: when the tenancy's ShouldSendReceipt holds, the automatic
// receipt. Background work: a failure is one warning "auto-receipt: send failed", never thrown.
void maybeSendAutoReceipt(Handler& h, const std::string& ownerID, const std::string& txnID);

}  // namespace handler
