#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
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
    std::int64_t timeMs = 0;        // system clock, milliseconds since the Unix epoch
    std::int64_t clockSeconds = 0;  // the stand-in's clock (StandinClock)
};

// Every request the services received, in arrival order. In the JSON, texts that are not UTF-8
// travel as base64 ("bodyBase64" always; a header as {"nameBase64", "valueBase64"}), so every
// byte comes back as it arrived.
class RequestLog {
public:
    void record(const httplib::Request& request, std::int64_t clockSeconds);
    void clear();
    nlohmann::json toJson() const;

private:
    static constexpr std::size_t kMaxEntries = 100000;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> entries_;
};

// The raw path of a request target (the text before "?").
std::string rawPathOf(const httplib::Request& request);
// The raw query of a request target; none without "?".
std::optional<std::string> rawQueryOf(const httplib::Request& request);
// The host name the client addressed (Host header without port), in lower case.
std::string hostNameOf(const httplib::Request& request);

}  // namespace Brannor::Velk::Standin
