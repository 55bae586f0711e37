#pragma once

#include "IPCMessageTypeAndPayload.h"
#include "foundation/ErrorCode.h"
#include "ipc/HollinUIState.h"
#include "ipc/IPCMessage.h"

#include <QMetaType>

// Records that travel in queued signals and calls between the IPC thread and the GUI thread.
Q_DECLARE_METATYPE(Brannor::Velk::IPCMessageData)
Q_DECLARE_METATYPE(Brannor::Velk::IPCMessageTypeAndPayload)
Q_DECLARE_METATYPE(Brannor::Velk::ErrorCode)
Q_DECLARE_METATYPE(Brannor::Velk::HollinUIState)
Q_DECLARE_METATYPE(Brannor::Velk::UserLoginStatus)

namespace Brannor::Velk {

// "IPCMessageData" and "IPCMessageTypeAndPayload".
void registerIpcMetaTypes();
// "ErrorCode", "UserLoginStatus" and "HollinUIState".
void registerStateMetaTypes();

}  // namespace Brannor::Velk
