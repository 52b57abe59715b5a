// The accessibility record of a property, stored as JSON text in one column.
#pragma once
#include <string>

namespace runtime {
class JSONWriter;
}
namespace store {
struct Cell;
}

namespace model {

struct PropertyAccessibility {
  bool Modified = false;
  bool StepFreeEntry = false;
  bool AccessibleParking = false;
  bool SingleLevel = false;
  bool WideDoorways = false;
  bool LevelShower = false;
  bool GrabRails = false;
  bool AccessibleToilet = false;
  bool LeverHandles = false;
  bool Hoist = false;
  bool AccessibleAlarms = false;
  std::string Notes;

  // Fills the record from a column value: NULL or empty text leaves it empty; text or bytes are read
  // as JSON. Throws store::ScanError on malformed JSON or another kind of value.
  void Scan(const store::Cell& value);
  // Reads the record from JSON text (empty text leaves it empty). Throws store::ScanError.
  void FromJSON(const std::string& json);
  // The JSON text to store; false flags and empty notes are left out, so an empty record is "{}".
  std::string Value() const;
  // The same record as a JSON object value (the flags set and the notes when there are some).
  void WriteJSON(runtime::JSONWriter& w) const;
  // Trims the notes and keeps at most their first 500 characters.
  void Clean();
  // Any flag set or notes present.
  bool Any() const;

  bool operator==(const PropertyAccessibility&) const = default;
};

// Lets store rows scan straight into the record.
void Decode(const store::Cell& value, PropertyAccessibility& out);

}  // namespace model
