// Handing a property to another account: the direct transfer by the recipient's e-mail address.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/context.h"

namespace handler {

// A refusal or failure of a transfer; what() is the reason shown to the sender.
class TransferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Moves the sender's property to the account of the (trimmed, lower-cased) e-mail address and
// returns the id of the property in the recipient's account. The copy into the recipient's account
// and the removal from the sender's run in one transaction, so the property is never in both or
// neither. An address without an account gets a pending one in the same transaction (no password:
// it signs nobody in), with a 30-day activation link whose decline hands the property back.
// Throws TransferError for the refusals (more than 3 transfers in 30 days, the sender's own
// account, a current tenancy on the property), store::NotFound when the sender has no such
// property, and the store's errors otherwise.
// The new owner is told by e-mail once the property has moved (sendPropertyTransferEmail, or
// sendActivationEmail with the activation and decline links for a pending account).
struct TransferResult {
  std::string newPropertyID;
  bool mailed = false;  // the notice to the new owner was accepted for delivery
};
TransferResult transferProperty(Handler& h, const http::RequestContext* ctx, std::string_view senderID,
                                std::string_view propertyID, std::string_view email);

}  // namespace handler

namespace handler {
// The mail to the owner of a pending account: the property's address, the activation link, the
// decline link (both open pages whose buttons POST) and the sign-in link. False when no transport
// took it.
bool sendActivationEmail(Handler& h, std::string_view to, std::string_view address, std::string_view token);
}  // namespace handler
