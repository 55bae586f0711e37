#pragma once

#include <mutex>
#include <string>

namespace Brannor::Velk {

// The one lock around attaching and detaching a library's log forwarding and file.
std::mutex& clientLoggingMutex();

// Makes a default logger without sinks the library's default logger: what is logged before the
// first attach or after the last detach (a socket closing late) is dropped, never written through
// a missing logger. The caller holds clientLoggingMutex.
void installQuietDefaultLogger();

// A file name part made from a product's texts: no "/", no control bytes, at most 120 bytes.
std::string logFileBaseName(const std::string& text);

}  // namespace Brannor::Velk
