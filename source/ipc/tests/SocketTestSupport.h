#pragma once

#include "ipc/IIPCSocketMessageHandler.h"
#include "ipc/IPCAddress.h"

#include "TempEnvironment.h"

#include <chrono>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// Keeps every message it is handed; answers with a set result.
class RecordingHandler final : public IIPCSocketMessageHandler {
public:
    ErrorCode handleMessage(const IPCMessageData& message) override {
        messages.push_back(message);
        return result;
    }
    std::vector<IPCMessageData> messages;
    ErrorCode result;
};

inline std::string runtimeFolderOf(const TempEnvironment& env) {
    return env.runtimeDir() + "/brannor-velk";
}

// The address nanomsg sees for a logical address, as a foreign peer must use it.
inline std::string nanomsgAddressOf(const TempEnvironment& env, const std::string& logical) {
    std::string mapped;
    mapIPCAddressToSocketPath(logical, runtimeFolderOf(env), mapped);
    return mapped;
}

template <typename F>
std::chrono::milliseconds timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace Brannor::Velk::Testing
