// An inspection's report as a library document: its photos read from the store (a JPEG as stored,
// a PNG decoded, any other picture as a JPEG), drawn on the letter kit, filed as a new
// "inspection_report" document, notarised for the landlord when notarising is possible, and named
// by the inspection's document_id. Each report is a document of its own: an acknowledged report
// never replaces the completion's, so every signature keeps the bytes it signed.
#pragma once
#include <string>
#include <vector>

#include "handler/handler.h"

namespace handler {

struct InspectionReportItem {
  std::string Room, Condition, Notes, PhotoKey;
  std::string ID;  // the item's id (the mails' photo links)
};

struct InspectionReportArgs {
  std::string InspectionID;
  std::string OwnerID, OwnerName, OwnerEmail;
  std::string PropertyID, TenancyID;  // the document's links; empty: none
  std::string PropertyAddress, TenantNames;
  std::string InspectionDate, InspectionType, OverallNotes;
  std::vector<InspectionReportItem> Items;
  std::string CompletedAt;  // in the property's zone, "5 Mar 2025 4:07pm"
  std::string Today;        // the property's date, "YYYY-MM-DD" (the footer's)
  std::string ClientIP;     // the signer's address; empty for a signature no request asked for
  std::string TenantComment, TenantAcknowledgedAt, TenantAckName;
  std::string ConsentText;
  std::string Context;  // the signature's metadata "context"
  // The inspection's report filed before (a rebuild with the acknowledgement): replaced under its
  // id, so the library holds one report of the inspection; empty: a new document.
  std::string ExistingDocumentID;
};

struct FiledReport {
  std::string DocumentID;  // empty: nothing stored
  std::string Filename;
  std::string Bytes;
  std::string Sha256;
  bool Signed = false;
};

// "inspection_<date>_<type>.pdf" (the type lower-cased, spaces as "_", "/" and "\" as "-").
std::string inspectionReportFilename(const std::string& date, const std::string& type);

// Draws, files and notarises the report and points the inspection at it. Never throws; a report
// that could not be stored comes back without a document id (the causes are logged).
FiledReport fileInspectionReport(Handler& h, const InspectionReportArgs& a);

}  // namespace handler
