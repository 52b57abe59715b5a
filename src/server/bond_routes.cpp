// The bond service's routes.
#include "server/bond_routes.h"

#include <string>
#include "handler/bond/bond_connection.h"
#include "handler/bond/bond_lodge.h"
#include "handler/bond/bond_refund.h"

#include "server/routes.h"

namespace server {

void addBondRoutes(http::Router& app, handler::Handler& h) {
  using namespace handler;
  app.Get("/api/bond/connect", bind(h, UIBondConnect));
  const std::string t = "/app/tenancies/{id}";
  app.Get(t + "/bond-lodge", bind(h, UIBondLodgePage));
  app.Post(t + "/bond-lodge", bind(h, UIBondLodgeSubmit));
  app.Post(t + "/bond-ldg", bind(h, UIBondSaveLDG));
  app.Get(t + "/bond-refund", bind(h, UIBondRefundPage));
  app.Post(t + "/bond-refund", bind(h, UIBondRefundSubmit));
  app.Get(t + "/bond-claim", bind(h, UIBondClaimPage));
  app.Post(t + "/bond-claim/deduction", bind(h, UIBondClaimAddDeduction));
  app.Post(t + "/bond-claim/deduction/{did}/delete", bind(h, UIBondClaimDeleteDeduction));
  app.Post(t + "/bond-claim/propose", bind(h, UIBondClaimPropose));
  app.Post(t + "/bond-claim/revise", bind(h, UIBondClaimRevise));
  app.Post(t + "/bond-claim/lodge", bind(h, UIBondClaimLodge));
  app.Get("/lodge-bond", bind(h, UILodgeBondWizard));
  app.Post("/lodge-bond/tenancy", bind(h, UILodgeBondWizardPick));
}

void addBondPublicRoutes(http::Router& r, handler::Handler& h) {
  using namespace handler;
  // The identity provider returns here; the owner comes from the flow's signed cookie.
  r.Get("/api/bond/callback", bind(h, UIBondCallback));
  r.Get("/callback/bond", bind(h, UIBondCallback));
  // The tenant's answer to a refund proposal: the link's token is the only credential.
  r.Get("/bond-refund/{token}", bind(h, UIBondRefundTenantPage));
  r.Post("/bond-refund/{token}", bind(h, UIBondRefundTenantRespond));
}

}  // namespace server
