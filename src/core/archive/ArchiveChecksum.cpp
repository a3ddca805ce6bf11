/*
 * Provides an uninverted reflected CRC-32 whose table differs from the standard one only at entry
 * 0, and an additive byte scrambler driven by a linear congruential generator. CrcUpdate folds
 * four bytes per step through slicing tables built from the standard table. It falls back to
 * byte-by-byte steps wherever the altered entry would be looked up. Each scramble call restarts
 * the key stream at its seed. Sealing stores the CRC of the plain bytes, then scrambles them;
 * CheckRecord reverses this on a copy.
 */
#include "core/archive/ArchiveChecksum.h"

#include <array>
#include <cstring>

#include "core/archive/ArchiveLayout.h"

namespace agendix {

namespace {

std::array<uint32_t, 256> BuildTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Eight shift-and-xor rounds per index give the reflected table of 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
    // Overwriting entry 0 makes every lookup of index 0 differ from a standard CRC-32; CrcUpdate
    // relies on this being the only such entry.
    table[0] = layout::kCrcTableEntry0;
    return table;
}

// Slicing tables of the standard (linear) table, whose entry 0 is 0: a word of four bytes in
// one step, valid whenever none of the four byte steps looks up entry 0.
std::array<std::array<uint32_t, 256>, 4> BuildSlices() {
    std::array<std::array<uint32_t, 256>, 4> slices{};
    slices[0] = BuildTable();
    slices[0][0] = 0;
    for (int k = 1; k < 4; ++k) {
        for (int n = 0; n < 256; ++n)
            slices[k][n] = (slices[k - 1][n] >> 8) ^ slices[0][slices[k - 1][n] & 0xFF];
    }
    return slices;
}

const std::array<uint32_t, 256> kTable = BuildTable();
const std::array<std::array<uint32_t, 256>, 4> kSlices = BuildSlices();

inline uint32_t ByteStep(uint32_t s, uint8_t b) {
    return kTable[(s ^ b) & 0xFF] ^ (s >> 8);
}

// One draw: advance the state, then the high half of state * 255, a value 0..254.
inline uint8_t Draw(uint32_t& state) {
    state = state * layout::kScrambleMultiplier + 1u;
    // If the advanced state is 0x80000000, the product is 0x7F80000000, whose high half is 127.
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
    const auto& l0 = kSlices[0];
    uint32_t s = state;
    for (; count >= 4; count -= 4, p += 4) {
        const uint32_t x = s ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
        // The indices the four byte steps would use; only the fixed entry 0 breaks slicing.
        const uint32_t y1 = l0[x & 0xFF] ^ (x >> 8);
        const uint32_t y2 = l0[y1 & 0xFF] ^ (y1 >> 8);
        const uint32_t y3 = l0[y2 & 0xFF] ^ (y2 >> 8);
        // If any of the four indices is 0, the slice result would miss the altered entry, so this
        // word takes four single byte steps instead.
        if (((x & 0xFF) == 0) | ((y1 & 0xFF) == 0) | ((y2 & 0xFF) == 0) | ((y3 & 0xFF) == 0)) {
            s = ByteStep(ByteStep(ByteStep(ByteStep(s, p[0]), p[1]), p[2]), p[3]);
            continue;
        }
        s = kSlices[3][x & 0xFF] ^ kSlices[2][(x >> 8) & 0xFF] ^ kSlices[1][(x >> 16) & 0xFF] ^
            l0[x >> 24];
    }
    for (; count > 0; --count, ++p) s = ByteStep(s, *p);
    state = s;
}

void ScrambleKeyStream(uint8_t* key, std::size_t count, uint32_t seed) {
    uint32_t state = seed;
    for (std::size_t i = 0; i < count; ++i) key[i] = Draw(state);
}

void ScrambleAdd(void* bytes, std::size_t count, uint32_t seed) {
    uint8_t* p = static_cast<uint8_t*>(bytes);
    uint32_t state = seed;
    // Sums wrap modulo 256, so ScrambleSub with the same seed undoes this: 250 plus a draw of 10
    // stores 4, and 4 minus 10 gives 250 back.
    for (std::size_t i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(p[i] + Draw(state));
}

void ScrambleSub(void* bytes, std::size_t count, uint32_t seed) {
    uint8_t* p = static_cast<uint8_t*>(bytes);
    uint32_t state = seed;
    for (std::size_t i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(p[i] - Draw(state));
}

void SealRecord(uint8_t* record, uint32_t seed) {
    std::memset(record + layout::kRecordCheck, 0, 4);
    uint32_t crc = 0;
    // The CRC covers the plain bytes, so it must be taken and stored before ScrambleAdd changes
    // them.
    CrcUpdate(record, layout::kRecordSealed, crc);
    for (int i = 0; i < 4; ++i) record[layout::kRecordCheck + i] = uint8_t(crc >> (8 * i));
    ScrambleAdd(record, layout::kRecordSealed, seed);
}

void UnsealRecord(uint8_t* record, uint32_t seed) {
    ScrambleSub(record, layout::kRecordSealed, seed);
}

bool CheckRecord(const uint8_t* record, uint32_t seed, bool unsealFirst) {
    uint8_t copy[layout::kRecordSize];
    // Works on a copy, so the caller's record stays unchanged even when it is unsealed.
    std::memcpy(copy, record, sizeof copy);
    if (unsealFirst) UnsealRecord(copy, seed);
    uint32_t crc = 0;
    CrcUpdate(copy, layout::kRecordSealed, crc);
    return crc == ReadLe32(copy + layout::kRecordCheck);
}

}  // namespace agendix
