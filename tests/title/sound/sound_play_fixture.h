#pragma once
// Fixture of the template, playback and slot tests: sets parsed by the set loader, the real
// templates, a recording voice model (master buffers and duplicates from the test heap, each able
// to fail; stops unlink as the voice layer does), a bank with a slot table and the reserved
// slots' queues, a settable clock, and counted bank updates.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "tests/title/sound/sound_set_fixture.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_play.h"

// The routine built at va put back over a fake for as long as it lives, without taking one of
// the few fake slots.
class RealRoutine {
public:
    RealRoutine(GuestVa va, GuestFn routine);
    ~RealRoutine();
    RealRoutine(const RealRoutine&) = delete;
    RealRoutine& operator=(const RealRoutine&) = delete;

private:
    GuestVa va_;
    GuestFn previous_;
};

class SoundVoiceTest : public SoundSetTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<std::unique_ptr<RealRoutine>> real;
    GuestVa sound_entry(GuestVa s, uint32_t i) const { return load32(s + snd::kSetSounds) + i * snd::kEntryBytes; }
    GuestVa tmpl_of(GuestVa s, uint32_t i) const { return load32(sound_entry(s, i) + snd::kEntryTemplate); }
    GuestVa def_of(GuestVa s, uint32_t i) const { return load32(sound_entry(s, i) + snd::kEntryDef); }
    GuestVa wave_of(GuestVa s, uint32_t i) const { return load32(s + snd::kSetWaves) + i * snd::kWaveEntryBytes; }
    GuestVa buffer_of(GuestVa s, uint32_t i) const { return load32(wave_of(s, i) + snd::kWaveEntryBuffer); }
    GuestVa step_of(GuestVa inst, uint32_t i) const { return load32(inst + snd::kInstStep) + i * snd::kStepBytes; }

    bool fail_buffer = false;
    unsigned duplicates = 0, fail_duplicate_at = 0;
    std::set<GuestVa> buffers;
    std::map<GuestVa, GuestVa> voices;  // live duplicate -> its source
    uint32_t buffer_bytes = 1000;       // data size and duration of new master buffers
    float buffer_seconds = 0.1f;
};

// Sets attached for real to a bank at kBank with R reserved slots (each with its queue of 32),
// and the clock at `now`.
class SoundPlayTest : public SoundVoiceTest {
protected:
    void SetUp() override;
    void make_bank(int32_t reserved);
    GuestVa slot(uint32_t i) const { return load32(kBank + snd::kBankSlots) + i * snd::kSlotBytes; }
    GuestVa occupant(uint32_t i) const { return load32(slot(i) + snd::kSlotInstance); }
    // The set of the fixture: waves "a" and streamed "b"; sounds "one" (a, end), on-demand "two"
    // (a, b) and "none" (end), attached to the bank; ids 0, 1, 2 name them, id 3 nothing.
    GuestVa attach_sample();
    GuestVa play(GuestVa tmpl, uint32_t slot, int32_t priority, uint32_t flags) {
        return call_guest(gva::SndTemplatePlay, {tmpl, slot, static_cast<uint32_t>(priority), flags});
    }
    bool live(GuestVa block) const { return heap->live.count(block) != 0; }
    // Links voice at the head of the instance's sounding list, as a voice start does.
    void link_voice(GuestVa inst, GuestVa voice);
    std::vector<GuestVa> active() const;

    float now = 10.0f;
    unsigned updates = 0;
    std::vector<GuestVa> messages;  // the format of each debug message
    struct VoiceCall {
        GuestVa routine, bank, voice;
    };
    std::vector<VoiceCall> voice_calls;  // stops, pauses, resumes and setups in order
};

// The sample set attached: "one" and "none" have templates ("two" is on demand).
class SoundSampleTest : public SoundPlayTest {
protected:
    void SetUp() override {
        SoundPlayTest::SetUp();
        set = attach_sample();
        ASSERT_NE(set, 0u);
        one = tmpl_of(set, 0);
        none = tmpl_of(set, 2);
    }
    GuestVa set = 0, one = 0, none = 0;
};
