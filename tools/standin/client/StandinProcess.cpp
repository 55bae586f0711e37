#include "StandinProcess.h"

#include "StandinBase64.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Brannor::Velk::Testing {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(20);

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, hence the casts for
               // bytes above 0x7f.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string certificateFolder() { return VELK_TEST_CA_DIR; }

// The build creates the set; a missing one (a cleaned folder) is made here, safely in parallel.
bool ensureCertificates(std::string& error) {
    // The server certificate alone stands for the whole set; the other files are not looked for.
    if (std::filesystem::exists(certificateFolder() + "/server.crt")) return true;
    const std::string command = std::string("'") + VELK_MAKE_TEST_CA + "' '" + certificateFolder() + "'";
    if (std::system(command.c_str()) != 0) {
        error = "make-test-ca failed";
        return false;
    }
    return true;
}

}  // namespace

// Returns the first match. An absent header and an empty one both give an empty string;
// hasHeader() tells them apart.
std::string StandinRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoreCase(key, name)) return value;
    }
    return {};
}

bool StandinRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return equalsIgnoreCase(h.first, name); });
}

std::string StandinProcess::caFile() { return certificateFolder() + "/ca.crt"; }

std::unique_ptr<StandinProcess> StandinProcess::start(std::string& error) {
    if (!ensureCertificates(error)) return nullptr;
    // From here on the early returns clean up through the destructor, so each resource is stored
    // in process as soon as it exists.
    std::unique_ptr<StandinProcess> process(new StandinProcess());
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velk-standin-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!::mkdtemp(pattern.data())) {
        error = "mkdtemp failed";
        return nullptr;
    }
    process->workFolder_ = pattern;
    const std::string portFile = pattern + "/port";
    const std::string program = VELK_STANDIN_PROGRAM;
    const std::string certificate = certificateFolder() + "/server.crt";
    const std::string key = certificateFolder() + "/server.key";
    // The kernel's parent-death signal follows the starting thread, not the process: a pipe whose
    // write end only this process holds ends with the process instead.
    int lifeline[2] = {-1, -1};
    // Close-on-exec keeps both ends out of other programs started from this process. A stray copy
    // of the write end would hold the pipe open after this process is gone.
    if (::pipe2(lifeline, O_CLOEXEC) != 0) {
        error = "pipe2 failed";
        return nullptr;
    }
    process->lifelineFd_ = lifeline[1];
    // A read end at 3 goes to 4, and one at 5 goes to 3. The two numbers must differ, as dup2 onto
    // the same number would leave close-on-exec set.
    const int childFd = lifeline[0] == 3 ? 4 : 3;  // dup2 onto another number clears close-on-exec
    std::vector<std::string> arguments = {program, "--host", "127.0.0.1", "--port", "0", "--cert", certificate,
                                          "--key", key, "--port-file", portFile, "--parent-fd", std::to_string(childFd)};
    std::vector<char*> argv;
    // argv points into the strings of arguments, so that vector must stay unchanged until the
    // spawn is done.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, lifeline[0], childFd);
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno. The child gets this
    // process's environment as it is now.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(lifeline[0]);
    if (spawned != 0) {
        error = "cannot start " + program;
        return nullptr;
    }
    // Stored before the wait, so that a child which runs but doesn't serve in time is ended by the
    // destructor.
    process->pid_ = pid;
    if (!process->waitUntilServing(error)) return nullptr;
    return process;
}

bool StandinProcess::waitUntilServing(std::string& error) {
    const std::string portFile = workFolder_ + "/port";
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // This call also reaps an ended child. Its number may then be reused, so pid_ is cleared
        // to keep the destructor from signalling a stranger.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error = "the stand-in ended at start-up";
            return false;
        }
        // Opened afresh each round, since the file may not exist yet or may hold only part of the
        // number. A wrong port fails the health request and is read again.
        std::ifstream in(portFile);
        if (in >> port_ && port_ > 0) {
            try {
                // A port in the file is not enough; start-up counts as done once a request gets a
                // good answer. Failures just lead to another round.
                control("GET", "/_control/health");
                return true;
            } catch (const std::exception&) {
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error = "the stand-in did not start serving";
    return false;
}

StandinProcess::~StandinProcess() {
    // Closing the write end gives the child end-of-file on its pipe, before the signal is sent.
    if (lifelineFd_ >= 0) ::close(lifelineFd_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        // Zero means the child is still running. Its number or an error ends the loop; after 10
        // seconds the child is killed and then reaped with a blocking wait.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Done last, when the child no longer uses the folder. The error_code overload keeps file
    // system errors from being thrown out of the destructor.
    if (!workFolder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(workFolder_, ec);
    }
}

std::string StandinProcess::discoveryTemplate() const {
    // The #{env} part stays in the text for the reader of the template to fill. With dev, staging
    // or prod it gives a host that environmentOfHost() recognises.
    return "https://#{env}.localhost:" + std::to_string(port_) + "/rest/";
}

std::string StandinProcess::probeHost() const { return "127.0.0.1:" + std::to_string(port_); }

std::string StandinProcess::baseUrl(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(port_);
}

// Changes the environment of the calling process and overwrites earlier values. Call it before
// other threads read the environment and before the code that looks these names up.
void StandinProcess::exportHostOverrides() const {
    ::setenv("BRANNOR_VELK_DISCOVERY_TEMPLATE", discoveryTemplate().c_str(), 1);
    ::setenv("BRANNOR_VELK_PROBE_HOST", probeHost().c_str(), 1);
    ::setenv("BRANNOR_VELK_EXTRA_CA_FILE", caFile().c_str(), 1);
}

nlohmann::json StandinProcess::control(const std::string& method, const std::string& path,
                                       const std::string& body) const {
    // A new connection per call, so the method can be const and keeps no client between calls.
    httplib::SSLClient client("127.0.0.1", port_);
    // The server's certificate comes from the test set, so it is verified against that set's own
    // authority.
    client.set_ca_cert_path(caFile().c_str());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    // Methods other than GET and POST are sent as DELETE, and only POST carries the body.
    httplib::Result result = method == "GET"    ? client.Get(path.c_str())
                             : method == "POST" ? client.Post(path.c_str(), body, "application/json")
                                                : client.Delete(path.c_str());
    // An empty result means that no answer arrived at all; an answer with an error status is
    // handled on the next line.
    if (!result) throw std::runtime_error("stand-in control request failed: " + httplib::to_string(result.error()));
    if (result->status >= 300) throw std::runtime_error("stand-in control answered " + std::to_string(result->status) + ": " + result->body);
    // An empty body becomes JSON null, because parse() would throw on it.
    if (result->body.empty()) return nullptr;
    return nlohmann::json::parse(result->body);
}

namespace {

std::string decodedOrThrow(const nlohmann::json& text) {
    auto bytes = Standin::decodeBase64(text.get<std::string>());
    if (!bytes) throw std::runtime_error("stand-in control answered bad base64");
    // Dereferencing the optional gives an lvalue, so without the move the bytes would be copied.
    return std::move(*bytes);
}

}  // namespace

std::vector<StandinRequest> StandinProcess::requests() const {
    std::vector<StandinRequest> list;
    for (const auto& entry : control("GET", "/_control/requests")) {
        StandinRequest request;
        request.method = entry.at("method").get<std::string>();
        request.target = decodedOrThrow(entry.at("targetBase64"));
        // Split at the first question mark: "/a?b=1?c" gives path "/a" and query "b=1?c". Without
        // one, find returns npos and the path is the whole target.
        request.path = request.target.substr(0, request.target.find('?'));
        request.hasQuery = entry.at("hasQuery").get<bool>();
        if (const auto q = request.target.find('?'); q != std::string::npos) request.query = request.target.substr(q + 1);
        for (const auto& header : entry.at("headers")) {
            // A header arrives either as a plain [name, value] array or as an object with both
            // parts in base64; both end up as the same pair of strings.
            if (header.is_array()) {
                request.headers.emplace_back(header.at(0).get<std::string>(), header.at(1).get<std::string>());
            } else {
                request.headers.emplace_back(decodedOrThrow(header.at("nameBase64")), decodedOrThrow(header.at("valueBase64")));
            }
        }
        request.body = decodedOrThrow(entry.at("bodyBase64"));
        request.timeMs = entry.at("timeMs").get<std::int64_t>();
        request.clockSeconds = entry.at("clockSeconds").get<std::int64_t>();
        list.push_back(std::move(request));
    }
    return list;
}

std::vector<StandinRequest> StandinProcess::requestsTo(const std::string& path) const {
    auto list = requests();
    // Compares the path without its query, exactly and with case. The remaining requests keep
    // their order.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& r) { return r.path != path; }), list.end());
    return list;
}

void StandinProcess::clearRequests() const { control("DELETE", "/_control/requests"); }

void StandinProcess::addFault(const StandinFault& fault) const {
    // Made an object explicitly, so that a fault without headers sends {} and not null. An object
    // holds one value per name.
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : fault.headers) headers[name] = value;
    // Only the body travels as base64. The other texts, bodyPrefix and bodySuffix among them, must
    // be valid UTF-8, or dump() throws.
    nlohmann::json document = {{"path", fault.path},
                               {"method", fault.method},
                               {"host", fault.host},
                               {"status", fault.status},
                               {"bodyBase64", Standin::encodeBase64(fault.body)},
                               {"contentType", fault.contentType},
                               {"headers", headers},
                               {"delayMs", fault.delayMs},
                               {"drop", fault.drop},
                               {"times", fault.times},
                               {"bodyRepeat", fault.bodyRepeat},
                               {"bodyPrefix", fault.bodyPrefix},
                               {"bodySuffix", fault.bodySuffix},
                               {"trickleBytes", fault.trickleBytes},
                               {"trickleIntervalMs", fault.trickleIntervalMs},
                               {"cutAfterBytes", fault.cutAfterBytes},
                               {"chunked", fault.chunked}};
    // Left out when unset, so that no query given stays distinct from an empty one.
    if (fault.query) document["query"] = *fault.query;
    control("POST", "/_control/faults", document.dump());
}

void StandinProcess::clearFaults() const { control("DELETE", "/_control/faults"); }

std::int64_t StandinProcess::clockNow() const { return control("GET", "/_control/clock").at("now").get<std::int64_t>(); }

// The three clock changes post to the same path and differ by their keys: "now" with "running",
// "advanceSeconds", or "reset".
void StandinProcess::setClock(std::int64_t seconds, bool running) const {
    control("POST", "/_control/clock", nlohmann::json{{"now", seconds}, {"running", running}}.dump());
}

void StandinProcess::advanceClock(std::int64_t seconds) const {
    control("POST", "/_control/clock", nlohmann::json{{"advanceSeconds", seconds}}.dump());
}

void StandinProcess::resetClock() const { control("POST", "/_control/clock", nlohmann::json{{"reset", true}}.dump()); }

}  // namespace Brannor::Velk::Testing
