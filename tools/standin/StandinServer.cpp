/*
 * Runs an HTTPS server whose service routes pass through handle(), which records the request,
 * looks for a scripted fault, and then lets either the fault or the route's handler answer.
 * Control routes go to the library directly. A fault can delay or drop the connection, replace the
 * answer, or have shapeBody() send the body repeated, slowly or cut short. Waits go through
 * pause(), which stop() wakes by way of a shared flag and condition variable. Routes are added
 * first, then bind() is called, then serve(), which adds the catch-all routes and blocks.
 */
#include "StandinServer.h"

#include "ConnectionThreads.h"

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

namespace Brannor::Velk::Standin {

namespace {

constexpr std::size_t kMaxConnectionThreads = 512;
// The library listens with a backlog of 5: a client opening dozens of connections at once (images
// fetched side by side) would see connections reset while the stand-in is slow to accept.
constexpr int kListenBacklog = 512;
// The longest slice pause() sleeps before it looks at the client's connection again.
constexpr int kClientCheckMs = 20;
constexpr std::size_t kPieceBytes = 64 * 1024;

// Whether the client has closed its side of the connection (or the connection broke).
bool clientGone(const httplib::Request& request) {
    // Without a TLS connection there is no descriptor to ask, so the client counts as present.
    if (!request.ssl) return false;
    // POLLRDHUP also reports a client that closed only its sending half. The zero timeout makes
    // this a look at the present state, not a wait.
    pollfd entry{SSL_get_fd(request.ssl), POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// The answer's body as scripted: content repeated between a prefix and a suffix, and possibly cut
// short.
struct ShapedBody {
    std::string prefix;
    std::string content;
    std::size_t repeat = 1;
    std::string suffix;
    std::size_t repeated() const { return content.size() * repeat; }
    std::size_t total() const { return prefix.size() + repeated() + suffix.size(); }
    // Bytes [offset, offset + length) of the whole body.
    std::string piece(std::size_t offset, std::size_t length) const {
        std::string out;
        out.reserve(length);
        while (out.size() < length) {
            const std::size_t at = offset + out.size();
            const std::size_t wanted = length - out.size();
            if (at < prefix.size()) {
                out.append(prefix, at, std::min(prefix.size() - at, wanted));
            } else if (at < prefix.size() + repeated()) {
                // The position within the current copy of content. This branch is not reached when
                // repeated() is 0, so the modulo has a nonzero divisor.
                const std::size_t inContent = (at - prefix.size()) % content.size();
                out.append(content, inContent,
                           std::min({content.size() - inContent, wanted, prefix.size() + repeated() - at}));
            } else {
                out.append(suffix, at - prefix.size() - repeated(), wanted);
            }
        }
        return out;
    }
};

}  // namespace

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
    // The replace handler swaps invalid UTF-8 for the replacement character. With the default
    // handler dump() would throw, which matters when handle() reports an exception's text from its
    // catch block.
    response.set_content(document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

StandinServer::StandinServer(const std::string& certificateFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str())) {
    // Short idle waits keep stop() quick; a client that stalls its own request is not our concern.
    server_->set_tcp_nodelay(true);
    server_->set_keep_alive_timeout(2);
    server_->set_read_timeout(10);
    server_->new_task_queue = [] { return new ConnectionThreads(kMaxConnectionThreads); };
    // This callback replaces the library's own, so the default options are applied by hand. It is
    // also where the listening socket becomes known, which bind() needs to raise the backlog.
    server_->set_socket_options([this](socket_t socket) {
        httplib::default_socket_options(socket);
        listenSocket_ = socket;
    });
}

bool StandinServer::valid() const { return server_->is_valid(); }

void StandinServer::addRoute(const std::string& method, const std::string& pattern, Handler handler) {
    // Wrapping the handler is what puts a route under recording and faults; addControlRoute()
    // passes its handler on bare. The lambda holds this, so the server object must outlive the
    // routes.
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
    // Recorded before the fault is looked up, so that dropped and delayed requests appear in the
    // log too.
    requests_.record(request, clock_.nowSeconds());
    auto fault = faults_.take(request.method, hostNameOf(request), rawPathOf(request), rawQueryOf(request));
    if (fault) {
        // A wait broken off by stop() or by the client leaving is treated as a drop, as nobody is
        // left to answer.
        if (fault->delayMs > 0 && !pause(request, fault->delayMs)) fault->drop = true;
        if (fault->drop) {
            // The TCP connection ends without an answer; the library's write then fails and it closes.
            if (request.ssl) ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
            response.status = 500;
            return;
        }
    }
    // A nonzero status replaces the route's answer and its handler does not run. With status 0 the
    // handler answers as usual, after the delay if there was one.
    if (fault && fault->status != 0) {
        response.status = fault->status;
        for (const auto& [name, value] : fault->headers) response.set_header(name, value);
        if (!fault->body.empty()) response.set_content(fault->body, fault->contentType);
    } else {
        try {
            handler(request, response);
        } catch (const std::exception& e) {
            answerJson(response, 500, {{"error", "server_error"}, {"error_description", e.what()}});
        }
    }
    // Comes after both branches because a handler's own answer can be trickled or cut as well.
    if (fault && fault->shapesBody()) shapeBody(request, response, *fault);
}

// Sends the answer's body through a provider, so that it can be repeated, trickled or cut without
// ever being held in full.
void StandinServer::shapeBody(const httplib::Request& request, httplib::Response& response, const Fault& fault) {
    // The library calls the provider after this function has returned, so the body is shared by
    // the copies of the lambda instead of living on this stack.
    auto body = std::make_shared<ShapedBody>();
    body->content = std::move(response.body);
    // Repeat, prefix and suffix apply to a scripted answer only; a handler's body goes out once,
    // as it is.
    body->repeat = fault.status != 0 ? fault.bodyRepeat : 1;
    if (body->content.empty()) body->repeat = 0;
    if (fault.status != 0) {
        body->prefix = fault.bodyPrefix;
        body->suffix = fault.bodySuffix;
    }
    response.body.clear();
    // Read before the header is erased below. The provider setters add a Content-Type themselves,
    // and headers can hold the same name twice.
    const std::string contentType = response.get_header_value("Content-Type").empty()
                                        ? fault.contentType
                                        : response.get_header_value("Content-Type");
    response.headers.erase("Content-Type");
    response.headers.erase("Content-Length");
    const std::size_t total = body->total();
    // A negative cutAfterBytes means no cut, while 0 sends no body bytes. A cut beyond the end
    // changes nothing.
    const std::size_t limit =
        fault.cutAfterBytes >= 0 ? std::min(total, static_cast<std::size_t>(fault.cutAfterBytes)) : total;
    const std::size_t pieceBytes = fault.trickleBytes > 0 ? fault.trickleBytes : kPieceBytes;
    const int intervalMs = fault.trickleBytes > 0 ? fault.trickleIntervalMs : 0;
    // The request is the library's object and stays alive while the answer is being written, which
    // is when the provider uses this pointer.
    const httplib::Request* client = &request;
    // Writes one piece per call; false ends the connection, which is how a cut body ends.
    auto write = [this, body, limit, pieceBytes, intervalMs, client](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= limit) return false;
        // The first piece goes out at once and the later ones wait: 35 bytes in pieces of 10 take
        // four writes and three pauses.
        if (offset > 0 && intervalMs > 0 && !pause(*client, intervalMs)) return false;
        const std::string piece = body->piece(offset, std::min(pieceBytes, limit - offset));
        return sink.write(piece.data(), piece.size());
    };
    if (fault.chunked) {
        response.set_chunked_content_provider(contentType, [write, limit, total](std::size_t offset, httplib::DataSink& sink) {
            // Only a complete body gets the final chunk from done(). A cut one ends without it, so
            // the client can tell that the body is incomplete.
            if (offset >= total && limit == total) {
                sink.done();
                return true;
            }
            return write(offset, sink);
        });
    } else {
        // Announces total, not limit: a body of 1000 bytes cut after 300 still promises 1000, and
        // the client sees the connection end early.
        response.set_content_provider(total, contentType,
                                      [write](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          return write(offset, sink);
                                      });
    }
}

bool StandinServer::pause(const httplib::Request& request, int milliseconds) {
    // Real time from the steady clock, so delays pass normally even while the services' clock
    // stands still.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock lock(stopMutex_);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return true;
        // Sleeps in slices so that a departed client is noticed: 50 ms become 20, 20 and 10.
        const auto step = std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(kClientCheckMs));
        // wait_for releases stopMutex_ while it sleeps, so several connections can pause at once
        // and stop() can take the mutex.
        if (stopSignal_.wait_for(lock, step, [this] { return stopping_.load(); })) return false;
        if (clientGone(request)) return false;
    }
}

void StandinServer::registerFallbacks() {
    const Handler notFound = [](const httplib::Request&, httplib::Response& response) {
        answerJson(response, 404, {{"error", "not_found"}});
    };
    // Added through addRoute(), so requests to unknown paths are recorded and can meet faults as
    // well.
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) addRoute(method, ".*", notFound);
}

int StandinServer::bind(const std::string& host, int port) {
    if (port == 0) port_ = server_->bind_to_any_port(host);
    else port_ = server_->bind_to_port(host, port) ? port : -1;
    // The library is already listening at this point; a second listen() on the same socket just
    // changes its backlog.
    if (port_ > 0 && listenSocket_ >= 0) ::listen(listenSocket_, kListenBacklog);
    return port_;
}

bool StandinServer::serve() {
    // Registered last: the library tries routes in the order they were added.
    registerFallbacks();
    return server_->listen_after_bind();
}

void StandinServer::stop() {
    {
        // Setting the flag under the mutex keeps pause() from missing the wake-up between testing
        // the flag and going to sleep.
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    // Waiting handlers are woken before the library stops, so long scripted delays don't hold up
    // the shutdown.
    stopSignal_.notify_all();
    server_->stop();
}

}  // namespace Brannor::Velk::Standin
