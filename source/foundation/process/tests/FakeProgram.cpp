// A stand-in for an installed program: writes what it was started with to $VELK_FAKE_RECORD
// (its arguments, open descriptors, process, parent and session), then sleeps
// $VELK_FAKE_SLEEP_MS and exits with $VELK_FAKE_EXIT_CODE.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

long numberFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::strtol(value, nullptr, 10) : 0;
}

std::string descriptorLines() {
    std::string lines;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return lines;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd == own) continue;
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        lines += "fd=" + std::to_string(fd) + ":" + (n > 0 ? std::string(target, static_cast<size_t>(n)) : "") + "\n";
    }
    ::closedir(dir);
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* record = std::getenv("VELK_FAKE_RECORD")) {
        std::string text;
        for (int i = 1; i < argc; ++i) text += std::string("arg=") + argv[i] + "\n";
        text += descriptorLines();
        text += "pid=" + std::to_string(::getpid()) + "\n";
        text += "ppid=" + std::to_string(::getppid()) + "\n";
        text += "sid=" + std::to_string(::getsid(0)) + "\n";
        // Written aside and renamed, so a reader never sees half a record.
        const std::string temporary = std::string(record) + ".part";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
        }
        std::rename(temporary.c_str(), record);
    }
    if (const long ms = numberFromEnvironment("VELK_FAKE_SLEEP_MS"); ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    return static_cast<int>(numberFromEnvironment("VELK_FAKE_EXIT_CODE"));
}
