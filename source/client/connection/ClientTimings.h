#pragma once

#include <chrono>

namespace Brannor::Velk {

// The waits of the client-side connection. Products cannot change them; only the test build of a
// library injects shorter ones (applyInjectedClientTimings).
struct ClientTimings {
    std::chrono::milliseconds keepAlivePeriod{45000};
    std::chrono::milliseconds keepAliveTick{50};
    std::chrono::milliseconds pingBudget{10000};
    std::chrono::milliseconds pingPause{50};
    std::chrono::milliseconds serviceStartPoll{100};
    // How long a started service may take to hold its single-instance lock.
    std::chrono::milliseconds serviceStartLimit{30000};
    // Receive time-out of the request socket.
    std::chrono::milliseconds replyWait{5000};
};

ClientTimings clientTimings();
void setClientTimings(const ClientTimings& timings);

// Defined by each library: the shipped one leaves the timings alone, the test build reads them
// from its test setting. Called at the start of every factory call.
void applyInjectedClientTimings();

}  // namespace Brannor::Velk
