#pragma once

#include "foundation/ErrorCode.h"

#include <string>

namespace Brannor::Velk {

// Whether a text is an http or https URL with a host and without blanks or control characters.
bool isBrowserUrl(const std::string& url);

// Hands a URL or a path to xdg-open (found on PATH) as its only argument, without waiting.
// Targets that xdg-open would read as an option are refused. Failures are value 1 of the kit's
// category with the target as message.
ErrorCode shellOpen(const std::string& target);

// The first executable file of that name in a folder of PATH; empty when there is none.
std::string findProgramOnPath(const std::string& name);

}  // namespace Brannor::Velk
