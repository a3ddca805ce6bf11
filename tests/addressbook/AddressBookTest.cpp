// The address book store: the record format, the list and its order, and what each operation
// leaves in the file.
#include "core/addressbook/AddressBook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "addressbook/AddressBookFolder.h"
#include "core/archive/Archive.h"
#include "core/platform/DateTime.h"

namespace agendix::testing {
namespace {

namespace fs = std::filesystem;

using AddressBookTest = AddressBookFolder;

// With three short fields the eleven field lines take 74 bytes, so the record fills the other 376
// with one filler line: "99_" (3 bytes), 371 '#' and CR LF (2 bytes), for 450 in all.
TEST(ContactRecord, AFewFieldsArePaddedTo450Bytes) {
    Contact contact;
    contact.surname = "Rossi";
    contact.givenName = "Mario";
    contact.telephone = "0612345";
    const std::string text = EncodeContactRecord(contact);
    const std::string fields =
        "01_Rossi\r\n02_Mario\r\n03_0\r\n04_X\r\n05_0612345\r\n06_\r\n07_\r\n08_\r\n09_\r\n10_"
        "\r\n11_\r\n";
    ASSERT_EQ(fields.size(), 74u);
    EXPECT_EQ(text, fields + "99_" + std::string(371, '#') + "\r\n");
    EXPECT_EQ(text.size(), 450u);
}

// Traced from 58 + n: at 386 note bytes the fields take 444, leaving 6 for "99_", one '#' and CR
// LF; at 387 they take 445, leaving exactly the 5 bytes of an empty filler line; at 388 they take
// 446, leaving 4, too few for any filler line, so the record stays at 446; at 500 it simply grows
// to 558.
TEST(ContactRecord, FillerOnlyWhileTheFieldsLeaveRoom) {
    // The eleven lines of a contact with surname "R" and notes of n bytes take 58 + n bytes.
    struct Case {
        std::size_t noteBytes, length;
        bool filler;
    } cases[] = {{386, 450, true}, {387, 450, true}, {388, 446, false}, {500, 558, false}};
    for (const Case& c : cases) {
        Contact contact;
        contact.surname = "R";
        contact.note = std::string(c.noteBytes, 'n');
        const std::string text = EncodeContactRecord(contact);
        EXPECT_EQ(text.size(), c.length) << c.noteBytes;
        EXPECT_EQ(text.find("99_") != std::string::npos, c.filler) << c.noteBytes;
    }
}

TEST(ContactRecord, BirthDateIsStoredAsADayCountAndReadBack) {
    Contact contact;
    contact.surname = "Bianchi";
    contact.birthDate = 25634;  // 7 March 1970
    contact.birthdayNotice = true;
    contact.email = "b@example.org";
    const std::string text = EncodeContactRecord(contact);
    EXPECT_NE(text.find("\r\n03_25634\r\n04_N\r\n"), std::string::npos) << text;
    EXPECT_EQ(DecodeContactRecord(text), contact);
    EXPECT_EQ(EncodeContactRecord(DecodeContactRecord(text)), text);

    // Day counts that name no day of the years 1 to 9999, or no number, are no birth date.
    for (const char* field : {"03_0", "03_99999999999", "03_abc", "03_12x", "03_"})
        EXPECT_EQ(DecodeContactRecord(std::string("01_A\r\n") + field + "\r\n").birthDate, 0)
            << field;
}

TEST(ContactRecord, EveryFieldComesBackFromItsLine) {
    const Contact contact{"Rossi", "Mario",  25634,        true,       "06 1", "333 2",
                          "06 3",  "m@r.it", "Via Roma 1", "www.r.it", "amico"};
    const Contact read = DecodeContactRecord(EncodeContactRecord(contact));
    EXPECT_EQ(read, contact);
    // Lines in another order, foreign lines and a line without a value.
    const Contact loose = DecodeContactRecord("11_nota\n12_x\nzz\n05\n01_Neri\r04_N\r\n");
    EXPECT_EQ(loose.surname, "Neri");
    EXPECT_EQ(loose.note, "nota");
    EXPECT_EQ(loose.telephone, "");
    EXPECT_TRUE(loose.birthdayNotice);
}

TEST(ContactRecord, LineBreaksInAFieldCannotForgeFields) {
    Contact contact;
    contact.surname = "Verdi";
    contact.note = "riga\r\n05_falso";
    const Contact read = DecodeContactRecord(EncodeContactRecord(contact));
    EXPECT_EQ(read.telephone, "");
    EXPECT_EQ(read.note, "riga  05_falso");
}

// The summary builds Name from the surname, a space and the given name, cut to 50 bytes: 40 'c' +
// space + 9 'n' = 50. With 48 'c' and the space at 49, a two-byte character would cross 50 and is
// dropped whole. Telephone is cut to 20 bytes. BirthdayKey is month then day as four digits. The
// notice is on only for exactly "N", so "Xx" is off, and any line outside 01 to 07 is skipped.
TEST(ContactSummary, SummaryReadsTheFirstSevenFieldsAndSkipsForeignLines) {
    struct Case {
        std::string record;
        std::string name, birthday, telephone;
        bool notice;
    } cases[] = {
        {Record("Rossi", "Mario", "03_25634\r\n04_N\r\n05_06 123\r\n"), "Rossi Mario", "0307",
         "06 123", true},
        {Record("Rossi", "Mario", "03_0\r\n04_N\r\n"), "Rossi Mario", "", "", true},
        {"xx_rumore\r\n\r\n1\r\n01_Neri\r\n7_no\r\n12_altro\r\n02_Anna\r\n05_1\r\n", "Neri Anna",
         "", "1", false},
        {"01_Gialli\n02_Lia\n03_abc\n04_Xx\n", "Gialli Lia", "", "", false},
        {Record(std::string(40, 'c'), std::string(20, 'n')),
         std::string(40, 'c') + " " + std::string(9, 'n'), "", "", false},
        {Record(std::string(48, 'c'), "\xC3\xA8x"), std::string(48, 'c') + " ", "", "", false},
        {Record("A", "B", "05_" + std::string(25, '9') + "\r\n"), "A B", "", std::string(20, '9'),
         false},
        {Record("A", "B", "03_99999999999\r\n"), "A B", "", "", false},
    };
    for (const Case& c : cases) {
        const ContactSummary s = SummaryFromRecord(4, c.record);
        EXPECT_EQ(s.Number, 4);
        EXPECT_EQ(s.Name, c.name) << c.record;
        EXPECT_EQ(s.BirthdayKey, c.birthday) << c.record;
        EXPECT_EQ(s.Telephone, c.telephone) << c.record;
        EXPECT_EQ(s.BirthdayNotice, c.notice) << c.record;
    }
    // Reading stops once seven lines of fields 1 to 7 were met.
    const ContactSummary s =
        SummaryFromRecord(0, "01_A\r\n02_B\r\n03_0\r\n04_X\r\n05_t\r\n06_m\r\n07_f\r\n05_late\r\n");
    EXPECT_EQ(s.Telephone, "t");
    EXPECT_EQ(s.Mobile, "m");
    EXPECT_EQ(s.Fax, "f");
}

// Only plain decimal names are contact numbers. "notes", "007" with its leading zero and "-3" are
// left out of the list but stay in the file.
TEST_F(AddressBookTest, EntryNamesThatAreNotContactNumbersAreSkipped) {
    Store({{"0", Record("Rossi", "Mario")},
           {"notes", Record("Falso", "X")},
           {"007", Record("Bond", "J")},
           {"-3", Record("Meno", "Tre")},
           {"12", Record("Bianchi", "Ugo")}});
    AddressBook book(appDir_);
    book.Load();
    // After this first Load the one-time file check has been spent.
    EXPECT_TRUE(book.ListLoaded);
    EXPECT_FALSE(book.CheckOnFirstLoad);
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{12, 0}));  // Bianchi, Rossi
    // The largest int32 is still a number. One past it overflows and gives -1, the same as any
    // name that is no number.
    EXPECT_EQ(ContactNumberOfEntry("2147483647"), 2147483647);
    EXPECT_EQ(ContactNumberOfEntry("2147483648"), -1);
}

TEST_F(AddressBookTest, NameOrderIgnoresAsciiCaseAndKeepsTheQuicksortOrderForEqualNames) {
    // Worked by hand: the pivot "adami" swaps with entry 0, and the two equal names then stay as
    // they lie, so "rossi" (1) comes before "Rossi" (0).
    Store({{"0", Record("Rossi", "")}, {"1", Record("rossi", "")}, {"2", Record("Adami", "")}});
    AddressBook book(appDir_);
    book.Load();
    // The list is in ascending order of name, with ASCII case ignored.
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{2, 1, 0}));
}

TEST_F(AddressBookTest, SortByBirthdayAndBirthdaysOfADay) {
    Store({{"0", Record("Uno", "", "03_25634\r\n04_N\r\n")},      // 7 March
           {"1", Record("Due", "", "03_25569\r\n04_N\r\n")},      // 1 January
           {"2", Record("Tre", "", "03_0\r\n04_N\r\n")},          // no date
           {"3", Record("Quattro", "", "03_37687\r\n04_X\r\n")},  // 7 March 2003, notice off
           {"4", Record("Cinque", "", "03_37687\r\n04_N\r\n")}});
    AddressBook book(appDir_);
    book.Load();
    std::vector<std::string> names;
    for (const ContactSummary* s : book.BirthdaysOn(3, 7)) names.push_back(s->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Cinque ", "Uno "}));
    EXPECT_TRUE(book.BirthdaysOn(12, 30).empty());  // day count 0 is no birthday

    // Keys sort as strings, so a contact without a date ("") comes first and month-day keys follow
    // in calendar order.
    book.SortByBirthday();
    std::vector<std::string> keys;
    for (const ContactSummary& s : book.Contacts) keys.push_back(s.BirthdayKey);
    EXPECT_EQ(keys, (std::vector<std::string>{"", "0101", "0307", "0307", "0307"}));
}

// Taken numbers are 0, 1 and 3, and "x9" is no number, so 2 is the first gap. After it is filled,
// the next gap is 4.
TEST_F(AddressBookTest, AddTakesTheSmallestFreeNumber) {
    Store({{"0", Record("A", "")},
           {"1", Record("B", "")},
           {"3", Record("D", "")},
           {"x9", Record("Z", "")}});
    AddressBook book(appDir_);
    book.Load();
    Contact contact;
    contact.surname = "Conti";
    contact.givenName = "Carla";
    contact.mobile = "333";
    contact.birthDate = static_cast<int64_t>(EncodeDate(1980, 2, 1));
    contact.birthdayNotice = true;
    EXPECT_EQ(book.Add(contact), 2);
    EXPECT_NE(Entry("2").find("01_Conti\r\n02_Carla\r\n"), std::string::npos);
    EXPECT_EQ(Entry("2").size(), 450u);
    ASSERT_EQ(book.Contacts.size(), 4u);
    const ContactSummary& added = book.Contacts.back();  // appended, not re-sorted
    EXPECT_EQ(added.Number, 2);
    EXPECT_EQ(added.Name, "Conti Carla");
    EXPECT_EQ(added.Mobile, "333");
    EXPECT_EQ(added.BirthdayKey, "0201");
    EXPECT_TRUE(added.BirthdayNotice);
    EXPECT_TRUE(book.ListLoaded);

    Contact fifth;
    fifth.surname = "Quinto";
    EXPECT_EQ(book.Add(fifth), 4);
    EXPECT_NE(Entry("4").find("01_Quinto"), std::string::npos);
}

// Add before any Load writes the entry but leaves ListLoaded false. The later Check then reads the
// whole file, so both old contacts appear with the new one in name order.
TEST_F(AddressBookTest, AContactAddedBeforeTheListWasLoadedDoesNotHideTheOthers) {
    Store({{"0", Record("A", "")}, {"1", Record("B", "")}});
    AddressBook book(appDir_);
    Contact contact;
    contact.surname = "C";
    EXPECT_EQ(book.Add(contact), 2);
    EXPECT_FALSE(book.ListLoaded);
    book.Check();
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(AddressBookTest, ReadGivesTheStoredContactOrAnEmptyOne) {
    Store({{"3", Record("Rossi", "Anna", "03_25634\r\n04_N\r\n08_a@r.it\r\n")}});
    AddressBook book(appDir_);
    const Contact read = book.Read(3);
    EXPECT_EQ(read.surname, "Rossi");
    EXPECT_EQ(read.givenName, "Anna");
    EXPECT_EQ(read.birthDate, 25634);
    EXPECT_TRUE(read.birthdayNotice);
    EXPECT_EQ(read.email, "a@r.it");
    // A number with no entry yields a default Contact rather than an error.
    EXPECT_EQ(book.Read(4), Contact{});
    EXPECT_EQ(Entries(), (std::vector<std::string>{"3"}));  // reading writes nothing
}

// Update writes the entry even when nothing changed, which moves it to the end of the archive's
// entry list. The result only reports whether the stored contact differs.
TEST_F(AddressBookTest, UpdateWithTheSameContactRewritesAndReportsNoChange) {
    Contact contact;
    contact.surname = "Rossi";
    contact.birthDate = 25634;
    const std::string text = EncodeContactRecord(contact);
    Store({{"0", text}, {"1", Record("Zeta", "")}});
    AddressBook book(appDir_);
    book.Load();
    EXPECT_FALSE(book.Update(0, contact));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1", "0"}));  // rewritten at the end
    EXPECT_EQ(Entry("0"), text);
    contact.note = "nuova";
    EXPECT_TRUE(book.Update(0, contact));
}

TEST_F(AddressBookTest, UpdateReplacesTheSummaryInNameOrder) {
    Store({{"0", Record("Alfa", "")}, {"1", Record("Beta", "")}, {"2", Record("Gamma", "")}});
    AddressBook book(appDir_);
    book.Load();
    Contact contact;
    contact.surname = "Zorro";
    contact.telephone = "0123456789012345678901234";
    // Update rebuilds the summary and moves it to Zorro's place in name order. The summary keeps
    // 20 telephone bytes while the record keeps all 25.
    EXPECT_TRUE(book.Update(0, contact));
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(book.Contacts.back().Name, "Zorro ");
    EXPECT_EQ(book.Contacts.back().Telephone, "01234567890123456789");
    EXPECT_NE(Entry("0").find("05_0123456789012345678901234\r\n"), std::string::npos);
    EXPECT_TRUE(book.ListLoaded);

    // A number the list does not hold yet joins it.
    contact.surname = "Delta";
    // Delta lands between Beta (1) and Gamma (2).
    EXPECT_TRUE(book.Update(9, contact));
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{1, 9, 2, 0}));
}

TEST_F(AddressBookTest, RemovingContacts) {
    Store({{"0", Record("Alfa", "")}, {"1", Record("Beta", "")}, {"2", Record("Gamma", "")}});
    AddressBook book(appDir_);
    book.Load();
    // Remove takes the entry out of the file and the summary out of the list, keeping ListLoaded
    // true.
    EXPECT_TRUE(book.Remove(0));
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(book.ListLoaded);

    // A number the list does not hold takes nobody else with it.
    EXPECT_TRUE(book.Remove(7));
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{1, 2}));

    book.Remove(2);
    book.Remove(1);
    EXPECT_TRUE(book.Contacts.empty());
    EXPECT_TRUE(Entries().empty());

    // Remove reports true for a number that has no entry, as long as the archive opens. It reports
    // false only once the path is a folder and the archive cannot open.
    EXPECT_TRUE(book.Remove(5));
    fs::remove_all(appDir_ + "rubrica");
    fs::create_directories(BookFile());  // a folder where the file should be: the archive fails
    EXPECT_FALSE(book.Remove(5));
}

TEST_F(AddressBookTest, ContactListLinesForOtherWindows) {
    Store(
        {{"0", Record("rossi", "b")}, {"1", Record("Bianchi", "a")}, {"2", Record("Rossi", "a")}});
    AddressBook book(appDir_);
    // A null output asks nothing, returns false and does not load the list.
    EXPECT_FALSE(book.ContactListLines(nullptr));
    EXPECT_FALSE(book.ListLoaded);
    std::vector<std::string> lines = {"vecchia riga"};
    // The old contents are replaced. Each line holds the summary name, a separator byte and the
    // contact number, in case-blind name order.
    EXPECT_TRUE(book.ContactListLines(&lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Bianchi a\x14"
                                               "1",
                                               "Rossi a\x14"
                                               "2",
                                               "rossi b\x14"
                                               "0"}));
}

TEST_F(AddressBookTest, FirstLoadWritesDamagedContactsBackInsteadOfLosingThem) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const char* surname : {"Alfa", "Beta", "Gamma"}) {
        Contact contact;
        contact.surname = surname;
        entries.push_back({std::to_string(entries.size()), EncodeContactRecord(contact)});
    }
    Store(entries);
    // Entry 1's data start after the header, entry 0 and entry 1's record; "01_Beta" has its
    // "B" at data byte 3. The scrambling is additive, so one changed byte stays one byte.
    const std::streamoff at = 28 + (100 + 450) + 100 + 3;
    {
        std::fstream file(BookFile(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(at);
        char c = 0;
        file.read(&c, 1);
        file.seekp(at);
        c = static_cast<char>(c + 1);
        file.write(&c, 1);
    }
    {
        Archive archive(BookFile());
        Tresult damage;
        ASSERT_FALSE(archive.TestArchive(2, damage));
        ASSERT_EQ(damage, Tresult{kDamageData});
    }

    AddressBook book(appDir_);
    book.Load();
    std::vector<std::string> names;
    for (const ContactSummary& s : book.Contacts) names.push_back(s.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alfa ", "Ceta ", "Gamma "}));
    Archive archive(BookFile());
    Tresult damage;
    EXPECT_TRUE(archive.TestArchive(2, damage));
}

// Deleting half of the ten entries leaves more than 20% waste. The first Load of the run compacts
// the file down to no waste, and the survivors keep their numbers.
TEST_F(AddressBookTest, FirstLoadPacksAWastefulFile) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int n = 0; n < 10; ++n)
        entries.push_back({std::to_string(n), Record("N" + std::to_string(n), "")});
    Store(entries);
    {
        Archive archive(BookFile());
        for (int n = 0; n < 5; ++n) archive.DeleteEntry(std::to_string(n));
        ASSERT_GT(archive.WastePercent(), 20);
    }
    AddressBook book(appDir_);
    book.Load();
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{5, 6, 7, 8, 9}));
    Archive archive(BookFile());
    EXPECT_EQ(archive.WastePercent(), 0);
}

// Setting ListLoaded false forces a reload. This second Load only reads, so waste made after the
// first check stays in the file.
TEST_F(AddressBookTest, OnlyTheFirstLoadOfARunTestsTheFile) {
    Store({{"0", Record("A", "")}, {"1", Record("B", "")}});
    AddressBook book(appDir_);
    book.Load();
    {
        Archive archive(BookFile());
        archive.DeleteEntry("0");  // waste, but the run has had its check
    }
    book.ListLoaded = false;
    book.Load();
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{1}));
    Archive archive(BookFile());
    EXPECT_GT(archive.WastePercent(), 20);
}

// A file that is no archive makes Load throw an error naming its path. The bytes are never
// rewritten, so each later Check throws again.
TEST_F(AddressBookTest, AFileThatIsNoArchiveIsReportedAndLeftAlone) {
    const std::string junk = "questo non e' un archivio, ma un file di testo qualunque";
    {
        std::ofstream file(BookFile(), std::ios::binary);
        file << junk;
    }
    AddressBook book(appDir_);
    try {
        book.Load();
        ADD_FAILURE() << "no error reported";
    } catch (const ArchiveChecksumError& error) {
        EXPECT_NE(std::string(error.what()).find(BookFile()), std::string::npos) << error.what();
    }
    // Tried again at the next view, and still left as it is.
    EXPECT_THROW(book.Check(), ArchiveChecksumError);
    EXPECT_TRUE(book.Contacts.empty());
    EXPECT_FALSE(book.ListLoaded);
    UnreadableArchive failure;
    // TryLoad reports the same file through its out-parameter, classed as Damaged, and returns
    // false instead of throwing.
    EXPECT_FALSE(book.TryLoad(failure));
    EXPECT_EQ(failure.path, BookFile());
    EXPECT_EQ(failure.failure, ReadFailure::Damaged);
    std::ifstream file(BookFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), junk);
}

// After the first load's check, loading is a read: no stamp, and other readers are welcome; a
// book held by another program is reported and tried again at the next load.
TEST_F(AddressBookTest, LoadingOnlyReadsAndAHeldBookIsTriedAgain) {
    Store({{"0", Record("A", "")}, {"1", Record("B", "")}});
    auto bytes = [&] {
        std::ifstream in(BookFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    AddressBook book(appDir_);
    {
        // A read-only reader holding the file does not stop Load, and Load leaves every byte as it
        // was.
        Archive otherReader(BookFile(), false, ArchiveAccess::ReadOnly);
        book.Load();
    }
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(bytes(), before);

    UnreadableArchive failure;
    {
        // While a writer holds the archive, TryLoad fails with InUse and leaves the list empty.
        // Once the writer's scope ends, the next TryLoad reads both contacts.
        Archive writer(BookFile(), false);
        book.ListLoaded = false;
        EXPECT_FALSE(book.TryLoad(failure));
        EXPECT_EQ(failure.failure, ReadFailure::InUse);
        EXPECT_EQ(failure.path, BookFile());
        EXPECT_TRUE(book.Contacts.empty());
    }
    EXPECT_TRUE(book.TryLoad(failure));
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{0, 1}));
}

// With no "rubrica" folder, Load gives an empty list, and the book file exists afterwards.
TEST_F(AddressBookTest, MissingFolderAndFileGiveAnEmptyBook) {
    fs::remove_all(appDir_ + "rubrica");
    AddressBook book(appDir_);
    book.Load();
    EXPECT_TRUE(book.Contacts.empty());
    EXPECT_TRUE(fs::exists(BookFile()));
}

}  // namespace
}  // namespace agendix::testing
