/*
 * Makes files on which a plain open or read behaves unusually, and runs a call against them under
 * a time limit. A call stuck on a FIFO is released, not abandoned, so its thread has ended when
 * the result comes back.
 */
#include "SpecialFiles.h"

#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Brannor::Velk::Testing {

namespace fs = std::filesystem;

const char* specialFileName(SpecialFile kind) {
    switch (kind) {
        case SpecialFile::fifo: return "FIFO";
        case SpecialFile::socket: return "socket";
        case SpecialFile::zeroDevice: return "/dev/zero";
        case SpecialFile::nullDevice: return "/dev/null";
    }
    return "?";
}

bool makeSpecialFile(const std::string& path, SpecialFile kind) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // mkfifo, bind and create_symlink all refuse a name that exists. A folder with content stays,
    // and the creation then fails.
    fs::remove(path, ec);
    switch (kind) {
        case SpecialFile::fifo: return ::mkfifo(path.c_str(), 0600) == 0;
        case SpecialFile::socket: {
            // Socket addresses hold about 100 bytes: the folder is named through its descriptor.
            const int folder = ::open(fs::path(path).parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folder < 0) return false;
            const std::string shortPath =
                "/proc/self/fd/" + std::to_string(folder) + "/" + fs::path(path).filename().string();
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            bool bound = false;
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Strictly less, so that one zero byte of the cleared address remains as the
            // terminator.
            if (fd >= 0 && shortPath.size() < sizeof address.sun_path) {
                shortPath.copy(address.sun_path, shortPath.size());
                bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            }
            if (fd >= 0) ::close(fd);  // the socket file stays
            ::close(folder);
            return bound;
        }
        case SpecialFile::zeroDevice: fs::create_symlink("/dev/zero", path, ec); return !ec;
        case SpecialFile::nullDevice: fs::create_symlink("/dev/null", path, ec); return !ec;
    }
    return false;
}

bool returnsWithin(const std::function<void()>& call, const std::string& path, std::chrono::milliseconds limit) {
    std::future<void> done = std::async(std::launch::async, call);
    if (done.wait_for(limit) == std::future_status::ready) return true;
    // The future from std::async waits for its thread on destruction, so the call has to end
    // first. The loop repeats because the call may not be in its open yet, or may open the FIFO
    // again.
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // With O_NONBLOCK this open fails at once when there is no reader; when one is waiting, it
        // lets the reader through, and the close then gives it end of file.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    return false;
}

}  // namespace Brannor::Velk::Testing
