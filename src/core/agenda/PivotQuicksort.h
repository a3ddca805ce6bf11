#pragma once
// The quicksort the day archives and the address book have always used: last element as pivot,
// the smaller part sorted first. Records with equal keys end up in the order this procedure gives
// them, and stored days and address lists show them that way, so it must not be replaced by a
// library sort.

#include <cstddef>
#include <utility>
#include <vector>

namespace agendix {

// lessEqual(a, b) is the "a comes no later than b" relation.
template <class T, class LessEqual>
void PivotQuicksort(std::vector<T>& items, std::ptrdiff_t lo, std::ptrdiff_t hi,
                    const LessEqual& lessEqual) {
    // The larger part is handled by the loop instead of a second call, which keeps the stack
    // depth logarithmic without changing the order of the steps.
    while (lo < hi) {
        const T pivot = items[hi];
        std::ptrdiff_t i = lo;
        std::ptrdiff_t j = hi;
        do {
            while (j > i && lessEqual(items[i], pivot)) ++i;
            while (i < j && lessEqual(pivot, items[j])) --j;
            if (j > i) std::swap(items[i], items[j]);
        } while (j > i);
        std::swap(items[i], items[hi]);
        if (i - lo < hi - i) {
            PivotQuicksort(items, lo, i - 1, lessEqual);
            lo = i + 1;
        } else {
            PivotQuicksort(items, i + 1, hi, lessEqual);
            hi = i - 1;
        }
    }
}

template <class T, class LessEqual>
void PivotQuicksort(std::vector<T>& items, const LessEqual& lessEqual) {
    if (!items.empty())
        PivotQuicksort(items, 0, static_cast<std::ptrdiff_t>(items.size()) - 1, lessEqual);
}

}  // namespace agendix
