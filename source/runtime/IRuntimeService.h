#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/PayloadRecords.h"
#include "runtime/RuntimeClientSession.h"

#include <string>

namespace BrannorRuntime {

// The content and update-check service as the runtime clients' endpoints see it. Every operation
// returns at once; results go back through the client's IRuntimeServiceClient handle.
class IRuntimeService {
public:
    virtual ~IRuntimeService() = default;
    // Stores the session under its sender ID (replacing one with that ID); always success.
    virtual Brannor::Velk::ErrorCode connect(const RuntimeClientSession& session) = 0;
    virtual Brannor::Velk::ErrorCode disconnect(const std::string& senderID) = 0;
    virtual Brannor::Velk::ErrorCode downloadAtrionContent(const Brannor::Velk::AtrionContentRequest& request) = 0;
    virtual Brannor::Velk::ErrorCode checkUpdateAvailable(const Brannor::Velk::VersionCheckRequest& request) = 0;
};

}  // namespace BrannorRuntime
