#pragma once

#include <nlohmann/json.hpp>

#include <memory>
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
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of a header (names compared without case); empty when missing.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

// A scripted answer of the stand-in for one path (see tools/standin/FaultTable.h).
struct StandinFault {
    std::string path{};
    std::string method{};
    int status = 0;         // 0: the real answer (after the delay)
    std::string body{};     // any bytes
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers{};
    int delayMs = 0;
    bool drop = false;      // end the connection without an answer
    int times = -1;         // -1: until cleared
};

// The stand-in program as a child process on a free port of 127.0.0.1, serving with the test
// CA's server certificate. Stopped (and waited for) on destruction.
class StandinProcess {
public:
    // Empty pointer on failure, with the reason in error.
    static std::unique_ptr<StandinProcess> start(std::string& error);
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    int port() const { return port_; }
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

private:
    StandinProcess() = default;
    bool waitUntilServing(std::string& error);
    nlohmann::json control(const std::string& method, const std::string& path, const std::string& body = {}) const;

    pid_t pid_ = -1;
    int port_ = -1;
    std::string workFolder_;
};

}  // namespace Brannor::Velk::Testing
