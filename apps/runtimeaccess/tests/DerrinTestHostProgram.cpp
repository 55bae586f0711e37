// A product of the runtime access library: loads it with dlopen, implements the application info,
// the content request and the callbacks, runs the commands of its command line and prints what it
// receives, one line each.
//
// Commands: init | exit | create <callbacks: none|both|content> <name> <version> | content <n>
// | version <n> | nullcontent | parallel <n> | wait <results> <ms> | end | release | views
// | keep | readkept | reenter | sleep <ms> | waitfile <path> | endinside | releaseinside
// | timed <content|version> | hugecontent <bytes> | touch <path> | slow <ms>
// | burst <threads> <n each> <content|version>
#include "velk/Derrin.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Brannor::Velk;
using namespace Brannor::BrannorRuntimeAccess;
using Clock = std::chrono::steady_clock;

namespace {

// The main thread, the burst workers and the library's callback thread may print at the same time;
// the lock keeps each line whole.
std::mutex outputMutex;
// Set at the start of main, before the library is loaded, so a callback on another thread reads a
// value that no longer changes.
std::thread::id mainThread;

void say(const std::string& line) {
    std::lock_guard lock(outputMutex);
    std::fprintf(stdout, "%s\n", line.c_str());
    // Flushing after each line lets a test read it while the host is still running, and keeps it
    // if the process crashes later.
    std::fflush(stdout);
}

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const char* where() { return std::this_thread::get_id() == mainThread ? "main" : "other"; }

// Owned by main, not by its reference count: addRef and release return a fixed 1 and free nothing.
// The texts it hands out point into its own strings, so it has to outlive the session.
class ApplicationInfo final : public IClientApplicationInfo {
public:
    ApplicationInfo(std::string name, std::string version) : name_(std::move(name)), version_(std::move(version)) {}
    OrbaseResult queryInterface(const OrbaseIID&, void** out) override {
        if (out) *out = nullptr;
        return kOrbaseNoInterface;
    }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    const char* getApplicationName() override { return name_.c_str(); }
    const char* getApplicationVersion() override { return version_.c_str(); }
    std::int32_t getRequiredApiVersion() override { return 1; }
    bool allowsMultipleInstances() override { return false; }

private:
    std::string name_, version_;
};

// Lives on the stack of main, so its reference count is a fixed 1 as well. The getters only read,
// which lets several threads submit the same object at once.
class ContentRequest final : public IAtrionContentRequest {
public:
    explicit ContentRequest(bool nulls, std::string value = "atlas-pro") : nulls_(nulls), value_(std::move(value)) {}
    OrbaseResult queryInterface(const OrbaseIID&, void** out) override {
        if (out) *out = nullptr;
        return kOrbaseNoInterface;
    }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    const char* getCompany() override { return text("Brannor"); }
    const char* getApplicationName() override { return text("Atlas"); }
    const char* getApplicationDerivate() override { return text("Pro"); }
    const char* getApplicationVersion() override { return text("7.1"); }
    const char* getLanguage() override { return text("en"); }
    const char* getLicenseType() override { return text("full"); }
    const char* getValue() override { return text(value_.c_str()); }

private:
    // One switch for all getters: with nulls_ set, every text of the request is null while the
    // request object itself remains valid.
    const char* text(const char* value) const { return nulls_ ? nullptr : value; }
    bool nulls_;
    std::string value_;
};

// create fills these three and releaseSession clears them. Each of the two services is a view of
// the session that holds a reference of its own.
IClientSession* session = nullptr;
IAtrionContentService* contentService = nullptr;
IVersionCheckerService* versionService = nullptr;
// Set once the session was released from inside a callback: the main thread no longer uses it.
std::atomic<bool> releasedInside{false};

// Releases the views and the session; returns what the session's release returned.
std::uint32_t releaseSession() {
    // The views go first, so that the count returned by the session's release covers what is left
    // after all of the host's references. The session must not be null here.
    if (contentService) contentService->release();
    if (versionService) versionService->release();
    contentService = nullptr;
    versionService = nullptr;
    const std::uint32_t left = session->release();
    session = nullptr;
    return left;
}

// One object serves both callback interfaces and is owned by main, so a count of zero deletes
// nothing. Without withVersion_ it denies the version interface, as a product does that takes only
// content results.
class Callbacks final : public IAtrionContentDownloadCallback, public IVersionCheckCallback {
public:
    explicit Callbacks(bool withVersion) : withVersion_(withVersion) {}
    OrbaseResult queryInterface(const OrbaseIID& iid, void** out) override {
        // Without a place to store the pointer nothing can be returned. In all other cases the
        // output is cleared first, so a refusal leaves null behind.
        if (!out) return kOrbaseInvalidArgument;
        *out = nullptr;
        if (iid == IAtrionContentDownloadCallback::iid || iid == IOrbase::iid) {
            *out = static_cast<IAtrionContentDownloadCallback*>(this);
        } else if (withVersion_ && iid == IVersionCheckCallback::iid) {
            *out = static_cast<IVersionCheckCallback*>(this);
        } else {
            return kOrbaseNoInterface;
        }
        // A pointer handed out counts as a new reference, which the receiver has to give back with
        // release.
        ++refs;
        return kOrbaseOk;
    }
    std::uint32_t addRef() override { return ++refs; }
    std::uint32_t release() override { return --refs; }

    OrbaseResult onAtrionContentDownloadResult(IAtrionContentDownloadResult* result) override {
        // The delay comes before any output and before the count, so a slow callback also reports
        // late.
        takeTime();
        say("content " + std::to_string(result->getStatus()) + " " + result->getValue() + " thread=" + where());
        // exchange reads and clears the flag in one step, so the command affects only one
        // callback.
        if (keepNext.exchange(false)) {
            // The reference is taken before the callback returns, after which the library is free
            // to drop its own.
            result->addRef();
            kept = result;
        }
        // Ending comes before releasing, because releaseSession sets session to null.
        if (endInside.exchange(false)) say("inside-end " + std::to_string(session->endSession()));
        if (releaseInside.exchange(false)) {
            // The release runs first, while the argument is built, and the line is printed
            // afterwards. The library therefore sees its last reference go while this callback is
            // still on the stack.
            say("inside-release " + std::to_string(releaseSession()));
            releasedInside = true;
        }
        // The release above may have cleared versionService, hence the second condition.
        if (reenter.exchange(false) && versionService) {
            versionService->startVersionCheck("linux", "1.0", "from-callback");
            say("reentered");
        }
        // Counted last, so that once wait sees the number, this callback's lines are printed and a
        // kept result is stored.
        ++results;
        return 0;
    }
    OrbaseResult onVersionCheckResult(IVersionCheckResult* maintenance, IVersionCheckResult* major) override {
        takeTime();
        // Empty texts still get their separators, so a failed check prints "version", five spaces
        // and the thread field.
        say(std::string("version ") + maintenance->getVersion() + " " + maintenance->getData() + " " +
            major->getVersion() + " " + major->getData() + " thread=" + where());
        ++results;
        return 0;
    }

    // Starts at 1 for the reference that main itself holds.
    std::atomic<int> refs{1};
    // Never reset: each wait command names the total since create, not the number of new results.
    std::atomic<int> results{0};
    std::atomic<bool> keepNext{false};
    std::atomic<bool> reenter{false};
    std::atomic<bool> endInside{false};
    std::atomic<bool> releaseInside{false};
    std::atomic<int> slowMs{0};  // how long each callback takes
    // Written on the callback's thread and read by readkept on the main thread, so a wait for the
    // result belongs between the two.
    IAtrionContentDownloadResult* kept = nullptr;

private:
    void takeTime() const {
        if (const int ms = slowMs.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    bool withVersion_;
};

}  // namespace

int main(int argc, char** argv) {
    mainThread = std::this_thread::get_id();
    if (argc < 2) return 2;
    // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here and
    // not in the middle of a command. RTLD_LOCAL keeps its symbols out of later lookups by other
    // libraries.
    void* handle = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        say(std::string("dlopen failed ") + ::dlerror());
        return 2;
    }
    auto create = reinterpret_cast<CreateBrannorRuntimeServiceFunction>(::dlsym(handle, "CreateBrannorRuntimeService"));
    auto init = reinterpret_cast<bool (*)()>(::dlsym(handle, "InitDll"));
    auto exitDll = reinterpret_cast<bool (*)()>(::dlsym(handle, "ExitDll"));
    if (!create || !init || !exitDll) return 2;

    // Declared outside the loop because the session may use both objects until it is released.
    // Another create would replace them, so it must not come while a session is open.
    std::unique_ptr<Callbacks> callbacks;
    std::unique_ptr<ApplicationInfo> info;
    ContentRequest request(false);
    ContentRequest nullRequest(true);

    // argv[1] is the library's path, so the commands start at index 2.
    std::vector<std::string> args(argv + 2, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& command = args[i];
        // Advances i past the argument it returns, so calls must be separate statements in the
        // order of the command line. A missing argument becomes an empty string, on which stoi
        // throws.
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (command == "init") {
            say(std::string("init ") + (init() ? "true" : "false"));
        } else if (command == "exit") {
            say(std::string("exit ") + (exitDll() ? "true" : "false"));
        } else if (command == "create") {
            const std::string kind = next();
            const std::string name = next();
            const std::string version = next();
            if (kind != "none") callbacks = std::make_unique<Callbacks>(kind == "both");
            info = std::make_unique<ApplicationInfo>(name, version);
            // The class reaches IOrbase through two interfaces, so the cast names the one to go
            // through. With "none" the library is given a null host.
            IOrbase* host = callbacks ? static_cast<IAtrionContentDownloadCallback*>(callbacks.get()) : nullptr;
            session = create(host, info.get());
            say(std::string("create ") + (session ? "ok" : "null"));
            if (session) {
                void* found = nullptr;
                // A successful query adds a reference, which releaseSession later gives back. An
                // interface that is refused leaves its view null.
                if (session->queryInterface(IAtrionContentService::iid, &found) == kOrbaseOk)
                    contentService = static_cast<IAtrionContentService*>(found);
                if (session->queryInterface(IVersionCheckerService::iid, &found) == kOrbaseOk)
                    versionService = static_cast<IVersionCheckerService*>(found);
            }
        } else if (command == "content" || command == "version") {
            const int count = std::stoi(next());
            for (int n = 0; n < count; ++n) {
                const OrbaseResult r = command == "content" ? contentService->startAtrionContentDownload(&request)
                                                            : versionService->startVersionCheck("linux", "1.0", "atlas");
                // The callback may run on its own thread before this line is printed, so its
                // position relative to the result lines is not fixed.
                say(command + "-started " + std::to_string(r));
            }
        } else if (command == "timed") {
            // One request, and how long the call held the product's thread.
            const std::string kind = next();
            const Clock::time_point start = Clock::now();
            const OrbaseResult r = kind == "content" ? contentService->startAtrionContentDownload(&request)
                                                     : versionService->startVersionCheck("linux", "1.0", "atlas");
            say("timed " + kind + " " + std::to_string(r) + " " + std::to_string(msSince(start)));
        } else if (command == "hugecontent") {
            // The request is destroyed when this branch ends, so this depends on the library
            // reading its texts during the call.
            ContentRequest huge(false, std::string(std::stoul(next()), 'v'));
            const Clock::time_point start = Clock::now();
            const OrbaseResult r = contentService->startAtrionContentDownload(&huge);
            say("hugecontent " + std::to_string(r) + " " + std::to_string(msSince(start)));
        } else if (command == "nullcontent") {
            // The language does not fix the order in which these three calls run; the place in the
            // printed line tells which result belongs to which call.
            say("nullcontent-started " + std::to_string(contentService->startAtrionContentDownload(&nullRequest)) + " " +
                std::to_string(contentService->startAtrionContentDownload(nullptr)) + " " +
                std::to_string(versionService->startVersionCheck(nullptr, nullptr, nullptr)));
        } else if (command == "parallel") {
            const int count = std::stoi(next());
            // Two threads each submit count pairs, so parallel 10 makes 2 * 10 * 2 = 40 requests.
            // The started lines are left out, and only the results are printed.
            auto submit = [&] {
                for (int n = 0; n < count; ++n) {
                    contentService->startAtrionContentDownload(&request);
                    versionService->startVersionCheck("linux", "1.0", "atlas");
                }
            };
            std::thread a(submit), b(submit);
            a.join();
            b.join();
            say("parallel-started");
        } else if (command == "burst") {
            // Requests back to back from several threads; how long the calls took.
            const int threads = std::stoi(next());
            const int each = std::stoi(next());
            // Any word other than "content" means version checks.
            const bool content = next() == "content";
            const Clock::time_point start = Clock::now();
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t) {
                workers.emplace_back([&] {
                    for (int n = 0; n < each; ++n) {
                        if (content)
                            contentService->startAtrionContentDownload(&request);
                        else
                            versionService->startVersionCheck("linux", "1.0", "atlas");
                    }
                });
            }
            // The workers refer to locals of this branch, so they must be joined before it ends.
            // The time printed below includes starting and joining them.
            for (std::thread& worker : workers) worker.join();
            say("burst-started " + std::to_string(msSince(start)));
        } else if (command == "slow") {
            callbacks->slowMs = std::stoi(next());
        } else if (command == "touch") {
            // Tells a waiting test that the commands before it are done.
            std::FILE* file = std::fopen(next().c_str(), "w");
            if (file) std::fclose(file);
        } else if (command == "wait") {
            // Polls every 5 ms until the total is reached or the time is up, and then prints the
            // count it has, without calling a shortfall an error. With 0 ms it reports the current
            // count at once.
            const int wanted = std::stoi(next());
            const int ms = std::stoi(next());
            const Clock::time_point start = Clock::now();
            while (callbacks && callbacks->results < wanted && Clock::now() - start < std::chrono::milliseconds(ms))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            say("results " + std::to_string(callbacks ? callbacks->results.load() : 0));
        } else if (command == "keep") {
            callbacks->keepNext = true;
        } else if (command == "reenter") {
            callbacks->reenter = true;
        } else if (command == "endinside") {
            // Arms both flags; the callback handles the end first and the release second, within
            // the same call.
            callbacks->endInside = true;
            callbacks->releaseInside = true;
        } else if (command == "releaseinside") {
            callbacks->releaseInside = true;
        } else if (command == "readkept") {
            if (callbacks && callbacks->kept) {
                say(std::string("kept ") + std::to_string(callbacks->kept->getStatus()) + " " + callbacks->kept->getValue());
                // Gives back the reference taken in the callback and prints what is left. The
                // pointer must not be used afterwards, so it is cleared.
                say("kept-release " + std::to_string(callbacks->kept->release()));
                callbacks->kept = nullptr;
            } else {
                say("kept none");
            }
        } else if (command == "views") {
            void* a = nullptr;
            void* b = nullptr;
            void* c = nullptr;
            // Starts out as a valid address, so that a null afterwards proves the failed query
            // cleared it.
            void* d = &a;
            const OrbaseResult ra = session->queryInterface(IOrbase::iid, &a);
            const OrbaseResult rb = session->queryInterface(IClientSession::iid, &b);
            const OrbaseResult rc = session->queryInterface(IVersionCheckerService::iid, &c);
            const OrbaseResult rd = session->queryInterface(IAtrionContentDownloadResult::iid, &d);
            // The base interface and the session interface must both give the session's own
            // pointer, while asking for the version service again must give the view that create
            // stored.
            say("views " + std::to_string(ra) + " " + std::to_string(rb) + " " + std::to_string(rc) + " " +
                std::to_string(static_cast<std::uint32_t>(rd)) + " same=" + (a == b && a == session ? "yes" : "no") +
                " other=" + (c != a && c == versionService ? "yes" : "no") + " null=" + (d == nullptr ? "yes" : "no"));
            // The new references are returned, with c last. Its printed count of 3 therefore
            // covers the session and the two views still held.
            static_cast<IOrbase*>(a)->release();
            static_cast<IOrbase*>(b)->release();
            say("views-release " + std::to_string(static_cast<IOrbase*>(c)->release()));
        } else if (command == "end") {
            const Clock::time_point start = Clock::now();
            // Ending does not release anything: the three pointers stay valid until the release
            // command.
            const OrbaseResult r = session->endSession();
            say("end " + std::to_string(r) + " " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
        } else if (command == "release") {
            say("release " + std::to_string(releaseSession()));
        } else if (command == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(next())));
        } else if (command == "waitfile") {
            const std::string path = next();
            // After 90 s the host goes on without an error, so a test that never creates the file
            // sees wrong results instead of a hang.
            const Clock::time_point start = Clock::now();
            while (!std::filesystem::exists(path) && Clock::now() - start < std::chrono::seconds(90))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            // Stops with code 2 and without the line "done", so a misspelt command cannot pass as
            // a finished run.
            say("unknown command " + command);
            return 2;
        }
    }
    // A session released inside a callback may still be ending on the library's thread.
    if (!session && !releasedInside) ::dlclose(handle);
    // Printed after the library may have been unloaded, so in a run that released its session
    // normally this line also shows that the unloading went through.
    say("done");
    return 0;
}
