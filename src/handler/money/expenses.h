// The expense pages and posts: the new and edit form, the water-charge form, create, update and
// delete, and the list with its filter, summary and older pages. Every statement names the owner;
// the property of a post is checked to be the owner's inside the write that stores it.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "model/expense.h"
#include "templates/money/expenses.h"

namespace store {
class Querier;
}

namespace handler {

// Records an expense in the caller's owner-scope transaction (new id; property, category,
// description, amount, date, GST flag and notes from e) and returns its id; nullopt, nothing
// written, when the property is not one of the scope owner's. Validates nothing else.
std::optional<std::string> createExpenseTx(store::Querier& q, const model::Expense& e);

// The posted expense form as a record, with the first validation message ("" when valid). The
// record comes back either way, so a refused form keeps what was typed. Reads no database.
std::pair<model::Expense, std::string> expenseFromForm(const http::Request& req);
// The form's property picker (the owner's properties, archived ones included, by address; past
// html::kPickerListMax of them a search, with chosen, the form's property id, drawn as its choice)
// and the request's country. A failed read leaves the picker as read so far.
html::ExpenseFormData expenseFormData(Handler& h, const http::Request& req, std::string_view ownerID,
                                      std::string_view chosen);
// Where a create or update goes: the posted `return` when it is a path under /app/ (no control
// characters, "//" or "\"), else the list; the flash joins with "?" or "&".
std::string expenseReturnTarget(std::string_view returnPath, std::string_view flashKey);

// GET /app/expenses (?property_id=&from=&to=&before=<date>|<created>|<id>)
void UIExpensesList(Handler& h, http::Request& req, http::Response& res);
// GET /app/expenses/new and /app/expenses/water-charge/new (?property_id= preselects).
void UIExpenseNew(Handler& h, http::Request& req, http::Response& res);
void UIWaterChargeNew(Handler& h, http::Request& req, http::Response& res);
// POST /app/expenses, GET /app/expenses/{id}/edit, POST /app/expenses/{id}, POST /app/expenses/{id}/delete.
void UIExpenseCreate(Handler& h, http::Request& req, http::Response& res);
void UIExpenseEdit(Handler& h, http::Request& req, http::Response& res);
void UIExpenseUpdate(Handler& h, http::Request& req, http::Response& res);
void UIExpenseDelete(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
