/*
 * Passes the arguments, program path included, to runWithArguments and returns its result as exit
 * status.
 */
#include "ServiceMain.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Arguments are UTF-8 already.
    const std::vector<std::string> arguments(argv, argv + argc);
    return Brannor::Velk::runWithArguments(arguments);
}
