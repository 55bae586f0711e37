/*
 * Checks how sign-in data is split between files in the data folder and a credential in the
 * keyring, and that the two stay consistent. A restart is played by building a new StorageImpl
 * over the same folder and the same shared keyring: stored data survives, cached data does not.
 * Tests also write files and keyring entries directly, to create states that the storage would not
 * produce itself. Captured log text shows both which failures are reported and that token contents
 * stay out of the log.
 */
#include "LogCapture.h"
#include "StorageTestSupport.h"
#include "TempEnvironment.h"

#include "foundation/ITimestampProvider.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/storage/InMemorySecureStorage.h"
#include "foundation/storage/KeychainErrorCategory.h"
#include "foundation/storage/StorageImpl.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Brannor::Velk {
namespace {

using Testing::readFile;
using Testing::writeFile;
using Testing::modeOf;
namespace fs = std::filesystem;

// The tag goes into every text field, so a value from another set shows at once. The times are the
// same in all sets.
OAuthTokens sampleTokens(const std::string& tag) {
    OAuthTokens tokens;
    tokens.accessToken = "access-" + tag;
    tokens.refreshToken = "refresh-" + tag;
    tokens.userDisplayName = "Ann " + tag;
    tokens.userEmail = "ann-" + tag + "@example.net";
    tokens.issuedAtTime = 1700000000;
    tokens.expiryTime = 1700003600;
    tokens.idToken = "id-" + tag;
    return tokens;
}

class SignInDataTest : public ::testing::Test {
protected:
    // A storage as a freshly started process sees it: same folders, same keyring, empty caches.
    std::unique_ptr<StorageImpl> startStorage(int environment) {
        // The secure storage object is new each time but wraps the shared keyring, which is what
        // lets credentials outlive a storage.
        auto storage = std::make_unique<StorageImpl>(clock, "Qorvane", "",
                                                     std::make_unique<InMemorySecureStorage>(keyring));
        // The number selects the environment and with it the suffix of folder and credential: 0
        // gives "_dev", 1 gives "_staging" and 2 gives none.
        storage->init(environment);
        return storage;
    }

    std::string dataFolder(const std::string& suffix = "") const {
        return env.dataHome() + "/Brannor/Qorvane/Data" + suffix;
    }
    // Looks into the keyring itself, not through a storage, so no cache can hide what was really
    // written. The value is copied while the lock is held.
    std::optional<std::string> secret(const std::string& target) {
        std::lock_guard lock(keyring->mutex);
        const auto it = keyring->entries.find(target);
        if (it == keyring->entries.end()) return std::nullopt;
        return it->second;
    }

    Testing::TempEnvironment env;
    SystemClockTimestampProvider clock;
    std::shared_ptr<InMemorySecureStorage::Keyring> keyring = std::make_shared<InMemorySecureStorage::Keyring>();
};

TEST_F(SignInDataTest, StoredTokensSurviveARestartWithoutTheSessionTokens) {
    const OAuthTokens tokens = sampleTokens("prod");
    auto first = startStorage(2);
    ASSERT_FALSE(first->storeTokens(tokens).failed());

    const std::string tokenFile = dataFolder() + "/access.txt";
    // The exact text fixes the format: compact, keys in alphabetical order, with a version. The
    // access token, its expiry time and the refresh token must not appear in it.
    EXPECT_EQ(readFile(tokenFile),
              "{\"idToken\":\"id-prod\",\"issuedAtTime\":1700000000,\"userDisplayName\":\"Ann prod\","
              "\"userEmail\":\"ann-prod@example.net\",\"version\":1}");
    // The file is readable and writable by its owner only, and the folder can be entered by its
    // owner only.
    EXPECT_EQ(modeOf(tokenFile), 0600);
    EXPECT_EQ(modeOf(dataFolder()), 0700);
    EXPECT_EQ(secret("Brannor Qorvane"), "refresh-prod");

    // The running process answers from memory, session tokens included.
    fs::remove(tokenFile);
    // With the file gone, the full set, including the access token, can only come from memory.
    EXPECT_EQ(first->loadTokens(), tokens);

    // Stored again because the check above deleted the file that the restarted storage has to
    // read.
    ASSERT_FALSE(first->storeTokens(tokens).failed());
    // What a restart loses is the access token, now empty, and the expiry time, now 0.
    OAuthTokens expected = tokens;
    expected.accessToken.clear();
    expected.expiryTime = 0;
    EXPECT_EQ(startStorage(2)->loadTokens(), expected);
}

TEST_F(SignInDataTest, EachEnvironmentKeepsItsOwnData) {
    const struct {
        int environment;
        std::string suffix;
    } environments[] = {{0, "_dev"}, {1, "_staging"}, {2, ""}};
    for (const auto& e : environments) {
        ASSERT_FALSE(startStorage(e.environment)->storeTokens(sampleTokens("env" + e.suffix)).failed());
    }
    // Loading starts only after all three environments are stored, so one that overwrote another's
    // file or credential would be noticed.
    for (const auto& e : environments) {
        const auto loaded = startStorage(e.environment)->loadTokens();
        ASSERT_TRUE(loaded) << e.environment;
        EXPECT_EQ(loaded->idToken, "id-env" + e.suffix);
        EXPECT_EQ(loaded->refreshToken, "refresh-env" + e.suffix);
        EXPECT_TRUE(fs::exists(dataFolder(e.suffix) + "/access.txt"));
        EXPECT_EQ(secret("Brannor Qorvane" + e.suffix), "refresh-env" + e.suffix);
    }
    // Switching the environment of a running storage switches its sign-in too.
    auto running = startStorage(2);
    ASSERT_TRUE(running->loadTokens());
    // The load before this filled the cache for environment 2. If init kept that cache, the next
    // load would answer "id-env" instead of "id-env_dev".
    running->init(0);
    EXPECT_EQ(running->loadTokens()->idToken, "id-env_dev");

    // The store's own suffix follows the environment's.
    StorageImpl suffixed(clock, "Qorvane", "-beta", std::make_unique<InMemorySecureStorage>(keyring));
    suffixed.init(0);
    EXPECT_EQ(suffixed.credentialTarget(), "Brannor Qorvane_dev-beta");
}

TEST_F(SignInDataTest, DamagedTokenFilesLoadNothingAndNeverLogTheirContent) {
    // Missing fields are allowed and fall back to defaults, an unknown version is accepted, and so
    // is text after a complete object. A time may be written as 1.9e9, but 1e300 and
    // 18446744073709551615 do not fit a signed 64-bit integer and fail the load. A field that is
    // present with the wrong type, null included, also fails it.
    const struct {
        std::string content;
        std::optional<std::int64_t> issuedAtTime;  // nothing: the load fails with an error line
    } cases[] = {
        {"{}", 0},
        {"[\"SECRET\"]", 0},  // not an object: contributes nothing
        {"{\"issuedAtTime\":1.9e9,\"idToken\":\"SECRET\"}", 1900000000},
        {"{\"issuedAtTime\":4102444800,\"idToken\":\"SECRET\"}", 4102444800},  // after 2038
        {"{\"version\":2,\"issuedAtTime\":5,\"idToken\":\"SECRET\"}", 5},
        {"{\"issuedAtTime\":5,\"idToken\":\"SECRET\"} SECRET trailing", 5},
        {"", std::nullopt},
        {"SECRET", std::nullopt},
        {"{\"idToken\":\"SECRET", std::nullopt},
        {"{\"idToken\":\"SECRET\",\"issuedAtTime\":\"SECRET\"}", std::nullopt},
        {"{\"idToken\":\"SECRET\",\"issuedAtTime\":true}", std::nullopt},
        {"{\"idToken\":\"SECRET\",\"issuedAtTime\":1e300}", std::nullopt},
        {"{\"idToken\":\"SECRET\",\"issuedAtTime\":18446744073709551615}", std::nullopt},
        {"{\"idToken\":\"SECRET\",\"userEmail\":42}", std::nullopt},
        {"{\"idToken\":null,\"userDisplayName\":\"SECRET\"}", std::nullopt},
    };
    // The credential is present in all cases, so a failed load can only be due to the file.
    keyring->entries["Brannor Qorvane"] = "refresh";
    for (const auto& c : cases) {
        writeFile(dataFolder() + "/access.txt", c.content);
        Testing::LogCapture log;
        const auto loaded = startStorage(2)->loadTokens();
        const std::string lines = log.text();
        // JSON parse errors can quote the text they stopped at, so logging such a message as it is
        // could put file contents in the log.
        EXPECT_EQ(lines.find("SECRET"), std::string::npos) << lines;
        if (c.issuedAtTime) {
            ASSERT_TRUE(loaded) << c.content << "\n" << lines;
            EXPECT_EQ(loaded->issuedAtTime, *c.issuedAtTime);
            EXPECT_EQ(loaded->refreshToken, "refresh");
            EXPECT_EQ(lines, "") << c.content;
        } else {
            EXPECT_FALSE(loaded) << c.content;
            // A search with rfind from position 0 only matches at the start, so this means "begins
            // with".
            EXPECT_EQ(lines.rfind("error|Token load or parse error ", 0), 0u) << c.content << "\n" << lines;
        }
    }
}

TEST_F(SignInDataTest, TokensNeedBothTheFileAndTheCredential) {
    auto storage = startStorage(2);
    // A credential without a token file is simply not signed in: nothing is loaded and nothing is
    // logged.
    keyring->entries["Brannor Qorvane"] = "refresh";
    {
        Testing::LogCapture log;
        EXPECT_FALSE(storage->loadTokens());
        EXPECT_EQ(log.text(), "");
    }
    // The opposite half: the file exists but its refresh token is gone. That is worth a warning,
    // and the ID token alone is not returned.
    keyring->entries.clear();
    writeFile(dataFolder() + "/access.txt", "{\"idToken\":\"id\"}");
    {
        Testing::LogCapture log;
        EXPECT_FALSE(storage->loadTokens());
        EXPECT_EQ(log.text(), "warning|Failed loading refresh token: ERROR: Element not found.\n"
                              "no secret stored for the target\n");
    }
    // A failed load is not remembered.
    keyring->entries["Brannor Qorvane"] = "refresh";
    // The same storage object is used again, so this fails if the missing result was cached.
    const auto loaded = storage->loadTokens();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->idToken, "id");
}

TEST_F(SignInDataTest, ClearingRemovesFileAndCredentialAndAlwaysTellsTheCallback) {
    auto storage = startStorage(0);
    // Counts the calls, which must have happened by the time clearTokens returns.
    int cleared = 0;
    storage->setTokensClearedCallback([&] { ++cleared; });
    ASSERT_FALSE(storage->storeTokens(sampleTokens("dev")).failed());

    EXPECT_FALSE(storage->clearTokens().failed());
    EXPECT_EQ(cleared, 1);
    EXPECT_FALSE(fs::exists(dataFolder("_dev") + "/access.txt"));
    EXPECT_FALSE(secret("Brannor Qorvane_dev"));
    EXPECT_FALSE(storage->loadTokens());

    // Nothing is left to clear, so the missing credential is reported as not found. The callback
    // still runs, so listeners must cope with being told more than once.
    const ErrorCode again = storage->clearTokens();
    EXPECT_TRUE(Keychain::isKeychainNotFound(again)) << again.toString();
    EXPECT_EQ(cleared, 2);
}

TEST_F(SignInDataTest, ExpiryInfoIsStoredReplacedAndCleared) {
    auto storage = startStorage(2);
    fs::create_directories(dataFolder());
    // A time in exponent form is read as the whole number 1500000000.
    writeFile(dataFolder() + "/expiryinfo.txt", "{\"expiryTime\":1.5e9,\"userID\":\"old\"}");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(storage->loadTokenExpiryInfo(), (TokenExpiryInfo{"old", 1500000000}));

    ASSERT_FALSE(storage->storeTokenExpiryInfo({"sub-1", 1800000000}).failed());
    EXPECT_EQ(readFile(dataFolder() + "/expiryinfo.txt"), "{\"expiryTime\":1800000000,\"userID\":\"sub-1\"}");
    EXPECT_EQ(modeOf(dataFolder() + "/expiryinfo.txt"), 0600);
    // The running storage must give the new value and not the "old" one it loaded before. The next
    // line reads it again from the file through a fresh storage.
    EXPECT_EQ(storage->loadTokenExpiryInfo(), (TokenExpiryInfo{"sub-1", 1800000000}));
    EXPECT_EQ(startStorage(2)->loadTokenExpiryInfo(), (TokenExpiryInfo{"sub-1", 1800000000}));

    EXPECT_FALSE(storage->clearTokenExpiryInfo().failed());
    EXPECT_FALSE(fs::exists(dataFolder() + "/expiryinfo.txt"));
    EXPECT_FALSE(storage->loadTokenExpiryInfo());
    // Clearing expiry info that is already gone succeeds, unlike a second clearTokens, because
    // there is no credential to miss.
    EXPECT_FALSE(storage->clearTokenExpiryInfo().failed());
}

TEST_F(SignInDataTest, DamagedExpiryFiles) {
    // JSON that is valid but holds no usable fields gives default values, even when it is just a
    // number. Fields of the wrong type and text that breaks off give nothing and an error line.
    const struct {
        std::string content;
        std::optional<TokenExpiryInfo> expected;
    } cases[] = {
        {"{}", TokenExpiryInfo{}},
        {"7", TokenExpiryInfo{}},
        {"{\"expiryTime\":true,\"userID\":\"u\"}", std::nullopt},
        {"{\"expiryTime\":1,\"userID\":2}", std::nullopt},
        {"{\"userID\":\"u\"", std::nullopt},
    };
    for (const auto& c : cases) {
        writeFile(dataFolder() + "/expiryinfo.txt", c.content);
        Testing::LogCapture log;
        EXPECT_EQ(startStorage(2)->loadTokenExpiryInfo(), c.expected) << c.content;
        if (!c.expected) {
            EXPECT_EQ(log.text().rfind("error|Expiry info load or parse error ", 0), 0u) << log.text();
        }
    }
}

TEST_F(SignInDataTest, FailedWritesAreReportedAndLeaveTheCredentialAlone) {
    // A regular file where the data folder belongs: no one, root included, can write below it.
    writeFile(dataFolder(), "in the way");
    // Tells an untouched credential from a replaced one: after the failed store it must still read
    // "earlier", since a new refresh token beside no new file would be a mixed pair.
    keyring->entries["Brannor Qorvane"] = "earlier";
    auto storage = startStorage(2);
    Testing::LogCapture log;
    EXPECT_TRUE(storage->storeTokens(sampleTokens("new")).failed());
    EXPECT_EQ(secret("Brannor Qorvane"), "earlier");
    EXPECT_TRUE(storage->storeTokenExpiryInfo({"sub", 1}).failed());
    EXPECT_EQ(log.text().find("refresh-new"), std::string::npos);
}

// A secure store whose writes fail while told to, as a locked or vanished keyring does.
class FailingSecureStorage final : public ISecureStorage {
public:
    // The flag is shared so that a test can switch failures on and off after the storage has taken
    // ownership of this object.
    FailingSecureStorage(std::shared_ptr<InMemorySecureStorage::Keyring> keyring, std::shared_ptr<bool> failWrites)
        : inner_(std::move(keyring)), failWrites_(std::move(failWrites)) {}
    ErrorCode init() override { return inner_.init(); }
    ErrorCode shutdown() override { return inner_.shutdown(); }
    ErrorCode setSecret(const std::string& target, const std::string& value) override {
        // The flag is read on every call. A refused write never reaches the inner store, so the
        // earlier entry stays as it was, while reads and removals go on working.
        if (*failWrites_) return makeVelkCode(VelkGeneralFailure, "secure storage", "the keyring is locked");
        return inner_.setSecret(target, value);
    }
    ErrorCode getSecret(const std::string& target, std::optional<std::string>& out) override {
        return inner_.getSecret(target, out);
    }
    ErrorCode removeSecret(const std::string& target) override { return inner_.removeSecret(target); }

private:
    InMemorySecureStorage inner_;
    std::shared_ptr<bool> failWrites_;
};

TEST_F(SignInDataTest, AFailedCredentialWriteNeverLeavesAMixedPair) {
    const struct {
        const char* name;
        bool signedInBefore;
    } cases[] = {{"replacing a sign-in", true}, {"first sign-in", false}};
    for (const auto& c : cases) {
        // Both cases run in one fixture, so the keyring and the folder are emptied to keep the
        // first case's pair out of the second.
        keyring->entries.clear();
        fs::remove_all(dataFolder());
        auto failWrites = std::make_shared<bool>(false);
        auto storage = std::make_unique<StorageImpl>(clock, "Qorvane", "",
                                                     std::make_unique<FailingSecureStorage>(keyring, failWrites));
        storage->init(2);
        if (c.signedInBefore) {
            ASSERT_FALSE(storage->storeTokens(sampleTokens("old")).failed());
        }
        // Taken before the failure is switched on, to compare the file's contents afterwards. For
        // a first sign-in the exists check further down also makes sure that no file is left
        // behind.
        const std::string before = readFile(dataFolder() + "/access.txt");

        *failWrites = true;
        Testing::LogCapture log;
        EXPECT_TRUE(storage->storeTokens(sampleTokens("new")).failed()) << c.name;
        EXPECT_EQ(log.text().find("refresh-new"), std::string::npos) << c.name;
        EXPECT_EQ(log.text().find("id-new"), std::string::npos) << c.name;

        // What the next start finds: the old pair, or nothing.
        EXPECT_EQ(readFile(dataFolder() + "/access.txt"), before) << c.name;
        // The new storage uses the plain in-memory store on the same keyring, so it sees exactly
        // what the failed attempt left.
        const auto loaded = startStorage(2)->loadTokens();
        if (c.signedInBefore) {
            ASSERT_TRUE(loaded) << c.name;
            EXPECT_EQ(loaded->idToken, "id-old");
            EXPECT_EQ(loaded->userEmail, "ann-old@example.net");
            EXPECT_EQ(loaded->refreshToken, "refresh-old");
        } else {
            EXPECT_FALSE(loaded) << c.name;
            EXPECT_FALSE(fs::exists(dataFolder() + "/access.txt")) << c.name;
        }
        // Once the store works again, the new pair is stored whole.
        *failWrites = false;
        // The storage that failed is used again, so a failed attempt must not leave it in a state
        // that blocks the next one.
        ASSERT_FALSE(storage->storeTokens(sampleTokens("new")).failed());
        const auto reloaded = startStorage(2)->loadTokens();
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(reloaded->idToken, "id-new");
        EXPECT_EQ(reloaded->refreshToken, "refresh-new");
    }
}

TEST_F(SignInDataTest, SecretsAreRefusedOnceShutDown) {
    auto storage = startStorage(2);
    ASSERT_FALSE(storage->setSecret("t", "v").failed());
    EXPECT_FALSE(storage->shutdown().failed());
    // A second shutdown must succeed too, so callers need not keep track of whether one has
    // already happened.
    EXPECT_FALSE(storage->shutdown().failed());
    std::optional<std::string> value;
    EXPECT_TRUE(storage->getSecret("t", value).failed());
    EXPECT_FALSE(value);
    EXPECT_TRUE(storage->setSecret("t", "w").failed());
    // Read from the keyring itself, as the storage refuses by now. The "w" must not have arrived.
    EXPECT_EQ(secret("t"), "v");
    // Settings still work: the engine saves them when it is destroyed, after the shutdown.
    EXPECT_FALSE(storage->storeSettings("{}").failed());
}

}  // namespace
}  // namespace Brannor::Velk
