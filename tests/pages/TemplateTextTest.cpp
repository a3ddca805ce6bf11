// Filling a text with frozen values: a batch of replacements gives exactly what the same
// replacements made one after another give, and a template that repeats a placeholder thousands
// of times on one line is filled like one holding it once.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "core/pages/PageBuilders.h"
#include "core/pages/PageText.h"
#include "core/platform/RegionalSettings.h"

namespace agendix {
namespace {

using html::FrozenSpan;
using html::MarkedText;
using html::TextEdit;

const FixedRegionalSettings kItalian;

std::string Describe(const MarkedText& text) {
    std::ostringstream out;
    out << '"' << text.Text() << '"';
    for (const FrozenSpan& span : text.Spans())
        out << " [" << span.begin << "," << span.end << " #" << span.tag << "]";
    return out.str();
}

// Texts with values already frozen in them (some empty, some side by side), and edits anywhere:
// over values, across them, touching them, next to each other.
TEST(MarkedText, BatchOfEditsEqualsTheEditsOneAfterAnother) {
    std::mt19937 random(20040105);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (int trial = 0; trial < 3000; ++trial) {
        MarkedText text(std::string(1 + below(30), 'a'));
        for (size_t k = below(6); k > 0; --k) {
            const size_t pos = below(text.Size() + 1);
            const size_t length = std::min(below(4), text.Size() - pos);
            text.Replace(pos, length, std::string(below(3), 'V'), static_cast<int>(below(3)));
        }
        std::vector<TextEdit> edits;
        for (size_t pos = below(4); pos < text.Size(); pos += below(5)) {
            const size_t length = 1 + std::min(below(4), text.Size() - pos - 1);
            edits.push_back({pos, length, std::string(below(3), 'e'), static_cast<int>(below(3))});
            pos += length;
        }
        MarkedText oneByOne = text;
        std::ptrdiff_t moved = 0;
        for (const TextEdit& edit : edits) {
            oneByOne.Replace(edit.pos + moved, edit.length, edit.value, edit.tag);
            moved += static_cast<std::ptrdiff_t>(edit.value.size()) -
                     static_cast<std::ptrdiff_t>(edit.length);
        }
        MarkedText batch = text;
        batch.ApplyEdits(edits);
        ASSERT_EQ(Describe(batch), Describe(oneByOne)) << "from " << Describe(text);
    }
}

std::string Repeated(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

// One line of the month or year page made of a unit repeated many times gives the unit's own
// output as many times.
TEST(HostileTemplate, RepeatedPlaceholdersAreFilledLikeASingleOne) {
    struct Case {
        const char* unit;
        bool yearPage;
    };
    const Case cases[] = {
        {"$MONTH$", false},
        {"<td>$15x</td>", false},
        {"<a href=\"$C_DAY,xx15,x\">$15x</a>", false},
        {"<a href=\"$C_WEEK,$WEEK2x,$YEARx,x\">$W2x</a>", false},
        {"<a href=\"$C_YEAR,$YEAR$,x\">y</a>", false},
        {"$P_MONTHx\"$N_MONTHx\"$DW3x", false},
        {"<a href=\"$C_MONTH,1,$YEAR$,x\">$MONTH1$</a>", true},
    };
    constexpr int kTimes = 8000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        auto fill = [&](const std::string& line) {
            LineList output;
            PageSize size;
            if (c.yearPage)
                BuildYearPage(2005, {line}, output, size, kItalian);
            else
                BuildMonthPage(1, 2005, {line}, output, size, kItalian);
            return output;
        };
        const LineList once = fill(c.unit);
        ASSERT_EQ(once.size(), 1u);
        ASSERT_NE(once[0], c.unit);
        const LineList many = fill(Repeated(c.unit, kTimes));
        ASSERT_EQ(many.size(), 1u);
        // The year page replaces each of its placeholders once per line.
        if (c.yearPage)
            EXPECT_EQ(many[0], once[0] + Repeated(c.unit, kTimes - 1));
        else
            EXPECT_EQ(many[0], Repeated(once[0], kTimes));
    }
}

TEST(HostileTemplate, EightThousandMonthNamesOnALine) {
    LineList output;
    PageSize size;
    BuildMonthPage(1, 2005, {Repeated("$MONTH$ ", 8000)}, output, size, kItalian);
    EXPECT_EQ(output, LineList{Repeated("Gennaio 2005 ", 8000)});
}

}  // namespace
}  // namespace agendix
