// Direct property transfer between accounts.
#include "handler/properties/property_transfer.h"

#include <chrono>

#include "handler/activity.h"
#include "handler/properties/properties.h"
#include "handler/properties/transfer_invite.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

TransferResult transferProperty(Handler& h, const http::RequestContext* ctx, std::string_view senderID,
                                std::string_view propertyID, std::string_view email) {
  std::string sender = store::NormalizeID(senderID), id = store::NormalizeID(propertyID);
  auto now = h.clock().Now();
  std::string since = store::FormatTime(now - std::chrono::hours(24 * 30));

  std::int64_t recent = 0;
  h.DB->WithOwnerRead(sender, [&](store::Querier& q) {
    std::string own;
    if (!q.QueryRow("SELECT id::text FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()})
             .TryScan(own))
      throw store::NotFound();
    q.QueryRow(
         "SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND action = 'property.transfer' AND "
         "created_at >= $2",
         {q.OwnerID(), since})
        .Scan(recent);
  });
  if (recent > 2) throw TransferError("Maximum 3 property transfers per month");

  std::string recipient, recipientName;
  if (!h.DB->QueryRowNoRLS("SELECT id::text, COALESCE(full_name, '') FROM owners WHERE LOWER(email) = $1",
                           {std::string(email)})
           .TryScan(recipient, recipientName))
    throw TransferError("No TallowBrook account uses this email address. Ask the new owner to create an account, "
                        "then transfer the property again.");
  if (recipient == sender) throw TransferError("This property is already in your account");

  std::string newID, address;
  std::vector<std::string> files;
  std::string today = ownerToday(h, sender), stamp = store::FormatTime(now);
  // The operator scope: the statements span two accounts, so each names the account it touches.
  h.DB->WithAdmin([&](store::Querier& q) {
    if (!q.QueryRow(
             "INSERT INTO properties (id, owner_id, title_owner_id, address_line1, address_line2, suburb, city, postcode, "
             "property_type, country, state, bedrooms, bathrooms, carparks, linz_address_id, created_at, updated_at) "
             "SELECT $5::uuid, $1::uuid, $1::uuid, address_line1, address_line2, suburb, city, postcode, property_type, country, "
             "state, bedrooms, bathrooms, carparks, linz_address_id, $4, $4 FROM properties "
             "WHERE id = $2::uuid AND owner_id = $3::uuid RETURNING id::text, address_line1 || ', ' || city",
             {recipient, id, sender, stamp, runtime::New()})
             .TryScan(newID, address))
      throw store::NotFound();
    try {
      files = deletePropertyTx(q, sender, id, today);
    } catch (const ActiveTenancyError&) {
      throw TransferError("This property has an active tenancy. End the tenancy first.");
    }
    q.Exec("INSERT INTO notifications (id, owner_id, title, body, link, category, created_at) VALUES "
           "($7::uuid, $1::uuid, $2, $3, $4, $5, $6)",
           {recipient, std::string("Property transferred to you"),
            "A rental property at " + address + " has been added to your account.", std::string("/app/properties"),
            std::string("property"), stamp, runtime::New()});
    // The entry is also what the monthly limit above counts, so it commits with the transfer.
    logActivityTx(q, ctx, sender, "", id, "property.transfer", "Transferred property to " + std::string(email));
  });
  deleteStoredFiles(h, files);
  logging::Info("transferProperty: done",
                {{"from", sender}, {"to", recipient}, {"property", id}, {"new_property", newID}});
  return {newID, sendPropertyTransferEmail(h, email, address)};
}

}  // namespace handler
