#pragma once

#include "foundation/ErrorCode.h"

#include <QString>

namespace Brannor::Velk {

// Writes the diagnostics archive and shows it in the file manager.
class IDiagnosticsArchive {
public:
    virtual ~IDiagnosticsArchive() = default;
    // Runs one job on the GUI thread; on success fills the archive's full path and file name.
    virtual ErrorCode createArchive(QString& archivePath, QString& archiveName) = 0;
    // Shows the archive at the path when it exists.
    virtual void showArchive(const QString& archivePath) = 0;
};

// Writes nothing and reports that no archive was made.
class NullDiagnosticsArchive final : public IDiagnosticsArchive {
public:
    ErrorCode createArchive(QString&, QString&) override;
    void showArchive(const QString&) override {}
};

}  // namespace Brannor::Velk
