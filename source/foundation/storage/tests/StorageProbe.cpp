// A separate process for the tests: it stores and loads sign-in data and secrets, so a test can
// show what survives a restart and how the store behaves on a session bus of the test's choosing.
//
//   storage_probe [--timeout-ms N] secret-set TARGET HEX | secret-get TARGET | secret-remove TARGET
//   storage_probe [--timeout-ms N] tokens-store ENVIRONMENT SUFFIX JSON | tokens-load ENVIRONMENT SUFFIX
//
// Prints one JSON line: the result's "value", "category" and "text", the call's "elapsedMs", and
// "secret" (hex) or "tokens" when there are any.

#include "foundation/ITimestampProvider.h"
#include "foundation/storage/KeychainSecureStorage.h"
#include "foundation/storage/StorageImpl.h"

#include <nlohmann/json.hpp>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Brannor::Velk;
using nlohmann::json;

namespace {

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

json tokensToJson(const OAuthTokens& tokens) {
    return {{"accessToken", tokens.accessToken},   {"refreshToken", tokens.refreshToken},
            {"userDisplayName", tokens.userDisplayName}, {"userEmail", tokens.userEmail},
            {"issuedAtTime", tokens.issuedAtTime}, {"expiryTime", tokens.expiryTime},
            {"idToken", tokens.idToken}};
}

OAuthTokens tokensFromJson(const json& value) {
    OAuthTokens tokens;
    tokens.accessToken = value.value("accessToken", "");
    tokens.refreshToken = value.value("refreshToken", "");
    tokens.userDisplayName = value.value("userDisplayName", "");
    tokens.userEmail = value.value("userEmail", "");
    tokens.issuedAtTime = value.value("issuedAtTime", std::int64_t{0});
    tokens.expiryTime = value.value("expiryTime", std::int64_t{0});
    tokens.idToken = value.value("idToken", "");
    return tokens;
}

[[noreturn]] void finish(json report, const ErrorCode& error, std::chrono::steady_clock::time_point start) {
    report["value"] = error.value;
    report["category"] = error.category ? error.category->name() : "";
    report["text"] = error.toString();
    report["elapsedMs"] =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::puts(report.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    std::fflush(stdout);
    // A call cut off by its time limit may still be blocked inside GLib: end without waiting for it.
    ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output carries the report alone; log lines go to standard error.
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("probe", std::make_shared<spdlog::sinks::stderr_sink_mt>()));
    std::vector<std::string> args(argv + 1, argv + argc);
    std::chrono::milliseconds timeout = KeychainSecureStorage::defaultTimeout;
    if (args.size() >= 2 && args[0] == "--timeout-ms") {
        timeout = std::chrono::milliseconds(std::stoi(args[1]));
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return 2;
    const std::string& command = args[0];
    json report = json::object();
    KeychainSecureStorage secrets(timeout);

    if (command == "secret-set" && args.size() == 3) {
        const auto start = std::chrono::steady_clock::now();
        const ErrorCode error = secrets.setSecret(args[1], fromHex(args[2]));
        finish(report, error, start);
    }
    if (command == "secret-get" && args.size() == 2) {
        std::optional<std::string> value;
        const auto start = std::chrono::steady_clock::now();
        const ErrorCode error = secrets.getSecret(args[1], value);
        if (value) report["secret"] = toHex(*value);
        finish(report, error, start);
    }
    if (command == "secret-remove" && args.size() == 2) {
        const auto start = std::chrono::steady_clock::now();
        finish(report, secrets.removeSecret(args[1]), start);
    }
    if ((command == "tokens-store" && args.size() == 4) || (command == "tokens-load" && args.size() == 3)) {
        SystemClockTimestampProvider clock;
        StorageImpl storage(clock, "Qorvane", args[2], std::make_unique<KeychainSecureStorage>(timeout));
        storage.init(std::stoi(args[1]));
        const auto start = std::chrono::steady_clock::now();
        if (command == "tokens-store") {
            const ErrorCode error = storage.storeTokens(tokensFromJson(json::parse(args[3])));
            finish(report, error, start);
        }
        const std::optional<OAuthTokens> tokens = storage.loadTokens();
        if (tokens) report["tokens"] = tokensToJson(*tokens);
        finish(report, {}, start);
    }
    return 2;
}
