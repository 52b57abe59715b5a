// Direct property transfer between accounts.
#include "handler/properties/property_transfer.h"

#include <chrono>

#include "handler/activity.h"
#include "handler/auth/register.h"
#include "handler/auth/reset_tokens.h"
#include "handler/mail/mail.h"
#include "handler/properties/properties.h"
#include "handler/properties/transfer_invite.h"
#include "mailer/mailer.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {
// Used for both the activation token and the transfer record, so the two expire together. The mail
// text below states 30 days in words and must change with it.
constexpr auto kActivationLifetime = std::chrono::hours(24 * 30);
}  // namespace

// The checks and the recipient lookup come first, then all writes in one transaction, then the
// file removal and the mail. The address must arrive lower-cased, because the lookup lowers only
// the stored side: a mixed-case one would match no account and take the pending path.
TransferResult transferProperty(Handler& h, const http::RequestContext* ctx, std::string_view senderID,
                                std::string_view propertyID, std::string_view email) {
  // The recipient is later compared with the sender as text, so the ids are brought to one form
  // first.
  std::string sender = store::NormalizeID(senderID), id = store::NormalizeID(propertyID);
  auto now = h.clock().Now();
  // The limit is a rolling window of 30 days, not a calendar month.
  std::string since = store::FormatTime(now - std::chrono::hours(24 * 30));

  std::int64_t recent = 0;
  h.DB->WithOwnerRead(sender, [&](store::Querier& q) {
    // Ownership is checked before the count, so a property the sender does not have gives NotFound
    // even when the limit is used up.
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
  // Two earlier transfers still allow a third; with three in the window the next is refused.
  if (recent > 2) throw TransferError("Maximum 3 property transfers per month");

  std::string recipient, recipientName;
  // An address without an account gets one, pending: no password, so it signs nobody in until its
  // owner activates it by the mailed link (or declines, which hands the property back).
  const bool pending =
      !h.DB->QueryRowNoRLS("SELECT id::text, COALESCE(full_name, '') FROM owners WHERE LOWER(email) = $1",
                           {std::string(email)})
           .TryScan(recipient, recipientName);
  // The id is drawn here and not by the insert, because the token, property, notification and
  // transfer rows all refer to it.
  if (pending) recipient = runtime::New();
  if (recipient == sender) throw TransferError("This property is already in your account");
  // Drawn once, outside the retry loop: only the hash goes into the database, and the token itself
  // goes into the mail after the commit.
  std::optional<ResetToken> activation;
  if (pending) activation = generateResetToken();

  // Declared outside the transaction because the file removal, the log line and the mail need them
  // once it has committed.
  std::string newID, address, country, state;
  std::vector<std::string> files;
  std::string stamp = store::FormatTime(now);
  // The operator scope: the statements span two accounts, so each names the account it touches.
  for (int attempt = 0;; ++attempt) try {
      // Each attempt runs this whole block again with a freshly drawn alias and new row ids, which
      // is how a retry gets past an alias that is taken. There are at most five attempts.
      h.DB->WithAdmin([&](store::Querier& q) {
        if (pending) {
          // $2 fills both the address and the name, so the new account is first named by its
          // address.
          q.Exec(
              "INSERT INTO owners (id, email, full_name, email_verified_at, email_alias, created_at, updated_at) "
              "VALUES ($1::uuid, $2, $2, $3, $4, $3, $3)",
              {recipient, std::string(email), stamp, drawEmailAlias()});
          q.Exec("INSERT INTO password_reset_tokens (owner_id, token_hash, expires_at) VALUES ($1::uuid, $2, $3)",
                 {recipient, activation->Hash, store::FormatTime(now + kActivationLifetime)});
        }
        // The copy is also the ownership check at the time of writing: if the property has left
        // the sender since the first read, no row comes back and the transfer ends in NotFound. It
        // must run before the deletion, which removes the row it reads. Columns not listed here
        // start at their defaults in the new account.
        if (!q.QueryRow(
                  "INSERT INTO properties (id, owner_id, title_owner_id, address_line1, address_line2, suburb, city, postcode, "
                  "property_type, country, state, bedrooms, bathrooms, carparks, linz_address_id, created_at, updated_at) "
                  "SELECT $5::uuid, $1::uuid, $1::uuid, address_line1, address_line2, suburb, city, postcode, property_type, country, "
                  "state, bedrooms, bathrooms, carparks, linz_address_id, $4, $4 FROM properties "
                  "WHERE id = $2::uuid AND owner_id = $3::uuid RETURNING id::text, address_line1 || ', ' || city, "
                  "COALESCE(country, 'NZ'), COALESCE(state, '')",
                  {recipient, id, sender, stamp, runtime::New()})
                 .TryScan(newID, address, country, state))
          throw store::NotFound();
        // The refusal is rethrown as a TransferError so that the sender gets a reason, and leaving
        // the block by an exception also undoes the copy made above.
        try {
          // A tenancy still running on the property's own today keeps it here.
          files = deletePropertyTx(q, sender, id, propertyToday(h, country, state));
        } catch (const ActiveTenancyError&) {
          throw TransferError("This property has an active tenancy. End the tenancy first.");
        }
        // The placeholders are not in column order: the row id is $7, the last argument.
        q.Exec(
            "INSERT INTO notifications (id, owner_id, title, body, link, category, created_at) VALUES "
            "($7::uuid, $1::uuid, $2, $3, $4, $5, $6)",
            {recipient, std::string("Property transferred to you"),
             "A rental property at " + address + " has been added to your account.", std::string("/app/properties"),
             std::string("property"), stamp, runtime::New()});
        // The entry is also what the monthly limit above counts, so it commits with the transfer.
        logActivityTx(q, ctx, sender, "", id, "property.transfer", "Transferred property to " + std::string(email));
        // Who sent what to a pending account: a decline hands each property back to its sender.
        if (pending)
          q.Exec(
              "INSERT INTO property_transfers (id, from_owner_id, to_email, property_id, token_hash, status, expires_at, "
              "to_owner_id) VALUES ($1::uuid, $2::uuid, $3, $4::uuid, $5, 'awaiting_activation', $6, $7::uuid)",
              {runtime::New(), sender, std::string(email), newID, activation->Hash,
               store::FormatTime(now + kActivationLifetime), recipient});
      });
      break;
    } catch (const store::UniqueViolation&) {
      // The alias drawn for the pending account is held, or the address was registered meanwhile.
      if (!pending || attempt >= 4) throw;
      // Tells the two causes apart: if the address now has an account, the sender is asked to
      // start again, otherwise the alias was the clash and the loop goes on.
      if (h.DB->QueryRowNoRLS("SELECT id::text, COALESCE(full_name, '') FROM owners WHERE LOWER(email) = $1",
                              {std::string(email)})
              .TryScan(recipient, recipientName))
        throw TransferError("An account was opened for this address meanwhile. Transfer the property again.");
    }
  // Only after the commit, since a deleted file cannot be rolled back: removed earlier, it would
  // be lost to a sender whose transfer then failed.
  deleteStoredFiles(h, files);
  logging::Info("transferProperty: done",
                {{"from", sender}, {"to", recipient}, {"property", id}, {"new_property", newID}});
  // The property has already moved at this point, so a mail that cannot be sent only makes the
  // second field false.
  if (pending) return {newID, sendActivationEmail(h, email, address, activation->Token)};
  return {newID, sendPropertyTransferEmail(h, email, address)};
}

}  // namespace handler

namespace handler {

// Reports failure by returning false, because its caller has already committed the transfer.
bool sendActivationEmail(Handler& h, std::string_view to, std::string_view address, std::string_view token) {
  auto sender = mailSender(h, "property_transfer");
  const std::string base = h.cfg().PublicBase();
  // Without a public address the activation and decline links could not be built, so no mail goes
  // out even when a transport exists.
  if (!sender || base.empty()) {
    logging::Warn("sendActivationEmail: no mail transport or public address: no activation mail sent");
    return false;
  }
  // The decline link is this one with a suffix, so both carry the same token.
  const std::string link = base + "/activate/" + std::string(token);
  const std::string body =
      "Hello,\n\nA rental property at " + std::string(address) +
      " has been transferred to you on TallowBrook, and an account has been opened for this address.\n\n"
      "To take it up, set your name and password here (the link works for 30 days):\n" +
      link + "\n\nAlready have a TallowBrook account under another address? Sign in: " + base +
      "/login\n\nNot yours, or you do not want it? Decline the transfer, and the property goes back to its "
      "sender:\n" +
      link + "/decline\n\n - TallowBrook\n" + base;
  try {
    sender->Send(to, "A rental property has been transferred to you - TallowBrook", body);
  } catch (const std::exception& e) {
    // The recipient's address is masked before it reaches the log.
    logging::Error("sendActivationEmail: failed", {{"to", logging::MaskEmails(to)}, {"err", e.what()}});
    return false;
  }
  return true;
}

}  // namespace handler
