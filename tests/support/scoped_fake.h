#pragma once
// Fakes at guest addresses for tests: a ScopedFake puts a routine of the test at a guest address
// (title or synthetic range) for as long as it lives and puts the previous routine back when it
// leaves scope. The fake is any callable, so it can carry its own state; it is reached through
// the dispatch table like the routine it replaces.
//
//     int seen = 0;
//     ScopedFake copy(gva::Vec3Copy, [&] { ++seen; ret(); });
//     call_guest_v(gva::Vec3Cross, {out, a, b});
//     EXPECT_EQ(copy.calls(), 1);
#include <functional>
#include <utility>

#include "host/core/guest_types.h"
#include "title/math/math_names.h"

class ScopedFake {
public:
    ScopedFake(GuestVa va, std::function<void()> fake);
    ~ScopedFake();
    ScopedFake(const ScopedFake&) = delete;
    ScopedFake& operator=(const ScopedFake&) = delete;

    // How often the fake has run.
    unsigned calls() const;
    // The routine that was at the address before (null when there was none): a fake that
    // passes calls on.
    GuestFn previous() const { return previous_; }

private:
    GuestVa va_;
    GuestFn previous_;
    unsigned slot_;
};
