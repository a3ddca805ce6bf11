// Calendars whose VTIMEZONE lists every clock change one by one (Lotus Notes, old Exchange): a
// 41 KB zone of 360 observances must cost milliseconds, not seconds, to read, import and export.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/interchange/ICalendar.h"
#include "core/interchange/Interchange.h"

namespace agendix {
namespace {

// Reads the whole fixture in binary mode, so its line endings stay as written; a file that cannot
// be opened yields an empty text, not an error.
std::string Fixture() {
    std::ifstream in(
        std::string(AGENDIX_SOURCE_DIR) + "/tests/interchange/data/zones-many-observances.ics",
        std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fixes the process's local zone so every run converts times against the same zone; tzset makes
// the C library read TZ again.
void SetMachineZone() {
    setenv("TZ", "America/New_York", 1);
    tzset();
}

void BM_ParseManyObservances(benchmark::State& state) {
    SetMachineZone();
    const std::string text = Fixture();
    // DoNotOptimize on the item count keeps the parse from being dropped as unused.
    for (auto _ : state) benchmark::DoNotOptimize(ParseCalendar(text).items.size());
    // Bytes per iteration times iterations gives the throughput figure the report shows per parse.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseManyObservances)->Unit(benchmark::kMillisecond);

// agx import's work: a fresh folder each time.
void BM_ImportManyObservances(benchmark::State& state) {
    SetMachineZone();
    const std::string text = Fixture();
    const std::string root =
        (std::filesystem::temp_directory_path() / "agendix-bench-zones").string();
    for (auto _ : state) {
        // Timing pauses while the folder is deleted and made again, so each timed import starts on
        // an empty store.
        state.PauseTiming();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        state.ResumeTiming();
        Interchange interchange(root + "/");
        benchmark::DoNotOptimize(interchange.ImportText("zones.ics", text).summary);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ImportManyObservances)->Unit(benchmark::kMillisecond);

void BM_ExportManyObservances(benchmark::State& state) {
    SetMachineZone();
    const std::string root =
        (std::filesystem::temp_directory_path() / "agendix-bench-zones-export").string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // One untimed import fills the store first; each timed iteration then builds a new Interchange
    // on that folder and exports it.
    Interchange(root + "/").ImportText("zones.ics", Fixture());
    for (auto _ : state) {
        Interchange interchange(root + "/");
        std::vector<std::string> problems;
        benchmark::DoNotOptimize(interchange.ExportCalendar(problems).size());
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ExportManyObservances)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace agendix
