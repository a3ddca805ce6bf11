#include "core/addressbook/AddressBook.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/archive/Archive.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

// Plays the contact window: each ShowModal runs the next scripted step.
class ScriptedWindow : public ContactWindowView {
  public:
    using Step = std::function<ContactOutcome(AddressBook&)>;
    ContactOutcome ShowModal(AddressBook& form) override {
        ++shown;
        seen.push_back(form.Form);
        if (steps.empty()) return ContactOutcome::Cancel;
        Step step = steps.front();
        steps.pop_front();
        return step(form);
    }
    std::deque<Step> steps;
    std::vector<ContactFields> seen;  // the fields as each showing found them
    int shown = 0;
};

ContactOutcome Cancel(AddressBook&) {
    return ContactOutcome::Cancel;
}

std::string Record(const std::string& surname, const std::string& name,
                   const std::string& rest = "") {
    return "01_" + surname + "\r\n02_" + name + "\r\n" + rest;
}

class AddressBookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/agendix-book-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        appDir_ = std::string(pattern) + "/";
        fs::create_directories(appDir_ + "rubrica");
    }
    void TearDown() override { fs::remove_all(appDir_); }

    std::string BookFile() const { return appDir_ + "rubrica/rubrica.agd"; }

    void Store(const std::vector<std::pair<std::string, std::string>>& entries) {
        Archive archive(BookFile());
        for (const auto& [name, text] : entries) archive.WriteEntryText(name, text);
    }
    std::vector<std::string> Entries() {
        Archive archive(BookFile());
        std::vector<std::string> names;
        archive.ListEntries(names);
        return names;
    }
    std::string Entry(const std::string& name) {
        Archive archive(BookFile());
        std::string text;
        archive.ReadEntryText(name, text, true);
        return text;
    }
    static std::vector<int32_t> Numbers(const AddressBook& book) {
        std::vector<int32_t> numbers;
        for (const ContactSummary& s : book.Contacts) numbers.push_back(s.Number);
        return numbers;
    }
    static ScriptedWindow::Step Fill(std::function<void(ContactFields&)> fill) {
        return [fill](AddressBook& form) {
            fill(form.Form);
            return ContactOutcome::Ok;
        };
    }

    std::string appDir_;
    FixedClock clock_{EncodeDate(2003, 6, 15)};
    FixedRegionalSettings regional_;
    ScriptedWindow window_;
};

TEST_F(AddressBookTest, RecordOfAFewFieldsIsPaddedTo450Bytes) {
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.Form.E_cognome = "Rossi";
    book.Form.E_nome = "Mario";
    book.Form.E_telefono = "0612345";
    const std::string text = book.form_to_record();
    const std::string fields =
        "01_Rossi\r\n02_Mario\r\n03_0\r\n04_X\r\n05_0612345\r\n06_\r\n07_\r\n08_\r\n09_\r\n10_"
        "\r\n11_\r\n";
    ASSERT_EQ(fields.size(), 74u);
    EXPECT_EQ(text, fields + "99_" + std::string(371, '#') + "\r\n");
    EXPECT_EQ(text.size(), 450u);
}

TEST_F(AddressBookTest, FillerOnlyWhileTheFieldsLeaveRoom) {
    // The eleven lines of a contact with surname "R" and notes of n bytes take 58 + n bytes.
    struct Case {
        std::size_t noteBytes, length;
        bool filler;
    } cases[] = {{386, 450, true}, {387, 450, true}, {388, 446, false}, {500, 558, false}};
    for (const Case& c : cases) {
        AddressBook book(appDir_, &window_, clock_, regional_);
        book.Form.E_cognome = "R";
        book.Form.E_note = std::string(c.noteBytes, 'n');
        const std::string text = book.form_to_record();
        EXPECT_EQ(text.size(), c.length) << c.noteBytes;
        EXPECT_EQ(text.find("99_") != std::string::npos, c.filler) << c.noteBytes;
    }
}

TEST_F(AddressBookTest, BirthDateIsStoredAsADayCountAndReadBack) {
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.Form.E_cognome = "Bianchi";
    book.Form.E_nascita = "7370";  // 7 March 1970 typed loosely, read with the 90-year window
    book.Form.CheckBox1 = true;
    book.Form.E_email = "b@example.org";
    const std::string text = book.form_to_record();
    EXPECT_EQ(book.Form.E_nascita, "07/03/1970");
    EXPECT_NE(text.find("\r\n03_25634\r\n04_N\r\n"), std::string::npos) << text;

    AddressBook other(appDir_, &window_, clock_, regional_);
    other.record_to_form(text);
    EXPECT_EQ(other.Form.E_cognome, "Bianchi");
    EXPECT_EQ(other.Form.E_nascita, "07/03/1970");
    EXPECT_TRUE(other.Form.CheckBox1);
    EXPECT_EQ(other.Form.E_email, "b@example.org");
    EXPECT_EQ(other.form_to_record(), text);

    book.Form.E_nascita = "31/02/1970";  // no such day: stored without a birth date
    EXPECT_NE(book.form_to_record().find("\r\n03_0\r\n"), std::string::npos);
    EXPECT_EQ(book.Form.E_nascita, "");
}

TEST_F(AddressBookTest, LineBreaksInAFieldCannotForgeFields) {
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.Form.E_cognome = "Verdi";
    book.Form.E_note = "riga\r\n05_falso";
    book.record_to_form(book.form_to_record());
    EXPECT_EQ(book.Form.E_telefono, "");
    EXPECT_EQ(book.Form.E_note, "riga  05_falso");
}

TEST_F(AddressBookTest, SummaryReadsTheFirstSevenFieldsAndSkipsForeignLines) {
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

TEST_F(AddressBookTest, EntryNamesThatAreNotContactNumbersAreSkipped) {
    Store({{"0", Record("Rossi", "Mario")},
           {"notes", Record("Falso", "X")},
           {"007", Record("Bond", "J")},
           {"-3", Record("Meno", "Tre")},
           {"12", Record("Bianchi", "Ugo")}});
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.load_rubrica();
    EXPECT_TRUE(book.ListLoaded);
    EXPECT_FALSE(book.CheckOnFirstLoad);
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{12, 0}));  // Bianchi, Rossi
    EXPECT_EQ(ContactNumberOfEntry("2147483647"), 2147483647);
    EXPECT_EQ(ContactNumberOfEntry("2147483648"), -1);
}

TEST_F(AddressBookTest, NameOrderIgnoresAsciiCaseAndKeepsTheQuicksortOrderForEqualNames) {
    // Worked by hand: the pivot "adami" swaps with entry 0, and the two equal names then stay as
    // they lie, so "rossi" (1) comes before "Rossi" (0).
    Store({{"0", Record("Rossi", "")}, {"1", Record("rossi", "")}, {"2", Record("Adami", "")}});
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.load_rubrica();
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{2, 1, 0}));
}

TEST_F(AddressBookTest, SortByBirthdayAndBirthdaysOfADay) {
    Store({{"0", Record("Uno", "", "03_25634\r\n04_N\r\n")},      // 7 March
           {"1", Record("Due", "", "03_25569\r\n04_N\r\n")},      // 1 January
           {"2", Record("Tre", "", "03_0\r\n04_N\r\n")},          // no date
           {"3", Record("Quattro", "", "03_37687\r\n04_X\r\n")},  // 7 March 2003, notice off
           {"4", Record("Cinque", "", "03_37687\r\n04_N\r\n")}});
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.load_rubrica();
    std::vector<std::string> names;
    for (const ContactSummary* s : book.BirthdaysOn(3, 7)) names.push_back(s->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Cinque ", "Uno "}));
    EXPECT_TRUE(book.BirthdaysOn(12, 30).empty());  // day count 0 is no birthday

    book.sort_rubrica(false);
    std::vector<std::string> keys;
    for (const ContactSummary& s : book.Contacts) keys.push_back(s.BirthdayKey);
    EXPECT_EQ(keys, (std::vector<std::string>{"", "0101", "0307", "0307", "0307"}));
}

TEST_F(AddressBookTest, NewContactTakesTheSmallestFreeNumber) {
    Store({{"0", Record("A", "")},
           {"1", Record("B", "")},
           {"3", Record("D", "")},
           {"x9", Record("Z", "")}});
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.load_rubrica();
    window_.steps.push_back(Fill([](ContactFields& f) {
        f.E_cognome = "Conti";
        f.E_nome = "Carla";
        f.E_cellulare = "333";
        f.E_nascita = "1/2/80";
        f.CheckBox1 = true;
    }));
    EXPECT_EQ(book.new_rubrica(), -1);
    EXPECT_FALSE(window_.seen.back().BitBtn3Visible);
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

    window_.steps.push_back(Fill([](ContactFields& f) { f.E_cognome = "Quinto"; }));
    book.new_rubrica();
    EXPECT_NE(Entry("4").find("01_Quinto"), std::string::npos);
}

TEST_F(AddressBookTest, CancellingANewContactChangesNothing) {
    Store({{"0", Record("A", "")}});
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.load_rubrica();
    const auto before = fs::file_size(BookFile());
    book.Form.E_cognome = "resto di prima";
    window_.steps.push_back([](AddressBook& form) {
        form.Form.E_cognome = "Annullato";
        return ContactOutcome::Cancel;
    });
    EXPECT_EQ(book.new_rubrica(), 0);
    EXPECT_EQ(window_.seen.back().E_cognome, "");  // the window opened empty
    EXPECT_EQ(Entries(), (std::vector<std::string>{"0"}));
    EXPECT_EQ(fs::file_size(BookFile()), before);
    EXPECT_EQ(book.Contacts.size(), 1u);
    EXPECT_TRUE(book.ListLoaded);
}

TEST_F(AddressBookTest, AContactAddedBeforeTheListWasLoadedDoesNotHideTheOthers) {
    Store({{"0", Record("A", "")}, {"1", Record("B", "")}});
    AddressBook book(appDir_, &window_, clock_, regional_);
    window_.steps.push_back(Fill([](ContactFields& f) { f.E_cognome = "C"; }));
    EXPECT_EQ(book.new_rubrica(), -1);
    book.check_rubrica();
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(AddressBookTest, EditingWithoutChangesRewritesAndAsksForNoNewPage) {
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.Form.E_cognome = "Rossi";
    book.Form.E_nascita = "07/03/1970";
    const std::string text = book.form_to_record();
    Store({{"0", text}, {"1", Record("Zeta", "")}});
    book.load_rubrica();
    window_.steps.push_back([](AddressBook&) { return ContactOutcome::Ok; });
    EXPECT_EQ(book.edit_rubrica(0), 0);
    EXPECT_TRUE(window_.seen.back().BitBtn3Visible);
    EXPECT_EQ(window_.seen.back().E_nascita, "07/03/1970");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1", "0"}));  // rewritten at the end
    EXPECT_EQ(Entry("0"), text);
}

TEST_F(AddressBookTest, EditingAContactUpdatesTheListInNameOrder) {
    Store({{"0", Record("Alfa", "")}, {"1", Record("Beta", "")}, {"2", Record("Gamma", "")}});
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.load_rubrica();
    window_.steps.push_back(Fill([](ContactFields& f) {
        f.E_cognome = "Zorro";
        f.E_telefono = "0123456789012345678901234";
    }));
    EXPECT_EQ(book.edit_rubrica(0), -1);
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(book.Contacts.back().Name, "Zorro ");
    EXPECT_EQ(book.Contacts.back().Telephone, "01234567890123456789");
    EXPECT_NE(Entry("0").find("05_0123456789012345678901234\r\n"), std::string::npos);
    EXPECT_TRUE(book.ListLoaded);

    window_.steps.push_back(Cancel);
    EXPECT_EQ(book.edit_rubrica(1), 0);
    EXPECT_EQ(book.edit_rubrica(-1), 0);  // names no entry; no window
    EXPECT_EQ(window_.shown, 2);
}

TEST_F(AddressBookTest, DeletingContacts) {
    Store({{"0", Record("Alfa", "")}, {"1", Record("Beta", "")}, {"2", Record("Gamma", "")}});
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.load_rubrica();
    auto remove = [](AddressBook& form) {
        form.BitBtn3Click();
        return ContactOutcome::Delete;
    };
    window_.steps.push_back(remove);
    EXPECT_EQ(book.edit_rubrica(0), -1);
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(book.ListLoaded);

    // A number the list does not hold takes nobody else with it.
    window_.steps.push_back(remove);
    EXPECT_EQ(book.edit_rubrica(7), -1);
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{1, 2}));

    window_.steps.push_back(remove);
    window_.steps.push_back(remove);
    book.edit_rubrica(2);
    book.edit_rubrica(1);
    EXPECT_TRUE(book.Contacts.empty());
    EXPECT_TRUE(Entries().empty());

    EXPECT_EQ(book.delete_rubrica(5), -1);
    fs::remove_all(appDir_ + "rubrica");
    fs::create_directories(BookFile());  // a folder where the file should be: the archive fails
    EXPECT_EQ(book.delete_rubrica(5), 0);
}

TEST_F(AddressBookTest, OkWithoutSurnameKeepsTheWindowOpen) {
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.ListLoaded = true;
    book.Form.E_cognome = "";
    EXPECT_FALSE(book.BitBtn1Click());
    EXPECT_FALSE(book.ListLoaded);
    book.Form.E_cognome = " ";
    EXPECT_TRUE(book.BitBtn1Click());
    EXPECT_EQ(std::string(kEmptySurnameMessage), "Il cognome non può essere vuoto! Inserirlo.");
}

TEST_F(AddressBookTest, ContactListLinesForOtherWindows) {
    Store(
        {{"0", Record("rossi", "b")}, {"1", Record("Bianchi", "a")}, {"2", Record("Rossi", "a")}});
    AddressBook book(appDir_, &window_, clock_, regional_);
    EXPECT_FALSE(book.getrubrica_list(nullptr));
    EXPECT_FALSE(book.ListLoaded);
    std::vector<std::string> lines = {"vecchia riga"};
    EXPECT_TRUE(book.getrubrica_list(&lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Bianchi a\x14"
                                               "1",
                                               "Rossi a\x14"
                                               "2",
                                               "rossi b\x14"
                                               "0"}));
}

TEST_F(AddressBookTest, FirstLoadWritesDamagedContactsBackInsteadOfLosingThem) {
    AddressBook writer(appDir_, &window_, clock_, regional_);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const char* surname : {"Alfa", "Beta", "Gamma"}) {
        writer.Form = ContactFields{};
        writer.Form.E_cognome = surname;
        entries.push_back({std::to_string(entries.size()), writer.form_to_record()});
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

    AddressBook book(appDir_, &window_, clock_, regional_);
    book.load_rubrica();
    std::vector<std::string> names;
    for (const ContactSummary& s : book.Contacts) names.push_back(s.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alfa ", "Ceta ", "Gamma "}));
    Archive archive(BookFile());
    Tresult damage;
    EXPECT_TRUE(archive.TestArchive(2, damage));
}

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
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.load_rubrica();
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{5, 6, 7, 8, 9}));
    Archive archive(BookFile());
    EXPECT_EQ(archive.WastePercent(), 0);
}

TEST_F(AddressBookTest, OnlyTheFirstLoadOfARunTestsTheFile) {
    Store({{"0", Record("A", "")}, {"1", Record("B", "")}});
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.load_rubrica();
    {
        Archive archive(BookFile());
        archive.DeleteEntry("0");  // waste, but the run has had its check
    }
    book.ListLoaded = false;
    book.load_rubrica();
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{1}));
    Archive archive(BookFile());
    EXPECT_GT(archive.WastePercent(), 20);
}

TEST_F(AddressBookTest, AFileThatIsNoArchiveIsReportedAndLeftAlone) {
    const std::string junk = "questo non e' un archivio, ma un file di testo qualunque";
    {
        std::ofstream file(BookFile(), std::ios::binary);
        file << junk;
    }
    AddressBook book(appDir_, &window_, clock_, regional_);
    try {
        book.load_rubrica();
        ADD_FAILURE() << "no error reported";
    } catch (const ArchiveChecksumError& error) {
        EXPECT_NE(std::string(error.what()).find(BookFile()), std::string::npos) << error.what();
    }
    // Tried again at the next view, and still left as it is.
    EXPECT_THROW(book.check_rubrica(), ArchiveChecksumError);
    EXPECT_TRUE(book.Contacts.empty());
    EXPECT_FALSE(book.ListLoaded);
    UnreadableArchive failure;
    EXPECT_FALSE(book.TryLoadRubrica(failure));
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
    AddressBook book(appDir_, &window_, clock_, regional_);
    {
        Archive otherReader(BookFile(), false, ArchiveAccess::ReadOnly);
        book.load_rubrica();
    }
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(bytes(), before);

    UnreadableArchive failure;
    {
        Archive writer(BookFile(), false);
        book.ListLoaded = false;
        EXPECT_FALSE(book.TryLoadRubrica(failure));
        EXPECT_EQ(failure.failure, ReadFailure::InUse);
        EXPECT_EQ(failure.path, BookFile());
        EXPECT_TRUE(book.Contacts.empty());
    }
    EXPECT_TRUE(book.TryLoadRubrica(failure));
    EXPECT_EQ(Numbers(book), (std::vector<int32_t>{0, 1}));
}

TEST_F(AddressBookTest, MissingFolderAndFileGiveAnEmptyBook) {
    fs::remove_all(appDir_ + "rubrica");
    AddressBook book(appDir_, &window_, clock_, regional_);
    book.load_rubrica();
    EXPECT_TRUE(book.Contacts.empty());
    EXPECT_TRUE(fs::exists(BookFile()));
}

}  // namespace
}  // namespace agendix
