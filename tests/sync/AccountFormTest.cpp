// The account settings' rules, without a window: what the fields must hold, and where OK keeps
// the account and its password.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "RadicaleServer.h"
#include "core/sync/AccountForm.h"
#include "support/TestMessages.h"

namespace agendix::testing {
namespace {

// Reads the whole file as bytes; the tests compare it with find, so a file that cannot be opened
// reads as an empty string and simply contains nothing.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each case sets the url, user, plain-http switch and new-events calendar on a fresh form, and
// expects Check to give the exact English message, or "" when the form is acceptable.
TEST(AccountForm, ChecksTheFieldsBeforeSaving) {
    // The texts in English; the Italian ones come from the catalog like every other.
    ASSERT_TRUE(test::UseMessagesOf("en_US.UTF-8"));
    // Its destructor runs when the test leaves, even when an ASSERT returns early, so the tests
    // that follow in the same program get the Italian texts back.
    struct RestoreItalian {
        ~RestoreItalian() { test::UseItalianMessages(); }
    } restore;
    ScratchFolder scratch;
    PasswordStore passwords(scratch.Path() + "/", PasswordBackend::File);
    struct Case {
        const char* url;
        const char* user;
        bool plainHttp;
        const char* newEvents;
        const char* message;
    };
    const Case cases[] = {
        {"", "ann", false, "", "Enter the server address."},
        {"  ", "ann", false, "", "Enter the server address."},
        {"cloud.example.org", "ann", false, "",
         "The server address must begin with https:// (for example https://cloud.example.org/)."},
        {"ftp://cloud.example.org/", "ann", false, "",
         "The server address must begin with https:// (for example https://cloud.example.org/)."},
        {"http://cloud.example.org/", "ann", false, "",
         "This address is plain http: the password would cross the network unencrypted. Use "
         "https://, or allow plain http for this account."},
        {"http://cloud.example.org/", "ann", true, "", ""},
        {"http://127.0.0.1:5232/", "ann", false, "", ""},
        {"https://cloud.example.org/", "", false, "", "Enter the user name."},
        {"https://cloud.example.org/", "ann", false, "https://cloud.example.org/off/",
         "New events can go only to a calendar that is synced."},
        {"https://cloud.example.org/", "ann", false, "https://cloud.example.org/work/", ""},
    };
    for (const Case& c : cases) {
        // A new form for each case, so no case inherits another's fields.
        AccountForm form(scratch.Path() + "/", passwords);
        form.url = c.url;
        form.user = c.user;
        form.allowPlainHttp = c.plainHttp;
        form.collections = {
            {"https://cloud.example.org/work/", CollectionKind::Calendar, "Work"},
            {"https://cloud.example.org/off/", CollectionKind::Calendar, "Off", false}};
        form.newEventsCalendar = c.newEvents;
        EXPECT_EQ(form.Check(), c.message) << c.url << " " << c.user;
        // Only refused cases call Save, and each must refuse with the same message as Check; an
        // accepted case never saves, which is what lets the closing check expect no account at
        // all.
        if (*c.message) {
            EXPECT_EQ(form.Save(), c.message);
        }
    }
    // Nothing was kept by a refused form.
    EXPECT_TRUE(AccountForm(scratch.Path() + "/", passwords).Accounts().empty());
}

// Follows one account through save, reopen, save without a password, and removal.
TEST(AccountForm, KeepsTheAccountInItsFileAndThePasswordApart) {
    ScratchFolder scratch;
    const std::string home = scratch.Path() + "/home/";
    PasswordStore passwords(home, PasswordBackend::File);
    {
        AccountForm form(home, passwords);
        EXPECT_EQ(form.url, "");
        // The spaces around the url are trimmed by the save, as the reopened form shows.
        form.url = " https://cloud.example.org/dav/ ";
        form.user = "ann";
        form.password = "secret words";
        EXPECT_EQ(form.Save(), "");
        // Save empties the password field once the password has been handed to the store.
        EXPECT_EQ(form.password, "");
    }
    // A second open shows the account; the password is in the password store alone.
    AccountForm again(home, passwords);
    ASSERT_EQ(again.Accounts().size(), 1u);
    EXPECT_EQ(again.url, "https://cloud.example.org/dav/");
    EXPECT_EQ(again.user, "ann");
    EXPECT_EQ(again.password, "");
    // The accounts file must not hold the password text anywhere.
    EXPECT_EQ(ReadText(home + "sync/accounts.agd").find("secret words"), std::string::npos);
    std::string error;
    EXPECT_EQ(passwords.Load({"https://cloud.example.org/dav/", "ann"}, error), "secret words");

    // Saved again without a password: the stored one stays.
    again.allowPlainHttp = true;
    EXPECT_EQ(again.Save(), "");
    EXPECT_EQ(passwords.Load({"https://cloud.example.org/dav/", "ann"}, error), "secret words");
    EXPECT_TRUE(AccountForm(home, passwords).allowPlainHttp);

    // Removing drops both the account and its stored password, so Load then gives nullopt.
    EXPECT_EQ(again.Remove(), "");
    EXPECT_TRUE(AccountForm(home, passwords).Accounts().empty());
    EXPECT_EQ(passwords.Load({"https://cloud.example.org/dav/", "ann"}, error), std::nullopt);
}

}  // namespace
}  // namespace agendix::testing
