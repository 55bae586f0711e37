// Loads the shared library named by its argument (if any), writes "ready" to stdout and runs until
// its stdin ends.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc > 1 && ::dlopen(argv[1], RTLD_NOW) == nullptr) {
        std::printf("failed: %s\n", ::dlerror());
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
