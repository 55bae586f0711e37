/*
 * Small text helpers without shared state: one cuts a text at a delimiter, the other formats a
 * number.
 */
#include "StringHelpers.h"

#include <cstdio>

namespace Brannor::Velk {

std::vector<std::string> splitString(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> parts;
    // find would match an empty delimiter at every position, so the whole text becomes the single
    // part.
    if (delimiter.empty()) {
        if (!text.empty()) parts.push_back(text);
        return parts;
    }
    std::size_t start = 0;
    std::size_t pos = text.find(delimiter);
    while (pos != std::string::npos) {
        parts.push_back(text.substr(start, pos - start));
        start = pos + delimiter.size();
        // A delimiter at the end adds no empty part, but one in the middle does: "a;;b" gives a,
        // "" and b.
        if (start >= text.size()) break;
        pos = text.find(delimiter, start);
    }
    if (start < text.size()) parts.push_back(text.substr(start));
    return parts;
}

std::string toHexString(std::uint32_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%x", value);
    return buffer;
}

}  // namespace Brannor::Velk
