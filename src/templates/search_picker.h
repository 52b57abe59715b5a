// The type-ahead picker that stands in for a select or a checklist once an owner has too many
// choices to list: a combobox that asks a JSON search route as the user types (static
// search-picker.js), and the chosen ones below it, each a hidden field with a remove button.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// The most choices a picker lists whole (a select or a checkbox each); past it, a search.
inline constexpr long kPickerListMax = 40;

// One chosen value: the id posted and the name shown.
struct PickerChoice {
  std::string ID, Name;
};

struct SearchPickerSpec {
  std::string_view inputID;    // the combobox's id; its list, hint, status and chosen list take it as prefix
  std::string_view field;      // the name of each chosen value's hidden field
  std::string_view searchURL;  // answers ?q=text with JSON [{id, name, and a detail or an email}]
  bool single = false;         // one value: a new choice replaces the old
  std::string_view label, hint, matchesLabel, chosenLabel;
  bool hintBelow = false;      // the hint under the input (a lone field) rather than above its label
  std::string_view removeKey;  // catalogue key of the remove button's label ("Remove %s")
  std::string_view noneLabel;  // announced when nothing matches
  std::string_view excludeID;  // never offered (e.g. the tenancy's primary tenant)
  // A field of the same form whose value goes along with each search under its own name (the
  // chosen property of a tenancy search); the search route filters by it.
  std::string_view searchWith;
  std::string_view errorID;  // the id of the field's error message when the post was refused there
  std::vector<PickerChoice> chosen;
};

// The picker: heading, hint, label, combobox and its list (or label, combobox, hint), afterInput
// (e.g. the field's message), the live status and the chosen values. The page loads /static/search-picker.js once.
void SearchPicker(Html& h, const http::RequestContext& ctx, const SearchPickerSpec& s, const Component& heading = {},
                  const Component& afterInput = {});

// The catalogue keys of a single-choice picker's texts: the hint, the list's and the chosen one's
// labels, and what is announced when nothing matches.
struct PickerTextKeys {
  std::string_view hint, matches, chosen, none;
};

// The texts of a picker of the owner's properties.
inline constexpr PickerTextKeys kPropertyPickerTexts{"ll.maint.property_search_hint", "ll.maint.property_matches",
                                                     "ll.maint.property_chosen", "ll.maint.property_none_found"};

// A picker of one value in a block of its own, its hint below the field, the chosen value (when
// there is one) its chip; s names the field, the search and the label.
void SingleSearchPicker(Html& h, const http::RequestContext& ctx, SearchPickerSpec s, const PickerTextKeys& keys,
                        const std::optional<PickerChoice>& chosen);

// The script tag of the pickers, once per page.
void SearchPickerScript(Html& h);

}  // namespace html
