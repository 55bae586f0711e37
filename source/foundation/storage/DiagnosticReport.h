#pragma once

#include "foundation/ErrorCode.h"
#include "foundation/storage/IStorage.h"

#include <string>

namespace Brannor::Velk {

struct DiagnosticReportSources {
    std::string appName;             // the name of the copy of the user folder in the report
    std::string userFolder;          // copied as a whole; must exist
    std::string allUsersDataFolder;  // copied to "<appName>/Data_all_users" when it exists
    std::string runtimeFolder;       // copied to "<appName>/Brannor Runtime" when it exists
};

// Fills the provider's folder with the copies, makes every token file in them harmless, then hands
// the folder to packReport. Any failure is value 1 of the kit's category.
ErrorCode buildDiagnosticReport(const DiagnosticReportSources& sources, const std::string& archivePath,
                                const PackReportFunction& packReport, const ReportFolderProvider& reportFolderProvider);

}  // namespace Brannor::Velk
