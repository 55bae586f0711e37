/*
 * Carries the fixture for the library tests: it copies a scripted service to the place for the
 * real one, starts a host process with a library and a list of commands, and collects what both
 * leave behind. The host's side comes back as the lines and exit code of a HostRun. The service's
 * side is a record file, read afresh at each question; its "pid " lines also tell which processes
 * to kill or wait for. So the record may be removed only once those processes are dealt with.
 */
#include "CorlinTestSupport.h"

#include "ProgramProcesses.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iterator>

namespace Brannor::Velk::Testing {

namespace fs = std::filesystem;

// A newline ends a line and does not begin another: "a\n" gives one entry, "a\n\nb" gives "a", ""
// and "b", and empty text gives none. A last line without a newline is kept.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

namespace {

// Gone, or a zombie that its parent has not reaped yet and none of whose threads is still
// exiting (a leader shows Z before the others have let go of the sockets): its sockets are closed.
bool processEnded(int pid) {
    const std::optional<ProcessStat> stat = processStat(pid);
    if (!stat) return true;
    if (stat->state != 'Z') return false;
    std::error_code ec;
    const auto threads =
        std::distance(fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec), fs::directory_iterator());
    // An error means that the process vanished after its state was read, which is an end as well.
    // The zombie leader is still listed as a task, so a count of 1 is the leader alone, while 3
    // means that two other threads remain.
    return ec || threads <= 1;
}

}  // namespace

bool waitForFile(const std::string& path, std::chrono::milliseconds limit) {
    return waitUntil([&] { return fs::exists(path); }, limit);
}

bool HostRun::has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

std::vector<std::string> HostRun::starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

CorlinLibraryTest::CorlinLibraryTest() {
    recordFile = env.root() + "/service-record.txt";
    env.setVariable("VELK_SCRIPTED_SERVICE_RECORD", recordFile);
    env.setVariable("VELK_TEST_CLIENT_TIMINGS", std::nullopt);
}

// Runs even when an ASSERT left the test early. The members are destroyed after this body, so the
// record can still be read here.
CorlinLibraryTest::~CorlinLibraryTest() { killServices(); }

void CorlinLibraryTest::stageService(const std::string& mode) {
    const fs::path target = fs::path(env.programRoot()) / "Brannor" / "Qorvane" / "Hollin";
    fs::create_directories(target.parent_path());
    // A new file renamed into place: an earlier stand-in may still be running from the old one, and
    // opening a running program for writing fails with "Text file busy".
    const fs::path staged = target.string() + ".new";
    // copy_file without options fails if its target exists, so a leftover copy has to go first.
    fs::remove(staged);
    fs::copy_file(SCRIPTED_SERVICE, staged);
    fs::rename(staged, target);
    env.setVariable("VELK_SCRIPTED_SERVICE_MODE", mode);
}

void CorlinLibraryTest::useQuickTimings(const std::string& timings) {
    env.setVariable("VELK_TEST_CLIENT_TIMINGS", timings);
}

std::unique_ptr<PeerProcess> CorlinLibraryTest::startHost(const std::vector<std::string>& commands,
                                                         bool testTimings) {
    std::vector<std::string> args{testTimings ? TEST_TIMINGS_LIBRARY : LIBRARY_UNDER_TEST};
    // The host takes the library's path as its first argument and the commands after it, in the
    // order in which they are to run.
    args.insert(args.end(), commands.begin(), commands.end());
    return std::make_unique<PeerProcess>(TEST_HOST, args, env.root());
}

HostRun CorlinLibraryTest::finish(PeerProcess& host, std::chrono::milliseconds limit) {
    HostRun run;
    // The started service does not hold the host's output: it runs with /dev/null.
    run.lines = splitLines(host.readAll(limit));
    // Waiting comes after reading: a host with more output than a pipe holds could not exit while
    // nobody reads. The check below is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    run.exitCode = host.wait(std::chrono::seconds(10));
    // A host ends normally whatever the library did; a sanitizer report ends it otherwise.
    EXPECT_EQ(std::optional<int>(0), run.exitCode) << "host output:\n" << [&] {
        // Built only when the check fails, with each line cut to 200 characters.
        std::string text;
        for (const auto& line : run.lines) text += line.substr(0, 200) + "\n";
        return text;
    }();
    return run;
}

HostRun CorlinLibraryTest::runHost(const std::vector<std::string>& commands, bool testTimings,
                                   std::chrono::milliseconds limit) {
    auto host = startHost(commands, testTimings);
    return finish(*host, limit);
}

std::vector<std::string> CorlinLibraryTest::record() const { return splitLines(readFile(recordFile)); }

bool CorlinLibraryTest::waitForRecord(const std::function<bool(const std::vector<std::string>&)>& condition,
                                      std::chrono::milliseconds limit) const {
    return waitUntil([&] { return condition(record()); }, limit);
}

std::size_t CorlinLibraryTest::countRecord(const std::string& prefix) const {
    const auto lines = record();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

void CorlinLibraryTest::killServices() {
    for (const auto& line : record()) {
        if (line.rfind("pid ", 0) != 0) continue;
        const int pid = std::atoi(line.c_str() + 4);
        // atoi gives 0 for text that is no number, and kill takes 0 or a negative number as a
        // group of processes, the tests' own among them.
        if (pid > 0) ::kill(pid, SIGKILL);
    }
}

// Also true when the record names no process at all.
bool CorlinLibraryTest::servicesEnded() const {
    for (const auto& line : record()) {
        if (line.rfind("pid ", 0) != 0) continue;
        const int pid = std::atoi(line.c_str() + 4);
        if (pid > 0 && !processEnded(pid)) return false;
    }
    return true;
}

// Swaps the service under a running host, with files as signals: killed tells the host that the
// old service is gone, callsDone is its answer, and restarted lets it go on. The old processes are
// found through the record, so they must have ended before it is removed.
std::unique_ptr<PeerProcess> CorlinLibraryTest::killAndRestartService(const std::string& killed,
                                                                     const std::string& callsDone,
                                                                     const std::string& restarted) {
    killServices();
    EXPECT_TRUE(waitUntil([&] { return servicesEnded(); }, std::chrono::seconds(30)));
    writeFile(killed, "");
    EXPECT_TRUE(waitForFile(callsDone));
    // Leaves no "ready" of the old service, which would end the wait below at once.
    fs::remove(recordFile);
    stageService();
    auto service = std::make_unique<PeerProcess>(SCRIPTED_SERVICE, std::vector<std::string>{}, env.root());
    const bool ready = waitForRecord([](const std::vector<std::string>& lines) {
        return std::find(lines.begin(), lines.end(), "ready") != lines.end();
    });
    // Written even if the service never got ready, so that the host is not left waiting; the
    // caller learns of it by the null result.
    writeFile(restarted, "");
    return ready ? std::move(service) : nullptr;
}

std::string CorlinLibraryTest::clientsLogFolder() const {
    return env.dataHome() + "/Brannor/Qorvane/Logs/Clients";
}

std::vector<std::string> CorlinLibraryTest::clientLogFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code a missing folder gives an empty list instead of an exception. Directory
    // order is unspecified, hence the sort.
    for (const auto& entry : fs::directory_iterator(clientsLogFolder(), ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace Brannor::Velk::Testing
