// Pellock: the update helper an installer runs before it replaces files. Writes nothing to the
// console (but the reason it cannot act for the invoking user); the outcome is the exit code
// (0 go on, 1 in use or cancelled, 2 failed).

#include "InvokingUser.h"
#include "Pellock.h"
#include "RootsOwnFolders.h"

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
        // Whom Pellock acts for is settled before any folder or socket is touched: the log folder,
        // the runtime folder and the service are the user's, or root's own when it acts as root.
        InvokingUser identity;
        const InvokingUserResult acting = identity.become();
        using Kind = InvokingUserResult::Kind;
        // Root (still root where the switch was refused, with the environment naming the user's
        // folders, which root must not write in) logs only where the log folder is root's own.
        const bool asRoot = acting.kind == Kind::actsAsRoot || acting.kind == Kind::failed;
        if (!asRoot || mayLogAsRoot()) initLogging("pellock", false, false);
        if (acting.kind == Kind::failed) {
            // The one text on the console.
            std::fprintf(stderr, "Pellock: error: cannot act for the invoking user: %s\n", acting.detail.c_str());
            spdlog::error("Pellock: error: cannot act for the invoking user: {}", acting.detail);
            shutdownLogging();
            return 2;
        }
        if (acting.kind == Kind::actsAsRoot) {
            spdlog::info("Pellock runs as root and acts for root: no invoking user is named{}",
                         acting.detail.empty() ? "" : " (" + acting.detail + ")");
        } else if (acting.kind == Kind::switched) {
            spdlog::info("Pellock runs as root on behalf of {}", acting.detail);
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
