#pragma once

#include "IEndpointBindWatch.h"
#include "foundation/UniqueFd.h"

#include <QObject>

#include <memory>
#include <string>

class QSocketNotifier;

namespace Brannor::Velk {

// Binding a Unix socket creates its file: an inotify watch on the runtime folder sees the socket
// file of the endpoint appear. A queue overflow counts as a bind, since one may have been missed.
class InotifyEndpointBindWatch final : public QObject, public IEndpointBindWatch {
    Q_OBJECT
public:
    // folder: the runtime folder; fileName: the endpoint's socket file in it.
    InotifyEndpointBindWatch(std::string folder, std::string fileName);
    ~InotifyEndpointBindWatch() override;

    bool start(std::function<void()> onBound) override;

private:
    void readEvents();

    std::string folder_;
    std::string fileName_;
    UniqueFd inotify_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onBound_;
};

}  // namespace Brannor::Velk
