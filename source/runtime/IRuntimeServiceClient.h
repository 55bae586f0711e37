#pragma once

#include "foundation/ErrorCode.h"
#include "ipc/PayloadRecords.h"

namespace BrannorRuntime {

// A connected runtime client as the content service sees it: where its results go.
class IRuntimeServiceClient {
public:
    virtual ~IRuntimeServiceClient() = default;
    virtual Brannor::Velk::ErrorCode onAtrionContentDownloadResult(
        const Brannor::Velk::AtrionContentDownloadResult& result) = 0;
    virtual Brannor::Velk::ErrorCode onVersionCheckResult(const Brannor::Velk::VersionCheckResult& result) = 0;
};

}  // namespace BrannorRuntime
