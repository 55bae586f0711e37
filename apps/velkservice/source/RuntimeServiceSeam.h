#pragma once

#include "runtime/IRuntimeService.h"
#include "velkservice/IHollinServiceProvider.h"

#include <map>
#include <string>

namespace Brannor::Velk {

// The content and update-check service as the shell drives it, until content downloads and
// version checks are built in: each request is answered at once with the result of a request that
// could not be made (no content; the installed version as the latest one).
class UnavailableRuntimeService final : public BrannorRuntime::IRuntimeService {
public:
    explicit UnavailableRuntimeService(IHollinServiceProvider& provider) : provider_(provider) {}

    ErrorCode connect(const BrannorRuntime::RuntimeClientSession& session) override;
    ErrorCode disconnect(const std::string& senderID) override;
    ErrorCode downloadAtrionContent(const AtrionContentRequest& request) override;
    ErrorCode checkUpdateAvailable(const VersionCheckRequest& request) override;

    bool isIdle() const { return true; }
    void processResults() {}

private:
    [[maybe_unused]] IHollinServiceProvider& provider_;
    std::map<std::string, BrannorRuntime::RuntimeClientSession> sessions_;
};

using ServiceRuntime = UnavailableRuntimeService;

}  // namespace Brannor::Velk
