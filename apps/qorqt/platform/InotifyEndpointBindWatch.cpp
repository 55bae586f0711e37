/*
 * Reports when the socket file of an endpoint appears in the runtime folder.
 * createEndpointBindWatch splits the endpoint's path into folder and file name, start sets an
 * inotify watch on the folder, and readEvents compares the reported names and runs the callback
 * from the event loop.
 */
#include "InotifyEndpointBindWatch.h"

#include "foundation/IPlatformSupport.h"
#include "ipc/IPCAddress.h"

#include <QSocketNotifier>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

namespace Brannor::Velk {

std::unique_ptr<IEndpointBindWatch> createEndpointBindWatch(const std::string& logicalAddress) {
    std::string folder;
    if (getPlatformSupport().getRuntimeFolder(folder).failed()) return nullptr;
    const std::optional<std::string> path = socketFilePath(logicalAddress, folder);
    // Callers have to expect null: there may be no runtime folder, or no socket path for the
    // address.
    if (!path) return nullptr;
    return std::make_unique<InotifyEndpointBindWatch>(folder, std::filesystem::path(*path).filename().string());
}

InotifyEndpointBindWatch::InotifyEndpointBindWatch(std::string folder, std::string fileName)
    : folder_(std::move(folder)), fileName_(std::move(fileName)) {}

InotifyEndpointBindWatch::~InotifyEndpointBindWatch() = default;

bool InotifyEndpointBindWatch::start(std::function<void()> onBound) {
    onBound_ = std::move(onBound);
    // A second start swaps the callback and keeps the watch. After a failed start inotify_ is
    // still unset, so the next call tries again.
    if (inotify_.valid()) return true;
    UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // A file that is there already raises no event; IN_MOVED_TO covers one renamed into place.
    if (!fd.valid() || ::inotify_add_watch(fd.get(), folder_.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        spdlog::warn("The endpoint {} cannot be watched: {}", fileName_, std::strerror(errno));
        return false;
    }
    inotify_ = std::move(fd);
    notifier_ = std::make_unique<QSocketNotifier>(inotify_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &InotifyEndpointBindWatch::readEvents);
    return true;
}

void InotifyEndpointBindWatch::readEvents() {
    alignas(inotify_event) char buffer[8192];
    bool bound = false;
    for (;;) {
        const ssize_t length = ::read(inotify_.get(), buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && fileName_ == event->name)) bound = true;
            // Records vary in length: len counts the name with its padding. A 16-byte header with
            // len 16 puts the next record at offset 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    // Called once after the queue is drained, however many events matched.
    if (bound && onBound_) onBound_();
}

}  // namespace Brannor::Velk
