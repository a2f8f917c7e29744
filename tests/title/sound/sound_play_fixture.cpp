/*
 * Lets the real template and attach routines run over faked voices, in two layers. The first
 * installs the template routines and keeps a record of buffers and of voice duplicates, with
 * switches that make either fail. The second adds the attach routines, an empty bank and a clock
 * the test sets, and logs the calls made on voices. The fakes read their arguments from the guest
 * stack and answer in eax or on the floating-point stack.
 */
#include "tests/title/sound/sound_play_fixture.h"

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "title/common/common_names.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_names.h"

using namespace snd;

namespace guest {
void SndTemplateCreate();
void SndTemplateDestroy();
void SndSetAttach();
void SndSetDetach();
}  // namespace guest

namespace {
// Skips the return address at esp: argument 0 is at esp + 4 and argument 2 at esp + 12. It holds
// until ret() moves esp, so the fakes read their arguments before that.
uint32_t sarg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }
constexpr GuestVa kSlotTable = 0x00580000;
}  // namespace

// dispatch_replace hands back the routine it displaced, which the destructor puts back.
// Replacements of the same address must therefore be undone newest first.
RealRoutine::RealRoutine(GuestVa va, GuestFn routine) : va_(va), previous_(dispatch_replace(va, routine)) {}
RealRoutine::~RealRoutine() { dispatch_replace(va_, previous_); }

void SoundVoiceTest::SetUp() {
    SoundSetTest::SetUp();
    real.push_back(std::make_unique<RealRoutine>(gva::SndTemplateCreate, guest::SndTemplateCreate));
    real.push_back(std::make_unique<RealRoutine>(gva::SndTemplateDestroy, guest::SndTemplateDestroy));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndVoiceCreate, [this] {
        // A refused buffer answers 0 and leaves no record; a made one is cleared before its flags,
        // length and seconds are set.
        answer_eax(fail_buffer ? 0 : heap->allocate(248));
        if (cpu.eax != 0) {
            test_guest_clear(cpu.eax, 248);
            store32(cpu.eax + kVoiceFlags, sarg(2));
            store32(cpu.eax + kBufferBytes, buffer_bytes);
            storef32(cpu.eax + kBufferSeconds, buffer_seconds);
            buffers.insert(cpu.eax);
        }
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndVoiceDuplicate, [this] {
        // Refused calls count too, so a test picks the next duplicate with duplicates + 1. As the
        // count starts from 1, a fail_duplicate_at of 0 refuses nothing.
        answer_eax(++duplicates == fail_duplicate_at ? 0 : heap->allocate(248));
        if (cpu.eax != 0) {
            for (uint32_t o = 0; o < 248; o += 4) store32(cpu.eax + o, load32(sarg(1) + o));
            voices[cpu.eax] = sarg(1);
        }
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndVoiceReleaseDuplicate, [this] {
        // erase answers 1 just for a voice on record, so a second release of the same voice fails
        // the test.
        EXPECT_EQ(voices.erase(sarg(1)), 1u) << "released twice or never made";
        heap->live.erase(sarg(1));
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndVoiceDestroy, [this] {
        EXPECT_EQ(buffers.erase(sarg(1)), 1u);
        heap->live.erase(sarg(1));
        ret();
    }));
}

// Takes the replacements out one by one from the back, since clearing the vector wouldn't promise
// that order, and does so before the base is torn down.
void SoundVoiceTest::TearDown() {
    while (!real.empty()) real.pop_back();
    SoundSetTest::TearDown();
}

void SoundPlayTest::SetUp() {
    SoundVoiceTest::SetUp();
    real.push_back(std::make_unique<RealRoutine>(gva::SndSetAttach, guest::SndSetAttach));
    real.push_back(std::make_unique<RealRoutine>(gva::SndSetDetach, guest::SndSetDetach));
    mark_fakes.clear();  // the debug messages are logged with their formats below
    storef32(kNotPaused, 0.0f);
    make_bank(4);
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndGetTime, [this] {
        // A floating-point result is returned on the x87 stack, so the time is pushed there and
        // not put in eax.
        fld(now);
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::EmptyStub, [this] {
        messages.push_back(sarg(0));
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndBankUpdate, [this] {
        EXPECT_EQ(sarg(0), kBank);
        ++updates;
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndInstanceInActiveList, [] {
        // Answers 0 first; the walk over the active list turns it into 1 when it meets the
        // instance.
        answer_eax(0);
        for (GuestVa i = load32(kBank + kBankActive); i != 0; i = load32(i + kInstNext))
            if (i == sarg(0)) answer_eax(1);
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndVoiceStop, [this] {
        voice_calls.push_back({gva::SndVoiceStop, sarg(0), sarg(1)});
        // Both links are read before any is changed. The first voice's prev is an address inside
        // its instance (see link_voice), so taking it out needs no special case for the list head.
        const GuestVa v = sarg(1), prev = load32(v + kVoicePrev), next = load32(v + kVoiceNext);
        if (prev != 0) store32(prev + kVoiceNext, next);
        if (next != 0) store32(next + kVoicePrev, prev);
        // With both links cleared, stopping the voice again leaves its old neighbours alone.
        store32(v + kVoicePrev, 0);
        store32(v + kVoiceNext, 0);
        answer_eax(0);
        ret();
    }));
    for (GuestVa routine : {gva::SndVoicePause, gva::SndVoiceResume}) {
        // The routine is captured by value because the loop variable is gone by the time the fake
        // runs.
        fakes.push_back(std::make_unique<ScopedFake>(routine, [this, routine] {
            voice_calls.push_back({routine, sarg(0), sarg(1)});
            answer_eax(0);
            ret();
        }));
    }
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndVoiceSetupFromDefinition, [this] {
        voice_calls.push_back({gva::SndVoiceSetupFromDefinition, sarg(0), sarg(2)});
        answer_eax(0);
        ret();
    }));
}

// Clears the bank and its whole slot table, then gives the first `reserved` slots a queue of their
// own; the other slots keep a null queue.
void SoundPlayTest::make_bank(int32_t reserved) {
    test_guest_clear(kBank, 1880);
    test_guest_clear(kSlotTable, kSlotCount * kSlotBytes);
    store32(kBank + kBankReserved, static_cast<uint32_t>(reserved));
    store32(kBank + kBankSlots, kSlotTable);
    for (int32_t i = 0; i < reserved; ++i) {
        const GuestVa queue = heap->allocate(16);
        // SndQueueInit takes the queue in ecx and the 32 on the stack, so the call is set up by
        // hand. Restoring esp afterwards keeps the guest stack level on each turn of the loop.
        const uint32_t esp0 = cpu.esp;
        cpu.ecx = queue;
        push32(32);
        push32(kTestReturn);
        enter_guest(gva::SndQueueInit, esp0);
        cpu.esp = esp0;
        store32(kSlotTable + static_cast<uint32_t>(i) * kSlotBytes + kSlotQueue, queue);
    }
}

GuestVa SoundPlayTest::attach_sample() {
    SetFile f;
    f.waves = {{"a", 0}, {"b", 1}};
    SetStep wave_a{1, "A", "", 0, 0, 3};
    wave_a.delay = 64;  // 0.25 s
    SetStep wave_b{1, "b", "", 0, 0, 5};
    SetStep end{7, "", "", 0};
    f.sounds = {{0, "one", "", {wave_a, end}}, {2, "two", "", {wave_a, wave_b}}, {0, "none", "", {end}}};
    f.ids = {1, 2, 3, 0};
    return create(write_set(f));
}

// Puts the voice at the head, so the voice linked last comes first. Its prev is the node inside
// the instance and not 0, which is what lets the SndVoiceStop fake update the head.
void SoundPlayTest::link_voice(GuestVa inst, GuestVa voice) {
    const GuestVa head = load32(inst + kInstVoices);
    store32(voice + kVoicePrev, inst + kInstVoiceNode);
    store32(voice + kVoiceNext, head);
    if (head != 0) store32(head + kVoicePrev, voice);
    store32(inst + kInstVoices, voice);
}

// Follows the kInstNext links from the bank's head, so the order of the result is the list's own.
std::vector<GuestVa> SoundPlayTest::active() const {
    std::vector<GuestVa> out;
    for (GuestVa i = load32(kBank + kBankActive); i != 0; i = load32(i + kInstNext)) out.push_back(i);
    return out;
}
