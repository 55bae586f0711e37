/*
 * Follows the desktop entry from installation to use: the install step writes it under a temporary
 * prefix, its text is compared with the installed program's path, and then desktop-file-validate
 * and xdg-mime judge it. The install and the validation run in the normal environment, which is
 * changed only afterwards, for the xdg-mime query.
 */
#include "TempEnvironment.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace Brannor::Velk::Testing;

namespace {

// Returns stdout and stderr together and trimmed, so that a failed check can print what the tool
// said and a one-line answer can be compared without its newline.
QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
            int* exitCode = nullptr) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (exitCode) *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAll()).trimmed();
}

// Installs the app into a private prefix and asks the desktop's own tools which program handles
// the URI scheme there.
TEST(DesktopEntryTest, InstalledEntryHandlesTheUriScheme) {
    TempEnvironment env;
    const QString prefix = QString::fromStdString(env.root() + "/prefix");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    int code = -1;
    const QString installed = run(VELK_CMAKE_COMMAND,
                                  {"--install", QString::fromStdString(buildPath("")), "--component", "qorvane",
                                   "--prefix", prefix},
                                  environment, &code);
    ASSERT_EQ(code, 0) << installed.toStdString();

    const QString program = prefix + "/lib/Brannor/Qorvane/Qorvane";
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    const QString entryPath = prefix + "/share/applications/Brannor.Qorvane.desktop";
    const std::string entry = readFile(entryPath.toStdString());
    EXPECT_NE(entry.find("Exec=" + program.toStdString() + " -r %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/net-brannor-qorvane;\n"), std::string::npos);
    // This cache maps MIME types to desktop entries, so the install has to produce it along with
    // the entry.
    EXPECT_TRUE(QFileInfo::exists(prefix + "/share/applications/mimeinfo.cache"));

    const QString validation = run("desktop-file-validate", {entryPath}, environment, &code);
    EXPECT_EQ(code, 0) << validation.toStdString();

    // Both the user's and the system's data folders become the prefix, and the configuration
    // folders move too, so that neither another installed entry nor the user's own default can
    // give the answer.
    environment.insert("XDG_DATA_HOME", prefix + "/share");
    environment.insert("XDG_DATA_DIRS", prefix + "/share");
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(env.root() + "/config"));
    environment.insert("XDG_CONFIG_DIRS", QString::fromStdString(env.root() + "/config"));
    // xdg-mime uses these variables to detect the desktop and may then ask that desktop's own
    // tools; without them it is steered to the generic lookup.
    environment.remove("XDG_CURRENT_DESKTOP");
    environment.remove("DESKTOP_SESSION");
    EXPECT_EQ(run("xdg-mime", {"query", "default", "x-scheme-handler/net-brannor-qorvane"}, environment).toStdString(),
              "Brannor.Qorvane.desktop");
}

}  // namespace
