#pragma once

#include "ipc/PayloadRecords.h"

#include <cstdint>
#include <string>

namespace BrannorRuntime {

// Replaces every occurrence of placeholder, searching on behind each inserted value.
std::string replaceAllPlaceholders(std::string text, const std::string& placeholder, const std::string& value);

// The content URL: {app} {company} {derivate} {license} lowered, {language} {version} as given,
// {uuid} raised, {lastUpdate} the cache time. A product's values are percent-encoded (only bytes
// outside A-Z a-z 0-9 - . _ ~ change), so that none can change the path or query.
std::string fillContentUrl(const std::string& urlTemplate, const Brannor::Velk::AtrionContentRequest& request,
                           std::int64_t lastUpdate);

// The version-check URL: {guid} the product identifier, {installedVersion}, {platform}; encoded alike.
std::string fillVersionCheckUrl(const std::string& urlTemplate, const Brannor::Velk::VersionCheckRequest& request);

}  // namespace BrannorRuntime
