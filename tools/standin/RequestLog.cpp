/*
 * Keeps a copy of received requests and renders them as JSON. record splits the target with the
 * helpers here, drops the library's own header entries and appends under the mutex; toJson and
 * clear use the same lock, so a listing never shows a half-added entry. The helpers read only the
 * request and need no lock.
 */
#include "RequestLog.h"

#include "StandinBase64.h"

#include <cctype>
#include <chrono>

namespace Brannor::Velk::Standin {

namespace {

// Connection details that the HTTP library files among the headers.
bool isPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Falls back to the parsed path when no target is set. The reference points into the request and
// is valid only as long as that is.
const std::string& targetOf(const httplib::Request& request) {
    return request.target.empty() ? request.path : request.target;
}

// nlohmann's dump throws on text that is not UTF-8 by default, so such text is left empty here.
// Path and query can still be recovered from "targetBase64".
std::string exactText(const std::string& text) { return isValidUtf8(text) ? text : std::string(); }

}  // namespace

std::string rawPathOf(const httplib::Request& request) {
    const std::string& target = targetOf(request);
    // Without a "?" find returns npos, and substr then takes the whole target.
    return target.substr(0, target.find('?'));
}

// "/a" gives none while "/a?" gives an empty string; record keeps that difference in hasQuery.
std::optional<std::string> rawQueryOf(const httplib::Request& request) {
    const std::string& target = targetOf(request);
    const auto q = target.find('?');
    if (q == std::string::npos) return std::nullopt;
    return target.substr(q + 1);
}

std::string hostNameOf(const httplib::Request& request) {
    std::string host = request.get_header_value("Host");
    // Brackets come first because an IPv6 address has colons of its own: "[::1]:8443" gives
    // "[::1]". If the closing bracket is missing, npos + 1 wraps to 0 and the result is empty.
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else if (const auto colon = host.rfind(':'); colon != std::string::npos) {
        host.erase(colon);
    }
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host;
}

void RequestLog::record(const httplib::Request& request, std::int64_t clockSeconds) {
    // The entry is filled before locking, so copying a large body does not hold up other requests.
    RecordedRequest entry;
    entry.timeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    entry.clockSeconds = clockSeconds;
    entry.method = request.method;
    entry.target = targetOf(request);
    entry.path = rawPathOf(request);
    if (const auto query = rawQueryOf(request)) {
        entry.hasQuery = true;
        entry.query = *query;
    }
    for (const auto& [name, value] : request.headers) {
        if (!isPseudoHeader(name)) entry.headers.emplace_back(name, value);
    }
    entry.body = request.body;
    std::lock_guard lock(mutex_);
    // Once the log is full, new requests are dropped and the oldest stay.
    if (entries_.size() < kMaxEntries) entries_.push_back(std::move(entry));
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

nlohmann::json RequestLog::toJson() const {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries_) {
        nlohmann::json headers = nlohmann::json::array();
        for (const auto& [name, value] : entry.headers) {
            // A readable header becomes an array of two strings, not an object key, so repeated
            // names all survive in their order.
            if (isValidUtf8(name) && isValidUtf8(value)) headers.push_back({name, value});
            else headers.push_back({{"nameBase64", encodeBase64(name)}, {"valueBase64", encodeBase64(value)}});
        }
        nlohmann::json item = {{"method", exactText(entry.method)},
                               {"target", exactText(entry.target)},
                               {"targetBase64", encodeBase64(entry.target)},
                               {"path", exactText(entry.path)},
                               {"query", exactText(entry.query)},
                               {"hasQuery", entry.hasQuery},
                               {"headers", std::move(headers)},
                               {"bodyBase64", encodeBase64(entry.body)},
                               {"timeMs", entry.timeMs},
                               {"clockSeconds", entry.clockSeconds}};
        // Left out for a binary body; an empty body is valid text and gives "".
        if (isValidUtf8(entry.body)) item["body"] = entry.body;
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace Brannor::Velk::Standin
