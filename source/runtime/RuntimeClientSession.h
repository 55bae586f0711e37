#pragma once

#include "runtime/IRuntimeServiceClient.h"

#include <memory>
#include <string>

namespace BrannorRuntime {

// One connected runtime client, filled from its connect data.
struct RuntimeClientSession {
    std::shared_ptr<IRuntimeServiceClient> client;
    std::string clientAppID;
    std::string senderID;  // the key of the session table
    std::string applicationName;
    std::string applicationVersion;
};

}  // namespace BrannorRuntime
