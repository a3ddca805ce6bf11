#pragma once
// The CRC-32 behind every check value of the archive format, and the block scrambler applied to
// directory records and entry data. No state survives a call.

#include <cstddef>
#include <cstdint>

namespace agendix {

// The 256-entry table: the standard reflected table of 0xEDB88320 except entry 0.
const uint32_t* CrcTable();

// Folds count bytes into state; no inversion before or after.
void CrcUpdate(const void* bytes, std::size_t count, uint32_t& state);

// Adds (subtracts) the key stream that starts at seed to bytes, in place.
void ScrambleAdd(void* bytes, std::size_t count, uint32_t seed);
void ScrambleSub(void* bytes, std::size_t count, uint32_t seed);

// Fills key with the first count bytes of the key stream of seed.
void ScrambleKeyStream(uint8_t* key, std::size_t count, uint32_t seed);

// A sealed record is 100 bytes: 0..95 scrambled, 96..99 the little-endian CRC (start 0) of the
// plain bytes 0..95.
void SealRecord(uint8_t* record, uint32_t seed);
void UnsealRecord(uint8_t* record, uint32_t seed);
bool CheckRecord(const uint8_t* record, uint32_t seed, bool unsealFirst);

}  // namespace agendix
