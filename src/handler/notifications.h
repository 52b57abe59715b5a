// In-app notifications of an account and their categories: the fixed category table, the
// per-owner gates for the bell and for mail, and CreateNotification, the one way features raise one.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "handler/handler.h"

namespace handler {

struct NotificationCategory {
  std::string_view Key;
  std::string_view LabelKey;
  std::string_view DescKey;
  bool IsSecurity = false;  // always on: never switched off, never unsubscribed
};

// The eleven categories in their fixed order: five security ones, then the optional ones.
std::span<const NotificationCategory> notificationCategories();
bool isSecurityCategory(std::string_view key);
// An optional category of the table (neither security nor unknown).
bool isOptionalCategory(std::string_view key);

// Whether the owner wants the category by mail: always for security categories; otherwise the
// owner's email_enabled, false without a row or when the lookup fails (a warning). Never throws.
bool ShouldSendEmail(Handler& h, std::string_view ownerID, std::string_view category);
// Whether the owner wants the category in the application: inapp_enabled, true without a row or
// when the lookup fails (a warning). Never throws.
bool ShouldSendInApp(Handler& h, std::string_view ownerID, std::string_view category);

// Raises a notification for the owner: the in-app row unless switched off for the category, and,
// with EMAIL_NOTIFICATIONS on and mail allowed for the category, a copy in the notification mail
// layout (recorded in sent_emails only when the transport accepted it). Throws only when the
// in-app insert fails; link: an application path, absent for none.
void CreateNotification(Handler& h, std::string_view ownerID, std::string_view category, std::string_view title,
                        std::string_view body, const std::optional<std::string>& link);

}  // namespace handler
