#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/title/effects/effect_program_fixture.h"

using namespace effects;
using namespace effects_test;
using namespace program_test;
using effect_file::bits;
using effect_file::Command;

namespace {
Command grow(float by) { return Command(kGrowSize, 20).f32(16, by); }

// The seed that makes the next NextRandom() draw `draw`.
uint32_t seed_before(uint32_t draw) {
    uint32_t inverse = 1103515245u;
    for (int i = 0; i < 5; ++i) inverse *= 2 - 1103515245u * inverse;
    return (draw - 12345u) * inverse;
}

class EffectProgramsTest : public EffectProgramTest {
protected:
    bool marked(GuestVa c) const { return (load8(c + kChildMark) & 1) != 0; }
};

// Through the group tick: the program (growing the size by 1 a run) at every period of the age,
// the mark once the age reaches the lifetime, the release at the end of that tick.
TEST_F(EffectProgramsTest, KindProgramRunsAtItsPeriodAndEndsAtItsLifetime) {
    struct Case {
        const char* what;
        uint16_t period, lifetime;
        int16_t age;
        std::vector<float> sizes;  // after each tick the particle lived through
        bool released;             // at the end of the last of them
    } cases[] = {
        {"period 3, lifetime 7", 3, 7, 0, {1, 1, 1, 2, 2, 2, 3, 3}, true},
        {"lifetime 0", 3, 0, 0, {1}, true},
        {"a negative age", 3, 7, -3, {1, 1, 1, 2}, false},
        {"period 0 runs nothing", 0, 2, 0, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        const GuestVa g = group({grow(1)}, c.period, c.lifetime);
        const GuestVa p = particle(g, 1, {0, 0, 0}, {0, 0, 0}, c.age);
        for (size_t t = 0; t < c.sizes.size(); ++t) {
            call_guest_v(gva::UpdateEffectGroup, {g, 1});
            EXPECT_EQ(f(p + kChildSize), c.sizes[t]) << c.what << " tick " << t;
            const bool last = t + 1 == c.sizes.size();
            EXPECT_EQ(chain(g).empty(), last && c.released) << c.what << " tick " << t;
        }
    }
    // The count of the program: nothing runs for 0 or less, and the answer is 1.
    const GuestVa g = group({Command(0xD03)});
    const GuestVa p = particle(g, 1, {0, -1, 0}, {0, 0, 0});
    const GuestVa program = load32(load32(load32(g + kGroupDef) + kDefKinds) + kKindBytes + kKindProgram);
    for (uint32_t count : {0u, 0xFFFFFFFFu}) {
        EXPECT_EQ(call_guest(gva::RunEffectProgram, {p, program, count}), 1u);
        EXPECT_FALSE(marked(p));
    }
    EXPECT_EQ(run(g, p), 0u);
    EXPECT_TRUE(marked(p));
}

// The D family: a condition, then (but for 0xD03) the chance; a death marks and ends the program.
TEST_F(EffectProgramsTest, DieCommandsTestTheirEdges) {
    struct Case {
        const char* what;
        Command cmd;
        Vec3 pos, vel;
        int16_t age;
        float measure;
        uint32_t rand;  // what rand answers (30 per cent is below 9831)
        bool dies;
        unsigned rand_calls;
    } cases[] = {
        {"D00 below its limit", Command(0xD00, 24).u32(16, 10).f32(20, 100), {}, {}, 9, 0, 0, false, 0},
        {"D00 at its limit, a sure chance", Command(0xD00, 24).u32(16, 10).f32(20, 100), {}, {}, 10, 0, 0, true, 0},
        {"D00 a negative limit", Command(0xD00, 24).u32(16, 0xFFFFFFFE).f32(20, 100), {}, {}, -1, 0, 0, true, 0},
        {"D00 chance 30 drawn 29", Command(0xD00, 24).u32(16, 0).f32(20, 30), {}, {}, 0, 0, 9831 - 328, true, 1},
        {"D00 chance 30 drawn 30", Command(0xD00, 24).u32(16, 0).f32(20, 30), {}, {}, 0, 0, 9831, false, 1},
        {"D01 M = Q", Command(0xD01, 24).f32(16, 5).f32(20, 100), {}, {}, 0, 25, 0, true, 0},
        {"D01 M below Q", Command(0xD01, 24).f32(16, 5).f32(20, 100), {}, {}, 0, 24.9f, 0, false, 0},
        {"D02 S = Q", Command(0xD02, 24).f32(16, 5).f32(20, 100), {}, {3, 4, 0}, 0, 0, 0, true, 0},
        {"D02 S of (3, 4, 2) is 29, not 29.16", Command(0xD02, 24).f32(16, 5.4f).f32(20, 100), {}, {3, 4, 2}, 0, 0, 0, false, 0},
        {"D02 S of (3, 4, 2) is 29, above 28.09", Command(0xD02, 24).f32(16, 5.3f).f32(20, 100), {}, {3, 4, 2}, 0, 0, 0, true, 0},
        {"D02 S of (0, 0, -1) is -2", Command(0xD02, 24).f32(16, 0).f32(20, 100), {}, {0, 0, -1}, 0, 0, 0, false, 0},
        {"D02 a NaN limit", Command(0xD02, 24).u32(16, 0x7FC00000).f32(20, 100), {}, {3, 4, 0}, 0, 0, 0, false, 0},
        {"D03 below the ground", Command(0xD03), {0, -0.5f, 0}, {}, 7, 0, 0, true, 0},
        {"D03 on the ground", Command(0xD03), {0, 0, 0}, {}, 7, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        rand_calls = 0;
        fake_rand({c.rand});
        // The die command, then a velocity change that must not run after a death.
        const GuestVa g = group({c.cmd, Command(0xA00, 28).vec(16, {1, 1, 1})});
        const GuestVa p = particle(g, 1, c.pos, c.vel, c.age);
        guest_store<float>(p + kChildMeasure, c.measure);
        EXPECT_EQ(run(g, p), c.dies ? 0u : 1u) << c.what;
        EXPECT_EQ(marked(p), c.dies) << c.what;
        EXPECT_EQ(get_vec(p + kChildVel)[0], c.vel[0] + (c.dies ? 0 : 1)) << c.what;
        EXPECT_EQ(rand_calls, c.rand_calls) << c.what;
        fakes.pop_back();
    }
}

// The E and F families: the condition, the chance and the count, drawn in that order and only as
// far as each succeeds; the E family spawns and lives on, the F family turns into one particle.
TEST_F(EffectProgramsTest, SpawnAndTransformCommandsTestTheirEdges) {
    const auto e00 = [](float limit) { return Command(0xE00, 36).f32(16, limit).f32(20, 100).u32(24, 1).u32(28, 0).u32(32, 2); };
    const auto f00 = [](float limit) { return Command(0xF00, 28).f32(16, limit).u32(20, 2).f32(24, 100); };
    const auto e02 = [](float limit) { return Command(0xE02, 36).f32(16, limit).f32(20, 100).f32(24, 1).u32(28, 0).u32(32, 2); };
    struct Case {
        const char* what;
        Command cmd;
        Vec3 pos, vel;
        int16_t age;
        uint32_t rand;
        size_t spawned;
        bool dies;
        unsigned rand_calls, draws;
    } cases[] = {
        {"E00 limit 2.7 at age 1", e00(2.7f), {}, {}, 1, 0, 0, false, 0, 0},
        {"E00 limit 2.7 at age 2", e00(2.7f), {}, {}, 2, 0, 1, false, 0, 1},
        {"F00 limit 2.7 at age 2", f00(2.7f), {}, {}, 2, 0, 0, false, 0, 0},
        {"F00 limit 2.7 at age 3", f00(2.7f), {}, {}, 3, 0, 1, true, 0, 0},
        {"E02 S = Q", e02(5), {}, {3, 4, 0}, 0, 0, 0, false, 0, 0},
        {"E02 S above Q", e02(4.9f), {}, {3, 4, 0}, 0, 0, 1, false, 0, 1},
        {"F02 S = Q", Command(0xF02, 28).f32(16, 5).u32(20, 2).f32(24, 100), {}, {3, 4, 0}, 0, 0, 1, true, 0, 0},
        {"E01 below Q", Command(0xE01, 36).f32(16, 1).f32(20, 30).u32(24, 1).u32(28, 0).u32(32, 2), {}, {}, 0, 0, 0, false, 0, 0},
        {"E04 chance fails", Command(0xE04, 32).f32(16, 30).u32(20, 1).u32(24, 0).u32(28, 2), {}, {}, 0, 20000, 0, false, 1, 0},
        {"E04 one of one", Command(0xE04, 32).f32(16, 30).u32(20, 1).u32(24, 0).u32(28, 2), {}, {}, 0, 0, 1, false, 1, 1},
        {"E04 a count below 1", Command(0xE04, 32).f32(16, 100).u32(20, 0xFFFFFFFD).u32(24, 0).u32(28, 2), {}, {}, 0, 0, 0, false, 0, 1},
        {"E03 at age 0", Command(0xE03, 32).f32(16, 100).u32(20, 2).u32(24, 0).u32(28, 2), {0, -1, 0}, {}, 0, 0, 0, false, 0, 0},
        {"E03 above the ground", Command(0xE03, 32).f32(16, 100).u32(20, 2).u32(24, 0).u32(28, 2), {0, 1, 0}, {}, 1, 0, 0, false, 0, 0},
        {"E03 below the ground", Command(0xE03, 32).f32(16, 100).u32(20, 2).u32(24, 0).u32(28, 2), {0, -1, 0}, {}, 1, 0, 2, false, 0, 1},
        {"F03 at age 0", Command(0xF03, 20).u32(16, 2), {0, -1, 0}, {}, 0, 0, 0, false, 0, 0},
        {"F03 below the ground", Command(0xF03, 20).u32(16, 2), {0, -1, 0}, {}, 1, 0, 1, true, 0, 0},
    };
    for (const Case& c : cases) {
        rand_calls = 0;
        fake_rand({c.rand});
        const GuestVa g = group({c.cmd}, 1, 1000, false, 1);
        const GuestVa p = particle(g, 1, c.pos, c.vel, c.age);
        const uint32_t seed = load32(kSeed);
        EXPECT_EQ(run(g, p), c.dies ? 0u : 1u) << c.what;
        EXPECT_EQ(marked(p), c.dies) << c.what;
        const auto all = chain(g);
        ASSERT_EQ(all.size(), 1 + c.spawned) << c.what;
        for (size_t i = 0; i < c.spawned; ++i) EXPECT_EQ(load8(all[i] + kChildKind), 2u) << c.what;
        EXPECT_EQ(rand_calls, c.rand_calls) << c.what;
        EXPECT_EQ(draws_since(seed), c.draws) << c.what;
        fakes.pop_back();
    }
}

TEST_F(EffectProgramsTest, SpawnedParticlesAreCopiesWithTheirOwnHeight) {
    // 0xE03: the children at y = -12, the parent where it was.
    GuestVa g = group({Command(0xE03, 32).f32(16, 100).u32(20, 3).u32(24, 0).u32(28, 0x102)}, 1, 1000, false, 1);
    GuestVa p = particle(g, 1, {5, -1, 6}, {1, 2, 3}, 4);
    store32(p + kChildColour, 0x11223344);
    run(g, p);
    auto all = chain(g);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(get_vec(p), (Vec3{5, -1, 6}));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(get_vec(all[i]), (Vec3{5, -12, 6}));
        EXPECT_EQ(get_vec(all[i] + kChildVel), (Vec3{1, 2, 3}));
        EXPECT_EQ(load32(all[i] + kChildColour), 0x11223344u);
        EXPECT_EQ(load16(all[i] + kChildAge), 0u);
        EXPECT_EQ(load8(all[i] + kChildKind), 2u);  // the operand's low byte
    }
    // 0xF03: the parent goes to y = -12 first, so its successor starts there.
    g = group({Command(0xF03, 20).u32(16, 2)}, 1, 1000, false, 1);
    p = particle(g, 1, {5, -1, 6}, {1, 2, 3}, 4);
    EXPECT_EQ(run(g, p), 0u);
    all = chain(g);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(f(p + 4), -12.0f);
    EXPECT_EQ(get_vec(all[0]), (Vec3{5, -12, 6}));
    // With the pool empty a transform still kills the particle.
    store32(kChildFreeHead, 0);
    g = group({Command(0xF00, 28).f32(16, 0).u32(20, 2).f32(24, 100)}, 1, 1000, false, 1);
    store32(kChildFreeHead, 0);
    p = all[1];
    store32(kCurrentGroup, g);
    EXPECT_EQ(run(g, p), 0u);
    EXPECT_TRUE(marked(p));
}

TEST_F(EffectProgramsTest, CountDrawsSpreadAboutTheirBase) {
    const GuestVa g = group({Command(0xE04, 32).f32(16, 100).u32(20, 5).u32(24, 2).u32(28, 1)});
    std::set<size_t> counts;
    for (int i = 0; i < 40; ++i) {
        const GuestVa p = particle(g, 1, {}, {});
        const size_t before = chain(g).size();
        run(g, p);
        counts.insert(chain(g).size() - before);
    }
    EXPECT_GE(*counts.begin(), 3u);
    EXPECT_LE(*counts.rbegin(), 7u);
    EXPECT_GE(counts.size(), 4u);
}

// Velocity and size commands, one program a case, on a particle at the age given; the birth
// commands act at age 0 only.
TEST_F(EffectProgramsTest, VelocityAndSizeCommands) {
    struct Case {
        const char* what;
        std::vector<Command> program;
        int16_t age;
        Vec3 vel, expect_vel;
        float size, expect_size;
    } cases[] = {
        {"0x1001 at birth", {Command(0x1001, 20).f32(16, 0.5f)}, 0, {2, 4, -6}, {1, 2, -3}, 0, 0},
        {"0x1001 later", {Command(0x1001, 20).f32(16, 0.5f)}, 1, {2, 4, -6}, {2, 4, -6}, 0, 0},
        {"0x1000 later", {Command(0x1000, 20).f32(16, 0.5f)}, 5, {2, 4, -6}, {1, 2, -3}, 0, 0},
        {"0x680 at birth", {Command(0x680)}, 0, {1, 2, 3}, {1, -2, 3}, 0, 0},
        {"0x680 later", {Command(0x680)}, 1, {1, 2, 3}, {1, 2, 3}, 0, 0},
        {"0xA00 always", {Command(0xA00, 28).vec(16, {1, -1, 0.5f})}, 3, {1, 2, 3}, {2, 1, 3.5f}, 0, 0},
        {"0xC00 at birth", {Command(0xC00, 28).vec(16, {1, -1, 0.5f})}, 0, {1, 2, 3}, {2, 1, 3.5f}, 0, 0},
        {"0xC00 later", {Command(0xC00, 28).vec(16, {1, -1, 0.5f})}, 2, {1, 2, 3}, {1, 2, 3}, 0, 0},
        {"size growth at every run", {grow(-0.25f), grow(-0.25f)}, 9, {}, {}, 2, 1.5f},
        {"set size", {Command(kSetSize, 20).f32(16, 7)}, 9, {}, {}, 2, 7},
        {"an unknown opcode", {Command(0x0B05, 20).f32(16, 7), Command(0x7FFFFFFF)}, 0, {1, 2, 3}, {1, 2, 3}, 2, 2},
    };
    for (const Case& c : cases) {
        const GuestVa g = group(c.program);
        const GuestVa p = particle(g, 1, {}, c.vel, c.age);
        guest_store<float>(p + kChildSize, c.size);
        EXPECT_EQ(run(g, p), 1u) << c.what;
        EXPECT_EQ(get_vec(p + kChildVel), c.expect_vel) << c.what;
        EXPECT_EQ(f(p + kChildSize), c.expect_size) << c.what;
    }
}

// A particle of age 0 through an age offset of up to 4, then 0x1001: the multiply sees the new
// age, so it runs only when the offset drawn is 0.
TEST_F(EffectProgramsTest, ARandomAgeOffsetComesBeforeLaterBirthCommands) {
    for (uint32_t draw : {10u, 13u}) {
        const GuestVa g = group({Command(kAgeOffset, 20).u32(16, 5), Command(0x1001, 20).f32(16, 0.5f)});
        const GuestVa p = particle(g, 1, {}, {2, 2, 2});
        store32(kSeed, seed_before(draw));
        run(g, p);
        EXPECT_EQ(load16(p + kChildAge), draw % 5);
        EXPECT_EQ(f(p + kChildVel), draw % 5 == 0 ? 1.0f : 2.0f);
    }
    // An operand of 0 draws and leaves the age (the title divides by it); later ages draw nothing.
    const GuestVa g = group({Command(kAgeOffset, 20).u32(16, 0)});
    GuestVa p = particle(g, 1, {}, {});
    uint32_t seed = load32(kSeed);
    run(g, p);
    EXPECT_EQ(load16(p + kChildAge), 0u);
    EXPECT_EQ(draws_since(seed), 1u);
    p = particle(g, 1, {}, {}, 2);
    seed = load32(kSeed);
    run(g, p);
    EXPECT_EQ(draws_since(seed), 0u);
}

// Tables by age: the entry at +20 + 4 x age (at age 2, the one at +28), as long as it lies in the
// block and the age is not negative; the colour command copies its own four bytes every run.
TEST_F(EffectProgramsTest, SizeAndColourByAge) {
    const auto table = [](uint32_t op) {
        Command c(op, 36);
        for (uint32_t i = 0; i < 4; ++i) c.u32(20 + 4 * i, 0x10101010u * (i + 1));
        return c;
    };
    const GuestVa g = group({table(0xB01), table(0xB03), Command(0xB0F, 20).u32(16, 0xAABBCCDD)});
    for (int16_t age : {2, 3}) {
        const GuestVa p = particle(g, 1, {}, {}, age);
        run(g, p);
        EXPECT_EQ(load32(p + kChildSize), 0x10101010u * (age + 1));
        EXPECT_EQ(load32(p + kChildColour), 0xAABBCCDDu);  // the last command wins
    }
    const GuestVa h = group({table(0xB03)});
    const GuestVa p = particle(h, 1, {}, {}, 2);
    run(h, p);
    EXPECT_EQ(load32(p + kChildColour), 0x30303030u);

    // An entry outside the block, or a negative age, leaves the field.
    const GuestVa last = group({Command(0x0100, 16), table(0xB01), table(0xB03)});  // the table ends the block
    // The bound is the block, not the command: at age 4 the size table reads the next command.
    struct Case {
        int16_t age;
        uint32_t size, colour;
    } cases[] = {{3, 0x40404040, 0x40404040}, {4, 0xB03, 0x77}, {2000, 0x99, 0x77}, {-1, 0x99, 0x77}};
    for (const Case& c : cases) {
        const GuestVa q = particle(last, 1, {}, {}, c.age);
        store32(q + kChildSize, 0x99);
        store32(q + kChildColour, 0x77);
        run(last, q);
        EXPECT_EQ(load32(q + kChildSize), c.size) << c.age;
        EXPECT_EQ(load32(q + kChildColour), c.colour) << c.age;
    }
}

// Tables by draw: 32 entries from +20, entry NextRandom() & 31, at birth; one that would run past
// the block changes nothing and draws nothing.
TEST_F(EffectProgramsTest, RandomSizeAndColourFromTablesOf32) {
    const auto table = [](uint32_t op, uint32_t entries) {
        Command c(op, 20 + 4 * entries);
        for (uint32_t i = 0; i < entries; ++i) c.u32(20 + 4 * i, 0x01000000u + i);
        return c;
    };
    const GuestVa g = group({table(kRandomSize, 32), table(0xB04, 32)});
    const GuestVa p = particle(g, 1, {}, {});
    store32(kSeed, 0);  // 12345 & 31 = 25, 5758 & 31 = 30
    run(g, p);
    EXPECT_EQ(load32(p + kChildSize), 0x01000000u + 25);
    EXPECT_EQ(load32(p + kChildColour), 0x01000000u + 30);
    const GuestVa later = particle(g, 1, {}, {}, 1);
    run(g, later);
    EXPECT_EQ(load32(later + kChildSize), 0u);

    const GuestVa h = group({table(0xB04, 32), table(kRandomSize, 31)});  // the second ends the block short
    const GuestVa q = particle(h, 1, {}, {});
    store32(q + kChildSize, 0x99);
    const uint32_t seed = load32(kSeed);
    run(h, q);
    EXPECT_EQ(load32(q + kChildSize), 0x99u);
    EXPECT_EQ(draws_since(seed), 1u);
}

TEST_F(EffectProgramsTest, FramesAnimateByAgeAndFlipInTheSharedData) {
    Command anim(0x1101, 32 + 16 * 4);
    anim.u32(20, 4).u32(24, 2);
    const GuestVa g = group({anim});
    std::vector<uint32_t> frames;
    for (int16_t age = 0; age < 10; ++age) {
        const GuestVa p = particle(g, 1, {}, {}, age);
        run(g, p);
        frames.push_back((load32(p + kChildFrame) - (command(g, 0) + 32)) / 16);
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{0, 0, 1, 1, 2, 2, 3, 3, 0, 0}));
    // 0 frames or 0 ticks a frame leave the frame (the title divides by them).
    for (auto [n, ticks] : {std::pair{0u, 2u}, std::pair{4u, 0u}}) {
        const GuestVa h = group({Command(0x1101, 96).u32(20, n).u32(24, ticks)});
        const GuestVa p = particle(h, 1, {}, {}, 5);
        store32(p + kChildFrame, 0x2641A0);
        run(h, p);
        EXPECT_EQ(load32(p + kChildFrame), 0x2641A0u);
    }

    // 0x1100: the record at +16; with both flags 0 no draw.
    const auto flips = [](uint32_t v, uint32_t h) {
        return Command(0x1100, 40).f32(16, 0.0f).f32(20, 1.0f).f32(24, 0.25f).f32(28, 0.75f).u32(32, v).u32(36, h);
    };
    GuestVa k = group({flips(0, 0)});
    GuestVa p = particle(k, 1, {}, {});
    uint32_t seed = load32(kSeed);
    run(k, p);
    EXPECT_EQ(load32(p + kChildFrame), command(k, 0) + 16);
    EXPECT_EQ(draws_since(seed), 0u);
    // The vertical flag with an odd draw swaps the v edges for every particle using the record.
    k = group({flips(1, 1)});
    p = particle(k, 1, {}, {});
    const GuestVa r = command(k, 0) + 16;
    store32(kSeed, 0);  // 12345 is odd: v swapped; 5758 is even: u kept
    run(k, p);
    EXPECT_EQ(f(r + 8), 0.75f);
    EXPECT_EQ(f(r + 12), 0.25f);
    EXPECT_EQ(f(r + 0), 0.0f);
    EXPECT_EQ(f(r + 4), 1.0f);
    EXPECT_EQ(draws_since(0), 2u);
}

// 0x600 at birth: the velocity turned by spread(+20) + (+16); with both 0 four draws are made and
// the turn by angle 0 scales the velocity by the table's cosine of 4 units.
TEST_F(EffectProgramsTest, ABirthTurnDrawsItsAngleAndItsSide) {
    const GuestVa g = group({Command(0x600, 24).f32(16, 0).f32(20, 0)});
    const GuestVa p = particle(g, 1, {}, {0, 3, 0});
    const uint32_t seed = load32(kSeed);
    run(g, p);
    EXPECT_EQ(draws_since(seed), 4u);
    EXPECT_EQ(get_vec(p + kChildVel), (Vec3{0, static_cast<float>(3.0 * table(127)), 0}));
    const GuestVa later = particle(g, 1, {}, {0, 3, 0}, 1);
    run(g, later);
    EXPECT_EQ(get_vec(later + kChildVel), (Vec3{0, 3, 0}));

    // The random angle and angle step: trunc((spread + base) x k1 x k2), with a spread of 0 the base.
    const GuestVa h = group({Command(0x1002, 24).f32(16, 128).f32(20, 0), Command(0xB02, 24).f32(16, -64).f32(20, 0)});
    const GuestVa q = particle(h, 1, {}, {});
    run(h, q);
    EXPECT_EQ(load16(q + kChildAngle), 512u);          // 128 x 0.5 x 8
    EXPECT_EQ(load16(q + kChildAngleStep), 0xFF00u);   // -256
}
}  // namespace

namespace {
// The engine's normalisation as the fixture serves it: in double, each component stored.
Vec3 unit(const Vec3& v) {
    const double len = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    const double k = len > 0 ? 1.0 / len : 0.0;
    return {static_cast<float>(v[0] * k), static_cast<float>(v[1] * k), static_cast<float>(v[2] * k)};
}

// A float store of a reference result, kept out of line: GCC 12's SLP vectoriser computed one
// component of the helix reference 2 ulps away from the same expression compiled scalar (-O2).
[[gnu::noinline]] float stored(double v) { return static_cast<float>(v); }

class EffectProgramRoundingTest : public EffectProgramsTest, public ::testing::WithParamInterface<bool> {
protected:
    Fpu fpu{GetParam()};
    void SetUp() override {
        EffectProgramsTest::SetUp();
        cpu.x87_control = GetParam() ? kPcSingle : kPcDouble;
    }
};

// Steering toward a point: d = p - position (or the group's position source plus p through its
// matrix, less the position), scaled to the strength, added to the velocity. Each of its steps is
// one operation and a store, so both settings give the same floats.
TEST_P(EffectProgramRoundingTest, SteeringTowardAPoint) {
    const Vec3 pos{1.1f, -2.3f, 0.7f}, vel{0.3f, 0.1f, -0.2f};
    const auto steering = [](const Vec3& p, float strength, uint32_t mode) {
        return Command(0xA01, 36).vec(16, p).f32(28, strength).u32(32, mode);
    };
    // Straight toward a point 10 ahead in z with strength 2: (0, 0, 2) added.
    GuestVa g = group({steering({pos[0], pos[1], pos[2] + 10}, 2, 0)});
    GuestVa c = particle(g, 1, pos, vel, 4);
    run(g, c);
    EXPECT_EQ(get_vec(c + kChildVel), (Vec3{vel[0], vel[1], stored(fpu.r(vel[2] + 2.0))}));

    // Relative to the group: its own position (0.5, 4, -3) plus p, untransformed without a matrix.
    const Vec3 p{0.25f, 1.5f, 2.2f}, source{0.5f, 4.0f, -3.0f};
    for (bool with_matrix : {false, true}) {
        g = group({steering(p, 1.7f, 1)});
        put_vec(g + kGroupPos, source);
        const GuestVa m = effects_test::kScratch + 0x2000;
        const float rows[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
        for (uint32_t i = 0; i < 16; ++i) guest_store<float>(m + 4 * i, rows[i]);
        if (with_matrix) store32(g + kGroupMatrix, m);
        c = particle(g, 1, pos, vel, 4);
        run(g, c);
        Vec3 d;
        for (int i = 0; i < 3; ++i) d[i] = stored(fpu.r(double(source[i]) + p[i]));
        if (with_matrix) d = {stored(-double(d[1]) + 10), stored(double(d[0]) + 20),
                              stored(double(d[2]) + 30)};
        for (int i = 0; i < 3; ++i) d[i] = stored(fpu.r(double(d[i]) - pos[i]));
        const Vec3 u = unit(d);
        Vec3 expected;
        for (int i = 0; i < 3; ++i)
            expected[i] = stored(fpu.r(double(vel[i]) + stored(fpu.r(double(u[i]) * 1.7f))));
        EXPECT_EQ(get_vec(c + kChildVel), expected) << with_matrix;
    }
}

// The orbit: the position moves by A sin + B cos of the integer angle of age x turn / T; a period
// at or below zero changes nothing.
TEST_P(EffectProgramRoundingTest, OrbitStep) {
    const Vec3 a{0.3f, 1.7f, -0.9f}, b{2.1f, -0.4f, 0.6f}, pos{5.5f, -1.25f, 3.3f};
    const auto orbit = [&](float period) { return Command(0xC02, 52).vec(16, a).vec(32, b).f32(48, period); };
    for (float period : {0.0f, -3.0f, std::nanf("")}) {
        const GuestVa g = group({orbit(period)});
        const GuestVa c = particle(g, 1, pos, {}, 7);
        run(g, c);
        EXPECT_EQ(get_vec(c), pos) << period;
    }
    const float period = 37.3f;
    const GuestVa g = group({orbit(period)});
    const GuestVa c = particle(g, 1, pos, {}, 7);
    run(g, c);
    const float theta = stored(fpu.r(fpu.r(7.0 * guest_load<float>(kTurn)) / period));
    const auto [s, co] = sin_cos(static_cast<uint32_t>(std::trunc(fpu.r(double(theta) * guest_load<float>(kAngleScale)))));
    Vec3 expected = pos;
    for (int i = 0; i < 3; ++i) expected[i] = stored(fpu.r(fpu.r(double(a[i]) * s) + expected[i]));
    for (int i = 0; i < 3; ++i) expected[i] = stored(fpu.r(fpu.r(double(b[i]) * co) + expected[i]));
    EXPECT_EQ(get_vec(c), expected);
    EXPECT_NE(expected, pos);
}

// The helix at birth: the velocity deflected by the axis-cross direction at the angle the group's
// tick counter gives, less (c1 - k) of itself; with k = c1 nothing is taken away.
TEST_P(EffectProgramRoundingTest, HelixDeflection) {
    const Vec3 vel{0.7321f, 1.2346184f, -1.3117f};
    for (float keep : {0.3232852f, 1.0f}) {
        const float radius = 1.2129023f, rate = 0.0137f;
        const GuestVa g = group({Command(0xC03, 28).f32(16, radius).f32(20, rate).f32(24, keep)});
        store32(g + kGroupTicks, 29);
        const GuestVa c = particle(g, 1, {}, vel);
        run(g, c);
        const double turn = guest_load<float>(kTurn), one = guest_load<float>(kOne);
        const uint32_t theta = static_cast<uint32_t>(static_cast<int32_t>(
            std::trunc(fpu.r(fpu.r(fpu.r(29.0 * rate) * guest_load<float>(kHelixScale)) / turn))));
        const auto [s, co] = sin_cos(theta);
        Vec3 damp, v = vel;
        for (int i = 0; i < 3; ++i) damp[i] = stored(fpu.r(fpu.r(one - keep) * v[i]));
        const auto cross = [&](Vec3 out, const Vec3& x, const Vec3& y, bool into_x) {
            // out = x cross y, each component stored before the next; with into_x, out is x.
            const auto X = [&](int i) { return into_x ? out[i] : x[i]; };
            out[0] = stored(fpu.r(fpu.r(double(X(1)) * y[2]) - fpu.r(double(X(2)) * y[1])));
            out[1] = stored(fpu.r(fpu.r(double(X(2)) * y[0]) - fpu.r(double(X(0)) * y[2])));
            out[2] = stored(fpu.r(fpu.r(double(X(0)) * y[1]) - fpu.r(double(X(1)) * y[0])));
            return out;
        };
        Vec3 w = unit(cross({}, {0, 1, 0}, v, false));
        for (int i = 0; i < 3; ++i) v[i] = stored(fpu.r(fpu.r(fpu.r(double(s) * radius) * w[i]) + v[i]));
        const float cr = stored(fpu.r(double(co) * radius));
        w = unit(cross(w, w, v, true));
        for (int i = 0; i < 3; ++i) w[i] = stored(fpu.r(double(w[i]) * cr));
        for (int i = 0; i < 3; ++i) v[i] = stored(fpu.r(double(v[i]) + w[i]));
        for (int i = 0; i < 3; ++i) v[i] = stored(fpu.r(double(v[i]) - damp[i]));
        EXPECT_EQ(get_vec(c + kChildVel), v) << keep;
        if (keep == 1.0f) {
            EXPECT_EQ(damp, (Vec3{0, 0, 0}));
        }
        // Later ages leave the velocity.
        const GuestVa later = particle(g, 1, {}, vel, 1);
        run(g, later);
        EXPECT_EQ(get_vec(later + kChildVel), vel);
    }
}

INSTANTIATE_TEST_SUITE_P(PrecisionControl, EffectProgramRoundingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Single" : "Double"; });

// A particle whose kind byte names no entry of the block (spawn commands can name any kind) has
// no program: its kind function marks it. Through the group tick, with the table running
// KindProgram for kind 0 and for the stray kind.
TEST_F(EffectProgramsTest, AKindWithoutAnEntryIsReleased) {
    const GuestVa g = group({grow(1)});
    put_kind_table(kDefaultKindFuncs + kKindFuncBytes * 7, {{gva::KindProgram, gva::KindProgram}});
    const GuestVa stray = particle(g, 7, {}, {});
    const GuestVa good = particle(g, 1, {}, {});
    call_guest_v(gva::UpdateEffectGroup, {g, 1});
    EXPECT_EQ(chain(g), (std::vector<GuestVa>{good}));
    EXPECT_EQ(load32(kChildFreeHead), stray);
    EXPECT_EQ(f(stray + kChildSize), 0.0f);
}
}  // namespace
