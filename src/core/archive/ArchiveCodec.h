#pragma once
// The byte encoding of the archive format: little-endian fields, the header check, the sealed
// directory records and the scrambled entry data. Nothing here touches a file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/archive/Archive.h"
#include "core/archive/ArchiveLayout.h"

namespace agendix::codec {

uint16_t Get16(const uint8_t* p);
uint32_t Get32(const uint8_t* p);
void Put16(uint8_t* p, uint16_t v);
void Put32(uint8_t* p, uint32_t v);
DateTime GetDate(const uint8_t* p);
void PutDate(uint8_t* p, DateTime value);

bool IsLive(const DirectoryRecord& record);
// 1 to maxLength bytes, not "." or "..", no control characters nor any of " * / : < > ? \ |.
bool IsValidFilePart(const std::string& part, std::size_t maxLength);

// Which check the first count bytes of a file fail as an archive header, in words ("its version
// 300 is above 256"); empty when they make a header this program can read.
std::string HeaderFault(const uint8_t* header, std::size_t count);

// Scrambles one block (at most kDataBlock bytes) and folds plain and stored bytes into the checks.
void EncodeBlock(const uint8_t* plain, uint8_t* out, std::size_t count, uint32_t& dataCheck,
                 uint32_t& storedCheck);
// The reverse; out may be the input itself.
void DecodeBlock(const uint8_t* stored, uint8_t* out, std::size_t count, uint32_t& dataCheck,
                 uint32_t& storedCheck);

// SealRecord and UnsealRecord with the record seed, in place; unsealing tells whether the record
// check matches.
void SealWithRecordKey(uint8_t* record);
bool UnsealWithRecordKey(uint8_t* record);

uint32_t DataCheckOf(const DirectoryRecord& r);
uint32_t StoredCheckOf(const DirectoryRecord& r);

DirectoryRecord NewRecord(const std::string& name, DateTime now);
void MarkDeleted(DirectoryRecord& r, DateTime now);

}  // namespace agendix::codec
