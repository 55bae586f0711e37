#pragma once

#include "velk/IOrbase.h"

#include <string>

namespace Brannor::Velk {

inline constexpr const char* kClientLoggerName = "client";

// The library's logging while client services exist: the logger "client" (default logger of the
// library, its own registry) writes "Clients/<fileBaseName>_<time>_<pid>.txt" and forwards every
// record to the IClientLogCallback of each attached host context. Attach and detach of all client
// services of the process are serialised by one lock.
void attachClientLogger(IOrbase* hostContext, const std::string& fileBaseName);
void detachClientLogger(IOrbase* hostContext);

// Before the first attach and after the last detach, a default logger without sinks takes what is
// logged (a socket closing after the detach), so nothing is written through a missing logger.
void ensureQuietDefaultLogger();

// For tests: the attach count.
int clientLoggerAttachCount();

}  // namespace Brannor::Velk
