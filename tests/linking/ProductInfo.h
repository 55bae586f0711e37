/*
 * Gives the linking test hosts a fixed application identity to pass to the libraries, and a way to
 * print the lines their tests compare.
 */
#pragma once

#include "velk/IClientApplicationInfo.h"

#include <cstdio>
#include <string>

namespace Brannor::Velk::Testing {

// The application info of the linking test hosts.
class ProductInfo final : public IClientApplicationInfo {
public:
    OrbaseResult queryInterface(const OrbaseIID&, void** out) override {
        if (out) *out = nullptr;
        return kOrbaseNoInterface;
    }
    // Nothing is counted or deleted, so the object must outlive its users.
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    const char* getApplicationName() override { return "Linker"; }
    const char* getApplicationVersion() override { return "1.0"; }
    std::int32_t getRequiredApiVersion() override { return 1; }
    bool allowsMultipleInstances() override { return true; }
};

inline void say(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    // Flushed line by line, so that earlier lines reach the reading test even if the process
    // crashes later.
    std::fflush(stdout);
}

}  // namespace Brannor::Velk::Testing
