#include "RequestLog.h"

namespace Brannor::Velk::Standin {

namespace {

// Connection details that the HTTP library files among the headers.
bool isPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

}  // namespace

std::string rawPathOf(const httplib::Request& request) {
    const std::string& target = request.target.empty() ? request.path : request.target;
    return target.substr(0, target.find('?'));
}

void RequestLog::record(const httplib::Request& request) {
    RecordedRequest entry;
    entry.method = request.method;
    entry.target = request.target;
    entry.path = rawPathOf(request);
    if (const auto q = request.target.find('?'); q != std::string::npos) {
        entry.hasQuery = true;
        entry.query = request.target.substr(q + 1);
    }
    for (const auto& [name, value] : request.headers) {
        if (!isPseudoHeader(name)) entry.headers.emplace_back(name, value);
    }
    entry.body = request.body;
    std::lock_guard lock(mutex_);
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
        for (const auto& [name, value] : entry.headers) headers.push_back({name, value});
        list.push_back({{"method", entry.method},
                        {"target", entry.target},
                        {"path", entry.path},
                        {"query", entry.query},
                        {"hasQuery", entry.hasQuery},
                        {"headers", std::move(headers)},
                        {"body", entry.body}});
    }
    return list;
}

}  // namespace Brannor::Velk::Standin
