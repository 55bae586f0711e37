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

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    void* handle = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        say(std::string("dlopen failed ") + ::dlerror());
        return 2;
    }
    ProductInfo info;
    bool created = false;
    if (auto corlin = reinterpret_cast<CreateVelkClientServiceFunction>(::dlsym(handle, "CreateVelkClientService")))
        created = corlin(nullptr, &info) != nullptr;
    else if (auto derrin = reinterpret_cast<CreateBrannorRuntimeServiceFunction>(
                 ::dlsym(handle, "CreateBrannorRuntimeService")))
        created = derrin(nullptr, &info) != nullptr;
    say(std::string("create ") + (created ? "ok" : "null"));
    say("dlclose " + std::to_string(::dlclose(handle)));
    // Long enough for the keep-alive and delivery threads to run again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    say("done");
    return 0;
}
