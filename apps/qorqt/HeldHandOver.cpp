/*
 * Passes its own socket member on, so the connection outlives the call.
 */
#include "HeldHandOver.h"

#include "ipc/service/ProtocolHandlerReceiverSocket.h"

namespace Brannor::Velk {

ErrorCode HeldHandOver::send(const std::string& uri) { return handOverProtocolHandlerUri(socket_, uri); }

}  // namespace Brannor::Velk
