#pragma once

#include <string>
#include <string_view>

namespace Brannor::Velk {

// A URI as it may be logged: cut before its first '?' or '#', so that the code and state of a
// sign-in redirect never reach a log line.
std::string uriForLog(std::string_view uri);

}  // namespace Brannor::Velk
