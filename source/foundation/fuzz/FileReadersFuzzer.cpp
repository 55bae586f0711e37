// libFuzzer target for the readers of the files the system keeps: settings, diagnostic settings,
// JSON documents and the sign-in files. Whatever the bytes, nothing may crash, leak or throw, and
// what loads can be written out again. Built by scripts/fuzz with clang only.

#include "foundation/DiagnosticSettings.h"
#include "foundation/JsonFileHelpers.h"
#include "foundation/JsonParsing.h"
#include "foundation/storage/SignInFiles.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace Brannor::Velk;

namespace {

// Small enough for the fuzzer's inputs to reach it; the real limits only differ in size.
constexpr std::size_t kFuzzFileLimit = 32 * 1024;

// The input as a file, read through the same path as a file on disk.
int inputFile = -1;
std::string inputPath;

void writeInput(const std::uint8_t* data, std::size_t size) {
    (void)::ftruncate(inputFile, 0);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::pwrite(inputFile, data + done, size - done, static_cast<off_t>(done));
        if (written <= 0) __builtin_trap();
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off);
    inputFile = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    if (inputFile < 0) __builtin_trap();
    inputPath = "/proc/self/fd/" + std::to_string(inputFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeInput(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Settings, diagnostic settings and documents: loaded, then written compactly as the storage does.
    nlohmann::json value;
    if (!loadJsonFromFile(inputPath, value, kFuzzFileLimit).failed()) {
        (void)value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        (void)value.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
        try {
            (void)readDiagnosticSettings(value);
        } catch (const nlohmann::json::exception&) {
            // A wrong type in a diagnostic setting is the library's type error, caught by its callers.
        }
    }
    (void)parseDiagnosticSettings(text);

    const JsonParseResult strict = parseJsonLimited(text, JsonParseScope::wholeText);
    if (strict.value.has_value() != strict.reason.empty()) __builtin_trap();

    // The sign-in files: what decodes encodes and decodes to the same record.
    std::string signInText;
    if (!readSignInFile(inputPath, signInText).failed()) {
        std::string fault;
        if (const auto tokens = decodeTokenFile(signInText, fault)) {
            std::string again;
            const auto reread = decodeTokenFile(encodeTokenFile(*tokens), again);
            if (!reread || !(*reread == *tokens)) __builtin_trap();
        } else if (fault.empty()) {
            __builtin_trap();
        }
        fault.clear();
        if (const auto info = decodeExpiryFile(signInText, fault)) {
            std::string again;
            const auto reread = decodeExpiryFile(encodeExpiryFile(*info), again);
            if (!reread || !(*reread == *info)) __builtin_trap();
        } else if (fault.empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
