#include "LogCapture.h"
#include "MediatorWithWindow.h"
#include "RealService.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;

namespace {

constexpr int kLimitMs = 30000;
// The service finds out at the click that it is offline and says so at once.
constexpr int kAnswerLimitMs = 1000;

bool opened(QObject* informer) { return informer && informer->property("opened").toBool(); }

// A click on "Sign In..." (and on "Retry" of the no-internet page) while the real service finds no
// internet: the sign-in wait ends and the page's no-internet informer opens.
TEST(OfflineSignInWithServiceTest, SignInClickWhileOfflineOpensTheInformer) {
    TempEnvironment env;
    RealService service(env);
    service.offline();
    ASSERT_TRUE(service.start());

    LogCapture log;
    MediatorWithWindow app;
    VelkServiceMediator* mediator = app.mediator.get();
    const QmlWindowProbe& probe = app.probe;
    ASSERT_TRUE(probe.window());
    mediator->initialiseVelk(true);
    ASSERT_TRUE(probe.waitForTopPage("LoginPage", kLimitMs)) << log.text();

    ASSERT_TRUE(probe.click("signInButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened(probe.onTopPage("loginInformer")); }, kAnswerLimitMs))
        << log.text();
    EXPECT_FALSE(mediator->loggingIn());
    ASSERT_TRUE(probe.onTopPage("signInRetryHint"));
    EXPECT_FALSE(probe.onTopPage("signInRetryHint")->property("visible").toBool());
    EXPECT_FALSE(mediator->connectedToInternet());

    // The no-internet page, as after a failed hand-over: its Retry signs in while signed out.
    mediator->setPendingNoInternetPageRequest(true);
    emit mediator->notificationPropertiesChanged();
    ASSERT_TRUE(probe.waitForTopPage("NoInternetPage"));
    ASSERT_FALSE(opened(probe.onTopPage("noInternetInformer")));
    ASSERT_TRUE(probe.click("retryButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened(probe.onTopPage("noInternetInformer")); }, kAnswerLimitMs))
        << log.text();
    EXPECT_FALSE(mediator->loggingIn());
    EXPECT_EQ(probe.topPageName(), "NoInternetPage");
}

}  // namespace
