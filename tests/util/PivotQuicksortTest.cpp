#include "core/util/PivotQuicksort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace agendix {
namespace {

struct Item {
    int key;
    int id;  // tells equal keys apart
    bool operator==(const Item&) const = default;
};

bool KeyLessEqual(const Item& a, const Item& b) {
    return a.key <= b.key;
}

std::vector<Item> Items(const std::vector<int>& keys) {
    std::vector<Item> items;
    for (int k : keys) items.push_back({k, static_cast<int>(items.size())});
    return items;
}

TEST(PivotQuicksort, EqualKeysEndInThePartitionOrder) {
    // Worked by hand: nothing on the left passes the pivot (1,#2), so it trades places with
    // (2,#0) at the front and lands ahead of the equal (1,#1).
    std::vector<Item> items = Items({2, 1, 1});
    PivotQuicksort(items, KeyLessEqual);
    EXPECT_EQ(items, (std::vector<Item>{{1, 2}, {1, 1}, {2, 0}}));
}

// The shortcut for sorted tails must give exactly what the plain procedure gives, including the
// order of equal keys, on every kind of input.
TEST(PivotQuicksort, SortedTailShortcutChangesNothing) {
    uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(range));
    };
    std::vector<std::vector<int>> inputs = {
        {}, {1}, {1, 1}, {2, 1}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}};
    for (int size : {7, 31, 200, 1000}) {
        for (int range : {1, 3, 50, 100000}) {
            std::vector<int> keys(size);
            for (int& k : keys) k = next(range);
            inputs.push_back(keys);
            std::vector<int> sorted = keys;
            std::sort(sorted.begin(), sorted.end());
            inputs.push_back(sorted);
            std::vector<int> nearly = sorted;
            nearly[next(size)] = next(range);  // one changed, as after an edit
            inputs.push_back(nearly);
            nearly.push_back(-1);  // a small key at the end
            inputs.push_back(nearly);
            std::reverse(sorted.begin(), sorted.end());
            inputs.push_back(sorted);
        }
    }
    for (const std::vector<int>& keys : inputs) {
        std::vector<Item> plain = Items(keys);
        std::vector<Item> quick = plain;
        PivotQuicksort(plain, KeyLessEqual);
        PivotQuicksortTotal(quick, KeyLessEqual);
        ASSERT_EQ(quick, plain) << "size " << keys.size();
        ASSERT_TRUE(std::is_sorted(plain.begin(), plain.end(),
                                   [](const Item& a, const Item& b) { return a.key < b.key; }));
    }
}

}  // namespace
}  // namespace agendix
