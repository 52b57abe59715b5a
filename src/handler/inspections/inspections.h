// Property inspections of an account: the list, the new-inspection form and its create, a
// property's room checklist, the working page of one inspection with its item and photo routes,
// and a tenancy's inspections tab. Every statement names the owner; every id a request names is
// checked to be the owner's (404 otherwise) inside the write that uses it. A completed inspection
// is final: its items can no longer be written (409).
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "store/store.h"

namespace handler {

// An item photo's one object key: "<owner>/docs/<item id>/photo" (a new photo replaces it).
std::string inspectionPhotoKey(std::string_view ownerID, std::string_view itemID);

// GET /app/inspections (?after=<date>|<id>: the page after that row)
void UIInspectionsList(Handler& h, http::Request& req, http::Response& res);
// GET /app/inspections/new (?tenancy_id= preselects its property)
void UIInspectionNew(Handler& h, http::Request& req, http::Response& res);
// POST /app/inspections
void UIInspectionCreate(Handler& h, http::Request& req, http::Response& res);
// GET /app/properties/{id}/inspection-template (?check=1: {"has_template":bool}), POST saves it.
void UIInspectionTemplatePage(Handler& h, http::Request& req, http::Response& res);
void UIInspectionTemplateSave(Handler& h, http::Request& req, http::Response& res);
// GET /app/inspections/{id}
void UIInspectionView(Handler& h, http::Request& req, http::Response& res);
// POST /app/inspections/{id}/items
void UIInspectionAddItem(Handler& h, http::Request& req, http::Response& res);
// POST /app/inspections/{id}/items/{itemID} (X-Auto-Save: bare status answers)
void UIInspectionUpdateItem(Handler& h, http::Request& req, http::Response& res);
// POST /app/inspections/{id}/items/{itemID}/delete and /delete-photo
void UIInspectionDeleteItem(Handler& h, http::Request& req, http::Response& res);
void UIInspectionDeletePhoto(Handler& h, http::Request& req, http::Response& res);
// GET /app/inspections/{id}/items/{itemID}/photo
void UIInspectionItemPhoto(Handler& h, http::Request& req, http::Response& res);
// GET /app/tenancies/{id}/inspections
void UITenancyInspections(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
