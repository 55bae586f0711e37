// A real Hollin against what other processes of the user can leave in its way: hand-overs far too
// long for a log line, and files of its own that are not regular files.
#include "OfflineHollinTest.h"

#include "ServiceTestSupport.h"
#include "SpecialFiles.h"
#include "TempEnvironment.h"
#include "ipc/IPCAddress.h"
#include "ipc/service/ProtocolHandlerReceiverSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <thread>

namespace Brannor::Velk::Testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class HollinHostileInputTest : public OfflineHollinTest {
protected:
    HollinHostileInputTest() { fs::create_directories(appFolder()); }
};

TEST_F(HollinHostileInputTest, HugeHandOverUrisAreCutInTheLog) {
    auto process = startRunning();
    const std::uintmax_t before = fs::file_size(hollinLogFile());
    // Each hand-over is logged on several lines (received, handled, no handler): every one is cut.
    // The huge ones may also be beyond what the endpoint takes at all; the long ones are not.
    constexpr std::size_t kHuge = 8u << 20;
    constexpr std::size_t kLong = 8u << 10;
    constexpr std::size_t kLoggedBytes = 1024;
    const std::string prefix = "net-brannor-qorvane://";
    // Sent together, as peers that start at once would.
    std::vector<std::thread> senders;
    std::atomic<int> failed{0};
    for (int i = 0; i < 20; ++i) {
        senders.emplace_back([&, i] {
            const std::string uri = prefix + std::string(i % 2 == 0 ? kHuge : kLong, static_cast<char>('a' + i));
            if (sendProtocolHandlerUri(uri).failed()) ++failed;
        });
    }
    for (std::thread& sender : senders) sender.join();
    ASSERT_EQ(failed, 0);
    // The hand-overs that fit the endpoint's receive limit are each logged cut, with their length.
    const auto allLogged = [&] {
        const std::string log = readHollinLog();
        for (int i = 1; i < 20; i += 2) {
            const std::string line = "uri=" + prefix + std::string(kLoggedBytes - prefix.size(), static_cast<char>('a' + i)) +
                                     "... (" + std::to_string(prefix.size() + kLong) + " bytes)";
            if (log.find(line) == std::string::npos) return false;
        }
        return true;
    };
    EXPECT_TRUE(waitUntil(allLogged, kLimit)) << "not every hand-over was logged, or not as expected";
    const std::uintmax_t added = fs::file_size(hollinLogFile()) - before;
    std::cout << "20 hand-overs added " << added << " bytes to the log\n";
    EXPECT_LT(added, 1u << 20);
    expectPingAnswered();
}

// Whatever is found at settings.json, the service starts at once with the defaults, logs that the
// file could not be read, and writes a regular file in its place when it ends.
TEST_F(HollinHostileInputTest, SettingsThatAreNotARegularFileGiveTheDefaults) {
    for (const SpecialFile kind : kSpecialFiles) {
        SCOPED_TRACE(specialFileName(kind));
        fs::remove(hollinLogFile());
        ASSERT_TRUE(makeSpecialFile(settingsFile(), kind));
        auto process = startRunning();
        const std::string log = readHollinLog();
        EXPECT_NE(log.find("Settings file could not be read at: \"" + settingsFile() + "\""), std::string::npos) << log;
        EXPECT_NE(log.find("Failed to load settings. Using default settings."), std::string::npos) << log;
        expectPingAnswered();
        process->terminate();
        ASSERT_EQ(process->waitForExit(kLimit), 0);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(settingsFile())));
        EXPECT_NE(readFile(settingsFile()).find("\"environmentType\": \"production\""), std::string::npos);
    }
}

// A FIFO in the place of the log file would hold the service's first log line for ever.
TEST_F(HollinHostileInputTest, FifoAsTheLogFileIsReplaced) {
    ASSERT_TRUE(makeSpecialFile(hollinLogFile(), SpecialFile::fifo));
    auto process = start();
    // Never opened here while it is a FIFO: the test would wait as the service does.
    ASSERT_TRUE(waitUntil([] { return fs::is_regular_file(fs::symlink_status(hollinLogFile())); }, kLimit));
    EXPECT_TRUE(waitUntil([] { return readHollinLog().find("Running - waiting for clients") != std::string::npos; },
                          kLimit));
    expectPingAnswered();
}

}  // namespace
}  // namespace Brannor::Velk::Testing
