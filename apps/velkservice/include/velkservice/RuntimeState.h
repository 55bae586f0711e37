#pragma once

#include "velkservice/ClientInfo.h"

#include <cstdint>
#include <map>
#include <string>

namespace Brannor::Velk {

// What the engine knows about who is connected and who is signed in.
struct RuntimeState {
    std::int32_t loggedInState = 0;  // 0 "Initial", 1 "Logged In"
    bool hasProductClients = false;  // clients is not empty
    bool isGuiConnected = false;     // between guiConnected and guiDisconnected
    std::string userName;
    std::string userEmail;
    std::map<std::string, ClientInfo> clients;  // by sender ID
};

}  // namespace Brannor::Velk
