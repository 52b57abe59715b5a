// The tenant's maintenance requests in the applicant portal: the form, the submission with an
// optional photo (303 back to the page, so a reload sends nothing twice), the landlord's notice on
// the background pool, and the photo routes of a request (the tenant's upload and view, the
// landlord's view).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

inline constexpr std::size_t kMaintTitleChars = 200, kMaintDescriptionChars = 10000;
// The largest photo taken, in bytes (8 MiB); the request body itself is capped at 10 MiB.
inline constexpr std::size_t kMaintPhotoBytes = 8 << 20;

// The last element of an uploaded file's name, fit for a storage key: no folders, no control
// characters, not "." or "..", at most 100 bytes (whole UTF-8 characters); fallback when nothing
// is left.
std::string uploadedFileName(std::string_view uploaded, std::string_view fallback);
// The same with the fallback "photo.jpg".
std::string maintenancePhotoName(std::string_view uploaded);

// A maintenance photo as it is kept: an image by its bytes (HEIC is not one a browser shows), at
// most kMaintPhotoBytes, scaled to 1280 px at quality 70 through the photo pipeline, with its
// stored name. Nothing when it is refused.
struct KeptPhoto {
  std::string data, contentType, name;
};
std::optional<KeptPhoto> keptMaintenancePhoto(const http::FilePart& file);

void UITenantPortalMaintenancePage(Handler& h, http::Request& req, http::Response& res);    // GET /apply/maintenance
void UITenantPortalMaintenanceSubmit(Handler& h, http::Request& req, http::Response& res);  // POST /apply/maintenance
// POST /apply/maintenance/{id}/photo and GET /apply/maintenance/{id}/photo/{photoID}
void UITenantPortalMaintenancePhotoUpload(Handler& h, http::Request& req, http::Response& res);
void UITenantPortalMaintenancePhoto(Handler& h, http::Request& req, http::Response& res);
// GET /app/maintenance/{id}/photo/{photoID}: the landlord's view of a photo of their request.
void UIMaintenancePhoto(Handler& h, http::Request& req, http::Response& res);

// After a changed status: tells the request's tenant (the tenancy's tenant with a portal profile
// whose address sorts first) in English, with a link to the tenant portal. Cloud edition only;
// nothing without a transport or a tenant with a profile. Runs on the background pool.
void notifyTenantMaintStatus(Handler& h, const std::string& ownerID, const std::string& requestID,
                             const std::string& status);

}  // namespace handler
