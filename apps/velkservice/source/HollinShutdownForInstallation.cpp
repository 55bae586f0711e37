#include "Hollin.h"

#include "foundation/process/ProcessLookup.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

namespace Brannor::Velk {
namespace {

void appendUnique(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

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
    return found.size();
}

ErrorCode Hollin::handleShutdownRequestForInstallation(const ShutdownForInstallationRequest& request) {
    spdlog::info("Shutdown request for QOR update");
    updateRequestPending_ = true;
    module_ = request.module;
    title_ = request.title;
    shutdownClients_ = request.shutdownVelkClients;
    std::vector<std::string> names = shutdownClients_ ? listClientApplicationNames() : std::vector<std::string>{};
    if (!module_.empty()) {
        spdlog::info("Checking module for update: {}", module_);
        const std::uint64_t count = collectModuleLockingProcesses(module_, names);
        lockingProcessCount_ = count;
        lastLockingProcessCount_ = count;
        if (count > 0) {
            spdlog::info("Module is locked by other processes");
        } else {
            spdlog::info("Module is free");
            module_.clear();
        }
    }
    if (!names.empty() || (shutdownClients_ && runtimeState_.isGuiConnected)) {
        uiState_.setShutdownRequest(ShutdownRequest{title_, names, shutdownClients_});
        refreshShutdownRequest();
    }
    return {};
}

void Hollin::refreshShutdownRequest() {
    std::vector<std::string> names = shutdownClients_ ? listClientApplicationNames() : std::vector<std::string>{};
    if (!module_.empty()) collectModuleLockingProcesses(module_, names);
    uiState_.setShutdownRequest(ShutdownRequest{title_, names, shutdownClients_});
    pushUiStateOrLaunchDesktopApp(uiState_.getNotificationsState());
}

void Hollin::pollModuleScan() {
    if (!moduleScan_.valid()) {
        moduleScan_ = std::async(std::launch::async, [module = module_]() -> std::uint64_t {
            if (module.empty()) return 0;
            std::vector<std::string> found;
            isProcessRunningWithPath(module, &found);
            return found.size();
        });
    }
    if (moduleScan_.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) return;
    lockingProcessCount_ = moduleScan_.get();
    if (lockingProcessCount_ != lastLockingProcessCount_) {
        lastLockingProcessCount_ = lockingProcessCount_;
        if (runtimeState_.isGuiConnected) refreshShutdownRequest();
    }
}

void Hollin::advanceShutdownRequest(const std::function<void()>& doneAction) {
    bool ready = true;
    if (!module_.empty()) {
        pollModuleScan();
        ready = false;
        if (lockingProcessCount_ == 0) {
            spdlog::info("No processes are locking '{}' anymore", module_);
            module_.clear();
            ready = true;
        }
    }
    if (shutdownClients_) {
        if (runtimeState_.hasProductClients || runtimeState_.isGuiConnected) return;
        spdlog::info("Shutdown request was completed, no clients connected anymore.");
    }
    if (!ready) return;
    spdlog::info("Shutdown request done.");
    updateRequestPending_ = false;
    uiState_.clearShutdownRequest();
    if (doneAction) doneAction();
    if (shutdownClients_ && exitNow_) exitNow_();
}

ErrorCode Hollin::cancelShutdownForInstallation() {
    if (updateRequestPending_) {
        updateRequestPending_ = false;
        module_.clear();
        shutdownClients_ = false;
        uiState_.clearShutdownRequest();
        app_.shutdownForInstallationCancelled();
    }
    return {};
}

}  // namespace Brannor::Velk
