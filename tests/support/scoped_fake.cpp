#include "tests/support/scoped_fake.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <utility>

#include "host/core/dispatch.h"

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
    g_slots[N].fake();
}

template <unsigned... N>
constexpr std::array<GuestFn, sizeof...(N)> trampolines(std::integer_sequence<unsigned, N...>) {
    return {trampoline<N>...};
}

GuestFn trampoline_of(unsigned slot) {
    static constexpr auto table = trampolines(std::make_integer_sequence<unsigned, kSlots>{});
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

unsigned ScopedFake::calls() const {
    return slot_ == kSlots ? 0 : g_slots[slot_].calls.load(std::memory_order_relaxed);
}
