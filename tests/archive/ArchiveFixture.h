/*
 * Gives every archive test a private scratch folder and a fixed clock, and supplies whole-file
 * byte helpers. ReadBytes and WriteBytes move whole files, Le32 reads little-endian fields,
 * FlipByte and ShrinkBy damage files in place, and Pattern makes repeatable bytes.
 * ArchiveTest::SetUp creates the folder with mkdtemp and installs clock_ as the default clock.
 * TearDown removes the clock and deletes the folder, so nothing one test writes is seen by
 * another. MakeArchive and List open an Archive only for the length of the call.
 */
#pragma once
// A scratch folder per test, a fixed clock, and helpers that damage files on purpose.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/archive/Archive.h"
#include "core/platform/Clock.h"
#include "core/platform/DateTime.h"

namespace agendix::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector, because the unopened stream yields no
    // characters.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    // Truncation makes the file exactly the given bytes, whatever it held before.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint32_t Le32(const Bytes& b, std::size_t at) {
    // Bytes are combined least significant first, the byte order of the archive's 32-bit fields.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

inline void FlipByte(const std::string& path, std::size_t offset, uint8_t mask = 0xFF) {
    Bytes b = ReadBytes(path);
    // On a bad offset the assertion returns from the helper, so the file is left unchanged.
    ASSERT_LT(offset, b.size());
    b[offset] ^= mask;
    WriteBytes(path, b);
}

inline void ShrinkBy(const std::string& path, std::size_t count) {
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - count);
}

inline std::string Pattern(std::size_t size, unsigned seed = 1) {
    std::string text(size, '\0');
    uint32_t x = seed;
    for (char& c : text) {
        // Arithmetic wraps at 2^32. For seed 1 the first step gives x = 1103527590, x >> 16 =
        // 16838, and the char keeps the low byte, 0xC6.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return text;
}

class ArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string scratch =
            (std::filesystem::temp_directory_path() / "agendix-archive-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own writable
        // buffer is passed.
        ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
        dir_ = scratch;
        // Archive code that stamps dates reads this clock, so written and last-used stamps equal
        // clock_.Now() unless a test moves it.
        SetDefaultClock(&clock_);
    }
    void TearDown() override {
        SetDefaultClock(nullptr);
        std::error_code ignored;
        // The error code keeps a failed removal from throwing during teardown.
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // An archive holding the given (name, text) entries, written in that order and closed.
    std::string MakeArchive(const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& entries) {
        const std::string path = Path(name);
        // The archive is closed when it leaves scope, so the file is complete when the path is
        // returned.
        Archive archive(path);
        for (const auto& [entry, text] : entries) archive.WriteEntryText(entry, text);
        return path;
    }

    static std::vector<std::string> List(const std::string& path) {
        Archive archive(path);
        std::vector<std::string> names;
        // ListEntries fills names in the order the archive walks its entries.
        archive.ListEntries(names);
        return names;
    }

    std::string dir_;
    // A fixed instant, so tests can compare stored stamps with clock_.Now() exactly.
    FixedClock clock_{EncodeDate(2026, 12, 12) + EncodeTime(10, 30, 0)};
};

}  // namespace agendix::testing
