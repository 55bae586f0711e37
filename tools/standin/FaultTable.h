#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Brannor::Velk::Standin {

// A scripted answer for requests of one path (and, when given, method, host and query): after
// delayMs, drop the connection, or answer with status (0: let the real handler answer). The body,
// scripted or real, can be repeated, sent in pieces, chunked or cut short.
struct Fault {
    std::string path;
    std::string method;  // empty: every method
    std::string host;    // host name the client addressed, without port; empty: every host
    std::optional<std::string> query;  // the raw query, exactly; none: any query or none
    int status = 0;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    int delayMs = 0;
    bool drop = false;
    int times = -1;  // how often it applies; -1 until cleared
    // The body is sent bodyRepeat times in a row, between bodyPrefix and bodySuffix: large bodies
    // without sending them here.
    std::size_t bodyRepeat = 1;
    std::string bodyPrefix;
    std::string bodySuffix;
    // Sent in pieces of trickleBytes with trickleIntervalMs between them (0: at once).
    std::size_t trickleBytes = 0;
    int trickleIntervalMs = 0;
    // The connection ends after this many body bytes, though more were announced (-1: never).
    long long cutAfterBytes = -1;
    // Chunked transfer coding: no Content-Length announces the size.
    bool chunked = false;

    // Whether the body needs more than a plain answer.
    bool shapesBody() const {
        return bodyRepeat != 1 || !bodyPrefix.empty() || !bodySuffix.empty() || trickleBytes > 0 ||
               cutAfterBytes >= 0 || chunked;
    }
};

// {"path", "method", "host", "query", "status", "body" or "bodyBase64", "contentType",
// "headers": {..}, "delayMs", "drop", "times", "bodyRepeat", "bodyPrefix", "bodySuffix", "trickleBytes", "trickleIntervalMs",
// "cutAfterBytes", "chunked"}; nothing when the document does not describe a fault.
std::optional<Fault> faultFromJson(const nlohmann::json& document, std::string& error);

class FaultTable {
public:
    void add(Fault fault);
    void clear();
    // The first fault that matches, counted as used. host: without port; query: none when the
    // target had no "?".
    std::optional<Fault> take(const std::string& method, const std::string& host, const std::string& path,
                              const std::optional<std::string>& query);

private:
    std::mutex mutex_;
    std::vector<Fault> faults_;
};

}  // namespace Brannor::Velk::Standin
