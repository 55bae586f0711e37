#include "StandinProcess.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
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
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(std::max(length, 0)));
    return out;
}

std::string certificateFolder() { return VELK_TEST_CA_DIR; }

// The build creates the set; a missing one (a cleaned folder) is made here, safely in parallel.
bool ensureCertificates(std::string& error) {
    if (std::filesystem::exists(certificateFolder() + "/server.crt")) return true;
    const std::string command = std::string("'") + VELK_MAKE_TEST_CA + "' '" + certificateFolder() + "'";
    if (std::system(command.c_str()) != 0) {
        error = "make-test-ca failed";
        return false;
    }
    return true;
}

}  // namespace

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
    std::unique_ptr<StandinProcess> process(new StandinProcess());
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velk-standin-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = "mkdtemp failed";
        return nullptr;
    }
    process->workFolder_ = pattern;
    const std::string portFile = pattern + "/port";
    const std::string program = VELK_STANDIN_PROGRAM;
    const std::string certificate = certificateFolder() + "/server.crt";
    const std::string key = certificateFolder() + "/server.key";
    std::vector<std::string> arguments = {program, "--host", "127.0.0.1", "--port", "0", "--cert", certificate,
                                          "--key", key, "--port-file", portFile, "--exit-with-parent"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        error = "cannot start " + program;
        return nullptr;
    }
    process->pid_ = pid;
    if (!process->waitUntilServing(error)) return nullptr;
    return process;
}

bool StandinProcess::waitUntilServing(std::string& error) {
    const std::string portFile = workFolder_ + "/port";
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error = "the stand-in ended at start-up";
            return false;
        }
        std::ifstream in(portFile);
        if (in >> port_ && port_ > 0) {
            try {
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
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (!workFolder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(workFolder_, ec);
    }
}

std::string StandinProcess::discoveryTemplate() const {
    return "https://#{env}.localhost:" + std::to_string(port_) + "/rest/";
}

std::string StandinProcess::probeHost() const { return "127.0.0.1:" + std::to_string(port_); }

std::string StandinProcess::baseUrl(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(port_);
}

void StandinProcess::exportHostOverrides() const {
    ::setenv("BRANNOR_VELK_DISCOVERY_TEMPLATE", discoveryTemplate().c_str(), 1);
    ::setenv("BRANNOR_VELK_PROBE_HOST", probeHost().c_str(), 1);
    ::setenv("BRANNOR_VELK_EXTRA_CA_FILE", caFile().c_str(), 1);
}

nlohmann::json StandinProcess::control(const std::string& method, const std::string& path,
                                       const std::string& body) const {
    httplib::SSLClient client("127.0.0.1", port_);
    client.set_ca_cert_path(caFile().c_str());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    httplib::Result result = method == "GET"    ? client.Get(path.c_str())
                             : method == "POST" ? client.Post(path.c_str(), body, "application/json")
                                                : client.Delete(path.c_str());
    if (!result) throw std::runtime_error("stand-in control request failed: " + httplib::to_string(result.error()));
    if (result->status >= 300) throw std::runtime_error("stand-in control answered " + std::to_string(result->status) + ": " + result->body);
    if (result->body.empty()) return nullptr;
    return nlohmann::json::parse(result->body);
}

std::vector<StandinRequest> StandinProcess::requests() const {
    std::vector<StandinRequest> list;
    for (const auto& entry : control("GET", "/_control/requests")) {
        StandinRequest request;
        request.method = entry.at("method").get<std::string>();
        request.target = entry.at("target").get<std::string>();
        request.path = entry.at("path").get<std::string>();
        request.query = entry.at("query").get<std::string>();
        request.hasQuery = entry.at("hasQuery").get<bool>();
        for (const auto& header : entry.at("headers")) {
            request.headers.emplace_back(header.at(0).get<std::string>(), header.at(1).get<std::string>());
        }
        request.body = entry.at("body").get<std::string>();
        list.push_back(std::move(request));
    }
    return list;
}

std::vector<StandinRequest> StandinProcess::requestsTo(const std::string& path) const {
    auto list = requests();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& r) { return r.path != path; }), list.end());
    return list;
}

void StandinProcess::clearRequests() const { control("DELETE", "/_control/requests"); }

void StandinProcess::addFault(const StandinFault& fault) const {
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : fault.headers) headers[name] = value;
    const nlohmann::json document = {{"path", fault.path},       {"method", fault.method},
                                     {"status", fault.status},   {"bodyBase64", base64(fault.body)},
                                     {"contentType", fault.contentType}, {"headers", headers},
                                     {"delayMs", fault.delayMs}, {"drop", fault.drop},
                                     {"times", fault.times}};
    control("POST", "/_control/faults", document.dump());
}

void StandinProcess::clearFaults() const { control("DELETE", "/_control/faults"); }

}  // namespace Brannor::Velk::Testing
