#pragma once

#include <string>

namespace Brannor::Velk {

// "Error <code>: <message>" for an errno value; "No error" for 0.
std::string errorText(int code);
// errorText of the calling thread's errno.
std::string lastErrorText();

}  // namespace Brannor::Velk
