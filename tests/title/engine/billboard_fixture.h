#pragma once
// What the billboard field tests share: the run-time's qsort over elements of any size (an
// insertion sort calling the comparison through the table, as the title's does), to put in the
// dispatch table in place of the engine fixture's, which sorts words only.
#include "host/core/translated.h"

namespace billboard_test {
void sort_elements();
}  // namespace billboard_test
