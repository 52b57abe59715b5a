// The document record: one row of `documents`, with the joined fields the library page fills.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <chrono>

namespace model {

// One row of `documents`, with the joined fields the library page fills.
struct Document {
  std::string ID;
  std::string OwnerID;
  std::optional<std::string> PropertyID;
  std::optional<std::string> TenantID;
  std::optional<std::string> TenancyID;
  std::string S3Key;
  std::string Filename;
  std::string ContentType;
  std::int64_t SizeBytes = 0;
  std::string DocType;
  std::string Description;
  std::string SHA256;
  std::chrono::system_clock::time_point CreatedAt{};
  std::string DownloadURL;
  std::string PropertyName;
  std::string TenancyLabel;
  std::string SignatureID;
  std::string ESignRequestID;
  std::string ESignStatus;
  int ESignTotal = 0;
  int ESignPending = 0;
  bool HasSignatures = false;
  std::optional<std::chrono::system_clock::time_point> RetentionUntil;
  bool SharedWithTenant = false;
};

}  // namespace model
