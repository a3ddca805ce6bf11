// One contact into a large address book: 20,000 contacts (half of them imported, with their kept
// cards, some with a photo), as twenty years of a phone's contacts leave it. What one import or
// one lookup by UID costs should not grow with the book; the list for the pages reads no identity.
// The folder is made once per run under /tmp by MakeContactFolder; set AGENDIX_BENCH_KEEP=1 to
// keep it (its path is printed) for timing `agx import` on it.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/addressbook/AddressBook.h"
#include "core/interchange/ContactBridge.h"
#include "core/interchange/Interchange.h"
#include "core/interchange/VCard.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

constexpr int kContacts = 20000;

std::string CardText(const std::string& uid, int k, bool photo) {
    std::string text =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:Nome" + std::to_string(k) +
        " Cognome" + std::to_string(k) + "\r\nN:Cognome" + std::to_string(k) + ";Nome" +
        std::to_string(k) + ";;;\r\nTEL;TYPE=CELL:+39 333 " + std::to_string(1000000 + k) +
        "\r\nTEL;TYPE=HOME:+39 06 " + std::to_string(2000000 + k) + "\r\nEMAIL:nome" +
        std::to_string(k) + "@example.org\r\nORG:Ditta " + std::to_string(k % 300) +
        "\r\nTITLE:Consulente\r\nNOTE:Conosciuto nel " + std::to_string(2005 + k % 20) + "\r\n";
    // A small photo, as phones keep them: 6 KB of base64.
    if (photo) text += "PHOTO;ENCODING=b;TYPE=JPEG:" + std::string(6000, 'A') + "\r\n";
    return text + "END:VCARD\r\n";
}

// A program folder with kContacts contacts: the even ones imported from a phone (every tenth
// with a photo), the odd ones made in the program. Written as one change per thousand.
std::string MakeContactFolder() {
    char pattern[] = "/tmp/agendix-bench-contacts-XXXXXX";
    const std::string home = std::string(mkdtemp(pattern)) + "/";
    ContactBridge bridge(home);
    AddressBook book(home);
    for (int first = 0; first < kContacts; first += 1000) {
        std::string phone;
        for (int k = first; k < first + 1000; k += 2)
            phone += CardText("phone-" + std::to_string(k) + "@bench", k, k % 20 == 0);
        bridge.BeginBatch();
        for (const ContactCard& card : ParseContacts(phone).cards) bridge.Put(card);
        bridge.CommitBatch();
        book.BeginChange();
        for (int k = first + 1; k < first + 1000; k += 2) {
            Contact contact;
            contact.surname = "Locale" + std::to_string(k);
            contact.givenName = "Nome";
            contact.telephone = "+39 02 " + std::to_string(3000000 + k);
            book.Add(contact);
        }
        book.CommitChange();
    }
    // The first lookup builds the cache, as the first import after an upgrade would.
    bridge.Get("phone-0@bench");
    return home;
}

std::string madeFolder;  // removed at exit unless kept

const std::string& Folder() {
    if (madeFolder.empty()) {
        madeFolder = MakeContactFolder();
        if (getenv("AGENDIX_BENCH_KEEP")) std::fprintf(stderr, "folder: %s\n", madeFolder.c_str());
    }
    return madeFolder;
}

void PeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A new contact from a file, as `agx import one.vcf` stores it (each iteration a new UID).
void BM_ImportOneNewContact(benchmark::State& state) {
    const std::string& home = Folder();
    int next = 0;
    for (auto _ : state) {
        Interchange stores(home);
        const ImportReport report = stores.ImportText(
            "one.vcf", CardText("new-" + std::to_string(next) + "@bench", 900000 + next, false));
        ++next;
        benchmark::DoNotOptimize(report);
    }
    PeakMemory(state);
}
BENCHMARK(BM_ImportOneNewContact)->Unit(benchmark::kMillisecond);

// The same contact changed again and again: found by its UID, its record and card replaced.
void BM_ImportOneChangedContact(benchmark::State& state) {
    const std::string& home = Folder();
    int round = 0;
    for (auto _ : state) {
        std::string text = CardText("phone-10000@bench", 10000, false);
        text.insert(text.find("END:VCARD"), "X-ROUND:" + std::to_string(round++) + "\r\n");
        Interchange stores(home);
        benchmark::DoNotOptimize(stores.ImportText("one.vcf", text));
    }
    PeakMemory(state);
}
BENCHMARK(BM_ImportOneChangedContact)->Unit(benchmark::kMillisecond);

// A sync asking for one contact by UID.
void BM_GetOneContactByUid(benchmark::State& state) {
    const std::string& home = Folder();
    for (auto _ : state) {
        ContactBridge bridge(home);
        benchmark::DoNotOptimize(bridge.Get("phone-12340@bench"));
    }
    PeakMemory(state);
}
BENCHMARK(BM_GetOneContactByUid)->Unit(benchmark::kMillisecond);

// The list the week, day and address book pages read: no identity in it.
void BM_ListForThePages(benchmark::State& state) {
    const std::string& home = Folder();
    for (auto _ : state) {
        AddressBook book(home);
        book.CheckOnFirstLoad = false;
        book.Load();
        benchmark::DoNotOptimize(book.Contacts.size());
    }
    PeakMemory(state);
}
BENCHMARK(BM_ListForThePages)->Unit(benchmark::kMillisecond);

struct RemoveFolder {
    ~RemoveFolder() {
        std::error_code ec;
        if (!getenv("AGENDIX_BENCH_KEEP") && !madeFolder.empty()) fs::remove_all(madeFolder, ec);
    }
} removeFolder;

}  // namespace
}  // namespace agendix
