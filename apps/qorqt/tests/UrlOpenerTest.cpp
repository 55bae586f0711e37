/*
 * Loads real QML pages, triggers their links and observes which program start results. The fixture
 * connects the engine to a mediator, and the links travel from the page through the mediator's
 * opener to a recording program that takes the browser's place. One test checks the arguments,
 * descriptors and session of that start; the other checks that refused addresses cause no start at
 * all.
 */
#include "RecordingOpener.h"
#include "TempEnvironment.h"
#include "TestDoubles.h"
#include "VelkServiceMediator.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;

namespace {

// The pages open web pages through the app's launcher: the browser starts like every program the
// app starts, in a session of its own and without the app's descriptors.
class UrlOpenerTest : public ::testing::Test {
protected:
    // The mediator sets up the QML side before a page is created, so a test can call page()
    // straight away.
    void SetUp() override {
        engine.addImportPath(QStringLiteral("qrc:/"));
        mediator = std::make_unique<VelkServiceMediator>(engine, services.services);
        mediator->initialiseQml();
    }

    // A page that fails to load gives a null pointer and a failed expectation with the QML error
    // text. The test itself goes on, so callers must check the pointer before they use it.
    std::unique_ptr<QObject> page(const QString& name) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/") + name));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    }

    // Destruction runs in reverse order: the mediator goes before the engine and the services it
    // was built with, and the environment goes last.
    TempEnvironment env;
    RecordingOpener opener{env};
    TestServices services;
    QQmlApplicationEngine engine;
    std::unique_ptr<VelkServiceMediator> mediator;
};

TEST_F(UrlOpenerTest, PageLinksStartTheBrowserThroughTheLauncher) {
    struct Case {
        const char* page;
        // Makes the page open its link; returns the link.
        std::function<QString(QObject&)> open;
    };
    const Case cases[] = {
        {"HOLNConnectionErrorPage.qml",
         [](QObject& page) {
             const QString link = QStringLiteral("https://support.example.test/qor-contact-support?lang=EN");
             QObject* label = page.property("supportLabel").value<QObject*>();
             // Emits the label's signal directly, which takes the same path as a click without
             // needing a visible window.
             QMetaObject::invokeMethod(label, "linkActivated", Q_ARG(QString, link));
             return link;
         }},
        {"MinimumVersionPage.qml",
         [](QObject& page) {
             QMetaObject::invokeMethod(page.property("websiteButton").value<QObject*>(), "clicked");
             return page.property("websiteUrl").toString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        opener.clear();
        std::unique_ptr<QObject> shown = page(QString::fromLatin1(c.page));
        ASSERT_TRUE(shown);
        // A descriptor of the app that the browser must not keep open.
        const int inheritable = ::open("/dev/null", O_RDONLY);
        // Rules out a failed open, which gives -1, and also the numbers 0 to 2, which the expected
        // set below contains and which would hide a leak.
        ASSERT_GE(inheritable, 3);
        const QString link = c.open(*shown);
        // The descriptor stays open until the start has been recorded; closed earlier, it could
        // not be inherited and the check would prove nothing.
        const auto start = opener.awaitStart();
        ::close(inheritable);
        ASSERT_TRUE(start);
        // Exactly one argument: the whole link, query included, unchanged and not split.
        EXPECT_EQ(start->arguments, std::vector<std::string>{link.toStdString()});
        EXPECT_EQ(start->descriptors, (std::set<int>{0, 1, 2}));
        EXPECT_TRUE(start->ownSession);
    }
}

TEST_F(UrlOpenerTest, AnythingButAWebPageIsRefused) {
    std::unique_ptr<QObject> shown = page(QStringLiteral("HOLNConnectionErrorPage.qml"));
    ASSERT_TRUE(shown);
    QObject* label = shown->property("supportLabel").value<QObject*>();
    // The pages take only https links; the opener itself only http and https.
    for (const char* link : {"file:///etc/passwd", "http://plain.example.test/", "-v", "javascript:alert(1)"})
        QMetaObject::invokeMethod(label, "linkActivated", Q_ARG(QString, QString::fromLatin1(link)));
    // Plain http is missing from this list because the opener accepts it; the list above contains
    // it because the pages do not.
    for (const char* url : {"file:///etc/passwd", "/bin/sh", "-v", "javascript:alert(1)", ""})
        EXPECT_FALSE(mediator->urlOpener().openUrl(QString::fromLatin1(url))) << url;
    // A start would show up with a delay, so the test gives it time before concluding that none
    // happened.
    QTest::qWait(300);
    EXPECT_FALSE(opener.started());
}

}  // namespace
