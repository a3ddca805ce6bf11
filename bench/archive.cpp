// Archive throughput: entries of 64 KiB and 1 MiB written and read through the format, beside a
// plain write and read of the same bytes (the ratio is the format's cost), and an archive of
// 10,000 small entries listed and read in full.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/archive/Archive.h"
#include "core/archive/ArchiveJournal.h"

using namespace agendix;
namespace fs = std::filesystem;

namespace {

// Makes one temporary directory per process on the first call and returns the same path
// afterwards. If the directory cannot be created the run aborts. An atexit handler removes the
// directory, with everything in it, when the program ends.
std::string Scratch() {
    static const std::string dir = [] {
        std::string d = (fs::temp_directory_path() / "agendix-bench-XXXXXX").string();
        if (!::mkdtemp(d.data())) std::abort();
        std::atexit([] { fs::remove_all(Scratch()); });
        return d;
    }();
    return dir;
}

// Deterministic filler from a linear congruential generator seeded with 12345. Each byte is taken
// from bits 16 to 23 of the state, so every call with the same size returns the same bytes.
std::string Bytes(std::size_t size) {
    std::string data(size, '\0');
    uint32_t x = 12345;
    for (char& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return data;
}

// Sync on: every entry reaches the disk before the write returns, as in the organiser.
void WriteEntry(benchmark::State& state, bool sync) {
    // The sync setting is global to the archive code. At the end it is set back to true, not to
    // its earlier value.
    SetArchiveSync(sync);
    const std::string data = Bytes(static_cast<std::size_t>(state.range(0)));
    const std::string path = Scratch() + "/write.agx";
    fs::remove(path);
    auto archive = std::make_unique<Archive>(path);
    int n = 0;
    for (auto _ : state) {
        archive->WriteEntryText("entry" + std::to_string(n++), data);
        // Every 64 entries the archive is closed, deleted and reopened with the clock paused. The
        // file therefore never holds more than 64 entries (64 MiB at the 1 MiB size), and the
        // file's growth does not enter the figure.
        if (n % 64 == 0) {
            state.PauseTiming();
            archive.reset();
            fs::remove(path);
            archive = std::make_unique<Archive>(path);
            state.ResumeTiming();
        }
    }
    archive.reset();
    fs::remove(path);
    SetArchiveSync(true);
    // Bytes per iteration times iterations gives the reported throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Follows the WriteEntry pattern with a bare file. Each write must complete in full or the run
// aborts, and fsync follows each write when sync is on. Every 64 writes the file is truncated by
// reopening it with O_TRUNC.
void PlainWrite(benchmark::State& state, bool sync) {
    const std::string data = Bytes(static_cast<std::size_t>(state.range(0)));
    const std::string path = Scratch() + "/plain-write";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int n = 0;
    for (auto _ : state) {
        if (::write(fd, data.data(), data.size()) != ssize_t(data.size())) std::abort();
        if (sync) ::fsync(fd);
        if (++n % 64 == 0) {
            state.PauseTiming();
            ::close(fd);
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            state.ResumeTiming();
        }
    }
    ::close(fd);
    fs::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_WriteEntry(benchmark::State& state) {
    WriteEntry(state, true);
}
void BM_WriteEntryNoSync(benchmark::State& state) {
    WriteEntry(state, false);
}
void BM_PlainWrite(benchmark::State& state) {
    PlainWrite(state, false);
}
void BM_PlainWriteSync(benchmark::State& state) {
    PlainWrite(state, true);
}

// One entry is written before timing, and each iteration reads it back into the same string. Any
// result other than kEntryOk marks the run as failed.
void BM_ReadEntry(benchmark::State& state) {
    const std::string data = Bytes(static_cast<std::size_t>(state.range(0)));
    const std::string path = Scratch() + "/read.agx";
    fs::remove(path);
    Archive archive(path);
    archive.WriteEntryText("entry", data);
    std::string text;
    for (auto _ : state) {
        if (archive.ReadEntryText("entry", text) != kEntryOk) state.SkipWithError("check");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_PlainRead(benchmark::State& state) {
    const std::string data = Bytes(static_cast<std::size_t>(state.range(0)));
    const std::string path = Scratch() + "/plain-read";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (::write(fd, data.data(), data.size()) != ssize_t(data.size())) std::abort();
    std::string text;
    for (auto _ : state) {
        text.resize(data.size());
        // pread reads from offset 0 whatever the descriptor's position, which the write left at
        // the end. O_RDWR lets the same descriptor both write and read.
        if (::pread(fd, text.data(), text.size(), 0) != ssize_t(text.size())) std::abort();
        benchmark::DoNotOptimize(text.data());
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Open, list, read every entry with its last-used stamp, close (which writes the stamps).
void BM_ListAndReadAll(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string path = Scratch() + "/many.agx";
    // The archive is built only if it is absent, with sync off to speed up setup, so later runs in
    // the same process reuse it. Entry sizes cycle from 100 to 299 bytes.
    if (!fs::exists(path)) {
        SetArchiveSync(false);
        Archive archive(path);
        for (int i = 0; i < count; ++i)
            archive.WriteEntryText("contact" + std::to_string(i) + ".txt", Bytes(100 + i % 200));
        SetArchiveSync(true);
    }
    std::vector<std::string> names;
    std::string text;
    for (auto _ : state) {
        // Each iteration opens a fresh archive, so the close at the end of the loop body, with its
        // stamp writes, is timed too.
        Archive archive(path);
        archive.ListEntries(names);
        for (const std::string& name : names) {
            if (archive.ReadEntryText(name, text) != kEntryOk) state.SkipWithError("check");
        }
    }
    // The check runs after the loop and looks only at the last listing.
    if (names.size() != std::size_t(count)) state.SkipWithError("count");
    state.counters["entries"] = double(names.size());
}

}  // namespace

// 64 << 10 is 65,536 bytes and 1 << 20 is 1,048,576. Each format benchmark is registered just
// before its plain counterpart with the same sync setting.
BENCHMARK(BM_WriteEntry)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWriteSync)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteEntryNoSync)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWrite)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadEntry)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRead)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListAndReadAll)->Arg(10000)->Unit(benchmark::kMillisecond);
