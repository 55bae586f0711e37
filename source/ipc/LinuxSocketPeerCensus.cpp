#include "ipc/SocketPeerCensus.h"

#include "foundation/IPlatformSupport.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace Brannor::Velk {
namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

// The socket file of a named Unix socket descriptor: a listener, or a connection it accepted (an
// accepted connection carries the listener's path). Empty for anything else: other files,
// unnamed (connecting) and abstract sockets.
std::string socketFileOf(int fd) {
    sockaddr_un address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sun_family != AF_UNIX)
        return {};
    constexpr std::size_t pathOffset = offsetof(sockaddr_un, sun_path);
    const std::size_t pathBytes = length > pathOffset ? length - pathOffset : 0;
    if (pathBytes == 0 || address.sun_path[0] == '\0') return {};
    return std::string(address.sun_path, strnlen(address.sun_path, pathBytes));
}

bool isListening(int fd) {
    int listening = 0;
    socklen_t length = sizeof listening;
    return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0;
}

// A peer that has closed leaves both directions shut, also while nanomsg has not yet closed its
// descriptor.
bool peerHasHungUp(int fd) {
    pollfd state{fd, 0, 0};
    return poll(&state, 1, 0) < 0 || (state.revents & (POLLHUP | POLLNVAL)) != 0;
}

}  // namespace

SocketPeerCensus SocketPeerCensus::take() {
    SocketPeerCensus census;
    if (getPlatformSupport().getRuntimeFolder(census.runtimeFolder_).failed()) return census;
    const std::unique_ptr<DIR, DirectoryCloser> descriptors(opendir("/proc/self/fd"));
    if (!descriptors) return census;
    const int own = dirfd(descriptors.get());
    while (const dirent* entry = readdir(descriptors.get())) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == own) continue;
        const int fd = static_cast<int>(number);
        const std::string path = socketFileOf(fd);
        if (path.empty()) continue;
        Endpoint& endpoint = census.bySocketPath_[path];
        if (isListening(fd))
            endpoint.listening = true;
        else if (!peerHasHungUp(fd))
            ++endpoint.peers;
    }
    census.known_ = true;
    return census;
}

}  // namespace Brannor::Velk
