/*
 * Forwards the client access library's calls to a ServiceLink built for the product client type.
 * initialiseServiceConnection() comes first, since it creates the request socket that connect()
 * and the version warning use; openDesktopApp() needs the session socket that an accepted
 * connect() creates.
 */
#include "client/connection/ClientSideHollinIPCProxy.h"

#include "ipc/IPCAddress.h"

namespace Brannor::Velk {

ClientSideHollinIPCProxy::ClientSideHollinIPCProxy(bool allowMultipleInstances,
                                                   ServiceLink::LauncherFactory launcherFactory)
    : allowMultipleInstances_(allowMultipleInstances),
      link_(kProductClientType, nullptr, std::move(launcherFactory)) {}

std::string ClientSideHollinIPCProxy::addressOf(const std::string& text) { return makeIPCAddress(text); }

ErrorCode ClientSideHollinIPCProxy::initialiseServiceConnection(const std::string& senderID) {
    return link_.initialiseServiceConnection(senderID);
}

ErrorCode ClientSideHollinIPCProxy::connect(const ClientConnectionData& data) {
    ClientConnectionData completed = data;
    // The constructor's setting replaces whatever the caller's data says; the copy leaves that
    // data as it was.
    completed.allowMultipleInstances = allowMultipleInstances_;
    return link_.connect(std::move(completed));
}

ErrorCode ClientSideHollinIPCProxy::disconnect(const std::string& senderID) { return link_.disconnect(senderID); }

ErrorCode ClientSideHollinIPCProxy::openDesktopApp() { return link_.openDesktopApp(); }

ErrorCode ClientSideHollinIPCProxy::showMinimumVersionWarning(const std::string& senderID) {
    return link_.showMinimumVersionWarning(senderID);
}

}  // namespace Brannor::Velk
