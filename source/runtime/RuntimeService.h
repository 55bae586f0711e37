#pragma once

#include "runtime/IRuntimeService.h"
#include "runtime/RuntimeServiceDependencies.h"

#include <memory>

namespace BrannorRuntime {

// The service side of the runtime access channel: the table of connected runtime clients, the
// content worker and the version worker. Every operation returns at once and reports success;
// results reach the client that asked through its IRuntimeServiceClient handle, inside the request
// (offline, refused, no service URL) or later inside processResults. Main thread only.
class RuntimeService final : public IRuntimeService {
public:
    explicit RuntimeService(const RuntimeServiceDependencies& dependencies);
    // Waits for background reads of the simulation files that still run.
    ~RuntimeService() override;
    RuntimeService(const RuntimeService&) = delete;
    RuntimeService& operator=(const RuntimeService&) = delete;

    Brannor::Velk::ErrorCode connect(const RuntimeClientSession& session) override;
    Brannor::Velk::ErrorCode disconnect(const std::string& senderID) override;
    Brannor::Velk::ErrorCode downloadAtrionContent(const Brannor::Velk::AtrionContentRequest& request) override;
    Brannor::Velk::ErrorCode checkUpdateAvailable(const Brannor::Velk::VersionCheckRequest& request) override;

    // No document, image or version request is under way; requests waiting for a token refresh
    // do not count.
    bool isIdle() const;
    // A request under way or waiting for a token refresh: the next pass has to look even when
    // no message arrives.
    bool hasBackgroundWork() const;
    // Once per main-loop pass: the content worker's results, then the version worker's.
    void processResults();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace BrannorRuntime
