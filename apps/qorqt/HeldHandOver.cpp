#include "HeldHandOver.h"

#include "ipc/IPCAddress.h"
#include "ipc/PayloadRecords.h"
#include "ipc/service/SendPayloadMessage.h"

namespace Brannor::Velk {

ErrorCode HeldHandOver::send(const std::string& uri) {
    socket_ = std::make_unique<IPCSocket>(nullptr, redirectAddress(), IPCEndpointType::PushConnect, 0);
    if (ErrorCode result = socket_->open(); result.failed()) return result;
    if (ErrorCode result = socket_->connect(redirectAddress()); result.failed()) return result;
    return sendPayloadMessage(*socket_, "ProtocolHandler", redirectAddress(), ProtocolVersion{0, 1},
                              ProtocolHandlerMessage{uri});
}

}  // namespace Brannor::Velk
