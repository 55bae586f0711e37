// A program run of the log set-up: logs one line (or none with --silent) and ends.
#include "foundation/Logging.h"

#include <cstring>

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "Hollin";
    const bool silent = argc > 2 && std::strcmp(argv[2], "--silent") == 0;
    Brannor::Velk::initLogging(name, false, true);
    if (!silent) spdlog::info("run of {}", name);
    Brannor::Velk::shutdownLogging();
    return 0;
}
