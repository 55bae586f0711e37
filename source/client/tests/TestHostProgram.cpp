// A product as the client access library sees it: loads the library with dlopen, implements
// IClientApplicationInfo and IClientLogCallback, runs the commands of its command line and prints
// what it sees, one line each. It uses nothing of the library but its public headers; it logs
// through its own spdlog (Debian's shared library) to show that the library keeps its own.
//
// Commands: init | exit | create <slot> <context> <name> <version> <api> <multi> | open <slot> | timedopen <slot>
// | shutdown <slot> | release <slot> | parallel <name> | sleep <ms> | waitfile <path> | touch <path>
// | waitlog <fragment> <ms> | hostlog | hostcheck | threads | pid | reapall | ignorechld
// | inlog <slot> release|shutdown | waitinlog <slot> | slowlog <slot> <ms> <text> | waitslow <slot>
// | forget <slot>. Contexts: none, log (with IClientLogCallback), plain (without), shared (one log
// context for every slot that names it). Names: a text, or @empty, @null, @huge, @badutf8, @slashes.
#include "velk/Corlin.h"
#include "velk/Derrin.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace Brannor::Velk;
using Clock = std::chrono::steady_clock;

namespace {

// Held for the whole line and its flush, so a line printed from a library thread never lands
// inside one from the main thread. The flush lets a reader on a pipe see the line at once, even
// though stdout to a pipe is otherwise fully buffered.
std::mutex outputMutex;
// Set at the start of main, before the library is loaded, and not changed afterwards, so callbacks
// can read it without a lock.
std::thread::id mainThread;

void say(const std::string& line) {
    std::lock_guard lock(outputMutex);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

// Every message the library logged to a host context, for waitlog.
std::mutex loggedMutex;
std::condition_variable loggedChanged;
// Messages are kept until the program ends, so a waitlog also finds a message that arrived before
// the command. A second waitlog for the same fragment is met by the first message again.
std::vector<std::string> loggedMessages;

void noteLogged(const char* message) {
    {
        std::lock_guard lock(loggedMutex);
        loggedMessages.emplace_back(message ? message : "");
    }
    // Notified after the lock is gone, so the woken waiter does not run straight into a mutex that
    // is still held.
    loggedChanged.notify_all();
}

// The condition is tested before the first wait, so a message already noted gives true at once and
// a limit of 0 is a plain check. An empty fragment matches every message but still needs at least
// one. When the limit runs out, the result is that of a last test.
bool waitForLogged(const std::string& fragment, std::chrono::milliseconds limit) {
    std::unique_lock lock(loggedMutex);
    return loggedChanged.wait_for(lock, limit, [&] {
        return std::any_of(loggedMessages.begin(), loggedMessages.end(),
                           [&](const std::string& m) { return m.find(fragment) != std::string::npos; });
    });
}

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The product's host context; with a log target it answers IClientLogCallback.
class HostContext final : public IClientLogCallback {
public:
    HostContext(std::string id, bool withLog) : id_(std::move(id)), withLog_(withLog) {}

    // A context made without a log target answers only for IOrbase, which is how a product without
    // log support looks to the library. Each pointer handed out is counted, so the caller owes one
    // release for it.
    OrbaseResult queryInterface(const OrbaseIID& iid, void** out) override {
        if (!out) return kOrbaseInvalidArgument;
        *out = nullptr;
        if (iid == IOrbase::iid || (withLog_ && iid == IClientLogCallback::iid)) {
            *out = static_cast<IClientLogCallback*>(this);
            addRef();
            return kOrbaseOk;
        }
        return kOrbaseNoInterface;
    }
    std::uint32_t addRef() override { return ++refs_; }
    // Only counts and never deletes, because the context belongs to its slot or its scope. The
    // count can therefore still be read after the library has let go: it starts at 1 for the
    // owner, so "refs" printing 1 means that every reference taken was given back.
    std::uint32_t release() override { return --refs_; }

    // The order matters to the commands that wait: the line is printed first, then any armed
    // action runs, and only then is the message noted. A waitlog for a message whose callback is
    // slowed therefore returns after the pause, not at its start.
    std::int32_t onLogMessage(std::int64_t seconds, const char* file, std::int32_t line, const char* function,
                              std::int32_t level, const char* message) override {
        std::ostringstream text;
        text << "log " << id_ << " " << level << " " << seconds << " " << (file ? "file" : "nofile") << " " << line
             << " " << (function ? "function" : "nofunction") << " " << message;
        say(text.str());
        // Messages logged during a call from the main thread come back on that thread and must not
        // set off the armed actions, which are meant for callbacks on the library's own threads.
        if (std::this_thread::get_id() != mainThread) onOtherThread(message);
        noteLogged(message);
        return 0;
    }

    int references() const { return refs_; }

    // The next callback on a thread of the library releases (or shuts down) the service.
    void actInLog(IClientService* service, bool release) {
        // Stored before the pointer, since the pointer is what arms the action: a callback that
        // takes the service then also sees the right choice between release and shutdown.
        releaseInLog_ = release;
        inLog_ = service;
    }
    bool actedInLog() const { return actedInLog_; }
    bool releasedInLog() const { return actedInLog_ && releaseInLog_; }
    // The next callback on a thread of the library with a message that holds text takes ms
    // before it returns.
    void slowInLog(int ms, const std::string& text) {
        // The string has no lock. A callback reads it only after it has seen a positive slowMs_,
        // so the text has to be complete before that store.
        slowText_ = text;
        slowMs_ = ms;
    }
    bool slowCallBegun() const { return slowBegun_; }

private:
    // Runs both one-shot actions in turn, first the release or shutdown, then the pause. Either is
    // used up by the callback that takes it.
    void onOtherThread(const char* message) {
        // The exchange gives the pointer to exactly one callback, even when several threads log at
        // once. It also empties the field before the call below, so messages logged by the release
        // or shutdown itself do not start it a second time.
        if (IClientService* service = inLog_.exchange(nullptr)) {
            if (releaseInLog_) {
                say("release in log " + std::to_string(service->release()));
            } else {
                say("shutdown in log " + std::to_string(service->shutdown()));
            }
            // Set after the call has returned, so waitinlog goes on only when the release or
            // shutdown is over.
            actedInLog_ = true;
        }
        if (slowMs_ <= 0 || std::string(message).find(slowText_) == std::string::npos) return;
        // The test above may pass on two threads; the exchange leaves the pause to one of them,
        // and the other gets 0 and skips it.
        if (const int ms = slowMs_.exchange(0); ms > 0) {
            // Set before the pause, so that waitslow returns while this callback is still running
            // and the next command can act in the middle of it.
            slowBegun_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            say("slow log done " + id_);  // uses the context after the pause
        }
    }

    std::atomic<IClientService*> inLog_{nullptr};
    std::atomic<bool> releaseInLog_{true};
    std::atomic<bool> actedInLog_{false};
    std::atomic<int> slowMs_{0};
    std::string slowText_;  // set before slowMs_
    std::atomic<bool> slowBegun_{false};
    std::string id_;
    bool withLog_;
    // Starts at 1 for the owner, so references() is one more than what the library holds.
    std::atomic<int> refs_{1};
};

// Turns a word of the command line into a name that could not be typed there. The flag is written
// on every path, because an empty string and a null pointer are different cases: "@empty" gives ""
// with false, "@null" gives "" with true.
std::string expandName(const std::string& token, bool& isNull) {
    isNull = false;
    if (token == "@empty") return "";
    if (token == "@null") {
        isNull = true;
        return "";
    }
    if (token == "@huge") return std::string(100000, 'x');
    // Not valid UTF-8 in three places: 0xff and 0xfe never occur in it, and 0xc3 opens a two-byte
    // sequence that the letter n does not continue.
    if (token == "@badutf8") return "bad\xff\xfe\xc3name";
    if (token == "@slashes") return "../../escape/../name";
    return token;
}

// Lives as long as the unique_ptr that holds it: the reference calls return a fixed 1 and have no
// effect, and no interface can be queried from it.
class ApplicationInfo final : public IClientApplicationInfo {
public:
    // The names are expanded in the body, not in the initialiser list, because the null flags are
    // declared after the strings. In the list their default of false would be applied after
    // expandName had set them, and "@null" would be lost.
    ApplicationInfo(const std::string& name, const std::string& version, int api, bool multi) : api_(api), multi_(multi) {
        name_ = expandName(name, nullName_);
        version_ = expandName(version, nullVersion_);
    }
    OrbaseResult queryInterface(const OrbaseIID&, void** out) override {
        if (out) *out = nullptr;
        return kOrbaseNoInterface;
    }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    // Points into the string of this object, so the pointer is good only while the object lives;
    // the slot keeps it next to the service for that reason.
    const char* getApplicationName() override { return nullName_ ? nullptr : name_.c_str(); }
    const char* getApplicationVersion() override { return nullVersion_ ? nullptr : version_.c_str(); }
    std::int32_t getRequiredApiVersion() override { return api_; }
    bool allowsMultipleInstances() override { return multi_; }

private:
    std::string name_, version_;
    bool nullName_ = false, nullVersion_ = false;
    int api_;
    bool multi_;
};

// What one client service needs from its product. The slot owns the context and the info, while
// service is a plain pointer to a counted object: a null there means that nothing was created or
// that it has been released, and commands then print "noobject" or do nothing.
struct Slot {
    std::unique_ptr<HostContext> context;
    std::unique_ptr<ApplicationInfo> info;
    IClientService* service = nullptr;
    bool shared = false;
};

// The three exports as found by dlsym. They can be called only while the handle that main opened
// stays open.
struct Library {
    CreateVelkClientServiceFunction create = nullptr;
    InitDllFunction init = nullptr;
    ExitDllFunction exit = nullptr;
};

// One host context that several client services share.
HostContext sharedContext("s", true);

// Builds the product's side without calling the library, so that "parallel" can prepare two slots
// first and let only the create calls race.
Slot makeSlot(const std::string& slotId, const std::string& context, const std::string& name,
              const std::string& version, int api, bool multi) {
    Slot slot;
    // Every word except "none" and "shared" gives the slot a context of its own, and only "log"
    // gives it the callback. With "shared" the pointer stays null and the flag is set instead.
    if (context != "none" && context != "shared") slot.context = std::make_unique<HostContext>(slotId, context == "log");
    slot.info = std::make_unique<ApplicationInfo>(name, version, api, multi);
    slot.shared = context == "shared";
    return slot;
}

// Needs a slot filled by makeSlot, as the library receives plain pointers to the objects the slot
// owns. The line ends with the milliseconds the create call took, for example "create 0 ok 12".
void create(const Library& library, Slot& slot, const std::string& slotId) {
    const Clock::time_point start = Clock::now();
    IOrbase* context = slot.context ? slot.context.get() : slot.shared ? &sharedContext : nullptr;
    slot.service = library.create(context, slot.info.get());
    say("create " + slotId + " " + (slot.service ? "ok " : "null ") + std::to_string(msSince(start)));
}

// At namespace scope because the sink refers to this stream and the default logger, which holds
// the sink, is still there when main has returned.
std::ostringstream hostLogText;

}  // namespace

// Waits up to 60 s for the condition; whether it came.
bool waitFor(const std::function<bool()>& condition) {
    const Clock::time_point start = Clock::now();
    // The condition comes before the clock, so one that already holds returns true without a
    // pause.
    while (!condition()) {
        if (Clock::now() - start > std::chrono::seconds(60)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A host that reaps every child it has, as some process supervisors do.
void reapAllChildren() {
    // Detached and endless: it runs beside the later commands until the process ends.
    std::thread([] {
        for (;;) {
            int status = 0;
            // With -1 it takes any child, including those the library started. Library code that
            // then waits for its own process id finds no such child and gets ECHILD.
            const pid_t pid = ::waitpid(-1, &status, 0);
            if (pid > 0) {
                say("reaped " + std::to_string(pid));
            } else {
                // Without children waitpid fails at once instead of blocking, so the short pause
                // keeps the loop from using a whole processor.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }).detach();
}

// The first argument is the path of the library, the rest are commands run in order. Returns 2 for
// missing arguments, a library that does not load or lacks an export, and an unknown command;
// otherwise 0.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    mainThread = std::this_thread::get_id();
    // RTLD_NOW resolves all functions here, so an unresolved one fails the load and not some later
    // call. RTLD_LOCAL keeps the symbols of this library out of the lookup for libraries loaded
    // afterwards, which matters when "derrin" loads a second one.
    void* handle = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        say(std::string("dlopen failed ") + ::dlerror());
        return 2;
    }
    Library library;
    library.create = reinterpret_cast<CreateVelkClientServiceFunction>(::dlsym(handle, "CreateVelkClientService"));
    library.init = reinterpret_cast<InitDllFunction>(::dlsym(handle, "InitDll"));
    library.exit = reinterpret_cast<ExitDllFunction>(::dlsym(handle, "ExitDll"));
    if (!library.create || !library.init || !library.exit) {
        say("missing export");
        return 2;
    }

    std::shared_ptr<spdlog::logger> hostLogger;
    // A runtime session of the other library in the same process.
    void* derrinHandle = nullptr;
    Brannor::BrannorRuntimeAccess::IClientSession* derrinSession = nullptr;
    std::unique_ptr<ApplicationInfo> derrinInfo;
    // Slots are numbered 0 to 3; at() throws for a higher number, which ends the program. The
    // vector never grows, so references to its elements stay good.
    std::vector<Slot> slots(4);
    std::vector<std::string> args(argv + 2, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& command = args[i];
        // Takes the next word and moves i along, so the loop goes on behind the arguments. Past
        // the end it gives an empty string: a missing text is simply empty, while a missing number
        // makes stoi or stoul throw.
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (command == "init") {
            say(std::string("init ") + (library.init() ? "true" : "false"));
        } else if (command == "exit") {
            say(std::string("exit ") + (library.exit() ? "true" : "false"));
        } else if (command == "create") {
            // One statement for each word, because the order in which function arguments are
            // evaluated is not fixed and the words could be swapped in a single call.
            const std::string slotId = next();
            const std::string context = next();
            const std::string name = next();
            const std::string version = next();
            const int api = std::stoi(next());
            const bool multi = next() == "true";
            Slot& slot = slots.at(std::stoul(slotId));
            slot = makeSlot(slotId, context, name, version, api, multi);
            create(library, slot, slotId);
        } else if (command == "createnull") {
            HostContext context("n", true);
            say(std::string("createnull ") + (library.create(&context, nullptr) ? "object" : "null"));
        } else if (command == "parallel") {
            const std::string name = next();
            // Both slots are complete before a thread starts, and each thread touches only its own
            // slot, so no lock is needed.
            slots[0] = makeSlot("0", "log", name, "1.0", 1, true);
            slots[1] = makeSlot("1", "log", name, "2.0", 1, true);
            // Both threads spin on this flag, so the two creates start almost together however
            // long the second thread took to start.
            std::atomic<bool> go{false};
            std::thread first([&] {
                while (!go) std::this_thread::yield();
                create(library, slots[0], "0");
            });
            std::thread second([&] {
                while (!go) std::this_thread::yield();
                create(library, slots[1], "1");
            });
            go = true;
            first.join();
            second.join();
        } else if (command == "open") {
            const std::string slotId = next();
            Slot& slot = slots.at(std::stoul(slotId));
            say("open " + slotId + " " + (slot.service ? std::to_string(slot.service->openDesktopApp()) : "noobject"));
        } else if (command == "timedopen") {
            // As open, with how long the call held the product's thread.
            const std::string slotId = next();
            Slot& slot = slots.at(std::stoul(slotId));
            const Clock::time_point start = Clock::now();
            const std::string result = slot.service ? std::to_string(slot.service->openDesktopApp()) : "noobject";
            say("timedopen " + slotId + " " + result + " " + std::to_string(msSince(start)));
        } else if (command == "shutdown") {
            const std::string slotId = next();
            Slot& slot = slots.at(std::stoul(slotId));
            say("shutdown " + slotId + " " + (slot.service ? std::to_string(slot.service->shutdown()) : "noobject"));
        } else if (command == "release") {
            const std::string slotId = next();
            Slot& slot = slots.at(std::stoul(slotId));
            if (!slot.service) {
                say("release " + slotId + " noobject");
                // Goes on with the next command; i already stands on the slot number.
                continue;
            }
            const Clock::time_point start = Clock::now();
            const std::uint32_t left = slot.service->release();
            // Cleared whatever count was left, so later commands see no object and the library can
            // be unloaded at the end.
            slot.service = nullptr;
            say("release " + slotId + " " + std::to_string(left) + " " + std::to_string(msSince(start)));
        } else if (command == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(next())));
        } else if (command == "waitfile") {
            const std::string path = next();
            const Clock::time_point start = Clock::now();
            // Gives up silently after 90 s and runs the next command either way.
            while (!std::filesystem::exists(path) && Clock::now() - start < std::chrono::seconds(90))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (command == "waitlog") {
            const std::string fragment = next();
            const bool found = waitForLogged(fragment, std::chrono::milliseconds(std::stoi(next())));
            say(std::string("waitlog ") + (found ? "found" : "missing"));
        } else if (command == "touch") {
            // Tells a waiting test that the commands before it are done.
            std::FILE* file = std::fopen(next().c_str(), "w");
            if (file) std::fclose(file);
        } else if (command == "hostlog") {
            // The product's own logging, set up before the library is used.
            hostLogger = std::make_shared<spdlog::logger>("host", std::make_shared<spdlog::sinks::ostream_sink_mt>(hostLogText));
            spdlog::set_default_logger(hostLogger);
            spdlog::info("host line before");
        } else if (command == "hostcheck") {
            spdlog::info("host line after");
            // Compares the logger objects themselves: a library that set its default logger in a
            // registry shared with the product would show here as "replaced".
            say(std::string("host default ") + (spdlog::default_logger() == hostLogger ? "own" : "replaced"));
            say(std::string("host registry client ") + (spdlog::get("client") ? "present" : "absent"));
            const std::string text = hostLogText.str();
            const bool bothLines = text.find("host line before") != std::string::npos &&
                                   text.find("host line after") != std::string::npos;
            const bool libraryLines = text.find("Initialising client") != std::string::npos;
            say(std::string("host sink ") + (bothLines ? "own-lines" : "missing-lines") + " " +
                (libraryLines ? "library-lines" : "no-library-lines"));
        } else if (command == "derrin") {
            const std::string path = next();
            derrinInfo = std::make_unique<ApplicationInfo>(next(), "1.0", 1, true);
            derrinHandle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            auto createSession = derrinHandle ? reinterpret_cast<CreateBrannorRuntimeServiceFunction>(
                                                    ::dlsym(derrinHandle, "CreateBrannorRuntimeService"))
                                              : nullptr;
            derrinSession = createSession ? createSession(nullptr, derrinInfo.get()) : nullptr;
            say(std::string("derrin ") + (derrinSession ? "ok" : "null"));
        } else if (command == "derrinend") {
            if (derrinSession) {
                // The session is ended and released before its library is closed, because the code
                // of release lies in that library.
                derrinSession->endSession();
                derrinSession->release();
                derrinSession = nullptr;
                ::dlclose(derrinHandle);
            }
            say("derrinend");
        } else if (command == "threads") {
            // The threads of this process: the product's and those the libraries left.
            std::size_t count = 0;
            // Linux keeps one entry here for each thread, the calling one included, so a process
            // with nothing but its main thread prints 1.
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
            say("threads " + std::to_string(count));
        } else if (command == "pid") {
            say("pid " + std::to_string(::getpid()));
        } else if (command == "reapall") {
            reapAllChildren();
        } else if (command == "ignorechld") {
            // With SIGCHLD ignored the kernel removes ended children itself, and a waitpid for one
            // of them fails with ECHILD instead of giving its status.
            std::signal(SIGCHLD, SIG_IGN);
        } else if (command == "inlog") {
            Slot& slot = slots.at(std::stoul(next()));
            const bool release = next() == "release";
            // A slot with the shared context has no context of its own, so nothing is armed for
            // it.
            if (slot.context && slot.service) slot.context->actInLog(slot.service, release);
        } else if (command == "waitinlog") {
            const std::string slotId = next();
            Slot& slot = slots.at(std::stoul(slotId));
            // Without a context of its own the slot gives "timeout" at once, with no wait.
            const bool acted = slot.context && waitFor([&] { return slot.context->actedInLog(); });
            say("waitinlog " + slotId + " " + (acted ? "acted" : "timeout"));
            // The callback has given up the reference this slot held. The pointer is cleared here,
            // on the main thread, so that no later command uses it and the slot counts as released
            // at the end.
            if (acted && slot.context->releasedInLog()) slot.service = nullptr;
        } else if (command == "slowlog") {
            Slot& slot = slots.at(std::stoul(next()));
            const int ms = std::stoi(next());
            const std::string text = next();
            if (slot.context) slot.context->slowInLog(ms, text);
        } else if (command == "waitslow") {
            const std::string slotId = next();
            Slot& slot = slots.at(std::stoul(slotId));
            const bool begun = slot.context && waitFor([&] { return slot.context->slowCallBegun(); });
            say("waitslow " + slotId + " " + (begun ? "begun" : "timeout"));
        } else if (command == "forget") {
            // The product frees its host context once the service is released.
            slots.at(std::stoul(next())).context.reset();
        } else if (command == "refs") {
            const std::string slotId = next();
            Slot& slot = slots.at(std::stoul(slotId));
            say("refs " + slotId + " " + (slot.context ? std::to_string(slot.context->references()) : "none"));
        } else {
            say("unknown command " + command);
            return 2;
        }
    }
    // A product unloads the library once it has released everything.
    if (std::all_of(slots.begin(), slots.end(), [](const Slot& s) { return s.service == nullptr; })) ::dlclose(handle);
    say("done");
    return 0;
}
