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

// The same sort for a relation that is a total preorder (any two items compare, and it is
// transitive), such as text keys. A partition whose pivot is no earlier than every other item of
// its range moves nothing and leaves the range minus its last item; such trailing items are
// peeled off in one pass, so an already sorted list (the address book after an edit) costs linear
// time instead of quadratic, with exactly the same result.
template <class T, class LessEqual>
void PivotQuicksortTotal(std::vector<T>& items, std::ptrdiff_t lo, std::ptrdiff_t hi,
                         const LessEqual& lessEqual, std::vector<std::ptrdiff_t>& latest) {
    while (lo < hi) {
        // latest[k - lo]: an item of lo..k that no other item of lo..k comes after.
        latest.resize(static_cast<std::size_t>(hi - lo));
        latest[0] = lo;
        for (std::ptrdiff_t k = lo + 1; k < hi; ++k)
            latest[k - lo] =
                lessEqual(items[latest[k - lo - 1]], items[k]) ? k : latest[k - lo - 1];
        while (hi > lo && lessEqual(items[latest[hi - 1 - lo]], items[hi])) --hi;
        if (lo >= hi) return;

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
            PivotQuicksortTotal(items, lo, i - 1, lessEqual, latest);
            lo = i + 1;
        } else {
            PivotQuicksortTotal(items, i + 1, hi, lessEqual, latest);
            hi = i - 1;
        }
    }
}

template <class T, class LessEqual>
void PivotQuicksortTotal(std::vector<T>& items, const LessEqual& lessEqual) {
    std::vector<std::ptrdiff_t> latest;
    if (!items.empty())
        PivotQuicksortTotal(items, 0, static_cast<std::ptrdiff_t>(items.size()) - 1, lessEqual,
                            latest);
}

template <class T, class LessEqual>
void PivotQuicksort(std::vector<T>& items, const LessEqual& lessEqual) {
    if (!items.empty())
        PivotQuicksort(items, 0, static_cast<std::ptrdiff_t>(items.size()) - 1, lessEqual);
}

}  // namespace agendix
