#pragma once

#include "velkservice/IClient.h"

#include <memory>
#include <string>

namespace Brannor::Velk {

// One connected product client as the engine keeps it.
struct ClientInfo {
    std::shared_ptr<IClient> clientStub;  // never called by the engine
    std::string clientAppID;
    std::string senderID;
    std::string applicationName;
    std::string applicationVersion;
};

}  // namespace Brannor::Velk
