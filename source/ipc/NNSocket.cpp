#include "ipc/NNSocket.h"

#include "foundation/IPlatformSupport.h"
#include "foundation/LogText.h"
#include "ipc/IPCAddress.h"
#include "ipc/NanoMsgErrorCategory.h"
#include "ipc/SleepForMilliseconds.h"
#include "ipc/SocketCloser.h"

#include <nanomsg/bus.h>
#include <nanomsg/nn.h>
#include <nanomsg/pair.h>
#include <nanomsg/pipeline.h>
#include <nanomsg/reqrep.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace Brannor::Velk {

namespace {

// Depth of the SharedClosePause objects alive on this thread.
thread_local int sharedClosePauses = 0;

int protocolOf(NNSocketKind kind) {
    switch (kind) {
        case NNSocketKind::Bus: return NN_BUS;
        case NNSocketKind::Rep: return NN_REP;
        case NNSocketKind::Req: return NN_REQ;
        case NNSocketKind::Pair: return NN_PAIR;
        case NNSocketKind::Pull: return NN_PULL;
        case NNSocketKind::Push: return NN_PUSH;
    }
    return NN_REP;
}

// The socket path of a logical address, or a logged error named after the operation. Nothing but
// "ipc://NAME" reaches nanomsg, and NAME always lands in the private runtime folder.
ErrorCode resolveAddress(const std::string& logicalAddress, const std::string& operation,
                         std::string& nanomsgAddress) {
    std::string runtimeFolder;
    ErrorCode folderError = getPlatformSupport().getRuntimeFolder(runtimeFolder);
    if (folderError.failed()) {
        spdlog::error("NNSocket: {} {} {}", folderError.toString(), operation, textForLog(logicalAddress));
        return folderError;
    }
    const int code = mapIPCAddressToSocketPath(logicalAddress, runtimeFolder, nanomsgAddress);
    return makeNNSocketErrorWithCode(code, operation, logicalAddress);
}

// The socket file of a logical address, or a logged error as resolveAddress gives it.
ErrorCode resolveSocketFile(const std::string& logicalAddress, const std::string& operation, std::string& path) {
    std::string runtimeFolder;
    if (!getPlatformSupport().getRuntimeFolder(runtimeFolder).failed()) {
        if (std::optional<std::string> file = socketFilePath(logicalAddress, runtimeFolder)) {
            path = std::move(*file);
            return {};
        }
    }
    // Refused: the same lookup names the reason.
    std::string refused;
    return resolveAddress(logicalAddress, operation, refused);
}

// The nanomsg address of a logical one, or empty; logs nothing.
std::string quietlyResolved(const std::string& logicalAddress) {
    std::string runtimeFolder;
    std::string nanomsgAddress;
    if (getPlatformSupport().getRuntimeFolder(runtimeFolder).failed() ||
        mapIPCAddressToSocketPath(logicalAddress, runtimeFolder, nanomsgAddress) != 0)
        return {};
    return nanomsgAddress;
}

}  // namespace

NNSocket::NNSocket(NNSocketKind kind, std::string address) : kind_(kind), address_(std::move(address)) {}

NNSocket::~NNSocket() {
    close();
}

NNSocket::NNSocket(NNSocket&& other) noexcept
    : kind_(std::exchange(other.kind_, NNSocketKind::Bus)),
      address_(std::exchange(other.address_, {})),
      handle_(std::exchange(other.handle_, -1)) {}

NNSocket& NNSocket::operator=(NNSocket&& other) noexcept {
    if (this != &other) {
        close();
        kind_ = std::exchange(other.kind_, NNSocketKind::Bus);
        address_ = std::exchange(other.address_, {});
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

ErrorCode NNSocket::create(int receiveLimit) {
    const int handle = nn_socket(AF_SP, protocolOf(kind_));
    if (handle < 0) {
        handle_ = -1;
        return makeNNSocketError("nn_socket", {});
    }
    handle_ = handle;
    // nanomsg's default of 1 MiB would drop larger messages silently; no limit at all lets a peer
    // end the process with a 17-byte frame.
    int limit = receiveLimit;
    if (nn_setsockopt(handle_, NN_SOL_SOCKET, NN_RCVMAXSIZE, &limit, sizeof limit) < 0) {
        return makeNNSocketError("nn_setsockopt", {});
    }
    return {};
}

ErrorCode NNSocket::bind(const std::string& address) {
    if (!address.empty()) address_ = address;
    std::string nanomsgAddress;
    if (ErrorCode error = resolveAddress(address_, "nn_bind", nanomsgAddress); error.failed()) return error;
    // A socket that was bound here and still waits for its close would keep the address.
    closeWaitingSocketsAt(nanomsgAddress);
    if (nn_bind(handle_, nanomsgAddress.c_str()) < 0) return makeNNSocketError("nn_bind", address_);
    return {};
}

ErrorCode NNSocket::connect(const std::string& address) {
    std::string nanomsgAddress;
    if (ErrorCode error = resolveAddress(address, "nn_connect", nanomsgAddress); error.failed()) return error;
    if (nn_connect(handle_, nanomsgAddress.c_str()) < 0) return makeNNSocketError("nn_connect", address);
    return {};
}

ErrorCode NNSocket::close() {
    if (handle_ == -1) return {};
    // Gives messages just handed to nanomsg the time to leave before the socket goes; without a
    // connected peer there is nobody they could reach.
    if (sharedClosePauses == 0 && currentConnections() != 0) {
        if (socketsCloseInBackground()) {
            closeAfterPause(std::exchange(handle_, -1), quietlyResolved(address_));
            return {};
        }
        sleepForMilliseconds(kClosePauseMs);
    }
    return closeNow();
}

ErrorCode NNSocket::closeNow() {
    if (handle_ == -1) return {};
    if (nn_close(handle_) < 0) return makeNNSocketError("nn_close", {});
    handle_ = -1;
    return {};
}

ErrorCode NNSocket::send(const std::string& text, bool nonBlocking) {
    if (nn_send(handle_, text.c_str(), text.size() + 1, nonBlocking ? NN_DONTWAIT : 0) < 0) {
        const int code = nn_errno();
        // A peer that does not take a message at once is the caller's to report: only it knows
        // whether that means a peer gone, and how often to say so while it stays away.
        if (nonBlocking && code == EAGAIN) {
            ErrorCode error = makeNanoMsgError(code);
            error.message = "nn_send";
            return error;
        }
        return makeNNSocketErrorWithCode(code, "nn_send", {});
    }
    return {};
}

ErrorCode NNSocket::receive(std::optional<std::string>& text, int flags) {
    text.reset();
    char* buffer = nullptr;
    const int size = nn_recv(handle_, &buffer, NN_MSG, flags);
    if (size < 0) {
        const int err = nn_errno();
        if ((err == EAGAIN && flags != 0) || err == ETIMEDOUT) return {};
        return makeNNSocketError("nn_recv", {});
    }
    const auto length = static_cast<std::size_t>(size);
    const void* nul = std::memchr(buffer, '\0', length);
    text.emplace(buffer, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer) : length);
    nn_freemsg(buffer);
    return {};
}

ErrorCode NNSocket::setReceiveTimeout(int ms) {
    if (nn_setsockopt(handle_, NN_SOL_SOCKET, NN_RCVTIMEO, &ms, sizeof ms) < 0) {
        return makeNNSocketError("nn_setsockopt", {});
    }
    return {};
}

ErrorCode NNSocket::setSendTimeout(int ms) {
    if (nn_setsockopt(handle_, NN_SOL_SOCKET, NN_SNDTIMEO, &ms, sizeof ms) < 0) {
        return makeNNSocketError("nn_setsockopt", {});
    }
    return {};
}

ErrorCode NNSocket::getReceiveTimeout(int& ms) const {
    int value = -1;
    size_t size = sizeof value;
    if (nn_getsockopt(handle_, NN_SOL_SOCKET, NN_RCVTIMEO, &value, &size) < 0) {
        ms = -1;
        return makeNNSocketError("nn_getsockopt", {});
    }
    ms = value;
    return {};
}

int NNSocket::receiveDescriptor() const {
    if (handle_ == -1) return -1;
    int fd = -1;
    size_t size = sizeof fd;
    if (nn_getsockopt(handle_, NN_SOL_SOCKET, NN_RCVFD, &fd, &size) < 0) return -1;
    return fd;
}

int NNSocket::sendDescriptor() const {
    if (handle_ == -1) return -1;
    int fd = -1;
    size_t size = sizeof fd;
    if (nn_getsockopt(handle_, NN_SOL_SOCKET, NN_SNDFD, &fd, &size) < 0) return -1;
    return fd;
}

int NNSocket::currentConnections() const {
    if (handle_ == -1) return -1;
    const std::uint64_t count = nn_get_statistic(handle_, NN_STAT_CURRENT_CONNECTIONS);
    if (count == static_cast<std::uint64_t>(-1) || count > static_cast<std::uint64_t>(INT32_MAX)) return -1;
    return static_cast<int>(count);
}

ErrorCode NNSocket::removeSocketFile() const {
    std::string path;
    if (ErrorCode error = resolveSocketFile(address_, "unlink", path); error.failed()) return error;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errnoError(errno, "unlink", address_);
    return {};
}

ErrorCode NNSocket::closeKeepingAddressFile() {
    if (handle_ == -1) return {};
    std::string path;
    if (ErrorCode error = resolveSocketFile(address_, "nn_close", path); error.failed()) return error;
    const std::string keep = path + ".keep";
    ::unlink(keep.c_str());
    // A second name of the file outlives nanomsg's delete and takes the first name back. The close
    // is synchronous, so the address is missing only for that moment; connecting peers retry.
    const bool kept = ::link(path.c_str(), keep.c_str()) == 0;
    ErrorCode result = closeNow();
    if (kept) {
        // When nothing was deleted, both names are one file and the rename does nothing.
        if (::rename(keep.c_str(), path.c_str()) != 0 && !result.failed()) result = errnoError(errno, "rename", address_);
        ::unlink(keep.c_str());
    }
    return result;
}

ErrorCode NNSocket::reopenPair(const std::string& address, bool bindFlag) {
    *this = NNSocket(NNSocketKind::Pair, address);
    if (ErrorCode error = create(); error.failed()) return error;
    return bindFlag ? bind() : connect(address);
}

bool isWouldBlock(const ErrorCode& error) {
    return error.value == EAGAIN && error.category == &nanoMsgErrorCategory();
}

SharedClosePause::SharedClosePause() {
    if (sharedClosePauses++ == 0) sleepForMilliseconds(kClosePauseMs);
}

SharedClosePause::~SharedClosePause() { --sharedClosePauses; }

}  // namespace Brannor::Velk
