// Pellock: the update helper an installer runs before it replaces files. Writes nothing to the
// console (but the reason it cannot act for the invoking user); the outcome is the exit code
// (0 go on, 1 in use or cancelled, 2 failed).

#include "InvokingUser.h"
#include "Pellock.h"

#include "foundation/Logging.h"
#include "foundation/process/Launcher.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace Brannor::Velk;
    // Until the log file is set up nothing may reach the console either.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("pellock"));
    try {
        // Before any folder or socket: the log folder, the runtime folder and the service are the user's.
        InvokingUser identity;
        const InvokingUserResult acting = identity.become();
        initLogging("pellock", false, false);
        switch (acting.kind) {
            case InvokingUserResult::Kind::unchanged: break;
            case InvokingUserResult::Kind::actsAsRoot:
                spdlog::info("Pellock runs as root and acts for root: no invoking user is named{}",
                             acting.detail.empty() ? "" : " (" + acting.detail + ")");
                break;
            case InvokingUserResult::Kind::switched:
                spdlog::info("Pellock runs as root on behalf of {}", acting.detail);
                break;
            case InvokingUserResult::Kind::failed:
                // The one text on the console: the log is root's here, not the user's the installer meant.
                std::fprintf(stderr, "Pellock: error: cannot act for the invoking user: %s\n", acting.detail.c_str());
                spdlog::error("Pellock: error: cannot act for the invoking user: {}", acting.detail);
                shutdownLogging();
                return 2;
        }
        const std::vector<std::string> items(argv, argv + argc);
        Launcher launcher;
        int exitCode = 2;
        {
            Pellock pellock(launcher, identity);
            exitCode = pellock.run(items);
        }
        shutdownLogging();
        return exitCode;
    } catch (const std::exception& e) {
        spdlog::error("Pellock error: {}", e.what());
        return 2;
    } catch (...) {
        return 2;
    }
}
