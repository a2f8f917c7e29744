#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/setup/setup_names.h"

GUEST_EXTERN(GetTitleWorld, 0x1629B0)

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;
using fx_test::FxRun;

namespace {
constexpr GuestVa kWorld = 0x00A00000, kSaved = 0x00A10000, kDict = 0x00A20000;
constexpr GuestVa kDictName = kScratch + 0x800;
// A file name and a descriptor an id; the creator fakes answer the group kMade + 0x100 x id.
constexpr GuestVa kNames = kScratch + 0x1000, kDescs = kScratch + 0x2000, kMade = 0x00B00000;
constexpr uint32_t kNameBytes = 16, kDescBytes = 32;
// The test group's descriptor and kind table.
constexpr GuestVa kDesc = kScratch + 0x4000, kKinds = kScratch + 0x4100, kTemplate = kScratch + 0x4200;

GuestVa entry(uint32_t id) { return kEffectTable + kEffectEntryBytes * id; }
GuestVa name_of(uint32_t id) { return kNames + kNameBytes * id; }
GuestVa desc_of(uint32_t id) { return kDescs + kDescBytes * id; }
GuestVa made(uint32_t id) { return kMade + 0x100 * id; }

// The title world, the dictionaries (the current one a word of the test), and the effects'
// texture dictionary's file name; an empty table whose words past its end are set, so that a read
// beyond the last entry shows.
class EffectTableTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        test_guest_clear(kEffectTable, kEffectEntryBytes * kEffectEntries);
        for (uint32_t i = 0; i < 3; ++i) store32(entry(kEffectEntries) + 4 * i, 0xBADBAD00 + i);
        store32(kEffectDictName, kDictName);
        record(gva::GetTitleWorld, 0, [this](const FxCall&) { cpu.eax = world; });
        record_through(gva::InitEffectSystem, 1);
        record(gva::EngTexDictGetCurrent, 0, [this](const FxCall&) { cpu.eax = current; });
        record(gva::EngTexDictSetCurrent, 1, [this](const FxCall& c) {
            current = c.args[0];
            answer_eax(current);
        });
        record(gva::SlotObjectLoad, 3, [this](const FxCall&) { cpu.eax = dictionary; });
    }
    // Creator fakes answering made(id) for the id of their name or descriptor, 0 for `refused`;
    // each notes the dictionary current at its call.
    void fake_creators() {
        const auto answer = [this](GuestVa base, uint32_t bytes) {
            return [this, base, bytes](const FxCall& c) {
                const uint32_t id = (c.args[0] - base) / bytes;
                current_at_creation.push_back(current);
                cpu.eax = id == refused ? 0 : made(id);
            };
        };
        record(gva::LoadEffectGroup, 1, answer(kNames, kNameBytes));
        record(gva::CreateEffectGroup, 1, answer(kDescs, kDescBytes));
    }
    static uint32_t load_table() { return call_guest(gva::LoadEffectTable, {}) & 0xFF; }

    GuestVa world = kWorld, current = kSaved, dictionary = kDict;
    uint32_t refused = kEffectEntries;
    std::vector<GuestVa> current_at_creation;
};

// Entries 0, 5, 10 ... name both sources, the other even ids a file, the odd ids a descriptor;
// 7 and 120 name neither and keep their group words.
TEST_F(EffectTableTest, EveryEntryIsBuiltFromItsFileOrElseItsDescriptorInIdOrder) {
    fake_creators();
    std::vector<std::pair<GuestVa, uint32_t>> expected;
    for (uint32_t id = 0; id < kEffectEntries; ++id) {
        if (id == 7 || id == 120) {
            store32(entry(id) + kEntryGroup, 0x5150 + id);
            continue;
        }
        const bool both = id % 5 == 0, file = both || id % 2 == 0;
        if (file) store32(entry(id) + kEntryFile, name_of(id));
        if (both || !file) store32(entry(id) + kEntryDesc, desc_of(id));
        expected.push_back(file ? std::pair{gva::LoadEffectGroup, name_of(id)} : std::pair{gva::CreateEffectGroup, desc_of(id)});
    }
    EXPECT_EQ(load_table(), 1u);

    std::vector<std::pair<GuestVa, uint32_t>> created;
    for (const FxCall& c : calls())
        if (c.va == gva::LoadEffectGroup || c.va == gva::CreateEffectGroup) created.push_back({c.va, c.args[0]});
    EXPECT_EQ(created, expected);
    for (uint32_t id = 0; id < kEffectEntries; ++id)
        EXPECT_EQ(load32(entry(id) + kEntryGroup), id == 7 || id == 120 ? 0x5150 + id : made(id)) << id;
    EXPECT_EQ(load32(entry(kEffectEntries)), 0xBADBAD00u);

    const auto world_calls = calls_of(gva::InitEffectSystem);
    ASSERT_EQ(world_calls.size(), 1u);
    EXPECT_EQ(world_calls[0].args[0], kWorld);
    const std::vector<GuestVa> o = order();
    EXPECT_EQ(std::vector<GuestVa>(o.begin(), o.begin() + 5),
              (std::vector<GuestVa>{gva::GetTitleWorld, gva::InitEffectSystem, gva::EngTexDictGetCurrent,
                                    gva::SlotObjectLoad, gva::EngTexDictSetCurrent}));
    EXPECT_EQ(o.back(), gva::EngTexDictSetCurrent);
}

// Files at the even ids, descriptors at the odd ones: a file refused, a descriptor refused, and
// the first and the last id refused.
TEST_F(EffectTableTest, AFailedCreationIsRecordedAndTheLoopGoesOn) {
    fake_creators();
    for (uint32_t id = 0; id < kEffectEntries; ++id) {
        const bool file = id % 2 == 0;
        store32(entry(id) + (file ? kEntryFile : kEntryDesc), file ? name_of(id) : desc_of(id));
    }
    for (const uint32_t r : {4u, 9u, 0u, 121u}) {
        SCOPED_TRACE(r);
        refused = r;
        EXPECT_EQ(load_table(), 0u);
        for (uint32_t id = 0; id < kEffectEntries; ++id)
            EXPECT_EQ(load32(entry(id) + kEntryGroup), id == r ? 0u : made(id)) << id;
        EXPECT_EQ(current, kSaved);
    }
}

// On the real pool: ten of the 125 group records are in use, so the last seven of 122 descriptor
// entries find none.
TEST_F(EffectTableTest, TheSpentGroupPoolLeavesEveryLaterEntryEmpty) {
    for (uint32_t i = 0; i < 10; ++i) ASSERT_NE(call_guest(gva::TakeGroupObject, {kGroupBytes}), 0u);
    test_guest_clear(kDescs, kDescBytes * kEffectEntries);
    for (uint32_t id = 0; id < kEffectEntries; ++id) store32(entry(id) + kEntryDesc, desc_of(id));
    EXPECT_EQ(load_table(), 0u);
    uint32_t built = 0;
    for (uint32_t id = 0; id < kEffectEntries; ++id) {
        const GuestVa g = load32(entry(id) + kEntryGroup);
        if (id < kGroupCount - 10) {
            EXPECT_EQ(g, kGroupRecords + kGroupBytes * (10 + id)) << id;
            EXPECT_EQ(load32(g + kGroupDef), desc_of(id));
            built += g != 0;
        } else {
            EXPECT_EQ(g, 0u) << id;
        }
    }
    EXPECT_EQ(built, kGroupCount - 10);
    EXPECT_EQ(load32(kGroupFreeHead), 0u);
    EXPECT_EQ(calls_of(gva::EngTexDictSetCurrent).back().args[0], kSaved);
}

TEST_F(EffectTableTest, WithoutATitleWorldNothingIsDoneAndTheAnswerIsOne) {
    fake_creators();
    world = 0;
    for (uint32_t id = 0; id < kEffectEntries; ++id) store32(entry(id) + kEntryFile, name_of(id));
    EXPECT_EQ(load_table(), 1u);
    EXPECT_EQ(order(), std::vector<GuestVa>{gva::GetTitleWorld});
    for (uint32_t id = 0; id < kEffectEntries; ++id) EXPECT_EQ(load32(entry(id) + kEntryGroup), 0u) << id;
}

TEST_F(EffectTableTest, TheEffectsDictionaryIsCurrentForTheLoopOnly) {
    fake_creators();
    store32(entry(3) + kEntryFile, name_of(3));
    store32(entry(4) + kEntryDesc, desc_of(4));
    for (const GuestVa loaded : {kDict, GuestVa{0}}) {
        SCOPED_TRACE(loaded);
        dictionary = loaded;
        current = kSaved;
        current_at_creation.clear();
        const size_t first = calls().size();
        EXPECT_EQ(load_table(), 1u);
        const auto load = calls_of(gva::SlotObjectLoad).back();
        EXPECT_EQ(load.args, (std::vector<uint32_t>{20, 2, kDictName}));
        const GuestVa during = loaded != 0 ? kDict : kSaved;
        EXPECT_EQ(current_at_creation, (std::vector<GuestVa>{during, during}));
        std::vector<uint32_t> set;
        for (size_t i = first; i < calls().size(); ++i)
            if (calls()[i].va == gva::EngTexDictSetCurrent) set.push_back(calls()[i].args[0]);
        EXPECT_EQ(set, loaded != 0 ? (std::vector<uint32_t>{kDict, kSaved}) : (std::vector<uint32_t>{kSaved}));
        EXPECT_EQ(current, kSaved);
    }
}

// Entry 0 and the word past the table hold groups: no id reaches them.
TEST_F(EffectTableTest, OnlyIds1To121AreLookedUp) {
    for (uint32_t id = 0; id < kEffectEntries; ++id) store32(entry(id) + kEntryGroup, made(id));
    store32(entry(kEffectEntries) + kEntryGroup, 0xBADBAD08);
    store32(entry(64) + kEntryGroup, 0);
    const struct {
        uint32_t id;
        uint32_t group;
    } cases[] = {{0, 0},        {122, 0},          {0xFFFFFFFFu, 0}, {0x80000000u, 0}, {0x7FFFFFFFu, 0},
                 {1, made(1)}, {121, made(121)}, {64, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(call_guest(gva::IsValidEffectId, {c.id}), c.group) << c.id;
        EXPECT_EQ(call_guest(gva::EffectIdInRange, {c.id}), c.id == 64 || c.group != 0 ? 1u : 0u) << c.id;
    }
}

TEST_F(EffectTableTest, HaltAndStopVisitEveryEffectInIdOrder) {
    for (uint32_t id : {0u, 5u, 6u, 121u}) store32(entry(id) + kEntryGroup, made(id));
    record(gva::SetEffectActive, 2);
    record(gva::StopEffect, 1);
    call_guest_v(gva::HaltAllEffects, {});
    std::vector<std::vector<uint32_t>> halted;
    for (const FxCall& c : calls_of(gva::SetEffectActive)) halted.push_back(c.args);
    EXPECT_EQ(halted, (std::vector<std::vector<uint32_t>>{{made(0), 0}, {made(5), 0}, {made(6), 0}, {made(121), 0}}));
    EXPECT_TRUE(calls_of(gva::StopEffect).empty());

    call_guest_v(gva::StopAllEffects, {});
    std::vector<uint32_t> stopped;
    for (const FxCall& c : calls_of(gva::StopEffect)) stopped.push_back(c.args[0]);
    EXPECT_EQ(stopped, (std::vector<uint32_t>{made(0), made(5), made(6), made(121)}));
    EXPECT_EQ(calls_of(gva::SetEffectActive).size(), 4u);
}

// The frame contract on the effects core, for a descriptor group built by the start-up: its group
// routine and kind functions are test callbacks.
class EffectFrameTest : public EffectTableTest {
protected:
    void SetUp() override {
        EffectTableTest::SetUp();
        test_guest_clear(kDesc, 0x300);
        const GuestVa group = callback("group", [](GuestVa g) {
            if (load32(g + kGroupTicks) == 1) take(kTemplate, 0);  // its first step after a start
        });
        const GuestVa init0 = callback("init0", [this](GuestVa c) {
            guest::HostRoutine rt;
            if (c == mark) call_cdecl(rt, gva::SetPoolObjectFlag38, kTestReturn, {c});
        });
        const GuestVa step0 = callback("step0", [](GuestVa c) {
            if (load_s16(c + kChildAge) == 1) take(c, 1);
        });
        put_kind_table(kKinds, {{init0, step0}, {callback("init1"), callback("step1")}});
        store32(kDesc + kDescRoutine, group);
        store32(kDesc + kDescKindFuncs, kKinds);
        store32(entry(5) + kEntryDesc, kDesc);
        EXPECT_EQ(load_table(), 1u);
        effect = call_guest(gva::IsValidEffectId, {5});
        EXPECT_NE(effect, 0u);
        EXPECT_EQ(load16(effect + kGroupFlags), kFlagDesc | kFlagOwnPos);
        call_guest_v(gva::SetEffectActive, {effect, 1});
    }
    static void take(GuestVa src, uint32_t kind) {
        guest::HostRoutine rt;
        call_cdecl(rt, gva::TakePoolObject, kTestReturn, {src, kind});
    }
    // One frame's step; the runs it made.
    std::vector<FxRun> frame() {
        clear_runs();
        call_guest_v(gva::EffectObjectsStep, {1});
        return runs();
    }

    GuestVa effect = 0, mark = 0;
};

TEST_F(EffectFrameTest, ChildrenRunInTheOrderOfTheStep) {
    using Runs = std::vector<FxRun>;
    // Taken by the group routine: its init in the same step.
    Runs got = frame();
    const GuestVa a = load32(effect + kGroupFirst);
    EXPECT_EQ(got, (Runs{{"group", effect, 0, 1}, {"init0", a, 0, 1}}));
    // Taken by a child's routine: in front of the walk, first run at the next step.
    got = frame();
    const GuestVa b = load32(effect + kGroupFirst);
    EXPECT_EQ(got, (Runs{{"group", effect, 0, 2}, {"step0", a, 1, 2}}));
    EXPECT_EQ(chain(effect), (std::vector<GuestVa>{b, a}));
    EXPECT_EQ(load16(b + kChildAge), 0u);
    EXPECT_EQ(frame(), (Runs{{"group", effect, 0, 3}, {"init1", b, 0, 3}, {"step0", a, 2, 3}}));
    // A negative age runs the init.
    const GuestVa c = child(effect, 0, -5);
    EXPECT_EQ(frame(), (Runs{{"group", effect, 0, 4}, {"init0", c, -5, 4}, {"step1", b, 1, 4}, {"step0", a, 3, 4}}));
    // The first child removed by its routine: the one that becomes first is passed over.
    mark = c;
    EXPECT_EQ(frame(), (Runs{{"group", effect, 0, 5}, {"init0", c, -4, 5}, {"step0", a, 4, 5}}));
    EXPECT_EQ(chain(effect), (std::vector<GuestVa>{b, a}));
    EXPECT_EQ(load32(effect + kGroupChildren), 2u);
    EXPECT_EQ(load32(kChildFreeHead), c);
    EXPECT_EQ(frame(), (Runs{{"group", effect, 0, 6}, {"step1", b, 2, 6}, {"step0", a, 5, 6}}));
}

TEST_F(EffectFrameTest, AStopAndAStartInOneFrameStartTheEffectEmpty) {
    frame();
    frame();
    ASSERT_EQ(chain(effect).size(), 2u);
    const std::vector<GuestVa> gone = chain(effect);
    clear_runs();
    call_guest_v(gva::StopAllEffects, {});
    call_guest_v(gva::SetEffectActive, {effect, 1});
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(chain(effect).empty());
    EXPECT_EQ(load32(effect + kGroupChildren), 0u);
    EXPECT_EQ(load16(effect + kGroupFlags), kFlagDesc | kFlagOwnPos | kFlagActive);
    EXPECT_EQ(load32(kChildFreeHead), gone[1]);  // released from the first, each at the free list's head
    const auto runs_now = frame();
    ASSERT_EQ(runs_now.size(), 2u);
    EXPECT_EQ(runs_now[0], (FxRun{"group", effect, 0, 1}));
    EXPECT_EQ(runs_now[1].name, "init0");
    EXPECT_EQ(chain(effect), std::vector<GuestVa>{runs_now[1].record});
}

TEST_F(EffectFrameTest, EffectObjectsStepHandsItsCountToTheListsAndZeroStepsNothing) {
    frame();
    const GuestVa a = load32(effect + kGroupFirst);
    clear_runs();
    call_guest_v(gva::EffectObjectsStep, {0});
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(load32(effect + kGroupTicks), 1u);
    EXPECT_EQ(load16(a + kChildAge), 1u);

    record(gva::UpdateEffectLists, 1);
    for (uint32_t n : {0u, 1u, 3u}) call_guest_v(gva::EffectObjectsStep, {n});
    std::vector<uint32_t> counts;
    for (const FxCall& c : calls_of(gva::UpdateEffectLists)) counts.push_back(c.args[0]);
    EXPECT_EQ(counts, (std::vector<uint32_t>{0, 1, 3}));
}
}  // namespace
