// Completing an inspection: the status and completion time, the signed report inside the request,
// the results mail to the primary tenant on the task pool, the communications-log entry, the next
// routine inspection's reminder (three months from the property's today) and the visit's mileage
// expense, once. A completed inspection is final: completing it again is refused, unless its
// report was never stored, in which case only the report is built.
#pragma once
#include <string>
#include <vector>

#include "handler/handler.h"
#include "handler/inspections/report.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// The results mail's input: copies of every value, so it can run after the request.
struct InspectionMail {
  std::string OwnerID;
  std::string ToEmail;
  std::string TenantName;
  std::string OwnerName;
  std::string PropertyAddress;
  std::string InspectionDate;
  std::string InspectionType;
  std::string InspectionID;
  std::string TenancyID;
  std::vector<InspectionReportItem> Items;
  bool AckRequested = false;  // the subject asks for the tenant's acknowledgement
  // The results went to the tenant when the inspection was completed: the mail asks for the
  // acknowledgement through the tenant's link and does not send the results again.
  bool ResultsSent = false;
};

// Sends the inspection results to the tenant through the one transport, with the tenant's link and
// photo thumbnails when a public base is configured, or, once the results were sent, the request to
// acknowledge them; false (logged) when nothing was sent.
bool sendInspectionEmail(Handler& h, const InspectionMail& m);

// POST /app/inspections/{id}/complete
void UIInspectionComplete(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
