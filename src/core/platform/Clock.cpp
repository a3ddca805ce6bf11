/*
 * Supplies the current local date-time from the system clock, plus a process-wide default clock
 * that tests can swap for another without handing over ownership.
 */
#include "core/platform/Clock.h"

#include <ctime>

namespace agendix {

DateTime SystemClock::Now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Whole seconds go through the local-time conversion, and the milliseconds, truncated, are
    // added as a day fraction: 500 ms adds 500/86400000.
    return FromUnixTime(ts.tv_sec) + (ts.tv_nsec / 1000000) / 86400000.0;
}

namespace {
const Clock* g_clock = nullptr;
}

const Clock& DefaultClock() {
    static const SystemClock system;
    return g_clock ? *g_clock : system;
}

void SetDefaultClock(const Clock* clock) {
    g_clock = clock;
}

}  // namespace agendix
