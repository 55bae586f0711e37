/*
 * Checks where the library's log lines go: to which host contexts, in what order and until when,
 * and to the log file in the clients folder. Each test stages the scripted service, runs a host
 * with a list of commands to its end, and only then looks at the printed lines. parseLog and
 * messagesOf reduce those lines to slots and messages, while the file side is read through
 * clientLogFiles. The last two tests shorten the keep-alive interval so that log callbacks run
 * while a client service is being let go.
 */
#include "CorlinTestSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

using namespace Brannor::Velk::Testing;
using namespace std::chrono_literals;

namespace {

// U+00A0 in UTF-8. The messages carry it between the client name and "with", so an expected text
// with a plain space there would not match.
const std::string kNbsp = "\xC2\xA0";

// "log <slot> <level> <seconds> <file> <line> <function> <message>" split into its parts.
struct LogLine {
    std::string slot;
    // Stays -1 when the text ends before this field; a word that is no number makes it 0, because
    // a failed conversion stores zero.
    int level = -1;
    long long seconds = 0;
    std::string file, function, message;
    int line = -1;
};

// Takes seven words with >>, then the rest of the line, so that a message keeps its inner spaces:
// "log 0 1 1700000000 nofile 0 nofunction => Disconnect done" gives level 1 and the message "=>
// Disconnect done". On a line of another shape, such as "create 0 ok", the stream fails at the
// level and the message stays empty.
LogLine parseLog(const std::string& text) {
    LogLine parsed;
    std::istringstream in(text);
    std::string word;
    in >> word >> parsed.slot >> parsed.level >> parsed.seconds >> parsed.file >> parsed.line >> parsed.function;
    std::getline(in, parsed.message);
    // getline starts at the separator after the function name. Just that one space goes; further
    // leading spaces belong to the message.
    if (!parsed.message.empty() && parsed.message.front() == ' ') parsed.message.erase(0, 1);
    return parsed;
}

// The space after the slot is part of the prefix, so slot "1" does not pick up lines of a slot
// "10". The messages keep the order in which the host printed them.
std::vector<std::string> messagesOf(const HostRun& run, const std::string& slot) {
    std::vector<std::string> messages;
    for (const auto& line : run.starting("log " + slot + " ")) messages.push_back(parseLog(line).message);
    return messages;
}

long long nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

TEST_F(CorlinLibraryTest, HostReceivesTheLibraryLogLines) {
    stageService();
    // Both bounds are whole seconds, cut off like the stamps in the log lines. The comparisons
    // below therefore include equality: a run within a single second has before, stamp and after
    // all the same.
    const long long before = nowSeconds();
    const HostRun run = runHost({"create", "0", "log", "Product", "1.0", "1", "true", "release", "0"});
    const long long after = nowSeconds();
    const auto lines = run.starting("log 0 ");
    // Without this the loop below would pass on a run that logged nothing.
    ASSERT_FALSE(lines.empty());
    for (const auto& text : lines) {
        const LogLine line = parseLog(text);
        EXPECT_EQ(1, line.level) << text;
        EXPECT_GE(line.seconds, before);
        EXPECT_LE(line.seconds, after);
        EXPECT_EQ("nofile", line.file);
        EXPECT_EQ(0, line.line);
        EXPECT_EQ("nofunction", line.function);
    }
    const auto messages = messagesOf(run, "0");
    ASSERT_FALSE(messages.empty());
    const std::string& first = messages.front();
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The other prefix checks here work the same way.
    EXPECT_EQ(0u, first.rfind("Initialising client Product1.0" + kNbsp + "with senderID ipc://Product1.0", 0)) << first;
    EXPECT_NE(std::string::npos, first.find(" allows multiple: true"));
    EXPECT_TRUE(std::count(messages.begin(), messages.end(), "Hollin isn't running. Launching") == 1);
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.rfind("Connecting client Product1.0" + kNbsp + "with senderID ", 0) == 0;
    }));
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.rfind("Disconnecting client Product1.0" + kNbsp + "with senderID ", 0) == 0;
    }));
    // Looks at the last message, not just at its presence: a line logged to this context after the
    // disconnect would fail the test.
    EXPECT_EQ("=> Disconnect done", messages.back());

    // One file per process in "Clients", with the same lines.
    const auto files = clientLogFiles();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(0u, files.front().rfind("Product1.0_", 0));
    const std::string file = readFile(clientsLogFolder() + "/" + files.front());
    EXPECT_NE(std::string::npos, file.find("[info] Initialising client Product1.0"));
    EXPECT_NE(std::string::npos, file.find("=> Disconnect done"));
}

TEST_F(CorlinLibraryTest, TwoHostContextsGetEveryRecordInAttachOrder) {
    stageService();
    const HostRun run = runHost({"create", "0", "log", "First", "1.0", "1", "false",
                                 "create", "1", "log", "Second", "1.0", "1", "false",
                                 "open", "1", "shutdown", "0", "open", "1", "release", "1", "release", "0"});
    ASSERT_EQ(2u, run.starting("create ").size());
    // While both are attached each record reaches both, the first context first.
    std::vector<std::string> both;
    // A record that reached both contexts shows up as two neighbouring lines with the same
    // message, slot 0 before slot 1; the reverse order is not collected. Writing i + 1 < size()
    // keeps the second index in range and also copes with empty output, where size() - 1 would
    // wrap round.
    for (std::size_t i = 0; i + 1 < run.lines.size(); ++i) {
        const LogLine a = parseLog(run.lines[i]);
        const LogLine b = parseLog(run.lines[i + 1]);
        if (run.lines[i].rfind("log 0 ", 0) == 0 && run.lines[i + 1].rfind("log 1 ", 0) == 0 && a.message == b.message)
            both.push_back(a.message);
    }
    // The second client's initialisation is the line to look for, as the first client's is logged
    // before the second context is attached.
    EXPECT_TRUE(std::any_of(both.begin(), both.end(), [](const std::string& m) {
        return m.rfind("Initialising client Second1.0", 0) == 0;
    }));
    // After its shutdown the first context gets nothing more; the second still does.
    const auto shutdownAt = std::find(run.lines.begin(), run.lines.end(), "shutdown 0 0");
    // The searches below start at shutdownAt + 1, which is a valid iterator only if the line was
    // found.
    ASSERT_NE(run.lines.end(), shutdownAt);
    EXPECT_TRUE(std::none_of(shutdownAt + 1, run.lines.end(), [](const std::string& l) { return l.rfind("log 0 ", 0) == 0; }));
    EXPECT_TRUE(std::any_of(shutdownAt + 1, run.lines.end(), [](const std::string& l) { return l.rfind("log 1 ", 0) == 0; }));
    // One file for the process, named after the first client service.
    const auto files = clientLogFiles();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(0u, files.front().rfind("First1.0_", 0));
    // The second client disconnects after the first was shut down, so this line shows that the
    // file outlives the client service it is named after.
    EXPECT_NE(std::string::npos, readFile(clientsLogFolder() + "/" + files.front()).find("Disconnecting client Second1.0"));
}

TEST_F(CorlinLibraryTest, OneHostContextForTwoClientServicesIsATargetOnce) {
    stageService();
    const HostRun run = runHost({"create", "0", "shared", "First", "1.0", "1", "false",
                                 "create", "1", "shared", "Second", "1.0", "1", "false",
                                 "shutdown", "0", "open", "1", "release", "1", "release", "0"});
    ASSERT_EQ(2u, run.starting("create ").size());
    const auto messages = messagesOf(run, "s");
    // Had the shared context been entered once for each client service, this message would appear
    // twice under slot "s".
    EXPECT_EQ(1, std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
                  return m.rfind("Initialising client Second1.0", 0) == 0;
              }));
    // The first shutdown removed the one entry: the second service's later lines reach only the file.
    const auto shutdownAt = std::find(run.lines.begin(), run.lines.end(), "shutdown 0 0");
    ASSERT_NE(run.lines.end(), shutdownAt);
    EXPECT_TRUE(std::none_of(shutdownAt + 1, run.lines.end(), [](const std::string& l) { return l.rfind("log s ", 0) == 0; }));
    const auto files = clientLogFiles();
    ASSERT_EQ(1u, files.size());
    EXPECT_NE(std::string::npos, readFile(clientsLogFolder() + "/" + files.front()).find("Disconnecting client Second1.0"));
}

TEST_F(CorlinLibraryTest, LogFolderKeepsTheTenNewestFilesOfAName) {
    stageService();
    const std::string folder = clientsLogFolder();
    std::filesystem::create_directories(folder);
    // The name holds the stamp: i = 0 to 9 give 20200100T000000 to 20200109T000000, then i = 10
    // and 11 give 20200100T000001 and 20200101T000001. In order of the stamps the two oldest of
    // the twelve are i = 0 and i = 10, the ones expected to go below. As i = 10 is written near
    // the end, the order of writing would pick a different pair.
    for (int i = 0; i < 12; ++i) writeFile(folder + "/Product1.0_2020010" + std::to_string(i % 10) + "T0000" +
                                               (i < 10 ? "00" : "01") + "_1" + ".txt", "old");
    // A file of another name must neither be removed nor count towards the ten of Product1.0.
    writeFile(folder + "/Other1.0_20200101T000000_1.txt", "other");
    const HostRun run = runHost({"create", "0", "none", "Product", "1.0", "1", "false", "release", "0"});
    ASSERT_EQ(1u, run.starting("create 0 ok").size());
    const auto files = clientLogFiles();
    // The ten newest old files of the name, the new one, and the other name's file.
    EXPECT_EQ(10u + 1u + 1u, files.size());
    EXPECT_EQ(1, std::count(files.begin(), files.end(), "Other1.0_20200101T000000_1.txt"));
    EXPECT_EQ(0, std::count(files.begin(), files.end(), "Product1.0_20200100T000000_1.txt"));
    EXPECT_EQ(0, std::count(files.begin(), files.end(), "Product1.0_20200100T000001_1.txt"));
}

TEST_F(CorlinLibraryTest, ClientServicesCreatedOnTwoThreadsAtOnce) {
    stageService();
    for (int round = 0; round < 3; ++round) {
        // Clears the files of the round before, so that the count of one below is about this round
        // alone.
        std::filesystem::remove_all(clientsLogFolder());
        const HostRun run = runHost({"parallel", "Racer", "release", "0", "release", "1"});
        // A host without an exit code counts as -1 and so fails, too.
        EXPECT_EQ(0, run.exitCode.value_or(-1));
        EXPECT_EQ(2u, run.starting("create ").size());
        EXPECT_EQ(1u, run.starting("create 0 ok").size());
        EXPECT_EQ(1u, run.starting("create 1 ok").size());
        EXPECT_EQ(1u, clientLogFiles().size());
        // Each context got the other's initialisation line: both were attached to the one logger.
        const auto first = messagesOf(run, "0");
        const auto second = messagesOf(run, "1");
        auto sawInit = [](const std::vector<std::string>& messages, const std::string& who) {
            return std::any_of(messages.begin(), messages.end(),
                               [&](const std::string& m) { return m.rfind("Initialising client " + who, 0) == 0; });
        };
        EXPECT_TRUE(sawInit(first, "Racer1.0") && sawInit(second, "Racer2.0"));
    }
}

TEST_F(CorlinLibraryTest, LibraryAndProductKeepTheirOwnLoggers) {
    stageService();
    const HostRun run = runHost({"hostlog", "create", "0", "log", "Product", "1.0", "1", "false", "hostcheck",
                                 "release", "0", "hostcheck"});
    EXPECT_EQ(1u, run.starting("create 0 ok").size());
    // hostcheck runs twice, once while the client service exists and once after its release. A
    // count of 2 means that the answer was right both times; 1 would mean that the library
    // disturbed the host's logging at one of the two points.
    EXPECT_EQ(2u, run.starting("host default own").size());
    EXPECT_EQ(2u, run.starting("host registry client absent").size());
    EXPECT_EQ(2u, run.starting("host sink own-lines no-library-lines").size());
    EXPECT_FALSE(messagesOf(run, "0").empty());
}

#ifdef DERRIN_LIBRARY
// The same host checks with a second library in the process: the first hostcheck comes while both
// are in use, the second after both were ended. Then each side is searched for the other's client
// name, in the callback lines as well as in the two log folders.
TEST_F(CorlinLibraryTest, BothLibrariesAndTheProductKeepTheirOwnLoggers) {
    stageService();
    const HostRun run = runHost({"hostlog", "create", "0", "log", "Product", "1.0", "1", "false", "derrin",
                                 DERRIN_LIBRARY, "Runtime", "hostcheck", "derrinend", "release", "0", "hostcheck"});
    ASSERT_EQ(1u, run.starting("create 0 ok").size());
    ASSERT_TRUE(run.has("derrin ok"));
    EXPECT_EQ(2u, run.starting("host default own").size());
    EXPECT_EQ(2u, run.starting("host registry client absent").size());
    EXPECT_EQ(2u, run.starting("host sink own-lines no-library-lines").size());
    // The product's callback gets the client access library's lines only.
    for (const auto& message : messagesOf(run, "0")) EXPECT_EQ(std::string::npos, message.find("ipc://Runtime1.0")) << message;
    // Each library writes its own file.
    const auto files = clientLogFiles();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(std::string::npos, readFile(clientsLogFolder() + "/" + files.front()).find("Runtime1.0"));
    std::string runtimeLog;
    // This iterator takes no error code, so a missing folder throws and fails the test instead of
    // leaving an empty text to search.
    for (const auto& entry : std::filesystem::directory_iterator(env.dataHome() + "/Brannor/Brannor Runtime/Logs"))
        runtimeLog += readFile(entry.path().string());
    // Shows that the second library did log, without which the absence of "Product1.0" below would
    // prove nothing.
    EXPECT_NE(std::string::npos, runtimeLog.find("ping response received in ipc://Runtime1.0"));
    EXPECT_EQ(std::string::npos, runtimeLog.find("Product1.0"));
}
#endif

TEST_F(CorlinLibraryTest, LastReleaseOrShutdownFromALogCallbackOnTheKeepAliveThread) {
    stageService();
    // Keep-alive pings (and their log lines on the keep-alive thread) every 200 ms.
    useQuickTimings("keepAliveMs=200");
    for (const std::string action : {"release", "shutdown"}) {
        // The record must start empty for each action, or the disconnects of the first pass would
        // be counted again in the second. Removing a file that does not exist yet is no error.
        std::filesystem::remove(recordFile);
        std::vector<std::string> commands{"create", "0", "log", "Product", "1.0", "1", "false", "inlog", "0", action,
                                          "waitinlog", "0"};
        // After a shutdown the client service still has to be released, so it is used once more:
        // open must now give 1 and a second shutdown still 0. After a release there is nothing
        // left to call, hence the condition.
        if (action == "shutdown") commands.insert(commands.end(), {"open", "0", "shutdown", "0", "release", "0"});
        // The next client service of the process is served as usual.
        commands.insert(commands.end(), {"create", "1", "log", "Later", "1.0", "1", "false", "open", "1", "release", "1"});
        const HostRun run = runHost(commands, true, 60s);
        ASSERT_TRUE(run.has("waitinlog 0 acted")) << action;
        EXPECT_TRUE(run.has(action + " in log 0")) << action;
        EXPECT_EQ(1u, run.starting("create 1 ok").size()) << action;
        EXPECT_TRUE(run.has("open 1 0")) << action;
        EXPECT_TRUE(run.has("done")) << action;
        if (action == "shutdown") {
            EXPECT_TRUE(run.has("open 0 1"));  // shut down: nothing is sent any more
            EXPECT_TRUE(run.has("shutdown 0 0"));
        }
        // The callback that let it go was the last call into that host context.
        const auto actedAt = std::find(run.lines.begin(), run.lines.end(), action + " in log 0");
        // Starting at the action's own line is fine, since it does not begin with "log 0 ". If
        // that line were missing the range would be empty and this would pass, but the check for
        // it above has then failed already.
        EXPECT_TRUE(std::none_of(actedAt, run.lines.end(), [](const std::string& l) { return l.rfind("log 0 ", 0) == 0; }))
            << action;
        // Both were disconnected from the service.
        EXPECT_EQ(2u, countRecord("disconnect ")) << action;
    }
}

TEST_F(CorlinLibraryTest, ReleaseOnTheProductThreadWhileAKeepAliveThreadIsInsideTheCallback) {
    stageService();
    useQuickTimings("keepAliveMs=200");
    // Both client services' keep-alive threads log to both contexts: the second one's is inside
    // the first context's callback when the product releases the first service and frees its context.
    const HostRun run = runHost({"create", "0", "log", "First", "1.0", "1", "false", "create", "1", "log", "Second",
                                 "1.0", "1", "false", "slowlog", "0", "300", "ping response received in ipc://Second",
                                 "waitslow", "0", "release", "0", "forget", "0", "open", "1", "release", "1"},
                                true, 60s);
    // Without a callback under way the release would have nothing to wait for and the order
    // checked below would mean nothing.
    ASSERT_TRUE(run.has("waitslow 0 begun"));
    const auto slowDone = std::find(run.lines.begin(), run.lines.end(), "slow log done 0");
    const auto released = std::find_if(run.lines.begin(), run.lines.end(),
                                       [](const std::string& l) { return l.rfind("release 0 0 ", 0) == 0; });
    // A missing release line would give the end position and let the comparison below pass, so it
    // is ruled out here. A missing "slow log done" needs no such check: its end position is not
    // less than that of the release, and the comparison fails.
    ASSERT_NE(run.lines.end(), released);
    // The release returned only once the call under way had ended.
    EXPECT_LT(slowDone - run.lines.begin(), released - run.lines.begin());
    // The second service still works, and logs, after the first context has been given up.
    EXPECT_TRUE(run.has("open 1 0"));
    EXPECT_TRUE(run.has("done"));
}
