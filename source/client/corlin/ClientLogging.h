#pragma once

#include "velk/IClientLogCallback.h"
#include "velk/IOrbase.h"

#include <string>

namespace Brannor::Velk {

inline constexpr const char* kClientLoggerName = "client";

// The library's logging while client services exist: the logger "client" (default logger of the
// library, its own registry) writes "Clients/<fileBaseName>_<time>_<pid>.txt" and forwards every
// record to the IClientLogCallback of each attached host context. Attach and detach of all client
// services of the process are serialised by one lock.
// The context's log target (a bare pointer, its reference released; null without one): detach
// removes that one, so the host context is never asked again once the client service goes.
IClientLogCallback* attachClientLogger(IOrbase* hostContext, const std::string& fileBaseName);
// Returns once no call of the target is under way on another thread.
void detachClientLogger(IClientLogCallback* target);
// No record reaches the target any more; the attach still counts until detachClientLogger.
void withdrawClientLogTarget(IClientLogCallback* target);

// Before the first attach and after the last detach, a default logger without sinks takes what is
// logged (a socket closing after the detach), so nothing is written through a missing logger.
void ensureQuietDefaultLogger();

// For tests: the attach count.
int clientLoggerAttachCount();

}  // namespace Brannor::Velk
