// Maintenance requests of an account: the list by urgency, the request form with create and
// update, status changes, delete and a tenancy's maintenance tab. Every statement names the owner;
// the property, tenancy and tradesperson a post names are checked to be the owner's (and the
// tenancy the property's) inside the write that stores them. A completed request's actual cost
// reaches the accounting service once, keyed by the request.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "model/maintenance.h"
#include "store/store.h"
#include "templates/maintenance/maintenance.h"

namespace handler {

// The standard column list of a request under the alias m, in the order scanMaintenance reads.
extern const std::string_view kMaintenanceColumns;
// Scans the 16 standard columns into r.
void scanMaintenance(store::Row& row, model::MaintenanceRequest& r);

// Adds a request in the caller's owner-scope transaction (new id, the record's fields, status and
// dates from the table's defaults). The property must be the owner's, the tenancy the owner's and
// of that property, the tradesperson the owner's: otherwise nothing is written and `refused` holds
// the message of the first that is not. Validates nothing else.
struct MaintenanceCreated {
  std::string id;       // "" when refused
  std::string refused;  // "" when created
};
MaintenanceCreated createMaintenanceRequestTx(store::Querier& q, const model::MaintenanceRequest& r);

// The posted form read and checked without the database: the record (as typed, so a refused form
// shows it again), the cost texts as typed, and the first message ("" when valid).
struct MaintenanceForm {
  model::MaintenanceRequest Request;
  std::string EstimatedCost, ActualCost;
  std::string Msg;
};
MaintenanceForm maintenanceFromForm(const http::Request& req);

// The form's pickers: the owner's properties, tradespeople and current tenancies (each by its
// property's jurisdiction date; not yet started ones too). A list longer than a select offers
// (html::kPickerListMax) is left empty and its picker becomes a type-ahead search. A failed read
// leaves what was read.
html::MaintenanceFormData maintenanceFormData(Handler& h, std::string_view ownerID);
// For the pickers that are searches: the chosen property, tenancy and tradesperson (as the form
// preselects them) with the names their chips show; an id that is not the owner's shows no chip.
// A tenancy select also gets the chosen tenancy when it is no longer current (a request keeps it).
void maintenanceChosen(Handler& h, std::string_view ownerID, html::MaintenanceFormData& fd);

// GET /app/maintenance (?tenancy_id=&property_id=&after=<status rank>|<priority rank>|<created>|<id>)
void UIMaintenanceList(Handler& h, http::Request& req, http::Response& res);
// GET /app/maintenance/new (?tenancy_id=&property_id= preselect)
void UIMaintenanceNew(Handler& h, http::Request& req, http::Response& res);
// POST /app/maintenance
void UIMaintenanceCreate(Handler& h, http::Request& req, http::Response& res);
// GET /app/maintenance/{id}/edit, POST /app/maintenance/{id}
void UIMaintenanceEdit(Handler& h, http::Request& req, http::Response& res);
void UIMaintenanceUpdate(Handler& h, http::Request& req, http::Response& res);
// POST /app/maintenance/{id}/status
void UIMaintenanceUpdateStatus(Handler& h, http::Request& req, http::Response& res);
// DELETE /app/maintenance/{id}: 200 empty; 404 when no request of the owner; 409 with quotes or invoices.
void UIMaintenanceDelete(Handler& h, http::Request& req, http::Response& res);
// GET /app/tenancies/{id}/maintenance
void UITenancyMaintenance(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
