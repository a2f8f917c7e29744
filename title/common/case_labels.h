#pragma once
// Switches over the title's jump tables: the case a table entry names is found by its label
// among the routine's known case labels.
#include <cstddef>

#include "host/core/translated.h"

namespace guest {
// The index of label among labels, or -1 for a label the routine does not know.
template <size_t N>
inline int case_index(GuestVa label, const GuestVa (&labels)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (labels[i] == label) return static_cast<int>(i);
    return -1;
}
}  // namespace guest
