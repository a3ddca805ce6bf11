/*
 * Provides the checksum and scramble primitives used by the archive code. A CRC table is built
 * once from the reflected polynomial 0xEDB88320, with entry 0 replaced by a layout constant, and
 * CrcUpdate applies it with no inversion at either end. A linear congruential generator yields the
 * key bytes, which are added to bytes to scramble them and subtracted to unscramble them. Records
 * are sealed by storing a CRC of bytes 0..95 at byte 96 and then scrambling bytes 0..95.
 */
#include "archive/CRCRuti.h"

#include <array>
#include <cstring>

#include "archive/ArchiveLayout.h"

namespace agendix {

namespace {

std::array<uint32_t, 256> BuildTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
    // Overriding entry 0 changes the CRC of every input that reaches that index, so these values
    // match only this table.
    table[0] = layout::kCrcTableEntry0;
    return table;
}

const std::array<uint32_t, 256> kTable = BuildTable();

// One draw: advance the state, then the high half of state * 255, a value 0..254.
inline uint8_t Draw(uint32_t& state) {
    state = state * layout::kScrambleMultiplier + 1u;
    // Scales the 32-bit state into 0..254 by taking the high word of state * 255; the value 255
    // never occurs.
    return static_cast<uint8_t>((static_cast<uint64_t>(state) * 255u) >> 32);
}

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

const uint32_t* CrcTable() {
    return kTable.data();
}

void CrcUpdate(const void* bytes, std::size_t count, uint32_t& state) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t s = state;
    // The caller chooses the start value and uses the final state as is; the journal starts at
    // 0xFFFFFFFF and records start at 0.
    for (std::size_t i = 0; i < count; ++i) s = kTable[(s ^ p[i]) & 0xFF] ^ (s >> 8);
    state = s;
}

void ScrambleKeyStream(uint8_t* key, std::size_t count, uint32_t seed) {
    uint32_t state = seed;
    for (std::size_t i = 0; i < count; ++i) key[i] = Draw(state);
}

void ScrambleAdd(void* bytes, std::size_t count, uint32_t seed) {
    uint8_t* p = static_cast<uint8_t*>(bytes);
    uint32_t state = seed;
    // Adding and subtracting mod 256 with the same seed reverse each other exactly.
    for (std::size_t i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(p[i] + Draw(state));
}

void ScrambleSub(void* bytes, std::size_t count, uint32_t seed) {
    uint8_t* p = static_cast<uint8_t*>(bytes);
    uint32_t state = seed;
    for (std::size_t i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(p[i] - Draw(state));
}

// The CRC is taken over the plain bytes 0..95 and stored at 96..99 before scrambling, so the check
// bytes stay plain.
void SealRecord(uint8_t* record, uint32_t seed) {
    std::memset(record + layout::kRecordCheck, 0, 4);
    uint32_t crc = 0;
    CrcUpdate(record, layout::kRecordSealed, crc);
    for (int i = 0; i < 4; ++i) record[layout::kRecordCheck + i] = uint8_t(crc >> (8 * i));
    ScrambleAdd(record, layout::kRecordSealed, seed);
}

void UnsealRecord(uint8_t* record, uint32_t seed) {
    ScrambleSub(record, layout::kRecordSealed, seed);
}

// Works on a copy, so the caller's record stays as it was.
bool CheckRecord(const uint8_t* record, uint32_t seed, bool unsealFirst) {
    uint8_t copy[layout::kRecordSize];
    std::memcpy(copy, record, sizeof copy);
    if (unsealFirst) UnsealRecord(copy, seed);
    uint32_t crc = 0;
    CrcUpdate(copy, layout::kRecordSealed, crc);
    return crc == ReadLe32(copy + layout::kRecordCheck);
}

}  // namespace agendix
