// A product linked against both libraries at build time (not loaded with dlopen). Both export
// InitDll and ExitDll; each library's pair must count for that library alone. The program calls
// them through dlsym on each library's handle and prints what each ExitDll answers.
//
// Commands: <corlin|derrin> <init|exit> ...
#include "ProductInfo.h"
#include "velk/Corlin.h"
#include "velk/Derrin.h"

#include <dlfcn.h>
#include <string>

using namespace Brannor::Velk::Testing;

namespace {

struct Counters {
    InitDllFunction init = nullptr;
    ExitDllFunction exit = nullptr;
};

bool lookUp(const char* soname, Counters& counters) {
    // Already loaded as a dependency of this program; the handle only names it.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        say(std::string("not loaded ") + soname);
        return false;
    }
    counters.init = reinterpret_cast<InitDllFunction>(::dlsym(handle, "InitDll"));
    counters.exit = reinterpret_cast<ExitDllFunction>(::dlsym(handle, "ExitDll"));
    return counters.init && counters.exit;
}

}  // namespace

int main(int argc, char** argv) {
    // Each library's factory by name (null without application info, nothing started): the
    // linker keeps both as dependencies.
    say(std::string("factories ") + (CreateVelkClientService(nullptr, nullptr) ? "object" : "null") + " " +
        (CreateBrannorRuntimeService(nullptr, nullptr) ? "object" : "null"));
    Counters corlin, derrin;
    if (!lookUp("libCorlin.so", corlin) || !lookUp("libDerrin.so", derrin)) return 2;
    say(std::string("distinct ") + (corlin.init != derrin.init && corlin.exit != derrin.exit ? "yes" : "no"));
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string library = argv[i];
        const std::string command = argv[i + 1];
        const Counters& counters = library == "corlin" ? corlin : derrin;
        const bool result = command == "init" ? counters.init() : counters.exit();
        say(library + " " + command + " " + (result ? "true" : "false"));
    }
    return 0;
}
