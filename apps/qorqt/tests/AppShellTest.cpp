/*
 * Checks the app's start-up edges: how the command line becomes launch options and a start mode,
 * how a URI open event is kept until the app is ready, and where Qt's messages end up. The tests
 * that read the log create a LogCapture before the action, so that its lines are caught. Two of
 * them use a URI with a secret code and require the full URI in the result but only the part
 * before the query in the log.
 */
#include "LogCapture.h"
#include "QMLGuiApp.h"

#include <QFileOpenEvent>
#include <QIcon>
#include <gtest/gtest.h>

using namespace Brannor::Velk;
using namespace Brannor::Velk::Testing;

namespace {

struct OptionsCase {
    QStringList arguments;
    std::optional<std::string> uri;
    int startMode;
    bool fromService;
    bool wait;
};

TEST(AppShellTest, CommandLineOptionsAndStartModes) {
    // When several start flags are given, precedence decides and not their position:
    // --minversionwarning (4) beats --nointernet (2), which beats --shutdownrequest (3), and with
    // none of them the mode is 1. So the mode numbers are not a ranking: 2 wins over 3.
    const std::vector<OptionsCase> cases = {
        {{}, std::nullopt, 1, false, false},
        {{"-r", "net-brannor-qorvane://signin"}, "net-brannor-qorvane://signin", 1, false, false},
        {{"--redirect", "net-brannor-qorvane://signout"}, "net-brannor-qorvane://signout", 1, false, false},
        {{"--nointernet"}, std::nullopt, 2, false, false},
        {{"--shutdownrequest"}, std::nullopt, 3, false, false},
        {{"--shutdownrequest", "--nointernet"}, std::nullopt, 2, false, false},
        {{"--shutdownrequest", "--minversionwarning"}, std::nullopt, 4, false, false},
        {{"--minversionwarning", "--nointernet"}, std::nullopt, 4, false, false},
        {{"--fromhollin", "--wait"}, std::nullopt, 1, true, true},
    };
    for (const OptionsCase& c : cases) {
        // The list begins with the program name, as a process's own arguments do, so the options
        // start at the second entry.
        QStringList arguments{"Qorvane"};
        arguments += c.arguments;
        const QorLaunchOptions options = parseCommandLine(arguments);
        const std::string name = arguments.join(' ').toStdString();
        EXPECT_EQ(options.redirectUri, c.uri) << name;
        EXPECT_EQ(startModeOf(options.flags), c.startMode) << name;
        EXPECT_EQ(options.flags.fromService, c.fromService) << name;
        EXPECT_EQ(options.flags.wait, c.wait) << name;
        EXPECT_FALSE(options.flags.qmlDebug) << name;
    }
}

TEST(AppShellTest, RedirectUriIsLoggedWithoutItsQuery) {
    LogCapture log;
    const QorLaunchOptions options =
        parseCommandLine({"Qorvane", "-r", "net-brannor-qorvane://login?code=SECRETCODE42&state=S1"});
    EXPECT_EQ(options.redirectUri, "net-brannor-qorvane://login?code=SECRETCODE42&state=S1");
    EXPECT_TRUE(log.contains("debug|protocolHandlerUri:  net-brannor-qorvane://login"));
    EXPECT_FALSE(log.anyLineContains("SECRETCODE42"));
}

TEST(AppShellTest, UriOpenEventBeforeInitialisationIsKeptAndOtherSchemesPassUntouched) {
    auto* app = qobject_cast<QMLGuiApp*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // The URI is only kept while the app is not initialised, so this test depends on nothing in
    // the process having initialised it before.
    ASSERT_FALSE(app->initialised());
    LogCapture log;

    QFileOpenEvent other(QUrl("https://example.com/?code=1"));
    QCoreApplication::sendEvent(app, &other);
    // The https event must leave no pending URI, and it goes first, because afterwards the app's
    // own URI would hide a wrong one.
    EXPECT_FALSE(app->pendingUri());

    QFileOpenEvent ours(QUrl("net-brannor-qorvane://login?code=SECRETCODE42"));
    QCoreApplication::sendEvent(app, &ours);
    EXPECT_EQ(app->pendingUri(), "net-brannor-qorvane://login?code=SECRETCODE42");
    EXPECT_TRUE(log.contains(
        "info|Protocol handler URI received, deferring until after initialization: net-brannor-qorvane://login"));
    EXPECT_FALSE(log.anyLineContains("SECRETCODE42"));
    // The application object outlives this test, so the URI is overwritten to keep it from later
    // ones.
    app->setPendingUri("");
}

TEST(AppShellTest, WindowIconResourceExists) {
    const QIcon icon(QString::fromLatin1(kWindowIconPath));
    EXPECT_FALSE(icon.isNull());
    // QIcon can be non-null for a path it cannot read, since it loads lazily; asking for a pixmap
    // forces the image to be decoded.
    EXPECT_FALSE(icon.pixmap(64, 64).isNull());
}

TEST(AppShellTest, QtMessagesGoToTheLogAtTheirLevels) {
    LogCapture log;
    qDebug() << "a debug line";
    qInfo() << "an info line";
    qWarning() << "a warning line";
    qCritical() << "a critical line";
    EXPECT_TRUE(log.contains("debug|a debug line"));
    EXPECT_TRUE(log.contains("info|an info line"));
    EXPECT_TRUE(log.contains("warning|a warning line"));
    // Qt's critical level has the name "error" in the log; the other three keep their names.
    EXPECT_TRUE(log.contains("error|a critical line"));
}

}  // namespace
