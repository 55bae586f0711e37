/*
 * Sets the limits for the two classes of request between which TransferOptions::boundsFor chooses.
 */
#include "account/TransferOptions.h"

#include "foundation/FileHelpers.h"

namespace Brannor::Velk {

// A silent server is dropped after about 15 s. One that sends 2 bytes per second passes the speed
// limit and is ended by the 30 s total.
TransferBounds documentTransferBounds() {
    TransferBounds bounds;
    bounds.connectTimeoutSeconds = 15;
    bounds.lowSpeedLimitBytes = 1;
    bounds.lowSpeedTimeSeconds = 15;
    bounds.maxTransferSeconds = 30;
    bounds.maxBodyBytes = 1024u * 1024u;
    return bounds;
}

TransferBounds contentTransferBounds() {
    TransferBounds bounds;
    bounds.connectTimeoutSeconds = 30;
    bounds.lowSpeedLimitBytes = 1;
    bounds.lowSpeedTimeSeconds = 60;
    bounds.maxTransferSeconds = 600;
    bounds.maxBodyBytes = kMaxDocumentFileSize;  // what the readers of content files take
    return bounds;
}

}  // namespace Brannor::Velk
