// Handing a property to a buyer or manager by invitation (cloud edition): the sender's transfer
// page, its invitation and cancel posts, and the public link the recipient opens (GET shows, POST
// accepts). The link's token is 32 random bytes; only the SHA-256 of the bytes is stored.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIPropertyTransferPage(Handler& h, http::Request& req, http::Response& res);  // GET /app/properties/{id}/transfer
void UIPropertyTransferSubmit(Handler& h, http::Request& req,
                              http::Response& res);  // POST /app/properties/{id}/transfer
void UIPropertyTransferCancel(Handler& h, http::Request& req, http::Response& res);      // POST .../transfer/cancel
void UIPropertyTransferAccept(Handler& h, http::Request& req, http::Response& res);      // GET /transfer/{token}
void UIPropertyTransferAcceptPost(Handler& h, http::Request& req, http::Response& res);  // POST /transfer/{token}

inline constexpr int kTransferValidDays = 14;
inline constexpr int kTransferCopiedCredits = 500;

// The lower-case hexadecimal SHA-256 of the bytes that 64 hexadecimal characters (either case)
// stand for; nothing for any other text.
std::optional<std::string> transferTokenHash(std::string_view linkToken);

// Moves the property from the sender to the recipient in one transaction in the operator scope,
// claiming the pending transfer first: the property (exactly one row, else nothing moves); for a
// property-manager recipient the landlord contact made from the sender; with the tenancy: the
// property's tenancies, their tenant links and tenants (a tenant the sender still uses on another
// tenancy is copied for the recipient instead of moved), rent schedule, documents, open maintenance
// and the tenancies' reminders, and copies of up to 500 of the latest matched credits. Returns
// false when the transfer was no longer pending (nothing changed). Throws on any failure, with
// everything rolled back.
bool executeTransfer(Handler& h, std::string_view transferID, std::string_view propertyID, std::string_view senderID,
                     std::string_view recipientID, bool includeTenancy);

// The notice of a new landlord to every current tenant of the property with an e-mail address
// (New Zealand properties). Returns the number of notices sent; failures are logged per tenant.
int sendRTAS48TenantNotice(Handler& h, std::string_view newOwnerID, std::string_view propertyID,
                           std::string_view address);

// The direct transfer's mail to the account that received the property. False when no transport
// is configured or the send failed (logged).
bool sendPropertyTransferEmail(Handler& h, std::string_view toEmail, std::string_view address);

}  // namespace handler
