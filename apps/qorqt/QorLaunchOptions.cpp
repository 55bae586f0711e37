/*
 * Turns the command line into launch flags and an optional redirect URI, then reduces those flags
 * to one start mode. The parser declares its options first, processes the arguments once, and only
 * then are the results copied out. The mode is worked out separately from the flags alone, so the
 * redirect URI has no influence on it.
 */
#include "QorLaunchOptions.h"

#include "ipc/service/UriForLog.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDebug>
#include <QStringList>

namespace Brannor::Velk {

QorLaunchOptions parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption redirect(QStringList{QStringLiteral("r"), QStringLiteral("redirect")},
                                      QStringLiteral("Redirect URI"), QStringLiteral("redirectUri"), QString());
    const QCommandLineOption noInternet(QStringLiteral("nointernet"), QStringLiteral("Open the 'no internet' page"));
    const QCommandLineOption wait(QStringLiteral("wait"), QStringLiteral("Wait on startup for debugger attach"));
    const QCommandLineOption fromHollin(QStringLiteral("fromhollin"), QStringLiteral("Was launched from hollin"));
    const QCommandLineOption shutdownRequest(
        QStringLiteral("shutdownrequest"),
        QStringLiteral("pellock tries update-installation and all needs to be quit"));
    const QCommandLineOption minVersionWarning(
        QStringLiteral("minversionwarning"),
        QStringLiteral("Shows the warning about minimum VELK version, needing VELK update"));
    parser.addOptions({redirect, noInternet, wait, fromHollin, shutdownRequest, minVersionWarning});
    // This call ends the process itself for help or an unknown option, so the lines below run only
    // for arguments that parsed.
    parser.process(arguments);

    QorLaunchOptions options;
    if (parser.isSet(redirect)) {
        const std::string uri = parser.value(redirect).toStdString();
        // The optional is filled whenever the option was given, even with an empty value, so
        // callers can tell that from an absent option.
        options.redirectUri = uri;
        // The query carries the authorization code: it never reaches a log.
        qDebug().noquote() << "protocolHandlerUri: " << QString::fromStdString(uriForLog(uri));
    }
    options.flags.noInternet = parser.isSet(noInternet);
    options.flags.wait = parser.isSet(wait);
    options.flags.fromService = parser.isSet(fromHollin);
    options.flags.shutdownRequest = parser.isSet(shutdownRequest);
    options.flags.minVersionWarning = parser.isSet(minVersionWarning);
    return options;
}

// The order of the tests is the precedence when several flags are set: noInternet with
// shutdownRequest gives 2, and adding minVersionWarning gives 4.
int startModeOf(const DesktopAppLaunchOptions& flags) {
    if (flags.minVersionWarning) return 4;
    if (flags.noInternet) return 2;
    if (flags.shutdownRequest) return 3;
    return 1;
}

}  // namespace Brannor::Velk
