// The instance's level setters and getters and the small readers of sound-set data.
#include <cstring>

#include "tests/support/guest_window.h"
#include "tests/title/sound/stream_fixture.h"
#include "title/sound/sound_voice.h"

using namespace snd;

namespace {
// Guest arguments are 32-bit words, so a float is passed by its bit pattern; memcpy copies it
// without a conversion.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
}  // namespace

// Works on an instance cleared by hand in scratch memory, with just its bank word filled in. The
// `applied` log takes the arguments of each reapplied level, so a test can tell a setter that
// touches the voices from one that merely stores a word.
class InstanceLevelTest : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        test_guest_clear(inst, kInstBytes);
        store32(inst + kInstBank, bank);
    }
    const GuestVa inst = kScratch + 0x4000;
};

TEST_F(InstanceLevelTest, SetLevelReappliesEveryVoiceInListOrder) {
    call_guest(gva::SndInstanceSetLevel, {inst, bits(0.5f)});
    EXPECT_EQ(loadf32(inst + kInstLevelA), 0.5f);
    // The voice list is still empty here, so the level is stored and nothing is reapplied.
    EXPECT_TRUE(applied.empty());
    const GuestVa v1 = kScratch + 0x5000, v2 = kScratch + 0x5400;
    store32(inst + kInstVoices, v1);
    store32(v1 + kVoiceNext, v2);
    store32(v2 + kVoiceNext, 0);
    call_guest(gva::SndInstanceSetLevel, {inst, bits(0.25f)});
    EXPECT_EQ(loadf32(inst + kInstLevelA), 0.25f);
    // Both voices get the bank taken from the instance's own word, in the order of the kVoiceNext
    // links, which end at 0.
    EXPECT_EQ(applied, (std::vector<std::vector<uint32_t>>{{bank, inst, v1}, {bank, inst, v2}}));
}

TEST_F(InstanceLevelTest, SettersStoreTheWordAndGettersPushIt) {
    // Rows four and five are two setters of the same field, so both are read back through
    // SndInstanceGetPan2.
    struct Row {
        GuestVa set, get;
        uint32_t field;
    };
    const Row rows[] = {{gva::SndInstanceSetPan, gva::SndInstanceGetPan, kInstPanA},
                        {gva::SndInstanceSetPitch, gva::SndInstanceGetPitch, kInstRatioA},
                        {gva::SndInstanceSetLevel2, gva::SndInstanceGetLevel2, kInstLevelB},
                        {gva::ObjSetField36, gva::SndInstanceGetPan2, kInstPanB},
                        {0x07A1E7, gva::SndInstanceGetPan2, kInstPanB},
                        {gva::SndInstanceSetPitch2, gva::SndInstanceGetPitch2, kInstRatioB}};
    float value = 1.5f;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.field);
        EXPECT_EQ(call_guest(r.set, {inst, bits(value)}), inst);
        EXPECT_EQ(loadf32(inst + r.field), value);
        EXPECT_EQ(call_guest_f(r.get, {inst}), value);
        // Each row gets a value of its own, from 1.5 to 6.5, so a word left by the row before
        // can't pass for the new one.
        value += 1.0f;
    }
    // a signalling NaN's word goes through unchanged (no float load)
    call_guest(gva::SndInstanceSetPan, {inst, 0x7F800001u});
    EXPECT_EQ(load32(inst + kInstPanA), 0x7F800001u);
    storef32(inst + kInstLevelA, -2.0f);
    EXPECT_EQ(call_guest_f(gva::SndInstanceGetLevel, {inst}), -2.0);
    // None of the setters above reapplies the voices; of the setters tested here,
    // SndInstanceSetLevel alone does that.
    EXPECT_TRUE(applied.empty());
}

TEST_F(InstanceLevelTest, SmallReaders) {
    const GuestVa rec = kScratch + 0x6000, inner = kScratch + 0x6100;
    // The float is reached through the pointer at rec + 4: 1.25 + 0.5 gives 1.75 at byte 60 of the
    // inner block.
    store32(rec + 4, inner);
    storef32(inner + 60, 1.25f);
    call_guest(gva::SndAddFloatAt60, {rec, bits(0.5f)});
    EXPECT_EQ(loadf32(inner + 60), 1.75f);

    // The answer is 1 when the record, its block and the word at block + 8 are all non-zero. The
    // calls below take these away one at a time, from the inside out.
    const GuestVa block = kScratch + 0x6200;
    store32(rec, block);
    store32(block + 8, 3);
    EXPECT_EQ(call_guest(gva::SndHasData, {rec}), 1u);
    store32(block + 8, 0);
    EXPECT_EQ(call_guest(gva::SndHasData, {rec}), 0u);
    store32(rec, 0);
    EXPECT_EQ(call_guest(gva::SndHasData, {rec}), 0u);
    EXPECT_EQ(call_guest(gva::SndHasData, {0}), 0u);
}

TEST_F(InstanceLevelTest, FindMatchingEntryTakesTheFirstMatch) {
    const GuestVa rec = kScratch + 0x6000, set = kScratch + 0x6400, entries = kScratch + 0x6800;
    test_guest_clear(rec, 0x400);
    store32(rec + kTemplateSet, set);
    store32(rec + kTemplateIndex, 9);
    store32(set + kSetSoundCount, 4);
    store32(set + kSetSounds, entries);
    const GuestVa words = kScratch + 0x6C00, tmpls = kScratch + 0x7000;
    // Entries 0, 2 and 3 carry the wanted index 9. Entry 0 drops out for want of a word and entry
    // 1 for its index, so the answer is entry 2's word, 0x102, and entry 3 isn't reached.
    const uint32_t keys[4] = {9, 3, 9, 9};
    for (uint32_t i = 0; i < 4; ++i) {
        store32(words + 4 * i, 0x100 + i);
        store32(tmpls + 0x200 * i + kTemplateIndex, keys[i]);
        store32(entries + kEntryBytes * i + kEntryDef, words + 4 * i);
        store32(entries + kEntryBytes * i + kEntryTemplate, tmpls + 0x200 * i);
    }
    store32(entries + kEntryDef, 0);  // entry 0 has no word: skipped
    EXPECT_EQ(call_guest(gva::SndFindMatchingEntry, {rec}), 0x102u);
    // No entry has index 5, so the answer is 0, the same as for a null record.
    store32(rec + kTemplateIndex, 5);
    EXPECT_EQ(call_guest(gva::SndFindMatchingEntry, {rec}), 0u);
    EXPECT_EQ(call_guest(gva::SndFindMatchingEntry, {0}), 0u);
}

TEST_F(InstanceLevelTest, SoundHasStreamedVoice) {
    const GuestVa set = kScratch + 0x6000, ids = kScratch + 0x6100, entries = kScratch + 0x6200,
                  group_ref = kScratch + 0x6400, group = kScratch + 0x6500, steps = kScratch + 0x6600;
    // Clears everything from the set to the steps, so entry 0 has no template and both steps start
    // without a voice.
    test_guest_clear(set, 0x1000);
    store32(set + kSetSoundCount, 2);
    store32(set + kSetSounds, entries);
    store32(set + kSetIdCount, 4);
    store32(set + kSetIds, ids);
    // The map holds entry numbers counted from one, 0 meaning none: id 1 leads to entry 1, id 2 to
    // entry 0, and id 3 to index 6, past the two entries.
    const uint32_t map[4] = {0, 2, 1, 7};
    for (uint32_t i = 0; i < 4; ++i) store32(ids + 4 * i, map[i]);
    store32(entries + kEntryBytes * 1 + kEntryTemplate, group_ref);
    store32(group_ref, group);
    store32(group + kDefStepCount, 2);
    store32(group + kDefSteps, steps);
    const GuestVa buffer_voice = kScratch + 0x7000, stream_voice = kScratch + 0x7400;
    store32(buffer_voice + kVoiceFlags, 0);
    store32(stream_voice + kVoiceFlags, kVoiceStreamed);
    EXPECT_EQ(call_guest(gva::SndSoundHasStreamedVoice, {set, 0}), 0u);  // id maps to none
    EXPECT_EQ(call_guest(gva::SndSoundHasStreamedVoice, {set, 2}), 0u);  // entry without a group
    EXPECT_EQ(call_guest(gva::SndSoundHasStreamedVoice, {set, 3}), 0u);  // entry past the count
    EXPECT_EQ(call_guest(gva::SndSoundHasStreamedVoice, {set, 1}), 0u);  // steps without voices
    store32(steps + kStepVoice, buffer_voice);
    EXPECT_EQ(call_guest(gva::SndSoundHasStreamedVoice, {set, 1}), 0u);
    // The streamed voice sits in the second step, after a buffered one, so the search has to go
    // through the steps and not stop at the first voice.
    store32(steps + kStepBytes + kStepVoice, stream_voice);
    EXPECT_EQ(call_guest(gva::SndSoundHasStreamedVoice, {set, 1}), 1u);
    // If this word were read, id 4 would reach entry 1, which now has a streamed voice, and the
    // answer would be 1.
    store32(ids + 4 * 4, 2);  // beyond the map: never read
    EXPECT_EQ(call_guest(gva::SndSoundHasStreamedVoice, {set, 4}), 0u);
    EXPECT_EQ(call_guest(gva::SndSoundHasStreamedVoice, {set, 0xFFFFFFFFu}), 0u);
    // The word less one in 32 bits, as the guest's decrement: 0x80000000 gives 0x7FFFFFFF, past the
    // count; 0 and 0xFFFFFFFF give negative indices.
    for (uint32_t w : {0x80000000u, 0u, 0xFFFFFFFFu}) {
        store32(ids + 4 * 1, w);
        EXPECT_EQ(call_guest(gva::SndSoundHasStreamedVoice, {set, 1}), 0u) << w;
    }
}
