#include "DiagnosticReport.h"

#include "foundation/IPlatformSupport.h"
#include "foundation/VelkErrorCategory.h"
#include "foundation/storage/FolderCopy.h"
#include "foundation/storage/SignInFiles.h"

#include <spdlog/spdlog.h>

#include <filesystem>

namespace Brannor::Velk {

namespace fs = std::filesystem;

namespace {

ErrorCode reportFailure() { return makeVelkCode(VelkGeneralFailure); }

bool isLeftoverOfTokenFile(const std::string& name) {
    // An interrupted atomic write leaves ".access.txt.tmp-XXXXXX" with the full token file in it.
    return name.rfind(".access.txt.", 0) == 0;
}

// Every "Data*" folder of the copy (each environment's and the all-users copy) gets an "access.txt"
// holding only "REDACTED": a user who once signed in elsewhere must not send that sign-in along.
ErrorCode redactTokenFiles(const fs::path& appCopy) {
    std::error_code ec;
    for (fs::directory_iterator it(appCopy, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A link is left alone: writing through it would change a file outside the report.
        if (name.rfind("Data", 0) != 0 || !fs::is_directory(fs::symlink_status(it->path(), ec)) || ec) continue;
        for (fs::directory_iterator entry(it->path(), ec); !ec && entry != fs::directory_iterator();
             entry.increment(ec)) {
            if (isLeftoverOfTokenFile(entry->path().filename().string())) fs::remove_all(entry->path(), ec);
            if (ec) break;
        }
        if (ec) break;
        const fs::path tokenFile = it->path() / "access.txt";
        // Whatever the copy holds there (a file, a link, a folder) is replaced, never written through.
        fs::remove_all(tokenFile, ec);
        if (ec) break;
        if (ErrorCode error = writePrivateFile(tokenFile.string(), "REDACTED\n"); error.failed()) {
            return error;
        }
    }
    if (ec) return ErrorCode(ec.value(), std::generic_category(), "redaction", appCopy.string());
    return {};
}

}  // namespace

ErrorCode buildDiagnosticReport(const DiagnosticReportSources& sources, const std::string& archivePath,
                                const PackReportFunction& packReport, const ReportFolderProvider& reportFolderProvider) {
    if (!packReport || !reportFolderProvider) {
        spdlog::error("Mediator: diagnostic report requested without its packing step or folder");
        return reportFailure();
    }
    IPlatformSupport& platform = getPlatformSupport();
    const std::string separator = platform.getPathSeparator();
    const std::string reportFolder = reportFolderProvider();
    const std::string appCopy = reportFolder + separator + sources.appName;

    if (ErrorCode error = copyDirectoryTree(sources.userFolder, appCopy); error.failed()) {
        spdlog::error("Mediator: Failed to create diagnostic report when copying Single User directory.");
        spdlog::debug("Diagnostic report copy: {}", error.toString());
        return reportFailure();
    }
    if (platform.exists(sources.allUsersDataFolder)) {
        if (ErrorCode error = copyDirectoryTree(sources.allUsersDataFolder, appCopy + separator + "Data_all_users");
            error.failed()) {
            spdlog::error("Mediator: Failed to create diagnostic report when copying All Users directory.");
            spdlog::debug("Diagnostic report copy: {}", error.toString());
            return reportFailure();
        }
    }
    if (platform.exists(sources.runtimeFolder)) {
        if (ErrorCode error = copyDirectoryTree(sources.runtimeFolder, appCopy + separator + "Brannor Runtime");
            error.failed()) {
            spdlog::error("Mediator: Failed to create diagnostic report when copying Brannor Runtime directory.");
            spdlog::debug("Diagnostic report copy: {}", error.toString());
            return reportFailure();
        }
    }
    if (ErrorCode error = redactTokenFiles(fs::path(appCopy)); error.failed()) {
        spdlog::error("Mediator: Error processing diagnostic report");
        spdlog::debug("Diagnostic report redaction: {}", error.toString());
        return reportFailure();
    }
    if (!packReport(sources.appName, archivePath, reportFolder)) return reportFailure();
    return {};
}

}  // namespace Brannor::Velk
