// Sound sets from the input (the input is the set file) attached to a bank and played: every
// sound started by id and by name, the bank updated over a run of clock values (steps, loops,
// sub-sounds, ramps, callbacks and queues as the file gives them), then everything stopped and
// the set destroyed. The voice layer is a host model that keeps no sound. No block may stay
// allocated but the title's own leak (below), and no update may run away; any breach aborts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guest_fuzz.h"
#include "tests/fuzz/sound_fuzz.h"
#include "tests/support/guest_window.h"
#include "title/common/common_names.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_play.h"

using namespace snd;

namespace {
using namespace sound_fuzz;
constexpr GuestVa kStackTop = 0x00300000, kBankVa = 0x00500000, kSlotTable = 0x00510000, kQueues = 0x00520000;
constexpr uint32_t kReserved = 4, kUpdates = 24;

int g_calls = 0;
float g_now = 0.0f;

// The title's own runaway: a loop step jumps back to its label and the step after the label
// becomes current with its delay, so a loop right after its label (or after steps without
// delay) repeats without time passing, as often as its repeat count says (up to 2^32 times, for
// ever with count 0), all within one update; the guard of a body without delays does not catch
// it when the label itself has one. The title would hang on such a file. Past this many label
// searches in one input the search finds no label, as if the loop had run its course.
constexpr int kLabelSearches = 100000;
int g_label_searches = 0;
GuestFn g_find_step_back = nullptr;
void find_step_back_or_give_up() {
    if (++g_label_searches <= kLabelSearches) return g_find_step_back();
    ret_eax(0xFFFFFFFFu);
}

void fake_nothing() {
    ++g_calls;
    FUZZ_CHECK(g_calls < 1000000);  // an update that runs away
    ret_eax(0);
}
void fake_time() {
    fld(g_now);
    ret();
}
// The voice layer: buffers and voices are heap blocks; a voice plays until it is stopped.
void fake_buffer_create() { ret_eax(allocate(248)); }
void fake_voice_duplicate() {
    const GuestVa v = allocate(248);
    if (v != 0) std::memcpy(guest_memory_base + v, guest_memory_base + fuzz_arg(1), 248);
    ret_eax(v);
}
void fake_voice_release() {
    release_block(fuzz_arg(1));
    ret_eax(0);
}
void unlink_voice(GuestVa v) {
    const GuestVa prev = load32(v + kVoicePrev), next = load32(v + kVoiceNext);
    if (prev != 0) store32(prev + kVoiceNext, next);
    if (next != 0) store32(next + kVoicePrev, prev);
    store32(v + kVoicePrev, 0);
    store32(v + kVoiceNext, 0);
}
void fake_voice_stop() {
    unlink_voice(fuzz_arg(1));
    ret_eax(0);
}
void fake_voice_start() {
    const GuestVa inst = fuzz_arg(1), v = fuzz_arg(2);
    if (load32(v + kVoicePrev) != 0) unlink_voice(v);
    if (inst != 0) {
        const GuestVa head = load32(inst + kInstVoices);
        store32(v + kVoicePrev, inst + kInstVoiceNode);
        store32(v + kVoiceNext, head);
        if (head != 0) store32(head + kVoicePrev, v);
        store32(inst + kInstVoices, v);
    }
    ret_eax(0);
}
void fake_voice_status() {
    store32(fuzz_arg(0) + kVoiceFlags, load32(fuzz_arg(0) + kVoiceFlags) | kVoicePlaying);
    ret_eax(0);
}
void fake_in_list() {
    cpu.eax = 0;
    for (GuestVa i = load32(kBankVa + kBankActive); i != 0; i = load32(i + kInstNext)) {
        if (i == fuzz_arg(0)) cpu.eax = 1;
        FUZZ_CHECK(++g_calls < 1000000);
    }
    ret();
}

void set_up() {
    sound_fuzz::set_up(kStackTop);
    const std::pair<GuestVa, GuestFn> fakes[] = {
        {gva::EmptyStub, fake_nothing},
        {gva::TaskWait, fake_nothing},
        {gva::SndGetTime, fake_time},
        {gva::SndVoiceCreate, fake_buffer_create},
        {gva::SndVoiceDuplicate, fake_voice_duplicate},
        {gva::SndVoiceReleaseDuplicate, fake_voice_release},
        {gva::SndVoiceDestroy, fake_voice_release},
        {gva::SndVoiceStop, fake_voice_stop},
        {gva::SndVoicePause, fake_nothing},
        {gva::SndVoiceResume, fake_nothing},
        {gva::SndVoiceSetupFromDefinition, fake_nothing},
        {gva::SndVoiceStart, fake_voice_start},
        {gva::SndVoiceUpdateStatus, fake_voice_status},
        {gva::SndVoiceSetVolume, fake_nothing},
        {gva::SndVoiceSetPan, fake_nothing},
        {gva::SndVoiceSetPitch, fake_nothing},
        {gva::SndInstanceSetLevel, fake_nothing},
        {gva::SndInstanceInActiveList, fake_in_list},
    };
    for (const auto& [va, fn] : fakes) dispatch_replace(va, fn);
    g_find_step_back = dispatch_replace(gva::SndDefFindStepBack, find_step_back_or_give_up);
    storef32(kNotPaused, 0.0f);
    storef32(kLoopMinDelay, 0.001f);
    storef64(kRampMinimum, 0.001);
    const GuestVa actions[] = {kActionStartWave, kActionStopWave, kActionRamp, kActionCallback,
                               kActionNone,      kActionLoop,     kActionEnd,  kActionSubSound};
    for (uint32_t k = 0; k < 8; ++k) store32(kStepActions + 4 * k, actions[k]);
}

// The blocks still live, less the title's own leak: the update takes the next instance before
// it runs the current one's steps, so when a step deletes that next instance (a sub-sound that
// displaces it from its slot) the update goes on to run the deleted instance's steps, and a ramp
// step there makes a record linked into the deleted instance, which nothing frees again.
int live_blocks_the_title_would_free() {
    int live = 0;
    for (const auto& [b, block] : g_blocks) {
        if (block.freed) continue;
        if (block.size == kRampBytes) {
            const auto inst = g_blocks.find(load32(b + kRampInstance));
            if (inst != g_blocks.end() && inst->second.freed && inst->second.freed < block.made) continue;
        }
        ++live;
    }
    return live;
}

// A bank with its reserved slots' queues, as the voice layer makes it.
void make_bank() {
    std::memset(guest_memory_base + kBankVa, 0, 1880);
    std::memset(guest_memory_base + kSlotTable, 0, kSlotCount * kSlotBytes);
    store32(kBankVa + kBankReserved, kReserved);
    store32(kBankVa + kBankSlots, kSlotTable);
    for (uint32_t i = 0; i < kReserved; ++i) {
        const GuestVa queue = kQueues + 16 * i, entries = kQueues + 0x100 + 32 * kRequestBytes * i;
        store32(queue + kQueueEntries, entries);
        store32(queue + kQueueCapacity, 32);
        store32(queue + kQueueWrite, 0);
        store32(queue + kQueueRead, 0);
        store32(kSlotTable + i * kSlotBytes + kSlotQueue, queue);
    }
    for (uint32_t o : {kBankLevelA, kBankRatioA, kBankLevelB, kBankRatioB}) storef32(kBankVa + o, 1.0f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (!take_input(data, size)) return 0;
    g_calls = 0;
    g_label_searches = 0;
    g_now = 0.0f;
    make_bank();
    const GuestVa set = fuzz_call(gva::SndSetLoadFile, {kBankVa, kName});
    if (set == 0) {
        FUZZ_CHECK(g_live_blocks == 0);
        return 0;
    }
    const uint32_t ids = load32(set + kSetIdCount), sounds = load32(set + kSetSoundCount);
    for (uint32_t id = 0; id < ids && id < 64; ++id) {
        fuzz_call(gva::SndSetPlay, {set, id, kAnySlot, 0, kInstDeleteOnStop});
        fuzz_call(gva::SndSetQueue, {set, id, id % (kReserved + 1)});
    }
    for (uint32_t i = 0; i < sounds && i < 64; ++i) {
        const GuestVa def = load32(load32(set + kSetSounds) + i * kEntryBytes + kEntryDef);
        if (def == 0 || load32(def + kDefName) == 0) continue;
        fuzz_call(gva::SndSetPlayByName, {set, load32(def + kDefName), i % kReserved, 1, kInstDeleteOnStop});
    }
    for (uint32_t n = 0; n < kUpdates; ++n) {
        fuzz_call(gva::SndBankUpdate, {kBankVa});
        g_now += 0.125f;
    }
    // Everything stops (every sound here deletes itself when it stops); one late update lets
    // the bank's own ramps run out.
    for (uint32_t i = 0; i < kReserved; ++i) fuzz_call(gva::SndSlotStop, {kBankVa, i});
    fuzz_call(gva::SndBankStopAll, {kBankVa});
    g_now = 3e38f;
    fuzz_call(gva::SndBankUpdate, {kBankVa});
    FUZZ_CHECK(load32(kBankVa + kBankRamps) == 0);
    fuzz_call(gva::SndSetDestroy, {set});
    FUZZ_CHECK(load32(kBankVa + kBankActive) == 0);
    FUZZ_CHECK(live_blocks_the_title_would_free() == 0);
    return 0;
}
