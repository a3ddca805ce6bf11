// The trash archive: items kept whole with a short stable ID, listed newest first, dropped after
// 30 days by the next write, and never half written when the writer is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "TrashFixture.h"
#include "core/archive/Archive.h"
#include "core/trash/TrashStore.h"

namespace agendix::testing {
namespace {

// Builds a DateTime on a whole minute.
DateTime At(int year, int month, int day, int hour, int minute) {
    return EncodeDateTime({year, month, day}, {hour, minute, 0, 0});
}

// Collects the IDs in list order, so that the newest-first order can be compared directly.
std::vector<std::string> Ids(const std::vector<TrashItem>& items) {
    std::vector<std::string> ids;
    for (const TrashItem& item : items) ids.push_back(item.id);
    return ids;
}

TEST(TrashItemText, ReadsBackWhatItWrote) {
    TrashItem event = MakeTrashItem(TrashKind::Event, SeriesCalendar("series-1@x"),
                                    At(2026, 12, 13, 17, 20), "Casa");
    // The ID is copied back after decoding below, so the equality check covers every other field.
    event.id = "7";
    TrashItem contact =
        MakeTrashItem(TrashKind::Contact, ContactCardText("anna@x"), At(2026, 1, 2, 3, 4), "");
    TrashItem odd = event;
    // The title mixes real line breaks, a lone CR and backslashes, including a literal backslash
    // before n. Decoding must tell escaped characters from real ones.
    odd.title = "two\nlines \\ and\r a back\\nslash";
    // A sync name and a body that contain the word "body" must not be confused with the line that
    // marks where the content starts.
    odd.deletedBySync = "body";
    odd.body = "body\nbody\r\n";
    for (const TrashItem& item : {event, contact, odd}) {
        std::string why;
        std::optional<TrashItem> back = DecodeTrashItem(EncodeTrashItem(item), why);
        ASSERT_TRUE(back) << why;
        back->id = item.id;
        EXPECT_EQ(*back, item);
    }
}

TEST(TrashItemText, NamesWhatItHolds) {
    const DateTime when = At(2026, 12, 13, 17, 20);
    struct Case {
        TrashKind kind;
        std::string body, uid, display;
    } cases[] = {
        // The series' own title and start, though its changed occurrence comes first.
        {TrashKind::Event,
         CalendarOf("BEGIN:VEVENT\r\nUID:s1\r\nRECURRENCE-ID:20270308T090000\r\n"
                    "DTSTART:20270308T110000\r\nSUMMARY:Moved\r\nEND:VEVENT\r\n"
                    "BEGIN:VEVENT\r\nUID:s1\r\nDTSTART:20270301T090000\r\n"
                    "RRULE:FREQ=WEEKLY\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n"),
         "s1", "Weekly, 2027-03-01 09:00"},
        {TrashKind::Event,
         CalendarOf("BEGIN:VEVENT\r\nUID:d1\r\nDTSTART;VALUE=DATE:20270402\r\n"
                    "SUMMARY:Holiday\r\nEND:VEVENT\r\n"),
         "d1", "Holiday, 2027-04-02"},
        {TrashKind::Contact, ContactCardText("c1"), "c1", "Anna Bianchi"},
        {TrashKind::Contact,
         "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:c2\r\nEMAIL:only@example.org\r\nEND:VCARD\r\n", "c2",
         "only@example.org"},
        // Unreadable content is still kept, named by its first line.
        {TrashKind::Event, "garbage line\r\nmore", "", "garbage line"},
    };
    // MakeTrashItem reads the UID and the display name out of the body but keeps the body
    // unchanged.
    for (const Case& c : cases) {
        const TrashItem item = MakeTrashItem(c.kind, c.body, when, "");
        EXPECT_EQ(item.uid, c.uid) << c.display;
        EXPECT_EQ(DisplayTitle(item), c.display);
        EXPECT_EQ(item.body, c.body);
    }
    // FormatDeleted shows minutes but drops the seconds.
    EXPECT_EQ(FormatDeleted(when), "2026-12-13 17:20");
}

TEST(TrashItemText, RefusesWhatIsNotAnItem) {
    const std::string good = EncodeTrashItem(
        MakeTrashItem(TrashKind::Event, PlainCalendar("u", "A"), At(2026, 12, 13, 17, 20), ""));
    // Swaps the first occurrence of from in the good encoding. If from is missing, find gives npos
    // and replace throws std::out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Besides a text that is not an item at all, each case damages one part of a valid encoding:
    // the version, the kind, a date that does not exist, an escape, and the line that starts the
    // content.
    const std::pair<std::string, std::string> cases[] = {
        {"not a trash item\nbody\n", "it is not a trash item"},
        {replaced("agendix-trash-item 1", "agendix-trash-item 2"), "a later version"},
        {replaced("kind event", "kind memo"), "its kind \"memo\" is unknown"},
        {replaced("deleted 2026-12-13 17:20:00", "deleted 2026-02-30 17:20:00"), "is not a time"},
        {replaced("title A", "title A\\q"), "broken escape"},
        {replaced("\nbody\n", "\n"), "its content is missing"},
    };
    for (const auto& [text, reason] : cases) {
        std::string why;
        EXPECT_FALSE(DecodeTrashItem(text, why)) << text;
        EXPECT_NE(why.find(reason), std::string::npos) << why;
    }
}

using TrashStoreTest = TrashFolder;

TEST_F(TrashStoreTest, KeepsItemsUnderStableIdsNewestFirst) {
    ClockFixed clock(At(2026, 12, 1, 9, 0));
    TrashStore trash(home_);
    EXPECT_TRUE(trash.List().empty());
    // An empty body keeps nothing and returns an empty ID without using one, so the next item is
    // still 1.
    EXPECT_EQ(trash.Keep(TrashKind::Event, "", ""), "");  // nothing was there
    EXPECT_EQ(trash.Keep(TrashKind::Event, PlainCalendar("a", "A"), ""), "1");
    clock.Set(At(2026, 12, 2, 9, 0));
    EXPECT_EQ(trash.Keep(TrashKind::Contact, ContactCardText("b"), "Rubrica"), "2");
    EXPECT_EQ(trash.Keep(TrashKind::Event, PlainCalendar("c", "C"), ""), "3");
    // Items 2 and 3 were kept at the same clock time, and 3 still comes first.
    EXPECT_EQ(Ids(trash.List()), (std::vector<std::string>{"3", "2", "1"}));

    const std::optional<TrashItem> b = trash.Find("2");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->kind, TrashKind::Contact);
    EXPECT_EQ(b->uid, "b");
    EXPECT_EQ(b->deletedBySync, "Rubrica");
    EXPECT_EQ(b->deleted, At(2026, 12, 2, 9, 0));
    EXPECT_EQ(b->body, ContactCardText("b"));

    // A dropped ID is never given again, not even after emptying.
    EXPECT_TRUE(trash.Drop("3"));
    EXPECT_FALSE(trash.Drop("3"));
    EXPECT_EQ(trash.Keep(TrashKind::Event, PlainCalendar("d", "D"), ""), "4");
    // Empty returns how many items it removed, here 1, 2 and 4.
    EXPECT_EQ(trash.Empty(), 3);
    EXPECT_TRUE(trash.List().empty());
    EXPECT_EQ(trash.Keep(TrashKind::Event, PlainCalendar("e", "E"), ""), "5");
    // The trash file sits at a fixed path under the program folder.
    EXPECT_EQ(TrashStore::PathIn(home_), home_ + "trash/trash.agd");
}

TEST_F(TrashStoreTest, IdsThatNameNoItemFindNothing) {
    TrashStore trash(home_);
    trash.Keep(TrashKind::Event, PlainCalendar("a", "A"), "");
    // Only an ID of a kept item finds anything. Zero, an unused number, padding, signs, paths and
    // the archive's own entry name item-1 all fail.
    for (const std::string id : {"", "0", "2", "next", "item-1", "../1", "1 ", "-1", "01x"}) {
        EXPECT_FALSE(trash.Find(id)) << id;
        EXPECT_FALSE(trash.Drop(id)) << id;
    }
    EXPECT_EQ(trash.List().size(), 1u);
}

TEST_F(TrashStoreTest, ItemsGoAfterThirtyDaysAtTheNextWrite) {
    ClockFixed clock(At(2026, 12, 1, 9, 0));
    TrashStore trash(home_);
    trash.Keep(TrashKind::Event, PlainCalendar("old", "Old"), "");  // 1
    clock.Set(At(2026, 12, 20, 9, 0));
    trash.Keep(TrashKind::Event, PlainCalendar("new", "New"), "");  // 2

    // From 12-01 09:00 to 12-31 09:00 is exactly 30 days. One minute more hides item 1 from both
    // List and Find.
    clock.Set(At(2026, 12, 31, 9, 0));  // exactly 30 days: still there
    EXPECT_EQ(Ids(trash.List()), (std::vector<std::string>{"2", "1"}));
    clock.Set(At(2026, 12, 31, 9, 1));
    EXPECT_EQ(Ids(trash.List()), (std::vector<std::string>{"2"}));
    EXPECT_FALSE(trash.Find("1"));
    {
        // The read-only archive still holds item-1. Expiry hides an item when reading and deletes
        // it only at the store's next write.
        Archive archive(trash.Path(), false, ArchiveAccess::ReadOnly);
        EXPECT_TRUE(archive.HasEntry("item-1"));  // listed no more, but not yet written away
    }
    // This write clears item-1 away, and the new contact becomes item 3.
    trash.Keep(TrashKind::Contact, ContactCardText("c"), "");
    Archive archive(trash.Path(), false, ArchiveAccess::ReadOnly);
    EXPECT_FALSE(archive.HasEntry("item-1"));
    EXPECT_TRUE(archive.HasEntry("item-2"));
    EXPECT_TRUE(archive.HasEntry("item-3"));
}

TEST_F(TrashStoreTest, EmptyCountsWhatTheListShowed) {
    ClockFixed clock(At(2026, 12, 20, 9, 0));
    TrashStore trash(home_);
    trash.Keep(TrashKind::Event, PlainCalendar("a", "A"), "");
    clock.Set(At(2026, 12, 31, 9, 0));
    trash.Keep(TrashKind::Event, PlainCalendar("b", "B"), "");
    // A was kept on 12-20, 31 days earlier, and B on 12-31, 20 days earlier.
    clock.Set(At(2027, 1, 20, 9, 0));  // A is past its days, B is not
    EXPECT_EQ(trash.List().size(), 1u);
    // Empty counts only B, the one item the list showed, yet A's expired entry is gone from the
    // archive as well.
    EXPECT_EQ(trash.Empty(), 1);
    Archive archive(trash.Path(), false, ArchiveAccess::ReadOnly);
    EXPECT_FALSE(archive.HasEntry("item-1"));
    EXPECT_FALSE(archive.HasEntry("item-2"));
}

TEST_F(TrashStoreTest, ADamagedItemIsNamedAndTheRestStays) {
    TrashStore trash(home_);
    trash.Keep(TrashKind::Event, PlainCalendar("a", "A"), "");
    {
        // Writes an unreadable entry item-9 and deletes the counter entry "next" straight through
        // the archive.
        Archive archive(trash.Path(), false);
        archive.WriteEntryText("item-9", "scribbled over");
        archive.DeleteEntry("next");
    }
    std::vector<std::string> problems;
    // List skips the unreadable entry and names it in problems instead of failing as a whole.
    EXPECT_EQ(Ids(trash.List(&problems)), (std::vector<std::string>{"1"}));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("item-9"), std::string::npos) << problems[0];
    // The lost counter does not hand out an ID that is taken.
    EXPECT_EQ(trash.Keep(TrashKind::Event, PlainCalendar("b", "B"), ""), "10");
}

TEST_F(TrashStoreTest, AKilledWriterLeavesWholeItemsOnly) {
    std::mt19937 random(20261213);
    std::map<std::string, std::string> bodyOfTitle;
    // The bodies grow by 37 bytes per item, so later writes take longer and a kill is likely to
    // land in the middle of one.
    for (int k = 0; k < 80; ++k) {
        const std::string title = "Item " + std::to_string(k);
        bodyOfTitle[title] =
            PlainCalendar("u" + std::to_string(k), title) + std::string(k * 37, 'x');
    }
    std::size_t kept = 0;
    // Every round writes into the same trash, so items pile up across rounds and each writer
    // continues from the IDs already taken.
    for (int round = 0; round < 12; ++round) {
        // The kill comes after the first item is in, so that a busy machine cannot make every
        // round end before the writer starts.
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(started[0]);
            TrashStore trash(home_);
            bool first = true;
            for (const auto& [title, body] : bodyOfTitle) {
                trash.Keep(TrashKind::Event, body, "");
                // Only one byte is ever sent. If the write fails, first stays true and the next
                // item tries again.
                if (first && write(started[1], "x", 1) == 1) first = false;
            }
            _exit(0);
        }
        close(started[1]);
        char mark = 0;
        // The parent blocks here until the child has kept at least one whole item.
        ASSERT_EQ(read(started[0], &mark, 1), 1);
        close(started[0]);
        // Waits between 0 and 299 ms before the kill, varying from round to round.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
        kill(child, SIGKILL);
        int status = 0;
        // waitpid reaps the killed child before the trash is read.
        waitpid(child, &status, 0);

        std::vector<std::string> problems;
        const std::vector<TrashItem> items = TrashStore(home_).List(&problems);
        // gtest evaluates the streamed message only when the check fails, so problems[0] is read
        // only when problems is not empty.
        EXPECT_TRUE(problems.empty()) << problems[0];
        std::set<std::string> ids;
        for (const TrashItem& item : items) {
            // No ID may appear twice, and every title must map back to its own body in full. No
            // item may be torn or mixed with another.
            EXPECT_TRUE(ids.insert(item.id).second) << "twice: " << item.id;
            ASSERT_EQ(bodyOfTitle.count(item.title), 1u) << item.title;
            EXPECT_EQ(item.body, bodyOfTitle[item.title]);
        }
        // Only the last round's count is kept for the final check.
        kept = items.size();
    }
    EXPECT_GT(kept, 0u);  // the writer did get somewhere
}

}  // namespace
}  // namespace agendix::testing
