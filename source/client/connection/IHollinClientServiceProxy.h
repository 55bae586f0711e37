#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/PayloadRecords.h"

#include <cstdint>
#include <string>

// The client libraries' side of the service's client interface. Its own namespace: the service's
// engine interface of the same name lives in Brannor::Velk and both may meet in one test program.
namespace Brannor::Velk::ClientSide {

class IHollinClientService {
public:
    virtual ~IHollinClientService() = default;
    virtual ErrorCode connect(const ClientConnectionData& data) = 0;
    virtual ErrorCode disconnect(const std::string& senderID) = 0;
    virtual ErrorCode openDesktopApp() = 0;
    virtual ErrorCode showMinimumVersionWarning(const std::string& senderID) = 0;
    // 0 development, 1 staging, 2 production.
    virtual std::int32_t getServerEnvironmentType() = 0;
};

}  // namespace Brannor::Velk::ClientSide
