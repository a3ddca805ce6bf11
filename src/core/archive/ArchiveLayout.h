#pragma once
// Every byte position and fixed value that archive readers and writers share. Changing any of the
// four constants at the top makes every archive ever written unreadable: they never change.

#include <cstddef>
#include <cstdint>

namespace agendix::layout {

// Entry 0 of the CRC table; entries 1..255 are the standard reflected table of 0xEDB88320.
constexpr uint32_t kCrcTableEntry0 = 0x5A17C3E9u;
// Multiplier of the scramble generator (state * m + 1 mod 2^32); m = 1 mod 4 gives the full period.
constexpr uint32_t kScrambleMultiplier = 1664525u;
// Seed of the scramble key stream over bytes 0..95 of every directory record.
constexpr uint32_t kRecordSeed = 0x2E5A7C91u;
// Seed of the key stream over entry data, and start value of both data check values.
constexpr uint32_t kDataSeed = 0x6D2B79F5u;

// Header: magic (4), header size (4), reserved (4), version (2), reserved (2), stamp (8),
// open flag (1), reserved (3). Stored plain.
constexpr std::size_t kHeaderSize = 28;
constexpr uint8_t kMagic[4] = {'F', 'A', 'r', 'c'};
constexpr std::size_t kHeaderMagic = 0;
constexpr std::size_t kHeaderSizeField = 4;
constexpr std::size_t kHeaderVersion = 12;
constexpr std::size_t kHeaderStamp = 16;
constexpr std::size_t kHeaderOpenFlag = 24;
constexpr uint16_t kVersion = 256;

// Directory record: 100 bytes, bytes 0..95 scrambled with kRecordSeed, 96..99 the plain CRC
// (start 0) of the unscrambled bytes 0..95.
constexpr std::size_t kRecordSize = 100;
constexpr std::size_t kRecordSealed = 96;      // bytes covered by the record check and the scramble
constexpr std::size_t kRecordSizeByte = 0;     // always 100
constexpr std::size_t kRecordReserved1 = 4;    // 4 bytes, reported by GetEntryInfo
constexpr std::size_t kRecordReserved2 = 8;    // 4 bytes, reported by GetEntryInfo
constexpr std::size_t kRecordWritten = 12;     // date-time, 8 bytes
constexpr std::size_t kRecordLastUsed = 20;    // date-time, 8 bytes
constexpr std::size_t kRecordDataSize = 28;    // u32
constexpr std::size_t kRecordStoredSize = 32;  // u32, the walk steps by this
constexpr std::size_t kRecordAttributes = 36;  // u32
constexpr std::size_t kRecordDataCheck = 44;   // u32 CRC of the plain data
constexpr std::size_t kRecordStoredCheck = 48;  // u32 CRC of the scrambled data
constexpr std::size_t kRecordNameLength = 52;   // one length byte, then the name
constexpr std::size_t kRecordName = 53;
constexpr std::size_t kRecordCheck = 96;  // u32

constexpr std::size_t kMaxStoredName = 40;
constexpr uint32_t kAttributeLive = 0x00000020u;
constexpr uint32_t kAttributeDeleted = 0x00003000u;
// The deleted bits as seen in byte 37 of the record.
constexpr uint8_t kDeletedMask37 = 0x30;

// Entry data are scrambled in blocks of this size, the key stream restarting at each block.
constexpr std::size_t kDataBlock = 65536;

}  // namespace agendix::layout
