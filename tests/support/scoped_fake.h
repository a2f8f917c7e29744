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
//
// A fake is no kinder than the callee it stands for: the title's callees leave eax, ecx and edx
// as they please and leave nothing in the x87 registers above the stack, so a fake returns with
// each of eax, ecx and edx that still holds its value from the call's entry set to kLoudRegister,
// and with the x87 registers just above the stack as it leaves it (a float result in st(0)) set
// to a loud NaN. A fake answers by changing a register (it keeps the new value), or by
// answer_eax/answer_ecx/answer_edx where the answer may equal what the register held at entry. Registers a fake reads as its inputs (the
// object of a this-call, register arguments) hold their values while it runs. A fake that passes
// the call on through previous() keeps whatever the routine it reaches answered.
#include <cstdint>
#include <functional>
#include <utility>

#include "host/core/guest_types.h"
#include "title/math/math_names.h"

// The pattern a fake leaves in eax, ecx and edx when it does not answer in them, and the NaN it
// leaves in the x87 registers above the stack.
inline constexpr uint32_t kLoudRegister = 0x5A5A5A5Au;
inline constexpr uint64_t kLoudX87Bits = 0x7FF85A5A5A5A5A5Aull;

// What a fake answers even where the value equals the register's value at entry.
void answer_eax(uint32_t v);
void answer_ecx(uint32_t v);
void answer_edx(uint32_t v);
// eax, ecx, edx and the x87 registers as they stand are the answer (a fake that handed the call
// to a routine that answers for it).
void answer_all();

// The registers of one fake's call as they stood at its entry, and what it answered.
struct FakeEntry {
    uint32_t eax, ecx, edx, x87_top;
    unsigned outer_answers;  // the answers of the fake this one runs inside
};
void fake_enter(FakeEntry& entry);
void fake_leave(FakeEntry& entry);

// Runs body as a fake runs: the registers it does not answer in come back loud. For the test
// fixtures that put fakes in the dispatch table by other means than ScopedFake.
template <class Body>
void run_as_fake(Body&& body) {
    FakeEntry entry;
    fake_enter(entry);
    body();
    fake_leave(entry);
}

// Calls a routine as a fake passing the call on: what it leaves in eax, ecx, edx and on the x87
// stack is the fake's answer.
void pass_on(GuestFn routine);

class ScopedFake {
public:
    ScopedFake(GuestVa va, std::function<void()> fake);
    ~ScopedFake();
    ScopedFake(const ScopedFake&) = delete;
    ScopedFake& operator=(const ScopedFake&) = delete;

    // How often the fake has run.
    unsigned calls() const;
    // A routine that passes the call on to the routine that was at the address before (null when
    // there was none), keeping that routine's answer: for a fake that passes calls on.
    GuestFn previous() const;
    // The routine that was at the address before, itself.
    GuestFn routine_before() const { return previous_; }

private:
    GuestVa va_;
    GuestFn previous_;
    unsigned slot_;
};

// A plain routine run as a fake runs, for fixtures that put plain functions in the dispatch
// table: dispatch_replace(va, as_fake<fake_malloc>).
template <GuestFn Fake>
void as_fake() {
    run_as_fake(Fake);
}
