/*
 * Fails each request for an archive and leaves both strings as they were.
 */
#include "IDiagnosticsArchive.h"

#include "foundation/VelkErrorCategory.h"

namespace Brannor::Velk {

ErrorCode NullDiagnosticsArchive::createArchive(QString&, QString&) {
    return makeVelkCode(VelkGeneralFailure, "no diagnostics archive in this build");
}

}  // namespace Brannor::Velk
