#pragma once
// Timing marks on standard error for the launch measurements, printed only when the environment
// holds AGENDIX_TRACE=1: "agendix-trace <wall-clock nanoseconds> <what> <detail>".
#include <string>

namespace agendix {

bool TraceEnabled();
void TraceMark(const char* what, const std::string& detail = {});

}  // namespace agendix
