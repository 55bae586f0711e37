#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Brannor::Velk::Standin {

// A scripted answer for one path: after delayMs, drop the connection, or answer with status
// (0: let the real handler answer).
struct Fault {
    std::string path;
    std::string method;  // empty: every method
    int status = 0;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    int delayMs = 0;
    bool drop = false;
    int times = -1;  // how often it applies; -1 until cleared
};

// {"path", "method", "status", "body" or "bodyBase64", "contentType", "headers": {..}, "delayMs",
// "drop", "times"}; nothing when the document does not describe a fault.
std::optional<Fault> faultFromJson(const nlohmann::json& document, std::string& error);

class FaultTable {
public:
    void add(Fault fault);
    void clear();
    // The first fault of the path and method, counted as used.
    std::optional<Fault> take(const std::string& method, const std::string& path);

private:
    std::mutex mutex_;
    std::vector<Fault> faults_;
};

}  // namespace Brannor::Velk::Standin
