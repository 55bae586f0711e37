/*
 * Parses scripted answers from JSON and hands them out to the requests they fit. faultFromJson
 * checks a document and fills a Fault, reporting trouble through its error text instead of
 * throwing. FaultTable keeps the faults in the order they were added; take scans them from the
 * front under the mutex, so the earliest match wins, and returns a copy that stays usable after
 * the entry is used up.
 */
#include "FaultTable.h"

#include "StandinBase64.h"

#include <algorithm>
#include <cctype>

namespace Brannor::Velk::Standin {

namespace {

// The sizes are compared first because std::equal with three iterators would read past the end of
// a shorter b. The casts matter too: std::tolower is undefined for negative char values.
bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool matches(const Fault& fault, const std::string& method, const std::string& host, const std::string& path,
             const std::optional<std::string>& query) {
    if (fault.path != path) return false;
    if (!fault.method.empty() && fault.method != method) return false;
    if (!fault.host.empty() && !equalsIgnoreCase(fault.host, host)) return false;
    // A fault with an empty query string still demands a "?" in the target; only a fault without a
    // query accepts both forms.
    if (fault.query && (!query || *fault.query != *query)) return false;
    return true;
}

}  // namespace

std::optional<Fault> faultFromJson(const nlohmann::json& document, std::string& error) {
    try {
        if (!document.is_object() || !document.contains("path") || !document["path"].is_string()) {
            error = "a fault needs a \"path\"";
            return std::nullopt;
        }
        Fault fault;
        fault.path = document["path"].get<std::string>();
        // value() falls back only when the key is absent. A key of the wrong type throws, and the
        // catch below turns that into an error text.
        fault.method = document.value("method", std::string());
        fault.host = document.value("host", std::string());
        if (const auto query = document.find("query"); query != document.end() && !query->is_null()) {
            fault.query = query->get<std::string>();
        }
        fault.status = document.value("status", 0);
        fault.body = document.value("body", std::string());
        // When both forms of the body are given, this one replaces "body".
        if (document.contains("bodyBase64")) {
            const auto bytes = decodeBase64(document["bodyBase64"].get<std::string>());
            if (!bytes) {
                error = "\"bodyBase64\" is not base64";
                return std::nullopt;
            }
            fault.body = *bytes;
        }
        fault.contentType = document.value("contentType", fault.contentType);
        if (const auto headers = document.find("headers"); headers != document.end()) {
            for (const auto& [name, value] : headers->items()) fault.headers.emplace_back(name, value.get<std::string>());
        }
        fault.delayMs = document.value("delayMs", 0);
        fault.drop = document.value("drop", false);
        fault.times = document.value("times", -1);
        fault.bodyRepeat = document.value("bodyRepeat", std::size_t{1});
        fault.bodyPrefix = document.value("bodyPrefix", std::string());
        fault.bodySuffix = document.value("bodySuffix", std::string());
        fault.trickleBytes = document.value("trickleBytes", std::size_t{0});
        fault.trickleIntervalMs = document.value("trickleIntervalMs", 0);
        fault.cutAfterBytes = document.value("cutAfterBytes", -1LL);
        fault.chunked = document.value("chunked", false);
        if (fault.delayMs < 0 || fault.trickleIntervalMs < 0) {
            error = "times must not be negative";
            return std::nullopt;
        }
        return fault;
    } catch (const std::exception& e) {
        error = std::string("bad fault: ") + e.what();
        return std::nullopt;
    }
}

void FaultTable::add(Fault fault) {
    // take counts down positive numbers only, so a stored fault with 0 would apply forever instead
    // of not at all.
    if (fault.times == 0) return;
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultTable::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultTable::take(const std::string& method, const std::string& host, const std::string& path,
                                      const std::optional<std::string>& query) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!matches(*it, method, host, path, query)) continue;
        // Copied before the erase, which invalidates the iterator.
        Fault fault = *it;
        // With times 2, the first take leaves 1 and the second reaches 0 and removes the entry. A
        // negative count is never touched.
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

}  // namespace Brannor::Velk::Standin
