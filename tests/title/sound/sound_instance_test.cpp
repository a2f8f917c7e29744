/*
 * Builds a set of three sounds and follows templates and clones from creation to destruction. A
 * template takes a master buffer for each wave it plays and duplicates a voice from it; a clone
 * duplicates the template's voices and copies its definition. The tests watch the buffers'
 * reference counts, the fixture's record of live voices and the test heap, to see that each
 * release gives back what was taken. The last test makes allocations, voices and buffers fail in
 * turn.
 */
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_play_fixture.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
// The set's sounds "one" (a, end), "two" (a, b) and "none" (end), built into templates by hand.
class SoundInstanceTest : public SoundVoiceTest {
protected:
    void SetUp() override {
        SoundVoiceTest::SetUp();
        SetFile f;
        f.waves = {{"a", 0}, {"b", 1}};
        // The step says "A" and the wave is called "a": names match whatever their case, as the
        // tests that find wave 0's buffer behind this step show.
        SetStep wave_a{1, "A", "label", 0, 0, 3};
        SetStep wave_b{1, "b", "", 0, 0, 5};
        SetStep end{7, "", "", 0};
        f.sounds = {{0, "one", "second", {wave_a, end}}, {0, "two", "", {wave_a, wave_b}}, {0, "none", "", {end}}};
        set = create(write_set(f));
        ASSERT_NE(set, 0u);
    }
    GuestVa def(uint32_t i) const { return def_of(set, i); }
    GuestVa wave(uint32_t i) const { return wave_of(set, i); }
    GuestVa buffer(uint32_t i) const { return buffer_of(set, i); }
    GuestVa make(uint32_t i, uint32_t flags) { return call_guest(gva::SndTemplateCreate, {kBank, set, def(i), flags}); }
    GuestVa step(GuestVa inst, uint32_t i) const { return step_of(inst, i); }

    GuestVa set = 0;
};

TEST_F(SoundInstanceTest, WithoutWaveStepsTemplatesAndClonesHaveNoVoicesAndTheSixParameters) {
    const GuestVa tmpl = make(2, 0);
    ASSERT_NE(tmpl, 0u);
    // Four words with values other than zero, so the checks on the clone show that they are copied
    // and not just cleared.
    store32(tmpl + kInstSlot, 9);
    store32(tmpl + kInstPriority, 4);
    store32(tmpl + kInstSet, set);
    store32(tmpl + kInstIndex, 2);
    const GuestVa clone = call_guest(gva::SndInstanceClone, {tmpl});
    ASSERT_NE(clone, 0u);
    for (GuestVa inst : {tmpl, clone}) {
        EXPECT_EQ(loadf32(inst + kInstLevelA), 1.0);
        EXPECT_EQ(loadf32(inst + kInstPanA), 0.0);
        EXPECT_EQ(loadf32(inst + kInstRatioA), 1.0);
        EXPECT_EQ(loadf32(inst + kInstLevelB), 1.0);
        EXPECT_EQ(loadf32(inst + kInstPanB), 0.0);
        EXPECT_EQ(loadf32(inst + kInstRatioB), 1.0);
        EXPECT_EQ(load32(inst + kInstVoices), 0u);
    }
    EXPECT_TRUE(voices.empty());
    EXPECT_EQ(load32(clone + kInstSlot), 9u);
    EXPECT_EQ(load32(clone + kInstPriority), 4u);
    EXPECT_EQ(load32(clone + kInstSet), set);
    EXPECT_EQ(load32(clone + kInstIndex), 2u);
    // The clone has its own copy of the definition, so freeing one doesn't take the other's steps
    // away.
    EXPECT_NE(load32(clone + kInstDef), def(2));
    EXPECT_EQ(load32(load32(clone + kInstDef) + kDefStepCount), 1u);
    EXPECT_EQ(load32(step(clone, 0) + kStepKind), kStepEnd);
    // Deleting the instance the bank update works on clears its word.
    store32(kCurrentInstance, clone);
    call_guest(gva::SndInstanceDelete, {clone});
    EXPECT_EQ(load32(kCurrentInstance), 0u);
    // Template first, then set; after both the heap is empty, the clone's blocks included.
    call_guest(gva::SndTemplateDestroy, {tmpl});
    call_guest(gva::SndSetDestroy, {set});
    EXPECT_TRUE(heap->live.empty());
}

TEST_F(SoundInstanceTest, TemplatesShareAMasterBufferThatTheLastDestructionWithoutRetainFrees) {
    const GuestVa one = make(0, kInstOnDemand), two = make(1, kInstOnDemand);
    ASSERT_NE(one, 0u);
    ASSERT_NE(two, 0u);
    // The set word is filled in by hand after creation and before the templates are destroyed.
    for (GuestVa t : {one, two}) store32(t + kInstSet, set);
    ASSERT_NE(buffer(0), 0u);
    // Both sounds play wave a, so one buffer is shared at count 2. Wave b belongs to "two" alone.
    EXPECT_EQ(load32(buffer(0) + kVoiceRefs), 2u);
    EXPECT_EQ(load32(buffer(0) + kVoiceFlags), 0u);
    EXPECT_EQ(load32(buffer(1) + kVoiceFlags), kVoiceStreamed) << "wave b is streamed";
    EXPECT_EQ(load32(wave(0) + kWaveEntryOwner), set);
    // `voices` maps each duplicate to what it was made from, here the master buffer.
    EXPECT_EQ(voices[load32(step(one, 0) + kStepVoice)], buffer(0));
    // The 3 is the last value given to wave_a in SetUp.
    EXPECT_EQ(load32(load32(step(one, 0) + kStepVoice) + kVoiceStepCount), 3u);
    call_guest(gva::SndTemplateDestroy, {one});
    // The count goes from 2 to 1, which keeps the shared buffer; the second destruction frees it
    // along with wave b's.
    EXPECT_EQ(load32(buffer(0) + kVoiceRefs), 1u);
    call_guest(gva::SndTemplateDestroy, {two});
    EXPECT_EQ(buffer(0), 0u);
    EXPECT_EQ(buffer(1), 0u);
    EXPECT_TRUE(buffers.empty());
    EXPECT_TRUE(voices.empty());
}

TEST_F(SoundInstanceTest, RetainKeepsBuffersUntilClearKeep) {
    // Without kInstOnDemand the buffer is made with kVoiceRetain. It then outlives its template at
    // count 1, while the template's voice is released.
    GuestVa t = make(0, 0);
    store32(t + kInstSet, set);
    EXPECT_EQ(load32(buffer(0) + kVoiceFlags), kVoiceRetain);
    call_guest(gva::SndTemplateDestroy, {t});
    ASSERT_NE(buffer(0), 0u);
    EXPECT_EQ(load32(buffer(0) + kVoiceRefs), 1u);
    EXPECT_TRUE(voices.empty());
    t = make(0, 0);
    store32(t + kInstSet, set);
    // The kept buffer is used again: the new template raises its count from 1 to 2.
    EXPECT_EQ(load32(buffer(0) + kVoiceRefs), 2u);
    call_guest_v(gva::SndTemplateClearKeep, {t});
    // The flag goes from the template's own voice. Destroying the template then lowers the count
    // from 2 to 1, so the buffer is still there.
    EXPECT_EQ(load32(load32(step(t, 0) + kStepVoice) + kVoiceFlags), 0u);
    call_guest(gva::SndTemplateDestroy, {t});
    ASSERT_NE(buffer(0), 0u);
    EXPECT_EQ(load32(buffer(0) + kVoiceRefs), 1u);
}

TEST_F(SoundInstanceTest, ACloneDuplicatesStringsAndVoicesAndDropsTheSecondName) {
    const GuestVa tmpl = make(0, kInstOnDemand);
    ASSERT_NE(tmpl, 0u);
    const GuestVa clone = call_guest(gva::SndInstanceClone, {tmpl});
    ASSERT_NE(clone, 0u);
    const GuestVa d = load32(clone + kInstDef);
    EXPECT_NE(load32(def(0) + kDefName2), 0u);
    EXPECT_EQ(load32(d + kDefName2), 0u);
    EXPECT_NE(load32(d + kDefName), load32(def(0) + kDefName));
    EXPECT_EQ(text_at(load32(d + kDefName)), "one");
    EXPECT_NE(load32(step(clone, 0) + kStepName), load32(step(tmpl, 0) + kStepName));
    EXPECT_EQ(text_at(load32(step(clone, 0) + kStepArg)), "label");
    // A clone's voice is duplicated from the template's voice, not from the master buffer.
    EXPECT_EQ(voices[load32(step(clone, 0) + kStepVoice)], load32(step(tmpl, 0) + kStepVoice));
    call_guest(gva::SndInstanceFree, {clone});
    EXPECT_EQ(voices.size(), 1u) << "only the template's voice is left";
}

// Every allocation and every voice of a creation or a clone fails once in turn: what the
// operation took is given back, and the set's buffers and counts are as before.
TEST_F(SoundInstanceTest, AFailureAtAnyPointFreesWhatTheOperationTook) {
    const GuestVa keep = make(0, kInstOnDemand);  // holds wave a's buffer at count 1
    ASSERT_NE(keep, 0u);
    const size_t blocks = heap->live.size();
    // n counts from the allocations made so far: 1 fails the next one, 2 the one after, and so on.
    // The loop ends at the first creation that succeeds, when n has passed the last allocation, so
    // it needs no fixed count.
    for (unsigned n = 1;; ++n) {
        fail_at = allocations + n;
        const GuestVa t = make(1, kInstOnDemand);
        // Switched off at once, so that the clean-up and the next round don't run into the
        // failure.
        fail_at = 0;
        if (t != 0) {
            store32(t + kInstSet, set);
            call_guest(gva::SndTemplateDestroy, {t});
            break;
        }
        EXPECT_EQ(heap->live.size(), blocks) << n;
    }
    for (unsigned n = 1; n <= 2; ++n) {  // the first, then the second voice refused
        fail_duplicate_at = duplicates + n;
        EXPECT_EQ(make(1, kInstOnDemand), 0u) << n;
        fail_duplicate_at = 0;
        EXPECT_EQ(heap->live.size(), blocks) << n;
        // Wave a's buffer was there before, so a failed creation must give back its reference and
        // leave the count at the 1 that `keep` holds.
        EXPECT_EQ(load32(buffer(0) + kVoiceRefs), 1u) << n;
        EXPECT_EQ(buffer(1), 0u) << n << ": the buffer it made is destroyed";
    }
    // Wave a already has a buffer through `keep`, so the refusal meets wave b, the one that needs
    // a new buffer.
    fail_buffer = true;
    EXPECT_EQ(make(1, kInstOnDemand), 0u);
    fail_buffer = false;
    EXPECT_EQ(heap->live.size(), blocks);
    EXPECT_EQ(load32(buffer(0) + kVoiceRefs), 1u);
    // Clones.
    for (unsigned n = 1;; ++n) {
        fail_at = allocations + n;
        const GuestVa c = call_guest(gva::SndInstanceClone, {keep});
        fail_at = 0;
        if (c != 0) {
            call_guest(gva::SndInstanceDelete, {c});
            break;
        }
        EXPECT_EQ(heap->live.size(), blocks) << n;
    }
    // `keep` has a single voice, so one refusal covers every voice of its clone.
    fail_duplicate_at = duplicates + 1;
    EXPECT_EQ(call_guest(gva::SndInstanceClone, {keep}), 0u);
    EXPECT_EQ(heap->live.size(), blocks);
    EXPECT_EQ(voices.size(), 1u);
}
}  // namespace
