/*
 * Carries a request to close programs for an update from its arrival to completion or
 * cancellation. Arrival records what must end, a module's users, the connected clients or both,
 * and puts the names in the UI state. advanceShutdownRequest then checks the open conditions each
 * time it is called, and guiDisconnected may cancel instead. An empty module_ means that there is
 * no module to wait for, either because none was named or because it is free by now.
 */
#include "Hollin.h"

#include "foundation/LogText.h"
#include "foundation/process/ProcessLookup.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace Brannor::Velk {
namespace {

constexpr std::chrono::milliseconds kModuleScanWait{100};

void appendUnique(std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

}  // namespace

ErrorCode Hollin::handleShutdownRequestForInstallation(const ShutdownForInstallationRequest& request) {
    spdlog::info("Shutdown request for QOR update");
    // A request that is open is replaced: the scan it started no longer counts.
    moduleScan_.drop();
    updateRequestPending_ = true;
    module_ = request.module;
    title_ = request.title;
    shutdownClients_ = request.shutdownVelkClients;

    std::vector<std::string> names;
    if (shutdownClients_) names = listClientApplicationNames();
    if (!module_.empty()) {
        spdlog::info("Checking module for update: {}", textForLog(module_));
        const std::uint64_t count = collectModuleLockingProcesses(module_, names);
        // Both counts start equal, so pollModuleScan refreshes the display only after the number
        // has changed.
        lockingProcessCount_ = count;
        lastLockingProcessCount_ = count;
        if (count > 0) {
            spdlog::info("Module is locked by other processes");
        } else {
            spdlog::info("Module is free");
            module_.clear();
        }
    }
    // Even with no names to show, a connected desktop app keeps a request that closes clients
    // open, so the user has to be told.
    if (!names.empty() || (shutdownClients_ && runtimeState_.isGuiConnected)) {
        uiState_.setShutdownRequest(ShutdownRequest{title_, names, shutdownClients_});
        refreshShutdownRequest();
    }
    return {};
}

// The guard means that the shell is notified only for a request that was open, and a second call
// does nothing.
ErrorCode Hollin::cancelShutdownForInstallation() {
    if (!updateRequestPending_) return {};
    updateRequestPending_ = false;
    module_.clear();
    shutdownClients_ = false;
    moduleScan_.drop();
    uiState_.clearShutdownRequest();
    app_.shutdownForInstallationCancelled();
    return {};
}

bool Hollin::shutdownRequestDependsOnDesktopApp() const {
    if (!updateRequestPending_) return false;
    if (shutdownClients_ && runtimeState_.hasProductClients) return true;
    // Looks at the processes now, since the count from the last scan may be out of date.
    return !module_.empty() && isProcessRunningWithPath(module_);
}

void Hollin::refreshShutdownRequest() {
    std::vector<std::string> names;
    if (shutdownClients_) names = listClientApplicationNames();
    if (!module_.empty()) collectModuleLockingProcesses(module_, names);
    uiState_.setShutdownRequest(ShutdownRequest{title_, names, shutdownClients_});
    pushUiStateOrLaunchDesktopApp(uiState_.getNotificationsState());
}

// The two conditions may be met in different calls. If the module is free while a product is still
// connected, module_ is emptied and the return leaves the request open; the next call skips the
// scan and looks at the clients alone.
void Hollin::advanceShutdownRequest(const std::function<void()>& doneAction) {
    bool ready = true;
    if (!module_.empty()) {
        pollModuleScan();
        ready = false;
        if (lockingProcessCount_ == 0) {
            spdlog::info("No processes are locking '{}' anymore", textForLog(module_));
            module_.clear();
            ready = true;
        }
    }
    if (shutdownClients_) {
        if (runtimeState_.hasProductClients || runtimeState_.isGuiConnected) return;
        // Said once, when the request completes, not on every pass that still waits for the module.
        if (ready) spdlog::info("Shutdown request was completed, no clients connected anymore.");
    }
    if (!ready) return;
    spdlog::info("Shutdown request done.");
    updateRequestPending_ = false;
    uiState_.clearShutdownRequest();
    // The helper hears of the completion before the exit callback runs, which may end the service.
    if (doneAction) doneAction();
    if (shutdownClients_ && exitNow_) exitNow_();
}

std::vector<std::string> Hollin::listClientApplicationNames() const {
    std::vector<std::string> names;
    for (const auto& [senderID, client] : runtimeState_.clients) appendUnique(names, client.applicationName);
    return names;
}

std::uint64_t Hollin::collectModuleLockingProcesses(const std::string& module, std::vector<std::string>& names) {
    if (module.empty()) return 0;
    std::vector<std::string> found;
    isProcessRunningWithPath(module, &found);
    for (const std::string& name : found) appendUnique(names, name);
    // Counts what the lookup found, not what was added: for A, A and B with A already in names,
    // one name is added and the result is 3.
    return found.size();
}

void Hollin::pollModuleScan() {
    const std::optional<std::uint64_t> count = moduleScan_.poll(module_, kModuleScanWait);
    // No result yet leaves the previous count standing, so the module still counts as locked.
    if (!count) return;
    lockingProcessCount_ = *count;
    if (lockingProcessCount_ != lastLockingProcessCount_) {
        lastLockingProcessCount_ = lockingProcessCount_;
        if (runtimeState_.isGuiConnected) refreshShutdownRequest();
    }
}

}  // namespace Brannor::Velk
