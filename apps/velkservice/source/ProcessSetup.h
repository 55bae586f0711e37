#pragma once

namespace Brannor::Velk {

// The service runs without a terminal from here on: standard input and output go to /dev/null
// and a peer's closed socket or pipe no longer ends the process.
void detachFromTerminal();

}  // namespace Brannor::Velk
