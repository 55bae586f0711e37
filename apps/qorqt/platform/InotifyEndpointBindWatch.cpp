#include "InotifyEndpointBindWatch.h"

#include "foundation/IPlatformSupport.h"
#include "ipc/IPCAddress.h"

#include <QSocketNotifier>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace Brannor::Velk {

namespace {

constexpr const char* kIpcPrefix = "ipc://";

// The watch that never reports: the caller then has only its other means.
class NoEndpointBindWatch final : public IEndpointBindWatch {
public:
    bool start(std::function<void()>) override { return false; }
};

}  // namespace

std::unique_ptr<IEndpointBindWatch> createEndpointBindWatch(const std::string& logicalAddress) {
    std::string folder;
    std::string socketAddress;
    if (getPlatformSupport().getRuntimeFolder(folder).failed() ||
        mapIPCAddressToSocketPath(logicalAddress, folder, socketAddress) != 0 ||
        socketAddress.rfind(kIpcPrefix, 0) != 0) {
        return std::make_unique<NoEndpointBindWatch>();
    }
    const std::string path = socketAddress.substr(std::strlen(kIpcPrefix));
    const std::size_t slash = path.rfind('/');
    return std::make_unique<InotifyEndpointBindWatch>(path.substr(0, slash), path.substr(slash + 1));
}

InotifyEndpointBindWatch::InotifyEndpointBindWatch(std::string folder, std::string fileName)
    : folder_(std::move(folder)), fileName_(std::move(fileName)) {}

InotifyEndpointBindWatch::~InotifyEndpointBindWatch() = default;

bool InotifyEndpointBindWatch::start(std::function<void()> onBound) {
    onBound_ = std::move(onBound);
    if (inotify_.valid()) return true;
    UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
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
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (bound && onBound_) onBound_();
}

}  // namespace Brannor::Velk
