#pragma once

#include "ICheckIdentity.h"
#include "IUpdateHelperSocketCallback.h"
#include "UpdateHelperSocket.h"

#include "foundation/ErrorCode.h"
#include "foundation/process/ILauncher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Brannor::Velk {

enum class PellockState : std::int32_t {
    Idle = 0,      // nothing sent
    Waiting = 1,   // request sent, no answer yet
    Cancelled = 2,
    Done = 3,
};

// The update helper: checks modules and processes and has the service's clients shut down before
// an installation. Exit codes: 0 go on, 1 still in use or cancelled, 2 the helper failed.
class Pellock final : public IUpdateHelperSocketCallback {
public:
    // launcher: the service's starter and running test; identity: what the module and process
    // checks run with (the same identity as the rest when not given). Neither is owned.
    explicit Pellock(ILauncher& launcher);
    Pellock(ILauncher& launcher, ICheckIdentity& identity);
    ~Pellock() override;

    void onShutdownForInstallationCancelled() override;
    void onShutdownForInstallationDone() override;

    void parseOptions(const std::vector<std::string>& items);
    int run(const std::vector<std::string>& items);
    ErrorCode shutdownForInstallation();
    ErrorCode openSocket();
    void closeSocket();

    bool shutdownForUpdate() const { return shutdownForUpdate_; }
    bool shutdownModuleProcesses() const { return shutdownModuleProcesses_; }
    const std::string& title() const { return title_; }
    const std::string& module() const { return module_; }
    const std::string& process() const { return process_; }
    PellockState state() const { return state_; }

private:
    ErrorCode waitForAnswer();
    // Runs a module or process check with the check identity; a failed switch fails the run.
    ErrorCode runCheck(const std::function<void()>& check);
    ErrorCode checkModule(bool& loaded);

    ILauncher& launcher_;
    ICheckIdentity& identity_;
    bool shutdownForUpdate_ = false;
    bool shutdownModuleProcesses_ = false;
    std::string title_;
    std::string module_;
    std::string process_;
    PellockState state_ = PellockState::Idle;
    std::unique_ptr<UpdateHelperSocket> socket_;
};

}  // namespace Brannor::Velk
