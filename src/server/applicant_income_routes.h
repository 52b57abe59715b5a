// The applicant's income routes: the income page, its hide and restore posts and the bank
// connection, below one country prefix in the applicant's signed-in group.
#pragma once
#include <string>

#include "http/router.h"
#include "server/routes.h"

namespace server {

// Registers nothing in the self-hosted edition.
void addApplicantIncomeRoutes(http::Router& g, const RouterDeps& d, const std::string& prefix);

}  // namespace server
