/*
 * Writes timestamped trace lines to standard error; whether tracing is on is read once per
 * process.
 */
#include "gui/app/Trace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace agendix {

bool TraceEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("AGENDIX_TRACE");
        // Only the exact value "1" turns tracing on; "true" or "yes" do not.
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

void TraceMark(const char* what, const std::string& detail) {
    if (!TraceEnabled()) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long nanoseconds = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    std::fprintf(stderr, "agendix-trace %lld %s %s\n", nanoseconds, what, detail.c_str());
    std::fflush(stderr);
}

}  // namespace agendix
