/*
 * Runs the guest's sound-set routines through call_guest and checks what they leave in guest
 * memory: the template instance of a sound, the buffer behind a wave, and the totals kept in the
 * set. Tests start from attach_sample, or in one case from a set described by hand, then change
 * the set and read its fields back. The fixture's buffers and voices show whether a teardown gave
 * back what was made. A template holds references on the buffers its steps use, so making or
 * dropping templates decides which buffers exist.
 */
#include <string>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_play_fixture.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
using SoundAttachTest = SoundPlayTest;
// One scratch area serves all name arguments, so each text() call overwrites the previous string
// and a guest call can take only one such name.
constexpr GuestVa kText = kScratch + 0x200;

GuestVa text(const std::string& s) {
    put_text(kText, s);
    return kText;
}

TEST_F(SoundAttachTest, ResidentSoundsGetTemplatesAndOnDemandOnesNone) {
    const GuestVa set = attach_sample();
    ASSERT_NE(set, 0u);
    EXPECT_EQ(load32(set + kSetBank), kBank);
    // In the sample, sounds 0 and 2 are resident and sound 1 is on demand.
    for (uint32_t i : {0u, 2u}) {
        const GuestVa t = tmpl_of(set, i);
        ASSERT_NE(t, 0u) << i;
        EXPECT_EQ(load32(t + kInstSet), set) << i;
        EXPECT_EQ(load32(t + kInstIndex), i) << i;
        // The template does not count as a use of itself; the count rises when it is cloned.
        EXPECT_EQ(load32(t + kInstUses), 0u) << i;
    }
    EXPECT_EQ(tmpl_of(set, 1), 0u);
    EXPECT_EQ(load32(buffer_of(set, 0) + kVoiceFlags), kVoiceRetain) << "a resident sound's buffer is kept";
    EXPECT_EQ(buffer_of(set, 1), 0u) << "only the on-demand sound uses b";
    call_guest(gva::SndSetDestroy, {set});
    EXPECT_TRUE(buffers.empty());
    EXPECT_TRUE(voices.empty());
}

TEST_F(SoundAttachTest, LoadWaveMakesMissingBuffersOfThatNameAndSumsTheStaticOnes) {
    SetFile f;
    // The name c appears three times in two spellings. The last one carries 1 and must come back
    // as a streamed voice, while the first two are static.
    f.waves = {{"c", 0}, {"C", 0}, {"d", 1}, {"c", 1}};
    // The leading 2 is the on-demand flag, so creating the set makes no template and therefore no
    // buffer.
    f.sounds = {{2, "later", "", {{1, "d", "", 0}, {1, "c", "", 0}}}};
    const GuestVa set = create(write_set(f));
    ASSERT_NE(set, 0u);
    EXPECT_TRUE(buffers.empty());
    call_guest(gva::SndSetLoadWave, {kBank, set, text("c")});
    EXPECT_NE(buffer_of(set, 0), 0u);
    EXPECT_NE(buffer_of(set, 1), 0u);
    EXPECT_EQ(load32(buffer_of(set, 3) + kVoiceFlags), kVoiceStreamed);
    EXPECT_EQ(load32(wave_of(set, 1) + kWaveEntryOwner), set);
    // Two static waves of 1000 bytes each, at indices 0 and 1.
    EXPECT_EQ(load32(set + kSetResidentBytes), 2000u) << "the streamed c is not counted";
    // The sum is made in float and widened afterwards, so it can be compared exactly with the
    // stored float.
    EXPECT_EQ(loadf32(set + kSetResidentSeconds), static_cast<double>(0.1f + 0.1f));
    // The on-demand sound got its template on the buffers there are (d's made for it).
    const GuestVa t = tmpl_of(set, 0);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(load32(t + kInstSet), set);
    EXPECT_EQ(load32(t + kInstIndex), 0u);
    // The step names c, which resolves to the first wave of that name, and the new template holds
    // the single reference.
    EXPECT_EQ(load32(buffer_of(set, 0) + kVoiceRefs), 1u);
    const size_t made = buffers.size();
    call_guest(gva::SndSetLoadWave, {kBank, set, text("C")});
    EXPECT_EQ(buffers.size(), made) << "every c has a buffer already";
    // The totals cover only what this call made. They are written anew, so they drop from 2000 to
    // 0 instead of staying.
    EXPECT_EQ(load32(set + kSetResidentBytes), 0u);
    EXPECT_EQ(loadf32(set + kSetResidentSeconds), 0.0);
    call_guest(gva::SndSetDestroy, {set});
    EXPECT_TRUE(buffers.empty());
}

TEST_F(SoundAttachTest, MarkOnDemandWavesStreamsTheWavesOfOnDemandSounds) {
    const GuestVa set = attach_sample();
    call_guest_v(gva::SndSetMarkOnDemandWaves, {set});
    const GuestVa two = load32(def_of(set, 1) + kDefSteps), one = load32(def_of(set, 0) + kDefSteps);
    EXPECT_EQ(load32(two + kStepFlags2) & 2, 2u);
    EXPECT_EQ(load32(two + kStepBytes + kStepFlags2) & 2, 2u);
    // Sound 0 also plays wave a, but the mark goes on the steps of on-demand sounds, not on every
    // step that uses the wave.
    EXPECT_EQ(load32(one + kStepFlags2) & 2, 0u);
    EXPECT_EQ(load32(wave_of(set, 0) + kWaveEntryFlags), 1u);
    EXPECT_EQ(load32(wave_of(set, 1) + kWaveEntryFlags), 1u);
}

TEST_F(SoundAttachTest, SetOnDemandStopsTheSetAndRebuildsOnlyForAPresentName) {
    const GuestVa set = attach_sample();
    // The old template address of sound 2 is kept so that a rebuild can be told from a template
    // left alone.
    const GuestVa playing = play(tmpl_of(set, 0), kAnySlot, 0, 0), kept_none = tmpl_of(set, 2);
    ASSERT_NE(playing, 0u);
    // An unknown name still returns 1, but nothing is stopped or rebuilt.
    EXPECT_EQ(call_guest(gva::SndSetSetOnDemand, {set, text("nothing"), 1}), 1u);
    EXPECT_EQ(active(), std::vector<GuestVa>{playing});
    EXPECT_EQ(tmpl_of(set, 2), kept_none);

    // Names match without regard to case, so this finds "one"; mode 1 sets flag 2 on its entry.
    EXPECT_EQ(call_guest(gva::SndSetSetOnDemand, {set, text("ONE"), 1}), 1u);
    EXPECT_TRUE(active().empty());
    EXPECT_EQ(load32(playing + kInstPrev), 0u) << "released, kept";
    EXPECT_EQ(load32(sound_entry(set, 0) + kEntryFlags), 2u);
    EXPECT_EQ(tmpl_of(set, 0), 0u);
    EXPECT_NE(tmpl_of(set, 2), 0u);
    EXPECT_NE(tmpl_of(set, 2), kept_none) << "rebuilt";
    EXPECT_TRUE(buffers.empty()) << "no resident sound uses a any more";
    // Mode 5 is neither 1 (on demand) nor 0 (resident), so the flag set above survives.
    EXPECT_EQ(call_guest(gva::SndSetSetOnDemand, {set, text("one"), 5}), 1u);
    EXPECT_EQ(load32(sound_entry(set, 0) + kEntryFlags), 2u) << "another mode keeps the flags";
    // Stopping the set did not free this instance, so the test has to.
    call_guest(gva::SndInstanceFree, {playing});
}

TEST_F(SoundAttachTest, ADetachedSetStaysDetached) {
    const GuestVa set = attach_sample();
    EXPECT_EQ(call_guest(gva::SndSetDetach, {set}), 0u);
    // A zero bank field is what marks the set as detached.
    EXPECT_EQ(load32(set + kSetBank), 0u);
    EXPECT_EQ(tmpl_of(set, 0), 0u);
    EXPECT_TRUE(buffers.empty());
    EXPECT_TRUE(voices.empty());
    // A second detach and a null set are both accepted and return 0.
    EXPECT_EQ(call_guest(gva::SndSetDetach, {set}), 0u);
    EXPECT_EQ(call_guest(gva::SndSetDetach, {0}), 0u);
    // Changing the policy of a detached set only changes its flag.
    EXPECT_EQ(call_guest(gva::SndSetSetOnDemand, {set, text("two"), 0}), 1u);
    EXPECT_EQ(load32(sound_entry(set, 1) + kEntryFlags), 0u);
    EXPECT_EQ(load32(set + kSetBank), 0u);
    EXPECT_EQ(tmpl_of(set, 1), 0u);
    // Building needs an attached set.
    call_guest(gva::SndSetBuildTemplates, {kBank, set});
    EXPECT_EQ(tmpl_of(set, 0), 0u);
}

TEST_F(SoundAttachTest, BuildAndDropTemplatesCoverOnDemandSoundsAndTheirBuffers) {
    const GuestVa set = attach_sample();
    call_guest(gva::SndSetBuildTemplates, {kBank, set});
    ASSERT_NE(tmpl_of(set, 1), 0u);
    EXPECT_EQ(load32(tmpl_of(set, 1) + kInstIndex), 1u);
    // Wave a is now held by the templates of sounds 0 and 1.
    EXPECT_EQ(load32(buffer_of(set, 0) + kVoiceRefs), 2u);
    call_guest(gva::SndSetDropTemplates, {set});
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(tmpl_of(set, i), 0u) << i;
    // A retained buffer would outlive its last reference, so the bit has to go before the
    // templates do.
    EXPECT_TRUE(buffers.empty()) << "the retain bit was cleared first";
    EXPECT_TRUE(voices.empty());
    EXPECT_EQ(call_guest(gva::SndSetDropTemplates, {0}), 0u);
}

TEST_F(SoundAttachTest, ReleasingTheLastUseDestroysTheTemplate) {
    const GuestVa set = attach_sample();
    call_guest(gva::SndSetBuildTemplates, {kBank, set});
    const GuestVa t = tmpl_of(set, 1);
    const GuestVa clone = call_guest(gva::SndInstanceClone, {t});
    EXPECT_EQ(load32(t + kInstUses), 1u) << "the clone's own use";
    // Stands in for a second clone: the first release goes from 2 to 1 and returns 0, the next
    // reaches zero, destroys the template and returns 1.
    store32(t + kInstUses, 2);
    EXPECT_EQ(call_guest(gva::SndSetReleaseTemplateUse, {clone}), 0u);
    EXPECT_EQ(load32(t + kInstUses), 1u);
    EXPECT_EQ(call_guest(gva::SndSetReleaseTemplateUse, {clone}), 1u);
    EXPECT_EQ(tmpl_of(set, 1), 0u);
    EXPECT_FALSE(live(t));
    EXPECT_EQ(buffer_of(set, 1), 0u) << "b was used by that template only";
    // The clone outlives the template it came from and is freed separately.
    call_guest(gva::SndInstanceFree, {clone});
    EXPECT_FALSE(live(clone));
}
}  // namespace
