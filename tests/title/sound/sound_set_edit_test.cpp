/*
 * Checks the calls that look names up in a sound set and those that change it. Each test writes a
 * SetFile to bytes, has the title build a set from them in guest memory, then calls title
 * functions by address and reads the set's tables back from that memory. Out-of-memory cases use
 * the fixture's allocation counter: setting fail_at to a coming number makes that block fail, and
 * heap->live then shows what is still allocated.
 */
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_set_fixture.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
using SoundSetEditTest = SoundSetTest;
constexpr GuestVa kText = kScratch + 0x200;

// A slot is overwritten by the next call that uses it, so a name that must outlive other calls
// needs its own, as "crowd" has slot 1 in the id test.
GuestVa text(const std::string& s, uint32_t slot = 0) {
    put_text(kText + 0x100 * slot, s);
    return kText + 0x100 * slot;
}
// The table address is read from the set on each call, because adding entries can move the table;
// an entry address kept from before a change may be stale.
GuestVa wave_at(GuestVa set, uint32_t i) { return load32(set + kSetWaves) + i * kWaveEntryBytes; }
GuestVa sound_at(GuestVa set, uint32_t i) { return load32(set + kSetSounds) + i * kEntryBytes; }

TEST_F(SoundSetEditTest, LookupsIgnoreCaseAndTakeTheFirstMatch) {
    SetFile f = sample_set(5);
    f.sounds.push_back({0, "KICK", "", {}});  // a second sound of the same name
    f.ids = {0, 0, 0, 1, 0, 0, 0, 1};         // ids 3 and 7 map to "kick"
    const GuestVa set = create(write_set(f));
    ASSERT_NE(set, 0u);
    EXPECT_EQ(call_guest(gva::SndSetFindWave, {set, text("KICK01")}), wave_at(set, 0));
    EXPECT_EQ(call_guest(gva::SndSetFindWave, {set, text("kick")}), 0u);
    EXPECT_EQ(call_guest(gva::SndSetFindSound, {set, text("Kick")}), sound_at(set, 0));
    EXPECT_EQ(call_guest(gva::SndSetFindDef, {set, text("kick")}), load32(sound_at(set, 0)));
    // An id holds the sound's index plus one, and 0 means no sound. Ids 3 and 7 both hold 1, and
    // the lower id is returned.
    EXPECT_EQ(call_guest(gva::SndSetFindSoundId, {set, text("kick")}), 3u);
    EXPECT_EQ(call_guest(gva::SndSetFindSoundId, {set, text("crowd")}), 0xFFFFFFFFu) << "no id maps it";
    EXPECT_EQ(call_guest(gva::SndSetFindSoundId, {set, text("none")}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::SndSetWaveIsUsed, {set, text("KICK01")}), 1u);
    EXPECT_EQ(call_guest(gva::SndSetCallbackIsUsed, {set, text("onhit")}), 1u);
    EXPECT_EQ(call_guest(gva::SndSetCallbackIsUsed, {set, text("kick01")}), 0u) << "a wave step is no callback";
    // A disabled wave step does not count.
    store32(load32(load32(sound_at(set, 0)) + kDefSteps) + kStepKind, 0x81);
    // Kind 0x81 is the wave kind 1 with bit 0x80 set. The wave itself is still in the table, so
    // the 0 comes from the step alone.
    EXPECT_EQ(call_guest(gva::SndSetWaveIsUsed, {set, text("kick01")}), 0u);
    call_guest(gva::SndSetDestroy, {set});
    // A set without tables finds nothing.
    const GuestVa empty = kScratch + 0xC00;
    test_guest_clear(empty, kSetBytes);
    EXPECT_EQ(call_guest(gva::SndSetFindWave, {empty, text("a")}), 0u);
    EXPECT_EQ(call_guest(gva::SndSetFindSound, {empty, text("a")}), 0u);
    EXPECT_EQ(call_guest(gva::SndSetWaveIsUsed, {empty, text("a")}), 0u);
}

TEST_F(SoundSetEditTest, AssignIdGrowsTheMapAndClearsWhatItSkips) {
    SetFile f = sample_set(5);
    f.ids = {0, 0, 0, 0};
    const GuestVa set = create(write_set(f));
    const GuestVa crowd = text("crowd", 1);
    EXPECT_EQ(call_guest(gva::SndSetAssignId, {set, crowd, 10}), 10u);
    ASSERT_EQ(load32(set + kSetIdCount), 11u);
    for (uint32_t id = 0; id < 10; ++id) EXPECT_EQ(load32(load32(set + kSetIds) + 4 * id), 0u) << id;
    EXPECT_EQ(load32(load32(set + kSetIds) + 40), 3u);
    // Id 2 is already inside the map, so nothing grows. The result is the map's highest id, 11
    // entries less one, and not the id just assigned.
    EXPECT_EQ(call_guest(gva::SndSetAssignId, {set, text("kick"), 2}), 10u);
    EXPECT_EQ(load32(load32(set + kSetIds) + 8), 1u);
    // 0xFFFFFFFF asks for a new id at the end: the count was 11, so the id is 11 and its entry
    // lies at offset 44.
    EXPECT_EQ(call_guest(gva::SndSetAssignId, {set, crowd, 0xFFFFFFFF}), 11u) << "appended";
    EXPECT_EQ(load32(load32(set + kSetIds) + 44), 3u);
    EXPECT_EQ(call_guest(gva::SndSetAssignId, {set, text("none"), 1}), 0xFFFFFFFFu);
    // A map that cannot grow stays as it was.
    const GuestVa map = load32(set + kSetIds);
    fail_at = allocations + 1;
    EXPECT_EQ(call_guest(gva::SndSetAssignId, {set, crowd, 0xFFFFFFFF}), 0xFFFFFFFFu);
    // Id 0x40000000 would need 0x40000001 entries of 4 bytes, which wraps to 4 in 32 bits. Without
    // a refusal a tiny block would stand for a huge map.
    EXPECT_EQ(call_guest(gva::SndSetAssignId, {set, crowd, 0x40000000}), 0xFFFFFFFFu);
    EXPECT_EQ(load32(set + kSetIds), map);
    EXPECT_EQ(load32(set + kSetIdCount), 12u);
    call_guest(gva::SndSetDestroy, {set});
    EXPECT_TRUE(heap->live.empty());
}

TEST_F(SoundSetEditTest, WavesAreAddedOnceAndRemovedDownToAnEmptyTable) {
    SetFile f;
    f.version = 0;
    const GuestVa set = create(write_set(f));
    ASSERT_NE(set, 0u);
    EXPECT_EQ(call_guest(gva::SndSetAddWave, {set, text("Boom"), 1}), 0u);
    // The answer 2 means the name is already there in some spelling of its case; the count below
    // shows that no second entry was made.
    EXPECT_EQ(call_guest(gva::SndSetAddWave, {set, text("BOOM"), 0}), 2u);
    EXPECT_EQ(call_guest(gva::SndSetAddWave, {set, text("hiss"), 2}), 0u);
    ASSERT_EQ(load32(set + kSetWaveCount), 2u);
    EXPECT_EQ(text_at(load32(wave_at(set, 1) + kWaveEntryName)), "hiss");
    EXPECT_EQ(load32(wave_at(set, 1) + kWaveEntryFlags), 2u);
    EXPECT_EQ(call_guest(gva::SndSetRemoveWave, {set, text("nothing")}), 3u);
    EXPECT_EQ(call_guest(gva::SndSetRemoveWave, {set, text("boom")}), 0u);
    ASSERT_EQ(load32(set + kSetWaveCount), 1u);
    EXPECT_EQ(text_at(load32(wave_at(set, 0) + kWaveEntryName)), "hiss") << "moved down";
    EXPECT_EQ(call_guest(gva::SndSetRemoveWave, {set, text("HISS")}), 0u);
    EXPECT_EQ(load32(set + kSetWaveCount), 0u);
    EXPECT_NE(load32(set + kSetWaves), 0u) << "the block is kept";
    EXPECT_EQ(call_guest(gva::SndSetAddWave, {set, text("again"), 0}), 0u);
    EXPECT_EQ(load32(set + kSetWaveCount), 1u);
    // Out of memory: the grow, or the name copy, fails and nothing is added.
    for (unsigned step = 1; step <= 2; ++step) {
        // The failing number is relative to the current total, since earlier calls have raised it.
        // Step 1 hits this call's first block, step 2 its second.
        fail_at = allocations + step;
        EXPECT_EQ(call_guest(gva::SndSetAddWave, {set, text("more"), 0}), 1u) << step;
        EXPECT_EQ(load32(set + kSetWaveCount), 1u);
    }
    const GuestVa bare = kScratch + 0xC00;
    test_guest_clear(bare, kSetBytes);
    // A set with no wave table at all answers 1, not the 3 given for an unknown name.
    EXPECT_EQ(call_guest(gva::SndSetRemoveWave, {bare, text("x")}), 1u);
    call_guest(gva::SndSetDestroy, {set});
    EXPECT_TRUE(heap->live.empty());
}

TEST_F(SoundSetEditTest, AddSoundFromWaveBuildsAWaveStepAndAnEndStep) {
    SetFile f = sample_set(5);
    const GuestVa set = create(write_set(f));
    ASSERT_NE(set, 0u);
    // "crowd_loop" has a master buffer whose WAVE file loops 4 times from 100 to 900.
    const GuestVa buffer = kScratch + 0x1000, handle = kScratch + 0x1200;
    test_guest_clear(buffer, 0x400);
    store32(buffer + kBufferHandle, handle);
    storef32(buffer + kBufferSeconds, 2.5f);
    store32(handle + kHandleLoopStart, 100);
    store32(handle + kHandleLoopEnd, 900);
    store32(handle + kHandleLoopCount, 4);
    store32(wave_at(set, 1) + kWaveEntryBuffer, buffer);
    // Expected step values for each case. Without a buffer the wave plays once with no end delay.
    // A loop count of 4 takes start, restart and plays from the handle. A count of -1 means no
    // loop, so the step plays once from 0, yet the end delay is still the buffer's 2.5 seconds.
    struct Row {
        std::string wave;
        int32_t loop_count;
        uint32_t start, restart, plays;
        float end_delay;
    } rows[] = {{"Kick01", 0, 0, 0, 1, 0.0f}, {"crowd_loop", 4, 100, 900, 4, 2.5f}, {"crowd_loop", -1, 0, 0, 1, 2.5f}};
    // The sample has 5 ids and each row appends one, so the count goes 6, 7, 8. Removing the sound
    // after a row does not shrink the map.
    uint32_t ids = load32(set + kSetIdCount);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wave + " " + std::to_string(row.loop_count));
        store32(handle + kHandleLoopCount, static_cast<uint32_t>(row.loop_count));
        EXPECT_EQ(call_guest(gva::SndSetAddSoundFromWave, {set, text(row.wave), 0x5}), 0u);
        const GuestVa sound = call_guest(gva::SndSetFindSound, {set, text(row.wave)});
        ASSERT_NE(sound, 0u);
        const GuestVa def = load32(sound + kEntryDef);
        ASSERT_EQ(load32(def + kDefStepCount), 2u);
        const GuestVa s0 = load32(def + kDefSteps), s1 = s0 + kStepBytes;
        EXPECT_EQ(load32(s0 + kStepKind), 1u);
        EXPECT_EQ(text_at(load32(s0 + kStepName)), row.wave);
        EXPECT_EQ(load32(s0 + kStepLevel), 0x3F59999Au);
        EXPECT_EQ(loadf32(s0 + kStepPan), 0.0f);
        EXPECT_EQ(loadf32(s0 + kStepRatio), 1.0f);
        EXPECT_EQ(load32(s0 + kStepFlags), 5u);
        EXPECT_EQ(load32(s0 + kStepCount), row.plays);
        EXPECT_EQ(load32(s0 + kStepStart), row.start);
        EXPECT_EQ(load32(s0 + kStepRestart), row.restart);
        EXPECT_EQ(load32(s1 + kStepKind), 7u);
        EXPECT_EQ(loadf32(s1 + kStepDelay), row.end_delay);
        const GuestVa tmpl = load32(sound + kEntryTemplate);
        ASSERT_NE(tmpl, 0u);
        EXPECT_EQ(template_creates.back(), (std::vector<uint32_t>{kBank, set, def, 0}));
        EXPECT_EQ(load32(tmpl + kTemplateSet), set);
        // The template holds the index counted from 0, while the id map holds it plus one: index 3
        // is 3 here and 4 in the map.
        EXPECT_EQ(load32(tmpl + kTemplateIndex), (sound - load32(set + kSetSounds)) / kEntryBytes);
        EXPECT_EQ(load32(set + kSetIdCount), ++ids);
        EXPECT_EQ(load32(load32(set + kSetIds) + 4 * (ids - 1)), (sound - load32(set + kSetSounds)) / kEntryBytes + 1);
        // The next row makes the sound again.
        EXPECT_EQ(call_guest(gva::SndSetAddSoundFromWave, {set, text(row.wave), 0}), 1u);
        call_guest(gva::SndSetRemoveDef, {set, text(row.wave)});
    }
    // There is a sound "kick" but no wave of that name, so getting 1 and not 2 shows that the
    // check for an existing sound comes first.
    EXPECT_EQ(call_guest(gva::SndSetAddSoundFromWave, {set, text("kick"), 0}), 1u);
    EXPECT_EQ(call_guest(gva::SndSetAddSoundFromWave, {set, text("nowave"), 0}), 2u);
    // Out of memory at each allocation in turn: 3, and nothing of the new sound left behind.
    const size_t before = heap->live.size();
    const uint32_t sounds = load32(set + kSetSoundCount);
    for (unsigned n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        fail_at = allocations + n;
        const uint32_t r = call_guest(gva::SndSetAddSoundFromWave, {set, text("Kick01"), 0});
        if (r == 0) break;
        EXPECT_EQ(r, 3u);
        EXPECT_EQ(heap->live.size(), before);
        EXPECT_EQ(load32(set + kSetSoundCount), sounds);
    }
    call_guest(gva::SndSetDestroy, {set});
}
}  // namespace
