#pragma once

#include <optional>
#include <string>

namespace Brannor::Velk {

// Logical addresses as they travel in envelopes: "ipc://" followed by the name, unchanged.
std::string makeIPCAddress(const std::string& name);
std::string serviceAddress();        // "ipc://velk.service"
std::string guiServiceAddress();     // "ipc://velk.gui.service"
std::string updateHelperAddress();   // "ipc://velk.update.helper"
std::string redirectAddress();       // "ipc://redirect"

// The longest socket path that fits a Unix socket address (sun_path without its NUL).
inline constexpr std::size_t kMaxSocketPathLength = 107;

// The file name below the runtime folder for the NAME of "ipc://NAME": bytes outside
// A-Z a-z 0-9 . _ - become '_'; when the name is longer than maxLength it is cut and the 16 hex
// digits of a stable 64-bit hash of the full NAME are appended, so both sides meet.
// Returns an empty text when maxLength leaves no room for the hash.
std::string ipcSocketFileName(const std::string& name, std::size_t maxLength);

// Turns a logical address into the address nanomsg binds or connects:
// "ipc://NAME" -> "ipc://<runtimeFolder>/<ipcSocketFileName(NAME)>".
// Returns 0, or EINVAL for another transport, an empty NAME, "." or "..", or ENAMETOOLONG when the
// runtime folder leaves no room for a name.
int mapIPCAddressToSocketPath(const std::string& logicalAddress, const std::string& runtimeFolder,
                              std::string& nanomsgAddress);
// The socket file's path of a logical address ("<runtimeFolder>/<file name>"), or nothing where
// mapIPCAddressToSocketPath refuses it.
std::optional<std::string> socketFilePath(const std::string& logicalAddress, const std::string& runtimeFolder);

}  // namespace Brannor::Velk
