#pragma once
// One event as it lies in a day archive's "events.dat": a fixed 1080-byte record, little-endian,
// identical in memory and on disk, so a day is read and written as whole blocks. Bytes that no
// field covers are 0.
//
//   offset size field
//      0    13 Id           length byte + up to 12 bytes ("0307-03-2003")
//     13     3 (reserved)
//     16     8 Start        date-time
//     24     8 End          date-time
//     32     1 Done         0 or 1
//     33     1 Notify       0 or 1
//     34     2 Advance      minutes of advance notice
//     36    41 Title        length byte + up to 40 bytes
//     77  1000 Description  text, lines ended by CR LF, padded with spaces
//   1077     1 NoteMark     1 only in the notes entry built in memory
//   1078     2 (reserved)

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/platform/DateTime.h"
#include "core/util/Utf8Cut.h"

namespace agendix {

constexpr std::size_t kEventRecordSize = 1080;
constexpr int kMaxDayEvents = 60;
constexpr std::size_t kMaxEventsBytes = kMaxDayEvents * kEventRecordSize;  // 64,800
constexpr std::size_t kDescriptionSize = 1000;

// A length byte followed by at most N bytes; assign() cuts on a UTF-8 boundary and zeroes the rest.
template <std::size_t N>
struct ShortText {
    uint8_t length = 0;
    char chars[N] = {};

    std::string_view view() const { return {chars, length <= N ? length : N}; }
    std::string str() const { return std::string(view()); }
    void assign(std::string_view text) {
        std::string_view cut = Utf8Prefix(text, N);
        std::memset(chars, 0, N);
        std::memcpy(chars, cut.data(), cut.size());
        length = static_cast<uint8_t>(cut.size());
    }
    bool empty() const { return view().empty(); }
};

// A fixed field of N bytes, space-padded when assigned.
template <std::size_t N>
struct FixedText {
    char bytes[N] = {};

    std::string_view view() const { return {bytes, N}; }
    // Spaces, overwritten from the start by text cut to N bytes on a UTF-8 boundary.
    void assign(std::string_view text) {
        std::string_view cut = Utf8Prefix(text, N);
        std::memset(bytes, ' ', N);
        std::memcpy(bytes, cut.data(), cut.size());
    }
    void clear() { std::memset(bytes, 0, N); }
};

struct EventRecord {
    ShortText<12> Id;
    uint8_t reserved1[3] = {};
    DateTime Start = 0;
    DateTime End = 0;
    uint8_t Done = 0;
    uint8_t Notify = 0;
    uint16_t Advance = 0;
    ShortText<40> Title;
    FixedText<kDescriptionSize> Description;
    uint8_t NoteMark = 0;
    uint8_t reserved2[2] = {};

    // The notes entry that LoadDay adds for the week page.
    bool IsNotesEntry() const { return !Id.view().empty() && Id.view()[0] == 'F'; }
};

static_assert(std::endian::native == std::endian::little,
              "records are copied as they lie on disk; a big-endian port must swap the numbers");
static_assert(std::is_trivially_copyable_v<EventRecord>);
static_assert(sizeof(EventRecord) == kEventRecordSize);
static_assert(offsetof(EventRecord, Start) == 16);
static_assert(offsetof(EventRecord, End) == 24);
static_assert(offsetof(EventRecord, Done) == 32);
static_assert(offsetof(EventRecord, Notify) == 33);
static_assert(offsetof(EventRecord, Advance) == 34);
static_assert(offsetof(EventRecord, Title) == 36);
static_assert(offsetof(EventRecord, Description) == 77);
static_assert(offsetof(EventRecord, NoteMark) == 1077);

inline void EncodeEventRecord(const EventRecord& record, uint8_t* out) {
    std::memcpy(out, &record, kEventRecordSize);
}
inline EventRecord DecodeEventRecord(const uint8_t* in) {
    EventRecord record;
    std::memcpy(&record, in, kEventRecordSize);
    return record;
}

// "dd-mm-yyyy": day and month with a leading zero, the year in decimal.
std::string DayKey(int day, int month, int year);
std::string DayKey(DateTime date);
// A date text of any separator with every character that is not a digit replaced by "-".
std::string DayKeyFromDateText(std::string_view dateText);

// The file of a day archive: text is a bare DayKey (put into dayDir) or a path (any text with a
// "/", used as it is), with or without ".day"; only the file name is searched for ".day".
std::string DayArchivePath(const std::string& dayDir, const std::string& text);

// The number with at least two digits followed by the DayKey of the date: "0307-03-2003".
std::string MakeEventId(int number, DateTime date);

// True for a text shaped like a DayKey: ten digits and "-". Keys taken from links must pass it
// before they name a file, so that no link reaches outside the day folder.
inline bool IsDayKey(std::string_view text) {
    if (text.size() != 10) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// The 12 characters by which links, the dispatcher and the alert window name an event ("03"),
// the notes of a day ("FF") or a whole day ("xx"), followed by the DayKey.
using EventRef = std::string;
inline std::string EventRefPrefix(std::string_view ref) {
    return std::string(ref.substr(0, 2));
}
inline std::string EventRefDayKey(std::string_view ref) {
    return ref.size() > 2 ? std::string(ref.substr(2, 10)) : std::string();
}
inline EventRef MakeEventRef(std::string_view prefix, std::string_view dayKey) {
    return std::string(prefix) + std::string(dayKey);
}

}  // namespace agendix
