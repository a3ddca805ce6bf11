// The integrity test: walks the records (in the deep mode every entry's data too) up to the first
// damage, and says what kind it is.
#include "core/archive/ArchiveImpl.h"

namespace agendix {

namespace L = layout;
using namespace codec;

bool Archive::Impl::TestArchive(int mode, Tresult& result) {
    bool sound = true, dataMark = false, recordMark = false, overrunMark = false, sizeMark = false;
    int64_t position = L::kHeaderSize;
    while (position < size && sound) {
        DirectoryRecord record;
        const bool recordSound = ReadRecordAt(position, record);
        if (!recordSound) {
            sound = false;
            recordMark = true;
        }
        if (recordSound && mode == 2) {
            uint32_t dataCheck = L::kDataSeed, storedCheck = L::kDataSeed;
            const bool complete = StreamData(position, record, true, dataCheck, storedCheck,
                                             [](const uint8_t*, std::size_t) { return true; });
            if (!complete || dataCheck != DataCheckOf(record) ||
                storedCheck != StoredCheckOf(record)) {
                sound = false;
                dataMark = true;
            }
            position += static_cast<int64_t>(L::kRecordSize) + RecordStoredSize(record);
        } else {
            position += static_cast<int64_t>(L::kRecordSize) + RecordStoredSize(record);
            if (position > size) {
                sound = false;
                overrunMark = true;
            }
        }
        // Readers go by the size field, the walk by the stored size: they must agree.
        if (sound && RecordSize(record) != RecordStoredSize(record)) {
            sound = false;
            sizeMark = true;
        }
    }
    result.clear();
    if (sound) return true;
    if (dataMark) result.push_back(kDamageData);
    if (recordMark) result.push_back(kDamageRecord);
    if (overrunMark) result.push_back(kDamageOverrun);
    if (sizeMark) result.push_back(kDamageSize);
    return false;
}

}  // namespace agendix
