#include "client/connection/ClientTimings.h"

namespace Brannor::Velk {

// The shipped library keeps its fixed timings.
void applyInjectedClientTimings() {}

}  // namespace Brannor::Velk
