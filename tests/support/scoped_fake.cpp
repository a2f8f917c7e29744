#include "tests/support/scoped_fake.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include "host/core/dispatch.h"
#include "host/core/translated.h"

namespace {

enum : unsigned { kEax = 1, kEcx = 2, kEdx = 4, kEverything = 8 };
// What the innermost running fake has answered (a plain word, so a fake left on a fiber that
// never resumes leaves nothing dangling).
thread_local unsigned g_answers = 0;

}  // namespace

void fake_enter(FakeEntry& entry) {
    entry = {cpu.eax, cpu.ecx, cpu.edx, cpu.x87_top, g_answers};
    g_answers = 0;
}

void fake_leave(FakeEntry& entry) {
    const unsigned answers = g_answers;
    g_answers = entry.outer_answers;
    if (answers & kEverything) return;
    if (!(answers & kEax) && cpu.eax == entry.eax) cpu.eax = kLoudRegister;
    if (!(answers & kEcx) && cpu.ecx == entry.ecx) cpu.ecx = kLoudRegister;
    if (!(answers & kEdx) && cpu.edx == entry.edx) cpu.edx = kLoudRegister;
    // The callee's registers are gone once it returns: the slots above the stack as the fake
    // leaves it (its result, if any, in st(0)) come back loud. The caller's own stack below stays
    // as it was, as a real callee, pushing and popping, leaves it; a caller holding more than
    // kCallerDepth values would see its deepest ones change.
    constexpr unsigned kCallerDepth = 5;
    for (unsigned i = 1; i <= 8 - kCallerDepth; ++i)
        std::memcpy(&cpu.x87_regs[(cpu.x87_top - i) & 7], &kLoudX87Bits, 8);
}

void answer_eax(uint32_t v) { cpu.eax = v, g_answers |= kEax; }
void answer_ecx(uint32_t v) { cpu.ecx = v, g_answers |= kEcx; }
void answer_edx(uint32_t v) { cpu.edx = v, g_answers |= kEdx; }
void answer_all() { g_answers |= kEverything; }

void pass_on(GuestFn routine) {
    routine();
    answer_all();
}

namespace {

// Every fake needs a plain function to stand in the table: a small pool of trampolines, each
// calling the callable of its slot.
constexpr unsigned kSlots = 256;

struct Slot {
    std::function<void()> fake;
    std::atomic<unsigned> calls{0};
    bool used = false;
    ScopedFake* owner = nullptr;
};
Slot g_slots[kSlots];

template <unsigned N>
void trampoline() {
    g_slots[N].calls.fetch_add(1, std::memory_order_relaxed);
    run_as_fake(g_slots[N].fake);
}

// The routine a fake's previous() hands out: the routine from before, its answer kept.
template <unsigned N>
void pass_on_trampoline() {
    pass_on(g_slots[N].owner->routine_before());
}

template <unsigned... N>
constexpr std::array<GuestFn, sizeof...(N)> trampolines(std::integer_sequence<unsigned, N...>) {
    return {trampoline<N>...};
}

template <unsigned... N>
constexpr std::array<GuestFn, sizeof...(N)> pass_on_trampolines(std::integer_sequence<unsigned, N...>) {
    return {pass_on_trampoline<N>...};
}

GuestFn trampoline_of(unsigned slot) {
    static constexpr auto table = trampolines(std::make_integer_sequence<unsigned, kSlots>{});
    return table[slot];
}

GuestFn pass_on_trampoline_of(unsigned slot) {
    static constexpr auto table = pass_on_trampolines(std::make_integer_sequence<unsigned, kSlots>{});
    return table[slot];
}

}  // namespace

ScopedFake::ScopedFake(GuestVa va, std::function<void()> fake) : va_(va), previous_(nullptr), slot_(kSlots) {
    for (unsigned i = 0; i < kSlots; ++i) {
        if (!g_slots[i].used) {
            slot_ = i;
            break;
        }
    }
    if (slot_ == kSlots) {
        ADD_FAILURE() << "more than " << kSlots << " fakes at once";
        return;
    }
    Slot& s = g_slots[slot_];
    s.used = true;
    s.owner = this;
    s.fake = std::move(fake);
    s.calls.store(0, std::memory_order_relaxed);
    previous_ = dispatch_replace(va, trampoline_of(slot_));
    if (dispatch_lookup(va) != trampoline_of(slot_)) ADD_FAILURE() << "no fake can stand at 0x" << std::hex << va;
}

ScopedFake::~ScopedFake() {
    if (slot_ == kSlots) return;
    // Fakes at one address may end in any order (a vector of them ends first to last). One that
    // a later fake stands over leaves the table alone and hands its previous routine to that
    // fake, so the last one to end puts back what was there before either.
    const GuestFn self = trampoline_of(slot_);
    ScopedFake* over = nullptr;
    if (dispatch_lookup(va_) != self) {
        for (Slot& s : g_slots)
            if (s.used && s.owner != this && s.owner->va_ == va_ && s.owner->previous_ == self) over = s.owner;
    }
    if (over)
        over->previous_ = previous_;
    else
        dispatch_replace(va_, previous_);
    g_slots[slot_].fake = nullptr;
    g_slots[slot_].owner = nullptr;
    g_slots[slot_].used = false;
}

GuestFn ScopedFake::previous() const {
    return previous_ == nullptr || slot_ == kSlots ? nullptr : pass_on_trampoline_of(slot_);
}

unsigned ScopedFake::calls() const {
    return slot_ == kSlots ? 0 : g_slots[slot_].calls.load(std::memory_order_relaxed);
}
