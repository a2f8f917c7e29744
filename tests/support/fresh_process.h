#pragma once
// For a test about state a run builds once (the dispatch table's flat arrays, the memory layout
// and the main thread it sets up), or that replaces such state for the whole process (the
// contiguous arena): the test needs a process of its own. Where its program runs other tests
// too, the program runs again with only this test, and the test here takes that run's result:
//
//     TEST(Dispatch, FlatArraysStartEmpty) {
//         if (!in_process_of_its_own()) return;
//         ...
//     }
//
// True when the body should run here (this process runs no other test); false when it ran in a
// process of its own, whose failures, with its output, are this test's.
bool in_process_of_its_own(int timeout_s = 120);
