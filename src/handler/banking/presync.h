// The sign-in pre-sync: on a day when rent is likely to arrive, a password or Google sign-in
// brings the owner's Akahu feed up to date in the background.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace handler {

struct Handler;

// Whether `now` (read in New Zealand) is within a payer's window: weekly and fortnightly the day
// before, of and after each due day counted from midnight UTC of the effective date; monthly two
// days either side of the due day of the month (a month taken as 31 days). An unreadable date or
// any other frequency counts as a payment day.
bool isPaymentDay(runtime::TimePoint now, std::string_view frequency, std::string_view effectiveDate);

// Whether any current tenancy of the owner is on a payment day today; yes with no such tenancy
// or when the schedules cannot be read.
bool shouldSyncToday(Handler& h, const std::string& ownerID);

// The look-back of a pre-sync: from the day before the New Zealand date of the oldest Akahu sync
// to today, at least 2 and at most 90 days.
int preSyncDays(std::string_view oldestSyncDate, std::string_view today);

// Starts a background Akahu sync (60 s deadline) when an app token is configured, the owner's
// connections were synced before but not yet today (New Zealand), and today is a payment day.
// Reads at most two queries in the caller's thread; never throws.
// `done`, when given, runs after the background sync ends (tests wait on it).
void PreSyncForOwner(Handler& h, const std::string& ownerID, std::function<void()> done = nullptr);

}  // namespace handler
