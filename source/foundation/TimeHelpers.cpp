/*
 * Converts between seconds since 1970 and a fixed UTC text form, without using the local time
 * zone.
 */
#include "TimeHelpers.h"

#include <ctime>
#include <iomanip>
#include <sstream>

namespace Brannor::Velk {

std::string formatIsoUtcTime(std::int64_t secondsSince1970) {
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm calendar {};
    // Fails when the year does not fit the calendar's int; the caller then gets an empty text.
    if (!::gmtime_r(&t, &calendar)) return {};
    char buffer[99];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &calendar);
    return std::string(buffer, length);
}

std::optional<std::int64_t> parseIsoUtcTime(const std::string& text) {
    // Exactly YYYY-MM-DDTHH:MM:SSZ; the stream parser alone accepts a text that ends early.
    if (text.size() != 20 || text[10] != 'T' || text[19] != 'Z') return std::nullopt;
    std::tm calendar {};
    std::istringstream in(text);
    in >> std::get_time(&calendar, "%Y-%m-%dT%H:%M:%SZ");
    if (in.fail()) return std::nullopt;
    // Peeking sets the end flag when nothing is left. It must follow the fail test, since peeking
    // at the end can set the fail flag too.
    in.peek();
    if (!in.eof()) return std::nullopt;  // trailing text
    return static_cast<std::int64_t>(::timegm(&calendar));
}

}  // namespace Brannor::Velk
