#pragma once

#include "client/connection/IClientSocketCallback.h"
#include "client/connection/ServiceLink.h"
#include "runtime/IRuntimeService.h"
#include "runtime/IRuntimeServiceClient.h"

#include <functional>
#include <string>

namespace BrannorRuntime {

// The runtime access library's link to the service (client type 1, multiple instances always
// allowed): the connection of the client access library plus the session socket's results, which
// reach the client on the session's own thread as they arrive.
class RuntimeServicesProxy final : public IRuntimeService, public Brannor::Velk::IClientSocketCallback {
public:
    // client is not owned and outlives the proxy's use of it. requestsLost is called on the
    // session's thread when the requests sent so far will get no answer.
    explicit RuntimeServicesProxy(IRuntimeServiceClient& client,
                                  std::function<void(const std::string&)> requestsLost = {},
                                  Brannor::Velk::ServiceLink::LauncherFactory launcherFactory = {});

    Brannor::Velk::ErrorCode connect(const RuntimeClientSession& session) override;
    Brannor::Velk::ErrorCode disconnect(const std::string& senderID) override;
    Brannor::Velk::ErrorCode downloadAtrionContent(const Brannor::Velk::AtrionContentRequest& request) override;
    Brannor::Velk::ErrorCode checkUpdateAvailable(const Brannor::Velk::VersionCheckRequest& request) override;

    // Results and other messages the link does not handle itself.
    void onMessage(const Brannor::Velk::IPCMessageData& message) override;
    void onRequestsLost(const std::string& reason) override;

    const Brannor::Velk::ServiceLink& link() const { return link_; }

private:
    IRuntimeServiceClient& client_;
    std::function<void(const std::string&)> requestsLost_;
    Brannor::Velk::ServiceLink link_;
};

}  // namespace BrannorRuntime
