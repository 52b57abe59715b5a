// The accessibility record of a property, stored as JSON text in one column.
#include "model/accessibility.h"

#include <nlohmann/json.hpp>

#include "model/text.h"
#include "runtime/json_writer.h"
#include "store/store.h"

namespace model {
namespace {

// Converts a property's accessibility record between its struct, the JSON text of a store column
// and a JSON writer. kFlags ties each JSON key to a bool member, and reading, writing and the
// emptiness test all loop over it, so a new flag needs a member in the header and one row here. A
// read runs from Decode through Scan, which sorts cells by kind, to FromJSON, which checks types.
// Clean is a separate step that neither reading nor writing calls.
struct Flag {
  const char* key;
  bool PropertyAccessibility::*field;
};

constexpr Flag kFlags[] = {
    {"modified", &PropertyAccessibility::Modified},
    {"step_free_entry", &PropertyAccessibility::StepFreeEntry},
    {"accessible_parking", &PropertyAccessibility::AccessibleParking},
    {"single_level", &PropertyAccessibility::SingleLevel},
    {"wide_doorways", &PropertyAccessibility::WideDoorways},
    {"level_shower", &PropertyAccessibility::LevelShower},
    {"grab_rails", &PropertyAccessibility::GrabRails},
    {"accessible_toilet", &PropertyAccessibility::AccessibleToilet},
    {"lever_handles", &PropertyAccessibility::LeverHandles},
    {"hoist", &PropertyAccessibility::Hoist},
    {"accessible_alarms", &PropertyAccessibility::AccessibleAlarms},
};

// Applied by Clean alone: FromJSON and Value pass longer notes through unchanged.
constexpr size_t kMaxNotes = 500;

}  // namespace

// The reset comes first, so malformed text or a non-object throws with the record left empty.
void PropertyAccessibility::FromJSON(const std::string& text) {
  *this = PropertyAccessibility{};
  // Most rows hold the empty object: no parse for it.
  if (text.empty() || text == "{}") return;
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw store::ScanError(std::string("PropertyAccessibility.Scan: ") + e.what());
  }
  // The JSON text null counts as an empty record, like an SQL NULL in Scan.
  if (j.is_null()) return;
  if (!j.is_object()) throw store::ScanError("PropertyAccessibility.Scan: not a JSON object");
  for (const auto& f : kFlags) {
    auto it = j.find(f.key);
    if (it == j.end() || it->is_null()) continue;
    // Testing the type here keeps the failure a ScanError that names the key; get<bool>() on a
    // number would throw the JSON library's own exception, outside the try above.
    if (!it->is_boolean())
      throw store::ScanError(std::string("PropertyAccessibility.Scan: ") + f.key + " is not a boolean");
    this->*f.field = it->get<bool>();
  }
  auto it = j.find("notes");
  if (it != j.end() && !it->is_null()) {
    if (!it->is_string()) throw store::ScanError("PropertyAccessibility.Scan: notes is not a text");
    Notes = it->get<std::string>();
  }
}

void PropertyAccessibility::Scan(const store::Cell& value) {
  using K = store::Cell::Kind;
  switch (value.kind) {
    case K::Null: *this = PropertyAccessibility{}; return;
    case K::Text:
    case K::Blob: FromJSON(std::string(value.s)); return;
    case K::Int:
      *this = PropertyAccessibility{};
      throw store::ScanError("PropertyAccessibility.Scan: unsupported source type int64");
    case K::Float:
      *this = PropertyAccessibility{};
      throw store::ScanError("PropertyAccessibility.Scan: unsupported source type float64");
    case K::Bool:
      *this = PropertyAccessibility{};
      throw store::ScanError("PropertyAccessibility.Scan: unsupported source type bool");
  }
}

std::string PropertyAccessibility::Value() const {
  // ordered_json keeps insertion order, so the text follows kFlags and ends with the notes, as in
  // {"step_free_entry":true,"notes":"ramp"}.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& f : kFlags) {
    if (this->*f.field) j[f.key] = true;
  }
  if (!Notes.empty()) j["notes"] = Notes;
  // Indent -1 gives compact text, and the replace handler swaps invalid UTF-8 in the notes for
  // U+FFFD where the default handler would throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void PropertyAccessibility::WriteJSON(runtime::JSONWriter& w) const {
  w.BeginObject();
  for (const auto& f : kFlags) {
    if (this->*f.field) w.Member(f.key, true);
  }
  if (!Notes.empty()) w.Member("notes", Notes);
  w.EndObject();
}

// Trimming runs before the cut, so leading blanks do not use up the limit.
void PropertyAccessibility::Clean() { Notes = FirstCodePoints(TrimSpace(Notes), kMaxNotes); }

bool PropertyAccessibility::Any() const {
  for (const auto& f : kFlags) {
    if (this->*f.field) return true;
  }
  return !Notes.empty();
}

void Decode(const store::Cell& value, PropertyAccessibility& out) { out.Scan(value); }

}  // namespace model
