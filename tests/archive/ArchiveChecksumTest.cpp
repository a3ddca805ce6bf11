/*
 * Checks the checksum and scrambling primitives one at a time against values computed
 * independently in the test. CRC tests compare CrcTable and CrcUpdate with the well-known
 * reflected CRC-32 results, except table entry 0, which holds layout::kCrcTableEntry0 and is
 * forced into use by chosen bytes. Scramble tests rebuild the key stream from the generator rule
 * and show that each call restarts the stream from its seed. The record tests seal and unseal a
 * 100-byte record and flip single bytes to show CheckRecord notices them.
 */
#include "core/archive/ArchiveChecksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/archive/ArchiveLayout.h"

namespace agendix {
namespace {

TEST(CrcTable, MatchesTheStandardTableExceptEntryZero) {
    // Published entries of the reflected CRC-32 table of 0xEDB88320.
    EXPECT_EQ(CrcTable()[1], 0x77073096u);
    EXPECT_EQ(CrcTable()[128], 0xEDB88320u);
    EXPECT_EQ(CrcTable()[255], 0x2D02EF8Du);
    // Entry 0 is the one place where the table departs from the standard one, which holds 0 there.
    EXPECT_NE(CrcTable()[0], 0u);
    EXPECT_EQ(CrcTable()[0], layout::kCrcTableEntry0);
}

TEST(CrcUpdate, GivesTheStandardCheckWhenEntryZeroIsNeverUsed) {
    // "123456789" never indexes entry 0 from the usual start; its CRC-32 is 0xCBF43926.
    uint32_t state = 0xFFFFFFFFu;
    // The state starts at all ones and is inverted afterwards, the usual CRC-32 framing, so ~state
    // can be compared with the standard check value.
    CrcUpdate("123456789", 9, state);
    EXPECT_EQ(~state, 0xCBF43926u);
}

TEST(CrcUpdate, AZeroIndexUsesEntryZeroAndNoBytesChangeNothing) {
    // From state 0, a 0 byte gives index (0 ^ 0) & 0xFF = 0, so the result is entry 0 ^ (0 >> 8),
    // which is entry 0 itself.
    uint32_t state = 0;
    const uint8_t zero = 0;
    CrcUpdate(&zero, 1, state);
    EXPECT_EQ(state, layout::kCrcTableEntry0);
    // A zero count must not touch the pointer, so nullptr is allowed here and the state stays as
    // it was.
    CrcUpdate(nullptr, 0, state);
    EXPECT_EQ(state, layout::kCrcTableEntry0);
}

// One byte at a time, straight from the definition.
uint32_t ReferenceCrc(const std::vector<uint8_t>& bytes, uint32_t state) {
    // Each step indexes the table with the low byte of state XOR input, then XORs in the state
    // shifted right by one byte.
    for (uint8_t b : bytes) state = CrcTable()[(state ^ b) & 0xFF] ^ (state >> 8);
    return state;
}

TEST(CrcUpdate, AgreesWithByteStepsAlsoWhereEntryZeroIsHit) {
    uint32_t x = 99;
    // A plain linear congruential generator with a fixed start, so every run of the test sees the
    // same lengths, states and bytes.
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes(1 + next() % 700);
        uint32_t state = next(), reference = state;
        for (uint8_t& b : bytes) {
            // Every few bytes choose the byte that makes the step look up entry 0.
            b = next() % 5 == 0 ? uint8_t(reference) : uint8_t(next() >> 16);
            reference = CrcTable()[(reference ^ b) & 0xFF] ^ (reference >> 8);
        }
        const uint32_t start = state;
        CrcUpdate(bytes.data(), bytes.size(), state);
        EXPECT_EQ(state, ReferenceCrc(bytes, start)) << round;
        // The result is checked twice, against the byte-by-byte function and against the state
        // tracked while the bytes were chosen.
        EXPECT_EQ(state, reference);
    }
    std::vector<uint8_t> zeros(4096, 0);
    uint32_t state = 0;
    // A long buffer of zeros from state 0: its first step reads entry 0, and the whole run must
    // still match the byte steps.
    CrcUpdate(zeros.data(), zeros.size(), state);
    EXPECT_EQ(state, ReferenceCrc(zeros, 0));
}

TEST(Scramble, KeyStreamFollowsTheGenerator) {
    // Each draw: state = state * m + 1, value = high half of state * 255.
    uint8_t key[4];
    ScrambleKeyStream(key, 4, 7);
    uint32_t state = 7;
    for (uint8_t k : key) {
        state = state * layout::kScrambleMultiplier + 1;
        // Multiplying by 255 and keeping the high 32 bits maps the 32-bit state onto 0..254, which
        // is why no key byte can be 255.
        EXPECT_EQ(k, uint8_t((uint64_t(state) * 255) >> 32));
        EXPECT_LE(k, 254);
    }
}

TEST(Scramble, SubUndoesAddOnlyWithTheSameSeed) {
    std::vector<uint8_t> plain(1000);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7);
    std::vector<uint8_t> bytes = plain;
    ScrambleAdd(bytes.data(), bytes.size(), 42);
    // With this seed the scrambled bytes differ from the plain ones, so the round trip below shows
    // more than a no-op.
    EXPECT_NE(bytes, plain);
    std::vector<uint8_t> wrong = bytes;
    ScrambleSub(bytes.data(), bytes.size(), 42);
    EXPECT_EQ(bytes, plain);
    // A neighbouring seed gives a different key stream, so subtracting it does not restore the
    // plain bytes.
    ScrambleSub(wrong.data(), wrong.size(), 43);
    EXPECT_NE(wrong, plain);
}

TEST(Scramble, TheKeyStreamRestartsAtEveryCall) {
    std::vector<uint8_t> once(100000, 0x55), pieces(100000, 0x55);
    ScrambleAdd(once.data(), once.size(), 9);
    ScrambleAdd(pieces.data(), 65536, 9);
    ScrambleAdd(pieces.data() + 65536, 100000 - 65536, 9);
    // The first 65536 bytes agree, because both calls start from seed 9 at the same point of the
    // stream.
    EXPECT_TRUE(std::equal(once.begin(), once.begin() + 65536, pieces.begin()));
    EXPECT_FALSE(std::equal(once.begin() + 65536, once.end(), pieces.begin() + 65536));
    // The second piece starts the stream afresh, so it repeats the first bytes of the first.
    EXPECT_TRUE(std::equal(pieces.begin(), pieces.begin() + 1000, pieces.begin() + 65536));
}

TEST(SealRecord, ChecksOnlyWhenUnsealedAndCatchesAnyChangedByte) {
    uint8_t record[100] = {};
    for (int i = 0; i < 96; ++i) record[i] = uint8_t(i + 1);
    uint8_t plain[100];
    std::memcpy(plain, record, 100);
    SealRecord(record, 1234);
    // The third argument says whether the bytes are in sealed form: the sealed record passes only
    // when it is true and only with the seed it was sealed with.
    EXPECT_TRUE(CheckRecord(record, 1234, true));
    EXPECT_FALSE(CheckRecord(record, 1234, false));
    EXPECT_FALSE(CheckRecord(record, 1235, true));

    uint8_t copy[100];
    std::memcpy(copy, record, 100);
    UnsealRecord(copy, 1234);
    // Only the first 96 bytes are compared, the bytes the test filled before sealing.
    EXPECT_EQ(0, std::memcmp(copy, plain, 96));
    EXPECT_TRUE(CheckRecord(copy, 1234, false));
    for (int i = 0; i < 96; ++i) {
        uint8_t changed[100];
        std::memcpy(changed, copy, 100);
        changed[i] ^= 0x01;
        // Each of the 96 data bytes is flipped in turn; any single changed bit must fail the
        // check.
        EXPECT_FALSE(CheckRecord(changed, 1234, false)) << "byte " << i;
    }
}

}  // namespace
}  // namespace agendix
