#pragma once

#include "foundation/ErrorCode.h"

#include <vector>

namespace Brannor::Velk {

// Waits until one of the descriptors is readable or timeoutMs has passed (a negative timeout
// waits without limit). Negative descriptors are skipped; an empty set just waits. A signal does
// not cut the wait short. Success on readiness and on time-out alike: readiness is only a hint,
// the caller receives without waiting. poll(2), so descriptors above 1023 work.
ErrorCode waitForReadable(const std::vector<int>& fds, int timeoutMs);

}  // namespace Brannor::Velk
