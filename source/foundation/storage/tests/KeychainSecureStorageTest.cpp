/*
 * Runs the keychain-backed secret store against a real Secret Service and checks what callers see
 * when that service cannot be reached. The fixture tests call the store in this process, each on
 * unique targets that are removed afterwards. The restart test starts a probe program once per
 * step, so that tokens pass between processes only through files and the keychain. The last test
 * points the same probe at broken or empty session buses and expects a keychain error code within
 * a bounded time.
 */
#include "StorageTestSupport.h"
#include "TempEnvironment.h"

#include "foundation/storage/KeychainErrorCategory.h"
#include "foundation/storage/KeychainSecureStorage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

namespace Brannor::Velk {
namespace {

using Keychain::KeychainInvalidParameter;
using Keychain::KeychainNotFound;
using Keychain::KeychainServiceUnreachable;
using Keychain::KeychainTimeout;
namespace fs = std::filesystem;

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in a test body,
// ahead of the first call on the store. The caller's semicolon ends the statement.
#define REQUIRE_SECRET_SERVICE()                                                                  \
    if (!Testing::sessionBusAvailable())                                                          \
    GTEST_SKIP() << "DBUS_SESSION_BUS_ADDRESS is unset: run the tests through "                   \
                    "scripts/with-secret-service (./test does) for a private Secret Service"

// Each test works on targets of its own and removes them again.
class KeychainSecureStorageTest : public ::testing::Test {
protected:
    // The name is recorded before the test stores anything, so TearDown also cleans up after an
    // ASSERT that leaves the test early.
    std::string target(const std::string& name) {
        targets.push_back(Testing::uniqueName("velk-test " + name));
        return targets.back();
    }
    // Results are ignored because a target may have no entry left: a test may have removed it
    // itself or never stored it.
    void TearDown() override {
        for (const auto& t : targets) store.removeSecret(t);
    }

    KeychainSecureStorage store;
    std::vector<std::string> targets;
};

// A code only has meaning within its category, so both are compared. The category is checked by
// the text of its name.
void expectKeychainCode(const ErrorCode& error, int code) {
    EXPECT_EQ(error.value, code) << error.toString();
    EXPECT_STREQ(error.category->name(), "Brannor::Keychain");
}

TEST_F(KeychainSecureStorageTest, ValuesComeBackByteForByte) {
    REQUIRE_SECRET_SERVICE();
    std::string everyByte;
    // 2559 bytes are nine full runs of 0 to 255 (2304 bytes) and then 0 to 254. One byte more is
    // refused, as the next test shows.
    for (int i = 0; i < 2559; ++i) everyByte += static_cast<char>(i % 256);
    // The second value needs its explicit length, 6 + 1 + 5 = 12, because a plain literal would
    // end at the NUL. The third mixes UTF-8 sequences of two, three and four bytes.
    const std::string values[] = {
        "refresh-token",
        std::string("before\0after", 12),
        "\xc3\xa4\xe2\x82\xac \xf0\x9f\x98\x80",
        "",
        everyByte,  // the longest value, with every byte value in it
    };
    // All values share one target, so every store after the first also has to replace an existing
    // entry.
    const std::string t = target("round trip");
    for (const auto& value : values) {
        ASSERT_FALSE(store.setSecret(t, value).failed());
        std::optional<std::string> out;
        const ErrorCode error = store.getSecret(t, out);
        ASSERT_FALSE(error.failed()) << error.toString();
        // A stored empty value must come back as a present, empty string and not as a missing one.
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, value);
    }
}

TEST_F(KeychainSecureStorageTest, LimitsAreCheckedBeforeTheServiceAndKeepTheOldValue) {
    REQUIRE_SECRET_SERVICE();
    const std::string t = target("limits");
    ASSERT_FALSE(store.setSecret(t, "old").failed());
    // 2560 bytes is the first length over the limit. The refusal must not remove or cut the value
    // stored before.
    expectKeychainCode(store.setSecret(t, std::string(2560, 'x')), KeychainInvalidParameter);
    std::optional<std::string> out;
    ASSERT_FALSE(store.getSecret(t, out).failed());
    EXPECT_EQ(out, "old");

    std::string emoji;
    for (int i = 0; i < 16384; ++i) emoji += "\xf0\x9f\x98\x80";  // 16384 characters, 32768 UTF-16 units
    // Both long names come to 32768 UTF-16 units, the first with 32768 characters and the second
    // with half as many, so counting characters would let the emoji name through. The other two
    // are bytes that are not valid UTF-8 and an empty name.
    for (const std::string& bad : {std::string(32768, 't'), emoji, std::string("\xff\xfe"), std::string()}) {
        expectKeychainCode(store.setSecret(bad, "v"), KeychainInvalidParameter);
    }
}

TEST_F(KeychainSecureStorageTest, MissingEntriesAreNotFoundAndLeaveTheOutValue) {
    REQUIRE_SECRET_SERVICE();
    const std::string t = target("missing");
    // Starting with a value shows that a failed read leaves the caller's variable alone instead of
    // resetting it.
    std::optional<std::string> out = "kept";
    expectKeychainCode(store.getSecret(t, out), KeychainNotFound);
    EXPECT_EQ(out, "kept");
    expectKeychainCode(store.removeSecret(t), KeychainNotFound);

    ASSERT_FALSE(store.setSecret(t, "v").failed());
    ASSERT_FALSE(store.removeSecret(t).failed());
    expectKeychainCode(store.getSecret(t, out), KeychainNotFound);
    EXPECT_EQ(out, "kept");
}

// Tokens of one process are found by the next; environments use their own file and entry.
TEST(SignInAcrossProcesses, TokensSurviveARestartPerEnvironment) {
    REQUIRE_SECRET_SERVICE();
    Testing::TempEnvironment env;
    // The suffix ends up in the credential targets read further down, which keeps this test's
    // entries apart from those of a real sign-in.
    const std::string suffix = "-" + Testing::uniqueName("test").substr(5);
    const std::string probe = VELK_STORAGE_PROBE;
    // The times lie beyond 2147483647, so storing them in 32 bits would show up as a wrong value.
    const nlohmann::json production = {{"accessToken", "AT-prod"},        {"refreshToken", "RT-prod"},
                                       {"userDisplayName", "Ann"},       {"userEmail", "ann@example.net"},
                                       {"issuedAtTime", 4102444800},     {"expiryTime", 4102448400},
                                       {"idToken", "ID-prod"}};
    // Only the three tokens differ between the environments, and those are what the checks below
    // use to tell them apart.
    nlohmann::json development = production;
    development["refreshToken"] = "RT-dev";
    development["idToken"] = "ID-dev";
    development["accessToken"] = "AT-dev";

    // The checks in here are EXPECT because ASSERT cannot be used in a lambda that returns a
    // value. Parsing runs with exceptions off, so output that is not JSON gives a discarded value
    // instead of a throw from the parser.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), probe);
        const Testing::ProgramResult result = Testing::runProgram(args);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return nlohmann::json::parse(result.output, nullptr, false);
    };
    EXPECT_EQ(run({"tokens-store", "2", suffix, production.dump()})["value"], 0);
    const std::string productionFile = env.dataHome() + "/Brannor/Qorvane/Data/access.txt";
    const std::string productionBytes = Testing::readFile(productionFile);

    // The access token and its expiry time are not kept on disk, so a new process gets an empty
    // string and 0 in their place.
    nlohmann::json expected = production;
    expected["accessToken"] = "";
    expected["expiryTime"] = 0;
    EXPECT_EQ(run({"tokens-load", "2", suffix})["tokens"], expected);

    EXPECT_EQ(run({"tokens-store", "0", suffix, development.dump()})["value"], 0);
    EXPECT_TRUE(fs::exists(env.dataHome() + "/Brannor/Qorvane/Data_dev/access.txt"));
    // Storing for environment 0 must not touch a byte of what environment 2 wrote, and the load
    // after it must still give the production tokens.
    EXPECT_EQ(Testing::readFile(productionFile), productionBytes);
    EXPECT_EQ(run({"tokens-load", "2", suffix})["tokens"], expected);
    EXPECT_EQ(run({"tokens-load", "0", suffix})["tokens"]["refreshToken"], "RT-dev");

    // Reading the keychain directly pins the target names: the product, then the environment's
    // part, then the suffix given to the probe.
    KeychainSecureStorage store;
    std::optional<std::string> secret;
    ASSERT_FALSE(store.getSecret("Brannor Qorvane" + suffix, secret).failed());
    EXPECT_EQ(secret, "RT-prod");
    ASSERT_FALSE(store.getSecret("Brannor Qorvane_dev" + suffix, secret).failed());
    EXPECT_EQ(secret, "RT-dev");
    // The ID tokens are left out of this list because the token file does hold the ID token in
    // plain text.
    for (const char* token : {"RT-prod", "RT-dev", "AT-prod", "AT-dev"}) {
        EXPECT_EQ(Testing::filesContaining(env.root(), token), std::vector<std::string>{}) << token;
    }
    store.removeSecret("Brannor Qorvane" + suffix);
    store.removeSecret("Brannor Qorvane_dev" + suffix);
}

// A listening socket that never accepts: a bus that takes the connection and never answers.
class SilentSocket {
public:
    // The address starts zeroed and at most size - 1 characters are copied, so the path stays
    // NUL-terminated. With a backlog of 8 the kernel completes connections by itself, so a client
    // connects and then waits for an answer that nobody sends.
    explicit SilentSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
    }
    // Closing the descriptor leaves the socket's file in place, in the test's own folder.
    ~SilentSocket() { ::close(fd_); }

private:
    int fd_;
};

// A session bus of its own without any service on it (no activation either).
std::string startEmptyBus(const Testing::TempEnvironment& env, std::unique_ptr<Testing::BackgroundProcess>& daemon) {
    const std::string socket = env.root() + "/empty-bus";
    const std::string config = env.root() + "/empty-bus.conf";
    Testing::writeFile(config,
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:path=" + socket + "</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // The process is handed to the caller, who must keep it for as long as the bus is needed. With
    // --nofork the started process is the daemon itself and not a parent that exits.
    daemon = std::make_unique<Testing::BackgroundProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile"});
    // The daemon creates the socket some time after it starts. The wait ends as soon as the file
    // exists, or after 500 steps of 10 ms, which is 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return "unix:path=" + socket;
}

TEST(UnreachableSecretService, FailsFastWithAClearError) {
    Testing::TempEnvironment env;
    // The socket and the daemon are declared after the environment, so they are destroyed before
    // it.
    SilentSocket silent(env.root() + "/silent-bus");
    std::unique_ptr<Testing::BackgroundProcess> emptyBus;
    const std::string emptyBusAddress = startEmptyBus(env, emptyBus);
    // Only the last case reaches a peer that accepts the connection and stays silent, so it alone
    // is a timeout. The others fail on connecting or on finding the service.
    const struct {
        std::string name;
        std::optional<std::string> address;
        int code;
    } cases[] = {
        {"no session bus", std::nullopt, KeychainServiceUnreachable},
        {"missing socket", "unix:path=" + env.root() + "/no-such-bus", KeychainServiceUnreachable},
        {"bus without Secret Service", emptyBusAddress, KeychainServiceUnreachable},
        {"bus that never answers", "unix:path=" + env.root() + "/silent-bus", KeychainTimeout},
    };
    const std::string probe = VELK_STORAGE_PROBE;
    for (const auto& c : cases) {
        // DISPLAY is overridden as well because D-Bus clients without an address may look for a
        // session bus through the X display.
        const std::map<std::string, std::optional<std::string>> bus = {
            {"DBUS_SESSION_BUS_ADDRESS", c.address}, {"DISPLAY", std::nullopt}};
        // The first list spells out its type so that the element type can be deduced for the
        // others. Reading, writing and removing must all fail in the same way.
        for (const std::vector<std::string>& call : {std::vector<std::string>{"secret-get", "velk-test target"},
                                                     {"secret-set", "velk-test target", "616263"},
                                                     {"secret-remove", "velk-test target"}}) {
            std::vector<std::string> args{probe, "--timeout-ms", "500"};
            args.insert(args.end(), call.begin(), call.end());
            const Testing::ProgramResult result = Testing::runProgram(args, bus);
            const auto report = nlohmann::json::parse(result.output, nullptr, false);
            ASSERT_TRUE(report.is_object()) << c.name << ": " << result.output;
            EXPECT_EQ(report["value"], c.code) << c.name << " " << call[0] << ": " << report["text"];
            EXPECT_EQ(report["category"], "Brannor::Keychain");
            EXPECT_LT(report["elapsedMs"].get<int>(), 10000) << c.name;  // not the bus's 25 s
            // Even the failed read must leave the key out of its report, not send an empty secret.
            EXPECT_FALSE(report.contains("secret"));
        }
    }

    // Signing in without a Secret Service fails, and the refresh token goes nowhere else.
    const nlohmann::json tokens = {{"refreshToken", "RT-nowhere"}, {"idToken", "ID"}};
    // The bus address names a socket that does not exist, so the credential write fails. The
    // search below then shows that the refresh token was not written to a file instead.
    const Testing::ProgramResult stored = Testing::runProgram(
        {probe, "--timeout-ms", "500", "tokens-store", "2", "", tokens.dump()},
        {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + env.root() + "/no-such-bus"}});
    const auto report = nlohmann::json::parse(stored.output, nullptr, false);
    ASSERT_TRUE(report.is_object()) << stored.output;
    EXPECT_EQ(report["value"], KeychainServiceUnreachable) << report["text"];
    EXPECT_EQ(Testing::filesContaining(env.root(), "RT-nowhere"), std::vector<std::string>{});
}

}  // namespace
}  // namespace Brannor::Velk
