/*
 * Prepares guest memory and registers for each flow test and stands recording fakes at guest
 * addresses. A fake takes a free entry of one static slot pool that the logs share; the slot's
 * trampoline goes into the dispatch table, and the routine it displaces is kept in the slot. When
 * guest code reaches the address, the trampoline records the arguments, runs the slot's action and
 * returns. Destroying the log restores the displaced routines and frees its slots.
 */
#include "tests/title/flow/flow_fixture.h"

#include <array>
#include <cstring>
#include <utility>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "title/flow/flow_block.h"

void FlowTest::SetUp() {
    test_guest_window();
    guest_cpu_reset();
    test_guest_clear(kFlowStackTop - 0x10000, 0x10000);
    test_guest_clear(kScratch, 0x10000);
    // The flow globals and their saved copy, as the title's data starts.
    test_guest_clear(flow_block::kBase, flow_block::kSavedBase + flow_block::kBytes - flow_block::kBase);
    cpu.esp = kFlowStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = kPcDouble;
}


// A pool of plain functions to stand in the dispatch table, each serving one slot.
struct CallLogAccess {
    static constexpr unsigned kSlots = 64;
    struct Slot {
        CallLog* log = nullptr;
        GuestVa va = 0;
        CallLog::Action action;
        uint32_t pops = 0;
        GuestFn previous = nullptr;
    };
    static Slot slots[kSlots];

    // A GuestFn carries no captured state, so the slot number is a template argument and each
    // instance finds its own log and action through it.
    template <unsigned N>
    static void trampoline() {
        Slot& s = slots[N];
        // The word at esp is the return address, so the first argument lies at esp + 4. All four
        // words are read even if the routine takes fewer.
        CallLog::Call c{s.va, {load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12), load32(cpu.esp + 16)}};
        run_as_fake([&] {
            // Logged before the action runs, so the action already finds its own call in the log.
            s.log->calls_.push_back(c);
            if (s.action) s.action(c);
            ret(s.pops);
        });
    }
    template <unsigned... N>
    static constexpr std::array<GuestFn, sizeof...(N)> table(std::integer_sequence<unsigned, N...>) {
        return {trampoline<N>...};
    }
    static GuestFn fn(unsigned slot) {
        static constexpr auto t = table(std::make_integer_sequence<unsigned, kSlots>{});
        return t[slot];
    }
};
CallLogAccess::Slot CallLogAccess::slots[CallLogAccess::kSlots];

void CallLog::fake(GuestVa va) { fake_doing(va, Action{}, 0); }

void CallLog::fake(GuestVa va, uint32_t eax, uint32_t pops) {
    fake(va, [eax](const Call&) { return eax; }, pops);
}

void CallLog::fake(GuestVa va, Answer answer, uint32_t pops) {
    if (!answer) return fake_doing(va, Action{}, pops);  // no answer: eax stays loud
    fake_doing(va, [answer = std::move(answer)](const Call& c) { answer_eax(answer(c)); }, pops);
}

void CallLog::fake_doing(GuestVa va, Action action, uint32_t pops) {
    for (unsigned i = 0; i < CallLogAccess::kSlots; ++i) {
        CallLogAccess::Slot& s = CallLogAccess::slots[i];
        if (s.log) continue;
        s = {this, va, std::move(action), pops, dispatch_replace(va, CallLogAccess::fn(i))};
        slots_.push_back(i);
        return;
    }
    ADD_FAILURE() << "more than " << CallLogAccess::kSlots << " recording fakes";
}

CallLog::~CallLog() {
    // Put the previous routines back in reverse order, so an address faked twice ends as it began.
    for (size_t i = slots_.size(); i-- > 0;) {
        CallLogAccess::Slot& s = CallLogAccess::slots[slots_[i]];
        dispatch_replace(s.va, s.previous);
        // An empty slot has a null log, which is what fake_doing looks for when it needs a free
        // one.
        s = {};
    }
}

std::vector<GuestVa> CallLog::order() const {
    std::vector<GuestVa> v;
    for (const Call& c : calls_) v.push_back(c.va);
    return v;
}

std::vector<CallLog::Call> CallLog::calls_of(GuestVa va) const {
    std::vector<Call> v;
    for (const Call& c : calls_)
        if (c.va == va) v.push_back(c);
    return v;
}
