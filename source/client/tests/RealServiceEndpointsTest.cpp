#include "ServiceTestSupport.h"
#include "WaitUntil.h"
#include "client/connection/ClientIdentity.h"
#include "client/connection/ClientSideHollinIPCProxy.h"
#include "foundation/IPlatformSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;

namespace {

// Pumps the service's endpoints while the client blocks in an exchange; joined before the test
// reads the fake engine.
class PumpWhile {
public:
    explicit PumpWhile(HollinSideMiddleware& middleware)
        : thread_([this, &middleware] {
              while (!stop_) (void)middleware.pumpMessages();
          }) {}
    ~PumpWhile() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

// The proxy against the service's own endpoints and session list, not a stand-in.
TEST(RealServiceEndpointsTest, ProxyConnectsOpensTheDesktopAppAndDisconnects) {
    ServiceHarness harness;
    harness.engine.environmentType = 0;
    auto lock = getPlatformSupport().createSingleInstanceLocker("Hollin");
    const std::string sender =
        makeClientIdentity("Product", "1.0", false, &ClientSideHollinIPCProxy::addressOf).senderID;
    ClientSideHollinIPCProxy proxy(true);

    ClientConnectionData data;
    data.clientAppID = "Product1.0";
    data.senderID = sender;
    data.applicationName = "Product";
    data.applicationVersion = "1.0";
    {
        PumpWhile pump(*harness.middleware);
        ASSERT_FALSE(proxy.initialiseServiceConnection(sender).failed());
        ASSERT_FALSE(proxy.connect(data).failed());
    }
    EXPECT_EQ(0, proxy.getServerEnvironmentType());
    ASSERT_EQ(1u, harness.engine.connects.size());
    EXPECT_EQ(sender, harness.engine.connects.front().senderID);
    EXPECT_EQ("Product1.0", harness.engine.connects.front().clientAppID);
    EXPECT_EQ(1u, harness.middleware->productSessionCount());

    ASSERT_FALSE(proxy.openDesktopApp().failed());
    // The service's receives do not wait: pump until the session's message is in, for a few seconds at most.
    waitUntil(
        [&] {
            harness.middleware->pumpMessages();
            return harness.engine.openDesktopAppCalls != 0;
        },
        std::chrono::seconds(10));
    EXPECT_EQ(1, harness.engine.openDesktopAppCalls);

    {
        PumpWhile pump(*harness.middleware);
        ASSERT_FALSE(proxy.showMinimumVersionWarning(sender).failed());
        ASSERT_FALSE(proxy.disconnect(sender).failed());
    }
    EXPECT_EQ(std::vector<std::string>{sender}, harness.engine.minimumVersionWarnings);
    EXPECT_EQ(std::vector<std::string>{sender}, harness.engine.disconnects);
    EXPECT_EQ(0u, harness.middleware->productSessionCount());
}
