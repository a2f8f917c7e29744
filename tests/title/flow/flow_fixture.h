#pragma once
// Fixture of the title-flow tests: a plain guest window with a guest stack, the title's texts
// and constants written where a test needs them, and a CallLog that puts recording fakes at
// the guest addresses of neighbouring routines, so a test can check which routines a flow
// routine called, in which order and with which arguments. Calls are made with
// tests/support/guest_calls.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/code_range.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_text.h"
#include "tests/support/scoped_fake.h"

inline constexpr uint16_t kPcSingle = 0x007F;
inline constexpr uint16_t kPcDouble = 0x027F;

// Guest stack top and a free area for records and texts.
inline constexpr GuestVa kFlowStackTop = 0x00300000;
inline constexpr GuestVa kScratch = 0x00400000;

class FlowTest : public ::testing::Test {
protected:
    void SetUp() override;

private:
    // Title routines are reached through pointers (task bodies, fiber entries, tables): every
    // target counts as code, whatever range a test before this one left in force.
    ScopedCodeRange code_range_;
};


// Recording fakes. Every call that reaches a faked address is logged with its first four
// stack arguments; the fake answers with a fixed eax or with what its answer function
// returns (it may also change guest memory), or runs an action that answers nothing unless it
// answers itself (answer_eax, fld for a float), then returns popping `pops` argument bytes.
// The fakes are removed when the log leaves scope.
class CallLog {
public:
    struct Call {
        GuestVa va;
        uint32_t arg[4];
    };
    using Answer = std::function<uint32_t(const Call&)>;
    using Action = std::function<void(const Call&)>;

    CallLog() = default;
    ~CallLog();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    // A fake given no answer (or an empty one) answers nothing: eax, ecx and edx come back loud.
    void fake(GuestVa va);
    void fake(GuestVa va, uint32_t eax, uint32_t pops = 0);
    void fake(GuestVa va, Answer answer, uint32_t pops = 0);
    // A fake that runs action on each call: eax, ecx and edx come back loud unless it answers.
    void fake_doing(GuestVa va, Action action, uint32_t pops = 0);

    const std::vector<Call>& calls() const { return calls_; }
    // The addresses called, in order.
    std::vector<GuestVa> order() const;
    // The calls of one address.
    std::vector<Call> calls_of(GuestVa va) const;
    unsigned count(GuestVa va) const { return static_cast<unsigned>(calls_of(va).size()); }
    void clear() { calls_.clear(); }

private:
    friend struct CallLogAccess;
    std::vector<Call> calls_;
    std::vector<unsigned> slots_;
};
