/*
 * Encodes and decodes the archive's bytes: little-endian integer and date fields, header
 * validation, entry-name rules and the fields of directory records. Record sealing and block
 * scrambling reuse the CRC and key stream of ArchiveChecksum, but each key stream is drawn once
 * into a static table. This works because every record starts at the record seed and every data
 * block at the data seed. Block coding carries two running CRCs, one over plain and one over
 * stored bytes, which callers seed and then compare with the values kept in the record.
 */
#include "core/archive/ArchiveCodec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/archive/ArchiveChecksum.h"

namespace agendix {

namespace L = layout;

namespace codec {

uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
DateTime GetDate(const uint8_t* p) {
    uint64_t bits = 0;
    // Builds the 64-bit value from eight little-endian bytes, so the stored form does not depend
    // on host byte order; the bits are then copied into DateTime unchanged.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    DateTime value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
void PutDate(uint8_t* p, DateTime value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(bits >> (8 * i));
}

bool IsLive(const DirectoryRecord& record) {
    return (record.bytes[37] & L::kDeletedMask37) == 0;
}

bool IsValidFilePart(const std::string& part, std::size_t maxLength) {
    if (part.empty() || part.size() > maxLength || part == "." || part == "..") return false;
    for (unsigned char c : part) {
        // Control bytes below 0x20 and the listed characters are refused; bytes from 0x7F upward
        // pass.
        if (c < 0x20 || std::strchr("\"*/:<>?\\|", c) != nullptr) return false;
    }
    return true;
}

std::string HeaderFault(const uint8_t* header, std::size_t count) {
    if (count < L::kHeaderSize)
        return "it is shorter than the " + std::to_string(L::kHeaderSize) + "-byte header";
    // Checks run in this order and only the first failure is named, so a short buffer is reported
    // before any field beyond it is read.
    if (std::memcmp(header + L::kHeaderMagic, L::kMagic, 4) != 0)
        return "its header lacks the \"FArc\" mark";
    const uint32_t headerSize = Get32(header + L::kHeaderSizeField);
    if (headerSize != L::kHeaderSize)
        return "its header size is " + std::to_string(headerSize) + ", not " +
               std::to_string(L::kHeaderSize);
    const uint16_t version = Get16(header + L::kHeaderVersion);
    // Older versions pass; only a version above kVersion is refused.
    if (version > L::kVersion)
        return "its version " + std::to_string(version) + " is above " +
               std::to_string(L::kVersion);
    return {};
}

// Every data block restarts the key stream at the data seed, so one block of key serves all.
const uint8_t* DataKey() {
    static const std::vector<uint8_t> key = [] {
        std::vector<uint8_t> k(L::kDataBlock);
        ScrambleKeyStream(k.data(), k.size(), L::kDataSeed);
        return k;
    }();
    return key.data();
}

// Scrambles one block (at most kDataBlock bytes) and folds plain and stored bytes into the checks.
void EncodeBlock(const uint8_t* plain, uint8_t* out, std::size_t count, uint32_t& dataCheck,
                 uint32_t& storedCheck) {
    CrcUpdate(plain, count, dataCheck);
    const uint8_t* key = DataKey();
    // Byte i of every block adds key[i], so count must not exceed kDataBlock, the length of the
    // key.
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(plain[i] + key[i]);
    CrcUpdate(out, count, storedCheck);
}

// The reverse; out may be the input itself.
void DecodeBlock(const uint8_t* stored, uint8_t* out, std::size_t count, uint32_t& dataCheck,
                 uint32_t& storedCheck) {
    // The stored CRC is taken before the loop overwrites the bytes, which is what lets out be the
    // input itself.
    CrcUpdate(stored, count, storedCheck);
    const uint8_t* key = DataKey();
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(stored[i] - key[i]);
    CrcUpdate(out, count, dataCheck);
}

// The record key stream, the same for every record.
const uint8_t* RecordKey() {
    static const std::array<uint8_t, L::kRecordSealed> key = [] {
        std::array<uint8_t, L::kRecordSealed> k{};
        ScrambleKeyStream(k.data(), k.size(), L::kRecordSeed);
        return k;
    }();
    return key.data();
}

// SealRecord and UnsealRecord with the record seed, without drawing the key stream every time.
void SealWithRecordKey(uint8_t* record) {
    std::memset(record + L::kRecordCheck, 0, 4);
    uint32_t crc = 0;
    CrcUpdate(record, L::kRecordSealed, crc);
    // The CRC of the plain record goes in before the key is added, matching SealRecord.
    Put32(record + L::kRecordCheck, crc);
    const uint8_t* key = RecordKey();
    for (std::size_t i = 0; i < L::kRecordSealed; ++i) record[i] = uint8_t(record[i] + key[i]);
}

// Unseals in place and tells whether the record check matches.
bool UnsealWithRecordKey(uint8_t* record) {
    const uint8_t* key = RecordKey();
    // The record stays unsealed even when the check fails, so callers can still read a damaged
    // record's fields.
    for (std::size_t i = 0; i < L::kRecordSealed; ++i) record[i] = uint8_t(record[i] - key[i]);
    uint32_t crc = 0;
    CrcUpdate(record, L::kRecordSealed, crc);
    return crc == Get32(record + L::kRecordCheck);
}

uint32_t DataCheckOf(const DirectoryRecord& r) {
    return Get32(r.bytes + L::kRecordDataCheck);
}
uint32_t StoredCheckOf(const DirectoryRecord& r) {
    return Get32(r.bytes + L::kRecordStoredCheck);
}

DirectoryRecord NewRecord(const std::string& name, DateTime now) {
    DirectoryRecord r;
    r.bytes[L::kRecordSizeByte] = L::kRecordSize;
    PutDate(r.bytes + L::kRecordWritten, now);
    PutDate(r.bytes + L::kRecordLastUsed, now);
    Put32(r.bytes + L::kRecordAttributes, L::kAttributeLive);
    // Names longer than kMaxStoredName are cut to that many bytes; sizes and checks are not set
    // here.
    const std::size_t length = std::min(name.size(), L::kMaxStoredName);
    r.bytes[L::kRecordNameLength] = static_cast<uint8_t>(length);
    std::memcpy(r.bytes + L::kRecordName, name.data(), length);
    return r;
}

void MarkDeleted(DirectoryRecord& r, DateTime now) {
    Put32(r.bytes + L::kRecordAttributes,
          Get32(r.bytes + L::kRecordAttributes) | L::kAttributeDeleted);
    PutDate(r.bytes + L::kRecordLastUsed, now);
}

}  // namespace codec

using namespace codec;

std::string DropFolderPart(const std::string& name) {
    // Cuts after the last '/', '\' or ':', so "a/b\c.txt" gives "c.txt" and "dir/" gives an empty
    // string, which IsValidFilePart then refuses.
    const auto cut = name.find_last_of("/\\:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool IsValidEntryName(const std::string& name) {
    return IsValidFilePart(DropFolderPart(name), L::kMaxStoredName);
}

bool IsPlainEntryName(const std::string& name) {
    // Unlike IsValidEntryName, a name containing any folder separator fails here, since
    // IsValidFilePart refuses those characters.
    return IsValidFilePart(name, L::kMaxStoredName);
}

std::string RecordName(const DirectoryRecord& record) {
    // The stored length byte is clamped, so a damaged record never yields more than kMaxStoredName
    // bytes.
    const std::size_t length =
        std::min<std::size_t>(record.bytes[L::kRecordNameLength], L::kMaxStoredName);
    return std::string(reinterpret_cast<const char*>(record.bytes + L::kRecordName), length);
}
uint32_t RecordSize(const DirectoryRecord& r) {
    return Get32(r.bytes + L::kRecordDataSize);
}
uint32_t RecordStoredSize(const DirectoryRecord& r) {
    return Get32(r.bytes + L::kRecordStoredSize);
}
DateTime RecordWritten(const DirectoryRecord& r) {
    return GetDate(r.bytes + L::kRecordWritten);
}
DateTime RecordLastUsed(const DirectoryRecord& r) {
    return GetDate(r.bytes + L::kRecordLastUsed);
}
bool RecordIsDeleted(const DirectoryRecord& r) {
    return !IsLive(r);
}

}  // namespace agendix
