#pragma once

#include "velk/IClientApplicationInfo.h"
#include "velk/IClientLogCallback.h"
#include "velk/IClientService.h"
#include "velk/IOrbase.h"

// The exports of libCorlin.so, the client access library.
extern "C" {

// Starts the service when it does not run and connects to it. hostContext (may be null) is asked
// for IClientLogCallback and must stay valid until the object is shut down or released. Null when
// info is null, the service cannot be reached or the product needs a newer client API.
Brannor::Velk::IClientService* CreateVelkClientService(Brannor::Velk::IOrbase* hostContext,
                                                       Brannor::Velk::IClientApplicationInfo* info);
bool ExitDll();
bool InitDll();

using CreateVelkClientServiceFunction = Brannor::Velk::IClientService* (*)(Brannor::Velk::IOrbase*,
                                                                          Brannor::Velk::IClientApplicationInfo*);
using InitDllFunction = bool (*)();
using ExitDllFunction = bool (*)();
}
