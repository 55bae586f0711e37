#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Brannor::Velk::Standin {

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: path and raw query
    std::string path;
    std::string query;
    bool hasQuery = false;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Every request the services received, in arrival order.
class RequestLog {
public:
    void record(const httplib::Request& request);
    void clear();
    nlohmann::json toJson() const;

private:
    static constexpr std::size_t kMaxEntries = 100000;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> entries_;
};

// The raw path of a request target (the text before "?").
std::string rawPathOf(const httplib::Request& request);

}  // namespace Brannor::Velk::Standin
