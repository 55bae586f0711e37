// The online-services stand-in: serves the services' HTTPS interfaces on loopback for tests and
// development, with a control interface that records requests and scripts faults.
//
//   velk-standin --cert server.crt --key server.key [--host 127.0.0.1] [--port 0]
//                [--port-file FILE] [--exit-with-parent] [--parent-fd N]
//
// --parent-fd names the read end of a pipe whose write end only the starting process holds: the
// stand-in ends when it closes, that is when that process ends, whichever of its threads started
// it. (--exit-with-parent ends it with the starting thread, which is what the kernel offers.)

#include "Routes.h"
#include "StandinServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

using namespace Brannor::Velk::Standin;

namespace {

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string certificate;
    std::string key;
    std::string portFile;
    bool exitWithParent = false;
    int parentFd = -1;
};

void usage() {
    std::fprintf(stderr,
                 "usage: velk-standin --cert FILE --key FILE [--host ADDRESS] [--port N] [--port-file FILE] "
                 "[--exit-with-parent] [--parent-fd N]\n");
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--exit-with-parent") options.exitWithParent = true;
        else if (argument == "--host" && hasValue) options.host = argv[++i];
        else if (argument == "--port" && hasValue) options.port = std::atoi(argv[++i]);
        else if (argument == "--cert" && hasValue) options.certificate = argv[++i];
        else if (argument == "--key" && hasValue) options.key = argv[++i];
        else if (argument == "--port-file" && hasValue) options.portFile = argv[++i];
        else if (argument == "--parent-fd" && hasValue) options.parentFd = std::atoi(argv[++i]);
        else return false;
    }
    return !options.certificate.empty() && !options.key.empty() && options.port >= 0 && options.port < 65536;
}

// Written under a temporary name and renamed, so that a reader never sees half a number.
bool writePortFile(const std::string& path, int port) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << port << "\n";
        if (!out.flush()) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Ends the process (through the stop-signal thread) once the parent's pipe reports end of file.
void watchParentPipe(int fd) {
    std::thread([fd] {
        for (;;) {
            pollfd entry{fd, POLLIN, 0};
            const int ready = ::poll(&entry, 1, -1);
            if (ready < 0 && errno == EINTR) continue;
            char byte = 0;
            if (ready > 0 && (entry.revents & POLLIN) != 0 && ::read(fd, &byte, 1) > 0) continue;
            break;
        }
        ::kill(::getpid(), SIGTERM);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        usage();
        return 2;
    }
    if (options.exitWithParent) {
        const pid_t parent = ::getppid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) return 0;
    }

    // Signals go to one waiting thread, which stops the server; blocked before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    StandinServer server(options.certificate, options.key);
    if (!server.valid()) {
        std::fprintf(stderr, "velk-standin: cannot load the certificate or key\n");
        return 1;
    }
    registerAllRoutes(server);

    const int port = server.bind(options.host, options.port);
    if (port <= 0) {
        std::fprintf(stderr, "velk-standin: cannot bind %s:%d\n", options.host.c_str(), options.port);
        return 1;
    }
    if (!options.portFile.empty() && !writePortFile(options.portFile, port)) {
        std::fprintf(stderr, "velk-standin: cannot write %s\n", options.portFile.c_str());
        return 1;
    }
    std::printf("velk-standin listening on https://%s:%d\n", options.host.c_str(), port);
    std::fflush(stdout);

    std::thread([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    }).detach();

    if (options.parentFd >= 0) watchParentPipe(options.parentFd);

    return server.serve() ? 0 : 1;
}
