#pragma once

#include "ipc/PayloadRecords.h"

#include <cstdint>
#include <future>
#include <variant>

namespace BrannorRuntime {

// A request whose result the product is still to receive.
struct PendingResult {
    std::int32_t requestID = -1;
    std::variant<std::future<Brannor::Velk::AtrionContentDownloadResult>, std::future<Brannor::Velk::VersionCheckResult>>
        future;
};

// Where a session's requests and results go on their way to the product: each request when its
// result slot is filed (before it is sent), each number when its slot is filled, in that order.
class IResultSink {
public:
    virtual void filed(PendingResult result) = 0;
    virtual void ready(std::int32_t requestID) = 0;

protected:
    ~IResultSink() = default;
};

}  // namespace BrannorRuntime
