/*
 * Builds diagnostic reports from a temporary home folder and checks what lands in the report
 * folder. The tests drive a real StorageImpl with an in-memory secure store, fill the source
 * folders by hand and pass in a packing function that records its arguments instead of making an
 * archive. The copy therefore stays on disk as plain files, which can be searched for secrets and
 * compared entry by entry.
 */
#include "LogCapture.h"
#include "StorageTestSupport.h"
#include "TempEnvironment.h"

#include "foundation/ITimestampProvider.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/storage/InMemorySecureStorage.h"
#include "foundation/storage/StorageImpl.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Brannor::Velk {
namespace {

using Testing::readFile;
using Testing::writeFile;
namespace fs = std::filesystem;

// Google Test makes a new fixture for each test, so no token or packing result carries over.
class DiagnosticReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        storage.init(2);
        // The report folder alone is made here; the missing user folder is what the first step of
        // FailuresStopBeforePacking relies on.
        fs::create_directories(report);
    }

    std::string userFolder() const { return env.dataHome() + "/Brannor/Qorvane"; }

    // Lives in the test, outside the call, so that calls adds up over several reports.
    struct Packing {
        int calls = 0;
        std::string appName, archivePath, folder;
    };
    // packResult is what the packing function answers; false plays a packer that failed.
    ErrorCode createReport(Packing& packing, bool packResult = true) {
        return storage.createDiagnosticReport(
            "/archives/report.zip",
            [&packing, packResult](const std::string& appName, const std::string& archivePath,
                                   const std::string& folder) {
                ++packing.calls;
                packing.appName = appName;
                packing.archivePath = archivePath;
                packing.folder = folder;
                return packResult;
            },
            [this] { return report; });
    }

    Testing::TempEnvironment env;
    // Members are initialised in order: env has to stand above report, whose path is built from
    // it, and clock above storage, which holds a reference to it.
    std::string report = env.root() + "/report";
    SystemClockTimestampProvider clock;
    StorageImpl storage{clock, "Qorvane", "", std::make_unique<InMemorySecureStorage>()};
};

TEST_F(DiagnosticReportTest, ReportOfASignedInUserHoldsNoSignInOfAnyEnvironment) {
    OAuthTokens tokens{"access-now", "refresh-now", "Ann Current", "ann@current.example", 1700000000, 1700003600,
                       "id-token-now"};
    ASSERT_FALSE(storage.storeTokens(tokens).failed());
    // Left behind by a sign-in under development, an interrupted write and an all-users copy.
    writeFile(userFolder() + "/Data_dev/access.txt",
              "{\"idToken\":\"id-token-old\",\"userDisplayName\":\"Bob Old\",\"userEmail\":\"bob@old.example\"}");
    // A hidden file beside the real one: redaction that looked for the exact name access.txt would
    // miss it and leak its ID token.
    writeFile(userFolder() + "/Data/.access.txt.tmp-Ab12Cd", "{\"idToken\":\"id-token-torn\"}");
    writeFile(env.systemDataDir() + "/Qorvane/Data/access.txt", "{\"userEmail\":\"all@users.example\"}");
    writeFile(userFolder() + "/Logs/Hollin.txt", "[info] Running\n");
    writeFile(userFolder() + "/settings.json", "{}");
    writeFile(env.dataHome() + "/Brannor/Brannor Runtime/cache.json", "{\"cached\":1}");

    // Links are copied as links: neither followed out of the folder nor written through.
    const std::string outside = env.root() + "/outside.txt";
    writeFile(outside, "outside-content");
    fs::create_directories(userFolder() + "/Data_staging");
    fs::create_symlink(outside, userFolder() + "/Data_staging/access.txt");
    // Points at the folder that also holds the report; a copy that followed it would descend into
    // its own output.
    fs::create_symlink(env.root(), userFolder() + "/Data_link");
    fs::create_symlink(outside, userFolder() + "/notes.txt");

    Packing packing;
    ASSERT_FALSE(createReport(packing).failed());
    EXPECT_EQ(packing.calls, 1);
    EXPECT_EQ(packing.appName, "Qorvane");
    EXPECT_EQ(packing.archivePath, "/archives/report.zip");
    EXPECT_EQ(packing.folder, report);

    const std::string copy = report + "/Qorvane";
    // The strings differ from source to source, so the message of a failed check shows which one
    // leaked.
    for (const char* secret : {"access-now", "refresh-now", "Ann Current", "ann@current.example", "id-token-now",
                                     "id-token-old", "Bob Old", "bob@old.example", "id-token-torn", "all@users.example",
                                     "outside-content"}) {
        EXPECT_EQ(Testing::filesContaining(report, secret), std::vector<std::string>{}) << secret;
    }
    for (const char* data : {"Data", "Data_dev", "Data_staging", "Data_all_users"}) {
        EXPECT_EQ(readFile(copy + "/" + data + "/access.txt"), "REDACTED\n") << data;
    }
    // The copied access.txt of Data_staging reads REDACTED while the link's target is unchanged,
    // so the link was replaced by a file.
    EXPECT_EQ(readFile(outside), "outside-content");
    EXPECT_TRUE(fs::is_symlink(copy + "/notes.txt"));
    EXPECT_EQ(fs::read_symlink(copy + "/notes.txt"), outside);
    EXPECT_TRUE(fs::is_symlink(copy + "/Data_link"));
    EXPECT_EQ(readFile(copy + "/Logs/Hollin.txt"), "[info] Running\n");
    EXPECT_EQ(readFile(copy + "/Brannor Runtime/cache.json"), "{\"cached\":1}");
    // The source keeps its content: redaction happens in the copy alone.
    EXPECT_NE(readFile(userFolder() + "/Data_dev/access.txt").find("id-token-old"), std::string::npos);
}

TEST_F(DiagnosticReportTest, SignedOutUserWithoutOptionalFolders) {
    writeFile(userFolder() + "/settings.json", "{}");
    Packing packing;
    ASSERT_FALSE(createReport(packing).failed());
    EXPECT_EQ(packing.calls, 1);
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(report)) entries.push_back(entry.path().string());
    // The whole listing is compared, so an empty folder made for a missing optional source would
    // fail here.
    EXPECT_EQ(entries, (std::vector<std::string>{report + "/Qorvane", report + "/Qorvane/settings.json"}));

    // An empty data folder still gets an access.txt in the copy, so the marker does not tell
    // whether anyone was signed in.
    fs::create_directories(userFolder() + "/Data");
    // The first copy has to go, since a file already in place makes the next report fail, as the
    // following test shows.
    fs::remove_all(report + "/Qorvane");
    ASSERT_FALSE(createReport(packing).failed());
    EXPECT_EQ(readFile(report + "/Qorvane/Data/access.txt"), "REDACTED\n");
}

TEST_F(DiagnosticReportTest, FailuresStopBeforePacking) {
    Packing packing;
    {
        // The user folder does not exist yet, so there is nothing to copy and the report fails.
        Testing::LogCapture log;
        const ErrorCode error = createReport(packing);
        EXPECT_EQ(error.value, VelkGeneralFailure);
        EXPECT_EQ(error.category, &velkErrorCategory());
        EXPECT_NE(log.text().find("error|Mediator: Failed to create diagnostic report when copying Single User directory."),
                  std::string::npos);
    }
    writeFile(userFolder() + "/settings.json", "{}");
    // A file already in place stops the copy and is not overwritten.
    writeFile(report + "/Qorvane/settings.json", "already there");
    {
        Testing::LogCapture log;
        EXPECT_EQ(createReport(packing).value, VelkGeneralFailure);
        EXPECT_NE(log.text().find("Single User directory."), std::string::npos);
        EXPECT_EQ(readFile(report + "/Qorvane/settings.json"), "already there");
    }
    // Two reports have failed by now, and neither reached the packing function.
    EXPECT_EQ(packing.calls, 0);

    // With the obstacle gone the copy succeeds and the packer runs; its false alone makes the
    // report fail.
    fs::remove_all(report + "/Qorvane");
    EXPECT_EQ(createReport(packing, false).value, VelkGeneralFailure);
    EXPECT_EQ(packing.calls, 1);
}

}  // namespace
}  // namespace Brannor::Velk
