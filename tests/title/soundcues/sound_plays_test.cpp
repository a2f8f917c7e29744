/*
 * Checks the routines that play, prepare or queue a sound, either by sound id or by group and
 * offset, and what they pass on to the engine. Tables of Play rows let one test body run over
 * several routines, comparing the recorded engine call with the words that went in. A lookup turns
 * the id or group into a bank object and a sound number, and a failed lookup must answer 0 without
 * reaching the engine. PlaySfx adds a step in front, turning the sound setting into a level. The
 * last test covers two small query routines outside this path.
 */
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/common/common_names.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/soundcues_names.h"

using namespace cuefix;

namespace {

// A play of the layer: the routine, its own words after the id (or the group and offset), and the
// engine routine it reaches, which takes the same words after (bank object, sound number).
struct Play {
    const char* name;
    GuestVa routine;
    // Raw 32-bit argument words; a float goes in as its bit pattern, so 0.25f is passed as
    // 0x3E800000. The number of words also decides how the play helpers make the call.
    std::vector<uint32_t> words;
    GuestVa engine;
};
const Play kById[] = {
    {"PlayCue", gva::PlayCue, {0xFFFF, 60, f32_bits(0.25f), 1}, gva::SndSetPlayWithLevel},
    {"CreateCueInstance", gva::CreateCueInstance, {3, 14, 0x11}, gva::SndSetPrepare},
    {"QueueCueOnSlot", gva::QueueCueOnSlot, {2}, gva::SndSetQueue},
};

class SoundPlaysTest : public SoundCuesTest {
protected:
    // Chooses the call by the number of words, so a row must have 4, 3 or 1 of them; the default
    // branch passes only the first.
    uint32_t play(const Play& r, uint32_t id) {
        switch (r.words.size()) {
            case 4: return call_guest(r.routine, {id, r.words[0], r.words[1], r.words[2], r.words[3]});
            case 3: return call_guest(r.routine, {id, r.words[0], r.words[1], r.words[2]});
            default: return call_guest(r.routine, {id, r.words[0]});
        }
    }
};

TEST_F(SoundPlaysTest, PlaysByIdReachTheEngineOnlyForAPlayableId) {
    // Each row breaks one condition. 5814 is one past the last id, and in both bad-id rows bank 17
    // is loaded, so only the id can cause the refusal.
    struct Case {
        const char* what;
        uint32_t id;
        bool sound, loaded;
    } refused[] = {
        {"sound off", 40, false, true},
        {"id -1", 0xFFFFFFFFu, true, true},
        {"id 5814", 5814, true, true},
        {"bank not loaded", 40, true, false},
    };
    for (const Play& r : kById) {
        for (const Case& c : refused) {
            calls.clear();
            c.sound ? sound_on() : sound_off();
            // Maps id 40 to bank 17 and sound number 9; the bank is deliberately not the id, so
            // the lookup has to go through the table.
            set_sound_id(40, 17, 9);
            set_bank(17, c.loaded ? bank_object(17) : 0);
            EXPECT_EQ(play(r, c.id), 0u) << r.name << ": " << c.what;
            EXPECT_EQ(count(r.engine), 0u) << r.name << ": " << c.what;
        }
    }
}

// The engine gets the bank object and the id's sound number (sign-extended), then the caller's
// own words unchanged; id 5813 and bank 311 are the last ones accepted.
TEST_F(SoundPlaysTest, PlaysByIdHandTheBankObjectTheSoundNumberAndTheCallersWords) {
    sound_on();
    set_bank(311, bank_object(311));
    set_bank(0, bank_object(0));
    set_sound_id(5813, 311, 1234);
    // The number -2 must arrive as 0xFFFFFFFE; a lookup that did not extend the sign would hand
    // over a different word.
    set_sound_id(0, 0, -2);
    for (const Play& r : kById) {
        for (const auto& [id, object, number] :
             {std::tuple{5813u, bank_object(311), 1234u}, std::tuple{0u, bank_object(0), 0xFFFFFFFEu}}) {
            calls.clear();
            const uint32_t result = play(r, id);
            const std::vector<Call> engine = calls_of(r.engine);
            ASSERT_EQ(engine.size(), 1u) << r.name;
            // The routine passes the engine's answer back unchanged.
            EXPECT_EQ(result, engine[0].answer) << r.name;
            EXPECT_NE(result, 0u) << r.name;
            EXPECT_EQ(engine[0].arg[0], object) << r.name;
            EXPECT_EQ(engine[0].arg[1], number) << r.name;
            // The object and number take engine arguments 0 and 1, so the caller's word k arrives
            // at 2 + k.
            for (size_t k = 0; k < r.words.size(); ++k) EXPECT_EQ(engine[0].arg[2 + k], r.words[k]) << r.name << " word " << k;
        }
    }
    // A play the engine refuses answers 0.
    refuse_plays = true;
    EXPECT_EQ(call_guest(gva::PlayCue, {5813, 0xFFFF, 10, f32_bits(1.0f), 1}), 0u);
}

// PlaySfx works out the level from the sound setting before anything else (also with sound
// off) and plays at it through PlayCue.
TEST_F(SoundPlaysTest, PlaySfxPlaysAtTheLevelOfTheSoundSetting) {
    answer_float(gva::VolumeStepToLevel, 0.375f);
    // The setting is signed: stored as the word for -30, it must reach the level routine as -30.0f
    // and not as a large positive number.
    store32(kSoundSetting, static_cast<uint32_t>(-30));
    sound_off();
    EXPECT_EQ(call_guest(gva::PlaySfx, {40, 1, 10, 1}), 0u);
    ASSERT_EQ(count(gva::VolumeStepToLevel), 1u);
    EXPECT_EQ(calls_of(gva::VolumeStepToLevel)[0].argf(0), -30.0f);
    EXPECT_EQ(count(gva::SndSetPlayWithLevel), 0u);

    // From here id 40 resolves to bank 40 and sound number 40, as the checks on the engine call
    // show.
    sound_ready();
    calls.clear();
    const uint32_t inst = call_guest(gva::PlaySfx, {40, 0xFFFF, 50, 1});
    ASSERT_NE(inst, 0u);
    EXPECT_EQ(order(), (std::vector<GuestVa>{gva::VolumeStepToLevel, gva::SndSetPlayWithLevel}));
    const Call play = calls_of(gva::SndSetPlayWithLevel)[0];
    EXPECT_EQ(play.arg[0], bank_object(40));
    EXPECT_EQ(play.arg[1], 40u);
    EXPECT_EQ(play.arg[2], 0xFFFFu);
    EXPECT_EQ(play.arg[3], 50u);
    // The level is slipped in between the caller's second and third words: 0xFFFF and 50 arrive as
    // arguments 2 and 3, the level as 4 and the final 1 as 5.
    EXPECT_EQ(play.argf(4), 0.375f);
    EXPECT_EQ(play.arg[5], 1u);
    // The answer is the guest address of the new instance, so its fields can be read straight from
    // it.
    EXPECT_EQ(load32(inst + snd::kInstIndex), 40u);
    EXPECT_EQ(load32(inst + snd::kInstFlags), 1u);
}

TEST_F(SoundPlaysTest, PlaySfxTakesTheLevelRulesAnswer) {
    sound_ready();
    store32(kSoundSetting, 80);
    call_guest(gva::PlaySfx, {7, 1, 10, 1});
    // Worked out in double and rounded to float once at the end, since the comparison is exact and
    // rounding at each step could differ in the last bit.
    const float level = static_cast<float>(1.0 - 2.0 * static_cast<double>(kLevelPerStep));
    EXPECT_EQ(calls_of(gva::SndSetPlayWithLevel).at(0).argf(4), level);
    // A float result left on the x87 stack would leave its top away from 0 and shift the registers
    // for later code.
    EXPECT_EQ(cpu.x87_top, 0u);
}

// The group routines: only group -1 passes, whose entry lies in front of the table the pointer
// names; offsets outside first..last play nothing.
const Play kByGroup[] = {
    {"PlayGroupSound", gva::PlayGroupSound, {0xFFFF, 15, 1}, gva::SndSetPlay},
    {"CreateGroupSoundInstance", gva::CreateGroupSoundInstance, {4, 20, 0}, gva::SndSetPrepare},
    {"QueueGroupSoundOnSlot", gva::QueueGroupSoundOnSlot, {1}, gva::SndSetQueue},
};

class SoundGroupsTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        sound_on();
        // Groups -2 to 2 all get the same usable record, bank 6 with sounds 10 to 14, so a refused
        // group is refused for its number and not for missing data.
        for (int32_t g : {-1, 0, 1, 2, -2}) set_group(kTable, g, 6, 10, 14);
        set_bank(6, bank_object(6));
    }
    uint32_t play(const Play& r, uint32_t group, uint32_t offset) {
        if (r.words.size() == 3) return call_guest(r.routine, {group, offset, r.words[0], r.words[1], r.words[2]});
        return call_guest(r.routine, {group, offset, r.words[0]});
    }
    // Starts 0x100 bytes into the scratch area to leave room for the records of groups -1 and -2,
    // which lie in front of the table.
    static constexpr GuestVa kTable = kScratch + 0x100;
};

TEST_F(SoundGroupsTest, OnlyGroupMinusOnePlaysAndOnlyWithinItsRange) {
    for (const Play& r : kByGroup) {
        for (uint32_t group : {0u, 1u, 2u, 0xFFFFFFFEu, 0x80000000u}) {
            calls.clear();
            EXPECT_EQ(play(r, group, 0), 0u) << r.name << " group " << static_cast<int32_t>(group);
            EXPECT_EQ(count(r.engine), 0u);
        }
        // The sound number is first plus offset: 10 + 0 = 10 and 10 + 4 = 14, the two ends of the
        // range.
        for (const auto& [offset, number] : {std::pair{0u, 10u}, std::pair{4u, 14u}}) {
            calls.clear();
            EXPECT_NE(play(r, 0xFFFFFFFFu, offset), 0u) << r.name;
            const std::vector<Call> engine = calls_of(r.engine);
            ASSERT_EQ(engine.size(), 1u) << r.name;
            EXPECT_EQ(engine[0].arg[0], bank_object(6));
            EXPECT_EQ(engine[0].arg[1], number);
            for (size_t k = 0; k < r.words.size(); ++k) EXPECT_EQ(engine[0].arg[2 + k], r.words[k]) << r.name;
        }
        // Offset 5 gives 15, past the last sound, and -1 gives 9, before the first. 0x7FFFFFFF +
        // 10 wraps to 0x80000009, negative as a signed number, so a check against the last sound
        // alone would let it through.
        for (uint32_t offset : {5u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
            calls.clear();
            EXPECT_EQ(play(r, 0xFFFFFFFFu, offset), 0u) << r.name << " offset " << static_cast<int32_t>(offset);
            EXPECT_EQ(count(r.engine), 0u);
        }
    }
}

TEST_F(SoundGroupsTest, GroupsNeedSoundTheTableAndALoadedBankButTheCountNeedsNoSound) {
    // Takes away sound, the bank and the table pointer one at a time, restoring each before the
    // next. Calls are not cleared in between, so the single count at the end covers all three
    // refusals.
    for (const Play& r : kByGroup) {
        sound_off();
        EXPECT_EQ(play(r, 0xFFFFFFFFu, 1), 0u) << r.name;
        sound_on();
        set_bank(6, 0);
        EXPECT_EQ(play(r, 0xFFFFFFFFu, 1), 0u) << r.name;
        set_bank(6, bank_object(6));
        store32(kGroupTablePointer, 0);
        EXPECT_EQ(play(r, 0xFFFFFFFFu, 1), 0u) << r.name;
        store32(kGroupTablePointer, kTable);
        EXPECT_EQ(count(r.engine), 0u) << r.name;
    }
    sound_off();
    // Both ends count: 14 - 10 + 1 = 5.
    EXPECT_EQ(call_guest(gva::SoundGroupCount, {0xFFFFFFFFu}), 5u);
    for (uint32_t group : {0u, 1u, 0xFFFFFFFEu}) EXPECT_EQ(call_guest(gva::SoundGroupCount, {group}), 0u);
    // With a null table pointer even group -1 has no entry to read, and the count is 0.
    store32(kGroupTablePointer, 0);
    EXPECT_EQ(call_guest(gva::SoundGroupCount, {0xFFFFFFFFu}), 0u);
}

TEST_F(SoundCuesTest, TheCounterAndTheZeroStubAnswerWithSoundOnOrOff) {
    // Uses the base fixture, where sound is still off, so the first call must answer 0 without
    // asking the engine although the word already holds 17.
    store32(kSoundObjectRecord + 1872, 17);
    EXPECT_EQ(call_guest(gva::SoundObjectCounter, {}), 0u);
    EXPECT_EQ(count(gva::SndBankGetBufferBytes), 0u);
    sound_on();
    EXPECT_EQ(call_guest(gva::SoundObjectCounter, {}), 17u);
    EXPECT_EQ(calls_of(gva::SndBankGetBufferBytes).at(0).arg[0], kSoundObjectRecord);
    // Results come back in eax, so a nonzero value is put there first; the 0 must then be set by
    // the routine and cannot be left over from before.
    cpu.eax = 5;
    EXPECT_EQ(call_guest(gva::SoundReturnZero, {}), 0u);
}
}  // namespace
