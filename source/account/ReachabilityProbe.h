#pragma once

#include <string>

namespace Brannor::Velk {

// Whether a probe answer is a JSON object with the member "keys" (whatever its value).
bool hasKeysMember(const std::string& body);

}  // namespace Brannor::Velk
