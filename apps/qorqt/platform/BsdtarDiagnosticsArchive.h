#pragma once

#include "IDiagnosticsArchive.h"
#include "foundation/storage/IStorage.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace Brannor::Velk {

// The diagnostics archive: the storage copies the report into a work folder and bsdtar packs it as
// "Brannor-Qorvane-Diagnostics_<yyyyMMddTHHmmss>.zip" on the user's desktop.
class BsdtarDiagnosticsArchive final : public IDiagnosticsArchive {
public:
    struct Options {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        int packTimeoutMs = 30000;
    };

    explicit BsdtarDiagnosticsArchive(IStorage& storage) : BsdtarDiagnosticsArchive(storage, Options{}) {}
    BsdtarDiagnosticsArchive(IStorage& storage, Options options) : storage_(storage), options_(std::move(options)) {}

    ErrorCode createArchive(QString& archivePath, QString& archiveName) override;
    void showArchive(const QString& archivePath) override;

    // Packs <workFolder>/<folderName> into archivePath; true only when bsdtar ended in time with 0.
    // Otherwise its exit status and what it wrote go to the log; one still running is killed.
    static bool runTarZip(const QString& folderName, const QString& archivePath, const QString& workFolder,
                          int timeoutMs);

    static QString archiveNameFor(const QDateTime& time);

private:
    IStorage& storage_;
    Options options_;
};

}  // namespace Brannor::Velk
