// The inspection mails to tenants: the results (a table of rooms with their conditions, the view
// link and photo thumbnails when the tenant has a link), the entry notice, and the mail that
// carries the acknowledged report. English texts: they are sent without a request.
#pragma once
#include <string>
#include <vector>

namespace html {

struct InspectionEmailItem {
  std::string Room;       // the label
  std::string Condition;  // the key
  std::string Notes;
  std::string PhotoURL;  // empty: no thumbnail
};

struct InspectionEmailData {
  std::string Greeting;  // "Hi Ann" or "Hi"
  std::string InspType;
  std::string PropertyAddr;
  std::string InspDate;
  std::string OwnerName;
  std::vector<InspectionEmailItem> Items;
  std::string ViewLink;    // empty: no button
  std::string SignupLink;  // the offer of a free tenant account; empty: none
  std::string SiteURL;     // the footer's "Sent via" address; empty: none
};

// The results mail's HTML document.
std::string InspectionReportEmailHTML(const InspectionEmailData& d);
// The request to acknowledge results already sent: the intro and the button to the tenant's link
// (the data's rooms are not used).
std::string InspectionAckRequestEmailHTML(const InspectionEmailData& d);
// "#d97706" fair, "#dc2626" poor and damaged, else "#16a34a".
std::string inspectionConditionColour(const std::string& condition);

struct InspectionNoticeEmailData {
  std::string TenantName;
  std::string OwnerName;
  std::string PropertyAddr;
  std::string TypeLabel;
  std::string InspDate;
  std::string Act;           // the property's tenancy statute
  std::string NoticePeriod;  // "48 hours", "7 days"
  std::string EntryHours;    // "8am and 7pm"
  std::string AppDomain;
};
// The entry notice's HTML document.
std::string InspectionNoticeEmailHTML(const InspectionNoticeEmailData& d);

// The acknowledged report's mail.
std::string InspectionPostAckEmailHTML(const std::string& greeting, const std::string& type, const std::string& address,
                                       const std::string& date, const std::string& ownerName,
                                       const std::string& appDomain);

}  // namespace html
