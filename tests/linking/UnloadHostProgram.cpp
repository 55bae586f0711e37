// A product that unloads a library while its session still runs: loads the library given first,
// creates a client service (Corlin) or a session (Derrin), calls dlclose without releasing it and
// carries on. The library's threads still run after the dlclose.
#include "ProductInfo.h"
#include "velk/Corlin.h"
#include "velk/Derrin.h"

#include <chrono>
#include <dlfcn.h>
#include <string>
#include <thread>

using namespace Brannor::Velk::Testing;

namespace {
// The product keeps its object: it only unloads the library too early.
Brannor::Velk::IOrbase* liveObject = nullptr;
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    void* handle = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        say(std::string("dlopen failed ") + ::dlerror());
        return 2;
    }
    ProductInfo info;
    if (auto corlin = reinterpret_cast<CreateVelkClientServiceFunction>(::dlsym(handle, "CreateVelkClientService")))
        liveObject = corlin(nullptr, &info);
    else if (auto derrin = reinterpret_cast<CreateBrannorRuntimeServiceFunction>(
                 ::dlsym(handle, "CreateBrannorRuntimeService")))
        liveObject = derrin(nullptr, &info);
    say(std::string("create ") + (liveObject ? "ok" : "null"));
    say("dlclose " + std::to_string(::dlclose(handle)));
    // Long enough for the keep-alive and delivery threads to run again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    say("done");
    return 0;
}
