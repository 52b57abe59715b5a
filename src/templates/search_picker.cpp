// The type-ahead picker's markup; its behaviour is static/search-picker.js.
#include "templates/search_picker.h"

#include "templates/helpers.h"

namespace html {
namespace {

constexpr std::string_view kInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
constexpr std::string_view kHint = "text-xs text-gray-500 mt-1";
constexpr std::string_view kChip =
    "inline-flex items-center gap-1 rounded-full bg-indigo-50 px-3 py-1 text-sm text-indigo-800";

}  // namespace

// Writes the widget in one pass, in document order, so the calls below must keep their sequence.
// The ids of the parts are built from inputID: with inputID "tenant" they are tenant-hint,
// tenant-options, tenant-status and tenant-chosen, so two pickers on one page need different
// inputIDs.
void SearchPicker(Html& h, const http::RequestContext& ctx, const SearchPickerSpec& s, const Component& heading,
                  const Component& afterInput) {
  const std::string id(s.inputID);
  // The div's tag stays open until the ">" before heading is rendered; the optional attributes
  // have to be added before that. The remove label is fetched with T and not Tf, so its name
  // placeholder stays unfilled in the attribute, while the chips below fill it in.
  h.Markup("<div data-search-picker")
      .Attr("data-search-url", s.searchURL)
      .Attr("data-field", s.field)
      .Attr("data-remove-label", T(ctx, s.removeKey))
      .Attr("data-none-label", s.noneLabel);
  if (!s.excludeID.empty()) h.Attr("data-exclude", s.excludeID);
  if (!s.searchWith.empty()) h.Attr("data-search-with", s.searchWith);
  if (s.single) h.Markup(" data-single");
  h.Markup(">").Render(heading);
  // Writes the hint paragraph from one of two places, chosen by hintBelow. Since the input's
  // aria-describedby names this id in both cases, exactly one of the two calls must run.
  auto hint = [&] {
    h.Markup("<p").Attr("id", id + "-hint").Attr("class", kHint).Markup(">").Text(s.hint).Markup("</p>");
  };
  if (!s.hintBelow) hint();
  h.Markup("<label").Attr("for", id);
  h.Markup(s.hintBelow ? " class=\"block text-sm font-medium text-gray-700\">"
                       : " class=\"mt-2 block text-sm font-medium text-gray-700\">");
  h.Text(s.label)
      .Markup("</label><div class=\"relative mt-1\"><input")
      .Attr("id", id)
      .Markup(" type=\"text\" role=\"combobox\" aria-autocomplete=\"list\" aria-expanded=\"false\"");
  h.Attr("aria-controls", id + "-options");
  // aria-describedby takes a list of ids parted by spaces, so a refused field is described by its
  // hint and then its error: "tenant-hint tenant-error" for an errorID of "tenant-error".
  if (!s.errorID.empty())
    h.Markup(" aria-invalid=\"true\"").Attr("aria-describedby", id + "-hint " + std::string(s.errorID));
  else h.Attr("aria-describedby", id + "-hint");
  h.Markup(" autocomplete=\"off\" maxlength=\"100\"").Attr("class", kInput).Markup("><ul").Attr("id", id + "-options");
  h.Markup(" role=\"listbox\"").Attr("aria-label", s.matchesLabel);
  h.Markup(
      " class=\"hidden absolute z-10 mt-1 w-full max-h-64 overflow-auto rounded-lg border border-gray-200 bg-white "
      "py-1 text-sm shadow-lg\"></ul></div>");
  if (s.hintBelow) hint();
  h.Render(afterInput);
  h.Markup("<p")
      .Attr("id", id + "-status")
      .Markup(" data-status class=\"sr-only\" role=\"status\" aria-live=\"polite\"></p>");
  h.Markup("<ul")
      .Attr("id", id + "-chosen")
      .Markup(" data-chosen class=\"mt-2 flex flex-wrap gap-2\"")
      .Attr("aria-label", s.chosenLabel);
  h.Markup(">");
  for (const auto& c : s.chosen) {
    // The hidden inputs share one name, so three chosen values post the field three times, and
    // with none chosen the field is absent from the post.
    h.Markup("<li").Attr("class", kChip).Markup("><input type=\"hidden\"").Attr("name", s.field).Attr("value", c.ID);
    h.Markup("><span>").Text(c.Name).Markup(
        "</span><button type=\"button\" data-picker-remove class=\"ml-1 rounded-full "
        "px-1 text-indigo-700 hover:bg-indigo-100\"");
    h.Attr("aria-label", Tf(ctx, s.removeKey, c.Name))
        .Markup("><span aria-hidden=\"true\">&times;</span></button></li>");
  }
  h.Markup("</ul></div>");
}

void SingleSearchPicker(Html& h, const http::RequestContext& ctx, SearchPickerSpec s, const PickerTextKeys& keys,
                        const std::optional<PickerChoice>& chosen) {
  // The spec holds string views, so these strings must stay alive until SearchPicker has returned;
  // assigning the result of T straight to a field could leave it pointing at a destroyed
  // temporary.
  const std::string hint = T(ctx, keys.hint), matches = T(ctx, keys.matches), chosenLabel = T(ctx, keys.chosen),
                    none = T(ctx, keys.none);
  // s is this function's own copy. The settings from here to removeKey overwrite whatever the
  // caller put in them, while a value already in s.chosen is kept and the chosen one is added
  // after it.
  s.single = true;
  s.hintBelow = true;
  s.hint = hint;
  s.matchesLabel = matches;
  s.chosenLabel = chosenLabel;
  s.noneLabel = none;
  s.removeKey = "ll.maint.picker_remove";
  if (chosen) s.chosen.push_back(*chosen);
  h.Markup("<div>");
  SearchPicker(h, ctx, s);
  h.Markup("</div>");
}

void SearchPickerScript(Html& h) {
  h.Markup("<script").Attr("src", staticURL("/static/search-picker.js")).Markup("></script>");
}

}  // namespace html
