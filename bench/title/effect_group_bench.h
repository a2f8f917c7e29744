#pragma once
// The guest side of the effect benchmark pairs: a fresh effect group over fresh pools, and the
// check that its particles hold the bits of the plain C++ particles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/title/bench_window.h"
#include "bench/title/effect_step_host.h"
#include "host/core/translated.h"
#include "title/effects/effects_names.h"

// Both pools chained afresh and the first group record taken and cleared, as the title clears a
// group it takes: another benchmark of the same program may have left the record holding a
// chain of particles that the fresh pool now hands out again (which would make the group's chain
// a loop). The group gets `def` and `flags` and becomes the current group; the particle template
// at `templ` is cleared, for the caller to write what its particles start with.
inline GuestVa bench_effect_group(GuestVa stack_top, GuestVa def, uint16_t flags, GuestVa templ) {
    using namespace effects;
    bench_guest_window();
    cpu.esp = stack_top;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
    store32(kChildFreeHead, kChildRecords);
    store32(kGroupFreeHead, kGroupRecords);
    bench_call(gva::InitEffectSystem, {});
    const GuestVa g = bench_call(gva::TakeGroupObject, {kGroupBytes});
    for (uint32_t b = 0; b < kGroupBytes; b += 4) store32(g + b, 0);
    for (uint32_t b = 0; b < kChildBytes; b += 4) store32(templ + b, 0);
    store16(g + kGroupFlags, flags);
    store32(g + kGroupDef, def);
    store32(kCurrentGroup, g);
    return g;
}

// Whether the particles of group `g`, in the order of its chain, hold the bits of `host[at(i)]`
// for the i-th of them (the live ones of `host`, as many as the chain has); a difference is the
// benchmark's error.
template <typename At>
bool bench_effect_group_matches(benchmark::State& state, GuestVa g, const std::vector<HostParticle>& host, At at) {
    using namespace effects;
    uint32_t i = 0, live = 0;
    for (const HostParticle& p : host) live += p.dead ? 0 : 1;
    char msg[160];
    for (GuestVa c = load32(g + kGroupFirst); c != 0; c = load32(c + kChildNext), ++i) {
        if (i >= host.size()) break;
        const HostParticle& p = host[at(i)];
        const uint32_t guest[] = {load32(c + kChildPos), load32(c + kChildPos + 4), load32(c + kChildPos + 8),
                                  load32(c + kChildVel), load32(c + kChildVel + 4), load32(c + kChildVel + 8),
                                  load16(c + kChildAngle), load16(c + kChildAge), load32(c + kChildMeasure),
                                  load32(c + kChildSize), load32(c + kChildColour), load32(c + kChildFrame)};
        const uint32_t plain[] = {f32_bits(p.pos[0]), f32_bits(p.pos[1]), f32_bits(p.pos[2]),
                                  f32_bits(p.vel[0]), f32_bits(p.vel[1]), f32_bits(p.vel[2]),
                                  static_cast<uint16_t>(p.angle), static_cast<uint16_t>(p.age), f32_bits(p.measure),
                                  f32_bits(p.size), p.colour, p.frame};
        static const char* const kField[] = {"x", "y", "z", "vx", "vy", "vz", "angle",
                                             "age", "measure", "size", "colour", "frame"};
        for (uint32_t k = 0; k < std::size(guest); ++k) {
            if (guest[k] == plain[k]) continue;
            std::snprintf(msg, sizeof msg, "particle %u %s: guest %08x, plain %08x", i, kField[k], guest[k], plain[k]);
            state.SkipWithError(msg);
            return false;
        }
    }
    if (i != live) {
        std::snprintf(msg, sizeof msg, "%u guest particles, %u plain ones live", i, live);
        state.SkipWithError(msg);
        return false;
    }
    return true;
}
