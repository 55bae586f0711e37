#pragma once

#include "velk/RuntimeAccessInterfaces.h"

// The exports of libDerrin.so, the runtime access library.
extern "C" {

// Starts the service when it does not run and opens a session. hostCallbacks (may be null) is
// asked for IAtrionContentDownloadCallback and IVersionCheckCallback at each delivery. Null when
// applicationInfo is null or the service cannot be reached.
Brannor::BrannorRuntimeAccess::IClientSession* CreateBrannorRuntimeService(
    Brannor::Velk::IOrbase* hostCallbacks, Brannor::Velk::IClientApplicationInfo* applicationInfo);
bool ExitDll();
bool InitDll();

using CreateBrannorRuntimeServiceFunction = Brannor::BrannorRuntimeAccess::IClientSession* (*)(
    Brannor::Velk::IOrbase*, Brannor::Velk::IClientApplicationInfo*);
}
