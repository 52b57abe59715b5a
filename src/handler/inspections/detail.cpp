// The shared inspection header, times and photo answer.
#include "handler/inspections/detail.h"
#include "templates/helpers.h"

#include <fmt/format.h>

#include <array>
#include <chrono>

namespace handler {

// Reads an inspection's header row and turns its stored instants into text in the property's own
// time zone. Loading fills the page's plain fields and keeps the times and the zone apart in a
// second struct; filling formats those times, so it must run after a load that returned true. The
// closed flag it sets rests on the same window test that is offered to callers.
std::string inspectionStamp(store::TimePoint t, const jurisdiction::Zone& zone, bool padded) {
  using namespace std::chrono;
  const auto local = zone.ToLocal(t);
  // The split into day and time comes after the conversion, so the date shown is the property's
  // date, not the UTC one.
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  const hh_mm_ss<minutes> hms{floor<minutes>(local - day)};
  const int h24 = static_cast<int>(hms.hours().count());
  // Hour 0 becomes 12am, 12 stays 12pm and 14 becomes 2pm; the remainder alone would print
  // midnight and noon as 0.
  const int h12 = h24 % 12 == 0 ? 12 : h24 % 12;
  const auto mon = html::monthShortName(static_cast<unsigned>(ymd.month()));
  const int y = static_cast<int>(ymd.year());
  const unsigned d = static_cast<unsigned>(ymd.day());
  const auto mins = static_cast<int>(hms.minutes().count());
  const char* ampm = h24 < 12 ? "am" : "pm";
  if (padded) return fmt::format("{:02d} {} {} {:02d}:{:02d}{}", d, mon, y, h12, mins, ampm);
  return fmt::format("{} {} {} {}:{:02d}{}", d, mon, y, h12, mins, ampm);
}

bool ackWindowOpen(const std::optional<store::TimePoint>& completedAt, store::TimePoint now) {
  // The end is exclusive, and no completion time means closed. Completed at 14:30 UTC on 5 March,
  // the window is open at 14:29 UTC on 12 March and shut at 14:30.
  return completedAt && now < *completedAt + std::chrono::hours(7 * 24);
}

bool loadInspectionHeader(store::Querier& q, const std::string& id, const std::string& ownerID,
                          html::InspectionDetail& d, InspectionTimes& t) {
  std::string country, state;
  std::optional<std::string> tenancy, notes, ackName, comment, document;
  if (!q.QueryRow("SELECT i.id::text, i.inspection_date::text, i.inspection_type, i.status, i.property_id::text, "
                  "p.address_line1 || ', ' || p.city, i.tenancy_id::text, i.overall_notes, i.notice_sent_at, "
                  "i.signoff_requested_at, i.tenant_acknowledged_at, i.completed_at, i.tenant_ack_name, "
                  "i.tenant_comment, i.document_id::text, COALESCE(p.country, 'NZ'), COALESCE(p.state, '') "
                  "FROM inspections i JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id "
                  "WHERE i.id = $1::uuid AND i.owner_id = $2::uuid",
                  {id, ownerID})
           .TryScan(d.ID, d.Date, d.Type, d.Status, d.PropertyID, d.PropertyAddress, tenancy, notes, t.NoticeSent,
                    t.SignoffRequested, t.Acknowledged, t.Completed, ackName, comment, document, country, state))
    return false;
  d.TenancyID = tenancy.value_or("");
  d.Notes = notes.value_or("");
  d.TenantAckName = ackName.value_or("");
  d.TenantComment = comment.value_or("");
  d.DocumentID = document.value_or("");
  t.Zone = jurisdiction::ForProperty(country, state).Location();
  return true;
}

void fillInspectionTimes(html::InspectionDetail& d, const InspectionTimes& t, store::TimePoint now) {
  auto stamp = [&](const std::optional<store::TimePoint>& v) { return v ? inspectionStamp(*v, t.Zone, true) : ""; };
  d.NoticeSentAt = stamp(t.NoticeSent);
  d.SignoffRequestedAt = stamp(t.SignoffRequested);
  d.TenantAcknowledgedAt = stamp(t.Acknowledged);
  d.CompletedAt = stamp(t.Completed);
  // True just for a request still waiting when its time ran out: an inspection not completed, not
  // sent for sign-off or already acknowledged gives false.
  d.WindowClosed = t.Completed && t.SignoffRequested && !t.Acknowledged && !ackWindowOpen(t.Completed, now);
}

}  // namespace handler
