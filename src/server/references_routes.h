// Reference checks of applicants (cloud edition): the landlord's card routes and the referee's
// token link.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// In the signed-in /app group: the new-card form and its post, the card page, its save and the
// questionnaire's e-mailing.
void addReferenceCardRoutes(http::Router& app, handler::Handler& h);
// Open without sign-in and outside the CSRF check: the referee's questionnaire and its post.
void addReferenceRespondRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
