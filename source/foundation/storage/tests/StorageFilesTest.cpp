/*
 * Covers the file side of the storage: paths, JSON settings, moving, binary files and removal, all
 * inside a temporary environment. Most tests put a file in place by hand, call one loader or
 * writer, and then check the error's category, the output variable and what is left on disk. Two
 * table-driven tests run several loaders against input that is too deep, too large or not a
 * regular file. Operating system errors arrive in the generic category, and the storage's own
 * refusals in the Velk category.
 */
#include "LogCapture.h"
#include "SpecialFiles.h"
#include "TempEnvironment.h"

#include "foundation/FileHelpers.h"
#include "foundation/ITimestampProvider.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/storage/InMemorySecureStorage.h"
#include "foundation/storage/StorageImpl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace Brannor::Velk {
namespace {

using Testing::readFile;
using Testing::writeFile;
namespace fs = std::filesystem;

class StorageFilesTest : public ::testing::Test {
protected:
    std::string userFolder() const { return env.dataHome() + "/Brannor/Qorvane"; }

    Testing::TempEnvironment env;
    SystemClockTimestampProvider clock;
    // Left without init on purpose of the tests' needs: settings, paths and plain files work
    // without a chosen environment. Only the test that reads token and expiry files calls init.
    StorageImpl storage{clock, "Qorvane", "", std::make_unique<InMemorySecureStorage>()};
};

TEST_F(StorageFilesTest, AppFilePathsFollowTheLocation) {
    // Location 1 is the system-wide folder, which has no "Brannor" level. A number such as 7 falls
    // back to the user folder, and an empty name gives the folder with a trailing slash.
    const struct {
        std::string name;
        int location;
        std::string expected;
    } cases[] = {
        {"invalidaccesstoken", 0, userFolder() + "/invalidaccesstoken"},
        {"invalidaccesstoken", 1, env.systemDataDir() + "/Qorvane/invalidaccesstoken"},
        {"invalidaccesstoken", 7, userFolder() + "/invalidaccesstoken"},
        {"", 0, userFolder() + "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storage.getAppFilePath(c.name, static_cast<StorageLocation>(c.location)), c.expected)
            << c.name << " @" << c.location;
    }
}

TEST_F(StorageFilesTest, SettingsAreStoredAndReadBackAsCompactJson) {
    // The file is indented and has "b" before "a". Loading parses it and writes it out again, so
    // the caller gets sorted keys without whitespace, and the non-ASCII character stays as UTF-8
    // instead of becoming an escape.
    writeFile(userFolder() + "/settings.json", "{\n    \"b\": [1, 2],\n    \"a\": \"\xc3\xa4\"\n}\n");
    std::string json;
    ASSERT_FALSE(storage.loadSettings(json).failed());
    EXPECT_EQ(json, "{\"a\":\"\xc3\xa4\",\"b\":[1,2]}");

    // Key order and spacing of the stored text are not kept for the reader: "z" comes first here
    // and last when loaded.
    ASSERT_FALSE(storage.storeSettings("{\"z\": 1, \"exitPeriodKeepAlive\": 10}").failed());
    ASSERT_FALSE(storage.loadSettings(json).failed());
    EXPECT_EQ(json, "{\"exitPeriodKeepAlive\":10,\"z\":1}");
}

TEST_F(StorageFilesTest, SettingsThatDoNotParseLeaveTheFileAsItWas) {
    writeFile(userFolder() + "/settings.json", "{\"kept\":true}");
    // Settings are parsed strictly: an incomplete object, text after the object and comments are
    // all refused.
    for (const char* text : {"{", "{\"a\":1} trailing", "{/* comment */}"}) {
        const ErrorCode error = storage.storeSettings(text);
        EXPECT_EQ(error.value, VelkGeneralFailure) << text;
        // Error categories are single objects compared by address, so the pointers are compared
        // here.
        EXPECT_EQ(error.category, &velkErrorCategory());
        EXPECT_EQ(error.message, "storeSettings");
        EXPECT_FALSE(error.details.empty());
    }
    EXPECT_EQ(readFile(userFolder() + "/settings.json"), "{\"kept\":true}");
}

TEST_F(StorageFilesTest, MissingSettingsAreAnErrorAndOnlyTheServiceSettingsLogIt) {
    Testing::LogCapture log;
    // Must survive both failed loads, so a caller can keep its defaults in the variable.
    std::string json = "unchanged";
    EXPECT_TRUE(storage.loadSettings(json).failed());
    EXPECT_TRUE(storage.loadDiagnosticSettings(json).failed());
    EXPECT_EQ(json, "unchanged");
    const auto lines = log.lines();
    // Two loads failed but only one line may appear, the one from loadSettings. Missing diagnostic
    // settings are returned as an error without being logged.
    ASSERT_EQ(lines.size(), 1u) << log.text();
    EXPECT_EQ(lines[0].rfind("error|Settings file could not be read at: \"" + userFolder() + "/settings.json\", ERROR: ", 0), 0u)
        << lines[0];

    writeFile(userFolder() + "/diagsettings.json", "{ \"waitForDebuggerHOLN\" : false }");
    ASSERT_FALSE(storage.loadDiagnosticSettings(json).failed());
    EXPECT_EQ(json, "{\"waitForDebuggerHOLN\":false}");
}

// Damaged or hostile files of every kind that is read: a clear error, never a crash or an exception.
TEST_F(StorageFilesTest, DeepAndHugeFilesAreRefusedByEveryLoader) {
    // 200000 characters are far below 1 MiB, so this text can only be refused for its depth. The
    // objects below make 50000 * 5 + 1 + 50000 = 300001 characters and test the same for nested
    // keys.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepObject = [] {
        std::string text;
        for (int i = 0; i < 50000; ++i) text += "{\"a\":";
        return text + "1" + std::string(50000, '}');
    }();
    // 200 levels must still load, so the depth limit cannot be set lower than that.
    const std::string allowed = std::string(200, '[') + std::string(200, ']');
    // Valid, flat JSON that is 8 characters longer than the limit, so size is the only reason to
    // refuse it.
    const std::string tooLargeForSettings = "{\"a\":\"" + std::string(kMaxSmallFileSize, 'x') + "\"}";

    enum class Loader { settings, diagnosticSettings, jsonFile };
    // The size limit for settings does not apply to loadJsonFile, which takes the same text that
    // settings refuse but still turns down 300 MB. The table points to the strings above, so they
    // must outlive it.
    const struct {
        const char* name;
        Loader loader;
        const std::string* content;  // nullptr: the sparse file
        bool loads;
    } cases[] = {
        {"settings deep", Loader::settings, &deep, false},
        {"settings deep objects", Loader::settings, &deepObject, false},
        {"settings nested within the limit", Loader::settings, &allowed, true},
        {"settings over 1 MiB", Loader::settings, &tooLargeForSettings, false},
        {"settings 300 MB", Loader::settings, nullptr, false},
        {"diagnostic settings deep", Loader::diagnosticSettings, &deep, false},
        {"diagnostic settings over 1 MiB", Loader::diagnosticSettings, &tooLargeForSettings, false},
        {"json file deep", Loader::jsonFile, &deep, false},
        {"json document over 1 MiB", Loader::jsonFile, &tooLargeForSettings, true},
        {"json file 300 MB", Loader::jsonFile, nullptr, false},
    };
    for (const auto& c : cases) {
        const std::string path = userFolder() + "/" +
                                 (c.loader == Loader::settings             ? "settings.json"
                                  : c.loader == Loader::diagnosticSettings ? "diagsettings.json"
                                                                           : "document.json");
        fs::create_directories(userFolder());
        if (c.content) {
            writeFile(path, *c.content);
        } else {
            writeFile(path, "");
            // Growing the file this way sets its size without writing the data, which file systems
            // with sparse files store in almost no space.
            fs::resize_file(path, 300u * 1024 * 1024);
        }
        Testing::LogCapture log;
        ErrorCode error;
        std::string text;
        nlohmann::json value;
        switch (c.loader) {
            case Loader::settings: error = storage.loadSettings(text); break;
            case Loader::diagnosticSettings: error = storage.loadDiagnosticSettings(text); break;
            case Loader::jsonFile: error = storage.loadJsonFile(path, value); break;
        }
        EXPECT_EQ(error.failed(), !c.loads) << c.name << ": " << error.toString();
        if (!c.loads) {
            EXPECT_EQ(error.category, &velkErrorCategory()) << c.name;
            EXPECT_FALSE(error.details.empty()) << c.name;
            // The inputs are hundreds of thousands of characters or more, so a short log shows
            // that an error does not quote the file.
            EXPECT_LT(log.text().size(), 2000u) << c.name;
        }
        // Several cases use the same path, so each starts without a leftover. The last check of
        // this test also relies on settings.json being gone.
        fs::remove(path);
    }

    // Text to store goes through the same limit: writing it out would recurse as deep.
    EXPECT_TRUE(storage.storeSettings(deep).failed());
    EXPECT_FALSE(fs::exists(userFolder() + "/settings.json"));
}

// A FIFO, a socket or a device where a file is read is never waited for and never read: each
// reader reports that the file cannot be read, as for a missing or locked file.
TEST_F(StorageFilesTest, FilesThatAreNotRegularFilesCannotBeRead) {
    using Testing::SpecialFile;
    // Selects the environment without a suffix, whose folder is "Data". The token and expiry
    // readers below look there.
    storage.init(2);
    const std::string dataFolder = userFolder() + "/Data";
    // Each entry wraps one loader so that it answers only whether it got something, which lets the
    // loop treat errors and empty optionals alike.
    const struct {
        const char* name;
        std::string path;
        std::function<bool()> read;  // whether it read something
    } readers[] = {
        {"settings", userFolder() + "/settings.json", [&] { std::string t; return !storage.loadSettings(t).failed(); }},
        {"diagnostic settings", userFolder() + "/diagsettings.json",
         [&] { std::string t; return !storage.loadDiagnosticSettings(t).failed(); }},
        {"token file", dataFolder + "/access.txt", [&] { return storage.loadTokens().has_value(); }},
        {"expiry file", dataFolder + "/expiryinfo.txt", [&] { return storage.loadTokenExpiryInfo().has_value(); }},
        {"JSON document", env.root() + "/cache.json",
         [&] { nlohmann::json j; return !storage.loadJsonFile(env.root() + "/cache.json", j).failed(); }},
        {"image", env.root() + "/image.png",
         [&] { std::vector<std::uint8_t> b; return !storage.readBinaryFile(env.root() + "/image.png", b).failed(); }},
    };
    // With the refresh token in place, a failed token load is due to the special file and not to a
    // missing credential.
    ASSERT_FALSE(storage.setSecret("Brannor Qorvane", "refresh").failed());
    for (const auto& reader : readers) {
        for (const SpecialFile kind : Testing::kSpecialFiles) {
            SCOPED_TRACE(std::string(reader.name) + " as " + Testing::specialFileName(kind));
            ASSERT_TRUE(Testing::makeSpecialFile(reader.path, kind));
            Testing::LogCapture log;
            // Starts as true so that a reader that never finishes also fails the check below.
            bool read = true;
            // A plain open of a FIFO for reading waits until a writer comes, so a loader without a
            // check would hang. The time limit turns that into a failed test.
            EXPECT_TRUE(Testing::returnsWithin([&] { read = reader.read(); }, reader.path, std::chrono::seconds(2)));
            EXPECT_FALSE(read);
            fs::remove(reader.path);
        }
    }
    // The next save puts a regular file in the place of the FIFO.
    ASSERT_TRUE(Testing::makeSpecialFile(userFolder() + "/settings.json", SpecialFile::fifo));
    // Opening the FIFO itself for writing would wait for a reader, so the save has to replace the
    // name instead of writing through it.
    ASSERT_FALSE(storage.storeSettings("{\"a\":1}").failed());
    std::string json;
    ASSERT_FALSE(storage.loadSettings(json).failed());
    EXPECT_EQ(json, "{\"a\":1}");
}

TEST_F(StorageFilesTest, MoveReplacesTheTarget) {
    const std::string from = env.root() + "/new.json";
    const std::string to = env.root() + "/content.json";
    writeFile(from, "new");
    writeFile(to, "old");
    // An existing target is no error. Afterwards the content is found under the new name only.
    ASSERT_FALSE(storage.moveFile(from, to).failed());
    EXPECT_EQ(readFile(to), "new");
    EXPECT_FALSE(fs::exists(from));
}

TEST_F(StorageFilesTest, FailedMoveKeepsTheOldTarget) {
    const std::string to = env.root() + "/content.json";
    writeFile(env.root() + "/plain", "a regular file");
    writeFile(env.root() + "/source", "new");
    writeFile(to, "old");
    // Renames that fail whoever runs them: no source, and a source below a regular file.
    for (const std::string& from : {env.root() + "/missing", env.root() + "/plain/below"}) {
        const ErrorCode error = storage.moveFile(from, to);
        EXPECT_TRUE(error.failed()) << from;
        EXPECT_EQ(error.category, &std::generic_category());
        EXPECT_EQ(readFile(to), "old");
    }

    // Empty paths are refused by the storage itself, with its own category and code. The pair's
    // type is spelled out once so that the second element can use plain braces.
    for (const auto& [from, target] : {std::pair<std::string, std::string>{"", to}, {env.root() + "/source", ""}}) {
        const ErrorCode error = storage.moveFile(from, target);
        EXPECT_EQ(error.value, VelkGeneralFailure);
        EXPECT_EQ(error.category, &velkErrorCategory());
    }
    // After all the failures both files still hold their own content, so no attempt got halfway.
    EXPECT_EQ(readFile(to), "old");
    EXPECT_EQ(readFile(env.root() + "/source"), "new");
}

TEST_F(StorageFilesTest, BinaryFilesAndRemoval) {
    const std::string path = env.root() + "/image.png";
    // Filled beforehand because a failed binary read empties the output, unlike the settings
    // loaders, which leave theirs alone.
    std::vector<std::uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(storage.readBinaryFile(path, bytes).value, ENOENT);
    EXPECT_EQ(storage.readBinaryFile(path, bytes).category, &std::generic_category());
    EXPECT_TRUE(bytes.empty());

    // Zero bytes and a byte above 0x7f would be lost or changed if the data were handled as a C
    // string or as text.
    const std::vector<std::uint8_t> image{0, 0xff, 0, 0x89, 'P', 'N', 'G'};
    ASSERT_FALSE(storage.writeBinaryFile(path, image).failed());
    ASSERT_FALSE(storage.readBinaryFile(path, bytes).failed());
    EXPECT_EQ(bytes, image);
    // Writing no bytes must still replace the earlier content and leave an existing file of size
    // 0.
    ASSERT_FALSE(storage.writeBinaryFile(path, {}).failed());
    EXPECT_EQ(fs::file_size(path), 0u);
    // Reading an empty file succeeds and must clear the old 9, not leave it or append to it.
    bytes = {9};
    ASSERT_FALSE(storage.readBinaryFile(path, bytes).failed());
    EXPECT_TRUE(bytes.empty());

    // An empty path and a missing file both count as already removed, so callers need not check
    // first.
    EXPECT_FALSE(storage.removeFileIfExists("").failed());
    EXPECT_FALSE(storage.removeFileIfExists(env.root() + "/missing").failed());
    EXPECT_FALSE(storage.removeFileIfExists(path).failed());
    EXPECT_FALSE(storage.fileExists(path));
    // The link's target does not exist, so a check that follows links would take the link for
    // missing and leave it there. For the same reason the check at the end looks at the link's own
    // status.
    fs::create_symlink(env.root() + "/missing", env.root() + "/dangling");
    EXPECT_FALSE(storage.removeFileIfExists(env.root() + "/dangling").failed());
    EXPECT_FALSE(fs::exists(fs::symlink_status(env.root() + "/dangling")));
}

}  // namespace
}  // namespace Brannor::Velk
