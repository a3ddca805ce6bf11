// The texts of the alert and the event editor, and a message of the editor, in English and in
// Italian: the language follows the locale's messages and the catalog gives the Italian exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/agenda/EventEditorForm.h"
#include "core/agenda/ReminderForm.h"
#include "core/platform/RegionalSettings.h"
#include "core/text/Translate.h"
#include "core/util/TimeEntry.h"
#include "support/TestMessages.h"

namespace agendix {
namespace {

class LanguagesTest : public ::testing::Test {
  protected:
    void TearDown() override { test::UseItalianMessages(); }
};

TEST_F(LanguagesTest, AlertAndEditorTextsFollowTheMessagesLocale) {
    struct Case {
        const char* locale;
        const char* caption;
        std::vector<std::string> alert;
        const char* oneHourAndAHalf;
        const char* oneMinute;
        const char* readError;
    };
    const Case cases[] = {
        {"en_US.UTF-8",
         " Reminder ",
         {"sabato 12 dicembre 2026 at 10:00", "Notice: 15 minutes", "Riunione"},
         "1 hour and 30 minutes",
         "1 minute",
         "The file of day 12-12-2026 cannot be read:\nlocked\nNothing was changed."},
        {"it_IT.UTF-8",
         " Alert Message ",
         {"sabato 12 dicembre 2026, ore 10:00", "Preavviso: 15 minuti", "Riunione"},
         "1 Ora  e 30 Minuti ",
         "1 Minuto ",
         "Il file del giorno 12-12-2026 non si può leggere:\nlocked\nNon è stato modificato "
         "nulla."},
    };
    FixedRegionalSettings regional;  // the day and month names are not the catalog's
    EventRecord record;
    record.Start = EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0);
    record.Advance = 15;
    record.Title.assign("Riunione");
    for (const Case& c : cases) {
        ASSERT_TRUE(test::UseMessagesOf(c.locale)) << c.locale << " is not installed";
        EXPECT_EQ(std::string(Tr(kAlertCaption)), c.caption) << c.locale;
        EXPECT_EQ(AlertLines(record, regional), c.alert) << c.locale;
        EXPECT_EQ(DurationText(90), c.oneHourAndAHalf) << c.locale;
        EXPECT_EQ(DurationText(1), c.oneMinute) << c.locale;
        EXPECT_EQ(DayReadErrorText("12-12-2026", "locked"), c.readError) << c.locale;
    }
}

TEST_F(LanguagesTest, AnUnknownLanguageGetsTheEnglishTexts) {
    ASSERT_TRUE(test::UseMessagesOf("C.UTF-8"));
    EXPECT_EQ(DurationText(120), "2 hours");
    EXPECT_STREQ(Tr(EventEditorForm::kNoTitleMessage), "Please enter a short description.");
}

}  // namespace
}  // namespace agendix
