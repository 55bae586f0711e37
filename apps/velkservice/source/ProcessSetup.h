#pragma once

namespace Brannor::Velk {

// The service runs without a terminal from here on: standard input and output go to /dev/null
// and a peer's closed socket or pipe no longer ends the process.
void detachFromTerminal();

// SIGTERM and SIGINT (log-out, system shutdown, Ctrl+C) end the main loop, so that the service
// still shuts down in order and keeps its settings.
void installStopSignals();
// From then on a stop signal also raises the main loop's wake-up behind the descriptor. Main
// thread only.
void routeStopSignalsTo(int wakeupDescriptor);
bool isStopRequested();

}  // namespace Brannor::Velk
