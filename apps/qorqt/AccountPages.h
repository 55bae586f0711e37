#pragma once

#include <cstdint>
#include <string>

namespace Brannor::Velk {

// The account web site of an environment (2 production, 1 staging, 0 development) with the path
// "/"; empty for any other value. The hosts are build settings.
std::string accountPageUrl(std::int32_t environment);
// The account-creation page of the maker's web site ("/brannorid").
std::string accountCreationPageUrl();

}  // namespace Brannor::Velk
