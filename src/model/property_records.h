// The dated records of a property (insurance, smoke alarms, meth tests, certificates...): the
// accepted types, one row as the records page shows it, and the colour of its renewal date.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace model {

// The record types in the order the form offers them.
std::span<const std::string_view> recordTypes();
// Exactly one of the types (case counts).
bool validRecordType(std::string_view type);

struct PropertyRecordRow {
  std::string ID;
  std::string RecordType;
  std::string Label;
  std::string Provider;
  std::string Reference;
  std::string StartDate;   // "YYYY-MM-DD" or ""
  std::string ExpiryDate;  // "YYYY-MM-DD" or ""
  std::int64_t CostCents = 0;
  std::string Notes;
  bool HasExpiry = false;
  int DaysToExpiry = 0;  // whole calendar days from today; negative once lapsed
};

// The class of the renewal date: light grey without one, red when lapsed, amber for 0 to 30 days,
// grey beyond.
std::string recordExpiryClass(const PropertyRecordRow& r);

// Whole calendar days from one "YYYY-MM-DD" date to another; none when either is not a date.
std::optional<int> daysBetween(std::string_view from, std::string_view to);

}  // namespace model
