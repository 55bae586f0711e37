/*
 * Packs a version into one number and splits it again. minor must stay below 1000: {1, 1000}
 * becomes 2000 and reads back as {2, 0}.
 */
#include "ipc/ProtocolVersion.h"

namespace Brannor::Velk {

int64_t protocolVersionToNumber(const ProtocolVersion& version) {
    return static_cast<int64_t>(version.major) * 1000 + version.minor;
}

ProtocolVersion protocolVersionFromNumber(int32_t number) {
    return ProtocolVersion{number / 1000, number % 1000};
}

}  // namespace Brannor::Velk
