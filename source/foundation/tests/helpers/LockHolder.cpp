// Takes a single-instance lock, says whether it was first, and holds it until stdin closes.
#include "foundation/IPlatformSupport.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto locker = Brannor::Velk::getPlatformSupport().createSingleInstanceLocker(argv[1]);
    std::printf("%s\n", locker->isFirstInstance() ? "first" : "second");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
