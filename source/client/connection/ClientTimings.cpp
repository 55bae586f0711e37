/*
 * Keeps one shared set of timings, copied out and replaced whole under a mutex, so a reader does
 * not see a mix of old and new values.
 */
#include "client/connection/ClientTimings.h"

#include <mutex>

namespace Brannor::Velk {

namespace {

std::mutex& timingsMutex() {
    static std::mutex mutex;
    return mutex;
}

// The caller holds timingsMutex while it uses the reference.
ClientTimings& storedTimings() {
    static ClientTimings timings;
    return timings;
}

}  // namespace

ClientTimings clientTimings() {
    std::lock_guard lock(timingsMutex());
    return storedTimings();
}

void setClientTimings(const ClientTimings& timings) {
    std::lock_guard lock(timingsMutex());
    storedTimings() = timings;
}

}  // namespace Brannor::Velk
