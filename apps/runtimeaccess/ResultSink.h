#pragma once

#include "ipc/PayloadRecords.h"

#include <cstdint>
#include <variant>

namespace BrannorRuntime {

// The result of one request: a content download's or a version check's.
using RequestResult = std::variant<Brannor::Velk::AtrionContentDownloadResult, Brannor::Velk::VersionCheckResult>;

// Where a session's results go on their way to the product: each once, in the order they came.
class IResultSink {
public:
    virtual void ready(std::int32_t requestID, RequestResult result) = 0;

protected:
    ~IResultSink() = default;
};

}  // namespace BrannorRuntime
