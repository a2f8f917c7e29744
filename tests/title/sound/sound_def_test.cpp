/*
 * Exercises sound definitions in guest memory: growing and shrinking a definition's step array,
 * storing definitions in a set by name, and setting and reading the fields of a step. Definitions
 * own their step array and strings on the guest heap, so tests that free everything end by
 * checking that no block is live. Failures are forced by setting fail_at to the number of a coming
 * allocation. Step addresses are worked out afresh through step_at, because inserting and removing
 * may move the array.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_set_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
using SoundDefTest = SoundSetTest;
constexpr GuestVa kText = kScratch + 0x200, kOut = kScratch + 0x800;

// Slots are 0x100 bytes apart, so texts that one call needs together must use different slots;
// slot 0 is overwritten by the next default call.
GuestVa text(const std::string& s, uint32_t slot = 0) {
    put_text(kText + 0x100 * slot, s);
    return kText + 0x100 * slot;
}
// The array's address is loaded anew each time; an address kept across an insert or a remove could
// be stale.
GuestVa step_at(GuestVa def, uint32_t i) { return load32(def + kDefSteps) + i * kStepBytes; }
bool zeroed(GuestVa at, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (load8(at + i) != 0) return false;
    return true;
}
// Guest arguments are 32-bit words, so a float is passed by its bit pattern rather than converted
// to an integer.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST_F(SoundDefTest, StepsAreInsertedAndRemovedInPlace) {
    const GuestVa def = call_guest(gva::SndDefCreate, {text("d")});
    ASSERT_NE(def, 0u);
    EXPECT_EQ(load32(def + kDefStepCount), 0u);
    // A new definition has no steps but already has an array.
    ASSERT_NE(load32(def + kDefSteps), 0u);
    EXPECT_EQ(call_guest(gva::SndDefInsertStep, {def, 0}), 0u);
    ASSERT_EQ(load32(def + kDefStepCount), 1u);
    EXPECT_TRUE(zeroed(step_at(def, 0), kStepBytes));
    store32(step_at(def, 0) + kStepKind, 5);
    EXPECT_EQ(call_guest(gva::SndDefInsertStep, {def, 1}), 0u) << "at count: appended";
    store32(step_at(def, 1) + kStepKind, 7);
    // Inserting at 1 with two steps present pushes the step of kind 7 to index 2 and leaves a
    // cleared step in the gap.
    EXPECT_EQ(call_guest(gva::SndDefInsertStep, {def, 1}), 0u);
    EXPECT_TRUE(zeroed(step_at(def, 1), kStepBytes));
    EXPECT_EQ(load32(step_at(def, 2) + kStepKind), 7u) << "moved up";
    store32(step_at(def, 1) + kStepKind, 5);
    // The label must come from the guest heap, since the definition takes it over and frees it
    // with the step.
    store32(step_at(def, 1) + kStepName, call_guest(gva::SndStrDup, {text("label")}));
    // Searches: kinds compared whole, starts beyond the list give -1.
    EXPECT_EQ(call_guest(gva::SndDefFindStep, {def, 0, 5}), 0u);
    EXPECT_EQ(call_guest(gva::SndDefFindStep, {def, 1, 5}), 1u);
    EXPECT_EQ(call_guest(gva::SndDefFindStep, {def, 2, 5}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::SndDefFindStep, {def, 3, 7}), 0xFFFFFFFFu);
    // Backwards from 2 the search passes the 7 and stops at index 1; from 0 it sees only a 5. A
    // start of 3 equals the count and is already outside.
    EXPECT_EQ(call_guest(gva::SndDefFindStepBack, {def, 2, 5}), 1u);
    EXPECT_EQ(call_guest(gva::SndDefFindStepBack, {def, 0, 7}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::SndDefFindStepBack, {def, 3, 7}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::SndDefFindStepBack, {def, 0xFFFFFFFF, 5}), 0xFFFFFFFFu);
    // A grow that fails leaves the definition as it was.
    fail_at = allocations + 1;
    EXPECT_EQ(call_guest(gva::SndDefInsertStep, {def, 0}), 1u);
    EXPECT_EQ(load32(def + kDefStepCount), 3u);

    // This removes the labelled step, whose string has to go with it for the heap to be empty at
    // the end.
    EXPECT_EQ(call_guest(gva::SndDefRemoveStep, {def, 1}), 0u);
    ASSERT_EQ(load32(def + kDefStepCount), 2u);
    EXPECT_EQ(load32(step_at(def, 1) + kStepKind), 7u) << "moved down";
    EXPECT_EQ(call_guest(gva::SndDefRemoveStep, {def, 1}), 0u);
    EXPECT_EQ(call_guest(gva::SndDefRemoveStep, {def, 0}), 0u);
    EXPECT_EQ(load32(def + kDefStepCount), 0u);
    ASSERT_NE(load32(def + kDefSteps), 0u) << "the array is kept";
    // Even with a count of 0 there is room for one step, and it is cleared.
    EXPECT_TRUE(zeroed(load32(def + kDefSteps), kStepBytes));
    call_guest_v(gva::SndDefFree, {def});
    EXPECT_TRUE(heap->live.empty());
    // Creation that cannot finish frees what it made.
    for (unsigned n = 1; n <= 3; ++n) {
        fail_at = allocations + n;
        EXPECT_EQ(call_guest(gva::SndDefCreate, {text("d")}), 0u) << n;
        EXPECT_TRUE(heap->live.empty());
    }
}

// The steps after the removed one are count - 1 - index in 32 bits, as the guest's subtractions
// give them: a count word of 0x80000000 moves 0x7FFFFFFF steps (the byte count wrapping too), a
// count of 0 or 0xFFFFFFFF moves none; the count goes down by one, wrapping.
TEST_F(SoundDefTest, RemoveStepCountsTheLaterStepsInThirtyTwoBits) {
    std::vector<uint32_t> moved;  // the byte count of each move
    // The fake only logs the size and returns the destination, as memmove does. Nothing is copied,
    // so counts that would run far beyond the array can be tried.
    fakes.push_back(std::make_unique<ScopedFake>(gva::CrtMemmove, [&moved] {
        moved.push_back(load32(cpu.esp + 12));
        answer_eax(load32(cpu.esp + 4));
        ret();
    }));
    const GuestVa def = call_guest(gva::SndDefCreate, {text("d")});
    ASSERT_NE(def, 0u);
    // These inserts call the fake as well, which is why the log is cleared before each case.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(call_guest(gva::SndDefInsertStep, {def, 0}), 0u);
    struct Case {
        uint32_t count, index;
        std::vector<uint32_t> moved;
        uint32_t count_after;
    };
    // Worked through: 3 - 1 - 1 = 1 step is moved. For a count of 0, 0 - 1 - 0 gives 0xFFFFFFFF,
    // negative when signed, so nothing is moved. The expected byte counts are unsigned products
    // and wrap just as the guest's do.
    const Case cases[] = {
        {0x80000000u, 0, {0x7FFFFFFFu * kStepBytes}, 0x7FFFFFFFu},
        {0x80000000u, 1, {0x7FFFFFFEu * kStepBytes}, 0x7FFFFFFFu},
        {0, 0, {}, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0, {}, 0xFFFFFFFEu},
        {3, 1, {kStepBytes}, 2},
    };
    for (const Case& c : cases) {
        moved.clear();
        store32(def + kDefStepCount, c.count);
        fail_at = allocations + 1;  // the shrink is refused: the array stays as it is
        // The answer 1 reports the refused shrink, yet the move and the lower count have already
        // taken effect.
        EXPECT_EQ(call_guest(gva::SndDefRemoveStep, {def, c.index}), 1u);
        EXPECT_EQ(moved, c.moved) << c.count << " " << c.index;
        EXPECT_EQ(load32(def + kDefStepCount), c.count_after) << c.count << " " << c.index;
    }
}

TEST_F(SoundDefTest, PutDefReplacesByNameAndCopiesDeeply) {
    const GuestVa set = create(write_set(sample_set(5)));
    ASSERT_NE(set, 0u);
    // The third entry, index 2, holds the definition that is cloned and later replaced.
    const GuestVa crowd = load32(load32(set + kSetSounds) + 2 * kEntryBytes + kEntryDef);
    const GuestVa def = call_guest(gva::SndDefClone, {crowd});
    ASSERT_NE(def, 0u);
    // Differing name addresses show that the clone has its own strings and can be edited without
    // touching the set.
    EXPECT_NE(load32(def + kDefName), load32(crowd + kDefName));
    EXPECT_EQ(text_at(load32(def + kDefName2)), "c");
    // The definition owns its name, so the old string is freed before the pointer is overwritten;
    // otherwise the final heap check would find it.
    call_guest(gva::SndFree, {load32(def + kDefName)});
    store32(def + kDefName, call_guest(gva::SndStrDup, {text("CROWD")}));
    EXPECT_EQ(call_guest(gva::SndSetPutDef, {def, set}), 0u);
    EXPECT_EQ(load32(set + kSetSoundCount), 3u) << "replaced, not added";
    const GuestVa stored = load32(load32(set + kSetSounds) + 2 * kEntryBytes + kEntryDef);
    EXPECT_EQ(text_at(load32(stored + kDefName)), "CROWD");
    // The set keeps a copy of its own. The caller still owns def, goes on renaming it and has to
    // free it.
    EXPECT_NE(stored, def);
    call_guest(gva::SndFree, {load32(def + kDefName)});
    store32(def + kDefName, call_guest(gva::SndStrDup, {text("new")}));
    EXPECT_EQ(call_guest(gva::SndSetPutDef, {def, set}), 0u);
    ASSERT_EQ(load32(set + kSetSoundCount), 4u);
    // A name not found in the set is appended: with three entries before, the new one is at index
    // 3, with no template and no flags.
    const GuestVa added = load32(set + kSetSounds) + 3 * kEntryBytes;
    EXPECT_EQ(text_at(load32(load32(added + kEntryDef) + kDefName)), "new");
    EXPECT_EQ(load32(added + kEntryTemplate), 0u);
    EXPECT_EQ(load32(added + kEntryFlags), 0u);
    call_guest(gva::SndFree, {load32(def + kDefName)});
    store32(def + kDefName, call_guest(gva::SndStrDup, {text("newer")}));
    // The very first allocation of the put fails, and the set must still have 4 entries
    // afterwards.
    fail_at = allocations + 1;
    EXPECT_EQ(call_guest(gva::SndSetPutDef, {def, set}), 1u);
    EXPECT_EQ(load32(set + kSetSoundCount), 4u) << "count restored";
    call_guest_v(gva::SndDefFree, {def});
    call_guest(gva::SndSetDestroy, {set});
    EXPECT_TRUE(heap->live.empty());
}

TEST_F(SoundDefTest, RemoveDefRepointsTheIdMap) {
    SetFile f = sample_set(5);
    f.sounds.push_back({0, "four", "", {}});
    f.sounds.push_back({0, "five", "", {}});
    // A map value is an entry's index plus one, and 0 means no sound: value 3 names entry 2, the
    // one removed below.
    f.ids = {4, 3, 5, 0, 3, 1, 9};  // value 9 names no sound
    const GuestVa set = create(write_set(f));
    ASSERT_NE(set, 0u);
    EXPECT_EQ(call_guest(gva::SndSetRemoveDef, {set, text("nothing")}), 1u);
    EXPECT_EQ(call_guest(gva::SndSetRemoveDef, {set, text("CROWD")}), 0u) << "entry 2 of 5";
    ASSERT_EQ(load32(set + kSetSoundCount), 4u);
    // Removing entry 2 turns value 3 into 0 and lowers the later ones, 4 to 3 and 5 to 4. Values 0
    // and 1 stay, and the 9 comes out as 0.
    const std::vector<uint32_t> want = {3, 0, 4, 0, 0, 1, 0};
    for (uint32_t id = 0; id < want.size(); ++id) EXPECT_EQ(load32(load32(set + kSetIds) + 4 * id), want[id]) << id;
    // The entry from index 3 has moved down into the gap.
    EXPECT_EQ(text_at(load32(load32(load32(set + kSetSounds) + 2 * kEntryBytes) + kDefName)), "four");
    call_guest(gva::SndSetDestroy, {set});
    EXPECT_TRUE(heap->live.empty());
}

TEST_F(SoundDefTest, SettersReportChangesAndGettersReadBack) {
    const GuestVa def = call_guest(gva::SndDefCreate, {text("d")});
    call_guest(gva::SndDefInsertStep, {def, 0});
    const GuestVa step = step_at(def, 0);
    const GuestVa name = text("Wave1", 1), arg = text("argument", 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The words follow the guest routine's argument order. The last two are on/off values: the
    // first of them becomes flag bit 1 and the second bit 0, so 1 and 0 store 2.
    const std::vector<uint32_t> wave = {bits(0.5f), name, 10, 2, 30, bits(0.8f), bits(-0.25f), bits(1.5f), 1, 0};
    auto set_wave = [&](const std::vector<uint32_t>& a) {
        return call_guest(gva::SndStepSetWave, {step, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]});
    };
    EXPECT_EQ(set_wave(wave), 1u);
    EXPECT_EQ(load32(step + kStepFlags), 2u);
    EXPECT_EQ(text_at(load32(step + kStepName)), "Wave1");
    const GuestVa first_copy = load32(step + kStepName);
    EXPECT_EQ(set_wave(wave), 0u) << "the stored values again";
    // The answer 0 means no value differed, not that nothing was written: the name is replaced
    // even then, so a pointer to it must not be kept across a call.
    EXPECT_NE(load32(step + kStepName), first_copy) << "a fresh copy every time";
    put_text(name, "WAVE1");
    EXPECT_EQ(set_wave(wave), 0u) << "names compare without case";
    std::vector<uint32_t> changed = wave;
    changed[5] = bits(0.8f + 1e-6f);
    EXPECT_EQ(set_wave(changed), 0u) << "within the tolerance";
    EXPECT_EQ(loadf32(step + kStepLevel), 0.8f) << "and not written";
    changed[5] = bits(nan);
    // A NaN compares as different from the stored 0.8 and is therefore written, after which even
    // the same NaN counts as a change.
    EXPECT_EQ(set_wave(changed), 1u);
    EXPECT_TRUE(std::isnan(loadf32(step + kStepLevel)));
    EXPECT_EQ(set_wave(changed), 1u) << "a NaN is never near";
    changed = wave;
    changed[9] = 0;
    changed[8] = 0;
    // Bit 4 belongs to neither on/off argument; the setter writes the whole flag word instead of
    // merging, so the bit does not survive.
    store32(step + kStepFlags, 0x10);
    EXPECT_EQ(set_wave(changed), 1u) << "other flag bits are cleared";
    EXPECT_EQ(load32(step + kStepFlags), 0u);

    // The getter hands back what was stored, the flags as bit 1 then bit 0.
    store32(step + kStepFlags, 3);
    std::vector<uint32_t> outs;
    // Each output gets its own word, placed 0x200 above the name buffer so that the text cannot
    // run into them.
    for (uint32_t i = 0; i < 10; ++i) outs.push_back(kOut + 0x200 + 4 * i);
    outs[1] = kOut;  // the name buffer
    call_guest_v(gva::SndStepGetWave, {step, outs[0], outs[1], outs[2], outs[3], outs[4], outs[5], outs[6], outs[7], outs[8], outs[9]});
    EXPECT_EQ(loadf32(outs[0]), 0.5f);
    EXPECT_EQ(text_at(kOut), "WAVE1");
    EXPECT_EQ(load32(outs[2]), 10u);
    EXPECT_EQ(load32(outs[4]), 30u);
    EXPECT_EQ(loadf32(outs[7]), 1.5f);
    EXPECT_EQ(load32(outs[8]), 1u);
    EXPECT_EQ(load32(outs[9]), 1u);

    // A missing old name is a change; the call step's two strings.
    EXPECT_EQ(call_guest(gva::SndStepSetCall, {step, bits(0.5f), name, arg}), 1u) << "no argument before";
    EXPECT_EQ(call_guest(gva::SndStepSetCall, {step, bits(0.5f), name, arg}), 0u);
    // The name is freed before its pointer is cleared, so the heap check at the end still
    // balances.
    call_guest(gva::SndFree, {load32(step + kStepName)});
    store32(step + kStepName, 0);
    EXPECT_EQ(call_guest(gva::SndStepSetLabel, {step, bits(0.5f), name}), 1u);
    EXPECT_EQ(call_guest(gva::SndStepSetSubSound, {step, bits(0.5f), 10, 7, name}), 1u) << "priority changed";
    EXPECT_EQ(load32(step + kStepParam), 7u);
    // The setters for different kinds share the step's fields: 0.5 and 10 are still there from the
    // call before, so nothing changes.
    EXPECT_EQ(call_guest(gva::SndStepSetTarget, {step, bits(0.5f), 10}), 0u);
    EXPECT_EQ(call_guest(gva::SndStepSetDelay, {step, bits(0.75f)}), 1u);
    // The 0.75 written by the delay setter and the argument stored by the call setter are both
    // read back here.
    call_guest_v(gva::SndStepGetCall, {step, kOut + 0x300, kOut, kOut + 0x100});
    EXPECT_EQ(loadf32(kOut + 0x300), 0.75f);
    EXPECT_EQ(text_at(kOut + 0x100), "argument");
    call_guest_v(gva::SndDefFree, {def});
    EXPECT_TRUE(heap->live.empty());
}

TEST_F(SoundDefTest, FloatNearness) {
    // The pairs bracket the tolerance: a difference of about 0.00005 is near and 0.0002 is not.
    // Both orders are tried because the sign of the difference must not matter, and a NaN on
    // either side is never near.
    struct Row {
        float a, b;
        uint32_t near;
    } rows[] = {{1.0f, 1.0f, 1}, {1.0f, 1.00005f, 1}, {1.00005f, 1.0f, 1}, {1.0f, 1.0002f, 0},
                {1.0002f, 1.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0},
                {1.0f, std::numeric_limits<float>::quiet_NaN(), 0}, {-3.0f, -3.0f, 1}};
    for (const Row& r : rows)
        EXPECT_EQ(call_guest(gva::SndFloatNear, {bits(r.a), bits(r.b)}), r.near) << r.a << " " << r.b;
}
}  // namespace
