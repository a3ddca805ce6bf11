// Repeating events as the views ask for them: the occurrences of 200 series over a week (the week
// page), over a year (the year page) and over a week in 2200 (forever rules far from their
// start), and loading the 200 series from their archive.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/agenda/RepeatStore.h"
#include "core/archive/ArchiveJournal.h"

namespace agendix {
namespace {

// A mix of the rules people keep, starting between 2000 and 2023, a fifth of them with an end.
const char* const kRules[] = {
    "FREQ=WEEKLY",
    "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH",
    "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR",
    "FREQ=MONTHLY",
    "FREQ=MONTHLY;BYDAY=2TU",
    "FREQ=MONTHLY;BYDAY=-1FR",
    "FREQ=YEARLY",
    "FREQ=DAILY;INTERVAL=3",
    "FREQ=WEEKLY;BYDAY=SA;COUNT=500",
    "FREQ=MONTHLY;BYMONTHDAY=31;UNTIL=20301231",
};

// Holds a folder under /tmp that is filled once with 200 repeating series and removed when the
// object is destroyed; the benchmarks only read it, so they all measure the same data.
class RepeatFolder {
  public:
    RepeatFolder() {
        std::string pattern = "/tmp/agendix-bench-repeat-XXXXXX";
        // mkdtemp replaces the XXXXXX in the buffer in place, so pattern becomes the folder's real
        // path; if it fails, the run stops rather than benchmarking an empty store.
        if (!mkdtemp(pattern.data())) std::abort();
        appDir_ = pattern + "/";
        // Archive sync is off only while the 200 series are added and is back on before any
        // benchmark runs.
        SetArchiveSync(false);
        RepeatStore store(appDir_);
        store.Load();
        for (int k = 0; k < 200; ++k) {
            // Example: k = 25 gives year 2001, month 2, day 26, hour 13 (8 + 25 % 10), so
            // 2001-02-26 13:00, with rule 25 % 10 = 5, "FREQ=MONTHLY;BYDAY=-1FR".
            const DateTime start =
                EncodeDate(2000 + k % 24, 1 + k % 12, 1 + k % 28) + EncodeTime(8 + k % 10, 0, 0);
            RepeatingEvent series;
            series.fields.start = start;
            series.fields.end = start + 1.0 / 24;
            series.fields.title = "Repeating event " + std::to_string(k);
            series.fields.description = "Some words about it\nand a second line";
            series.fields.notify = k % 2 == 0;
            series.rule = FromRRule(kRules[k % std::size(kRules)], start).rule;
            // Every seventh series (k = 0, 7, …, 196: 29 of them) has 8 January 2024 marked
            // deleted, a day inside the week and year ranges measured below.
            if (k % 7 == 0) series.deleted = {static_cast<DayNumber>(EncodeDate(2024, 1, 8))};
            std::string problem;
            // A negative result from Add stops the run, so every benchmark sees all 200 series.
            if (store.Add(series, problem) < 0) std::abort();
        }
        SetArchiveSync(true);
    }
    ~RepeatFolder() { std::filesystem::remove_all(appDir_); }

    const std::string& AppDir() const { return appDir_; }

  private:
    std::string appDir_;
};

// The function-local static builds the folder on the first call only, and all benchmarks share it;
// its destructor removes the folder when the program exits.
const RepeatFolder& Folder() {
    static const RepeatFolder folder;
    return folder;
}

DayNumber Day(int year, int month, int day) {
    return static_cast<DayNumber>(EncodeDate(year, month, day));
}

// The store is loaded before the timed loop, so only OccurrencesBetween is measured; the counter
// reports the count from the last iteration.
void Occurrences(benchmark::State& state, DayNumber first, DayNumber last) {
    RepeatStore store(Folder().AppDir());
    store.Load();
    std::size_t count = 0;
    for (auto _ : state) {
        const std::vector<Occurrence> found = store.OccurrencesBetween(first, last);
        count = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["occurrences"] = static_cast<double>(count);
}

void BM_Repeat200Week(benchmark::State& state) {
    Occurrences(state, Day(2024, 1, 8), Day(2024, 1, 14));
}
BENCHMARK(BM_Repeat200Week)->Unit(benchmark::kMicrosecond);

void BM_Repeat200Year(benchmark::State& state) {
    Occurrences(state, Day(2024, 1, 1), Day(2024, 12, 31));
}
BENCHMARK(BM_Repeat200Year)->Unit(benchmark::kMicrosecond);

void BM_Repeat200WeekIn2200(benchmark::State& state) {
    // Every series starts between 2000 and 2023, so this week lies about two centuries past each
    // start.
    Occurrences(state, Day(2200, 1, 6), Day(2200, 1, 12));
}
BENCHMARK(BM_Repeat200WeekIn2200)->Unit(benchmark::kMicrosecond);

// The week page asks day by day.
void BM_Repeat200WeekDayByDay(benchmark::State& state) {
    // Each iteration makes seven OccurrencesOn calls, for 8 to 14 January 2024, the same week as
    // BM_Repeat200Week.
    RepeatStore store(Folder().AppDir());
    store.Load();
    for (auto _ : state)
        for (DayNumber day = Day(2024, 1, 8); day <= Day(2024, 1, 14); ++day)
            benchmark::DoNotOptimize(store.OccurrencesOn(day).data());
}
BENCHMARK(BM_Repeat200WeekDayByDay)->Unit(benchmark::kMicrosecond);

void BM_Repeat200Load(benchmark::State& state) {
    RepeatStore store(Folder().AppDir());
    // Load runs on the same store object in every iteration, and only its returned size is kept
    // from being optimized away.
    for (auto _ : state) benchmark::DoNotOptimize(store.Load().size());
}
BENCHMARK(BM_Repeat200Load)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace agendix
