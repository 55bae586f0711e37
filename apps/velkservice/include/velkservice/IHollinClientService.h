#pragma once

#include "foundation/ErrorCode.h"
#include "velkservice/ClientInfo.h"

#include <cstdint>
#include <string>

namespace Brannor::Velk {

// The engine as the product clients' endpoints see it.
class IHollinClientService {
public:
    virtual ~IHollinClientService() = default;
    // Registers the client under its sender ID (replacing an entry with that ID); always success.
    virtual ErrorCode connect(const ClientInfo& info) = 0;
    // Drops the client of that sender ID; always success, also for an unknown one.
    virtual ErrorCode disconnect(const std::string& senderID) = 0;
    // Starts the desktop app on a product's request.
    virtual ErrorCode openDesktopApp() = 0;
    // Shows the minimum-version warning for the client of that sender ID; code 4 without one.
    virtual ErrorCode showMinimumVersionWarning(const std::string& senderID) = 0;
    // 0 development, 1 staging, 2 production.
    virtual std::int32_t getServerEnvironmentType() = 0;
};

}  // namespace Brannor::Velk
