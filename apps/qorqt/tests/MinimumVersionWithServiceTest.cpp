#include "LogCapture.h"
#include "MediatorWithWindow.h"
#include "RealService.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;

namespace {

constexpr int kLimitMs = 30000;

// A product that needs a newer API than the service offers asks for the warning while the app
// runs: the page names that product, with markup in its name shown as text.
TEST(MinimumVersionWithServiceTest, PageNamesTheProductThatAskedWhileTheAppRuns) {
    TempEnvironment env;
    RealService service(env);
    service.offline();
    ASSERT_TRUE(service.start());

    LogCapture log;
    MediatorWithWindow app;
    VelkServiceMediator* mediator = app.mediator.get();
    ASSERT_NE(app.probe.window(), nullptr);
    mediator->initialiseVelk(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("info|======== Mediator: hollinConnected finished."); }, kLimitMs));

    // The page reads the name once, when it is made on this signal.
    QString nameWhenAsked = "none";
    QObject::connect(mediator, &VelkServiceMediator::notificationPropertiesChanged, mediator, [&] {
        if (mediator->pendingMinimumVersionWarning()) nameWhenAsked = mediator->minimumVersionWarningAppName();
    });
    const QString product = QStringLiteral("Mirrow <Pro> & Co");
    QProcess host;
    host.start(QStringLiteral(TEST_HOST), {QStringLiteral(LIBRARY_UNDER_TEST), "create", "0", "none", product, "1.0",
                                           "7", "false"});
    ASSERT_TRUE(host.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.anyLineContains("*** pushing page: MinimumVersionPage.qml"); }, kLimitMs))
        << log.text();
    EXPECT_EQ(nameWhenAsked.toStdString(), product.toStdString());
    EXPECT_EQ(mediator->minimumVersionWarningAppName().toStdString(), product.toStdString());

    QObject* text = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        text = app.probe.onTopPage(QStringLiteral("minimumVersionText"));
        return text != nullptr;
    }, kLimitMs));
    EXPECT_TRUE(text->property("text").toString().contains(
        QStringLiteral("continue with <strong>Mirrow &lt;Pro&gt; &amp; Co</strong>.")))
        << text->property("text").toString().toStdString();

    host.waitForFinished(kLimitMs);
}

}  // namespace
