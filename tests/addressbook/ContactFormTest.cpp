#include "core/addressbook/ContactForm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/archive/Archive.h"
#include "core/platform/Shell.h"
#include "core/ui/MessageDialogForm.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

class RecordingDialog : public MessageDialogView {
  public:
    int MexDialog(const std::string& text, const std::string& first,
                  const std::string& second) override {
        shown.push_back({text, first, second});
        return kMexFirstButton;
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

TEST(ContactKeyFilter, DropsOnlyTheThreeControlCodes) {
    const struct {
        int code;
        bool accepted;
    } cases[] = {{10, false}, {20, false}, {21, false}, {'a', true}, {' ', true},
                 {8, true},   {13, true},  {19, true},  {22, true},  {0xE8, true}};
    for (const auto& c : cases) EXPECT_EQ(E_cognomeKeyPress(c.code), c.accepted) << c.code;
}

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

class ContactWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/agendix-card-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        appDir_ = std::string(pattern) + "/";
        fs::create_directories(appDir_ + "rubrica");
    }
    void TearDown() override { fs::remove_all(appDir_); }

    std::string appDir_;
    FixedClock clock_{EncodeDate(2026, 12, 12)};
    FixedRegionalSettings regional_;
    RecordingDialog dialog_;
    RecordingShell shell_;
};

TEST_F(ContactWindow, OkWithoutSurnameShowsTheMessageAndStaysOpen) {
    AddressBook store(appDir_, nullptr, clock_, regional_);
    ContactForm window(store, dialog_, shell_);
    store.ListLoaded = true;
    EXPECT_FALSE(window.BitBtn1Click());
    ASSERT_EQ(dialog_.shown.size(), 1u);
    EXPECT_EQ(dialog_.shown[0].text, "Il cognome non pu\xC3\xB2 essere vuoto! Inserirlo.");
    EXPECT_EQ(dialog_.shown[0].first, "");
    EXPECT_EQ(dialog_.shown[0].second, "");
    EXPECT_FALSE(store.ListLoaded);

    store.Form.E_cognome = " ";  // one blank is a surname
    EXPECT_TRUE(window.BitBtn1Click());
    EXPECT_EQ(dialog_.shown.size(), 1u);
}

TEST_F(ContactWindow, BirthDateFollowsTheNoticeBox) {
    AddressBook store(appDir_, nullptr, clock_, regional_);
    ContactForm window(store, dialog_, shell_);
    store.record_to_form("01_Rossi\r\n03_16000\r\n04_N\r\n08_m@r.it\r\n10_www.r.it\r\n");
    window.Prepare();
    EXPECT_TRUE(window.E_nascitaEnabled);
    EXPECT_EQ(window.Label6, (LabelLook{true, 1}));
    EXPECT_EQ(window.Label7, (LabelLook{true, 1}));

    window.Label10Click();  // the label toggles the box
    EXPECT_FALSE(store.Form.CheckBox1);
    EXPECT_FALSE(window.E_nascitaEnabled);
    // A date already in the field is stored even with the notice off.
    EXPECT_NE(store.form_to_record().find("\r\n03_16000\r\n04_X\r\n"), std::string::npos);

    store.record_to_form("01_Bianchi\r\n03_0\r\n04_X\r\n");
    window.Prepare();
    EXPECT_FALSE(window.E_nascitaEnabled);
    EXPECT_EQ(window.Label6, (LabelLook{false, 0}));
    EXPECT_EQ(window.Label7, (LabelLook{false, 0}));
}

TEST_F(ContactWindow, BirthDatesUseTheNinetyYearWindow) {
    AddressBook store(appDir_, nullptr, clock_, regional_);
    ContactForm window(store, dialog_, shell_);
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"3/4/45", "03/04/1945"},  // the program's 50-year window would say 2045
        {"3/4/1945", "03/04/1945"}, {"25/12/30", "25/12/2030"}, {"", ""}, {"nulla", ""},
    };
    for (const auto& c : cases) {
        store.Form.E_nascita = c.typed;
        window.Aggiusta_nascita();
        EXPECT_EQ(store.Form.E_nascita, c.shown) << c.typed;
    }
}

TEST_F(ContactWindow, LabelClicksOpenWhatTheFieldsHold) {
    AddressBook store(appDir_, nullptr, clock_, regional_);
    ContactForm window(store, dialog_, shell_);
    window.Label6Click();  // whatever the label looks like
    window.Label7Click();  // an empty web site opens nothing
    store.Form.E_email = "m@r.it";
    store.Form.E_website = "www.r.it";
    window.Label6Click();
    window.Label7Click();
    EXPECT_EQ(shell_.opened,
              (std::vector<std::string>{"mailto:", "mailto:m@r.it", "http://www.r.it"}));
}

// The window as the store shows it: a refused OK keeps it open, the next OK stores the contact.
class ScriptedCard : public ContactWindowView {
  public:
    explicit ScriptedCard(ContactForm& window) : window_(window) {}
    ContactOutcome ShowModal(AddressBook&) override {
        window_.Prepare();
        for (auto& step : steps) {
            const std::optional<ContactOutcome> outcome = step(window_);
            if (outcome) return *outcome;
        }
        return ContactOutcome::Cancel;
    }
    std::vector<std::function<std::optional<ContactOutcome>(ContactForm&)>> steps;

  private:
    ContactForm& window_;
};

TEST_F(ContactWindow, ARefusedOkThenAGoodOneStoresTheContact) {
    AddressBook store(appDir_, nullptr, clock_, regional_);
    ContactForm window(store, dialog_, shell_);
    ScriptedCard card(window);
    store.SetView(&card);
    store.load_rubrica();
    auto ok = [](ContactForm& w) -> std::optional<ContactOutcome> {
        if (w.BitBtn1Click()) return ContactOutcome::Ok;
        return std::nullopt;
    };
    card.steps = {ok,
                  [](ContactForm& w) -> std::optional<ContactOutcome> {
                      w.Fields().E_cognome = "Verdi";
                      w.Fields().E_nascita = "1/2/50";
                      w.Label10Click();
                      return std::nullopt;
                  },
                  ok};
    EXPECT_EQ(store.new_rubrica(), -1);
    EXPECT_EQ(dialog_.shown.size(), 1u);

    std::string text;
    Archive(appDir_ + "rubrica/rubrica.agd").ReadEntryText("0", text);
    EXPECT_EQ(text.substr(0, 11), "01_Verdi\r\n0");
    EXPECT_NE(text.find("03_" + std::to_string(static_cast<int>(EncodeDate(1950, 2, 1)))),
              std::string::npos);
    EXPECT_NE(text.find("04_N"), std::string::npos);
    ASSERT_EQ(store.Contacts.size(), 1u);
    EXPECT_EQ(store.Contacts[0].BirthdayKey, "0201");
}

}  // namespace
}  // namespace agendix
