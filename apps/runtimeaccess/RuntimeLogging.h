#pragma once

#include "velk/IOrbase.h"

#include <string>

namespace BrannorRuntime {

// "<logs>/Brannor Runtime/Logs".
std::string runtimeLogFolder();

// The library's logger "client" and its file, shared by the sessions of the process: the first
// attach creates them, the last detach drops the logger. One lock serialises all sessions.
void attachClientLogger(Brannor::Velk::IOrbase* hostCallbacks, const std::string& logName);
void detachClientLogger(Brannor::Velk::IOrbase* hostCallbacks);
// Before the first session: a default logger without sinks.
void ensureQuietDefaultLogger();

}  // namespace BrannorRuntime
