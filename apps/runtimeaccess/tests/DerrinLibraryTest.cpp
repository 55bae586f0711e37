/*
 * Runs the runtime access library inside a separate host process and judges it from outside. A
 * test that needs a service stages one first, with a mode name that selects how it answers, and
 * then passes a list of commands to runHost, because the session is opened by the create command.
 * The checks compare three views of the same run: the lines the host printed, the record the
 * service kept, and the library's log text. Tests that must step in halfway use startHost, meet
 * the host through marker files or the service's record, and collect its lines with finish.
 */
#include "CorlinTestSupport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>

using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

class DerrinLibraryTest : public CorlinLibraryTest {
protected:
    std::string runtimeLogFolder() const { return env.dataHome() + "/Brannor/Brannor Runtime/Logs"; }
    // Joins every file in the folder, in whatever order the directory lists them. A missing folder
    // sets ec and gives an empty loop, so a test may poll this before the library has written its
    // first log.
    std::string runtimeLogText() const {
        std::string text;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(runtimeLogFolder(), ec))
            text += readFile(entry.path().string());
        return text;
    }
};

// Captures standard output only, and drops the exit status. A command that could not be started
// and one that printed nothing both give an empty string.
std::string commandOutput(const std::string& command) {
    std::string text;
    // With pclose as deleter the pipe is closed and the child is waited for on every return path.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return text;
    // The loop ends when fread returns 0, and appending with the explicit length keeps a short
    // last chunk from dragging in old buffer content.
    std::array<char, 4096> chunk{};
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) text.append(chunk.data(), n);
    return text;
}

bool contains(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

}  // namespace

TEST_F(DerrinLibraryTest, ExportsVersionAndCounter) {
    const auto lines = splitLines(commandOutput(std::string("nm -D --defined-only ") + LIBRARY_UNDER_TEST));
    std::vector<std::string> names;
    // The symbol name is the last field of an nm line: "0000000000001130 T InitDll" gives
    // "InitDll". A line without a space is kept whole, because npos + 1 wraps to 0.
    for (const auto& line : lines) names.push_back(line.substr(line.rfind(' ') + 1));
    std::sort(names.begin(), names.end());
    // The whole sorted list is compared, so one additional exported symbol fails the test just as
    // a missing one does.
    EXPECT_EQ((std::vector<std::string>{"CreateBrannorRuntimeService", "ExitDll", "InitDll"}), names);
    EXPECT_NE(std::string::npos, readFile(LIBRARY_UNDER_TEST).find("1.8.1.1383"));
    // Two inits are balanced by two exits. The third exit finds nothing left to undo and must
    // return false.
    const HostRun run = runHost({"init", "init", "exit", "exit", "exit"});
    EXPECT_EQ((std::vector<std::string>{"init true", "init true", "exit true", "exit true", "exit false", "done"}),
              run.lines);
}

TEST_F(DerrinLibraryTest, ContentAndVersionResultsReachTheCallbacksOnTheDeliveryThread) {
    stageService();
    // The waits count results since the start. One content and one version result make 2; reenter
    // then arms the callback, so the next content result starts another version check, and both
    // together bring the total to 4.
    const HostRun run = runHost({"create", "both", "Product", "1.0", "views", "content", "1", "version", "1", "wait",
                                 "2", "30000", "reenter", "content", "1", "wait", "4", "30000", "end", "release"});
    ASSERT_TRUE(run.has("create ok"));
    // The fourth number is the refusal of an interface that the session does not offer, printed as
    // unsigned. null=yes shows that the refusal also cleared the output pointer.
    EXPECT_TRUE(run.has("views 0 0 0 2147500034 same=yes other=yes null=yes")) << run.lines.size();
    EXPECT_TRUE(run.has("views-release 3"));  // the host keeps its two views and the session
    EXPECT_TRUE(run.has("content-started 0"));
    EXPECT_TRUE(run.has("version-started 0"));
    const auto contents = run.starting("content 1 /content/");
    const auto versions = run.starting("version 1.2.4 maintenance-data 2.0.0 major-data thread=other");
    ASSERT_EQ(2u, contents.size());
    EXPECT_EQ(2u, versions.size());  // the second one was asked for from inside a callback
    for (const auto& line : contents) EXPECT_NE(std::string::npos, line.find(" thread=other")) << line;
    EXPECT_TRUE(run.has("reentered"));
    EXPECT_TRUE(run.has("release 0"));

    const auto lines = record();
    EXPECT_TRUE(contains(lines, "connect ipc://Product1.0"));
    // The line itself is needed for the field checks below, so it is searched again by position
    // and asserted before it is dereferenced.
    const auto connect = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("connect ", 0) == 0; });
    ASSERT_NE(lines.end(), connect);
    EXPECT_NE(std::string::npos, connect->find(" Product1.0 1 ")) << *connect;  // client type 1
    // The host's application info answers false to allowsMultipleInstances, so this value does not
    // mirror that answer. The line begins with "connect ", which makes taking its last five
    // characters valid.
    EXPECT_EQ(" true", connect->substr(connect->size() - 5)) << *connect;      // multiple instances
    EXPECT_TRUE(contains(lines, "content ipc://Product1.0"));
    // Both words come from the host's content request: its application name and its default value.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("content ", 0) == 0 && l.find(" Atlas atlas-pro") != std::string::npos;
    }));
    EXPECT_TRUE(contains(lines, "versionCheck ipc://Product1.0"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("disconnect ipc://Product1.0", 0) == 0 && l.substr(l.size() - 2) == " 1";
    }));
    const std::string log = runtimeLogText();
    EXPECT_NE(std::string::npos, log.find("Starting atrion content download for requestID "));
    EXPECT_NE(std::string::npos, log.find("Starting version check for requestID "));
    EXPECT_NE(std::string::npos, log.find("succeeded."));
    std::error_code ec;
    const auto first = std::filesystem::directory_iterator(runtimeLogFolder(), ec);
    ASSERT_FALSE(ec);
    EXPECT_EQ(0u, first->path().filename().string().rfind("Product1.0_", 0));
}

TEST_F(DerrinLibraryTest, RequestsFromTwoThreadsGetTheirOwnNumbersAndOneResultEach) {
    stageService();
    // parallel 10 runs two threads that each start 10 content downloads and 10 version checks, 40
    // requests in all. The pause before the second wait gives surplus results time to be printed
    // and counted.
    const HostRun run = runHost({"create", "both", "Product", "1.0", "parallel", "10", "wait", "40", "30000", "sleep",
                                 "200", "wait", "40", "0", "end", "release"});
    EXPECT_EQ(20u, run.starting("content 1 ").size());
    EXPECT_EQ(20u, run.starting("version 1.2.4 ").size());
    // Request numbers are collected across both kinds. A number used twice, between threads or
    // between a content and a version request, would leave the set smaller than 40.
    std::set<std::string> numbers;
    for (const auto& line : record()) {
        if (line.rfind("content ", 0) == 0 || line.rfind("versionCheck ", 0) == 0) {
            // The number is the third field of a record line, after the kind and the sender.
            std::istringstream in(line);
            std::string kind, sender, id;
            in >> kind >> sender >> id;
            numbers.insert(id);
        }
    }
    EXPECT_EQ(40u, numbers.size());

    // A product without the version callback receives only the content results.
    const HostRun contentOnly = runHost({"create", "content", "Product", "1.0", "content", "2", "version", "2", "wait",
                                         "2", "30000", "sleep", "300", "end", "release"});
    EXPECT_EQ(2u, contentOnly.starting("content 1 ").size());
    EXPECT_TRUE(contentOnly.starting("version ").empty());
}

TEST_F(DerrinLibraryTest, ResultKeptWithAddRefStaysReadable) {
    stageService();
    // keep must come before the request, since it arms the callback that takes the additional
    // reference. readkept then uses the result on the main thread, after the callback has
    // returned.
    const HostRun run = runHost({"create", "both", "Product", "1.0", "keep", "content", "1", "wait", "1", "30000",
                                 "readkept", "end", "release"});
    ASSERT_EQ(1u, run.starting("content 1 ").size());
    ASSERT_EQ(1u, run.starting("kept 1 /content/").size());
    // A count of 0 means the library had already given up its own references and the host held the
    // last one.
    EXPECT_TRUE(run.has("kept-release 0"));
}

TEST_F(DerrinLibraryTest, RepeatedAndUnknownAnswersAreLoggedAndDropped) {
    stageService("repeated-results");
    // The sleep keeps the session open after the first result, so that the repeated and unknown
    // answers arrive while callbacks could still be made.
    const HostRun run = runHost({"create", "both", "Product", "1.0", "content", "1", "wait", "1", "30000", "sleep",
                                 "500", "end", "release"});
    EXPECT_EQ(1u, run.starting("content 1 ").size());
    const std::string log = runtimeLogText();
    EXPECT_NE(std::string::npos, log.find("[error] No promise found for atrion content download request 9999"));
}

TEST_F(DerrinLibraryTest, OddRequestTextsDoNotCrash) {
    stageService();
    // nullcontent makes three calls: a request whose texts are all null, a null request, and a
    // version check with three null texts. Each is accepted and ends in one result, hence the wait
    // for 3.
    const HostRun run = runHost({"create", "both", "Product", "1.0", "nullcontent", "wait", "3", "30000", "end",
                                 "release"});
    EXPECT_TRUE(run.has("nullcontent-started 0 0 0"));
    EXPECT_EQ(2u, run.starting("content 1 ").size());
    EXPECT_EQ(1u, run.starting("version ").size());
    // An absent exit code is read as -1, so a host that ended without one does not pass as a
    // success.
    EXPECT_EQ(0, run.exitCode.value_or(-1));
}

TEST_F(DerrinLibraryTest, EndSessionDropsUndeliveredResults) {
    stageService("silent-results");
    // No answer comes in this mode, so both requests are still open when the session ends. The
    // sleep after end leaves time for a late callback to show itself.
    const HostRun run = runHost({"create", "both", "Product", "1.0", "content", "2", "sleep", "300", "end", "sleep",
                                 "300", "release"});
    const auto end = run.starting("end 0 ");
    ASSERT_EQ(1u, end.size());
    // "end 0 " is six characters long, so "end 0 12" gives 12 ms. The limit shows that ending the
    // session does not sit out the open requests.
    EXPECT_LT(std::stoi(end.front().substr(6)), 3000);
    EXPECT_TRUE(run.starting("content ").empty());
    EXPECT_TRUE(run.has("release 0"));
}

TEST_F(DerrinLibraryTest, StoppedServiceGivesAFailureResult) {
    stageService();
    // The host creates this file once its first result is in, and then waits for the go file. The
    // service is therefore stopped between two requests and never during one.
    const std::string answered = env.root() + "/answered";
    const std::string go = env.root() + "/go";
    auto host = startHost({"create", "both", "Product", "1.0", "content", "1", "wait", "1", "30000", "touch", answered,
                           "waitfile", go, "content", "1", "wait", "2", "60000", "end", "release"});
    ASSERT_TRUE(waitForFile(answered));
    killServices();
    // The library notices on the session's thread; the next request comes once it has.
    EXPECT_TRUE(waitUntil(
        [&] { return runtimeLogText().find("Hollin has gone from the session socket") != std::string::npos; }));
    writeFile(go, "");
    const HostRun run = finish(*host);
    EXPECT_EQ(1u, run.starting("content 1 ").size());
    // Two spaces follow the 0 because a failure result carries an empty value between the status
    // and the thread field.
    EXPECT_EQ(1u, run.starting("content 0  thread=other").size());
    EXPECT_NE(std::string::npos, runtimeLogText().find("Failed to submit atrion content download request for requestID "));
}

TEST_F(DerrinLibraryTest, NoServiceGivesNullAndTheErrorInTheLog) {
    // No service is staged here. The command list stops after create, because the commands that
    // follow it elsewhere would use a null session.
    const HostRun run = runHost({"create", "both", "Product", "1.0"});
    EXPECT_TRUE(run.has("create null"));
    EXPECT_NE(std::string::npos, runtimeLogText().find("[error] ERROR: Error starting Hollin"));
}

TEST_F(DerrinLibraryTest, EndAndLastReleaseFromInsideACallbackWaitForTheCallbackToReturn) {
    // Misuse by a product: the session must end cleanly all the same (no crash, no sanitizer report).
    struct Case {
        const char* command;
        // True when the callback also calls endSession before it releases the session, which adds
        // the inside-end line and the disconnect check.
        bool ends;
    };
    for (const Case& c : {Case{"endinside", true}, Case{"releaseinside", false}}) {
        // Each round starts without the service and the record of the round before. Otherwise an
        // old disconnect line could satisfy the wait at the end.
        killServices();
        std::filesystem::remove(recordFile);
        stageService();
        // There is no end or release command, because the callback has already given up the
        // session. The sleep keeps the process alive while the library finishes.
        const HostRun run = runHost({"create", "both", "Product", "1.0", c.command, "content", "2", "wait", "1", "30000",
                                     "sleep", "1500"});
        EXPECT_EQ(0, run.exitCode.value_or(-1)) << c.command;
        EXPECT_EQ(1u, run.starting("content 1 ").size()) << c.command;  // the second is dropped with the session
        EXPECT_TRUE(run.has("inside-release 0")) << c.command;
        EXPECT_TRUE(run.has("done")) << c.command;
        if (c.ends) {
            EXPECT_TRUE(run.has("inside-end 0")) << c.command;
            EXPECT_TRUE(waitForRecord([](const auto& r) { return contains(r, "disconnect ipc://Product1.0"); }, 5s));
        }
    }
}

TEST_F(DerrinLibraryTest, RequestsAfterTheServiceWentFailAtOnce) {
    stageService();
    const std::string answered = env.root() + "/answered";
    // The host waits for this file, makes two timed calls, touches calls-done, and waits for
    // restarted before the next two. One pair thus meets no service and the other a fresh one.
    const std::string killed = env.root() + "/killed";
    const std::string callsDone = env.root() + "/calls-done";
    const std::string restarted = env.root() + "/restarted";
    auto host = startHost({"create", "both", "Product", "1.0", "content", "1", "wait", "1", "30000", "touch", answered,
                           "waitfile", killed, "timed", "content", "timed", "version", "wait", "3", "5000", "touch",
                           callsDone, "waitfile", restarted, "timed", "content", "timed", "version", "wait", "5", "5000",
                           "end", "release"});
    // The first answer is in before the service goes.
    ASSERT_TRUE(waitForFile(answered));
    // The new instance knows nothing of the session, so the requests still fail at once.
    const auto laterService = killAndRestartService(killed, callsDone, restarted);
    ASSERT_TRUE(laterService);
    const HostRun run = finish(*host);

    const auto timed = run.starting("timed ");
    ASSERT_EQ(4u, timed.size());
    // The duration is the last field: "timed content 0 3" gives 3.
    for (const auto& line : timed) {
        // A send that waited for a peer would take its 10 s time-out.
        EXPECT_LT(std::stoll(line.substr(line.rfind(' ') + 1)), 2000) << line;
    }
    EXPECT_EQ(1u, run.starting("content 1 ").size());
    EXPECT_EQ(2u, run.starting("content 0  thread=other").size());
    // Four empty texts and their separators leave five spaces between "version" and "thread",
    // which is how a failed version check looks.
    EXPECT_EQ(2u, run.starting("version     thread=other").size());
    // The first request was answered by the earlier instance, so a sum of zero needs a record that
    // starts afresh with the restarted one.
    EXPECT_EQ(0u, countRecord("content ") + countRecord("versionCheck "));
}

TEST_F(DerrinLibraryTest, RequestLargerThanTheServiceAcceptsFailsAtOnce) {
    stageService();
    const HostRun run = runHost({"create", "both", "Product", "1.0", "hugecontent", "20000000", "wait", "1", "5000",
                                 "content", "1", "wait", "2", "30000", "end", "release"});
    // The call itself returns 0 even for a text of 20,000,000 characters. The refusal reaches the
    // product later, as a result with status 0.
    ASSERT_EQ(1u, run.starting("hugecontent 0 ").size());
    EXPECT_EQ(1u, run.starting("content 0  thread=other").size());
    EXPECT_EQ(1u, run.starting("content 1 ").size());  // the link still works
    // Only the small request was recorded, so the large one never reached the service's handling.
    EXPECT_EQ(1u, countRecord("content "));
    EXPECT_NE(std::string::npos, runtimeLogText().find("Failed to submit atrion content download request for requestID "));
}

TEST_F(DerrinLibraryTest, ServerTextsAreEscapedInTheLog) {
    stageService("control-texts");
    const HostRun run = runHost({"create", "both", "Product", "1.0", "version", "1", "wait", "1", "30000", "end",
                                 "release"});
    ASSERT_EQ(1u, run.starting("version 1.2.4").size());
    const std::string log = runtimeLogText();
    // The doubled backslashes stand for a literal backslash in the log, so the line break and the
    // escape byte must appear as the visible texts \n and \x1b.
    EXPECT_NE(std::string::npos, log.find("maintenance version: 1.2.4\\n[error] FORGED LINE, additional Data: "
                                          "\\x1b[31mred\\x1b[0m, major version: 2.0.0\\r\\tend"))
        << log;
    // The forged text may appear only within the log line of the version result. If the line break
    // had been written raw, splitting would give a line without that phrase.
    for (const auto& line : splitLines(log)) {
        if (line.find("FORGED") != std::string::npos) {
            EXPECT_NE(std::string::npos, line.find("Version check result")) << line;
        }
    }
    EXPECT_EQ(std::string::npos, log.find('\x1b'));
}

namespace {

// The request numbers of the content results in the order the product received them.
std::vector<int> deliveredNumbers(const HostRun& run) {
    // "content 1 /content/42 thread=other" gives 42, since stoi stops at the first character that
    // is not a digit. Failure results have another prefix and are left out.
    std::vector<int> numbers;
    for (const auto& line : run.starting("content 1 /content/"))
        numbers.push_back(std::stoi(line.substr(std::string("content 1 /content/").size())));
    return numbers;
}

}  // namespace

TEST_F(DerrinLibraryTest, RequestsMadeBeforeTheSessionSocketConnectsAreHeldAndAnswered) {
    // The service binds the session socket 2.5 s after it accepted the session.
    stageService("late-session");
    // Two timed calls and three plain ones make 5 requests: 4 for content and 1 for a version.
    const HostRun run = runHost({"create", "both", "Product", "1.0", "timed", "content", "timed", "version", "content",
                                 "3", "wait", "5", "30000", "end", "release"});
    ASSERT_TRUE(run.has("create ok"));
    // The limit of 2000 ms lies below the 2.5 s before the socket is bound, so a call that waited
    // for the connection would exceed it.
    for (const auto& line : run.starting("timed ")) EXPECT_LT(std::stoll(line.substr(line.rfind(' ') + 1)), 2000) << line;
    EXPECT_EQ(4u, run.starting("content 1 /content/").size());
    EXPECT_EQ(1u, run.starting("version 1.2.4 ").size());
    EXPECT_TRUE(run.starting("content 0").empty());
    EXPECT_EQ(4u, countRecord("content "));
    EXPECT_EQ(1u, countRecord("versionCheck "));
}

TEST_F(DerrinLibraryTest, ABurstGetsEveryResultOnceInTheOrderTheResultsArrive) {
    // The service answers newest first, so the order of arrival is not the order of the requests.
    stageService("reversed-results");
    const HostRun run = runHost({"create", "both", "Product", "1.0", "burst", "1", "1000", "content", "wait", "1000",
                                 "60000", "sleep", "300", "wait", "1001", "0", "end", "release"});
    ASSERT_EQ(1u, run.starting("burst-started ").size());
    EXPECT_TRUE(run.starting("content 0").empty());
    EXPECT_TRUE(run.has("results 1000"));  // and none more after a pause
    const std::vector<int> delivered = deliveredNumbers(run);
    std::vector<int> answered;
    // "answer " is seven characters long, so the number starts at index 7. The record keeps the
    // order in which the service sent its answers.
    for (const auto& line : record())
        if (line.rfind("answer ", 0) == 0) answered.push_back(std::stoi(line.substr(7)));
    ASSERT_EQ(1000u, answered.size());
    // Comparing whole sequences checks order, losses and repeats in one step.
    EXPECT_EQ(answered, delivered);
    EXPECT_EQ(1000u, std::set<int>(delivered.begin(), delivered.end()).size());
    // Guards the test itself: if the service had answered in request order, the comparison above
    // could not tell arrival order from request order.
    EXPECT_FALSE(std::is_sorted(delivered.begin(), delivered.end()));
}

TEST_F(DerrinLibraryTest, ARunOfFailedRequestsIsLoggedAsTheFirstACountAndTheRecovery) {
    stageService();
    // Three refused requests in a row are followed by one that works. The first failure gets its
    // own log line, the other two are summed up as 2 more, and the recovery line names all 3.
    const HostRun run = runHost({"create", "both", "Product", "1.0", "hugecontent", "2000000", "hugecontent", "2000000",
                                 "hugecontent", "2000000", "content", "1", "wait", "4", "30000", "end", "release"});
    EXPECT_EQ(3u, run.starting("content 0  thread=other").size());
    EXPECT_EQ(1u, run.starting("content 1 ").size());
    const std::string log = runtimeLogText();
    const std::string first = "[error] Failed to submit atrion content download request for requestID ";
    const std::string count = "[error] Failed to submit requests: 2 more failed requests";
    const std::string recovery = "[info] Submitting requests works again after 3 failed requests";
    ASSERT_NE(std::string::npos, log.find(first)) << log;
    // Searching from both ends finds the same position only if the text occurs once.
    EXPECT_EQ(log.find(first), log.rfind(first)) << log;  // one line for the run
    ASSERT_NE(std::string::npos, log.find(count)) << log;
    ASSERT_NE(std::string::npos, log.find(recovery)) << log;
    EXPECT_LT(log.find(first), log.find(count));
    EXPECT_LT(log.find(count), log.find(recovery));
}

TEST_F(DerrinLibraryTest, RequestsInFlightWhenTheServiceGoesGetFailureResults) {
    stageService("silent-results");
    auto host = startHost({"create", "both", "Product", "1.0", "content", "2", "version", "1", "wait", "3", "30000",
                           "end", "release"});
    // The service must have recorded all three requests before it is killed. Otherwise some could
    // fail while being sent, which is a different path with a different log line.
    ASSERT_TRUE(waitForRecord([](const auto& r) {
        return std::count_if(r.begin(), r.end(), [](const std::string& l) {
                   return l.rfind("content ", 0) == 0 || l.rfind("versionCheck ", 0) == 0;
               }) == 3;
    }));
    killServices();
    const HostRun run = finish(*host);
    EXPECT_TRUE(run.has("results 3"));
    EXPECT_EQ(2u, run.starting("content 0  thread=other").size());
    EXPECT_EQ(1u, run.starting("version     thread=other").size());
    EXPECT_NE(std::string::npos, runtimeLogText().find("[error] 3 requests end as failures, no answer will come: "));
}
