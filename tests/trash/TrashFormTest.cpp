// The "Recently deleted" window's rules through a recording view: rows newest first, Restore of
// the chosen row, a refusal that keeps the row and says why, the program told only of a restore.
#include <gtest/gtest.h>

#include "TrashFixture.h"
#include "core/interchange/Interchange.h"
#include "core/trash/KeepDeleted.h"
#include "core/trash/TrashForm.h"

namespace agendix::testing {
namespace {

struct RecordingView : TrashView {
    int changes = 0;
    void ListChanged() override { ++changes; }
};

using TrashFormTest = TrashFolder;

TEST_F(TrashFormTest, ListsNewestFirstAndRestoresTheChosenRow) {
    TrashForm form(home_);
    RecordingView view;
    form.SetView(&view);
    int restored = 0;
    form.AfterRestore = [&] { ++restored; };

    form.Fill();
    EXPECT_TRUE(form.Rows.empty());
    EXPECT_FALSE(form.CanRestore());
    EXPECT_FALSE(form.OnRestore());
    // The tests speak Italian.
    EXPECT_EQ(form.Message, "Negli ultimi 30 giorni non è stato eliminato nulla.");

    ClockFixed clock(EncodeDateTime({2026, 12, 13}, {17, 20, 0, 0}));
    KeepDeletedEvent(home_, PlainCalendar("a@x", "Dentist"));
    clock.Set(EncodeDateTime({2026, 12, 13}, {17, 25, 0, 0}));
    KeepDeletedContact(home_, ContactCardText("b@x"));
    form.Fill();
    ASSERT_EQ(form.Rows.size(), 2u);
    EXPECT_EQ(form.Rows[0].title, "Anna Bianchi");
    EXPECT_EQ(form.Rows[0].deleted, "2026-12-13 17:25");
    EXPECT_EQ(form.Rows[1].title, "Dentist, 2027-03-05 10:30");
    EXPECT_EQ(form.Selected, 0);
    EXPECT_GT(view.changes, 0);

    form.Select(1);
    EXPECT_TRUE(form.OnRestore());
    EXPECT_EQ(restored, 1);
    ASSERT_EQ(form.Rows.size(), 1u);
    EXPECT_EQ(form.Rows[0].title, "Anna Bianchi");
    EXPECT_EQ(form.Selected, 0);
    EXPECT_EQ(form.Message, "Evento \"Dentist, 2027-03-05 10:30\" ripristinato.");

    // Back by another way meanwhile: refused, the row stays, the program is not told.
    {
        Interchange stores(home_);
        ASSERT_FALSE(stores.ImportText("b.vcf", ContactCardText("b@x")).failed);
    }
    EXPECT_FALSE(form.OnRestore());
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(form.Rows.size(), 1u);
    EXPECT_NE(form.Message.find("\"Anna Bianchi\""), std::string::npos) << form.Message;
    EXPECT_NE(form.Message.find("la rubrica lo contiene già"), std::string::npos) << form.Message;
    form.SetView(nullptr);
}

}  // namespace
}  // namespace agendix::testing
