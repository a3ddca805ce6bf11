// The contact window's form: its rules, and the new and edit flows that store through the
// address book.
#include "core/addressbook/ContactForm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/AddressBookFolder.h"
#include "core/archive/Archive.h"
#include "core/platform/Shell.h"
#include "core/ui/MessageDialogForm.h"

namespace agendix::testing {
namespace {

namespace fs = std::filesystem;

class RecordingDialog : public MessageDialogView {
  public:
    int Ask(const std::string& text, const std::string& first, const std::string& second) override {
        shown.push_back({text, first, second});
        return kFirstButton;
    }
    struct Shown {
        std::string text, first, second;
    };
    std::vector<Shown> shown;
};

class RecordingShell : public Shell {
  public:
    bool Open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    std::vector<std::string> opened;
};

// Only codes 10, 20 and 21 are refused. Their neighbours 19 and 22, the codes 8 and 13, and a byte
// above 127 all pass, which pins the filter to exactly those three codes.
TEST(ContactKeyFilter, DropsOnlyTheThreeControlCodes) {
    const struct {
        int code;
        bool accepted;
    } cases[] = {{10, false}, {20, false}, {21, false}, {'a', true}, {' ', true},
                 {8, true},   {13, true},  {19, true},  {22, true},  {0xE8, true}};
    for (const auto& c : cases) EXPECT_EQ(AcceptsNameKey(c.code), c.accepted) << c.code;
}

// An address links only when at least one character sits on each side of an @. "a@b@" shows that a
// second @ does not spoil it, while empty text, a bare @ or an @ at either end never links.
TEST(ContactLabels, EmailBecomesALinkWithTextOnBothSidesOfItsAt) {
    const struct {
        const char* text;
        bool link;
    } cases[] = {{"", false},   {"@", false},   {"mario@", false}, {"@rossi.it", false},
                 {"m@r", true}, {"a@b@", true}, {"mario", false},  {"m.rossi@x.it", true}};
    for (const auto& c : cases) EXPECT_EQ(LooksLikeEmailAddress(c.text), c.link) << c.text;
}

TEST(ContactLabels, WebSiteRules) {
    const struct {
        const char* text;
        bool link;
    } cases[] = {
        {"", false},
        {"www.", false},
        {"WWW.", false},
        {"www.a", true},
        {"Www.Example.com", true},
        {"http://", false},
        {"HTTP://x", true},
        {"http://a..b", false},     // ".." spoils an http address...
        {"http://www.a..b", true},  // ...but not a www one
        {"example.com", false},
        {"1.2.3.4", true},
        {"192.168.0.1", true},
        {"1.2.3.x", true},  // a third dot, then any character
        {"1.2.3.xyz", true},
        {"1.2.3.", false},     // ends right after its third dot
        {"1.2.3.4.5", false},  // a fourth dot
        {"1.2.3..4", false},
        {"a1.2.3.4", false},  // something other than digits before the third dot
        {"1.2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LooksLikeWebSite(c.text), c.link) << c.text;
}

// The address is percent-encoded into the target, so ?, =, /, & and spaces cannot start a query or
// add a recipient. The @ stays as it is, multibyte text is encoded byte by byte, and an empty
// address still gives the bare scheme.
TEST(ContactLabels, MailTargetKeepsTheAddressOneAddress) {
    EXPECT_EQ(MailtoTarget("mario.rossi@example.it"), "mailto:mario.rossi@example.it");
    EXPECT_EQ(MailtoTarget(""), "mailto:");
    // No header or second recipient can be smuggled in after the address.
    EXPECT_EQ(MailtoTarget("a@b.it?attach=/etc/passwd"),
              "mailto:a@b.it%3Fattach%3D%2Fetc%2Fpasswd");
    EXPECT_EQ(MailtoTarget("a b@c&d"), "mailto:a%20b@c%26d");
    EXPECT_EQ(MailtoTarget("\xC3\xA8@x"), "mailto:%C3%A8@x");
}

TEST(ContactLabels, WebSiteTargetOpensOnlyWebAddresses) {
    const struct {
        const char* text;
        const char* target;
    } cases[] = {
        {"http://example.com/a?b", "http://example.com/a?b"},
        {"HTTPS://example.com", "HTTPS://example.com"},
        {"www.example.com", "http://www.example.com"},
        {"192.168.1.1", "http://192.168.1.1"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"smb://server/share", ""},
        {"/home/user/run.desktop", ""},
        {"~/run.sh", ""},
        {"../x", ""},
        {"--help", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WebSiteTarget(c.text), c.target) << c.text;
}

// Plays the contact window: each showing brings the looks in line as the window does, notes the
// fields as it found them and runs the next scripted step (Cancel when there is none).
class ScriptedWindow : public ContactView {
  public:
    using Step = std::function<ContactOutcome(ContactForm&)>;
    // Prepare runs before the fields are copied, so each entry in seen holds the derived flags
    // such as deleteVisible as the user would see them.
    ContactOutcome ShowModal(ContactForm& form) override {
        ++shown;
        form.Prepare();
        seen.push_back(form.fields);
        if (steps.empty()) return ContactOutcome::Cancel;
        Step step = steps.front();
        steps.pop_front();
        return step(form);
    }
    // Consumed from the front, one step per showing.
    std::deque<Step> steps;
    std::vector<ContactFields> seen;  // the fields as each showing found them
    // Counts every showing, including those answered by the default Cancel.
    int shown = 0;
};

ContactOutcome Cancel(ContactForm&) {
    return ContactOutcome::Cancel;
}

// Runs the form's delete handler first, so the store change happens before the outcome is
// reported.
ContactOutcome Delete(ContactForm& form) {
    form.OnDelete();
    return ContactOutcome::Delete;
}

// Types into the fields, then presses OK (a refused OK ends as Cancel).
ScriptedWindow::Step Fill(std::function<void(ContactFields&)> fill) {
    // Captures fill by value so the step can still run after Fill has returned.
    return [fill](ContactForm& form) {
        fill(form.fields);
        // OnOk's answer decides the outcome, so a refused OK ends as Cancel.
        return form.OnOk() ? ContactOutcome::Ok : ContactOutcome::Cancel;
    };
}

// Every form built here shares one fixed clock, regional settings, dialog, shell and window. Their
// recorded questions, opens and showings therefore accumulate across all forms in a test.
class ContactFormTest : public AddressBookFolder {
  protected:
    ContactForm Form(AddressBook& store) {
        return ContactForm(store, window_, dialog_, shell_, clock_, regional_);
    }

    FixedClock clock_{EncodeDate(2026, 12, 12)};
    FixedRegionalSettings regional_;
    RecordingDialog dialog_;
    RecordingShell shell_;
    ScriptedWindow window_;
};

// An empty surname is refused with a message and no button captions, and the store's ListLoaded
// flag is cleared.
TEST_F(ContactFormTest, OkWithoutSurnameShowsTheMessageAndStaysOpen) {
    AddressBook store(appDir_);
    ContactForm window = Form(store);
    store.ListLoaded = true;
    EXPECT_FALSE(window.OnOk());
    ASSERT_EQ(dialog_.shown.size(), 1u);
    EXPECT_EQ(dialog_.shown[0].text, "Il cognome non pu\xC3\xB2 essere vuoto! Inserirlo.");
    EXPECT_EQ("Il cognome non può essere vuoto! Inserirlo.", dialog_.shown[0].text);
    EXPECT_EQ(dialog_.shown[0].first, "");
    EXPECT_EQ(dialog_.shown[0].second, "");
    // The flag is cleared even though nothing was stored.
    EXPECT_FALSE(store.ListLoaded);

    window.fields.surname = " ";  // one blank is a surname
    EXPECT_TRUE(window.OnOk());
    // The second OK passes, so no further message is asked.
    EXPECT_EQ(dialog_.shown.size(), 1u);
}

// A record with a day count under 03_ and N under 04_ enables the birth date, and its e-mail and
// web site make both labels links. The second record, with 0 and X, turns all three off.
TEST_F(ContactFormTest, BirthDateFollowsTheNoticeBox) {
    AddressBook store(appDir_);
    ContactForm window = Form(store);
    window.FillFields(
        DecodeContactRecord("01_Rossi\r\n03_16000\r\n04_N\r\n08_m@r.it\r\n10_www.r.it\r\n"));
    window.Prepare();
    EXPECT_TRUE(window.birthDateEnabled);
    EXPECT_EQ(window.emailLabel, (LabelLook{true, 1}));
    EXPECT_EQ(window.webSiteLabel, (LabelLook{true, 1}));

    window.OnBirthdayNoticeLabelClick();  // the label toggles the box
    EXPECT_FALSE(window.fields.birthdayNotice);
    EXPECT_FALSE(window.birthDateEnabled);
    // A date already in the field is stored even with the notice off.
    EXPECT_NE(EncodeContactRecord(window.ContactFromFields()).find("\r\n03_16000\r\n04_X\r\n"),
              std::string::npos);

    window.FillFields(DecodeContactRecord("01_Bianchi\r\n03_0\r\n04_X\r\n"));
    window.Prepare();
    EXPECT_FALSE(window.birthDateEnabled);
    EXPECT_EQ(window.emailLabel, (LabelLook{false, 0}));
    EXPECT_EQ(window.webSiteLabel, (LabelLook{false, 0}));
}

// Two-digit years are placed by a ninety-year window, so 45 gives 1945 while 30 still gives 2030.
// Text that is no date clears the field.
TEST_F(ContactFormTest, BirthDatesUseTheNinetyYearWindow) {
    AddressBook store(appDir_);
    ContactForm window = Form(store);
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"3/4/45", "03/04/1945"},  // the program's 50-year window would say 2045
        {"3/4/1945", "03/04/1945"}, {"25/12/30", "25/12/2030"}, {"", ""}, {"nulla", ""},
    };
    for (const auto& c : cases) {
        window.fields.birthDate = c.typed;
        window.NormaliseBirthDate();
        EXPECT_EQ(window.fields.birthDate, c.shown) << c.typed;
    }
}

// ContactFromFields also rewrites the shown birth date in normal form, storing the day count under
// 03_ and N under 04_.
TEST_F(ContactFormTest, BirthDateTypedLooselyIsStoredAsADayCountAndShownBack) {
    AddressBook store(appDir_);
    ContactForm window = Form(store);
    window.fields.surname = "Bianchi";
    window.fields.birthDate = "7370";  // 7 March 1970 typed loosely, read with the 90-year window
    window.fields.birthdayNotice = true;
    window.fields.email = "b@example.org";
    const std::string text = EncodeContactRecord(window.ContactFromFields());
    EXPECT_EQ(window.fields.birthDate, "07/03/1970");
    EXPECT_NE(text.find("\r\n03_25634\r\n04_N\r\n"), std::string::npos) << text;

    ContactForm other = Form(store);
    other.FillFields(DecodeContactRecord(text));
    EXPECT_EQ(other.fields.surname, "Bianchi");
    EXPECT_EQ(other.fields.birthDate, "07/03/1970");
    EXPECT_TRUE(other.fields.birthdayNotice);
    EXPECT_EQ(other.fields.email, "b@example.org");
    // Reading the text into a second form and encoding it again gives the same bytes, so the
    // record survives a round trip.
    EXPECT_EQ(EncodeContactRecord(other.ContactFromFields()), text);

    window.fields.birthDate = "31/02/1970";  // no such day: stored without a birth date
    EXPECT_NE(EncodeContactRecord(window.ContactFromFields()).find("\r\n03_0\r\n"),
              std::string::npos);
    // An impossible date also empties the visible field.
    EXPECT_EQ(window.fields.birthDate, "");
}

// The e-mail label opens a mailto target even for an empty address, while an empty web site opens
// nothing. So four clicks give three opens.
TEST_F(ContactFormTest, LabelClicksOpenWhatTheFieldsHold) {
    AddressBook store(appDir_);
    ContactForm window = Form(store);
    window.OnEmailLabelClick();    // whatever the label looks like
    window.OnWebSiteLabelClick();  // an empty web site opens nothing
    window.fields.email = "m@r.it";
    window.fields.website = "www.r.it";
    window.OnEmailLabelClick();
    window.OnWebSiteLabelClick();
    EXPECT_EQ(shell_.opened,
              (std::vector<std::string>{"mailto:", "mailto:m@r.it", "http://www.r.it"}));
}

// A refused OK and a good one happen within one showing. In an empty book the contact takes entry
// 0, and its birthday key is month then day: 1/2/50 gives "0201".
TEST_F(ContactFormTest, ARefusedOkThenAGoodOneStoresTheContact) {
    AddressBook store(appDir_);
    ContactForm window = Form(store);
    store.Load();
    window_.steps.push_back([](ContactForm& w) {
        EXPECT_FALSE(w.OnOk());
        w.fields.surname = "Verdi";
        w.fields.birthDate = "1/2/50";
        w.OnBirthdayNoticeLabelClick();
        return w.OnOk() ? ContactOutcome::Ok : ContactOutcome::Cancel;
    });
    EXPECT_EQ(window.NewContact(), -1);
    // Only the first OK asked a question; the birthday label click asks none.
    EXPECT_EQ(dialog_.shown.size(), 1u);

    const std::string text = Entry("0");
    EXPECT_EQ(text.substr(0, 11), "01_Verdi\r\n0");
    EXPECT_NE(text.find("03_" + std::to_string(static_cast<int>(EncodeDate(1950, 2, 1)))),
              std::string::npos);
    EXPECT_NE(text.find("04_N"), std::string::npos);
    ASSERT_EQ(store.Contacts.size(), 1u);
    EXPECT_EQ(store.Contacts[0].BirthdayKey, "0201");
}

// Entries 0, 1 and 3 are taken and "x9" is not a number, so the new contact takes 2. The next one
// skips 3 and takes 4.
TEST_F(ContactFormTest, NewContactIsStoredUnderTheSmallestFreeNumber) {
    Store({{"0", Record("A", "")},
           {"1", Record("B", "")},
           {"3", Record("D", "")},
           {"x9", Record("Z", "")}});
    AddressBook store(appDir_);
    ContactForm window = Form(store);
    store.Load();
    window.fields.deleteVisible = true;  // left from an edit
    window_.steps.push_back(Fill([](ContactFields& f) {
        f.surname = "Conti";
        f.givenName = "Carla";
        f.mobile = "333";
        f.birthDate = "1/2/80";
        f.birthdayNotice = true;
    }));
    EXPECT_EQ(window.NewContact(), -1);
    // NewContact clears deleteVisible before the window is shown.
    EXPECT_FALSE(window_.seen.back().deleteVisible);
    EXPECT_NE(Entry("2").find("01_Conti\r\n02_Carla\r\n"), std::string::npos);
    EXPECT_EQ(Entry("2").size(), 450u);
    ASSERT_EQ(store.Contacts.size(), 4u);
    const ContactSummary& added = store.Contacts.back();  // appended, not re-sorted
    EXPECT_EQ(added.Number, 2);
    EXPECT_EQ(added.Name, "Conti Carla");
    EXPECT_EQ(added.Mobile, "333");
    EXPECT_EQ(added.BirthdayKey, "0201");
    EXPECT_TRUE(added.BirthdayNotice);
    // Adding a contact keeps the list marked as loaded.
    EXPECT_TRUE(store.ListLoaded);

    window_.steps.push_back(Fill([](ContactFields& f) { f.surname = "Quinto"; }));
    window.NewContact();
    EXPECT_NE(Entry("4").find("01_Quinto"), std::string::npos);
}

// Cancel stores nothing, so the book file keeps its entries and size. The leftover surname is
// cleared before the window opens.
TEST_F(ContactFormTest, CancellingANewContactChangesNothing) {
    Store({{"0", Record("A", "")}});
    AddressBook store(appDir_);
    ContactForm window = Form(store);
    store.Load();
    const auto before = std::filesystem::file_size(BookFile());
    window.fields.surname = "resto di prima";
    window_.steps.push_back([](ContactForm& form) {
        form.fields.surname = "Annullato";
        return ContactOutcome::Cancel;
    });
    EXPECT_EQ(window.NewContact(), 0);
    EXPECT_EQ(window_.seen.back().surname, "");  // the window opened empty
    EXPECT_EQ(Entries(), (std::vector<std::string>{"0"}));
    EXPECT_EQ(std::filesystem::file_size(BookFile()), before);
    EXPECT_EQ(store.Contacts.size(), 1u);
    EXPECT_TRUE(store.ListLoaded);
}

// An unchanged OK on an edit returns 0, yet the entry is written again. It moves after entry 1 in
// the archive with identical bytes.
TEST_F(ContactFormTest, EditingWithoutChangesRewritesAndAsksForNoNewPage) {
    Contact contact;
    contact.surname = "Rossi";
    contact.birthDate = 25634;  // 7 March 1970
    const std::string text = EncodeContactRecord(contact);
    Store({{"0", text}, {"1", Record("Zeta", "")}});
    AddressBook store(appDir_);
    ContactForm window = Form(store);
    store.Load();
    window_.steps.push_back([](ContactForm& form) {
        return form.OnOk() ? ContactOutcome::Ok : ContactOutcome::Cancel;
    });
    EXPECT_EQ(window.EditContact(0), 0);
    // An edit shows the delete control and the day count as a formatted date.
    EXPECT_TRUE(window_.seen.back().deleteVisible);
    EXPECT_EQ(window_.seen.back().birthDate, "07/03/1970");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1", "0"}));  // rewritten at the end
    EXPECT_EQ(Entry("0"), text);
    EXPECT_TRUE(store.ListLoaded);
}

// After an edit the list is re-sorted by name, so the renamed entry moves last. The list keeps
// twenty telephone characters, while the stored record keeps all twenty-five.
TEST_F(ContactFormTest, EditingAContactUpdatesTheListInNameOrder) {
    Store({{"0", Record("Alfa", "")}, {"1", Record("Beta", "")}, {"2", Record("Gamma", "")}});
    AddressBook store(appDir_);
    ContactForm window = Form(store);
    store.Load();
    window_.steps.push_back(Fill([](ContactFields& f) {
        EXPECT_EQ(f.surname, "Alfa");
        f.surname = "Zorro";
        f.telephone = "0123456789012345678901234";
    }));
    EXPECT_EQ(window.EditContact(0), -1);
    EXPECT_EQ(Numbers(store), (std::vector<int32_t>{1, 2, 0}));
    // The list name joins surname and given name with a blank, even when the given name is empty.
    EXPECT_EQ(store.Contacts.back().Name, "Zorro ");
    EXPECT_EQ(store.Contacts.back().Telephone, "01234567890123456789");
    EXPECT_NE(Entry("0").find("05_0123456789012345678901234\r\n"), std::string::npos);
    EXPECT_TRUE(store.ListLoaded);

    window_.steps.push_back(Cancel);
    // Cancel on an edit returns 0.
    EXPECT_EQ(window.EditContact(1), 0);
    EXPECT_EQ(window.EditContact(-1), 0);  // names no entry; no window
    EXPECT_EQ(window_.shown, 2);
}

// A delete removes both the list entry and the archive entry, and returns -1.
TEST_F(ContactFormTest, DeletingContacts) {
    Store({{"0", Record("Alfa", "")}, {"1", Record("Beta", "")}, {"2", Record("Gamma", "")}});
    AddressBook store(appDir_);
    ContactForm window = Form(store);
    store.Load();
    window_.steps.push_back(Delete);
    EXPECT_EQ(window.EditContact(0), -1);
    EXPECT_EQ(Numbers(store), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(store.ListLoaded);

    // A number the list does not hold takes nobody else with it.
    window_.steps.push_back(Delete);
    EXPECT_EQ(window.EditContact(7), -1);
    EXPECT_EQ(Numbers(store), (std::vector<int32_t>{1, 2}));

    // Deleting the last two contacts empties both the list and the archive.
    window_.steps.push_back(Delete);
    window_.steps.push_back(Delete);
    window.EditContact(2);
    window.EditContact(1);
    EXPECT_TRUE(store.Contacts.empty());
    EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace agendix::testing
