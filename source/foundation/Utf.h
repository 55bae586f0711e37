#pragma once

#include <string>
#include <string_view>

namespace Brannor::Velk {

// Malformed input never fails: each bad sequence becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// The text as valid UTF-8: bytes that do not form UTF-8 become U+FFFD.
// Texts read from the system (file names, process names) pass through this before they reach JSON.
std::string toValidUtf8(std::string_view bytes);

}  // namespace Brannor::Velk
