#pragma once

#include "FaultTable.h"
#include "RequestLog.h"
#include "StandinClock.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Brannor::Velk::Standin {

// The environments of the online services, told apart by the first label of the host name
// ("dev.localhost", "staging.localhost", "prod.localhost").
enum class Environment { Development, Staging, Production };

std::optional<Environment> environmentOfHost(const std::string& host);

// The HTTPS server of the stand-in. Each kind of service registers its routes through addRoute
// (see Routes.h); every request to them is recorded and may meet a scripted fault first. The
// control interface under "/_control/" is neither recorded nor faulted, and every connection has
// a thread of its own, so it answers whatever the scripted faults hold up.
class StandinServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    StandinServer(const std::string& certificateFile, const std::string& keyFile);

    bool valid() const;
    // method: "GET", "POST", "PUT", "PATCH" or "DELETE"; pattern: a regular expression of the whole path.
    void addRoute(const std::string& method, const std::string& pattern, Handler handler);
    // A route of the control interface: not recorded, never faulted.
    void addControlRoute(const std::string& method, const std::string& pattern, Handler handler);

    // Binds host with a free port when port is 0; the port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); false when serving failed.
    bool serve();
    void stop();

    int port() const { return port_; }
    RequestLog& requests() { return requests_; }
    FaultTable& faults() { return faults_; }
    // The time the services go by (token times); tests set it through the control interface.
    StandinClock& clock() { return clock_; }

private:
    void handle(const httplib::Request& request, httplib::Response& response, const Handler& handler);
    // Waits; false when the server stops or the client goes away meanwhile.
    bool pause(const httplib::Request& request, int milliseconds);
    void shapeBody(const httplib::Request& request, httplib::Response& response, const Fault& fault);
    void registerFallbacks();
    void addToServer(const std::string& method, const std::string& pattern, Handler handler);

    std::unique_ptr<httplib::SSLServer> server_;
    RequestLog requests_;
    FaultTable faults_;
    StandinClock clock_;
    int port_ = -1;
    int listenSocket_ = -1;  // the listening socket, for a backlog larger than the library's
    std::atomic<bool> stopping_{false};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
};

// Host and port as the client addressed them (the Host header).
std::string requestAuthority(const httplib::Request& request);

void answerJson(httplib::Response& response, int status, const nlohmann::json& document);

}  // namespace Brannor::Velk::Standin
