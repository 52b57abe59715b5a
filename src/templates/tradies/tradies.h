// The contractor pages: the address book list and the add and edit form.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "model/tradie.h"
#include "templates/html.h"
#include "templates/money/expenses.h"
#include "templates/search_picker.h"

namespace html {

void TradiesPage(Html& h, const http::RequestContext& ctx, const std::vector<model::Tradie>& tradies,
                 const std::string& flash);

struct TradieFormData {
  std::optional<model::Tradie> Tradie;  // an ID puts the form in edit mode
  std::vector<IDName> Properties;       // the owner's properties, "address_line1, city"
  // Past html::kPickerListMax properties (Properties then empty): a type-ahead search of them, the
  // tradie's linked ones its chosen ones.
  bool PropertySearch = false;
  std::vector<PickerChoice> ChosenProperties;
  std::string ErrMsg;
};
void TradieFormPage(Html& h, const http::RequestContext& ctx, const TradieFormData& d);

}  // namespace html
