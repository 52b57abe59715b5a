// The inspection PDFs on the letter kit: the signed report of an inspection (its fields, every
// item with its condition, notes and photo, the tenant's acknowledgement when there is one) and
// the blank paper form for inspecting without a connection (fixed rooms, tick boxes, signatures).
#pragma once
#include <string>
#include <vector>

#include "pdf/letter.h"

namespace pdf {

struct InspectionPDFItem {
  std::string Room;
  std::string Condition;
  std::string Notes;
  std::string PhotoBytes;   // empty: no photo
  std::string PhotoFormat;  // "JPEG" (embedded as is) or "PNG" (decoded)
  int PhotoWidth = 0;       // pixels; a JPEG needs them, a PNG reads its own
  int PhotoHeight = 0;
};

struct InspectionPDFData {
  std::string PropertyAddress;
  std::string TenantNames;
  std::string OwnerName;
  std::string InspectionDate;  // "YYYY-MM-DD", printed as stored
  std::string InspectionType;  // the stored key
  std::string OverallNotes;
  std::string CompletedAt;  // already in the property's zone, "5 Mar 2025 4:07pm"
  std::vector<InspectionPDFItem> Items;
  // The acknowledgement; the block is drawn only with a time.
  std::string TenantComment;
  std::string TenantAcknowledgedAt;
  std::string TenantAckName;
};

// The report: "<TYPE> INSPECTION REPORT", the fields, overall notes, "Items inspected (n)" with
// each item, the acknowledgement, then the letter's signature note (when the options allow one)
// and footer. Empty on failure.
std::string buildInspectionPDF(const InspectionPDFData& d, const LetterOptions& o);

// "Kitchen", "Lounge", ... "Other": the fifteen rooms of the blank form.
extern const std::vector<std::string> kStandardRooms;

struct BlankInspectionData {
  std::string PropertyAddress;
  std::string TenantNames;
  std::string InspectionDate;
  std::string InspectionType;
};

// The two-page blank form: rooms and tick boxes, extra rows and overall notes on the first page,
// signatures, instruction and footer on the second. Empty on failure.
std::string buildBlankInspectionPDF(const BlankInspectionData& d, const LetterOptions& o);

}  // namespace pdf
