#pragma once

#include <cstdint>
#include <string>

namespace Brannor::Velk {

enum EnvironmentType : std::int32_t {
    Development = 0,
    Staging = 1,
    Production = 2,
};

// 0 "development", 1 "staging", every other value "production".
std::string environmentTypeName(std::int32_t type);
// Exactly "development" or "staging" (case-sensitive); everything else is production.
std::int32_t parseEnvironmentType(const std::string& text);
// "_dev", "_staging", or empty for production and unknown values.
std::string environmentSuffix(std::int32_t type);

}  // namespace Brannor::Velk
