/*
 * Turns version-check requests into answers without blocking the main loop on the service's reply.
 * A request passes the gate, which starts it with the headers to send, holds it, or has it
 * answered at once with the installed version. A started request becomes a job whose result comes
 * from a simulation file or an HTTP GET. Repeated calls of processResults move things on: held
 * requests are retried, then each finished job is taken out and answered through the result
 * function.
 */
#include "runtime/VersionChecker.h"

#include "account/IServerURLProvider.h"
#include "account/ITransfer.h"
#include "account/ServiceDiscovery.h"
#include "foundation/IPlatformSupport.h"
#include "foundation/JsonFileHelpers.h"
#include "foundation/LogText.h"
#include "ipc/IPCMessage.h"
#include "runtime/BackgroundTask.h"
#include "runtime/CompactJson.h"
#include "runtime/ServiceUrlTemplates.h"
#include "runtime/SimulationFiles.h"
#include "runtime/VersionAnswer.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace BrannorRuntime {

using namespace Brannor::Velk;
using nlohmann::json;

namespace {

constexpr RequestGateTexts kVersionGateTexts{
    "No internet connection: Returning installed version as latest",
    "Token refresh running, queuing version check request. Queue size: {}",
};

// The simulation file as the service's answer; an unreadable one gives an empty body.
BackgroundResult<HttpGetResult> readSimulatedAnswer(IMainLoopWakeup& wakeup, const std::string& path) {
    auto empty = [] { return HttpGetResult{}; };
    return runInBackground<HttpGetResult>(
        wakeup,
        [path] {
            // A file that cannot be loaded sets no error here. The empty body is then no JSON
            // document, so process still ends in an answer with the installed version.
            HttpGetResult result;
            json document;
            if (!loadJsonFromFile(path, document).failed()) {
                result.body = compactJson(document);
            }
            return result;
        },
        empty);
}

}  // namespace

// Both gate callbacks hold this, so a checker has to stay at its address for as long as the gate
// can call them.
VersionChecker::VersionChecker(const RuntimeServiceDependencies& dependencies, VersionResultFunction resultFunction)
    : dependencies_(dependencies),
      resultFunction_(std::move(resultFunction)),
      gate_(
          dependencies, kVersionGateTexts,
          [this](const VersionCheckRequest& request) {
              answerInstalledVersion(request.requestID, request.senderID, request.version);
          },
          [this](const VersionCheckRequest& request, const HttpParameterList& headers) { start(request, headers); }) {}

void VersionChecker::check(const VersionCheckRequest& request) { gate_.admit(request); }

void VersionChecker::start(const VersionCheckRequest& request, const HttpParameterList& headers) {
    spdlog::info("Checking if update available for: {} {} {}", textForLog(request.platform),
                 textForLog(request.version), textForLog(request.value));
    VersionCheckJob job;
    job.requestID = request.requestID;
    job.senderID = SenderID(request.senderID);
    job.installedVersion = request.version;

    // Looked up for each request, so adding or removing the file takes effect on the next one.
    // With a simulation file, neither URL discovery nor the headers are used.
    const std::string simulationFile = versionCheckSimulationFile(dependencies_.platformSupport);
    if (dependencies_.platformSupport.exists(simulationFile)) {
        job.pending = readSimulatedAnswer(dependencies_.wakeup, simulationFile);
    } else {
        // The template is resolved by the first request that needs it and then kept. A failed
        // resolve leaves it empty, so the next request tries again.
        if (versionCheckUrlTemplate_.empty()) {
            std::string resolved;
            if (const ErrorCode error = resolveServiceUrl(ServiceKey::VelkClientVersionCheck,
                                                          dependencies_.serverUrlProvider.getEnvironment(),
                                                          dependencies_.transfer, resolved);
                error.failed()) {
                spdlog::warn("Fetching version check url failed: {}", textForLog(error.toString()));
                // This answer is given before start returns and no job is added, so a caller can
                // get its result while still inside check.
                answerInstalledVersion(request.requestID, request.senderID, request.version);
                return;
            }
            versionCheckUrlTemplate_ = resolved;
        }
        job.pending = dependencies_.transfer.requestHttpGetAsync(fillVersionCheckUrl(versionCheckUrlTemplate_, request),
                                                                 {}, headers);
    }
    jobs_.push_back(std::move(job));
}

void VersionChecker::processResults() {
    // The retry comes first so that requests the gate lets go already have their jobs in the list
    // when the loop below runs.
    gate_.retryQueued();
    // By index: answering may let a caller add requests.
    for (std::size_t index = 0; index < jobs_.size();) {
        if (!isReady(jobs_[index].pending)) {
            ++index;
            continue;
        }
        // The job leaves the list before it is answered, because a push_back from within the
        // answer could reallocate the vector under a reference. The index stays: with A and B
        // waiting and A ready, the erase puts B at index 0, which is looked at next.
        VersionCheckJob job = std::move(jobs_[index]);
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
        const HttpGetResult result = takeResult(job.pending);
        process(job, result);
    }
}

void VersionChecker::process(const VersionCheckJob& job, const HttpGetResult& result) {
    if (result.error.failed()) {
        spdlog::warn("Version check request failed: {}", textForLog(result.error.toString()));
        answerInstalledVersion(job.requestID, job.senderID.value(), job.installedVersion);
        return;
    }
    VersionCheckResult answer;
    answer.requestID = job.requestID;
    ErrorCode parseError;
    if (const std::optional<json> document = parseJsonLogged(result.body, parseError)) {
        spdlog::info("Version checker json:\n{}",
                     textForLog(compactJson(*document)));
        readVersionAnswer(*document, job.installedVersion, answer);
    } else {
        // A reply that is not JSON is answered like a failed request.
        answer.maintenanceVersion = job.installedVersion;
    }
    if (resultFunction_) resultFunction_(answer, job.senderID);
}

void VersionChecker::answerInstalledVersion(std::int32_t requestID, const std::string& senderID,
                                            const std::string& installedVersion) {
    VersionCheckResult answer;
    answer.requestID = requestID;
    answer.maintenanceVersion = installedVersion;
    if (resultFunction_) resultFunction_(answer, SenderID(senderID));
}

}  // namespace BrannorRuntime
