#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/core/dispatch.h"
#include "host/core/icall.h"
#include "tests/support/guest_window.h"
#include "tests/title/effects/effects_fixture.h"

GUEST_EXTERN(FxRampDampUpdate_115DAD, 0x115DAD)
GUEST_EXTERN(FxRampDampUpdate_118E76, 0x118E76)
GUEST_EXTERN(FxChanceColourStep_126F90, 0x126F90)
GUEST_EXTERN(FxChanceColourStep_1279FE, 0x1279FE)
GUEST_EXTERN(FxShrinkColourStep_127152, 0x127152)
GUEST_EXTERN(FxShrinkColourStep_128C0B, 0x128C0B)

using namespace effects;
using namespace effects_test;

namespace {
constexpr GuestVa kDesc = kScratch + 0x100, kTable = kScratch + 0x200;

// A group with a descriptor naming a counting group routine and one kind entry whose two
// functions log (particle, which) in `runs`, with `on_kind` run inside them.
class EffectTickTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        group_routine = routine([this] {
            group_calls.push_back(load32(cpu.esp + 4));
            ticks_seen.push_back(load32(load32(cpu.esp + 4) + kGroupTicks));
            ret();
        });
        const auto kind = [this](int which) {
            return routine([this, which] {
                const GuestVa child = load32(cpu.esp + 4);
                runs.push_back({child, which});
                if (on_kind) on_kind(child);
                ret();
            });
        };
        put_kind_table(kTable, {{kind(0), kind(1)}});
        store32(kDesc + kDescRoutine, group_routine);
        store32(kDesc + kDescKindFuncs, kTable);
    }
    GuestVa desc_group(uint32_t flags) {
        const GuestVa g = new_group(flags | kFlagDesc);
        store32(g + kGroupDef, kDesc);
        return g;
    }
    // Particles given velocities (1, 2, 3) x (index + 1) and positions 0.
    void give_velocities(GuestVa g) {
        uint32_t i = 1;
        for (GuestVa c : chain(g)) {
            put_vec(c + kChildVel, {1.0f * i, 2.0f * i, 3.0f * i});
            put_vec(c, {0, 0, 0});
            ++i;
        }
    }
    unsigned runs_of(GuestVa child) const {
        unsigned n = 0;
        for (const auto& r : runs) n += r.child == child;
        return n;
    }
    // Takes `n` particles into the current group from inside a kind function.
    static void take_inside(uint32_t n) {
        push32(n);
        push32(0);
        push32(kScratch + 0x400);
        call(gva::TakePoolObjects, kRoutines);
        pop_args(12);
    }

    struct Run {
        GuestVa child;
        int which;  // 0: the young kind function, 1: the old one
    };
    GuestVa group_routine = 0;
    std::vector<GuestVa> group_calls;
    std::vector<uint32_t> ticks_seen;
    std::vector<Run> runs;
    std::function<void(GuestVa)> on_kind;
};

TEST_F(EffectTickTest, EachTickRunsTheRoutineAndEveryParticle) {
    const GuestVa g = desc_group(kFlagActive);
    take(g, 2);
    give_velocities(g);
    store32(g + kGroupTicks, 10);
    call_guest_v(gva::UpdateEffectGroup, {g, 3});
    EXPECT_EQ(load32(g + kGroupTicks), 13u);
    EXPECT_EQ(group_calls, (std::vector<GuestVa>(3, g)));
    EXPECT_EQ(ticks_seen, (std::vector<uint32_t>{11, 12, 13}));  // counted before the routine runs
    EXPECT_EQ(load16(g + kGroupBalance), 0u);
    EXPECT_EQ(load32(kCurrentGroup), g);
    ASSERT_EQ(runs.size(), 6u);
    uint32_t i = 1;
    for (GuestVa c : chain(g)) {
        EXPECT_EQ(runs_of(c), 3u);
        EXPECT_EQ(load16(c + kChildAge), 3u);
        EXPECT_EQ(get_vec(c), (Vec3{3.0f * i, 6.0f * i, 9.0f * i}));
        ++i;
    }
    // The first tick runs the young function, the later ones the old one.
    for (size_t r = 0; r < runs.size(); ++r) EXPECT_EQ(runs[r].which, r < 2 ? 0 : 1) << r;
}

TEST_F(EffectTickTest, TheBalanceCarriesTicksAndZeroTicksOnlyMakesTheGroupCurrent) {
    const GuestVa g = desc_group(kFlagActive);
    take(g, 1);
    store32(kCurrentGroup, 0);
    call_guest_v(gva::UpdateEffectGroup, {g, 0});
    EXPECT_EQ(load32(kCurrentGroup), g);
    EXPECT_TRUE(group_calls.empty());
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(load32(g + kGroupTicks), 0u);
    // A balance of 2 with -1 ticks runs one; a negative sum is carried as it stands.
    store16(g + kGroupBalance, 2);
    call_guest_v(gva::UpdateEffectGroup, {g, 0xFFFFFFFFu});
    EXPECT_EQ(group_calls.size(), 1u);
    EXPECT_EQ(load16(g + kGroupBalance), 0u);
    call_guest_v(gva::UpdateEffectGroup, {g, 0xFFFFFFFDu});
    EXPECT_EQ(load16(g + kGroupBalance), 0xFFFDu);
    EXPECT_EQ(group_calls.size(), 1u);
}

TEST_F(EffectTickTest, AResetReleasesEveryParticleAndRunsNothing) {
    for (uint32_t ticks : {0u, 1u, 5u}) {
        const GuestVa g = desc_group(kFlagActive | kFlagReset);
        take(g, 3);
        store32(g + kGroupTicks, 40);
        store16(g + kGroupBalance, 2);
        const GuestVa other = desc_group(0);
        store32(kCurrentGroup, other);
        const size_t free_before = free_list().size();
        call_guest_v(gva::UpdateEffectGroup, {g, ticks});
        EXPECT_EQ(load32(g + kGroupFirst), 0u) << ticks;
        EXPECT_EQ(load32(g + kGroupChildren), 0u);
        EXPECT_EQ(load16(g + kGroupBalance), 0u);
        EXPECT_EQ(load16(g + kGroupFlags), kFlagActive | kFlagDesc);
        EXPECT_EQ(load32(g + kGroupTicks), 40u);
        EXPECT_EQ(load32(kCurrentGroup), other);
        EXPECT_EQ(free_list().size(), free_before + 3);
        EXPECT_TRUE(group_calls.empty());
        EXPECT_TRUE(runs.empty());
    }
}

TEST_F(EffectTickTest, AnInactiveGroupsParticlesLiveOn) {
    const GuestVa g = desc_group(0);
    take(g, 1);
    give_velocities(g);
    call_guest_v(gva::UpdateEffectGroup, {g, 2});
    EXPECT_TRUE(group_calls.empty());
    EXPECT_EQ(load32(g + kGroupTicks), 2u);
    const GuestVa c = chain(g)[0];
    EXPECT_EQ(runs_of(c), 2u);
    EXPECT_EQ(load16(c + kChildAge), 2u);
    EXPECT_EQ(get_vec(c), (Vec3{2, 4, 6}));
}

// Without a descriptor the tick calls the emitter and the image's kind-function table.
TEST_F(EffectTickTest, AFileGroupRunsTheEmitterAndTheDefaultKindTable) {
    std::vector<GuestVa> emitted;
    ScopedFake emitter(gva::EmitParticles, [&] {
        emitted.push_back(load32(cpu.esp + 4));
        ret();
    });
    std::vector<GuestVa> by_kind;
    const GuestVa kind1 = routine([&] {
        by_kind.push_back(load32(cpu.esp + 4));
        ret();
    });
    put_kind_table(kDefaultKindFuncs, {{0, 0}, {kind1, kind1}});
    const GuestVa g = new_group(kFlagActive);
    take(g, 1, 0, 1);
    call_guest_v(gva::UpdateEffectGroup, {g, 2});
    EXPECT_EQ(emitted, (std::vector<GuestVa>{g, g}));
    EXPECT_EQ(by_kind, (std::vector<GuestVa>(2, chain(g)[0])));
}

// A kind function of the first particle takes two: the walk finds its particle again behind
// them, and the new ones first run at the next tick.
TEST_F(EffectTickTest, ParticlesTakenDuringTheWalkRunFromTheNextTick) {
    const GuestVa g = desc_group(kFlagActive);
    take(g, 2);
    const auto before = chain(g);
    bool taken = false;
    on_kind = [&](GuestVa child) {
        if (child == before[0] && !taken) {
            taken = true;
            take_inside(2);
        }
    };
    call_guest_v(gva::UpdateEffectGroup, {g, 1});
    const auto after = chain(g);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[2], before[0]);
    EXPECT_EQ(after[3], before[1]);
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs_of(before[1]), 1u);
    EXPECT_EQ(load16(before[0] + kChildAge), 1u);  // stepped
    EXPECT_EQ(load16(after[0] + kChildAge), 0u);
    runs.clear();
    call_guest_v(gva::UpdateEffectGroup, {g, 1});
    EXPECT_EQ(runs.size(), 4u);
    EXPECT_EQ(load32(g + kGroupChildren), 4u);
}

// Released in the same tick: the first particle's successor becomes the first and waits for
// the next tick; a later particle's successor runs on.
TEST_F(EffectTickTest, AReleaseAtTheHeadHoldsItsSuccessorBack) {
    struct Case {
        unsigned released;  // index in the chain
        std::vector<unsigned> run;
    } cases[] = {{0, {0, 2}}, {1, {0, 1, 2}}, {2, {0, 1, 2}}};
    for (const Case& cs : cases) {
        runs.clear();
        const GuestVa g = desc_group(kFlagActive);
        take(g, 3);
        const auto c = chain(g);
        on_kind = [&](GuestVa child) {
            if (child != c[cs.released]) return;
            push32(child);
            call(gva::SetPoolObjectFlag38, kRoutines);
            pop_args(4);
        };
        call_guest_v(gva::UpdateEffectGroup, {g, 1});
        std::vector<unsigned> ran;
        for (const auto& r : runs)
            for (unsigned i = 0; i < 3; ++i)
                if (r.child == c[i]) ran.push_back(i);
        EXPECT_EQ(ran, cs.run) << cs.released;
        EXPECT_EQ(load32(g + kGroupChildren), 2u);
        EXPECT_EQ(load32(kChildFreeHead), c[cs.released]);
        for (unsigned i = 0; i < 3; ++i) {
            if (i == cs.released) continue;
            EXPECT_EQ(load16(c[i] + kChildAge), cs.released == 0 && i == 1 ? 0u : 1u) << i;
        }
    }
}

TEST_F(EffectTickTest, ChildStepMeasureAddsTheZDifferenceTwice) {
    struct Case {
        Vec3 step;
        double measure;
    } cases[] = {{{3, 4, 2}, 29}, {{0, 0, -1}, -2}, {{-1, 0.5f, 0}, 1.25}};
    for (const Case& c : cases) {
        put_vec(kScratch, {10, 20, 30});
        put_vec(kScratch + 0x40, {10 + c.step[0], 20 + c.step[1], 30 + c.step[2]});
        EXPECT_EQ(call_guest_f(gva::ChildStepMeasure, {kScratch + 0x40, kScratch}), c.measure);
    }
    // A step adds it to +40 and turns the angle.
    const GuestVa child = kScratch + 0x80;
    put_vec(child, {1, 1, 1});
    put_vec(child + kChildVel, {3, 4, 2});
    store16(child + kChildAngle, 0xFFFE);
    store16(child + kChildAngleStep, 5);
    guest_store<float>(child + kChildMeasure, 1.0f);
    put_vec(kScratch, {1, 1, 1});
    call_guest_v(gva::StepEffectChild, {child, kScratch});
    EXPECT_EQ(get_vec(child), (Vec3{4, 5, 3}));
    EXPECT_EQ(load16(child + kChildAngle), 3u);
    EXPECT_EQ(f(child + kChildMeasure), 30.0f);
    EXPECT_EQ(load16(child + kChildAge), 1u);
}

TEST_F(EffectTickTest, UpdateEffectListsTicksListZeroThenListOne) {
    const GuestVa world = desc_group(kFlagActive), screen = desc_group(kFlagActive | kFlagScreen);
    call_guest_v(gva::UpdateEffectLists, {1});
    EXPECT_EQ(group_calls, (std::vector<GuestVa>{screen, world}));
    group_calls.clear();
    call_guest_v(gva::UpdateEffectList1, {2});
    call_guest_v(gva::UpdateEffectList0, {1});
    EXPECT_EQ(group_calls, (std::vector<GuestVa>{world, world, screen}));
}

TEST_F(EffectTickTest, StepEffectGroupRunsOnlyTheGroupHalf) {
    const GuestVa g = desc_group(kFlagActive);
    take(g, 1);
    const GuestVa before = desc_group(0);
    store32(kCurrentGroup, before);
    call_guest_v(gva::StepEffectGroup, {g});  // no balance
    EXPECT_EQ(load32(kCurrentGroup), before);
    EXPECT_TRUE(group_calls.empty());

    store16(g + kGroupBalance, 1);
    store16(g + kGroupFlags, kFlagDesc);  // inactive
    call_guest_v(gva::StepEffectGroup, {g});
    EXPECT_EQ(load32(kCurrentGroup), g);
    EXPECT_EQ(load32(g + kGroupTicks), 0u);
    EXPECT_TRUE(group_calls.empty());

    store16(g + kGroupFlags, kFlagDesc | kFlagActive);
    call_guest_v(gva::StepEffectGroup, {g});
    EXPECT_EQ(ticks_seen, (std::vector<uint32_t>{1}));
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(load16(g + kGroupBalance), 1u);

    // A file group runs the emitter.
    ScopedFake emitter(gva::EmitParticles, [] { ret(); });
    store16(g + kGroupFlags, kFlagActive);
    call_guest_v(gva::StepEffectGroup, {g});
    EXPECT_EQ(emitter.calls(), 1u);
    EXPECT_EQ(load32(g + kGroupTicks), 2u);
}

// A kind function whose address resolves to nothing is reported by the run time; the tick goes on.
TEST_F(EffectTickTest, AnUnresolvedKindFunctionDoesNotStopTheTick) {
    put_kind_table(kTable, {{0x150F00, 0x150F00}});
    const GuestVa g = desc_group(kFlagActive);
    take(g, 2);
    call_guest_v(gva::UpdateEffectGroup, {g, 2});
    EXPECT_EQ(group_calls.size(), 2u);
    for (GuestVa c : chain(g)) EXPECT_EQ(load16(c + kChildAge), 2u);
}
// What a tick can change: the particles, the pools, the stack words below the tick's frame and
// the x87 registers.
const std::pair<GuestVa, uint32_t> kTickRegions[] = {{kGroupRecords, kGroupCount * kGroupBytes},
                                                     {kChildRecords, kChildCount * kChildBytes},
                                                     {kGroupFreeHead, 8},
                                                     {kCurrentGroup, 4},
                                                     {kStackTop - 0x400, 0x400},
                                                     {0, 0x40},
                                                     {0xFFFFFFC0u, 0x40}};
std::vector<uint8_t> tick_state() {
    std::vector<uint8_t> bytes;
    for (const auto& [va, n] : kTickRegions) bytes.insert(bytes.end(), guest_memory_base + va, guest_memory_base + va + n);
    for (double r : cpu.x87_regs) {
        uint8_t b[sizeof r];
        std::memcpy(b, &r, sizeof r);
        bytes.insert(bytes.end(), b, b + sizeof r);
    }
    bytes.push_back(static_cast<uint8_t>(cpu.x87_top));
    return bytes;
}
void restore_tick_state(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    for (const auto& [va, n] : kTickRegions) {
        std::memcpy(guest_memory_base + va, bytes.data() + at, n);
        at += n;
    }
    for (double& r : cpu.x87_regs) {
        std::memcpy(&r, bytes.data() + at, sizeof r);
        at += sizeof r;
    }
    cpu.x87_top = bytes[at];
}

// The particle's step runs in place while the table holds both StepEffectChild and its
// ChildStepMeasure, and leaves what its calls leave under either precision control; a hook or
// fake at either address is called as before. Steps whose single and double roundings differ.
TEST_F(EffectTickTest, TheStepRunInPlaceLeavesWhatItsCallsLeave) {
    for (const GuestVa fn : {gva::StepEffectChild, gva::ChildStepMeasure}) {
        for (const uint16_t control : {0x027F, 0x007F}) {
            const GuestVa g = desc_group(0);
            take(g, 3);
            float k = 0.1f;
            for (GuestVa p : chain(g)) {
                put_vec(p, {k, 1.0f / 3.0f + k, -7.3f});
                put_vec(p + kChildVel, {0.7f * k, 1e-3f, 1e4f * k});
                storef32(p + kChildMeasure, 0.3f);
                store16(p + kChildAngleStep, 0xFFF0);
                k *= 3.7f;
            }
            cpu.x87_control = control;
            const std::vector<uint8_t> before = tick_state();
            call_guest_v(gva::UpdateEffectGroup, {g, 2});
            const std::vector<uint8_t> in_place = tick_state();
            restore_tick_state(before);
            const GuestFn real = dispatch_lookup(fn);
            unsigned calls = 0;
            ScopedFake through_the_table(fn, [real, &calls] {
                ++calls;
                pass_on(real);
            });
            call_guest_v(gva::UpdateEffectGroup, {g, 2});
            EXPECT_EQ(calls, 6u) << std::hex << fn;
            EXPECT_TRUE(tick_state() == in_place) << std::hex << fn << " under " << control;
        }
    }
}

// The kind functions the tick runs in place of its call through the kind table (the default
// table's program, the members of the callbacks' families) still meet a fake at their address:
// it is called for every particle with the particle and the tick's return address on the stack,
// and the target goes into the ring of recent indirect targets.
TEST_F(EffectTickTest, TheUsualKindFunctionsMeetAFakeAtTheirAddress) {
    const struct Case {
        GuestVa fn;
        bool file_group;  // through the default kind table
    } cases[] = {{gva::KindProgram, true},
                 {gva::FxRampDampUpdate_115DAD, false},
                 {gva::FxRampDampUpdate_118E76, false},
                 {gva::FxChanceColourStep_126F90, false},
                 {gva::FxChanceColourStep_1279FE, false},
                 {gva::FxShrinkColourStep_127152, false},
                 {gva::FxShrinkColourStep_128C0B, false}};
    for (const Case& cs : cases) {
        std::vector<std::pair<GuestVa, GuestVa>> seen;  // (particle, return address)
        ScopedFake fake(cs.fn, [&] {
            seen.push_back({load32(cpu.esp + 4), load32(cpu.esp)});
            ret();
        });
        put_kind_table(cs.file_group ? kDefaultKindFuncs : kTable, {{cs.fn, cs.fn}});
        const GuestVa g = cs.file_group ? new_group(0) : desc_group(0);
        take(g, 2);
        call_guest_v(gva::UpdateEffectGroup, {g, 1});
        const auto c = chain(g);
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(seen, (std::vector<std::pair<GuestVa, GuestVa>>{{c[0], gva::UpdateEffectGroup},
                                                                  {c[1], gva::UpdateEffectGroup}}))
            << std::hex << cs.fn;
        EXPECT_EQ(g_icall_ring.targets[(g_icall_ring.writes.load() - 1) & 15].load(), cs.fn) << std::hex << cs.fn;
        for (GuestVa p : c) EXPECT_EQ(load16(p + kChildAge), 1u);
    }
}

// A family member run in place leaves guest memory (the particles, the pools, the stack words
// below the tick's frame) and the x87 registers as its call through the table leaves them: ages
// below, at and past the members' limits, with the copies and marks they make, under either
// precision control.
// The family members' title data: colour tables, growth, damping, lift, shrink and drag factors.
void put_member_data() {
    for (uint32_t a = 0; a <= 60; ++a)
        for (GuestVa table : {0x234748u, 0x235B10u, 0x23D430u, 0x23DD90u, 0x23D4A8u, 0x23EA78u})
            store32(table + 4 * a, 0xFF000000u | (table & 0xFF) << 8 | a);
    const std::pair<GuestVa, float> floats[] = {{0x23EDE0, 0.001f}, {0x23EE28, 0.003f}, {0x23ED08, 0.99f},
                                                {0x231284, -0.01f}, {0x23EF88, 0.0002f}, {0x23EF8C, 0.004f},
                                                {0x231F8C, 0.97f}};
    for (const auto& [va, v] : floats) storef32(va, v);
}

TEST_F(EffectTickTest, AUsualKindRunInPlaceLeavesWhatItsCallLeaves) {
    put_member_data();
    uint32_t draws = 0;
    ScopedFake chance(gva::ChancePercent, [&] {
        answer_eax((draws++ & 1) != 0 ? 1u : 0u);
        ret();
    });
    const GuestVa members[] = {gva::FxRampDampUpdate_115DAD,  gva::FxRampDampUpdate_118E76, gva::FxChanceColourStep_126F90,
                               gva::FxChanceColourStep_1279FE, gva::FxShrinkColourStep_127152, gva::FxShrinkColourStep_128C0B};
    for (const GuestVa fn : members) {
        for (const uint16_t age : {1, 14, 15, 19, 20, 25, 55}) {
            for (const uint16_t control : {0x027F, 0x007F}) {
                put_kind_table(kTable, {{fn, fn}});
                const GuestVa g = desc_group(0);
                take(g, 3);
                for (GuestVa p : chain(g)) {
                    store16(p + kChildAge, age);
                    put_vec(p + kChildVel, {0.25f, 0.5f, -0.125f});
                    storef32(p + kChildSize, 0.5f);
                }
                cpu.x87_control = control;
                const std::vector<uint8_t> before = tick_state();
                const uint32_t draws_before = draws;
                call_guest_v(gva::UpdateEffectGroup, {g, 2});
                const std::vector<uint8_t> in_place = tick_state();
                restore_tick_state(before);
                draws = draws_before;
                const GuestFn real = dispatch_lookup(fn);
                ScopedFake through_the_table(fn, [real] { pass_on(real); });
                call_guest_v(gva::UpdateEffectGroup, {g, 2});
                EXPECT_TRUE(tick_state() == in_place)
                    << std::hex << fn << std::dec << " at age " << age << " under " << std::hex << control;
            }
        }
    }
}

// A particle record for the cases below: position, velocity, age, kind and the rest, the next
// link 0.
void put_spark(GuestVa p, uint16_t age, uint8_t kind, float k) {
    const float pos[] = {k, 1.0f / 3.0f + k, -7.3f}, vel[] = {0.7f * k, 1e-3f, 1e4f * k};
    for (uint32_t c = 0; c < 3; ++c) {
        storef32(p + 4 * c, pos[c]);
        storef32(p + kChildVel + 4 * c, vel[c]);
    }
    store16(p + kChildAngle, 0x0101);
    store16(p + kChildAngleStep, 0xFFF0);
    store16(p + kChildAge, age);
    store8(p + kChildMark, 0);
    store8(p + kChildKind, kind);
    storef32(p + kChildMeasure, 0.3f);
    storef32(p + kChildSize, 0.5f);
    store32(p + kChildNext, 0);
}

// The firework kits' sparks walk in a flat form of the tick while their kind function is a family
// member the table holds, the particle step is held and records and stack lie apart and below
// 4 GB; at every other particle the tick goes on as written. Each case runs two ticks in place
// and with a fake at the member that calls it (the call as written: nothing runs flat) and
// expects the same particles, pools, stack words and x87 registers, under either precision.
TEST_F(EffectTickTest, TheFireworkSparksWalkLeavesWhatTheTickAsWrittenLeaves) {
    put_member_data();
    const GuestVa member = gva::FxRampDampUpdate_115DAD;  // limit 15
    const GuestVa logged_young = load32(kTable + kKindFuncYoung), logged_old = load32(kTable + kKindFuncOld);
    // Every particle of the group's chain made a spark of kind 0, its next link kept.
    auto put_sparks = [&](GuestVa g, uint16_t age, float k) {
        for (GuestVa p : chain(g)) {
            const GuestVa next = load32(p + kChildNext);
            put_spark(p, age, 0, k);
            store32(p + kChildNext, next);
        }
    };
    constexpr GuestVa kWalkEsp = kStackTop - 32;  // the tick's esp while it walks (called with two arguments)
    const struct Case {
        const char* what;
        GuestVa esp = kStackTop;
        GuestVa step_fake = 0;  // a fake at this routine of the particle step that calls it
        std::function<GuestVa()> build;  // the group
        uint32_t ticks = 2;
    } cases[] = {
        {"a chain of kinds, ages and marks",
         kStackTop,
         0,
         [&] {
             // Members at ages 3, 15 (their last tick), 0 (the young function), marked and
             // unmarked, and the test's logged kind between them.
             const GuestVa g = desc_group(0);
             take(g, 7);
             const uint16_t ages[] = {3, 15, 4, 0, 5, 6, 14};
             const uint8_t kinds[] = {0, 0, 1, 0, 0, 0, 0};
             const auto c = chain(g);
             for (size_t i = 0; i < c.size(); ++i) {
                 const GuestVa next = load32(c[i] + kChildNext);
                 put_spark(c[i], ages[i], kinds[i], 0.1f * static_cast<float>(i + 1));
                 store32(c[i] + kChildNext, next);
             }
             store8(c[4] + kChildMark, 1);
             return g;
         }},
        {"a held step faked", kStackTop, gva::StepEffectChild, [&] {
             const GuestVa g = desc_group(0);
             take(g, 3);
             put_sparks(g, 2, 0.25f);
             return g;
         }},
        {"a record that wraps at 4 GB", kStackTop, 0, [&] {
             const GuestVa g = desc_group(0);
             take(g, 1);
             const GuestVa p = chain(g)[0];
             put_spark(0xFFFFFFE0u, 3, 0, 0.5f);
             store32(0xFFFFFFE0u + kChildNext, p);
             put_spark(p, 4, 0, 0.75f);
             store32(g + kGroupFirst, 0xFFFFFFE0u);
             return g;
         }},
        {"a record among the walk's stack words", kStackTop, 0, [&] {
             // Its last position word lies where the step stores its first difference, its age
             // where the step pushes its saved ebp: each is read back from memory, not taken from
             // the value stored first. Its next link is the tick's copy of its second position
             // word, 0. One tick: the words the tick leaves there mark it for release.
             const GuestVa g = desc_group(0);
             const GuestVa p = kWalkEsp - 52;
             put_spark(p, 3, 0, 0.5f);
             storef32(p + 4, 0.0f);
             store32(g + kGroupFirst, p);
             return g;
         }, 1},
        {"a stack that wraps at 4 GB", 0x40, 0, [&] {
             const GuestVa g = desc_group(0);
             take(g, 2);
             put_sparks(g, 2, 0.5f);
             return g;
         }},
    };
    for (const Case& cs : cases) {
        for (const uint16_t control : {0x027F, 0x007F}) {
            put_kind_table(kTable, {{member, member}, {logged_young, logged_old}});
            runs.clear();
            const GuestVa g = cs.build();
            cpu.x87_control = control;
            const std::vector<uint8_t> before = tick_state();
            const GuestFn step = cs.step_fake != 0 ? dispatch_lookup(cs.step_fake) : nullptr;
            unsigned steps = 0;
            std::unique_ptr<ScopedFake> step_fake;
            if (step) step_fake = std::make_unique<ScopedFake>(cs.step_fake, [step, &steps] {
                ++steps;
                step();
            });
            cpu.esp = cs.esp;
            call_guest_v(gva::UpdateEffectGroup, {g, cs.ticks});
            cpu.esp = kStackTop;
            const std::vector<uint8_t> in_place = tick_state();
            const size_t logged = runs.size();
            const unsigned steps_in_place = steps;
            restore_tick_state(before);
            runs.clear();
            const GuestFn real = dispatch_lookup(member);
            GuestVa member_esp = 0;
            {
                ScopedFake as_written(member, [real, &member_esp] {
                    member_esp = cpu.esp;
                    pass_on(real);
                });
                cpu.esp = cs.esp;
                call_guest_v(gva::UpdateEffectGroup, {g, cs.ticks});
                cpu.esp = kStackTop;
            }
            EXPECT_TRUE(tick_state() == in_place) << cs.what << " under " << std::hex << control;
            EXPECT_EQ(runs.size(), logged) << cs.what;
            // The member's call pushed (particle) and its return address below the walk's esp.
            if (cs.esp == kStackTop) {
                EXPECT_EQ(member_esp, kWalkEsp - 8) << cs.what;
            }
            if (step) {
                EXPECT_EQ(steps_in_place, 6u) << cs.what;  // each of three sparks, each tick
            }
        }
    }
}
}  // namespace
