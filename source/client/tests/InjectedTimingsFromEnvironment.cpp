/*
 * Reads one environment variable as a comma-separated list of name=value items and lays the
 * recognised ones over the current client timings. They are stored in one call after the whole
 * text is read, so timings not named keep their values.
 */
#include "client/connection/ClientTimings.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace Brannor::Velk {

// The test build of a library: VELK_TEST_CLIENT_TIMINGS="keepAliveMs=300,pingBudgetMs=1500,..."
// shortens the waits. Unknown names and unreadable numbers are ignored.
void applyInjectedClientTimings() {
    const char* text = std::getenv("VELK_TEST_CLIENT_TIMINGS");
    if (!text) return;
    ClientTimings timings = clientTimings();
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto equals = item.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = item.substr(0, equals);
        char* end = nullptr;
        const long long value = std::strtoll(item.c_str() + equals + 1, &end, 10);
        // strtoll leaves end where it began when it finds no number, so "replyMs=" is skipped,
        // while "replyMs=20x" counts as 20.
        if (end == item.c_str() + equals + 1 || value < 0) continue;
        const std::chrono::milliseconds ms(value);
        if (name == "keepAliveMs") timings.keepAlivePeriod = ms;
        else if (name == "pingBudgetMs") timings.pingBudget = ms;
        else if (name == "serviceStartMs") timings.serviceStartLimit = ms;
        else if (name == "replyMs") timings.replyWait = ms;
    }
    setClientTimings(timings);
}

}  // namespace Brannor::Velk
