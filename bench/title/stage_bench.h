#pragma once
// What the benchmarks of the triangle pipelines' stages share: a current pipeline whose array
// set the stage under test works on, records over the benchmark's own storage, hand-over
// routines that answer that no stage follows, and the call of a stage routine (stage, second
// argument) as the stage body makes it.
#include <cstdint>

#include "bench/title/bench_window.h"
#include "host/core/translated.h"

GUEST_EXTERN(EngPipelineArraysReleaseUnused, 0x1BF363)
GUEST_EXTERN(EngPipelineArraysFree, 0x1BF51E)

namespace stage_bench {
inline constexpr GuestVa kStackTop = 0x00300000;
inline constexpr GuestVa kPipeline = 0x00400000, kSet = 0x00400100, kSlots = 0x00400400, kBindings = 0x00400440,
                         kBinding = 0x00400480, kStage = 0x00400500;
inline constexpr int32_t kNoArray = -1;

inline GuestVa rec(uint32_t i) { return kSet + 20 + 28 * i; }

inline void no_next_stage() {
    cpu.eax = 0;
    ret();
}
inline void release_set() {
    store32(kPipeline + 16, 1);
    ret();
}

// The hand-over routines above in place of the pipeline's, for a BenchStandIn.
inline constexpr BenchSlot kHandOverStandIns[] = {{gva::EngPipelineArraysReleaseUnused, no_next_stage},
                                                  {gva::EngPipelineArraysFree, release_set}};

// The run (under kHandOverStandIns): the pipeline current and running, its set of `records`
// records, slot s served by record s unless listed in `missing`, x87 control as given, the title
// constants `one`, `zero` and the byte scale.
inline void set_up_run(uint32_t records, uint16_t x87_control, int32_t missing = kNoArray) {
    bench_guest_window();
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = x87_control;
    guest_store<float>(0x2311C8, 1.0f);
    guest_store<float>(0x2311D8, 0.0f);
    guest_store<float>(0x2313B0, 255.0f);
    store32(0x3F3020, kPipeline);
    store32(0x3F3028, 1);
    store32(kPipeline + 20, kSet);
    store16(kSet + 2, static_cast<uint16_t>(records));
    store32(kSet + 4, kPipeline);
    store32(kSet + 8, kSlots);
    store32(kSet + 16, kBindings);
    for (uint32_t s = 0; s < records; ++s) {
        store32(kSlots + 4 * s, static_cast<int32_t>(s) == missing ? 0xFFFFFFFF : s);
        store32(kBindings + 4 * s, kBinding);
    }
}

// Record r over storage of the benchmark (never freed, written in place).
inline void own_storage(uint32_t r, GuestVa data, uint32_t stride, uint32_t capacity) {
    store16(rec(r), 7);
    store16(rec(r) + 2, static_cast<uint16_t>(stride));
    store32(rec(r) + 4, data);
    store32(rec(r) + 12, capacity);
}

// routine(stage, second) with the pipeline's set state as the stage finds it.
inline void run_stage(GuestVa routine, uint32_t second, int32_t set_state) {
    store32(kPipeline + 16, static_cast<uint32_t>(set_state));
    push32(second);
    push32(kStage);
    push32(0x00DEAD00);
    dispatch_lookup(routine)();
    pop_args(8);
}
}  // namespace stage_bench
