#include "AccountTestSupport.h"
#include "LogCapture.h"
#include "account/LibCurlTransfer.h"
#include "account/ServerHostSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace Brannor::Velk {
namespace {

using Testing::LogCapture;
using Testing::StandinFault;
using Testing::StandinTest;

constexpr std::int64_t kSecond = 1000000000;

using ProbeTest = StandinTest;

TEST_F(ProbeTest, VerdictFollowsTheKeySetDocument) {
    // A "keys" member is what counts, even when it is null; an array or an object without it
    // fails. The 404 case carries a good body to show that the status is checked as well.
    const struct {
        int status;
        std::string body;
        bool reachable;
    } cases[] = {
        {0, "", true},  // the stand-in's own document
        {200, R"({"keys":[]})", true},
        {200, R"({"keys":null})", true},
        {200, "[]", false},
        {200, "{}", false},
        {200, "not json", false},
        {404, R"({"keys":[]})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The fault answers one request, so it is spent before the next case begins.
        if (c.status != 0) standin().addFault({.path = kProbePath, .status = c.status, .body = c.body, .times = 1});
        LibCurlTransfer transfer;  // nothing remembered yet
        ASSERT_FALSE(transfer.initialiseTransfer("Hollin").failed());
        EXPECT_EQ(transfer.probeUrl(), standin().baseUrl() + kProbePath);
        EXPECT_EQ(transfer.checkInternetConnection(), c.reachable);
    }
    // One request per case shows that no verdict was carried over and none was retried.
    EXPECT_EQ(standin().requestsTo(kProbePath).size(), std::size(cases));
}

TEST_F(ProbeTest, VerdictIsRememberedForThreeSeconds) {
    std::atomic<std::int64_t> now{100 * kSecond};
    TransferOptions options;
    options.steadyClockNanoseconds = [&now] { return now.load(); };
    LibCurlTransfer transfer(options);
    ASSERT_FALSE(transfer.initialiseTransfer("Hollin").failed());

    LogCapture log(spdlog::level::info);
    EXPECT_TRUE(transfer.checkInternetConnection());
    now += 1 * kSecond;
    // From here a real probe would fail, so a true verdict can come from memory alone.
    standin().addFault({.path = kProbePath, .status = 404});
    EXPECT_TRUE(transfer.checkInternetConnection());  // remembered
    EXPECT_EQ(standin().requestsTo(kProbePath).size(), 1u);
    // A remembered verdict is logged just like a fresh one: two checks, two lines, one request.
    EXPECT_EQ(log.countContaining("Checking internet connection"), 2u);
    EXPECT_EQ(log.countContaining("Internet connection status: true"), 2u);

    // The probe ran at 100 s. The clock goes from 101 s to one nanosecond short of 103 s, and the
    // next step reaches 103 s, where the verdict has expired.
    now += 2 * kSecond - 1;  // 2.99 s after the request
    EXPECT_TRUE(transfer.checkInternetConnection());
    EXPECT_EQ(standin().requestsTo(kProbePath).size(), 1u);
    now += 1;  // 3 s
    EXPECT_FALSE(transfer.checkInternetConnection());
    EXPECT_EQ(standin().requestsTo(kProbePath).size(), 2u);
    now += 1 * kSecond;
    EXPECT_FALSE(transfer.checkInternetConnection());  // a remembered failure
    EXPECT_EQ(standin().requestsTo(kProbePath).size(), 2u);
}

TEST_F(ProbeTest, StalledProbeEndsAfterItsTimeOut) {
    standin().addFault({.path = kProbePath, .delayMs = 20000});
    LibCurlTransfer transfer;
    ASSERT_FALSE(transfer.initialiseTransfer("Hollin", 1).failed());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(transfer.checkInternetConnection());
    // The server holds its answer for 20 s, so an end within 4 s means that the client gave up by
    // itself.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 4.0);
}

}  // namespace
}  // namespace Brannor::Velk
