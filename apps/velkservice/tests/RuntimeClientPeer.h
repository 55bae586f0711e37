#pragma once

#include "ServiceTestSupport.h"
#include "ipc/PayloadRecords.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Brannor::Velk::Testing {

// A product's runtime access library, scripted: connected over "velk.service", then talking on its
// own session socket.
class RuntimeClientPeer {
public:
    explicit RuntimeClientPeer(const std::string& senderID);
    bool connected() const { return session_ != nullptr; }

    bool ask(std::int32_t requestID);
    bool askVersion(std::int32_t requestID, const std::string& installedVersion);
    // The next content or version answer, skipping other messages, within the limit.
    std::optional<AtrionContentDownloadResult> answer(std::chrono::milliseconds limit = std::chrono::seconds(30));
    std::optional<VersionCheckResult> versionAnswer(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The first content answer, and every other one that follows within the grace time.
    std::vector<AtrionContentDownloadResult> answers(std::chrono::milliseconds grace);

private:
    std::optional<IPCMessageData> next(const std::string& messageType, std::chrono::milliseconds limit);

    std::string senderID_;
    std::unique_ptr<ScriptedPeer> session_;
};

}  // namespace Brannor::Velk::Testing
