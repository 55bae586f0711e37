#pragma once

#include "account/HttpTypes.h"
#include "ipc/PayloadRecords.h"
#include "runtime/BackgroundTask.h"
#include "runtime/RequestGate.h"
#include "runtime/RuntimeServiceDependencies.h"
#include "runtime/SenderID.h"

#include <functional>
#include <string>
#include <vector>

namespace BrannorRuntime {

using VersionResultFunction =
    std::function<void(const Brannor::Velk::VersionCheckResult& result, const SenderID& senderID)>;

struct VersionCheckJob {
    std::int32_t requestID = -1;
    SenderID senderID;
    std::string installedVersion;
    BackgroundResult<Brannor::Velk::HttpGetResult> pending;
};

// The version worker: asks the version-check service whether newer versions of a product exist and
// answers with its maintenance and major versions; whenever the service gives nothing usable the
// maintenance version is the installed one. Main thread only.
class VersionChecker {
public:
    VersionChecker(const RuntimeServiceDependencies& dependencies, VersionResultFunction resultFunction);

    void check(const Brannor::Velk::VersionCheckRequest& request);
    // The gate's retry, then every answer that is in.
    void processResults();
    bool hasPendingJobs() const { return !jobs_.empty(); }
    bool hasQueuedRequests() const { return gate_.queueSize() > 0; }

private:
    void start(const Brannor::Velk::VersionCheckRequest& request, const Brannor::Velk::HttpParameterList& headers);
    void process(const VersionCheckJob& job, const Brannor::Velk::HttpGetResult& result);
    void answerInstalledVersion(std::int32_t requestID, const std::string& senderID, const std::string& installedVersion);

    RuntimeServiceDependencies dependencies_;
    std::string versionCheckUrlTemplate_;
    VersionResultFunction resultFunction_;
    std::vector<VersionCheckJob> jobs_;
    RequestGate<Brannor::Velk::VersionCheckRequest> gate_;
};

}  // namespace BrannorRuntime
