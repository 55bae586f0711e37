/*
 * Registers the records with Qt's meta-type system under names without their namespace, for code
 * that looks them up by such a name.
 */
#include "MetaTypes.h"

namespace Brannor::Velk {

void registerIpcMetaTypes() {
    qRegisterMetaType<IPCMessageTypeAndPayload>("IPCMessageTypeAndPayload");
    qRegisterMetaType<IPCMessageData>("IPCMessageData");
}

void registerStateMetaTypes() {
    qRegisterMetaType<ErrorCode>("ErrorCode");
    qRegisterMetaType<UserLoginStatus>("UserLoginStatus");
    qRegisterMetaType<HollinUIState>("HollinUIState");
}

}  // namespace Brannor::Velk
