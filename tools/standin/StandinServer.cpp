#include "StandinServer.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <chrono>

namespace Brannor::Velk::Standin {

std::optional<Environment> environmentOfHost(const std::string& host) {
    std::string name = host.substr(0, host.rfind(':') == std::string::npos ? host.size() : host.rfind(':'));
    const auto dot = name.find('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string label = name.substr(0, dot);
    if (label == "dev") return Environment::Development;
    if (label == "staging") return Environment::Staging;
    if (label == "prod") return Environment::Production;
    return std::nullopt;
}

std::string requestAuthority(const httplib::Request& request) { return request.get_header_value("Host"); }

void answerJson(httplib::Response& response, int status, const nlohmann::json& document) {
    response.status = status;
    response.set_content(document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

StandinServer::StandinServer(const std::string& certificateFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str())) {
    // Short idle waits keep stop() quick; a client that stalls its own request is not our concern.
    server_->set_tcp_nodelay(true);
    server_->set_keep_alive_timeout(2);
    server_->set_read_timeout(10);
}

bool StandinServer::valid() const { return server_->is_valid(); }

void StandinServer::addRoute(const std::string& method, const std::string& pattern, Handler handler) {
    addToServer(method, pattern,
                [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
                    handle(request, response, handler);
                });
}

void StandinServer::addControlRoute(const std::string& method, const std::string& pattern, Handler handler) {
    addToServer(method, pattern, std::move(handler));
}

void StandinServer::addToServer(const std::string& method, const std::string& pattern, Handler handler) {
    if (method == "GET") server_->Get(pattern, std::move(handler));
    else if (method == "POST") server_->Post(pattern, std::move(handler));
    else if (method == "PUT") server_->Put(pattern, std::move(handler));
    else if (method == "PATCH") server_->Patch(pattern, std::move(handler));
    else if (method == "DELETE") server_->Delete(pattern, std::move(handler));
}

void StandinServer::handle(const httplib::Request& request, httplib::Response& response, const Handler& handler) {
    requests_.record(request);
    if (auto fault = faults_.take(request.method, rawPathOf(request))) {
        if (fault->delayMs > 0 && !pause(fault->delayMs)) fault->drop = true;
        if (fault->drop) {
            // The TCP connection ends without an answer; the library's write then fails and it closes.
            if (request.ssl) ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
            response.status = 500;
            return;
        }
        if (fault->status != 0) {
            response.status = fault->status;
            for (const auto& [name, value] : fault->headers) response.set_header(name, value);
            if (!fault->body.empty()) response.set_content(fault->body, fault->contentType);
            return;
        }
    }
    try {
        handler(request, response);
    } catch (const std::exception& e) {
        answerJson(response, 500, {{"error", "server_error"}, {"error_description", e.what()}});
    }
}

bool StandinServer::pause(int milliseconds) {
    std::unique_lock lock(stopMutex_);
    return !stopSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_.load(); });
}

void StandinServer::registerFallbacks() {
    const Handler notFound = [](const httplib::Request&, httplib::Response& response) {
        answerJson(response, 404, {{"error", "not_found"}});
    };
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) addRoute(method, ".*", notFound);
}

int StandinServer::bind(const std::string& host, int port) {
    if (port == 0) port_ = server_->bind_to_any_port(host);
    else port_ = server_->bind_to_port(host, port) ? port : -1;
    return port_;
}

bool StandinServer::serve() {
    // Registered last: the library tries routes in the order they were added.
    registerFallbacks();
    return server_->listen_after_bind();
}

void StandinServer::stop() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    server_->stop();
}

}  // namespace Brannor::Velk::Standin
