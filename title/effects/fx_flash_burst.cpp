// The flash bursts of the kits: a child that takes the colour of its age and grows, throws one or
// two bursts of copies of other kinds at one age and ends at age 10. Its init stops it and sends
// it upwards; the updates never touch the velocity.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kFlashRecord = 0x2357C0, kFlashColours = 0x2357D0, kFlashRise = 0x23120C, kFlashGrowth = 0x23EDCC;
constexpr float kFlashSize = 10.0f;

// Up to two bursts, each a kind and a count (count 0: none), taken in turn at one age.
struct FlashBurst {
    GuestVa colours;
    int32_t burst_age;
    uint32_t kinds[2], counts[2];
};

void flash_burst_update(Routine& rt, const FlashBurst& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    fx::colour_by_age(o, m.colours, age);
    fx::add_title_float(rt, o + kChildSize, kFlashGrowth);
    if (age == m.burst_age) {
        for (unsigned i = 0; i < 2; ++i)
            if (m.counts[i] != 0) fx::take_clones(rt, o, m.kinds[i], m.counts[i], self);
    }
    if (age >= 10) fx::mark_dead(rt, o, self);
    frame_leave();
    ret();
}

constexpr FlashBurst k118988{kFlashColours, 4, {2, 0}, {25, 0}}, k117520{0x234F9C, 2, {3, 6}, {35, 40}};
}  // namespace
}  // namespace guest

// Stopped (the velocity slot's four words zeroed), then sent up by F[0x23120C].
GUEST_FUNCTION(FxFlashBurstInit, 0x118942) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kFlashRecord);
    fx::colour_by_age(o, kFlashColours, 0);
    store32(o + kChildSize, f32_bits(kFlashSize));
    fx::stop(*this, o, gva::FxFlashBurstInit);
    fx::add_title_float(*this, o + fx::kChildVelY, kFlashRise);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxFlashBurstUpdate, 0x118988) {
    guest::flash_burst_update(*this, guest::k118988, gva::FxFlashBurstUpdate);
}
GUEST_FUNCTION(FxFlashDoubleBurstUpdate, 0x117520) {
    guest::flash_burst_update(*this, guest::k117520, gva::FxFlashDoubleBurstUpdate);
}
