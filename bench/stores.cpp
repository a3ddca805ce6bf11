// The stores at their largest: an address book of 10,000 contacts and a day of 60 events. Every
// benchmark makes its own data in a fresh folder under /tmp.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/archive/Archive.h"
#include "core/platform/DateTime.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

class TempFolder {
  public:
    TempFolder() {
        char pattern[] = "/tmp/agendix-bench-XXXXXX";
        path_ = std::string(mkdtemp(pattern)) + "/";
    }
    ~TempFolder() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Deterministic names so that every run sorts the same list.
std::string Syllables(uint32_t& seed, int count) {
    static const char* kSyllables[] = {"ro", "ma", "bi", "an", "chi", "ver", "di", "es",
                                       "po", "si", "to", "lu", "ca",  "fer", "ra", "ri"};
    std::string word;
    for (int k = 0; k < count; ++k) {
        seed = seed * 1664525u + 1013904223u;
        word += kSyllables[(seed >> 24) % 16];
    }
    word[0] = static_cast<char>(word[0] - 32);
    return word;
}

void MakeAddressBook(const std::string& appDir, int contacts) {
    fs::create_directories(appDir + "rubrica");
    Archive archive(appDir + "rubrica/rubrica.agd");
    uint32_t seed = 7;
    for (int n = 0; n < contacts; ++n) {
        Contact contact;
        contact.surname = Syllables(seed, 3);
        contact.givenName = Syllables(seed, 2);
        contact.telephone = "06 " + std::to_string(1000000 + n);
        contact.email = "utente" + std::to_string(n) + "@example.org";
        contact.birthDate = static_cast<int64_t>(EncodeDate(1970, 1 + n % 12, 1 + n % 28));
        contact.birthdayNotice = n % 3 == 0;
        archive.WriteEntryText(std::to_string(n), EncodeContactRecord(contact));
    }
}

void BM_AddressBookFirstLoad(benchmark::State& state) {
    TempFolder folder;
    MakeAddressBook(folder.path(), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        AddressBook book(folder.path());  // a new run: the first load tests the file in depth
        book.Load();
        benchmark::DoNotOptimize(book.Contacts.data());
    }
}
BENCHMARK(BM_AddressBookFirstLoad)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_AddressBookNewContact(benchmark::State& state) {
    TempFolder folder;
    MakeAddressBook(folder.path(), static_cast<int>(state.range(0)));
    AddressBook book(folder.path());
    book.Load();
    Contact contact;
    contact.surname = "Nuovo";
    contact.givenName = "Contatto";
    contact.telephone = "06 1234567";
    contact.birthDate = static_cast<int64_t>(EncodeDate(1970, 3, 7));
    contact.birthdayNotice = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(book.Add(contact));
        state.PauseTiming();
        // Take the contact out again (the last entry is cut off) so every round adds to the
        // same book.
        {
            Archive archive(book.AddressBookPath());
            archive.DeleteEntry(std::to_string(book.Contacts.back().Number));
        }
        book.Contacts.pop_back();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddressBookNewContact)->Arg(10000)->Unit(benchmark::kMillisecond);

// The list is kept in name order, so an edit re-sorts a list that is already sorted.
void BM_AddressBookSortSorted(benchmark::State& state) {
    TempFolder folder;
    MakeAddressBook(folder.path(), static_cast<int>(state.range(0)));
    AddressBook book(folder.path());
    book.Load();
    for (auto _ : state) book.SortByName();
}
BENCHMARK(BM_AddressBookSortSorted)->Arg(10000)->Unit(benchmark::kMillisecond);

void MakeFullDay(DayStore& editor, DateTime day) {
    editor.DayEvents.clear();
    for (int n = 1; n <= kMaxDayEvents; ++n) {
        EventRecord record;
        record.Id.assign(MakeEventId(n, day));
        // Every third event shares its start with another, so titles decide.
        record.Start = day + ((n * 37) % 60) / 60.0 / 2;
        record.End = record.Start + 1.0 / 24;
        record.Notify = 1;
        record.Title.assign("Evento numero " + std::to_string(n));
        record.Description.assign("Descrizione lunga dell'evento\r\ncon <b>due</b> righe\r\n");
        editor.DayEvents.push_back(record);
    }
}

void BM_DaySave60(benchmark::State& state) {
    TempFolder folder;
    DayStore editor(folder.path());
    const DateTime day = EncodeDate(2003, 3, 7);
    MakeFullDay(editor, day);
    for (auto _ : state) {
        if (editor.SaveDayEvents(DayKey(day)) != kDaySaved) state.SkipWithError("refused");
    }
}
BENCHMARK(BM_DaySave60)->Unit(benchmark::kMicrosecond);

void BM_DayLoad60(benchmark::State& state) {
    TempFolder folder;
    DayStore editor(folder.path());
    const DateTime day = EncodeDate(2003, 3, 7);
    MakeFullDay(editor, day);
    editor.SaveDayEvents(DayKey(day));
    {
        Archive archive(editor.DayArchivePath(DayKey(day)));
        archive.WriteEntryText("notes.dat", "Riunione ore 9\r\nportare i documenti\r\n");
    }
    for (auto _ : state) {
        if (editor.LoadDay(DayKey(day), true, true) != kMaxDayEvents) state.SkipWithError("short");
    }
}
BENCHMARK(BM_DayLoad60)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace agendix
