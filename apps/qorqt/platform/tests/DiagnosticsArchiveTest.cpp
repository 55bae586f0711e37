#include "BsdtarDiagnosticsArchive.h"
#include "LogCapture.h"
#include "QtTestApplication.h"
#include "RecordingOpener.h"
#include "TempEnvironment.h"

#include "foundation/ITimestampProvider.h"
#include "foundation/storage/InMemorySecureStorage.h"
#include "foundation/storage/StorageImpl.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace Brannor::Velk {
namespace {

namespace fs = std::filesystem;
using Testing::readFile;
using Testing::writeFile;

// Returns standard output alone. A program that cannot start gives an empty string, which is why
// callers check for content before they look for what must be absent.
QString run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class DiagnosticsArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the code under test uses it.
        Testing::qtTestApplication();
        ASSERT_FALSE(storage.init(2).failed());
        // Qt looks up the desktop folder in user-dirs.dirs below this folder. Pointing it into the
        // test's home keeps the settings of the real user out, and the desktop becomes home +
        // "/Desktop".
        env.setVariable("XDG_CONFIG_HOME", env.home() + "/.config");
        QStandardPaths::setTestModeEnabled(false);
    }

    // A program of that name first on PATH, running the given shell body.
    void fakeProgram(const std::string& name, const std::string& body) {
        // The old PATH stays behind the new folder, so scripts still find tools such as sleep. A
        // second call with the same name overwrites the script.
        const std::string bin = env.root() + "/bin";
        fs::create_directories(bin);
        writeFile(bin + "/" + name, "#!/bin/sh\n" + body + "\n");
        fs::permissions(bin + "/" + name, fs::perms::owner_all);
        env.setVariable("PATH", bin + ":" + std::string(getenv("PATH")));
    }

    BsdtarDiagnosticsArchive archive(int packTimeoutMs = 30000) {
        // With this clock each archive is named "Brannor-Qorvane-Diagnostics_20250130T141502.zip".
        return BsdtarDiagnosticsArchive(
            storage, {[] { return QDateTime(QDate(2025, 1, 30), QTime(14, 15, 2)); }, packTimeoutMs});
    }

    std::string desktop() const { return env.home() + "/Desktop"; }

    // Work folders of jobs go below the temporary folder and must be gone after each job.
    bool workFoldersLeft() const {
        // QTemporaryDir names its folder after the application, so this prefix has to follow the
        // application name of the tests; otherwise a folder left behind would go unnoticed.
        for (const auto& entry : fs::directory_iterator(env.tmpDir()))
            if (entry.path().filename().string().rfind("qorqt_platform_tests", 0) == 0) return true;
        return false;
    }

    // Declaration order counts: the environment is set up before the storage is built and outlives
    // it, and the storage is handed the clock.
    Testing::TempEnvironment env;
    SystemClockTimestampProvider clock;
    StorageImpl storage{clock, "Qorvane", "", std::make_unique<InMemorySecureStorage>()};
};

TEST_F(DiagnosticsArchiveTest, ArchiveOnTheDesktopHoldsTheAppFolderAndNoSecret) {
    // The marker "SECRET" in the tokens and the e-mail address are what the test searches the
    // packed files for later.
    OAuthTokens tokens{"access-SECRET-1", "refresh-SECRET-2", "Ann Secret", "ann.secret@example.com", 1700000000,
                       1700003600, "idtoken-SECRET-3"};
    ASSERT_FALSE(storage.storeTokens(tokens).failed());
    writeFile(env.dataHome() + "/Brannor/Qorvane/Logs/Qorvane.txt", "[info] started\n");

    QString path, name;
    ASSERT_FALSE(archive().createArchive(path, name).failed());
    EXPECT_EQ(name, "Brannor-Qorvane-Diagnostics_20250130T141502.zip");
    EXPECT_EQ(path.toStdString(), desktop() + "/Brannor-Qorvane-Diagnostics_20250130T141502.zip");
    ASSERT_TRUE(QFile::exists(path));

    const QStringList listing = run("bsdtar", {"-tf", path}).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(listing.isEmpty());
    // Entries have to be relative to the work folder; one with the temporary path in front would
    // fail here.
    for (const QString& entry : listing) EXPECT_TRUE(entry.startsWith("Qorvane")) << entry.toStdString();
    EXPECT_TRUE(listing.contains("Qorvane/Logs/Qorvane.txt")) << listing.join(",").toStdString();

    // Extracts all files to standard output, so the search sees the unpacked text. Searching the
    // zip itself would miss a secret hidden by compression.
    const QString content = run("bsdtar", {"-xOf", path});
    // Without this check a failed extraction would pass as "no secret found".
    EXPECT_FALSE(content.isEmpty());
    for (const char* secret : {"SECRET", "ann.secret@example.com"})
        EXPECT_FALSE(content.contains(secret)) << secret;
    EXPECT_FALSE(workFoldersLeft());
}

TEST_F(DiagnosticsArchiveTest, FailingOrHangingPackerGivesNoArchive) {
    writeFile(env.dataHome() + "/Brannor/Qorvane/Logs/Qorvane.txt", "[info] started\n");
    const std::string calls = env.root() + "/packer-calls.txt";
    // Each body is a shell script in which CALLS stands for the record file; a null body means
    // that there is no bsdtar at all. In "killed" the script kills itself with signal 9, reported
    // as 128 + 9 = 137. In "hangs past the limit" exec makes sleep take the place of the shell, so
    // the process that is stopped is the one that hangs.
    const struct {
        const char* name;
        const char* body;
        const char* logLine;
    } cases[] = {
        {"exit 1", "echo run >> CALLS; echo 'bsdtar: Write error' >&2; exit 1",
         "error|Mediator: bsdtar failed with exit code 1: bsdtar: Write error"},
        {"killed", "echo run >> CALLS; echo 'half'; kill -9 $$", "error|Mediator: bsdtar failed with exit code 137: half"},
        // What it started keeps the output open: its own end is what counts.
        {"leaves a child", "echo run >> CALLS; sleep 5 & echo 'bsdtar: gone'; exit 1",
         "error|Mediator: bsdtar failed with exit code 1: bsdtar: gone"},
        {"hangs past the limit", "echo run >> CALLS; echo packing; exec sleep 30",
         "error|Mediator: bsdtar did not end within 500 ms and was stopped: packing"},
        {"missing", nullptr, "error|Mediator: bsdtar was not found on PATH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that a case is judged by its own log lines.
        Testing::LogCapture log;
        if (c.body) {
            std::string body = c.body;
            // Replaces the first CALLS only; its 5 letters give way to the path.
            body.replace(body.find("CALLS"), 5, calls);
            fakeProgram("bsdtar", body);
        } else {
            // Replaces PATH as a whole, so the fake of the earlier cases is out of reach too. This
            // case comes last because later scripts would no longer find sleep.
            env.setVariable("PATH", env.root() + "/empty");
        }
        // Preset so that the checks below can tell "not written" from "cleared".
        QString path = "unchanged", name = "unchanged";
        // The 500 ms limit is far below the 5 seconds of the child left behind: if the run waited
        // for that child to close the output, the log would show a timeout instead of exit code 1.
        EXPECT_TRUE(archive(500).createArchive(path, name).failed());
        EXPECT_EQ(path, "unchanged");
        EXPECT_EQ(name, "unchanged");
        EXPECT_FALSE(workFoldersLeft());
        EXPECT_TRUE(log.contains(c.logLine)) << log.text();
    }
    // The fake packers were run: the failure is theirs, not the copy's.
    EXPECT_EQ(readFile(calls), "run\nrun\nrun\nrun\n");
}

// bsdtar is started as every program the app starts: in a session of its own and with nothing of
// the app's beyond 0-2 (its log file, its sockets).
TEST_F(DiagnosticsArchiveTest, PackerIsStartedAsEveryProgramTheAppStarts) {
    writeFile(env.dataHome() + "/Brannor/Qorvane/Logs/Qorvane.txt", "[info] started\n");
    Testing::RecordingOpener packer(env, "bsdtar");
    // Opened without O_CLOEXEC on purpose: a plain fork and exec would pass it on, and it would
    // then turn up among the recorded descriptors.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    // It must lie above 0-2, which the started program is expected to have.
    ASSERT_GE(inheritable, 3);
    QString path, name;
    // The recorder writes no archive, but ends with 0: the job counts as done.
    EXPECT_FALSE(archive().createArchive(path, name).failed());
    ::close(inheritable);
    const auto start = packer.awaitStart();
    ASSERT_TRUE(start);
    // The seven are --format, zip, -cf, the archive, -C, the work folder and the folder name.
    // Index 5, the work folder, is not compared because its name is random.
    ASSERT_EQ(start->arguments.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(start->arguments.begin(), start->arguments.begin() + 4),
              (std::vector<std::string>{"--format", "zip", "-cf", path.toStdString()}));
    EXPECT_EQ(start->arguments[4], "-C");
    EXPECT_EQ(start->arguments[6], "Qorvane");
    EXPECT_EQ(start->descriptors, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(start->ownSession);
}

TEST_F(DiagnosticsArchiveTest, DesktopThatCannotBeCreatedFails) {
    // A plain file of that name makes mkpath fail, so the job ends before anything is packed.
    writeFile(desktop(), "a file where the desktop folder should be");
    QString path, name;
    EXPECT_TRUE(archive().createArchive(path, name).failed());
    EXPECT_TRUE(path.isEmpty());
}

TEST_F(DiagnosticsArchiveTest, ShowArchiveOpensItsFolderOnlyWhenItExists) {
    const std::string record = env.root() + "/opened.txt";
    // Writes each argument on a line of its own, so the record shows what was opened and how
    // often.
    fakeProgram("xdg-open", "printf '%s\\n' \"$@\" >> " + record);
    // No file manager on a bus: the folder is opened.
    env.setVariable("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=") + env.root() + "/no-bus");
    fs::create_directories(desktop());
    const std::string file = desktop() + "/Brannor-Qorvane-Diagnostics_20250130T141502.zip";
    // The archive doesn't exist yet, so this call must open nothing. The single line expected at
    // the end covers both calls.
    archive().showArchive(QString::fromStdString(file));
    writeFile(file, "zip");
    archive().showArchive(QString::fromStdString(file));
    // showArchive can return before the script has written its line, hence the wait.
    ASSERT_TRUE(Testing::waitUntil([&] { return !readFile(record).empty(); }));
    EXPECT_EQ(readFile(record), desktop() + "\n");
}

// The folder is opened as every program the app starts: in a session of its own and without the
// app's descriptors (a lock or a socket would live on in the file manager).
TEST_F(DiagnosticsArchiveTest, FolderIsOpenedAsEveryProgramTheAppStarts) {
    Testing::RecordingOpener opener(env);
    env.setVariable("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=") + env.root() + "/no-bus");
    const std::string file = desktop() + "/Brannor-Qorvane-Diagnostics_20250130T141502.zip";
    writeFile(file, "zip");
    // Inheritable on purpose, as in the packer test, so that a descriptor passed on would be seen.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 3);
    archive().showArchive(QString::fromStdString(file));
    const auto start = opener.awaitStart();
    ::close(inheritable);
    ASSERT_TRUE(start);
    // One argument, the folder: the fallback does not name the archive itself.
    EXPECT_EQ(start->arguments, std::vector<std::string>{desktop()});
    EXPECT_EQ(start->descriptors, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(start->ownSession);
}

}  // namespace
}  // namespace Brannor::Velk
