/*
 * Runs the client access library in separate host processes against a scripted service and checks
 * both sides of the exchange. A host gets a list of commands and prints a line for each result,
 * which HostRun collects; the service writes what it receives to a record file. Tests that need an
 * order between processes wait for a record line or let the host wait for a file. The cases cover
 * connecting, version limits, an unreachable or vanished service, keep-alive, odd names and
 * start-up failures.
 */
#include "CorlinTestSupport.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

// Searching backwards from position 0 can match only at the start of a line, so this is a prefix
// test; the rest of the line may vary.
bool contains(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Gives -1 when no line matches, so callers can test both for absence and for the order of two
// lines.
std::ptrdiff_t indexOf(const std::vector<std::string>& lines, const std::string& prefix) {
    auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    return it == lines.end() ? -1 : it - lines.begin();
}

// The sender ID of the first connect in the record.
std::string firstSender(const std::vector<std::string>& record) {
    // The word connect and its space take eight characters, so the sender starts at index 8 and
    // runs to the next space.
    for (const auto& line : record)
        if (line.rfind("connect ", 0) == 0) return line.substr(8, line.find(' ', 8) - 8);
    return {};
}

}  // namespace

TEST_F(CorlinLibraryTest, StartsTheServiceConnectsAndDisconnects) {
    stageService();
    const std::string go = env.root() + "/second-done";
    // The first host keeps its connection until the second one has connected to the same service.
    auto first = startHost({"create", "0", "log", "Product", "1.0", "1", "false", "open", "0", "waitfile", go,
                            "release", "0"});
    // The first host must be connected and have made its call before the second starts; otherwise
    // the two could race to start the service.
    ASSERT_TRUE(waitForRecord([](const auto& r) { return contains(r, "openQOR "); }));
    // The second host needs version 6, the highest accepted, and calls shutdown twice and then
    // open, to show what a client still answers after it has disconnected.
    const HostRun second = runHost({"create", "0", "none", "Other", "2.0", "6", "true", "shutdown", "0", "shutdown",
                                    "0", "open", "0", "release", "0"});
    writeFile(go, "");
    const HostRun firstRun = finish(*first);

    EXPECT_EQ(1u, firstRun.starting("create 0 ok").size());
    EXPECT_TRUE(firstRun.has("open 0 0"));
    EXPECT_EQ(1u, firstRun.starting("release 0 0").size());
    EXPECT_EQ(1u, second.starting("create 0 ok").size());
    EXPECT_TRUE(second.has("shutdown 0 0"));
    // VelkAccess::shutdown returns 0 for the repeated call too, although the implementation
    // returns early because it is no longer initialised.
    EXPECT_EQ(2u, second.starting("shutdown 0 0").size());
    EXPECT_TRUE(second.has("open 0 1"));  // after the shutdown

    const auto lines = record();
    EXPECT_EQ(1u, countRecord("pid "));  // one service for both hosts
    EXPECT_EQ(2u, countRecord("connect "));
    EXPECT_EQ(2u, countRecord("disconnect "));  // one per host: the second shutdown sends nothing
    EXPECT_EQ(1u, countRecord("openQOR "));
    const std::string sender = firstSender(lines);
    EXPECT_EQ(0u, sender.rfind("ipc://Product1.0", 0));
    // The prefix with name and version has 16 characters and 32 more follow, so the whole sender
    // is 48 long.
    EXPECT_EQ(std::string("ipc://Product1.0").size() + 32, sender.size());
    EXPECT_TRUE(contains(lines, "connect " + sender + " Product1.0 0 "));
    EXPECT_TRUE(contains(lines, "openQOR " + sender));
    EXPECT_TRUE(contains(lines, "disconnect " + sender + " 0"));
    EXPECT_TRUE(contains(lines, "connect ipc://Other2.0"));
    EXPECT_TRUE(contains(lines, "disconnect ipc://Other2.0"));
}

TEST_F(CorlinLibraryTest, RequiredApiVersionAboveSixAsksForTheWarningAndGivesNull) {
    stageService();
    struct Case {
        const char* api;
        bool object;
    };
    // Only a version above 6 is refused, so 0 and -1 connect like 6 does.
    for (const Case& c : {Case{"7", false}, Case{"6", true}, Case{"0", true}, Case{"-1", true}}) {
        // Each case starts without a record or a running service, so the positions compared below
        // come from this run alone.
        std::filesystem::remove(recordFile);
        killServices();
        const HostRun run = runHost({"create", "0", "none", "Product", "1.0", c.api, "false", "release", "0"});
        EXPECT_EQ(1u, run.starting(std::string("create 0 ") + (c.object ? "ok" : "null")).size()) << c.api;
        const auto lines = record();
        const auto warning = indexOf(lines, "minimumVersionWarning ipc://Product1.0");
        const auto disconnect = indexOf(lines, "disconnect ipc://Product1.0");
        // Both outcomes end in a disconnect: the accepted client is released by the host, the
        // refused one by the guard in createClientService.
        EXPECT_GE(disconnect, 0) << c.api;
        if (c.object) {
            EXPECT_EQ(-1, warning) << c.api;
        } else {
            EXPECT_GE(warning, 0);
            // The warning needs the connection, so it has to arrive before the disconnect that the
            // release causes.
            EXPECT_LT(warning, disconnect);
        }
    }
}

TEST_F(CorlinLibraryTest, ServiceThatCannotBeReachedGivesNullWithinTheBound) {
    useQuickTimings("pingBudgetMs=1500,serviceStartMs=3000,replyMs=500");
    // The missing mode comes first, while this test has not yet staged a program; the later modes
    // each stage their own.
    for (const char* mode : {"missing", "exit", "never-answer", "no-lock"}) {
        killServices();
        std::filesystem::remove(recordFile);
        if (std::string(mode) != "missing") stageService(mode);
        const auto start = std::chrono::steady_clock::now();
        const HostRun run = runHost({"create", "0", "log", "Product", "1.0", "1", "false"}, true);
        // The shortened waits add up to 5 s, so 40 s leaves ample room for a slow machine and
        // still catches a wait without end.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 40s) << mode;
        EXPECT_EQ(1u, run.starting("create 0 null").size()) << mode;
        // The error text of the failed initialisation comes last (a missing program is also named).
        const auto errors = run.starting("log 0 3 ");
        ASSERT_FALSE(errors.empty()) << mode;
        EXPECT_NE(std::string::npos, errors.back().find("ERROR: ")) << mode;
        // A host that left no exit code counts as -1 and fails here, so a null result does not
        // hide a crash.
        EXPECT_EQ(0, run.exitCode.value_or(-1)) << mode;
    }
}

TEST_F(CorlinLibraryTest, NoServiceAtAllGivesTheStartErrorOfTheShippedLibrary) {
    // Without a program file the start fails at once; no shortened waits are needed.
    const HostRun run = runHost({"create", "0", "log", "Product", "1.0", "1", "false"});
    EXPECT_EQ(1u, run.starting("create 0 null").size());
    const auto errors = run.starting("log 0 3 ");
    // The first error comes from the attempt to launch, the second from VelkAccess::initialise,
    // which logs the result before it detaches the log target.
    ASSERT_EQ(2u, errors.size());
    EXPECT_NE(std::string::npos, errors.front().find("Can't launch exe as path not found: "));
    EXPECT_NE(std::string::npos, errors.back().find("ERROR: Error starting Hollin"));
}

TEST_F(CorlinLibraryTest, KeepAlivePingsAtItsPeriodAndStopsWithTheService) {
    useQuickTimings("keepAliveMs=300");
    stageService();
    const std::string go = env.root() + "/go";
    auto host = startHost({"create", "0", "none", "Product", "1.0", "1", "false", "waitfile", go, "release", "0"}, true);
    ASSERT_TRUE(waitForRecord([](const auto& r) { return contains(r, "connect "); }));
    const auto connected = std::chrono::steady_clock::now();
    // Pings already recorded are left out, so the three awaited below have to come after this
    // point.
    const std::size_t before = countRecord("ping ");
    ASSERT_TRUE(waitForRecord([&](const auto&) { return countRecord("ping ") >= before + 3; }));
    // Three periods of 300 ms make about 900 ms; the lower limit of 800 ms allows for the delay
    // between the connect and its being noticed here.
    EXPECT_GE(std::chrono::steady_clock::now() - connected, 800ms);

    // The service goes: the worker ends at its next check and pings no later service.
    killServices();
    // One second holds three periods of 300 ms, so a check falls into it, finds the predicate
    // false and ends the worker for good.
    std::this_thread::sleep_for(1s);
    std::filesystem::remove(recordFile);
    stageService();
    {
        PeerProcess laterService(SCRIPTED_SERVICE, {}, env.root());
        // Waiting until the service is ready keeps its start-up out of the time in which pings are
        // counted.
        ASSERT_TRUE(waitForRecord([](const auto& r) { return contains(r, "ready"); }));
        // A worker still alive would ping about five times in 1500 ms, so a count of zero shows
        // that it has ended.
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(0u, countRecord("ping "));
        writeFile(go, "");
        const HostRun run = finish(*host);
        const auto release = run.starting("release 0 0 ");
        ASSERT_EQ(1u, release.size());
    }
}

TEST_F(CorlinLibraryTest, DestroyingAConnectedClientJoinsItsThreadAtOnce) {
    stageService();
    const HostRun run = runHost({"create", "0", "none", "Product", "1.0", "1", "false", "release", "0"});
    // The second 0 is the reference count after the release, and the time taken follows it. A join
    // that sat out the default keep-alive period of 45 s would go far past the limit below.
    const auto release = run.starting("release 0 0 ");
    ASSERT_EQ(1u, release.size());
    // The disconnect exchange, the keep-alive join and the sockets' closing grace.
    EXPECT_LT(std::stoi(release.front().substr(std::string("release 0 0 ").size())), 1000);
    EXPECT_EQ(1u, countRecord("disconnect "));
}

TEST_F(CorlinLibraryTest, OddApplicationTextsGiveAWorkingClientOrNull) {
    stageService();
    for (const char* name : {"@empty", "@null", "@huge", "@badutf8", "@slashes"}) {
        const HostRun run = runHost({"create", "0", "log", name, name, "1", "false", "open", "0", "release", "0"});
        EXPECT_EQ(0, run.exitCode.value_or(-1)) << name;
        // Either ok or null is accepted after this prefix; what matters is that the call returned
        // and the host reached its last line.
        EXPECT_EQ(1u, run.starting("create 0 ").size()) << name;
        EXPECT_TRUE(run.has("done")) << name;
    }
    // Sockets and log files stay in their folders whatever the names.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(env.root())) {
        // A name with slashes that went into a socket path unchanged could place the socket in
        // another folder, which this comparison would show.
        if (entry.is_socket()) {
            EXPECT_EQ(env.runtimeDir() + "/brannor-velk", entry.path().parent_path().string());
        }
    }
    // With an error code a missing folder gives an empty loop instead of an exception, as no log
    // file need exist.
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(env.dataHome(), ec)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(clientsLogFolder(), entry.path().parent_path().string());
        }
    }
}

TEST_F(CorlinLibraryTest, OpenDesktopAppAfterTheServiceWentFailsAtOnce) {
    stageService();
    const std::string killed = env.root() + "/killed";
    const std::string callsDone = env.root() + "/calls-done";
    const std::string restarted = env.root() + "/restarted";
    // The library notices the loss on its own thread; the calls come once it has.
    auto host = startHost({"create", "0", "log", "Product", "1.0", "1", "false", "open", "0", "waitfile", killed,
                           "waitlog", "Hollin has gone from the session socket", "5000", "timedopen", "0", "timedopen",
                           "0", "touch", callsDone, "waitfile", restarted, "timedopen", "0", "release", "0"});
    // The open must have reached the first service before that is killed, or the expected open 0 0
    // would depend on timing.
    ASSERT_TRUE(waitForRecord([](const auto& r) { return contains(r, "openQOR "); }));
    const auto laterService = killAndRestartService(killed, callsDone, restarted);
    ASSERT_TRUE(laterService);
    const HostRun run = finish(*host);

    EXPECT_TRUE(run.has("open 0 0"));
    EXPECT_TRUE(run.has("waitlog found"));
    const auto timed = run.starting("timedopen 0 1 ");
    // Two calls are made while no service runs and the third after the restart; all three return
    // 1, since the client does not connect again by itself.
    ASSERT_EQ(3u, timed.size()) << [&] {
        std::string text;
        for (const auto& line : run.lines) text += line.substr(0, 300) + "\n";
        return text;
    }();
    // A send that waited for a peer would take its 10 s time-out.
    for (const auto& line : timed) EXPECT_LT(std::stoll(line.substr(line.rfind(' ') + 1)), 2000) << line;
    // The earlier open is no longer in the record, so a line here would mean that the third call
    // had reached the later service.
    EXPECT_EQ(0u, countRecord("openQOR "));
    // The run of failures is one line and a count, not a line each.
    std::vector<std::string> failureLines;
    for (const auto& line : run.starting("log 0 3 "))
        if (line.find("open the desktop app") != std::string::npos) failureLines.push_back(line);
    // Three calls fail: the first is logged in full and the other two are summed up in the second
    // line.
    ASSERT_EQ(2u, failureLines.size());
    EXPECT_NE(std::string::npos, failureLines[0].find(" Failed to open the desktop app: ERROR: ")) << failureLines[0];
    EXPECT_NE(std::string::npos, failureLines[1].find(" Failed to open the desktop app: 2 more failed calls"))
        << failureLines[1];
}

TEST_F(CorlinLibraryTest, ServiceThatExitsAtOnceGivesNullWithoutWaitingForTheBound) {
    // The shipped libraries, with their full start-up bound of 30 s, in hosts that reap every
    // child or ignore SIGCHLD too: the exit status comes over the start's pipe, not from a wait.
    stageService("exit-1");
    const std::string derrinLogs = env.dataHome() + "/Brannor/Brannor Runtime/Logs";
    for (const std::string host : {"plain", "reapall", "ignorechld"}) {
        std::filesystem::remove(recordFile);
        // The log files are joined and searched as one text below, so those of the previous round
        // must not remain.
        std::filesystem::remove_all(derrinLogs);
        std::vector<std::string> commands{"create", "0", "log", "Product", "1.0", "1", "false", "derrin",
                                          DERRIN_LIBRARY, "Other"};
        if (host != "plain") commands.insert(commands.begin(), host);
        const auto start = std::chrono::steady_clock::now();
        const HostRun run = runHost(commands);
        // This limit covers the whole host run with both libraries, while the one on the create
        // line covers the first library alone; both are well below the 30 s bound.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << host;
        const auto created = run.starting("create 0 null ");
        ASSERT_EQ(1u, created.size()) << host;
        EXPECT_LT(std::stoll(created.front().substr(created.front().rfind(' ') + 1)), 3000) << created.front();
        EXPECT_TRUE(run.has("derrin null")) << host;
        // More than two would mean that a library had started the service again after it exited.
        EXPECT_EQ(2u, countRecord("pid ")) << host;  // one start for each library
        const auto errors = run.starting("log 0 3 ");
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& l) {
            return l.find("Hollin ended before it took its single-instance lock, exit status 1") != std::string::npos;
        })) << host;
        std::string derrinLog;
        std::error_code ec;
        // If the folder is missing the text stays empty, and the search below fails the test with
        // the host's name instead of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(derrinLogs, ec))
            derrinLog += readFile(entry.path());
        EXPECT_NE(std::string::npos, derrinLog.find("exit status 1")) << host;
    }
}
