// Letters from templates: the fill data of a letter for a tenancy, and the fill, print and send
// routes of the built-in letters.
#pragma once
#include <optional>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/documents/comm_templates.h"

namespace handler {

// The tenancy's values for a letter (tenant, property, rent in force today in the property's zone,
// landlord, and for the overdue-rent notice its arrears): nothing is filled unless the id is
// well-formed and names a tenancy of the owner. Returns today in the property's zone, or the
// owner's today when no tenancy was found.
std::string fillFromTenancy(Handler& h, std::string_view ownerID, html::CommTemplateFillData& d);

// The record for the print and send routes from the posted form (the query when the body lacks a
// value); the tradespeople are read only for a maintenance letter with a tradesperson and a tenancy.
html::CommTemplateFillData buildFillData(Handler& h, const http::Request& req, const html::CommTemplate& t);

// GET /app/templates: the letter library.
void UICommTemplates(Handler& h, http::Request& req, http::Response& res);
// GET /app/templates/{slug}/fill, POST /app/templates/{slug}/print, POST /app/templates/{slug}/send.
void UICommTemplateFill(Handler& h, http::Request& req, http::Response& res);
void UICommTemplatePrint(Handler& h, http::Request& req, http::Response& res);
void UICommTemplateSend(Handler& h, http::Request& req, http::Response& res);

// The owner's custom letter named by the path parameter "id" as a letter (slug "custom-" + id, no
// when-text, not New Zealand only); nothing when the id is malformed or names no letter of the owner.
std::optional<html::CommTemplate> loadCustomTemplate(Handler& h, const http::Request& req);

// Custom letters: GET /app/templates/custom/new, POST /app/templates/custom, GET
// /app/templates/custom/{id}/edit, POST and DELETE /app/templates/custom/{id}, and their fill,
// print and send routes.
void UICustomTemplateNew(Handler& h, http::Request& req, http::Response& res);
void UICustomTemplateCreate(Handler& h, http::Request& req, http::Response& res);
void UICustomTemplateEdit(Handler& h, http::Request& req, http::Response& res);
void UICustomTemplateUpdate(Handler& h, http::Request& req, http::Response& res);
void UICustomTemplateDelete(Handler& h, http::Request& req, http::Response& res);
void UICustomTemplateFill(Handler& h, http::Request& req, http::Response& res);
void UICustomTemplatePrint(Handler& h, http::Request& req, http::Response& res);
void UICustomTemplateSend(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
