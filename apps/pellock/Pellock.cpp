/*
 * Decides whether an installer may go on, from the command line to the exit code. run parses the
 * options, asks the service for a shutdown if one is wanted, and then tests the module and, if
 * that is free, the process. The shutdown opens a socket, sends one request and polls until a
 * callback moves state_ away from Waiting. Module and process tests pass through runCheck, which
 * brackets them with the check identity, while the service is handled with the acting identity.
 */
#include "Pellock.h"

#include "foundation/LogText.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/process/ProcessLookup.h"
#include "ipc/IPCAddress.h"
#include "ipc/SleepForMilliseconds.h"

#include <spdlog/spdlog.h>

namespace Brannor::Velk {

namespace {

bool logModuleCheck(const std::string& module) {
    const bool loaded = isProcessRunningWithPath(module);
    spdlog::info("Pellock module: '{}' is {}loaded.", textForLog(module), loaded ? "" : "not ");
    return loaded;
}

// Lives as long as the program, because Pellock keeps a reference to it; it holds no state, so
// sharing it between instances is harmless.
SameCheckIdentity sameIdentity;

}  // namespace

Pellock::Pellock(ILauncher& launcher) : Pellock(launcher, sameIdentity) {}

Pellock::Pellock(ILauncher& launcher, ICheckIdentity& identity) : launcher_(launcher), identity_(identity) {}

Pellock::~Pellock() { closeSocket(); }

// Changing state_ is what ends the loop in waitForAnswer; shutdownForInstallation then turns
// Cancelled into an error code.
void Pellock::onShutdownForInstallationCancelled() { state_ = PellockState::Cancelled; }

void Pellock::onShutdownForInstallationDone() { state_ = PellockState::Done; }

void Pellock::parseOptions(const std::vector<std::string>& items) {
    // Item 0 is the program's own path. For "p --checkModule --title T" the first group stores
    // "--title" as the module and moves i to 2; the second group then reads that same item as an
    // option and stores "T" as the title.
    for (std::size_t i = 1; i < items.size(); ++i) {
        const bool hasNext = i + 1 < items.size();
        if (items[i] == "--shutdown-for-update") {
            shutdownForUpdate_ = true;
        } else if (items[i] == "--checkModule" && hasNext) {
            // The value becomes the current item and still meets the second group.
            module_ = items[++i];
        }
        // Worked out anew, because --checkModule may have moved i since hasNext was set.
        const bool hasValue = i + 1 < items.size();
        if (items[i] == "--shutdown-module-processes") {
            shutdownModuleProcesses_ = true;
        } else if (items[i] == "--title" && hasValue) {
            title_ = items[++i];
        } else if (items[i] == "--checkProcess" && hasValue) {
            process_ = items[++i];
        }
    }
}

int Pellock::run(const std::vector<std::string>& items) {
    parseOptions(items);
    if (shutdownForUpdate_ || shutdownModuleProcesses_) {
        const ErrorCode result = shutdownForInstallation();
        if (result.failed()) {
            // A cancelled shutdown is an expected outcome: exit code 1 and no error line. Both
            // category and value are compared, since another category may use the same number.
            if (result.category == &velkErrorCategory() && result.value == VelkHollinNotQuitBeforeUpdate) return 1;
            spdlog::error("Pellock error: {}", result.value);
            return 2;
        }
    }
    bool inUse = false;
    // Also runs after a finished shutdown, so the exit code rests on whether the module is still
    // loaded now and not on the service's answer alone.
    ErrorCode checked = module_.empty() ? ErrorCode() : checkModule(inUse);
    if (!checked.failed() && !inUse && !process_.empty()) {
        checked = runCheck([&] {
            inUse = isProcessRunning(process_);
            spdlog::info("Pellock process: '{}' is {}loaded.", textForLog(process_), inUse ? "" : "not ");
        });
    }
    if (checked.failed()) {
        spdlog::error("Pellock error: {}", checked.toString());
        return 2;
    }
    return inUse ? 1 : 0;
}

ErrorCode Pellock::runCheck(const std::function<void()>& check) {
    if (ErrorCode error = identity_.enterCheck(); error.failed()) {
        // Half a switch must not stay: the rest of the run belongs to the acting identity.
        (void)identity_.leaveCheck();
        return error;
    }
    check();
    // A failure to give the identity up outranks the finding: run then returns 2 even if the check
    // saw the module in use.
    return identity_.leaveCheck();
}

ErrorCode Pellock::checkModule(bool& loaded) {
    return runCheck([&] { loaded = logModuleCheck(module_); });
}

ErrorCode Pellock::shutdownForInstallation() {
    if (launcher_.isServiceRunning()) {
        spdlog::info("Pellock: Hollin is running. Clients need to quit before being able to update.");
    } else {
        bool loaded = false;
        if (!module_.empty()) {
            if (ErrorCode error = checkModule(loaded); error.failed()) return error;
            // Nobody holds the module, so there is no process to shut down and no reason to start
            // the service; the next test then returns success.
            if (!loaded) shutdownModuleProcesses_ = false;
        }
        if (!shutdownModuleProcesses_) {
            spdlog::info("Pellock: Hollin is not running.");
            return {};
        }
        if (ErrorCode error = launcher_.startService(); error.failed()) {
            spdlog::info("Pellock: Hollin could not be started.");
            return error;
        }
    }
    if (shutdownForUpdate_) spdlog::info("Clients need to quit before being able to update.");

    // openSocket sets state_ to Waiting before the request leaves, so a quick answer cannot be
    // overwritten.
    if (ErrorCode error = openSocket(); error.failed()) return error;
    ShutdownForInstallationRequest request;
    request.module = module_;
    request.title = title_;
    request.shutdownVelkClients = shutdownForUpdate_;
    if (ErrorCode error = socket_->sendShutdownRequest(request); error.failed()) {
        spdlog::error("Pellock: error: sending request to HOLN for shutdown failed. {}", error.toString());
        closeSocket();
        return error;
    }
    if (ErrorCode error = waitForAnswer(); error.failed()) {
        closeSocket();
        return error;
    }
    // state_ outlives the socket and still carries the answer.
    closeSocket();

    if (state_ == PellockState::Cancelled) {
        if (shutdownForUpdate_) {
            spdlog::info("Pellock: user canceled quit of HOLN clients. Installation of QOR update can't proceed.");
        }
        return makeVelkCode(VelkHollinNotQuitBeforeUpdate);
    }
    if (shutdownForUpdate_) spdlog::info("Pellock: HOLN shutdown finished. Installation can proceed.");
    return {};
}

ErrorCode Pellock::waitForAnswer() {
    // The wait lasts as long as the user takes, but not beyond the service's life: a service that
    // ended without answering would leave the installer waiting for ever.
    bool serviceGone = false;
    while (state_ == PellockState::Waiting) {
        // The state is read again right after this call, so an answer ends the wait without
        // another sleep.
        if (ErrorCode error = socket_->receive(); error.failed()) {
            spdlog::error("Pellock: error: polling ipc messages failed. {}", error.toString());
            return error;
        }
        if (state_ != PellockState::Waiting) break;
        // One more receive after the service is seen gone takes an answer that was already on its way.
        if (serviceGone) {
            spdlog::error("Pellock: error: Hollin ended without answering the shutdown request.");
            return makeVelkCode(VelkHollinNotResponding);
        }
        // Takes effect one round later: the next receive may still bring the answer, and only if
        // it does not is the service reported as not responding.
        serviceGone = !launcher_.isServiceRunning();
        sleepForMilliseconds(10);
    }
    return {};
}

ErrorCode Pellock::openSocket() {
    closeSocket();
    auto socket = std::make_unique<UpdateHelperSocket>(*this, updateHelperAddress());
    if (ErrorCode error = socket->connect(); error.failed()) return error;
    // Kept only once connected; after a failure socket_ stays empty and state_ is as before.
    socket_ = std::move(socket);
    state_ = PellockState::Waiting;
    return {};
}

void Pellock::closeSocket() { socket_.reset(); }

}  // namespace Brannor::Velk
