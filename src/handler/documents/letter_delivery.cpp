// The reply-to address of mail sent for an owner.
#include "handler/documents/letter_delivery.h"

#include "runtime/log.h"
#include "store/store.h"

namespace handler {

std::string ownerReplyTo(Handler& h, std::string_view ownerID, std::string_view ownerEmail) {
  const std::string& domain = h.cfg().AppDomain;
  // A self-hosted instance receives no mail at an alias of its own host name: replies go to the
  // owner's own address.
  if (domain.empty() || h.cfg().IsSelfHosted()) return std::string(ownerEmail);
  std::string alias;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(email_alias, '') FROM owners WHERE id = $1::uuid", {q.OwnerID()}).TryScan(alias);
    });
  } catch (const std::exception& e) {
    logging::Warn("ownerReplyTo: read alias", {{"err", e.what()}});
    return std::string(ownerEmail);
  }
  if (alias.empty()) return std::string(ownerEmail);
  const std::string prefix = h.cfg().IMAPPrefix.empty() ? std::string("ll") : h.cfg().IMAPPrefix;
  return prefix + "+" + alias + "@" + domain;
}

}  // namespace handler
