#pragma once

#include "ipc/PayloadRecords.h"

#include <nlohmann/json.hpp>

#include <string>

namespace BrannorRuntime {

// The links of one "minor" or "major" object as compact JSON ("more-info-link" before
// "open-pvk-link", string members only); empty when it has neither.
std::string versionData(const nlohmann::json& versionObject);

// Fills the versions and their data from an answer of the version-check service; members of the
// wrong type are left out. The maintenance version falls back to the installed one.
void readVersionAnswer(const nlohmann::json& answer, const std::string& installedVersion,
                       Brannor::Velk::VersionCheckResult& result);

}  // namespace BrannorRuntime
