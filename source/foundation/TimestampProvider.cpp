/*
 * Reads the wall clock in whole seconds; setting it can move results backwards.
 */
#include "ITimestampProvider.h"

#include <ctime>

namespace Brannor::Velk {

std::int64_t SystemClockTimestampProvider::now() const { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace Brannor::Velk
