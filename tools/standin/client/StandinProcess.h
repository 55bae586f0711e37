#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace Brannor::Velk::Testing {

struct StandinRequest {
    std::string method;
    std::string target;
    std::string path;
    std::string query;
    bool hasQuery = false;
    std::vector<std::pair<std::string, std::string>> headers;  // bytes exactly as received
    std::string body;                                          // bytes exactly as received
    std::int64_t timeMs = 0;        // arrival, system clock, milliseconds since the Unix epoch
    std::int64_t clockSeconds = 0;  // arrival on the stand-in's settable clock

    // The first value of a header (names compared without case); empty when missing.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

// A scripted answer of the stand-in for one path (see tools/standin/FaultTable.h).
struct StandinFault {
    std::string path{};
    std::string method{};
    std::string host{};                 // host name the client addressed, without port; empty: any
    std::optional<std::string> query{};  // the raw query, exactly; none: any
    int status = 0;         // 0: the real answer (after the delay)
    std::string body{};     // any bytes
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers{};
    int delayMs = 0;
    bool drop = false;      // end the connection without an answer
    int times = -1;         // -1: until cleared
    std::size_t bodyRepeat = 1;        // the body sent this many times: large bodies made by the stand-in
    std::string bodyPrefix{};          // sent before the repeated body ...
    std::string bodySuffix{};          // ... and after it
    std::size_t trickleBytes = 0;      // sent in pieces of this size ...
    int trickleIntervalMs = 0;         // ... with this pause between them
    long long cutAfterBytes = -1;      // the connection ends after this many body bytes (-1: never)
    bool chunked = false;              // no Content-Length
};

// The stand-in program as a child process on a free port of 127.0.0.1, serving with the test
// CA's server certificate. Stopped (and waited for) on destruction; it also ends by itself when
// this process ends, whichever thread started it.
class StandinProcess {
public:
    // Empty pointer on failure, with the reason in error.
    static std::unique_ptr<StandinProcess> start(std::string& error);
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // The test CA that signed the stand-in's certificate.
    static std::string caFile();
    // "https://#{env}.localhost:<port>/rest/"
    std::string discoveryTemplate() const;
    // "127.0.0.1:<port>"
    std::string probeHost() const;
    // "https://<host>:<port>"
    std::string baseUrl(const std::string& host = "127.0.0.1") const;
    // Sets the development override variables of the current process to this stand-in.
    void exportHostOverrides() const;

    std::vector<StandinRequest> requests() const;
    // Requests whose raw path is path.
    std::vector<StandinRequest> requestsTo(const std::string& path) const;
    void clearRequests() const;
    void addFault(const StandinFault& fault) const;
    void clearFaults() const;

    // The stand-in's clock (seconds since the Unix epoch), which its token routes go by.
    std::int64_t clockNow() const;
    // Standing still at seconds, or running on from there.
    void setClock(std::int64_t seconds, bool running = false) const;
    void advanceClock(std::int64_t seconds) const;
    // Back to the system clock.
    void resetClock() const;

private:
    StandinProcess() = default;
    bool waitUntilServing(std::string& error);
    nlohmann::json control(const std::string& method, const std::string& path, const std::string& body = {}) const;

    pid_t pid_ = -1;
    int port_ = -1;
    // Write end of the pipe whose end of file tells the stand-in that this process has ended.
    int lifelineFd_ = -1;
    std::string workFolder_;
};

}  // namespace Brannor::Velk::Testing
