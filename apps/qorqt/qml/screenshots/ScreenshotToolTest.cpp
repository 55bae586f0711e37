#include "TempEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using Brannor::Velk::Testing::TempEnvironment;

namespace {

// The screenshot tool's command line: help, refused languages and options, and a language check
// that fails when the pictures do not show the language asked for.
TEST(ScreenshotToolTest, CommandLineAndLanguageCheck) {
    TempEnvironment env;
    const QString work = QString::fromStdString(env.root()) + "/work";
    ASSERT_TRUE(QDir().mkpath(work));
    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* output;  // a part of stdout and stderr together
    } cases[] = {
        {"help", {"--help"}, 0, "usage: "},
        {"short help", {"pictures", "-h"}, 0, "usage: "},
        {"no folder", {}, 2, "usage: "},
        {"unknown option", {"pictures", "--size", "2"}, 2, "unknown option --size"},
        {"too many words", {"pictures", "ja", "de"}, 2, "usage: "},
        {"unknown language", {"pictures", "xx"}, 2, "unknown language xx: one of de en es fr it ja pt ru zh"},
        {"language in capitals", {"pictures", "JA"}, 2, "unknown language JA"},
        {"translations without their language", {"pictures", "--translation", QORQT_ZH_TRANSLATIONS}, 2,
         "--translation needs the LANGUAGE"},
        {"missing translations", {"pictures", "ja", "--translation", work + "/none.qm"}, 1,
         "cannot load the translations"},
        // Chinese texts where Japanese ones are asked for: every page is reported.
        {"Chinese texts for Japanese", {"pictures", "ja", "--translation", QORQT_ZH_TRANSLATIONS}, 1,
         "01-LoadingPage.png: no Japanese text on the page (ja)"},
    };
    for (const auto& c : cases) {
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QT_QUICK_BACKEND", "software");
        tool.setProcessEnvironment(environment);
        tool.setWorkingDirectory(work);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QORQT_SCREENSHOTS, c.arguments);
        ASSERT_TRUE(tool.waitForFinished(120000)) << c.name;
        const std::string output = tool.readAll().toStdString();
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(tool.exitCode(), c.exitCode) << c.name << "\n" << output;
        EXPECT_NE(output.find(c.output), std::string::npos) << c.name << "\n" << output;
        // Only a run that makes pictures makes the folder: no "--help" or "pictures" folder otherwise.
        const QStringList made = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        if (c.exitCode == 2 || c.exitCode == 0) {
            EXPECT_TRUE(made.isEmpty()) << c.name << ": " << made.join(' ').toStdString();
        }
    }
}

}  // namespace
