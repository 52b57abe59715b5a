// The law of a page about the account as a whole.
#include "handler/law_choice.h"

#include "jurisdiction/resolve.h"
#include "store/store.h"

namespace handler {

html::LawChoice accountLawChoice(Handler& h, http::Request& req) {
  html::LawChoice law;
  const jurisdiction::Config& account = jurisdiction::ResolveAccount(*h.DB, req.ctx);
  law.Held = jurisdiction::HeldByAccount(*h.DB, req.ctx.ownerID);
  law.Shown = &jurisdiction::ChooseHeld(law.Held, req.Query("jurisdiction"), account);
  return law;
}

}  // namespace handler
